// platform/sdl/parts.cpp — the desktop backend's pure pieces, kept apart from SDL so the suite
// can hold them without a display.
#include "platform/sdl/parts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::sdl {

// ---- Picture ------------------------------------------------------------------------------

namespace {

// A block's shape b/a against the CRT's 6/5: b/a - 6/5 = (5b - 6a) / 5a, kept as a fraction
// so that every comparison is exact.
struct Shape {
    long off, of;  // |5b - 6a| and 5a
};
Shape ShapeOf(int a, int b) { return {std::labs(5L * b - 6L * a), 5L * a}; }
bool Nearer(Shape x, Shape y) { return x.off * y.of < y.off * x.of; }
bool InBand(Shape s) { return s.off * 100 <= s.of * 12; }  // within 10 % of 1.2: 1.08..1.32

// Whether block (a, b) beats `best`: inside the band first, then the larger picture, then the
// nearer shape; outside the band the nearer shape first, then the larger picture.
bool Better(int a, int b, const BlockSize& best) {
    if (best.a == 0) return true;
    Shape s = ShapeOf(a, b), bs = ShapeOf(best.a, best.b);
    if (InBand(s) != InBand(bs)) return InBand(s);
    long area = static_cast<long>(a) * b, bestArea = static_cast<long>(best.a) * best.b;
    if (InBand(s)) return area != bestArea ? area > bestArea : Nearer(s, bs);
    if (Nearer(s, bs) || Nearer(bs, s)) return Nearer(s, bs);
    return area > bestArea;
}

}  // namespace

BlockSize PixelBlock(int outW, int outH, bool squarePixels) {
    constexpr int kMostBlock = 64;  // beyond any screen; keeps the search small
    int maxA = std::min(outW / kScreenWidth, kMostBlock);
    int maxB = std::min(outH / kScreenHeight, kMostBlock);
    if (maxA < 1 || maxB < 1) return {};
    if (squarePixels) return {std::min(maxA, maxB), std::min(maxA, maxB)};
    BlockSize best;
    for (int a = 1; a <= maxA; ++a)
        for (int b = 1; b <= maxB; ++b)
            if (Better(a, b, best)) best = {a, b};
    return best;
}

Rect PictureRect(int outW, int outH, bool squarePixels, bool integerScaling) {
    const int unitW = 320, unitH = squarePixels ? 200 : 240;  // the picture's shape
    Rect r;
    BlockSize block = integerScaling ? PixelBlock(outW, outH, squarePixels) : BlockSize{};
    if (block.a >= 1) {
        r.w = block.a * kScreenWidth;
        r.h = block.b * kScreenHeight;
    } else if (static_cast<std::int64_t>(outW) * unitH <= static_cast<std::int64_t>(outH) * unitW) {
        r.w = outW;
        r.h = static_cast<int>((static_cast<std::int64_t>(outW) * unitH + unitW / 2) / unitW);
    } else {
        r.h = outH;
        r.w = static_cast<int>((static_cast<std::int64_t>(outH) * unitW + unitH / 2) / unitH);
    }
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}

void OutputToGame(const Rect& picture, double ox, double oy, int& gameX, int& gameY) {
    double gx = std::floor((ox - picture.x) * kScreenWidth / picture.w);
    double gy = std::floor((oy - picture.y) * kScreenHeight / picture.h);
    gameX = static_cast<int>(std::clamp(gx, 0.0, static_cast<double>(kScreenWidth - 1)));
    gameY = static_cast<int>(std::clamp(gy, 0.0, static_cast<double>(kScreenHeight - 1)));
}

int UpscaleFactor(int rectSize, int sourceSize) {
    return std::max(1, (rectSize + sourceSize - 1) / sourceSize);
}

// ---- Keyboard -----------------------------------------------------------------------------

