// ui/name_entry.cpp — the "Your name:" line in the puzzle screen's bottom strip.
// Keyboard only: the name grows by characters, shrinks by Backspace and ends on Enter.
#include "ui/name_entry.h"

#include <cstdint>

#include "gfx/framebuffer.h"
#include "gfx/palette.h"
#include "gfx/text.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace ui {

namespace {

constexpr std::uint8_t kStripColour = 247;  // the puzzle screen's background
constexpr std::size_t kMaxName = 8;

// The field is cleared and redrawn just after the retrace starts, so the echo never flickers.
void EchoName(const std::string& name) {
    gfx::WaitRetrace();
    gfx::FillRect(168, 187, 232, 196, kStripColour);
    gfx::ShadowText(168, 187, name);
}

// The next key: its character, or for an extended key its scan code in the character's place.
std::uint8_t ReadNameKey() {
    std::uint8_t c = platform::ReadKeyByte();
    if (c == 0) c = platform::ReadKeyByte();
    return c;
}

}  // namespace

std::string EnterName() {
    std::string name;
    gfx::FillRect(0, 187, 319, 199, kStripColour);
    gfx::ShadowText(80, 187, "Your name:");
    std::uint8_t c = 0;
    do {
        c = ReadNameKey();
        if (c == 8 && !name.empty()) {
            name.pop_back();
            sound::PlayEffect(sound::sound5);
        }
        if (c >= 32 && name.size() < kMaxName) {  // unsigned, so 128..255 are characters too
            name.push_back(static_cast<char>(c));
            sound::PlayEffect(sound::sound4);
        }
        EchoName(name);
    } while (c != 13 || name.empty());
    return name;
}

}  // namespace ui
