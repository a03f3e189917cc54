// gfx/font.cpp — the font table, compiled at build time from the glyph drawings in gfx/font.txt.
#include "gfx/text.h"

namespace gfx {

const std::uint8_t font[256 * 8] = {
#include "font_glyphs.inc"
};

}  // namespace gfx
