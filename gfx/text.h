// gfx/text.h — the built-in 8x8 font and transparent text drawn into the frame buffer.
#pragma once
#include <cstdint>
#include <string_view>

namespace gfx {

extern const std::uint8_t font[256 * 8];  // glyph c is bytes 8c..8c+7, row 0 first, bit 7 left

void DrawText(int x, int y, std::string_view text, std::uint8_t colour);
void ShadowText(int x, int y, std::string_view text);  // colour 0 at (x+1, y+1), then 255

}  // namespace gfx
