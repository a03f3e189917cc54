// input/mouse.cpp — the mouse driver's requests; without a driver the queries read "nothing"
// and no request is made, so the game runs on the keyboard alone.
#include "input/mouse.h"

#include "platform/platform.h"

namespace input {

// A hand with the index finger up; the hot spot is the fingertip at (4, 0).
const PointerShape handPointer = {
    {0xF3FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE04F, 0x8001, 0x0000,
     0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x8001, 0xC003, 0xE003},
    {0x0000, 0x0C00, 0x0C00, 0x0C00, 0x0C00, 0x0C00, 0x0DB0, 0x6DB6,
     0x6DB6, 0x6FF6, 0x7FFE, 0x7FFE, 0x7FFE, 0x3FFC, 0x0000, 0x0000},
};

std::uint8_t mousePresent = 0;

namespace {

// Every query is a fresh request: the buttons may change between two calls.
std::uint16_t Buttons() {
    std::int16_t x = 0, y = 0;
    std::uint16_t buttons = 0;
    platform::MouseGetState(x, y, buttons);
    return buttons;
}

}  // namespace

bool MouseInit() {
    mousePresent = (platform::MouseReset() & 0xFF) != 0 ? 1 : 0;
    return mousePresent != 0;
}

void PointerOn() {
    if (mousePresent) platform::MouseShowPointer();
}

void PointerOff() {
    if (mousePresent) platform::MouseHidePointer();
}

void ReadPointer(std::int16_t& x, std::int16_t& y) {
    x = 0;
    y = 0;
    if (!mousePresent) return;
    std::uint16_t buttons = 0;  // dropped: the buttons have their own requests
    platform::MouseGetState(x, y, buttons);
}

bool LeftButtonDown() { return mousePresent && (Buttons() & 1) != 0; }

bool RightButtonDown() { return mousePresent && (Buttons() & 2) != 0; }

// Sent even without a driver: the requests then have no effect.
void SetPointerArea(std::int16_t xMin, std::int16_t yMin, std::int16_t xMax, std::int16_t yMax) {
    platform::MouseSetHorizontalLimits(xMin, xMax);
    platform::MouseSetVerticalLimits(yMin, yMax);
}

// Hidden around the change, so the pointer is left showing exactly if it was.
void SetPointerShape(std::int16_t hotX, std::int16_t hotY, const PointerShape& shape) {
    if (!mousePresent) return;
    std::uint16_t masks[32];
    for (int k = 0; k < 16; ++k) {
        masks[k] = shape.screenMask[k];
        masks[16 + k] = shape.cursorMask[k];
    }
    PointerOff();
    platform::MouseSetPointerShape(hotX, hotY, masks);
    PointerOn();
}

}  // namespace input
