// tests/text_test.cpp — the built-in font and transparent, shadowed, clipped text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

using platform::vga;

namespace {

// The tests draw into the shared vga buffer and read it back, so those that depend on the
// background fill or clear the screen themselves first.
class Text : public ::testing::Test {
protected:
    void SetUp() override { platform::headless::Install(); }
};

// Rows lie one after another, 320 bytes each: (312, 3) is byte 3 * 320 + 312 = 1272. Nothing is
// range-checked, so x must be 0..319 and y 0..199.
std::uint8_t Pixel(int x, int y) { return vga[y * 320 + x]; }
// A glyph is eight bytes, one per row from the top, starting at 8 * code.
bool Blank(int code) {
    for (int r = 0; r < 8; ++r)
        if (font::glyphs[8 * code + r]) return false;
    return true;
}

}  // namespace

TEST_F(Text, TheGivenGlyphsAreExact) {
    struct Case { int code; std::uint8_t rows[8]; };
    // Bit 7 is the leftmost pixel: 0x7C is 01111100, drawn as .#####.. in the capital A test
    // below.
    const Case cases[] = {{0x41, {0x7C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}},
                          {0x80, {0x0E, 0x1E, 0x36, 0x66, 0xFE, 0xC6, 0xC6, 0x00}},
                          {0x30, {0x7C, 0xCE, 0xDE, 0xF6, 0xE6, 0xE6, 0x7C, 0x00}}};
    for (const Case& c : cases)
        for (int r = 0; r < 8; ++r) EXPECT_EQ(font::glyphs[8 * c.code + r], c.rows[r]) << c.code;
}

TEST_F(Text, FontLayoutHasItsBlanksLettersAndSpacing) {
    EXPECT_TRUE(Blank(0x00));
    EXPECT_TRUE(Blank(0x20));
    EXPECT_TRUE(Blank(0xFF));
    for (int c = 0x01; c <= 0xFE; ++c) {  // pictographs, ASCII, Cyrillic, boxes, symbols
        if (c != 0x20) {
            EXPECT_FALSE(Blank(c)) << "code " << c;
        }
    }
    auto latinOrDigit = [](int c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    for (int c = 0; c < 256; ++c) {
        if (!latinOrDigit(c)) continue;
        // Bit 0 is the rightmost column; keeping it clear leaves a gap between neighbouring
        // characters.
        for (int r = 0; r < 8; ++r) EXPECT_EQ(font::glyphs[8 * c + r] & 1, 0) << "code " << c;
        // Digits and capitals both come before the lower-case letters, so this one comparison
        // selects them. Their bottom row is empty, which separates lines of text; Q is exempt.
        if (c <= 'Z' && c != 'Q') {
            EXPECT_EQ(font::glyphs[8 * c + 7], 0) << "code " << c;
        }
    }
    // Small letters without ascenders or descenders leave the top two rows and the bottom one
    // empty; the OR is 0 only if all three are.
    for (int c : {'a', 'c', 'e', 'm', 'n', 'o', 'r', 's', 'u', 'v', 'w', 'x', 'z'}) {
        EXPECT_EQ(font::glyphs[8 * c] | font::glyphs[8 * c + 1] | font::glyphs[8 * c + 7], 0) << c;
    }
    for (int c : {'g', 'j', 'p', 'q', 'y'}) EXPECT_NE(font::glyphs[8 * c + 7], 0) << c;
}

TEST_F(Text, BlockPiecesReachTheCellEdgesSoTheyJoin) {
    for (int r = 0; r < 8; ++r) EXPECT_EQ(font::glyphs[8 * 0xDB + r], 0xFF);
    // a light horizontal touches both side edges, a light vertical both top and bottom
    EXPECT_TRUE(font::glyphs[8 * 0xC4 + 3] & 0x80 && font::glyphs[8 * 0xC4 + 3] & 0x01);
    // Equality means each column inked in the top row is inked in the bottom row too, so stacked
    // pieces meet. An empty top row would pass as well, which the next check rules out.
    EXPECT_EQ(font::glyphs[8 * 0xB3] & font::glyphs[8 * 0xB3 + 7], font::glyphs[8 * 0xB3]);
    EXPECT_NE(font::glyphs[8 * 0xB3], 0);
    EXPECT_EQ(font::glyphs[8 * 0xC5 + 0], font::glyphs[8 * 0xB3 + 0]);  // the cross joins a vertical
}

TEST_F(Text, CapitalAOnColourSevenSetsItsThirtyTwoPixels) {
    // The background is not 0, so a glyph that painted its unset pixels black would be caught.
    gfx::FillRect(0, 0, 319, 199, 7);
    gfx::DrawString(0, 0, "A", 255);
    const char* rows[8] = {".#####..", "##...##.", "##...##.", "#######.",
                           "##...##.", "##...##.", "##...##.", "........"};
    int set = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // The bounds come first so that rows is indexed only inside the 8x8 cell. The
            // picture's rows hold 5 + 4 + 4 + 7 + 4 + 4 + 4 + 0 = 32 inked pixels.
            bool ink = x < 8 && y < 8 && rows[y][x] == '#';
            set += ink;
            ASSERT_EQ(Pixel(x, y), ink ? 255 : 7) << x << "," << y;
        }
    EXPECT_EQ(set, 32);
}

