// input/hooks.h — the keyboard, timer and Ctrl-Break hooks, and the cover screen F12 raises.
#pragma once

namespace input {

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
