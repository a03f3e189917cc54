// platform/sdl/parts.cpp — the desktop backend's pure pieces, kept apart from SDL so the suite
// can hold them without a display.
#include "platform/sdl/parts.h"

#include <algorithm>
#include <cmath>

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

}  // namespace platform::sdl
