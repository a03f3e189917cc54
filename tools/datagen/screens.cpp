// tools/datagen/screens.cpp — the title, menu and About pictures, the tile background, the hole
// and the dark palette.
#include <cmath>

#include "tools/datagen/datagen.h"

namespace datagen {
namespace {

// Only the title uses this; the menu spells out the same three colours with its own last two
// values, so a change of colour has to be made in both places.
const LetterStyle gold{{1.0f, 0.86f, 0.45f}, {0.78f, 0.42f, 0.10f}, {0.10f, 0.05f, 0.02f}, 0.16f, 4};

// A night-blue backdrop with a faint grid of sliding tiles drifting across it.
Canvas Backdrop(Rgb top, Rgb bottom, std::uint32_t seed) {
    Canvas canvas = NewCanvas(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Row 0 gives 0 and row 199 gives exactly 1, so both end colours are reached.
            float t = y / 199.0f;
            Rgb colour = Mix(top, bottom, t);
            // Cells are 40 pixels square. The y term adds 0.796 of a cell by row 199, so the
            // upright seams lean about 32 pixels to the left on their way down.
            float cx = (x + 0.5f) / 40.0f + y * 0.004f, cy = (y + 0.5f) / 40.0f;
            float fx = cx - std::floor(cx), fy = cy - std::floor(cy);
            // Distance to the nearest cell side in cell units, at most 0.5; the limits 0.04 and
            // 0.12 below are therefore 1.6 and 4.8 pixels.
            float edge = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
            int tx = static_cast<int>(std::floor(cx)), ty = static_cast<int>(std::floor(cy));
            // Hashed from the cell and not the pixel, so a whole tile shares one brightness.
            float glow = (Hash(tx, ty, seed) & 255) / 255.0f;
            float line = 1 - Smooth(0.0f, 0.04f, edge);
            float lift = 0.05f * glow * Smooth(0.04f, 0.12f, edge) + 0.10f * line;
            float mist = Fbm(x / 70.0f, y / 50.0f, seed, 4);
            colour = Add(colour, Scale(Rgb{0.35f, 0.45f, 0.8f}, lift + 0.12f * mist));
            // The centre keeps its full colour. At the corner (0, 0) the squared distance is about
            // 1.38, which leaves a factor of about 0.38, so the factor stays positive over the
            // whole screen.
            float vignette = 1 - 0.45f * std::pow(std::hypot((x - 160) / 180.0f, (y - 100) / 130.0f), 2.0f);
            At(canvas, x, y) = Scale(colour, vignette);
        }
    }
    return canvas;
}

// maxY is exclusive; it must be above zero, being a divisor, and no greater than the canvas
// height.
void Stars(Canvas& canvas, int count, std::uint32_t seed, int maxY) {
    for (int i = 0; i < count; ++i) {
        // The second argument separates the draws for column, row and brightness, and the same
        // seed gives the same sky again.
        int x = Hash(i, 1, seed) % canvas.width, y = Hash(i, 2, seed) % maxY;
        float bright = 0.4f + 0.6f * ((Hash(i, 3, seed) & 255) / 255.0f);
        Rgb& p = At(canvas, x, y);
        p = Mix(p, Rgb{0.9f, 0.92f, 1.0f}, bright);
    }
}

// Rows y - 3 to y + 3 are written without clipping, and x1 must differ from x0 because their
// difference is a divisor.
void GlowLine(Canvas& canvas, int y, int x0, int x1, Rgb colour) {
    for (int dy = -3; dy <= 3; ++dy) {
        for (int x = x0; x <= x1; ++x) {
            float along = std::sin(3.14159f * (x - x0) / (x1 - x0));
            // The weight is 1 on the middle row, about 0.61 one row away and 0.01 at three, so
            // stopping there leaves no visible edge.
            float k = along * std::exp(-dy * dy / 2.0f);
            Rgb& p = At(canvas, x, y + dy);
            p = Add(p, Scale(colour, k));
        }
    }
}

}  // namespace

