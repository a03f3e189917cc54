// gfx/framebuffer.h — the 320x200 frame buffer's primitives and the ImageBlock they move.
#pragma once
#include <cstdint>

namespace gfx {

// A block is width (16-bit LE), height (16-bit LE), then width*height palette indices,
// held with the byte count it was allocated with. A size of 0 means "no block".
struct ImageBlock {
    std::uint8_t* bytes = nullptr;
    std::uint16_t size = 0;
};

ImageBlock AllocateBlock(std::uint16_t size);  // running out of memory ends the program
void ReleaseBlock(ImageBlock& block);          // frees with its count; leaves it empty
int BlockWidth(const ImageBlock& block);
int BlockHeight(const ImageBlock& block);

std::uint16_t ImageBytes(int x1, int y1, int x2, int y2);  // (w*h + 4) mod 65536
void CaptureImage(int x1, int y1, int x2, int y2, ImageBlock& block);
void DrawImage(int x, int y, const ImageBlock& block);  // opaque; clipped to screen and block
void FillRect(int x1, int y1, int x2, int y2, std::uint8_t colour);
void ClearScreen();

}  // namespace gfx
