// tests/screen.h — what unit tests read off the headless PC's screen and speaker: pixels,
// text drawn with the game's font, and which of two test tones played.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "font/font.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace screen {

inline std::uint8_t Pixel(int x, int y) { return platform::vga[y * platform::kScreenWidth + x]; }

// Every set bit of each glyph is white at (x, y); no other pixel of the cells is.
inline bool ShowsText(int x, int y, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = font::glyphs + 8 * static_cast<std::uint8_t>(text[i]);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                bool set = (glyph[r] << c) & 0x80;
                if (set != (Pixel(x + 8 * static_cast<int>(i) + c, y + r) == 255)) return false;
            }
    }
    return true;
}

// An effect of one 5 ms note, so a test can tell effects apart by their tone.
inline void LoadTone(sound::SoundEffect& effect, unsigned hertz) {
    std::memset(&effect, 0, sizeof effect);
    effect.notes[0] = {static_cast<std::uint16_t>(hertz), 5};
}

// The test tones played, in order: `low` for a 1000 Hz one, `high` for a 2000 Hz one.
inline std::string TonesPlayed(char low, char high) {
    std::string played;
    for (const auto& change : platform::headless::speakerLog) {
        if (change.hertz > 900 && change.hertz < 1100) played += low;
        if (change.hertz > 1900 && change.hertz < 2100) played += high;
    }
    return played;
}

}  // namespace screen
