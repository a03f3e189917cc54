// tools/datagen/icon.cpp — the icon: a few of the game's tiles and the hole on its play
// background, drawn afresh for every size a menu asks for, so each one is sharp at its own size;
// and the page's pictures: its icons, the maskable one a phone crops, and the title as a poster.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include "tools/datagen/datagen.h"

namespace datagen {
namespace {

namespace fs = std::filesystem;

// Every size is laid out by hand in whole pixels. The smallest show three plain tiles and the
// hole; from 32 pixels the tiles carry their numbers in the game's font, at a whole scale.
struct IconLayout {
    int size;
    int cells;       // the board shows cells x cells places, the hole bottom right
    int margin;      // clear pixels around the board
    int pad, gap;    // board edge to the tiles, and between tiles
    int bevel;       // the tiles' lit and shaded rims
    int digitScale;  // 0: no numbers
    int rim;         // the board's outline
    float corner;    // the board's corner radius
};

constexpr IconLayout iconLayouts[] = {
    {16, 2, 0, 1, 2, 1, 0, 1, 2.0f},    {22, 2, 0, 1, 2, 1, 0, 1, 2.5f},
    {24, 2, 0, 1, 2, 1, 0, 1, 3.0f},    {32, 2, 1, 2, 2, 1, 1, 1, 3.5f},
    {48, 3, 1, 2, 2, 1, 1, 1, 4.5f},    {64, 3, 2, 3, 2, 2, 1, 1, 6.0f},
    {128, 3, 4, 5, 4, 3, 3, 2, 12.0f},  {256, 3, 8, 10, 8, 5, 6, 3, 24.0f},
};

// The page's sizes beyond the desktop's: a phone's home screen and its splash.
constexpr IconLayout webLayouts[] = {
    {192, 3, 6, 8, 6, 4, 5, 2, 18.0f},
    {512, 3, 16, 20, 16, 10, 12, 6, 48.0f},
};
// A maskable icon fills its square with the background: a phone crops it to its own shape, and
// only a circle of 80 % of the side is sure to stay, so the board keeps well inside it.
constexpr IconLayout maskableLayout = {512, 3, 112, 12, 10, 7, 7, 4, 28.0f};

struct Rgba {
    std::uint8_t r, g, b, a;
};

struct Icon {
    int size;
    std::vector<Rgba> pixels;
};

Rgba Colour(const Palette& palette, int index) {
    auto channel = [&](int a) { return static_cast<std::uint8_t>(palette[3 * index + a] * 255 / 63); };
    return {channel(0), channel(1), channel(2), 255};
}

Rgba Blend(Rgba under, Rgba over, float t) {
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
    };
    return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b), under.a};
}

// Signed distance from a pixel's centre to the edge of a rounded square (negative inside).
float RoundedSquareDistance(float x, float y, float left, float size, float radius) {
    float half = size / 2, centre = left + half;
    float qx = std::fabs(x - centre) - (half - radius), qy = std::fabs(y - centre) - (half - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The board: the play screen's background in a thin lighter outline, its corners rounded and
// smoothed against the transparent margin.
void DrawBoard(Icon& icon, const IconLayout& layout, const Palette& palette) {
    float side = static_cast<float>(layout.size - 2 * layout.margin);
    Rgba fill = Colour(palette, playBackground), rim = Colour(palette, holeRimLight);
    for (int y = 0; y < icon.size; ++y)
        for (int x = 0; x < icon.size; ++x) {
            float d = RoundedSquareDistance(x + 0.5f, y + 0.5f, static_cast<float>(layout.margin),
                                            side, layout.corner);
            float cover = Clamp01(0.5f - d), inner = Clamp01(-d - layout.rim + 0.5f);
            Rgba colour = Blend(rim, fill, inner);
            colour.a = static_cast<std::uint8_t>(std::lround(255 * cover));
            icon.pixels[y * icon.size + x] = colour;
        }
}

// A number tile as the game draws it, lit from the top left: the face darkens downwards, the
// rims lie on top, and the bottom and right rims win the corners they share with the others.
void DrawTile(Icon& icon, int left, int top, int side, int bevel, const Palette& palette) {
    static const std::uint8_t lit[3] = {barLight, barHighlight, barLight};
    static const std::uint8_t shaded[3] = {barEdge, barDeep, barShadow};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int towardsLight = std::min(x, y), towardsShade = std::min(side - 1 - x, side - 1 - y);
            int colour = barFace + std::min(5, y * 6 / side);
            if (towardsShade < bevel)
                colour = bevel == 1 ? barDeep : shaded[towardsShade * 3 / bevel];
            else if (towardsLight < bevel)
                colour = bevel == 1 ? barHighlight : lit[towardsLight * 3 / bevel];
            icon.pixels[(top + y) * icon.size + left + x] = Colour(palette, colour);
        }
}

// The hole: a recess in shadow under its top and left rims, the far rims catching the light,
// its floor striped as in the game once it is large enough for stripes to read.
void DrawHole(Icon& icon, int left, int top, int side, int bevel, const Palette& palette) {
    int farRim = std::max(1, bevel * 2 / 3), stripe = std::max(1, side / 12);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int colour = side >= 12 && (x + y) / stripe % 2 ? holeFloor : holeFloor + 1;
            if (x < bevel || y < bevel) colour = holeRimDark;
            else if (side - 1 - x < farRim || side - 1 - y < farRim) colour = holeRimLight;
            icon.pixels[(top + y) * icon.size + left + x] = Colour(palette, colour);
        }
}

