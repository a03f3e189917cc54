// tools/datagen/measure.cpp — how far apart a level's pieces look: each piece cut into blocks of
// CIE L*a*b* colour, two pieces compared block by block, at a fine grain and at a coarse one.
#include <cmath>

#include "tools/datagen/datagen.h"

namespace datagen {
namespace {

struct Lab {
    double l, a, b;
};

// A DAC value becomes 8 bits as the screen shows it, then sRGB with a D65 white becomes L*a*b*.
Lab DacToLab(const std::uint8_t dac[3]) {
    double linear[3];
    for (int c = 0; c < 3; ++c) {
        double v = ((dac[c] & 63) * 255 / 63) / 255.0;
        linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    double x = 0.4124564 * linear[0] + 0.3575761 * linear[1] + 0.1804375 * linear[2];
    double y = 0.2126729 * linear[0] + 0.7151522 * linear[1] + 0.0721750 * linear[2];
    double z = 0.0193339 * linear[0] + 0.1191920 * linear[1] + 0.9503041 * linear[2];
    auto f = [](double t) {
        constexpr double d = 6.0 / 29;
        return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
    };
    double fx = f(x / 0.95047), fy = f(y / 1.0), fz = f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

constexpr int maxBlocks = 20;  // 5 x 4 blocks of 10 x 10 in a piece

// The mean colour of every block of piece k (1..16), row by row; returns how many there are.
int PieceBlocks(const Picture& picture, const Lab lab[256], int k, Grain grain, Lab blocks[maxBlocks]) {
    const int blockWidth = grain == Grain::fine ? 10 : 25, blockHeight = grain == Grain::fine ? 10 : 20;
    int left = 50 * ((k - 1) % 4), top = 40 * ((k - 1) / 4);
    int across = 50 / blockWidth, down = 40 / blockHeight;
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            Lab sum{0, 0, 0};
            for (int y = 0; y < blockHeight; ++y) {
                for (int x = 0; x < blockWidth; ++x) {
                    int px = left + bx * blockWidth + x, py = top + by * blockHeight + y;
                    const Lab& c = lab[picture.image.pixels[py * picture.image.width + px]];
                    sum.l += c.l;
                    sum.a += c.a;
                    sum.b += c.b;
                }
            }
            double n = blockWidth * blockHeight;
            blocks[by * across + bx] = {sum.l / n, sum.a / n, sum.b / n};
        }
    }
    return across * down;
}

void PaletteLab(const Palette& palette, Lab lab[256]) {
    for (int i = 0; i < 256; ++i) lab[i] = DacToLab(&palette[3 * i]);
}

double Distance(const Picture& picture, const Lab lab[256], int p, int q, Grain grain) {
    Lab first[maxBlocks], second[maxBlocks];
    int count = PieceBlocks(picture, lab, p, grain, first);
    PieceBlocks(picture, lab, q, grain, second);
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        double dl = first[i].l - second[i].l, da = first[i].a - second[i].a;
        double db = first[i].b - second[i].b;
        sum += std::sqrt(dl * dl + da * da + db * db);
    }
    return sum / count;
}

PiecePair Closest(const Picture& picture, const Lab lab[256], int level, Grain grain) {
    PiecePair closest{1e9, 0, 0};
    for (int p = 1; p <= 15; ++p) {
        if (fixedCells[level - 1][p - 1]) continue;
        for (int q = p + 1; q <= 15; ++q) {
            if (fixedCells[level - 1][q - 1]) continue;
            double distance = Distance(picture, lab, p, q, grain);
            if (distance < closest.distance) closest = {distance, p, q};
        }
    }
    return closest;
}

}  // namespace

double PieceDistance(const Picture& level, int p, int q, Grain grain) {
    Lab lab[256];
    PaletteLab(level.palette, lab);
    return Distance(level, lab, p, q, grain);
}

// Only the pieces a player places count: piece 16 never shows and fixed cells never move.
PieceMeasure MeasurePieces(const Picture& level, int number) {
    Lab lab[256];
    PaletteLab(level.palette, lab);
    return {Closest(level, lab, number, Grain::fine), Closest(level, lab, number, Grain::coarse)};
}

}  // namespace datagen