Picture TitlePicture() {
    Canvas canvas = Backdrop({0.02f, 0.03f, 0.12f}, {0.10f, 0.05f, 0.20f}, 11);
    Stars(canvas, 90, 12, 200);
    float cap = 62;
    float width = LetteringWidth("Tessarin", cap);
    DrawLettering(canvas, "Tessarin", (320 - width) / 2 + 4, 112, cap, gold);
    GlowLine(canvas, 124, 40, 280, {0.9f, 0.6f, 0.2f});
    // Lettering and glow are drawn in full colour and have to come before this step; ShadowText
    // writes palette indices and has to come after it.
    Picture picture = Quantise(canvas);
    ShadowText(picture.image, CentredX("the sliding tile puzzle"), 136, "the sliding tile puzzle");
    ShadowText(picture.image, CentredX("press any key"), 180, "press any key");
    return picture;
}

Picture MenuPicture() {
    Canvas canvas = Backdrop({0.02f, 0.06f, 0.10f}, {0.03f, 0.10f, 0.12f}, 21);
    float cap = 30;
    float width = LetteringWidth("Tessarin", cap);
    DrawLettering(canvas, "Tessarin", (320 - width) / 2 + 2, 36, cap,
                  {{1.0f, 0.86f, 0.45f}, {0.78f, 0.42f, 0.10f}, {0.10f, 0.05f, 0.02f}, 0.17f, 2});
    // A soft shadow and a thin lit frame for the menu box, whose inside stays quiet.
    for (int y = 37; y <= 142; ++y) {
        for (int x = 90; x <= 212; ++x) {
            // Distance outside the rectangle (103, 49)-(205, 135), zero within it. That rectangle
            // lies lower and further right than the frame, which throws the shadow that way.
            float dx = std::max(0.0f, std::max(103.0f - x, x - 205.0f));
            float dy = std::max(0.0f, std::max(49.0f - y, y - 135.0f));
            float shade = std::exp(-(dx * dx + dy * dy) / 18.0f);
            Rgb& p = At(canvas, x, y);
            p = Scale(p, 1 - 0.7f * shade);
            // The band between the two rectangles is two pixels thick, for example columns 96, 97,
            // 202 and 203.
            bool frame = x >= 96 && x <= 203 && y >= 42 && y <= 133 &&
                         !(x >= 98 && x <= 201 && y >= 44 && y <= 131);
            if (frame) p = Mix(Rgb{0.85f, 0.62f, 0.25f}, Rgb{0.45f, 0.28f, 0.10f}, (y - 42) / 91.0f);
            if (x >= 98 && x <= 201 && y >= 44 && y <= 131) p = {0.6f, 0.65f, 0.74f};
        }
    }
    Picture picture = Quantise(canvas);
    // The same rectangle that ui/menu.cpp fills. It is set by index after the colour reduction,
    // and a one-pixel ring of the flat colour stays between it and the frame.
    for (int y = 45; y <= 130; ++y)
        for (int x = 99; x <= 200; ++x) picture.image.pixels[y * 320 + x] = menuBox;
    ShadowText(picture.image, CentredX("Arrows and Enter, or the mouse"), 166,
               "Arrows and Enter, or the mouse");
    ShadowText(picture.image, CentredX("F12 hides the game"), 180, "F12 hides the game");
    return picture;
}

