// tests/image_test.cpp — .bif picture files: whole-file loads, pictures shown with a fallback,
// files that hold no picture, and loadBusy over the load and the drawing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/framebuffer.h"
#include "gfx/image.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "state/state.h"

namespace fs = std::filesystem;
using platform::vga;

namespace {

class ImageFile : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Install();
        dir = fs::temp_directory_path() / ("tessarin_image_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        old = fs::current_path();
        fs::current_path(dir);
        for (int i = 0; i < platform::kScreenBytes; ++i) vga[i] = static_cast<std::uint8_t>(i % 251);
        before.assign(vga, vga + platform::kScreenBytes);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    bool ScreenUnchanged() const {
        return std::vector<std::uint8_t>(vga, vga + platform::kScreenBytes) == before;
    }
    fs::path dir, old;
    std::vector<std::uint8_t> before;
};

void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

std::string Bif(int width, int height, char fill, std::size_t extra = 0) {
    std::string s = {static_cast<char>(width), static_cast<char>(width >> 8),
                     static_cast<char>(height), static_cast<char>(height >> 8)};
    return s + std::string(static_cast<std::size_t>(width) * height + extra, fill);
}

// A 2x2 block of colour 77, as a caller's fallback.
struct Fallback {
    std::uint8_t bytes[8] = {2, 0, 2, 0, 77, 77, 77, 77};
    gfx::ImageBlock block{bytes, 8};
};

}  // namespace

TEST_F(ImageFile, SixByteFileLoadsWholeAndShowsItsTwoPixels) {
    Write("two.bif", std::string("\x02\x00\x01\x00\xAA\xBB", 6));
    gfx::ImageBlock block = gfx::LoadImageFile("two.bif");
    ASSERT_EQ(block.size, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.bytes), 6),
              std::string("\x02\x00\x01\x00\xAA\xBB", 6));
    EXPECT_EQ(state::loadBusy, 0);
    gfx::ReleaseBlock(block);

    gfx::ShowImageFile(10, 20, "TWO.BIF", nullptr);
    EXPECT_EQ(vga[20 * 320 + 10], 0xAA);
    EXPECT_EQ(vga[20 * 320 + 11], 0xBB);
    vga[20 * 320 + 10] = before[20 * 320 + 10];
    vga[20 * 320 + 11] = before[20 * 320 + 11];
    EXPECT_TRUE(ScreenUnchanged());
    EXPECT_EQ(state::loadBusy, 0);
}

TEST_F(ImageFile, FullScreenPictureReplacesEveryPixel) {
    Write("title.bif", Bif(320, 200, '\x2A'));
    gfx::ShowImageFile(0, 0, "title.bif", nullptr);
    for (int i = 0; i < platform::kScreenBytes; ++i) ASSERT_EQ(vga[i], 0x2A) << i;
}

// Files that are missing or hold no picture are failed loads: size 0, no block, and a shown
// picture falls back to the caller's block or leaves the screen as it was.
TEST_F(ImageFile, FilesWithoutAPictureFailAndFallBack) {
    Write("empty.bif", "");
    Write("short.bif", Bif(10, 10, 'x').substr(0, 60));
    Write("header.bif", "\x05");
    Write("nowidth.bif", Bif(0, 10, 'x', 20));
    Write("noheight.bif", Bif(10, 0, 'x', 20));
    Write("huge.bif", Bif(320, 205, 'x'));  // 65604 bytes: past what a length of 16 bits holds
    for (const char* name : {"missing.bif", "empty.bif", "short.bif", "header.bif", "nowidth.bif",
                             "noheight.bif", "huge.bif"}) {
        SCOPED_TRACE(name);
        gfx::ImageBlock block = gfx::LoadImageFile(name);
        EXPECT_EQ(block.size, 0);
        EXPECT_EQ(block.bytes, nullptr);
        EXPECT_EQ(state::loadBusy, 0);

        gfx::ShowImageFile(0, 0, name, nullptr);
        EXPECT_TRUE(ScreenUnchanged());
        EXPECT_EQ(state::loadBusy, 0);

        Fallback fallback;
        gfx::ShowImageFile(30, 40, name, &fallback.block);
        for (int y = 39; y <= 42; ++y)
            for (int x = 29; x <= 32; ++x) {
                bool inside = x >= 30 && x <= 31 && y >= 40 && y <= 41;
                EXPECT_EQ(vga[y * 320 + x], inside ? 77 : before[y * 320 + x]) << x << "," << y;
            }
        EXPECT_EQ(state::loadBusy, 0);
        std::copy(before.begin(), before.end(), vga);
    }
}

