// gfx/palette.h — the colour table: palettes, fades and .pal files.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace gfx {

using Palette = std::array<std::uint8_t, 768>;  // 256 x (red, green, blue), 0-63 each

extern Palette currentPalette;  // the palette of the screen being shown
extern Palette darkPalette;     // from "dark.pal": drawing under it does not show

void WaitRetrace();  // returns at the start of the next vertical retrace
void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void WritePalette(const Palette& palette);  // waits for the retrace, then writes all 256
void ReadPalette(Palette& palette);
void FadeOut(Palette palette);  // by value: the caller's palette never changes
void FadeIn(Palette palette);
void LoadPalette(Palette& palette, std::string_view name);  // a missing file leaves it as it was

}  // namespace gfx
