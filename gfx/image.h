// gfx/image.h — .bif picture files: read whole into a block, or shown at a position.
#pragma once
#include <cstdint>
#include <string_view>

#include "gfx/framebuffer.h"

namespace gfx {

extern std::uint8_t loadBusy;  // 1 while an image file is read or drawn

// The whole file as a new block; size 0 when it cannot be read or is no picture.
ImageBlock LoadImageFile(std::string_view name);
void ShowImageFile(int x, int y, std::string_view name, const ImageBlock* fallback);

}  // namespace gfx
