// platform/web/parts.h — the browser backend's pure pieces, built natively too so the suite can
// hold them: the address's seed, the picture's bytes.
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

}  // namespace platform::web
