// platform/web/parts.h — the browser backend's pure pieces, built natively too so the suite can
// hold them: the address's seed, the picture's bytes and what of them changed.
#pragma once
#include <cstdint>
#include <string_view>


namespace platform::web {

// The DOS clock a page address's query gives ("?seed=N", N from 0 to 4294967295), as --seed N
// does. Returns false and leaves `seed` alone when the query names no seed; `bad` tells whether
// it named one the game cannot take.
bool SeedFromQuery(std::string_view query, std::uint32_t& seed, bool& bad);

// 0xRRGGBB pixels as a canvas takes them: bytes red, green, blue, then an opaque alpha.
void ToCanvasPixels(const std::uint32_t* rgb, std::uint32_t* out, int count);

// Where a row of `count` pixels going to the canvas differs from the one it shows: columns
// [left, right), empty (left == right) when the two are the same.
struct Columns {
    int left, right;
};
Columns ChangedColumns(const std::uint32_t* shown, const std::uint32_t* fresh, int count);

}  // namespace platform::web
