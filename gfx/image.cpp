// gfx/image.cpp — .bif picture files: one read of the whole file into a block of its length,
// and a picture shown at a position, with loadBusy held over the load and the drawing.
#include "gfx/image.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "state/state.h"

namespace gfx {

namespace {

constexpr int kMaxName = 126;

// True when the block's bytes hold every pixel its header claims, and it has some.
bool HoldsPicture(const ImageBlock& block) {
    long width = BlockWidth(block), height = BlockHeight(block);
    return width > 0 && height > 0 && width * height + 4 <= block.size;
}

// Reads the named file whole into a new block; size 0 when it cannot be read or holds no
// picture. Leaves loadBusy to the caller, who may still have to draw.
ImageBlock LoadWhole(std::string_view name) {
    char path[kMaxName + 1];  // the name as DOS gets it: zero-terminated, at most 126 characters
    std::size_t length = std::min<std::size_t>(name.size(), kMaxName);
    std::memcpy(path, name.data(), length);
    path[length] = 0;
    ImageBlock block;
    platform::FileHandle handle;
    if (!platform::OpenFile(std::string_view(path, std::strlen(path)), handle)) return block;
    std::uint32_t end = 0, start = 0;
    // A length of 64 KB or more is no picture: taken modulo 65536 it would read a fragment.
    bool ok = platform::SeekFile(handle, 0, 2, end) && end > 0 && end <= 0xFFFF &&
              platform::SeekFile(handle, 0, 0, start);
    if (ok) {
        block = AllocateBlock(static_cast<std::uint16_t>(end));
        std::uint16_t done = 0;
        if (!platform::ReadFile(handle, block.bytes, block.size, done) || !HoldsPicture(block))
            ReleaseBlock(block);
    }
    platform::CloseFile(handle);
    return block;
}

}  // namespace

ImageBlock LoadImageFile(std::string_view name) {
    state::loadBusy = 1;
    ImageBlock block = LoadWhole(name);
    state::loadBusy = 0;
    return block;
}

// A failed load draws the fallback, if one is given; the screen otherwise keeps what it had.
void ShowImageFile(int x, int y, std::string_view name, const ImageBlock* fallback) {
    state::loadBusy = 1;
    ImageBlock block = LoadWhole(name);
    if (block.size != 0 && block.size != 0xFFFF) {
        DrawImage(x, y, block);
    } else if (fallback) {
        DrawImage(x, y, *fallback);
    }
    ReleaseBlock(block);
    state::loadBusy = 0;
}

}  // namespace gfx
