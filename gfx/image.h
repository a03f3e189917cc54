// gfx/image.h — .bif picture files: read whole into a block, or shown at a position.
#pragma once
#include <string_view>

#include "gfx/framebuffer.h"

namespace gfx {

// The whole file as a new block; size 0 when it cannot be read or is no picture.
ImageBlock LoadImageFile(std::string_view name);
void ShowImageFile(int x, int y, std::string_view name, const ImageBlock* fallback);

}  // namespace gfx
