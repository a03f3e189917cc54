// tools/datagen/preview.cpp — one PNG sheet of the whole set: every picture through its own
// palette, each level cut into its sixteen pieces, the number tiles on a play screen, the palettes,
// and every level's board as Picture mode deals it; and the measure of how alike the pieces look.
#include <png.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/datagen/datagen.h"

namespace datagen {
namespace {

struct Sheet {
    int width, height;
    std::vector<std::uint8_t> rgb;
};

void Put(Sheet& sheet, int x, int y, const Palette& palette, std::uint8_t index) {
    if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height) return;
    for (int a = 0; a < 3; ++a)
        sheet.rgb[(static_cast<std::size_t>(y) * sheet.width + x) * 3 + a] =
            static_cast<std::uint8_t>((palette[3 * index + a] & 63) * 255 / 63);
}

// Part of an image, (sx, sy) sized w x h, at (x, y) on the sheet.
void Blit(Sheet& sheet, const Image& image, const Palette& palette, int x, int y, int sx = 0,
          int sy = 0, int w = -1, int h = -1) {
    if (w < 0) w = image.width;
    if (h < 0) h = image.height;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            Put(sheet, x + col, y + row, palette, image.pixels[(sy + row) * image.width + sx + col]);
}

void Fill(Image& image, int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) image.pixels[y * image.width + x] = colour;
}

void Paste(Image& screen, const Image& tile, int x, int y) {
    for (int row = 0; row < tile.height; ++row)
        for (int col = 0; col < tile.width; ++col)
            screen.pixels[(y + row) * screen.width + x + col] = tile.pixels[row * tile.width + col];
}

// The menu screen as the game shows it: the picture with the main menu box on it.
Image MenuScreen(const DataSet& set) {
    Image screen = set.menu.image;
    Fill(screen, 99, 45, 200, 130, menuBox);
    static const char* lines[5] = {" Start", " Difficulty", " Options", " About", " Quit"};
    for (int i = 1; i <= 5; ++i) DrawString(screen, 100, 30 + 16 * i, lines[i - 1], 0);
    DrawString(screen, 99, 45, lines[0], white);
    return screen;
}

// A play screen dealt in order: the number tiles as the game builds them, the hole last.
Image PlayScreen(const DataSet& set, int level) {
    Image screen{320, 200, std::vector<std::uint8_t>(320 * 200, playBackground)};
    for (int k = 1; k <= 16; ++k) {
        int x = 60 + 50 * ((k - 1) % 4), y = 20 + 40 * ((k - 1) / 4);
        if (k == 16) {
            Paste(screen, set.hole, x, y);
            continue;
        }
        Image tile = set.bar;
        std::string s = std::to_string(k);
        ShadowText(tile, 24 - 4 * static_cast<int>(s.size()), 15, s);
        Paste(screen, tile, x, y);
    }
    ShadowText(screen, 80, 187, "Level: " + std::to_string(level) + "   Moves: 0");
    return screen;
}

// The board a player faces in Picture mode, dealt without a single move made: the fixed cells
// at home, the hole in the last cell, every other piece in a fixed random order.
Image ShuffledScreen(const DataSet& set, int level) {
    const Picture& picture = set.level[level - 1];
    int order[15], placeable = 0;
    for (int k = 1; k <= 15; ++k)
        if (!fixedCells[level - 1][k - 1]) order[placeable++] = k;
    for (int i = placeable - 1; i > 0; --i) {
        int j = static_cast<int>(Hash(i, level, 91) % static_cast<std::uint32_t>(i + 1));
        std::swap(order[i], order[j]);
    }
    Image screen{320, 200, std::vector<std::uint8_t>(320 * 200, playBackground)};
    for (int cell = 1, next = 0; cell <= 16; ++cell) {
        int x = 60 + 50 * ((cell - 1) % 4), y = 20 + 40 * ((cell - 1) / 4);
        if (cell == 16) {
            Paste(screen, set.hole, x, y);
            continue;
        }
        int k = fixedCells[level - 1][cell - 1] ? cell : order[next++];
        int left = 50 * ((k - 1) % 4), top = 40 * ((k - 1) / 4);
        for (int row = 0; row < 40; ++row)
            for (int col = 0; col < 50; ++col)
                screen.pixels[(y + row) * 320 + x + col] = picture.image.pixels[(top + row) * 320 + left + col];
    }
    ShadowText(screen, 80, 187, "Level: " + std::to_string(level) + "   Moves: 0");
    return screen;
}

bool Save(const Sheet& sheet, const std::string& path, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, sheet.width, sheet.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < sheet.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&sheet.rgb[static_cast<std::size_t>(y) * sheet.width * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = "cannot finish " + path;
        return false;
    }
    return true;
}

}  // namespace

bool WritePreview(const DataSet& set, const std::string& path, std::string& error) {
    constexpr int gap = 8, levelWidth = 320 + gap + 4 * 50 + 9;
    constexpr int shuffledY = gap + 6 * (200 + gap) + 12 * 14 + gap;
    Sheet sheet{gap + 2 * (levelWidth + 2 * gap), shuffledY + 3 * (200 + gap), {}};
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, 40);
    Blit(sheet, set.title.image, set.title.palette, gap, gap);
    Blit(sheet, MenuScreen(set), set.menu.palette, gap + 328, gap);
    Blit(sheet, set.about.image, set.about.palette, gap + 656, gap);
    for (int n = 0; n < 8; ++n) {
        int x = gap + (n % 2) * (levelWidth + 2 * gap), y = gap + (1 + n / 2) * (200 + gap);
        const Picture& level = set.level[n];
        Blit(sheet, level.image, level.palette, x, y);
        for (int k = 0; k < 16; ++k)
            Blit(sheet, level.image, level.palette, x + 328 + (k % 4) * 53, y + (k / 4) * 43,
                 50 * (k % 4), 40 * (k / 4), 50, 40);
    }
    int playY = gap + 5 * (200 + gap);
    Blit(sheet, PlayScreen(set, 1), set.level[0].palette, gap, playY);
    Blit(sheet, PlayScreen(set, 5), set.level[4].palette, gap + 328, playY);
    Blit(sheet, PlayScreen(set, 8), set.level[7].palette, gap + 656, playY);
    const Palette* palettes[12] = {&set.title.palette, &set.menu.palette, &set.about.palette, &set.dark};
    for (int n = 0; n < 8; ++n) palettes[4 + n] = &set.level[n].palette;
    for (int p = 0; p < 12; ++p)
        for (int i = 0; i < 256; ++i)
            for (int row = 0; row < 12; ++row)
                for (int col = 0; col < 3; ++col)
                    Put(sheet, gap + i * 3 + col, playY + 200 + gap + p * 14 + row, *palettes[p],
                        static_cast<std::uint8_t>(i));
    // Last, the page to put back together without looking at the pictures above.
    for (int n = 0; n < 8; ++n)
        Blit(sheet, ShuffledScreen(set, n + 1), set.level[n].palette, gap + (n % 3) * 328,
             shuffledY + (n / 3) * (200 + gap));
    return Save(sheet, path, error);
}

void PrintPieceMeasures(const DataSet& set) {
    for (int n = 1; n <= 8; ++n) {
        PieceMeasure m = MeasurePieces(set.level[n - 1], n);
        std::printf("level %d: fine %.1f (pieces %d and %d), coarse %.1f (pieces %d and %d)\n", n,
                    m.fine.distance, m.fine.first, m.fine.second, m.coarse.distance, m.coarse.first,
                    m.coarse.second);
    }
}

}  // namespace datagen
