// platform/headless/png.h — the runner's snapshots as PNG files, written by hand: stored
// (uncompressed) deflate blocks need no compression library, so the runner loads none.
#pragma once
#include <cstdint>
#include <string>

namespace platform::runner {

// Writes `rgb` (width × height pixels, 3 bytes each, rows top to bottom) to `file` as an 8-bit
// RGB PNG; false when it cannot be written whole.
bool WriteRgbPng(const std::string& file, const std::uint8_t* rgb, int width, int height);

}  // namespace platform::runner
