// gfx/text.h — transparent text in the built-in 8x8 font, drawn into the frame buffer.
#pragma once
#include <cstdint>
#include <string_view>

namespace gfx {

void DrawString(int x, int y, std::string_view text, std::uint8_t colour);
void ShadowText(int x, int y, std::string_view text);  // colour 0 at (x+1, y+1), then 255

}  // namespace gfx
