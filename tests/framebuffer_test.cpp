// tests/framebuffer_test.cpp — the frame buffer's primitives: block sizes, capture, drawing,
// fills, clearing, and clipping at the screen's and the block's edges.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/framebuffer.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

using platform::vga;

namespace {

class FrameBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Install();
        for (int i = 0; i < platform::kScreenBytes; ++i)  // a pattern in which 0 also occurs
            vga[i] = static_cast<std::uint8_t>((i * 7 + i / 320) % 256);
    }
    std::vector<std::uint8_t> Screen() const { return {vga, vga + platform::kScreenBytes}; }
};

std::uint8_t Pixel(int x, int y) { return vga[y * 320 + x]; }

}  // namespace

TEST_F(FrameBuffer, ImageBytesGivesAreaPlusHeader) {
    struct Case { int x1, y1, x2, y2; unsigned bytes; };
    const Case cases[] = {{0, 0, 319, 199, 64004}, {0, 96, 319, 103, 2564},
                          {0, 0, 49, 39, 2004},    {17, 33, 17, 33, 5},
                          {0, 0, 255, 255, 4},     {0, 0, 299, 299, 90004 % 65536}};
    for (const Case& c : cases)
        EXPECT_EQ(gfx::ImageBytes(c.x1, c.y1, c.x2, c.y2), c.bytes) << c.x2 << "x" << c.y2;
}

TEST_F(FrameBuffer, CaptureWritesHeaderThenRowsTopFirst) {
    gfx::ImageBlock block = gfx::AllocateBlock(gfx::ImageBytes(10, 20, 59, 59));
    gfx::CaptureImage(10, 20, 59, 59, block);
    EXPECT_EQ(block.bytes[0], 50);
    EXPECT_EQ(block.bytes[1], 0);
    EXPECT_EQ(block.bytes[2], 40);
    EXPECT_EQ(block.bytes[3], 0);
    EXPECT_EQ(gfx::BlockWidth(block), 50);
    EXPECT_EQ(gfx::BlockHeight(block), 40);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 50; ++c)
            ASSERT_EQ(block.bytes[4 + 50 * r + c], Pixel(10 + c, 20 + r)) << c << "," << r;
    gfx::ReleaseBlock(block);
    EXPECT_EQ(block.bytes, nullptr);
    EXPECT_EQ(block.size, 0);
}

TEST_F(FrameBuffer, DrawingACaptureBackLeavesTheScreenAndCopiesOpaquely) {
    gfx::ImageBlock block = gfx::AllocateBlock(gfx::ImageBytes(10, 20, 59, 59));
    gfx::CaptureImage(10, 20, 59, 59, block);
    block.bytes[4] = 0;  // a colour-0 pixel must be drawn, not seen through
    vga[20 * 320 + 10] = 0;
    auto before = Screen();
    gfx::DrawImage(10, 20, block);
    EXPECT_EQ(Screen(), before);

    gfx::DrawImage(0, 0, block);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 50; ++c) ASSERT_EQ(Pixel(c, r), before[(20 + r) * 320 + 10 + c]);
    EXPECT_EQ(Pixel(50, 0), before[50]);  // nothing beside the rectangle
    EXPECT_EQ(Pixel(0, 40), before[40 * 320]);
    gfx::ReleaseBlock(block);
}

TEST_F(FrameBuffer, FullWidthBlockReplacesWholeRows) {
    gfx::ImageBlock block = gfx::AllocateBlock(gfx::ImageBytes(0, 0, 319, 7));
    gfx::FillRect(0, 0, 319, 7, 9);
    gfx::CaptureImage(0, 0, 319, 7, block);
    auto before = Screen();
    gfx::DrawImage(0, 96, block);
    for (int i = 0; i < 64000; ++i) {
        int y = i / 320;
        ASSERT_EQ(vga[i], y >= 96 && y <= 103 ? 9 : before[i]) << i;
    }
    gfx::ReleaseBlock(block);
}

