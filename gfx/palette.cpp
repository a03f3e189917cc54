// gfx/palette.cpp — the colour table: retrace waits, whole-table writes and reads, the 64-step
// fades and .pal files.
#include "gfx/palette.h"

#include "platform/platform.h"
#include "state/state.h"

namespace gfx {

Palette currentPalette{};
Palette darkPalette{};

namespace {

// Step k of a fade: every byte of the source times k/63, truncated, never from the last step.
Palette Scaled(const Palette& source, int k) {
    Palette step;
    for (int j = 0; j < 768; ++j) step[j] = static_cast<std::uint8_t>(source[j] * k / 63);
    return step;
}

// One fade step: computed before the retrace so only the writes remain once it begins.
void FadeStep(const Palette& source, int k) {
    Palette step = Scaled(source, k);
    state::fadeBusy = 1;
    WritePalette(step);
    state::fadeBusy = 0;
}

}  // namespace

// If a retrace is already under way, its start has passed: wait for the next one.
void WaitRetrace() {
    while (platform::InVerticalRetrace()) {
    }
    while (!platform::InVerticalRetrace()) {
    }
}

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    platform::SetDacEntry(index, red, green, blue);
}

void WritePalette(const Palette& palette) {
    WaitRetrace();
    platform::WriteDac(palette.data());
}

void ReadPalette(Palette& palette) { platform::ReadDac(palette.data()); }

void FadeOut(Palette palette) {
    for (int k = 63; k >= 0; --k) FadeStep(palette, k);
}

void FadeIn(Palette palette) {
    for (int k = 0; k <= 63; ++k) FadeStep(palette, k);
}

// A short file overwrites only its leading bytes; a missing one leaves the palette alone.
void LoadPalette(Palette& palette, std::string_view name) {
    platform::FileHandle handle;
    if (!platform::OpenFile(name, handle)) return;
    std::uint16_t done = 0;
    platform::ReadFile(handle, palette.data(), 768, done);
    platform::CloseFile(handle);
}

}  // namespace gfx