// A tile's number in the game's font blown up by a whole factor, black shadow first, then white.
void DrawNumber(Icon& icon, int left, int top, int side, int scale, int number,
                const Palette& palette) {
    Image glyph{9, 9, std::vector<std::uint8_t>(81, barFace)};
    ShadowText(glyph, 0, 0, std::to_string(number));
    constexpr int ink = 8;  // a digit's seven columns and rows, and the shadow's one more
    int x0 = left + (side - ink * scale) / 2, y0 = top + (side - ink * scale) / 2;
    for (int y = 0; y < ink * scale; ++y)
        for (int x = 0; x < ink * scale; ++x) {
            std::uint8_t index = glyph.pixels[(y / scale) * glyph.width + x / scale];
            if (index != barFace) icon.pixels[(y0 + y) * icon.size + x0 + x] = Colour(palette, index);
        }
}

Icon DrawIcon(const IconLayout& layout) {
    Palette palette = SharedPalette();
    Icon icon{layout.size, std::vector<Rgba>(static_cast<std::size_t>(layout.size) * layout.size)};
    DrawBoard(icon, layout, palette);
    int board = layout.size - 2 * layout.margin;
    int tile = (board - 2 * layout.pad - (layout.cells - 1) * layout.gap) / layout.cells;
    int spare = board - 2 * layout.pad - (layout.cells - 1) * layout.gap - layout.cells * tile;
    int first = layout.margin + layout.pad + spare / 2;
    for (int cell = 0; cell < layout.cells * layout.cells; ++cell) {
        int left = first + (cell % layout.cells) * (tile + layout.gap);
        int top = first + (cell / layout.cells) * (tile + layout.gap);
        if (cell == layout.cells * layout.cells - 1) {
            DrawHole(icon, left, top, tile, layout.bevel, palette);
            continue;
        }
        DrawTile(icon, left, top, tile, layout.bevel, palette);
        if (layout.digitScale > 0)
            DrawNumber(icon, left, top, tile, layout.digitScale, cell + 1, palette);
    }
    return icon;
}

// Written beside its final name and renamed into place, so a failed run leaves no torn icon.
bool SaveIcon(const Icon& icon, const fs::path& path, std::string& error) {
    std::error_code failure;
    fs::create_directories(path.parent_path(), failure);
    if (failure) {
        error = "cannot make directory " + path.parent_path().string() + ": " + failure.message();
        return false;
    }
    fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".tmp");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = static_cast<png_uint_32>(icon.size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, icon.pixels.data(), 0, nullptr)) {
        error = "cannot write " + temporary.string() + ": " + image.message;
        fs::remove(temporary, failure);
        return false;
    }
    fs::rename(temporary, path, failure);
    if (failure) {
        error = "cannot rename " + temporary.string() + " to " + path.string() + ": " +
                failure.message();
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

// The icon laid over its background, opaque to the edges.
Icon DrawMaskable() {
    Icon icon = DrawIcon(maskableLayout);
    Rgba fill = Colour(SharedPalette(), playBackground);
    for (Rgba& p : icon.pixels) {
        Rgba over = Blend(fill, p, p.a / 255.0f);
        over.a = 255;
        p = over;
    }
    return icon;
}

// A picture through its own palette, its colours as the game shows them (v*255/63), written
// with a colour map: the poster the page shows while it loads.
bool SavePicture(const Picture& picture, const fs::path& path, std::string& error) {
    fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".tmp");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.image.width);
    image.height = static_cast<png_uint_32>(picture.image.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    std::vector<std::uint8_t> colours(768);
    for (int i = 0; i < 768; ++i) colours[i] = static_cast<std::uint8_t>((picture.palette[i] & 63) * 255 / 63);
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, picture.image.pixels.data(), 0,
                                 colours.data())) {
        error = "cannot write " + temporary.string() + ": " + image.message;
        std::error_code failure;
        fs::remove(temporary, failure);
        return false;
    }
    std::error_code failure;
    fs::rename(temporary, path, failure);
    if (failure) error = "cannot rename " + temporary.string() + " to " + path.string() + ": " + failure.message();
    return !failure;
}

}  // namespace

bool WriteWebPictures(const DataSet& set, const std::string& dir, std::string& error) {
    std::vector<std::pair<std::string, Icon>> icons;
    for (const IconLayout& layout : iconLayouts)
        if (layout.size == 32) icons.emplace_back("icon-32.png", DrawIcon(layout));
    for (const IconLayout& layout : webLayouts)
        icons.emplace_back("icon-" + std::to_string(layout.size) + ".png", DrawIcon(layout));
    icons.emplace_back("icon-maskable-512.png", DrawMaskable());
    for (const auto& [name, icon] : icons)
        if (!SaveIcon(icon, fs::path(dir) / name, error)) return false;
    return SavePicture(set.title, fs::path(dir) / "poster.png", error);
}

bool WriteIcons(const std::string& dir, std::string& error) {
    for (const IconLayout& layout : iconLayouts) {
        std::string size = std::to_string(layout.size);
        fs::path path = fs::path(dir) / (size + "x" + size) / "apps" / "tessarin.png";
        if (!SaveIcon(DrawIcon(layout), path, error)) return false;
    }
    return true;
}

}  // namespace datagen