Picture AboutPicture() {
    Canvas canvas = Backdrop({0.05f, 0.03f, 0.12f}, {0.02f, 0.05f, 0.10f}, 31);
    for (int y = 2; y < 198; ++y)
        for (int x = 3; x < 317; ++x) At(canvas, x, y) = Scale(At(canvas, x, y), 0.7f);
    Picture picture = Quantise(canvas, pictureColours - 1);
    constexpr std::uint8_t heading = pictureColours;  // gold, kept out of the colour reduction
    // Components run from 0 to 63; 63, 48, 18 show as 255, 194, 72 in 8 bits.
    picture.palette[3 * heading] = 63;
    picture.palette[3 * heading + 1] = 48;
    picture.palette[3 * heading + 2] = 18;
    struct Line {
        int y;
        bool isHeading;
        const char* text;
    };
    // Body text starts at x = 4 with 8 pixels a character, so 39 characters end at 316 and a 40th
    // would not fit whole.
    static const Line lines[] = {
        {4, true, "How to play"},
        {16, false, "Slide the tiles until 1 to 15 stand in"},
        {26, false, "order, the hole at the bottom right."},
        {36, false, "Use the arrows, or click a tile next to"},
        {46, false, "the hole. Esc or right button gives up."},
        {60, true, "Display modes (Options, Game)"},
        {72, false, "1 Reveal  numbers turn into picture"},
        {82, false, "          pieces once they are home"},
        {92, false, "2 Numbers numbers only"},
        {102, false, "3 Picture picture pieces only"},
        {116, true, "Move modes (Options, Move)"},
        {128, false, "HOLE  the arrows move the hole"},
        {138, false, "BARS  the arrows move the tiles"},
        {152, false, "Levels 2 to 8 fix some tiles in place."},
        {162, false, "Fewest moves make the high scores."},
        {176, false, "F12 hides the game, F12 brings it back."},
        {189, true, "Press any key"},
    };
    for (const Line& line : lines) {
        int x = line.isHeading ? CentredX(line.text) : 4;
        ShadowText(picture.image, x, line.y, line.text, line.isHeading ? heading : white);
    }
    return picture;
}

// The tile background: a face darkening downwards, lit edges at the top left, shadow at the
// bottom right, and a dark seam so neighbouring tiles stand apart.
Image BarImage() {
    Image image{50, 40, std::vector<std::uint8_t>(50 * 40)};
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            int fromLeft = x, fromTop = y, fromRight = 49 - x, fromBottom = 39 - y;
            // Six consecutive palette entries from barFace are used: rows 0 to 6 take the first,
            // row 7 starts the second and row 39 has the sixth.
            std::uint8_t colour = static_cast<std::uint8_t>(barFace + std::min(5, y * 6 / 40));
            // Right and bottom are tested first, so dark wins where sides meet: both (49, 0) and
            // (0, 39) become barEdge.
            if (fromRight == 0 || fromBottom == 0) colour = barEdge;
            else if (fromRight == 1 || fromBottom == 1) colour = barDeep;
            else if (fromRight == 2 || fromBottom == 2) colour = barShadow;
            else if (fromLeft == 0 || fromTop == 0) colour = barLight;
            else if (fromLeft == 1 || fromTop == 1) colour = barHighlight;
            else if (fromLeft == 2 || fromTop == 2) colour = barLight;
            image.pixels[y * 50 + x] = colour;
        }
    }
    return image;
}

// The hole: a recess, in shadow under its top and left rims, with the light catching the far rims.
Image HoleImage() {
    Image image{50, 40, std::vector<std::uint8_t>(50 * 40)};
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            int fromLeft = x, fromTop = y, fromRight = 49 - x, fromBottom = 39 - y;
            // Diagonal stripes three pixels wide: x + y = 6 to 8 gives holeFloor + 1, 9 to 11
            // gives holeFloor.
            std::uint8_t colour = ((x + y) / 3) % 2 ? holeFloor : holeFloor + 1;
            // Here top and left are tested first, the reverse of BarImage, so the shadow takes the
            // shared corners.
            if (fromLeft < 3 || fromTop < 3) colour = holeRimDark;
            else if (fromRight < 2 || fromBottom < 2) colour = holeRimLight;
            image.pixels[y * 50 + x] = colour;
        }
    }
    return image;
}

// Everything black, so nothing drawn while loading shows; the cover message glimmers faintly.
Palette DarkPalette() {
    // The empty braces zero every entry, which the black depends on; only pulseColour is set
    // afterwards.
    Palette palette{};
    palette[3 * pulseColour] = 10;
    palette[3 * pulseColour + 1] = 10;
    palette[3 * pulseColour + 2] = 12;
    return palette;
}

}  // namespace datagen
