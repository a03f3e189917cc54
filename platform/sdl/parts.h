// platform/sdl/parts.h — the desktop backend's pure pieces: the picture rectangle and mouse
// mapping, the one-pass scaling, the speaker's square wave and its cone.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace platform::sdl {

// ---- Picture ------------------------------------------------------------------------------
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the picture goes in an output of outW x outH pixels: 4:3 (a game pixel 1.2 times as
// tall as wide) or square pixels (16:10), as large as fits, centred, the rest black. With
// integerScaling every game pixel is a block of PixelBlock's a x b output pixels.
Rect PictureRect(int outW, int outH, bool squarePixels, bool integerScaling);

// Equal pixels: among the whole a x b whose 320a x 200b picture fits the output, the largest
// picture whose pixel shape b/a lies within 1.08..1.32 (near the CRT's 1.2); when none does,
// the shape nearest 1.2, the larger picture on a tie. Square pixels: the largest a = b.
// Both 0 when not even 320 x 200 fits.
struct BlockSize {
    int a = 0, b = 0;
};
BlockSize PixelBlock(int outW, int outH, bool squarePixels);

// A point of the output (in output pixels) to the game pixel under it: floor, then clamp.
void OutputToGame(const Rect& picture, double ox, double oy, int& gameX, int& gameY);

// The nearest-neighbour factor that the picture is first blown up by, before it is scaled down
// smoothly to the rectangle: the smallest whole factor reaching the rectangle's size.
int UpscaleFactor(int rectSize, int sourceSize);

// ---- Scaling: one pass from the converted frame to the picture ----------------------------
// The picture is the frame blown up by a whole factor (nearest neighbour, so every game row is
// equally tall), then scaled smoothly into the rectangle: 2x2 taps with 7-bit weights, sampled at
// pixel centres, the edges held. The tables say, for every output column (or row), the two
// source columns it blends and the second one's weight, 0..128; built once per rectangle.
struct AxisMap {
    int source = 0, output = 0;
    std::vector<std::uint16_t> a, b;
    std::vector<std::uint8_t> weight;
    bool pure = true;  // no output pixel blends two source pixels
    int repeat = 0;    // pure, and each source pixel makes exactly this many: else 0
};
void MapAxis(int source, int output, AxisMap& map);

// Output rows [y0, y1) of the picture from `src` (cols.source wide, 0xAARRGGBB) into `out`
// (pitch in pixels, row y0 first); a row like the one above it is copied.
void ScaleRows(const std::uint32_t* src, const AxisMap& cols, const AxisMap& rows, int y0, int y1,
               std::uint32_t* out, int pitch);

// ---- Speaker ------------------------------------------------------------------------------
constexpr int kAudioRate = 48000;
constexpr int kRampSamples = 96;       // 2 ms up at on, down at off: no clicks
constexpr std::int16_t kAmplitude = 6000;

// The square wave of the PIT's channel 2, the divisor kept so the tone is 1193182/divisor Hz.
struct SquareWave {
    std::uint32_t divisor = 0;   // the last tone's, kept while it ramps down
    bool on = false;
    std::uint64_t phase = 0;     // in 1/48000 PIT counts, within one period
    int level = 0;               // ramp 0..kRampSamples
};
std::uint32_t DivisorFor(unsigned hertz);  // the divisor behind a PIT-exact frequency
void Retune(SquareWave& wave, unsigned hertz);  // keeps the phase's place in the cycle
void RenderWave(SquareWave& wave, std::int16_t* out, int count);

// What the player hears of the wave: the volume, and a small PC speaker's cone, which passes
// little of the bass and softens the edges. A stage on rendered samples: no tone moves.
constexpr double kConeLowPassHz = 4000;   // a gentle low-pass, 6 dB an octave
constexpr double kConeHighPassHz = 120;   // a little high-pass: the cone has no bass
struct Loudspeaker {
    int volume = 100;     // 0..100, a share of the wave's amplitude
    bool filter = true;   // through the small speaker's cone, or the raw square wave
    double low = 0, lowBefore = 0, high = 0;
};
void ThroughSpeaker(Loudspeaker& speaker, std::int16_t* samples, int count);
// Whether the cone has come to rest: all it would still give rounds to nothing; it is then set
// at rest exactly, so silence after it is silence.
bool ConeStill(Loudspeaker& speaker);

}  // namespace platform::sdl
