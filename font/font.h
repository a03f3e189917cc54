// font/font.h — the game's built-in 8x8 font: 256 glyphs, compiled from font/font.txt.
#pragma once

namespace font {

extern const unsigned char glyphs[256 * 8];  // glyph c is bytes 8c..8c+7, row 0 first, bit 7 left

}  // namespace font
