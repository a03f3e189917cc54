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

Set1 ScancodeToSet1(int sc) {  // SDL's scancodes are the USB usage numbers
    HostKeyCode key = UsbKeyToSet1(sc);
    return {key.code, key.grey};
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