Set1 ScancodeToSet1(int sc) {
    // USB usages 4..29 are the letters a..z; 30..39 the digits 1..9, 0.
    static const std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= 4 && sc <= 29) return {letters[sc - 4], false};
    if (sc >= 30 && sc <= 39) return {static_cast<std::uint8_t>(0x02 + sc - 30), false};
    if (sc >= 58 && sc <= 67) return {static_cast<std::uint8_t>(0x3B + sc - 58), false};  // F1..F10
    struct Entry {
        int sc;
        std::uint8_t code;
        bool grey;
    };
    static const Entry table[] = {
        {40, 0x1C, false}, {41, 0x01, false}, {42, 0x0E, false}, {43, 0x0F, false},
        {44, 0x39, false}, {45, 0x0C, false}, {46, 0x0D, false}, {47, 0x1A, false},
        {48, 0x1B, false}, {49, 0x2B, false}, {50, 0x2B, false}, {51, 0x27, false},
        {52, 0x28, false}, {53, 0x29, false}, {54, 0x33, false}, {55, 0x34, false},
        {56, 0x35, false}, {57, 0x3A, false}, {68, 0x57, false}, {69, 0x58, false},
        {70, 0x37, true},  {71, 0x46, false}, {73, 0x52, true},  {74, 0x47, true},
        {75, 0x49, true},  {76, 0x53, true},  {77, 0x4F, true},  {78, 0x51, true},
        {79, 0x4D, true},  {80, 0x4B, true},  {81, 0x50, true},  {82, 0x48, true},
        {83, 0x45, false}, {84, 0x35, true},  {85, 0x37, false}, {86, 0x4A, false},
        {87, 0x4E, false}, {88, 0x1C, true},  {89, 0x4F, false}, {90, 0x50, false},
        {91, 0x51, false}, {92, 0x4B, false}, {93, 0x4C, false}, {94, 0x4D, false},
        {95, 0x47, false}, {96, 0x48, false}, {97, 0x49, false}, {98, 0x52, false},
        {99, 0x53, false}, {100, 0x56, false}, {101, 0x5D, true}, {224, 0x1D, false},
        {225, 0x2A, false}, {226, 0x38, false}, {227, 0x5B, true}, {228, 0x1D, true},
        {229, 0x36, false}, {230, 0x38, true},  {231, 0x5C, true},
    };
    for (const Entry& e : table)
        if (e.sc == sc) return {e.code, e.grey};
    return {};
}

// ---- Speaker ------------------------------------------------------------------------------

std::uint32_t DivisorFor(unsigned hertz) {
    if (hertz == 0) return 0;
    return (kPitHz + hertz / 2) / hertz;
}

void Retune(SquareWave& w, unsigned hertz) {
    if (hertz == 0) {
        w.on = false;
        return;
    }
    std::uint32_t d = DivisorFor(hertz);
    if (w.level > 0 && w.divisor != 0) w.phase = w.phase * d / w.divisor;  // same place in the cycle
    else w.phase = 0;
    w.divisor = d;
    w.on = true;
}

void RenderWave(SquareWave& w, std::int16_t* out, int count) {
    const std::uint64_t period = static_cast<std::uint64_t>(w.divisor) * kAudioRate;
    for (int i = 0; i < count; ++i) {
        if (w.on && w.level < kRampSamples) ++w.level;
        else if (!w.on && w.level > 0) --w.level;
        if (w.level == 0 || period == 0) {
            out[i] = 0;
            continue;
        }
        int v = w.phase < period / 2 ? kAmplitude : -kAmplitude;
        out[i] = static_cast<std::int16_t>(v * w.level / kRampSamples);
        w.phase += kPitHz;
        while (w.phase >= period) w.phase -= period;
    }
}

namespace {

double Settled(double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; }  // no denormals in silence

}  // namespace

void ThroughSpeaker(Loudspeaker& s, std::int16_t* samples, int count) {
    const double pi = 3.14159265358979323846;
    static const double lowStep = 1 - std::exp(-2 * pi * kConeLowPassHz / kAudioRate);
    static const double highKeep = 1 / (1 + 2 * pi * kConeHighPassHz / kAudioRate);
    for (int i = 0; i < count; ++i) {
        if (!s.filter) {  // whole numbers, so half the volume is exactly half the amplitude
            samples[i] = static_cast<std::int16_t>(samples[i] * s.volume / 100);
            continue;
        }
        s.low = Settled(s.low + lowStep * (samples[i] - s.low));
        s.high = Settled(highKeep * (s.high + s.low - s.lowBefore));
        s.lowBefore = s.low;
        double v = std::round(s.high * s.volume / 100);
        samples[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
}

}  // namespace platform::sdl
