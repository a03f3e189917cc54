// font/font.cpp — the glyph table, compiled at build time from the drawings in font/font.txt.
#include "font/font.h"

namespace font {

const unsigned char glyphs[256 * 8] = {
#include "font_glyphs.inc"
};

}  // namespace font
