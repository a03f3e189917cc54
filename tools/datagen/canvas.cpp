// tools/datagen/canvas.cpp — painting helpers, the shared palette range, colour reduction and text.
#include <algorithm>
#include <cmath>

#include "font/font.h"
#include "tools/datagen/datagen.h"

namespace datagen {

// Painting happens in floating-point RGB, where 0..1 is the visible range and values may pass
// outside it between steps; the colour mixers and the seeded noise work on such values. Quantise
// then clamps and dithers the canvas to 6-bit colours, cuts those into boxes, and writes each
// box's mean over a copy of the shared palette, from entry 1 up. The text helpers come after that
// step, since they write palette indices into the finished image rather than colours into a
// canvas.
Canvas NewCanvas(int width, int height, Rgb fill) {
    Canvas canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.pixels.assign(static_cast<std::size_t>(width) * height, fill);
    return canvas;
}

// No bounds check: x must stay in 0..width-1 and y in 0..height-1. An x equal to width would land
// on the next row's first pixel.
Rgb& At(Canvas& canvas, int x, int y) {
    return canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x];
}

// t is not clamped: 0 gives a, 1 gives b, and anything outside that range extrapolates past them.
Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// An S-curve from 0 at edge0 to 1 at edge1, flat at both ends. With edges 2 and 6, v = 3 gives t =
// 0.25 and a result of 0.15625. The edges must differ, as their difference is the divisor; edge0
// above edge1 makes a falling curve.
float Smooth(float edge0, float edge1, float v) {
    float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

Rgb Hsv(float hue, float saturation, float value) {
    // Hue counts in turns, so whole turns drop out: -0.25 becomes 0.75, which is sector 4 with f =
    // 0.5.
    hue -= std::floor(hue);
    float h = hue * 6;
    // A tiny negative hue can round up to exactly 1 above; the modulo brings that sector 6 back to
    // 0, the same red.
    int sector = static_cast<int>(h) % 6;
    float f = h - std::floor(h);
    float p = value * (1 - saturation), q = value * (1 - saturation * f);
    float t = value * (1 - saturation * (1 - f));
    switch (sector) {
        case 0: return {value, t, p};
        case 1: return {q, value, p};
        case 2: return {p, value, t};
        case 3: return {p, q, value};
        case 4: return {t, p, value};
        default: return {value, p, q};
    }
}

// CIE L*a*b* with a D65 white to sRGB, so that a painting can be laid out in steps the eye sees
// as equal; colours outside sRGB come back unclamped.
Rgb FromLab(float l, float a, float b) {
    // Inverse of the Lab curve: a cube above d and a straight line below, which meet at d with the
    // same value.
    auto f = [](float t) {
        constexpr float d = 6.0f / 29;
        return t > d ? t * t * t : 3 * d * d * (t - 4.0f / 29);
    };
    float fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    float x = 0.95047f * f(fx), y = f(fy), z = 1.08883f * f(fz);
    float linear[3] = {3.2404542f * x - 1.5371385f * y - 0.4985314f * z,
                       -0.9692660f * x + 1.8760108f * y + 0.0415560f * z,
                       0.0556434f * x - 0.2040259f * y + 1.0572252f * z};
    float v[3];
    for (int c = 0; c < 3; ++c) {
        // Negative light is cut to 0 here, while a channel above 1 passes on and comes back above
        // 1.
        float t = std::max(0.0f, linear[c]);
        v[c] = t <= 0.0031308f ? 12.92f * t : 1.055f * std::pow(t, 1 / 2.4f) - 0.055f;
    }
    return {v[0], v[1], v[2]};
}

// Depends on nothing but its arguments, so a painting comes out the same on every run. The
// multiplications wrap, which unsigned arithmetic allows, and the shifts carry high bits down into
// the low 16 that Lattice keeps.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t seed) {
    std::uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

static float Lattice(int x, int y, std::uint32_t seed) {
    return (Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) & 0xffff) /
           65535.0f;
}

