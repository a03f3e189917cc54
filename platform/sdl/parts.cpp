// platform/sdl/parts.cpp — the desktop backend's pure pieces, kept apart from SDL so the suite
// can hold them without a display.
#include "platform/sdl/parts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::sdl {

// ---- Picture ------------------------------------------------------------------------------

Rect PictureRect(int outW, int outH, bool squarePixels, bool integerScaling) {
    const int unitW = 320, unitH = squarePixels ? 200 : 240;  // the picture's shape
    Rect r;
    int n = std::min(outW / unitW, outH / unitH);
    if (integerScaling && n >= 1) {
        r.w = n * unitW;
        r.h = n * unitH;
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

}  // namespace platform::sdl
