// gfx/text.cpp — transparent text in the built-in 8x8 font, and the shadowed white text of
// every screen.
#include "gfx/text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "font/font.h"
#include "platform/platform.h"

namespace gfx {

namespace {

// A glyph row's eight bits as eight byte masks, in the order its pixels lie in memory.
constexpr std::array<std::uint64_t, 256> kRowMasks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (int bits = 0; bits < 256; ++bits)
        for (int c = 0; c < 8; ++c)
            if (bits & (0x80 >> c)) {
                int byte = std::endian::native == std::endian::little ? c : 7 - c;
                masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
            }
    return masks;
}();

// Only the glyph's set bits are written; pixels past the screen's edges are left out. A glyph
// wholly inside the screen's width is drawn a row of eight pixels at a time.
void DrawChar(int x, int y, std::uint8_t code, std::uint8_t colour) {
    const std::uint8_t* glyph = font::glyphs + 8 * code;
    bool whole = x >= 0 && x <= platform::kScreenWidth - 8;
    std::uint64_t ink = 0x0101010101010101ULL * colour;
    for (int r = 0; r < 8; ++r) {
        int row = y + r;
        if (row < 0 || row >= platform::kScreenHeight) continue;
        std::uint8_t* line = platform::vga + row * platform::kScreenWidth;
        if (whole) {
            std::uint64_t pixels, mask = kRowMasks[glyph[r]];
            std::memcpy(&pixels, line + x, 8);
            pixels = (pixels & ~mask) | (ink & mask);
            std::memcpy(line + x, &pixels, 8);
            continue;
        }
        std::uint8_t bits = glyph[r];
        for (int c = 0; c < 8; ++c, bits = static_cast<std::uint8_t>(bits << 1)) {
            int column = x + c;
            if ((bits & 0x80) && column >= 0 && column < platform::kScreenWidth)
                line[column] = colour;
        }
    }
}

}  // namespace

// Every code is a glyph: there are no control characters and no line breaks.
void DrawString(int x, int y, std::string_view text, std::uint8_t colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        long left = x + 8L * static_cast<long>(i);
        if (left >= platform::kScreenWidth) return;
        DrawChar(static_cast<int>(left), y, static_cast<std::uint8_t>(text[i]), colour);
    }
}

// Drawn in colour 0 first so the white text lies on top.
void ShadowText(int x, int y, std::string_view text) {
    DrawString(x + 1, y + 1, text, 0);
    DrawString(x, y, text, 255);
}

}  // namespace gfx