// Blends the values of the four surrounding lattice points, so the result stays within 0..1.
// floor, unlike a plain cast, keeps cells continuous below zero: x = -0.25 lies in cell -1 at tx =
// 0.75.
float Noise(float x, float y, std::uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    // Easing the fractions makes the slope zero at the lattice lines, so that no creases show
    // between cells.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float top = Lattice(ix, iy, seed) + (Lattice(ix + 1, iy, seed) - Lattice(ix, iy, seed)) * tx;
    float bottom = Lattice(ix, iy + 1, seed) +
                   (Lattice(ix + 1, iy + 1, seed) - Lattice(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

// Each octave has half the weight of the one before. Dividing by the total (0.875 for three
// octaves) keeps the sum in 0..1; octaves must be at least 1, or that total is 0.
float Fbm(float x, float y, std::uint32_t seed, int octaves) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise(x, y, seed + i * 101) * amplitude;
        total += amplitude;
        // The uneven factor and the offsets keep the octaves' lattices from lining up.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.3f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

// Components are DAC levels, 0..63, not 0..255.
static void SetEntry(Palette& palette, int index, int r, int g, int b) {
    palette[3 * index] = static_cast<std::uint8_t>(r);
    palette[3 * index + 1] = static_cast<std::uint8_t>(g);
    palette[3 * index + 2] = static_cast<std::uint8_t>(b);
}

// The tile, hole and screen colours every palette carries.
Palette SharedPalette() {
    // Zeroed first, so entries not set below are black.
    Palette palette{};
    static const std::uint8_t face[6][3] = {{20, 38, 42}, {18, 35, 39}, {16, 32, 36},
                                            {14, 29, 33}, {12, 26, 30}, {10, 23, 27}};
    for (int i = 0; i < 6; ++i) SetEntry(palette, barFace + i, face[i][0], face[i][1], face[i][2]);
    SetEntry(palette, menuBox, 38, 41, 47);
    SetEntry(palette, barHighlight, 40, 56, 57);
    SetEntry(palette, barLight, 28, 46, 49);
    SetEntry(palette, barShadow, 7, 16, 19);
    SetEntry(palette, barDeep, 4, 10, 13);
    SetEntry(palette, barEdge, 2, 5, 7);
    SetEntry(palette, holeFloor, 4, 6, 10);
    SetEntry(palette, holeFloor + 1, 3, 5, 8);
    SetEntry(palette, holeRimDark, 1, 2, 3);
    SetEntry(palette, holeRimLight, 14, 18, 25);
    SetEntry(palette, pulseColour, 63, 44, 12);
    for (int i = 0; i < 6; ++i) SetEntry(palette, greyRamp + i, 8 + 8 * i, 8 + 8 * i, 9 + 8 * i);
    SetEntry(palette, playBackground, 9, 12, 20);
    for (int i = 0; i < 7; ++i) SetEntry(palette, 248 + i, 4 + 8 * i, 4 + 8 * i, 5 + 8 * i);
    SetEntry(palette, white, 63, 63, 63);
    return palette;
}

// Colour reduction: an ordered dither to the DAC's 6 bits, then a median cut of the colours.
namespace {

struct Colour {
    int c[3];
    std::uint32_t count;
};

// A half-open range of the colour list. The boxes split the list between them without overlap, so
// sorting inside one leaves the others valid.
struct Box {
    std::size_t begin, end;
    double score;
    int axis;
};

// Packs three 6-bit levels into 18 bits, red on top: (1, 2, 3) gives 4227. Quantise unpacks with
// the same shifts.
int Key(const int c[3]) { return c[0] << 12 | c[1] << 6 | c[2]; }

Box Measure(std::vector<Colour>& colours, std::size_t begin, std::size_t end) {
    int low[3] = {63, 63, 63}, high[3] = {0, 0, 0};
    double count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], colours[i].c[a]);
            high[a] = std::max(high[a], colours[i].c[a]);
        }
        count += colours[i].count;
    }
    static const int weight[3] = {3, 4, 2};  // the eye is kinder to blue than to green
    int axis = 0, range = -1;
    for (int a = 0; a < 3; ++a) {
        // Spans of 20, 16 and 30 weigh 60, 64 and 60, so green is cut; on a tie the earlier
        // channel stays.
        if ((high[a] - low[a]) * weight[a] > range) {
            range = (high[a] - low[a]) * weight[a];
            axis = a;
        }
    }
    // The root lets a wide but thinly used box compete with a crowded one. A box of fewer than two
    // colours gets -1, which keeps it from being split.
    double score = end - begin < 2 ? -1 : range * std::sqrt(count);
    return {begin, end, score, axis};
}

void Split(std::vector<Colour>& colours, std::vector<Box>& boxes, std::size_t which) {
    // A copy, because the box's slot is overwritten and push_back may move the vector.
    Box box = boxes[which];
    int axis = box.axis;
    std::sort(colours.begin() + box.begin, colours.begin() + box.end,
              [axis](const Colour& a, const Colour& b) {
                  // Ties fall back to the whole key, so the order does not depend on how std::sort
                  // treats equals.
                  return a.c[axis] != b.c[axis] ? a.c[axis] < b.c[axis] : Key(a.c) < Key(b.c);
              });
    double total = 0, half = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
    std::size_t cut = box.begin + 1;
    // Cuts where half the pixels, not half the colours, are passed: counts 5, 1, 1, 1 cut after
    // the first. Stopping short of the last colour leaves both halves at least one.
    for (std::size_t i = box.begin; i < box.end - 1; ++i) {
        half += colours[i].count;
        cut = i + 1;
        if (half >= total / 2) break;
    }
    boxes[which] = Measure(colours, box.begin, cut);
    boxes.push_back(Measure(colours, cut, box.end));
}

}  // namespace

