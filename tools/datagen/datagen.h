// tools/datagen/datagen.h — the data-file generator: canvases, palettes and the makers of the files.
// Every picture is painted in true colour, then cut down to the game's 6-bit palette.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace datagen {

using Palette = std::array<std::uint8_t, 768>;  // 256 x (red, green, blue), 0..63 each

struct Rgb {
    float r, g, b;  // 0..1
};

struct Canvas {  // a true-colour painting
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};

struct Image {  // palette indices, row by row, as a .bif holds them
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

struct Picture {
    Image image;
    Palette palette{};
};

// Entries 224..255 are the same in every palette: the number tiles are built once and shown
// under every level's colours. Pictures use 1..223; 0 is black everywhere.
constexpr int firstShared = 224;
constexpr int pictureColours = 223;
constexpr std::uint8_t barFace = 224;        // 224..229, the tile's face from top to bottom
constexpr std::uint8_t menuBox = 230;
constexpr std::uint8_t barHighlight = 231;   // bevel lit from the top left ...
constexpr std::uint8_t barLight = 232;
constexpr std::uint8_t barShadow = 233;      // ... and in shadow at the bottom right
constexpr std::uint8_t barDeep = 234;
constexpr std::uint8_t barEdge = 235;
constexpr std::uint8_t holeFloor = 236;      // 236..237, the empty slot
constexpr std::uint8_t holeRimDark = 238;
constexpr std::uint8_t holeRimLight = 239;
constexpr std::uint8_t pulseColour = 240;    // the cover message; drifts while the cover is up
constexpr std::uint8_t greyRamp = 241;       // 241..246 and 248..254, spare greys
constexpr std::uint8_t playBackground = 247;
constexpr std::uint8_t white = 255;

// canvas.cpp
Canvas NewCanvas(int width, int height, Rgb fill = {0, 0, 0});
Rgb& At(Canvas& canvas, int x, int y);
Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb a, float k);
Rgb Add(Rgb a, Rgb b);
float Clamp01(float v);
float Smooth(float edge0, float edge1, float v);
Rgb Hsv(float hue, float saturation, float value);  // hue in turns
Rgb FromLab(float l, float a, float b);             // CIE L*a*b*, D65
float Noise(float x, float y, std::uint32_t seed);    // smooth value noise, 0..1
float Fbm(float x, float y, std::uint32_t seed, int octaves);
std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t seed);
Palette SharedPalette();
// Picks colours 1..count for the painting and maps every pixel to the nearest of them.
Picture Quantise(const Canvas& canvas, int count = pictureColours);
void DrawString(Image& image, int x, int y, std::string_view text, std::uint8_t colour);
void ShadowText(Image& image, int x, int y, std::string_view text);  // 0 at (x+1, y+1), then 255
void ShadowText(Image& image, int x, int y, std::string_view text, std::uint8_t colour);
int CentredX(std::string_view text, int width = 320);

// lettering.cpp: big shaded letters for the game's name
struct LetterStyle {
    Rgb top, bottom;        // the face's gradient
    Rgb outline;
    float strokeWidth;      // in cap heights
    float shadowOffset;     // pixels
};
float LetteringWidth(std::string_view word, float capHeight);
void DrawLettering(Canvas& canvas, std::string_view word, float x, float baseline, float capHeight,
                   const LetterStyle& style);

// screens.cpp
Picture TitlePicture();
Picture MenuPicture();
Picture AboutPicture();
Image BarImage();
Image HoleImage();
Palette DarkPalette();

// levels.cpp
Picture LevelPicture(int level);  // 1..8

// The cells that never move on each level, row level-1, byte p-1: the game's own table, which
// the generator keeps a copy of so it can be built without the game.
constexpr std::uint8_t fixedCells[8][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0},
};

// measure.cpp: how alike two pieces look, as the mean CIE76 distance between the L*a*b* colours
// of their blocks, each block's colour the mean of its pixels'. At the fine grain a piece is 5x4
// blocks; at the coarse one 2x2, where noise averages out and only shapes and light remain.
enum class Grain { fine, coarse };  // blocks of 10x10 pixels, or of 25x20
double PieceDistance(const Picture& level, int p, int q, Grain grain);  // pieces 1..16
struct PiecePair {
    double distance;
    int first, second;  // piece numbers 1..15
};
struct PieceMeasure {
    PiecePair fine, coarse;
};
// The two most alike of the pieces a player places on level number (1..8), at each grain.
PieceMeasure MeasurePieces(const Picture& level, int number);

// sounds.cpp
using Effect = std::array<std::uint8_t, 200>;  // 50 x (frequency Hz, duration ms), little-endian
Effect SoundEffect(int number);                // 1..7

// preview.cpp
struct DataSet {
    Picture title, menu, about;
    Picture level[8];
    Image bar, hole;
    Palette dark;
    Effect sound[7];
};
DataSet MakeDataSet();
bool WritePreview(const DataSet& set, const std::string& path, std::string& error);
void PrintPieceMeasures(const DataSet& set);  // a line "level N: ..." for each level

// icon.cpp: DIR/NxN/apps/tessarin.png for every size a desktop asks for, 16 to 256 pixels
bool WriteIcons(const std::string& dir, std::string& error);
// and the page's: DIR/icon-32.png, icon-192.png, icon-512.png, icon-maskable-512.png, and the
// title as DIR/poster.png
bool WriteWebPictures(const DataSet& set, const std::string& dir, std::string& error);

}  // namespace datagen