TEST_F(FrameBuffer, FillRectSetsExactlyItsPixels) {
    auto before = Screen();
    gfx::FillRect(123, 45, 123, 45, 0xAB);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(vga[i], i == 45 * 320 + 123 ? 0xAB : before[i]);
    gfx::FillRect(0, 0, 319, 199, 247);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(vga[i], 247);
}

TEST_F(FrameBuffer, ClearScreenBlackensAllPixels) {
    gfx::ClearScreen();
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(vga[i], 0);
}

TEST_F(FrameBuffer, RectanglesOffTheScreenAreClipped) {
    gfx::ClearScreen();
    gfx::FillRect(-10, -10, 4, 2, 5);      // top-left corner: columns 0-4, rows 0-2
    gfx::FillRect(315, 197, 400, 300, 6);  // bottom-right corner
    gfx::FillRect(400, 0, 500, 10, 7);     // wholly off: nothing
    gfx::FillRect(20, 20, 10, 30, 8);      // turned inside out: nothing
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int want = (x <= 4 && y <= 2) ? 5 : (x >= 315 && y >= 197) ? 6 : 0;
            ASSERT_EQ(Pixel(x, y), want) << x << "," << y;
        }
}

TEST_F(FrameBuffer, BlocksPastTheEdgesDrawOnlyTheirVisiblePart) {
    gfx::ImageBlock block = gfx::AllocateBlock(gfx::ImageBytes(0, 0, 9, 9));
    gfx::FillRect(0, 0, 9, 9, 3);
    gfx::CaptureImage(0, 0, 9, 9, block);
    gfx::ClearScreen();
    gfx::DrawImage(315, 195, block);  // 5x5 of it shows
    gfx::DrawImage(-7, -8, block);    // 3x2 of it shows
    int count = 0;
    for (int i = 0; i < 64000; ++i) count += vga[i] == 3;
    EXPECT_EQ(count, 25 + 6);
    EXPECT_EQ(Pixel(319, 199), 3);
    EXPECT_EQ(Pixel(2, 1), 3);
    EXPECT_EQ(Pixel(3, 1), 0);
    gfx::ReleaseBlock(block);
}

TEST_F(FrameBuffer, CaptureOffTheScreenReadsBlackThere) {
    gfx::FillRect(0, 0, 319, 199, 4);
    gfx::ImageBlock block = gfx::AllocateBlock(gfx::ImageBytes(-2, -1, 1, 0));
    gfx::CaptureImage(-2, -1, 1, 0, block);
    const std::uint8_t want[] = {4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 4};
    ASSERT_EQ(block.size, sizeof want);
    EXPECT_EQ(std::memcmp(block.bytes, want, sizeof want), 0);
    gfx::ReleaseBlock(block);
}

// A block whose bytes fall short of its header draws what it holds; a capture into a block
// that is too small stops at the block's end. Run under the sanitizers, this also shows that
// neither reads nor writes past the block.
TEST_F(FrameBuffer, ShortBlocksStayWithinTheirBytes) {
    gfx::ClearScreen();
    gfx::ImageBlock block = gfx::AllocateBlock(4 + 10 + 3);  // claims 10x10, holds 1 row and 3
    const std::uint8_t header[] = {10, 0, 10, 0};
    std::memcpy(block.bytes, header, 4);
    std::memset(block.bytes + 4, 9, 13);
    gfx::DrawImage(0, 0, block);
    int count = 0;
    for (int i = 0; i < 64000; ++i) count += vga[i] == 9;
    EXPECT_EQ(count, 13);
    EXPECT_EQ(Pixel(2, 1), 9);
    EXPECT_EQ(Pixel(3, 1), 0);

    gfx::FillRect(0, 0, 319, 199, 1);
    gfx::CaptureImage(0, 0, 99, 99, block);
    EXPECT_EQ(gfx::BlockWidth(block), 100);
    for (int i = 4; i < block.size; ++i) EXPECT_EQ(block.bytes[i], 1);
    gfx::ReleaseBlock(block);

    gfx::ImageBlock none;
    gfx::DrawImage(0, 0, none);  // no block: nothing drawn, nothing read
    gfx::CaptureImage(0, 0, 9, 9, none);
    EXPECT_EQ(Pixel(0, 0), 1);
}
