// input/hooks.h — the keyboard, timer and Ctrl-Break hooks, and the cover screen F12 raises.
#pragma once
#include <cstdint>

#include "gfx/framebuffer.h"
#include "gfx/palette.h"
#include "platform/platform.h"

namespace input {

extern std::int16_t pulseLevel[3];   // red, green, blue of palette entry 240 under the cover
extern std::int16_t pulseStep[3];
extern gfx::Palette coverPalette;
extern gfx::ImageBlock coverStrip;
extern std::uint16_t coverStripSize;  // ImageBytes(0, 96, 319, 103), set when the strip is allocated
extern platform::InterruptHandler savedBreakVector, savedTimerVector, savedKeyboardVector;

void BreakHook();
void KeyboardHook();
void TimerHook();

void ResetCover();          // start-up defaults: no request, no cover, the pulse drawn anew
void InstallBreakHook();    // save 1Bh, point it at BreakHook
void AllocateCoverStrip();
void InstallTickHooks();    // save 1Ch and 09h, point them at TimerHook and KeyboardHook
void RemoveTickHooks();     // 1Ch and 09h back to what they were
void RemoveBreakHook();     // 1Bh back, the last thing before the program ends

}  // namespace input
