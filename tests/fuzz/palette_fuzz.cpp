// tests/fuzz/palette_fuzz.cpp — any bytes as a .pal file: the leading bytes replace the
// palette's, the rest stay, and the colour table takes each value's low six bits.
#include <cstring>

#include "fuzz_file.h"
#include "gfx/palette.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("fuzz.pal", data, size);
    platform::headless::Install();
    gfx::Palette palette, before;
    for (int i = 0; i < 768; ++i) palette[i] = before[i] = static_cast<std::uint8_t>(i * 5 + 1);
    gfx::LoadPalette(palette, "fuzz.pal");
    std::size_t read = size < 768 ? size : 768;
    fuzz::Expect(std::memcmp(palette.data(), data, read) == 0, "the file's leading bytes");
    fuzz::Expect(std::memcmp(palette.data() + read, before.data() + read, 768 - read) == 0,
                 "the bytes past the file's end as they were");
    gfx::WritePalette(palette);
    gfx::Palette shown;
    gfx::ReadPalette(shown);
    for (int i = 0; i < 768; ++i) fuzz::Expect(shown[i] == (palette[i] & 63), "the low six bits shown");
    return 0;
}
