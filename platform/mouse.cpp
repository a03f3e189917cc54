// platform/mouse.cpp — the mouse driver, INT 33h functions 0, 1, 2, 3, 7, 8 and 9: position in
// driver units, buttons, the show counter, limits, and the pointer it draws over the picture.
#include <cstring>
#include <utility>

#include "platform/machine.h"

namespace platform {

namespace {

// Every change of limits or host position ends here. It relies on min <= max on both axes, which
// SetLimits keeps by swapping a reversed pair.
void ClampMouse() {
    auto& m = machine;
    if (m.mouseX < m.xMin) m.mouseX = m.xMin;
    if (m.mouseX > m.xMax) m.mouseX = m.xMax;
    if (m.mouseY < m.yMin) m.mouseY = m.yMin;
    if (m.mouseY > m.yMax) m.mouseY = m.yMax;
}

void SetLimits(std::int16_t& low, std::int16_t& high, std::int16_t min, std::int16_t max) {
    EnterCall();
    if (!machine.mouseInstalled) return;
    // Limits of 400 and 100 are stored as 100 to 400. Left reversed, the clamp's second test would
    // force any position to 100.
    if (min > max) std::swap(min, max);
    low = min;
    high = max;
    ClampMouse();
}

}  // namespace

// ---- platform.h: mouse driver ---------------------------------------------------------------

std::uint16_t MouseReset() {
    EnterCall();
    if (!machine.mouseInstalled) return 0x0000;
    // One MouseShowPointer raises this to 0, the only count PointerVisible accepts.
    machine.showCount = -1;
    machine.xMin = 0;
    machine.xMax = 639;
    machine.yMin = 0;
    machine.yMax = 199;
    // Driver x runs two units to the pixel, so 320 is drawn at pixel 160, while y is one to one.
    machine.mouseX = 320;
    machine.mouseY = 100;
    ++machine.screenVersion;
    return 0xFFFF;
}

void MouseShowPointer() {
    EnterCall();
    // The count stops at 0, so extra shows are not saved up, but hides nest: two from 0 give -2
    // and need two shows.
    if (machine.mouseInstalled && machine.showCount < 0) ++machine.showCount;
    ++machine.screenVersion;
}

void MouseHidePointer() {
    EnterCall();
    if (machine.mouseInstalled) --machine.showCount;
    ++machine.screenVersion;
}

// Without a mouse x, y and buttons are left untouched, so the caller must set them beforehand.
void MouseGetState(std::int16_t& x, std::int16_t& y, std::uint16_t& buttons) {
    SafePoint();
    if (!machine.mouseInstalled) {
        machine.wait.samePolls = 0;
        return;
    }
    x = machine.mouseX;
    y = machine.mouseY;
    buttons = machine.mouseButtons;
    ++machine.wait.buttonChances;
    Polled(machine.wait.lastMouseAnswer, buttons, true);
}

void MouseSetHorizontalLimits(std::int16_t min, std::int16_t max) {
    SetLimits(machine.xMin, machine.xMax, min, max);
}

void MouseSetVerticalLimits(std::int16_t min, std::int16_t max) {
    SetLimits(machine.yMin, machine.yMax, min, max);
}

void MouseSetPointerShape(std::int16_t hotX, std::int16_t hotY, const std::uint16_t masks[32]) {
    EnterCall();
    if (!machine.mouseInstalled) return;
    machine.hotX = hotX;
    machine.hotY = hotY;
    // The array parameter is really a pointer, so the size has to come from the destination.
    std::memcpy(machine.pointerMasks, masks, sizeof machine.pointerMasks);
    ++machine.screenVersion;
}

// ---- Host input -----------------------------------------------------------------------------

void SetMousePosition(int pixelX, int pixelY) {
    // The tap gets raw pixels before the installed check and the clamp, so it also hears moves the
    // driver drops.
    if (tap.pointer) tap.pointer(pixelX, pixelY);
    if (!machine.mouseInstalled) return;
    machine.mouseX = static_cast<std::int16_t>(2 * pixelX);
    machine.mouseY = static_cast<std::int16_t>(pixelY);
    ClampMouse();
    ++machine.screenVersion;
    machine.wait.ticksWake = true;
}

void SetMouseButtons(std::uint16_t buttons) {
    if (tap.buttons) tap.buttons(buttons);
    if (!machine.mouseInstalled) return;
    machine.mouseButtons = buttons;
    machine.wait.ticksWake = true;
}

void SetMouseInstalled(bool installed) {
    machine.mouseInstalled = installed;
    // SetMouseButtons ignores releases while no mouse is installed, so a held button would
    // otherwise still be down on its return.
    if (!installed) machine.mouseButtons = 0;
}

// ---- What the machine shows -----------------------------------------------------------------

bool PointerVisible() { return machine.mouseInstalled && machine.showCount == 0; }

// AND with the screen mask, XOR with the cursor mask, both on the colour index, clipped at the
// screen's edges.
void DrawPointer(std::uint8_t* frame) {
    // With mouseX 320 and hotX 8, left is 160 - 8 = 152.
    int left = machine.mouseX / 2 - machine.hotX, top = machine.mouseY - machine.hotY;
    for (int row = 0; row < 16; ++row) {
        int y = top + row;
        if (y < 0 || y >= kScreenHeight) continue;
        for (int col = 0; col < 16; ++col) {
            int x = left + col;
            if (x < 0 || x >= kScreenWidth) continue;
            // Bit 15 is the leftmost pixel, bit 0 the rightmost.
            unsigned bit = 0x8000u >> col;
            std::uint8_t& p = frame[y * kScreenWidth + x];
            // This must precede the XOR: screen bit 0 then gives 0 or 0xFF by the cursor bit, and
            // screen bit 1 keeps or inverts the pixel.
            if (!(machine.pointerMasks[row] & bit)) p = 0;
            if (machine.pointerMasks[16 + row] & bit) p ^= 0xFF;
        }
    }
}

}  // namespace platform
