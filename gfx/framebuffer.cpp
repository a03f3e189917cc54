// gfx/framebuffer.cpp — the frame buffer's primitives: image blocks, filled rectangles, clearing.
// Every row is one block move; rows and columns off the screen or past a block's bytes are skipped.
#include "gfx/framebuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace gfx {

namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

int ReadWord(const std::uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

// The visible part of a span of `length` pixels starting at `start`, as [first, last].
bool ClipSpan(long long start, long long length, int limit, int& first, int& last) {
    long long from = std::max(start, 0LL), to = std::min(start + length - 1, limit - 1LL);
    if (from > to) return false;
    first = static_cast<int>(from);
    last = static_cast<int>(to);
    return true;
}

}  // namespace

ImageBlock AllocateBlock(std::uint16_t size) {
    ImageBlock block;
    if (size == 0) return block;
    block.bytes = new (std::nothrow) std::uint8_t[size]();
    if (!block.bytes) {
        platform::ConsoleWriteLine("Not enough memory.");
        platform::ExitProcess(0);
    }
    block.size = size;
    return block;
}

void ReleaseBlock(ImageBlock& block) {
    delete[] block.bytes;
    block.bytes = nullptr;
    block.size = 0;
}

int BlockWidth(const ImageBlock& block) {
    return block.bytes && block.size >= 4 ? ReadWord(block.bytes) : 0;
}

int BlockHeight(const ImageBlock& block) {
    return block.bytes && block.size >= 4 ? ReadWord(block.bytes + 2) : 0;
}

std::uint16_t ImageBytes(int x1, int y1, int x2, int y2) {
    long long width = static_cast<long long>(x2) - x1 + 1, height = static_cast<long long>(y2) - y1 + 1;
    return static_cast<std::uint16_t>(width * height + 4);
}

// The header tells the whole rectangle; pixels off the screen are captured as 0, and nothing
// is written past the block's own bytes.
void CaptureImage(int x1, int y1, int x2, int y2, ImageBlock& block) {
    long long wide = static_cast<long long>(x2) - x1 + 1, tall = static_cast<long long>(y2) - y1 + 1;
    if (!block.bytes || wide < 1 || tall < 1 || wide > 0xFFFF || tall > 0xFFFF) return;
    int width = static_cast<int>(wide), height = static_cast<int>(tall);
    const std::uint8_t header[4] = {
        static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
        static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
    std::memcpy(block.bytes, header, std::min<int>(4, block.size));
    for (int r = 0; r < height; ++r) {
        long rowStart = 4 + static_cast<long>(r) * width;
        if (rowStart >= block.size) return;
        int held = static_cast<int>(std::min<long>(width, block.size - rowStart));
        std::uint8_t* row = block.bytes + rowStart;
        long long y = static_cast<long long>(y1) + r;
        int first = 0, last = -1;
        if (y < 0 || y >= kHeight || !ClipSpan(x1, held, kWidth, first, last) ||
            last - first + 1 < held)
            std::memset(row, 0, held);  // the part off the screen reads as colour 0
        if (last < first) continue;
        std::memcpy(row + (first - x1), platform::vga + y * kWidth + first, last - first + 1);
    }
}

// Opaque: colour 0 is drawn like any other. A block shorter than its header claims draws only
// the pixels it holds.
void DrawImage(int x, int y, const ImageBlock& block) {
    int width = BlockWidth(block), height = BlockHeight(block);
    for (int r = 0; r < height; ++r) {
        long rowStart = 4 + static_cast<long>(r) * width;
        if (rowStart >= block.size) return;
        int held = static_cast<int>(std::min<long>(width, block.size - rowStart));
        long long row = static_cast<long long>(y) + r;
        int first, last;
        if (row < 0 || row >= kHeight || !ClipSpan(x, held, kWidth, first, last)) continue;
        std::memcpy(platform::vga + row * kWidth + first, block.bytes + rowStart + (first - x),
                    last - first + 1);
    }
}

void FillRect(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    int left, right, top, bottom;
    if (!ClipSpan(x1, static_cast<long long>(x2) - x1 + 1, kWidth, left, right)) return;
    if (!ClipSpan(y1, static_cast<long long>(y2) - y1 + 1, kHeight, top, bottom)) return;
    for (int y = top; y <= bottom; ++y)
        std::memset(platform::vga + y * kWidth + left, colour, right - left + 1);
}

void ClearScreen() { std::memset(platform::vga, 0, platform::kScreenBytes); }

}  // namespace gfx
