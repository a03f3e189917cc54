// tests/fuzz/image_fuzz.cpp — any bytes as a .bif file: loaded whole or refused with size 0,
// shown clipped to the screen, and the screen outside the picture left as it was.
#include <cstring>

#include "fuzz_file.h"
#include "gfx/framebuffer.h"
#include "gfx/image.h"
#include "platform/platform.h"
#include "state/state.h"

namespace {

// A load succeeds exactly when the file holds every pixel its header claims, and some.
bool HoldsPicture(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 0xFFFF) return false;
    long width = data[0] | data[1] << 8, height = data[2] | data[3] << 8;
    return width > 0 && height > 0 && static_cast<std::size_t>(width * height + 4) <= size;
}

void CheckLoad(const std::uint8_t* data, std::size_t size) {
    gfx::ImageBlock block = gfx::LoadImageFile("fuzz.bif");
    fuzz::Expect(state::loadBusy == 0, "loadBusy clear after LoadImageFile");
    if (!HoldsPicture(data, size)) {
        fuzz::Expect(block.size == 0 && block.bytes == nullptr, "size 0 and no block");
        return;
    }
    fuzz::Expect(block.size == size, "the block as long as the file");
    fuzz::Expect(std::memcmp(block.bytes, data, size) == 0, "the file's bytes unchanged");
    gfx::ReleaseBlock(block);
}

std::uint8_t Background(int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 3); }

// Drawn at (x, y): every pixel under the picture is the picture's, every other as it was.
void CheckShow(const std::uint8_t* data, std::size_t size, int x, int y) {
    for (int py = 0; py < 200; ++py)
        for (int px = 0; px < 320; ++px) platform::vga[py * 320 + px] = Background(px, py);
    gfx::ShowImageFile(x, y, "fuzz.bif", nullptr);
    fuzz::Expect(state::loadBusy == 0, "loadBusy clear after ShowImageFile");
    bool drawn = HoldsPicture(data, size) && size != 0xFFFF;
    int width = drawn ? data[0] | data[1] << 8 : 0, height = drawn ? data[2] | data[3] << 8 : 0;
    for (int py = 0; py < 200; ++py)
        for (int px = 0; px < 320; ++px) {
            int ix = px - x, iy = py - y;
            bool inside = ix >= 0 && ix < width && iy >= 0 && iy < height;
            std::uint8_t want = inside ? data[4 + iy * width + ix] : Background(px, py);
            fuzz::Expect(platform::vga[py * 320 + px] == want, "the picture, clipped, and nothing else");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int kPlaces[][2] = {{0, 0}, {10, 20}, {-13, -7}, {300, 190}, {319, 199}};
    fuzz::WriteInput("fuzz.bif", data, size);
    platform::headless::Install();
    CheckLoad(data, size);
    const int* at = kPlaces[size % 5];
    CheckShow(data, size, at[0], at[1]);
    return 0;
}
