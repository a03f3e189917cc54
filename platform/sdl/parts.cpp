// platform/sdl/parts.cpp — the desktop backend's pure pieces, kept apart from SDL so the suite
// can hold them without a display.
#include "platform/sdl/parts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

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

// ---- Scaling ------------------------------------------------------------------------------

namespace {

constexpr int kWeightBits = 7, kWeightOne = 1 << kWeightBits;

std::uint32_t Channel(std::uint32_t p, int c) { return p >> (8 * c) & 0xFF; }

}  // namespace

// The blow-up's pixel u is source pixel u / k. The smooth pass steps through it in 16.16 fixed
// point from the centre of the first output pixel; outside the middle the edge pixel is held.
void MapAxis(int source, int output, AxisMap& m) {
    int k = UpscaleFactor(output, source), up = k * source;
    m.source = source;
    m.output = output;
    m.a.assign(output, 0);
    m.b.assign(output, 0);
    m.weight.assign(output, 0);
    m.pure = true;
    bool exact = up == output;  // nearest neighbour straight in
    std::int64_t step = (static_cast<std::int64_t>(up) << 16) / output;
    std::int64_t fp = (step + 1) / 2 - 0x8000;
    for (int i = 0; i < output; ++i, fp += step) {
        int u0, u1, w = 0;
        if (exact) {
            u0 = u1 = i;
        } else if (fp < 0) {
            u0 = u1 = 0;
        } else if ((fp >> 16) > up - 2) {
            u0 = u1 = up - 1;
        } else {
            u0 = static_cast<int>(fp >> 16);
            u1 = u0 + 1;
            w = static_cast<int>(fp >> (16 - kWeightBits)) & (kWeightOne - 1);
        }
        m.a[i] = static_cast<std::uint16_t>(u0 / k);
        m.b[i] = static_cast<std::uint16_t>(u1 / k);
        if (m.a[i] == m.b[i]) w = 0;  // both taps in one game pixel: no blend
        m.weight[i] = static_cast<std::uint8_t>(w);
        if (w) m.pure = false;
    }
    m.repeat = m.pure && exact && k <= 16 ? k : 0;
}

namespace {

// Source row a blended with row b at weight w, per channel before the horizontal pass: in
// 1/128ths, as the 2x2 taps need them; and rounded down to a pixel for the columns that take
// one source pixel only.
void BlendRow(const std::uint32_t* ra, const std::uint32_t* rb, int w, int n,
              std::uint16_t (*wide)[4], std::uint32_t* narrow) {
    for (int x = 0; x < n; ++x) {
        std::uint32_t p = 0;
        for (int c = 0; c < 4; ++c) {
            auto v = static_cast<std::uint16_t>((kWeightOne - w) * Channel(ra[x], c) +
                                                w * Channel(rb[x], c));
            wide[x][c] = v;
            p |= static_cast<std::uint32_t>(v >> kWeightBits) << (8 * c);
        }
        narrow[x] = p;
    }
}

// The same blend rounded down to pixels at once, two channels in each 32-bit lane: no lane
// can carry into the next, as 128 * 255 < 65536.
void BlendRowNarrow(const std::uint32_t* ra, const std::uint32_t* rb, int w, int n,
                    std::uint32_t* narrow) {
    const std::uint32_t wa = kWeightOne - w, wb = w, mask = 0x00FF00FF;
    for (int x = 0; x < n; ++x) {
        std::uint32_t a = ra[x], b = rb[x];
        std::uint32_t even = ((a & mask) * wa + (b & mask) * wb) >> kWeightBits & mask;
        std::uint32_t odd = ((a >> 8 & mask) * wa + (b >> 8 & mask) * wb) >> kWeightBits & mask;
        narrow[x] = even | odd << 8;
    }
}

// One source pixel to `k` output pixels, with k known to the compiler.
template <int k>
void Repeat(const std::uint32_t* line, int n, std::uint32_t* out) {
    for (int c = 0; c < n; ++c, out += k)
        for (int j = 0; j < k; ++j) out[j] = line[c];
}

template <int... k>
bool RepeatAny(int repeat, const std::uint32_t* line, int n, std::uint32_t* out,
               std::integer_sequence<int, k...>) {
    return ((repeat == k + 1 && (Repeat<k + 1>(line, n, out), true)) || ...);
}

void Expand(const AxisMap& cols, const std::uint32_t* line, std::uint32_t* out) {
    if (RepeatAny(cols.repeat, line, cols.source, out, std::make_integer_sequence<int, 16>{}))
        return;
    const std::uint16_t* a = cols.a.data();
    for (int x = 0; x < cols.output; ++x) out[x] = line[a[x]];
}

void HorizontalPass(const AxisMap& cols, const std::uint16_t (*wide)[4],
                    const std::uint32_t* narrow, std::uint32_t* out) {
    const std::uint16_t* a = cols.a.data();
    if (cols.pure) {
        for (int x = 0; x < cols.output; ++x) out[x] = narrow[a[x]];
        return;
    }
    const std::uint16_t* b = cols.b.data();
    const std::uint8_t* weight = cols.weight.data();
    for (int x = 0; x < cols.output; ++x) {
        int w = weight[x];
        if (w == 0) {
            out[x] = narrow[a[x]];
            continue;
        }
        std::uint32_t p = 0;
        for (int c = 0; c < 4; ++c) {
            std::uint32_t v = (kWeightOne - w) * wide[a[x]][c] + w * wide[b[x]][c];
            p |= (v >> (2 * kWeightBits)) << (8 * c);
        }
        out[x] = p;
    }
}

}  // namespace

void ScaleRows(const std::uint32_t* src, const AxisMap& cols, const AxisMap& rows, int y0, int y1,
               std::uint32_t* out, int pitch) {
    static std::uint16_t wide[2048][4];  // the widest source row: the 640-column console
    static std::uint32_t narrow[2048];
    int sw = cols.source;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y - y0) * pitch;
        bool same = y > y0 && rows.a[y] == rows.a[y - 1] && rows.b[y] == rows.b[y - 1] &&
                    rows.weight[y] == rows.weight[y - 1];
        if (same) {
            std::copy(row - pitch, row - pitch + cols.output, row);
            continue;
        }
        const std::uint32_t *ra = src + rows.a[y] * sw, *rb = src + rows.b[y] * sw;
        if (!cols.pure) {
            BlendRow(ra, rb, rows.weight[y], sw, wide, narrow);
            HorizontalPass(cols, wide, narrow, row);
            continue;
        }
        const std::uint32_t* line = ra;  // one source pixel a column: the blend, rounded
        if (rows.weight[y] != 0) {
            BlendRowNarrow(ra, rb, rows.weight[y], sw, narrow);
            line = narrow;
        }
        Expand(cols, line, row);
    }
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

bool ConeStill(Loudspeaker& s) {
    if (std::fabs(s.low) >= 0.5 || std::fabs(s.high) >= 0.5 || std::fabs(s.lowBefore) >= 0.5)
        return false;
    s.low = s.high = s.lowBefore = 0;
    return true;
}

}  // namespace platform::sdl