TEST_F(Text, BlankTextAndBlankGlyphsChangeNothing) {
    gfx::FillRect(0, 0, 319, 199, 7);
    gfx::DrawString(100, 100, "", 255);
    // The explicit length is needed because a string built from the bare literal would end at its
    // leading zero byte.
    gfx::DrawString(100, 100, std::string("\x00\x20\xFF", 3), 255);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(vga[i], 7);
}

TEST_F(Text, FortyCharactersSpanTheWidth) {
    gfx::DrawString(0, 0, std::string(40, '\xDB'), 5);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, 0), 5) << x;
    gfx::ClearScreen();
    // The 39 spaces cover columns 0 to 311, so the block fills 312 to 319, the last cell of the
    // row.
    gfx::DrawString(0, 0, std::string(39, ' ') + "\xDB", 5);
    EXPECT_EQ(Pixel(311, 3), 0);
    EXPECT_EQ(Pixel(312, 3), 5);
    EXPECT_EQ(Pixel(319, 7), 5);
}

TEST_F(Text, ShadowOfAFullBlockLiesBelowAndRight) {
    const int x = 50, y = 60;
    gfx::FillRect(0, 0, 319, 199, 7);
    gfx::ShadowText(x, y, "\xDB");
    // The scan goes one pixel beyond text and shadow on every side, so stray drawing next to them
    // fails too.
    for (int py = y - 1; py <= y + 9; ++py)
        for (int px = x - 1; px <= x + 9; ++px) {
            int want = 7;
            // Text wins where it overlaps the shadow, leaving an L of 0 at the right and bottom.
            // The shadow starts one pixel in, so (58, 60) and (50, 68) keep the background.
            if (px >= x && px <= x + 7 && py >= y && py <= y + 7) want = 255;
            else if (px == x + 8 && py >= y + 1 && py <= y + 8) want = 0;
            else if (py == y + 8 && px >= x + 1 && px <= x + 8) want = 0;
            ASSERT_EQ(Pixel(px, py), want) << px << "," << py;
        }
}

TEST_F(Text, DrawingTwiceEqualsDrawingOnce) {
    gfx::FillRect(0, 0, 319, 199, 7);
    gfx::ShadowText(80, 187, "Level: 3   Moves: 42");
    std::vector<std::uint8_t> once(vga, vga + 64000);
    // The second call lays its shadow over letters already on the screen, so its text must cover
    // that shadow again for the picture to stay the same.
    gfx::ShadowText(80, 187, "Level: 3   Moves: 42");
    EXPECT_EQ(std::vector<std::uint8_t>(vga, vga + 64000), once);
}

TEST_F(Text, TextPastTheEdgesIsClipped) {
    gfx::ClearScreen();
    // The other two blocks start at x = 324 and 332, wholly outside. Without a clip at the right
    // edge, their pixels would wrap into the next row and raise the count above 4 * 4 = 16.
    gfx::DrawString(316, 196, "\xDB\xDB\xDB", 9);  // only a 4x4 corner of the first shows
    gfx::DrawString(-4, -4, "\xDB", 8);            // only its bottom-right 4x4
    int nine = 0, eight = 0;
    for (int i = 0; i < 64000; ++i) {
        nine += vga[i] == 9;
        eight += vga[i] == 8;
    }
    EXPECT_EQ(nine, 16);
    EXPECT_EQ(eight, 16);
    EXPECT_EQ(Pixel(319, 199), 9);
    EXPECT_EQ(Pixel(3, 3), 8);
    // Both strings start beyond an edge, so no part is visible. Row 300 would begin at byte 96000,
    // past the 64000 of the screen.
    gfx::DrawString(0, 300, "far below", 1);
    gfx::DrawString(1000, 0, "far right", 1);
}