TEST_F(ImageFile, TrailingBytesAreKeptAndASizeOf65535IsNotShown) {
    Write("tail.bif", Bif(2, 2, 'q', 3));
    gfx::ImageBlock block = gfx::LoadImageFile("tail.bif");
    EXPECT_EQ(block.size, 11);
    gfx::ReleaseBlock(block);

    Write("odd.bif", Bif(1, 65531, 'z'));  // 65535 bytes: a picture no screen shows
    block = gfx::LoadImageFile("odd.bif");
    EXPECT_EQ(block.size, 65535);
    gfx::ReleaseBlock(block);
    Fallback fallback;
    gfx::ShowImageFile(0, 0, "odd.bif", &fallback.block);
    EXPECT_EQ(vga[0], 77);
    EXPECT_EQ(vga[320], 77);
    EXPECT_EQ(vga[640], before[640]);
}

TEST_F(ImageFile, LoadsLeaveNoFileOpen) {
    Write("hole.bif", Bif(50, 40, 'h'));
    Write("short.bif", "\x04\x00\x04");
    for (int i = 0; i < 40; ++i) {  // more than DOS's twenty handles
        gfx::ImageBlock block = gfx::LoadImageFile(i % 2 ? "hole.bif" : "short.bif");
        gfx::ReleaseBlock(block);
        gfx::ShowImageFile(0, 0, "missing.bif", nullptr);
    }
    platform::FileHandle handle;
    ASSERT_TRUE(platform::OpenFile("hole.bif", handle));
    platform::CloseFile(handle);
    gfx::ImageBlock block = gfx::LoadImageFile("hole.bif");
    EXPECT_EQ(block.size, 50 * 40 + 4);
    gfx::ReleaseBlock(block);
}

TEST_F(ImageFile, LongNamesReachTheFileWhole) {
    std::string name = std::string(122, 'n') + ".bif";  // 126 characters
    ASSERT_EQ(name.size(), 126u);
    Write(name, Bif(1, 1, '\x11'));
    gfx::ShowImageFile(5, 5, name, nullptr);
    EXPECT_EQ(vga[5 * 320 + 5], 0x11);
}

// A tick that comes during any of the loader's file calls finds loadBusy set, so the cover
// screen cannot come up between the opening of a picture and the end of its drawing.
TEST_F(ImageFile, LoadBusyIsHeldThroughTheWholeLoadAndDraw) {
    Write("menu.bif", Bif(320, 200, '\x05'));
    static std::vector<int> busyAtTicks;
    for (int call = 1; call <= 5; ++call) {  // open, seek to the end, seek back, read, close
        SCOPED_TRACE(call);
        platform::headless::Install();
        platform::SetIntVector(platform::kTimerVector, [] { busyAtTicks.push_back(state::loadBusy); });
        busyAtTicks.clear();
        std::int64_t tick = platform::TickTime(1);
        platform::headless::AdvanceTo(tick - call * platform::headless::kCallCostNs);
        gfx::ShowImageFile(0, 0, "menu.bif", nullptr);
        ASSERT_EQ(busyAtTicks.size(), 1u);
        EXPECT_EQ(busyAtTicks[0], 1);
        EXPECT_EQ(state::loadBusy, 0);
        EXPECT_EQ(vga[63999], 5);
    }
}
