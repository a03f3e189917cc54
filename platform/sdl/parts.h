// platform/sdl/parts.h — the desktop backend's pure pieces: picture rectangle and mouse mapping,
// frame conversion with the pointer, key translation, code page 866, the speaker's square wave.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/machine.h"

namespace platform::sdl {

// ---- Picture ------------------------------------------------------------------------------
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the picture goes in an output of outW x outH pixels: 4:3 (a game pixel 1.2 times as
// tall as wide) or square pixels (16:10), as large as fits, centred, the rest black. With
// integerScaling both sides are whole multiples of 320 x 200 (then 240 for 4:3 rows of 6:5).
Rect PictureRect(int outW, int outH, bool squarePixels, bool integerScaling);

// A point of the output (in output pixels) to the game pixel under it: floor, then clamp.
void OutputToGame(const Rect& picture, double ox, double oy, int& gameX, int& gameY);

// The nearest-neighbour factor that the picture is first blown up by, before it is scaled down
// smoothly to the rectangle: the smallest whole factor reaching the rectangle's size.
int UpscaleFactor(int rectSize, int sourceSize);

// The 320x200 frame through the DAC into 0xRRGGBB pixels, the pointer drawn over it with its
// masks when visible: screen bit AND, then cursor bit XOR, on the colour index (so the outline
// is colour 0 and the fill colour 255, the game's text colour, fading with the palette).
void ConvertFrame(const std::uint8_t* indices, const std::uint8_t* dac768, bool pointer,
                  std::uint32_t* out);

// The 80x25 text console, 8x8 glyphs at double height (640x400), DAC colour 7 on 0.
constexpr int kTextColumns = 80, kTextRows = 25;
constexpr int kTextWidth = kTextColumns * 8, kTextHeight = kTextRows * 16;
void ConvertText(const char (*lines)[kTextColumns], const std::uint8_t* font,
                 const std::uint8_t* dac768, std::uint32_t* out);

// ---- Keyboard -----------------------------------------------------------------------------
struct Set1 {
    std::uint8_t code = 0;  // make code, 0 for a key the PC keyboard has not
    bool grey = false;      // sent after an E0 prefix
};
Set1 ScancodeToSet1(int sdlScancode);  // by physical position (USB usage numbers)

struct Mods {
    bool shift = false, ctrl = false, alt = false;
};

// What the BIOS queues for a make code when no typed character decides it: keys without a
// character (0 and a scan code), Enter, Esc, Backspace, Tab, and any key with Ctrl or Alt
// held.
// The make code goes into `event` with those bytes; for a character key without Ctrl or Alt the
// function returns true: a typed character that follows decides, else `event` stands.
bool BiosBytesForKey(Set1 key, Mods mods, KeyEvent& event);

// The first character of a UTF-8 text in code page 866: ASCII as it is, Cyrillic letters to
// their 866 bytes; -1 for anything the game's code page cannot show.
int Utf8ToCp866(std::string_view text);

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

}  // namespace platform::sdl
