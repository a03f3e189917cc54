// tests/icon_test.cpp — the desktop icon the data generator draws: one file per size in hicolor's
// folders, each drawn at its own size in the game's tile colours, the hole in the corner.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;

// Both icon tests walk this whole list, so a size added here also needs its own NxN folder from
// the generator; without the file the read yields width 0 and the width check fails.
const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

struct Png {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // Does no bounds check, so the tests assert the width first: on a failed read it is 0 and
    // there may be no pixels to index.
    std::array<std::uint8_t, 4> At(int x, int y) const {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// A failure at either stage returns a 0x0 picture, because width and height are filled in only
// once the pixels have been read.
Png ReadPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    // Has to be set before PNG_IMAGE_SIZE, which works out the buffer length from the format; four
    // 8-bit channels are also what At() steps by.
    image.format = PNG_FORMAT_RGBA;
    png.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr)) return png;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    return png;
}

// Arguments go to the shell as they are, so callers quote their own paths. The redirect truncates
// the log, which leaves only the latest run's messages in it. An end other than a normal exit
// counts as 128, hence as failure.
int RunGenerator(const std::string& arguments, const fs::path& log) {
    std::string cmd = TESSARIN_BINARY_DIR "/tools/datagen " + arguments + " 2> '" + log.string() + "'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Palette entry `index` of a .pal file as 8-bit red, green, blue.
std::array<std::uint8_t, 3> Entry(const std::vector<std::uint8_t>& pal, int index) {
    // Scales 0..63 to 0..255 in int arithmetic, rounding down: 63 gives 255, 32 gives 8160 / 63 =
    // 129. The tests compare colours for equality, so another rounding here would make matching
    // pixels look foreign.
    return {static_cast<std::uint8_t>(pal[3 * index] * 255 / 63),
            static_cast<std::uint8_t>(pal[3 * index + 1] * 255 / 63),
            static_cast<std::uint8_t>(pal[3 * index + 2] * 255 / 63)};
}

class Icons : public ::testing::Test {
protected:
    // Runs once for the suite, so all its tests read the same set of icons. The palette is loaded
    // only after the generator has succeeded; until then it stays null.
    static void SetUpTestSuite() {
        dir = new fs::path(e2e::MakeEmptyDir("icons"));
        ASSERT_EQ(RunGenerator("--icon '" + dir->string() + "'", *dir / "log"), 0)
            << e2e::ReadText(*dir / "log");
        palette = new std::vector<std::uint8_t>(
            e2e::ReadBytes(fs::path(TESSARIN_BINARY_DIR) / "data" / "level1.pal"));
    }
    static Png Icon(int size) {
        std::string folder = std::to_string(size) + "x" + std::to_string(size);
        return ReadPng(*dir / folder / "apps" / "tessarin.png");
    }
    // The colours the game shares between every palette (entries 224..255), and black.
    static std::set<std::array<std::uint8_t, 3>> SharedColours() {
        std::set<std::array<std::uint8_t, 3>> colours = {Entry(*palette, 0)};
        for (int i = 224; i < 256; ++i) colours.insert(Entry(*palette, i));
        return colours;
    }
    // Both ends of the range count. It compares colours, not indices, and ignores alpha, so an
    // entry outside the range with the same colour matches too.
    static bool Shows(const Png& png, int x, int y, int first, int last) {
        auto pixel = png.At(x, y);
        for (int i = first; i <= last; ++i)
            if (Entry(*palette, i) == std::array<std::uint8_t, 3>{pixel[0], pixel[1], pixel[2]}) return true;
        return false;
    }
    static fs::path* dir;
    static std::vector<std::uint8_t>* palette;
};

fs::path* Icons::dir = nullptr;
std::vector<std::uint8_t>* Icons::palette = nullptr;

TEST_F(Icons, EverySizeIsDrawnAtItsOwnSizeInTheGamesColoursUnblurred) {
    // 256 entries of three bytes; SharedColours() reads up to entry 255 without a check of its
    // own.
    ASSERT_EQ(palette->size(), 768u);
    auto shared = SharedColours();
    for (int size : kSizes) {
        Png png = Icon(size);
        ASSERT_EQ(png.width, size) << size;
        ASSERT_EQ(png.height, size) << size;
        // Only the board's rounded corners are smoothed: everywhere else an opaque pixel is one
        // of the game's own colours, as no picture scaled from another size could be.
        int corner = size / 8 + 2;
        int foreign = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                bool inCorner = (x < corner || x >= size - corner) && (y < corner || y >= size - corner);
                auto p = png.At(x, y);
                if (inCorner || p[3] != 255) continue;
                if (!shared.count({p[0], p[1], p[2]})) ++foreign;
            }
        EXPECT_EQ(foreign, 0) << size << "x" << size << " has blended pixels";
    }
}

TEST_F(Icons, ShowTilesWithTheHoleInTheBottomRightCorner) {
    for (int size : kSizes) {
        Png png = Icon(size);
        ASSERT_EQ(png.width, size);
        // At size 16 these are 5 and 13, and the mirrored column checked for a hole bottom left is
        // 16 - 1 - 13 = 2.
        int near = size * 5 / 16, far = size * 13 / 16;  // inside the first tile, inside the hole
        EXPECT_TRUE(Shows(png, near, near, 224, 235) || Shows(png, near, near, 255, 255) ||
                    Shows(png, near, near, 0, 0))
            << size << ": no tile top left";
        EXPECT_TRUE(Shows(png, far, far, 236, 239)) << size << ": no hole bottom right";
        EXPECT_FALSE(Shows(png, size - 1 - far, far, 236, 239)) << size << ": a hole bottom left";
        EXPECT_LT(png.At(0, 0)[3], 128) << size << ": the corner is not rounded off";
    }
}

TEST(IconGenerator, RefusesADirectoryItCannotUse) {
    fs::path scratch = e2e::MakeEmptyDir("icons_refused");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // generator is given its path.
    std::ofstream(scratch / "plain") << "not a directory";
    EXPECT_NE(RunGenerator("--icon", scratch / "log"), 0);
    EXPECT_NE(e2e::ReadText(scratch / "log").find("--icon needs a directory"), std::string::npos);
    EXPECT_NE(RunGenerator("--icon '" + (scratch / "plain").string() + "'", scratch / "log"), 0);
    EXPECT_NE(e2e::ReadText(scratch / "log").find("plain"), std::string::npos)
        << e2e::ReadText(scratch / "log");
}

}  // namespace
