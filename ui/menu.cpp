// ui/menu.cpp — the five-line menu box: painting it, and the modal loop that waits for a choice.
// The box sits at (99, 45)-(200, 130) in colour 230; the lines are 16 pixels apart.
#include "ui/menu.h"

#include "gfx/framebuffer.h"
#include "gfx/palette.h"
#include "gfx/text.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace ui {

std::uint8_t menuDrawn = 0;

namespace {

constexpr std::uint8_t kBoxColour = 230;
constexpr std::uint8_t kPlainColour = 0;
constexpr std::uint8_t kHighlightColour = 255;
constexpr int kLines = 5;

constexpr std::uint8_t kKeyNone = 255;
constexpr std::uint8_t kKeyDown = 80;  // the Down arrow's scan code, and "P"
constexpr std::uint8_t kKeyUp = 72;    // the Up arrow's scan code, and "H"
constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kKeyEsc = 27;

void FillBox() { gfx::FillRect(99, 45, 200, 130, kBoxColour); }

void DrawPlainLine(const MenuItems& items, int i) {
    gfx::DrawString(100, 30 + 16 * i, items[i - 1], kPlainColour);
}

// The plain drawing one pixel down and right serves as the white text's shadow.
void DrawHighlight(const MenuItems& items, int i) {
    gfx::DrawString(99, 29 + 16 * i, items[i - 1], kHighlightColour);
}

void DrawLines(const MenuItems& items, int highlighted) {
    for (int i = 1; i <= kLines; ++i) {
        DrawPlainLine(items, i);
        if (i == highlighted) DrawHighlight(items, i);
    }
}

// The clearing strip follows the line's length, so a long line is wiped past the box; it stops
// at the screen's right edge, as the line's text does.
void ClearHighlight(const MenuItems& items, int sel) {
    int right = 100 + 8 * static_cast<int>(items[sel - 1].size());
    if (right > platform::kScreenWidth - 1) right = platform::kScreenWidth - 1;
    gfx::FillRect(99, 29 + 16 * sel, right, 38 + 16 * sel, kBoxColour);
    DrawPlainLine(items, sel);
}

void WaitForInput() {
    while (!platform::KeyAvailable() && !input::LeftButtonDown() && !input::RightButtonDown()) {
    }
}

// Every waiting byte is read away and only the last counts; a button overrides it, and with
// both held the right one wins, so cancel beats confirm.
std::uint8_t ReadChoiceKey() {
    std::uint8_t key = kKeyNone;
    while (platform::KeyAvailable()) key = platform::ReadKeyByte();
    if (input::LeftButtonDown()) key = kKeyEnter;
    if (input::RightButtonDown()) key = kKeyEsc;
    return key;
}

// Follows the pointer until both buttons are up; the position at release is what remains.
void TrackPointer(std::int16_t& x, std::int16_t& y) {
    while (input::LeftButtonDown() || input::RightButtonDown()) input::ReadPointer(x, y);
}

int Clamp(int sel, int count) {
    if (sel < 1) sel = 1;
    if (sel > count) sel = count;
    return sel;
}

}  // namespace

void DrawMenu(MenuItems items, int highlighted) {
    gfx::WaitRetrace();
    FillBox();
    DrawLines(items, highlighted);
    menuDrawn = 1;
}

int RunMenu(MenuItems items, int count, int start) {
    gfx::WaitRetrace();
    input::SetPointerArea(198, 45, 400, 130);
    if (menuDrawn == 0) FillBox();
    if (count > kLines) count = kLines;  // only five lines exist to be chosen
    if (count <= 0) return -2;
    int sel = start;
    if (sel < 1 || sel > count) sel = 1;
    std::uint8_t key = kKeyNone;
    do {
        if (menuDrawn == 0) DrawLines(items, sel);
        menuDrawn = 0;
        input::PointerOn();
        std::int16_t pointerX = -1, pointerY = 0;
        WaitForInput();
        key = ReadChoiceKey();
        TrackPointer(pointerX, pointerY);
        input::PointerOff();
        ClearHighlight(items, sel);
        if (pointerX != -1) sel = (pointerY - 45) / 16 + 1;  // C++ division truncates toward zero
        if (key == kKeyDown || key == kKeyUp) {
            sel += key == kKeyDown ? 1 : -1;
            sound::PlayEffect(sound::sound1);
        }
        sel = Clamp(sel, count);
    } while (key != kKeyEnter && key != kKeyEsc);
    sound::PlayEffect(sound::sound2);
    DrawHighlight(items, sel);
    return key == kKeyEsc ? -1 : sel;
}

}  // namespace ui
