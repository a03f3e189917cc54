// tests/fuzz/palette_fuzz.cpp — any bytes as a .pal file, taken the way the game takes one: the
// leading bytes replace the palette's and the rest stay; it fades in and out step by step,
// each step reaching the colour table as its low six bits; the screen shows those colours.
#include <cstring>
#include <vector>

#include "fuzz_file.h"
#include "gfx/palette.h"
#include "platform/machine.h"
#include "platform/platform.h"

namespace {

using Colours = std::array<std::uint8_t, 768>;

// The colour table as it stood at each of the game's retrace waits, one entry per change.
std::vector<Colours> seen;

std::int64_t Watch(std::int64_t, std::int64_t deadline, bool) {
    if (seen.empty() || seen.back() != platform::machine.dac) seen.push_back(platform::machine.dac);
    return deadline;
}

// Fade step k as the colour table holds it: every byte times k/63, its low six bits.
Colours steps[64];

void MakeSteps(const gfx::Palette& p) {
    for (int k = 0; k < 64; ++k)
        for (int i = 0; i < 768; ++i) steps[k][i] = static_cast<std::uint8_t>(p[i] * k / 63 & 63);
}

// Every table seen was a step of the fade, in the fade's order, and the last one its end.
void CheckFade(int from, int to) {
    int dir = to > from ? 1 : -1, k = from;
    for (const Colours& c : seen) {
        while (k != to && c != steps[k]) k += dir;
        fuzz::Expect(c == steps[k], "each colour table of a fade one of its steps, in order");
    }
    fuzz::Expect(platform::machine.dac == steps[to], "the fade ending at its last step");
}

void Load(gfx::Palette& palette, const std::uint8_t* data, std::size_t size) {
    gfx::Palette before;
    for (int i = 0; i < 768; ++i) palette[i] = before[i] = static_cast<std::uint8_t>(i * 5 + 1);
    gfx::LoadPalette(palette, "missing.pal");
    fuzz::Expect(palette == before, "a missing file leaving the palette as it was");
    gfx::LoadPalette(palette, "fuzz.pal");
    std::size_t read = size < 768 ? size : 768;
    fuzz::Expect(std::memcmp(palette.data(), data, read) == 0, "the file's leading bytes");
    fuzz::Expect(std::memcmp(palette.data() + read, before.data() + read, 768 - read) == 0,
                 "the bytes past the file's end as they were");
}

// Every colour index on the screen, shown through the table as 8-bit values v*255/63.
void CheckShown(const gfx::Palette& palette) {
    for (int i = 0; i < platform::kScreenBytes; ++i) platform::vga[i] = static_cast<std::uint8_t>(i);
    static std::uint8_t rgb[platform::kScreenBytes * 3];
    platform::ScreenToRgb(rgb);
    for (int i = 0; i < 768; ++i)
        fuzz::Expect(rgb[i] == (palette[i] & 63) * 255 / 63, "the screen in the table's colours");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("fuzz.pal", data, size);
    platform::headless::Install();
    platform::headless::SetWaitHook(Watch);
    gfx::Palette palette;
    Load(palette, data, size);
    MakeSteps(palette);
    gfx::WritePalette(steps[0]);  // black, or what a palette above 63 makes of it
    seen.clear();
    gfx::FadeIn(palette);
    CheckFade(0, 63);
    gfx::Palette shown;
    gfx::ReadPalette(shown);
    for (int i = 0; i < 768; ++i) fuzz::Expect(shown[i] == (palette[i] & 63), "the low six bits read back");
    CheckShown(palette);
    seen.clear();
    gfx::FadeOut(palette);
    CheckFade(63, 0);
    std::uint8_t red = size ? data[0] : 0;
    gfx::SetDacEntry(240, red, 64, 255);  // one entry, as the cover's pulse writes it
    const std::uint8_t* entry = platform::machine.dac.data() + 3 * 240;
    fuzz::Expect(entry[0] == (red & 63) && entry[1] == 0 && entry[2] == 63, "one entry's low six bits");
    return 0;
}