// The canvas needs at least one pixel, and count must be at most 255, as a pixel stores its box
// number plus one in a byte. A count that reaches the shared entries would overwrite them.
Picture Quantise(const Canvas& canvas, int count) {
    static const float bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<int> keys(canvas.pixels.size());
    std::vector<std::uint32_t> histogram(1 << 18, 0);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const Rgb& p = canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x];
            // Shifts run from -0.46875 to 0.46875 of a level, so a flat 20.3 becomes 21 in 5 of
            // every 16 pixels and 20 in the rest.
            float dither = (bayer[y & 3][x & 3] + 0.5f) / 16 - 0.5f;
            int c[3];
            const float v[3] = {p.r, p.g, p.b};
            for (int a = 0; a < 3; ++a)
                c[a] = std::clamp(static_cast<int>(std::lround(Clamp01(v[a]) * 63 + dither)), 0, 63);
            keys[static_cast<std::size_t>(y) * canvas.width + x] = Key(c);
            ++histogram[Key(c)];
        }
    }
    std::vector<Colour> colours;
    for (int k = 0; k < (1 << 18); ++k)
        if (histogram[k]) colours.push_back({{k >> 12, (k >> 6) & 63, k & 63}, histogram[k]});
    std::vector<Box> boxes{Measure(colours, 0, colours.size())};
    while (static_cast<int>(boxes.size()) < count) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].score > boxes[best].score) best = i;
        // No box has two colours left, so the picture uses fewer entries than count.
        if (boxes[best].score <= 0) break;
        Split(colours, boxes, best);
    }
    Picture picture;
    picture.palette = SharedPalette();
    std::vector<std::array<int, 3>> chosen;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        double sum[3] = {0, 0, 0}, n = 0;
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
            for (int a = 0; a < 3; ++a) sum[a] += colours[i].c[a] * double(colours[i].count);
            n += colours[i].count;
        }
        std::array<int, 3> mean;
        for (int a = 0; a < 3; ++a) mean[a] = static_cast<int>(std::lround(sum[a] / n));
        chosen.push_back(mean);
        for (int a = 0; a < 3; ++a) picture.palette[3 * (b + 1) + a] = mean[a];
    }
    // Each colour takes the nearest mean, which may belong to another box than its own. Index 0 is
    // given to no canvas pixel.
    std::vector<std::uint8_t> nearest(1 << 18, 0);
    for (const Colour& colour : colours) {
        int best = 0, bestDistance = 1 << 30;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            int dr = colour.c[0] - chosen[i][0], dg = colour.c[1] - chosen[i][1];
            int db = colour.c[2] - chosen[i][2];
            int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        nearest[Key(colour.c)] = static_cast<std::uint8_t>(best + 1);
    }
    picture.image.width = canvas.width;
    picture.image.height = canvas.height;
    picture.image.pixels.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) picture.image.pixels[i] = nearest[keys[i]];
    return picture;
}

// The game's own 8x8 font, drawn transparently as the game draws it.
void DrawString(Image& image, int x, int y, std::string_view text, std::uint8_t colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight bytes a glyph, one per row, leftmost pixel in the top bit. The unsigned cast keeps
        // characters above 127 from indexing backwards.
        const std::uint8_t* glyph = &font::glyphs[static_cast<std::uint8_t>(text[i]) * 8];
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                int px = x + static_cast<int>(i) * 8 + col, py = y + row;
                if (!(glyph[row] & (0x80 >> col))) continue;
                // Clipped pixel by pixel, so text may hang over any edge.
                if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
                image.pixels[static_cast<std::size_t>(py) * image.width + px] = colour;
            }
        }
    }
}

void ShadowText(Image& image, int x, int y, std::string_view text, std::uint8_t colour) {
    // The shadow goes first, or it would cover parts of the letters.
    DrawString(image, x + 1, y + 1, text, 0);
    DrawString(image, x, y, text, colour);
}

void ShadowText(Image& image, int x, int y, std::string_view text) {
    ShadowText(image, x, y, text, white);
}

// Five letters in a width of 320 start at 140. Text wider than the width gives a negative x, which
// DrawString clips.
int CentredX(std::string_view text, int width) {
    return (width - 8 * static_cast<int>(text.size())) / 2;
}

}  // namespace datagen
