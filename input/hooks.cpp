// input/hooks.cpp — the Ctrl-Break, keyboard and timer hooks, and the cover screen that F12
// raises from inside the timer tick and lowers at the next F12.
#include "input/hooks.h"

#include <cstdint>
#include <cstdlib>

#include "gfx/framebuffer.h"
#include "gfx/palette.h"
#include "gfx/text.h"
#include "input/mouse.h"
#include "input/wait.h"
#include "platform/platform.h"
#include "rng/random.h"
#include "state/state.h"

namespace input {

namespace {

// The cover's own state, which nothing outside it reads.
std::int16_t pulseLevel[3] = {32, 32, 32};  // red, green, blue of palette entry 240 under it
std::int16_t pulseStep[3] = {1, 1, 1};
gfx::Palette coverPalette{};
gfx::ImageBlock coverStrip;
std::uint16_t coverStripSize = 0;  // ImageBytes(0, 96, 319, 103), set when the strip is allocated
platform::InterruptHandler savedBreakVector = nullptr, savedTimerVector = nullptr,
                           savedKeyboardVector = nullptr;

constexpr std::uint8_t kF12Pressed = 0x58;
constexpr std::uint8_t kPulseColour = 240;
constexpr int kMessageX = 0, kMessageY = 96;
constexpr int kStripRight = 318, kStripBottom = 103;  // column 319 is left alone
constexpr int kReverseChance = 300;
constexpr char kMessage[] = "Calculations in progress. Don't touch !";

std::uint8_t lowering = 0;       // the wait has ended: no tick may touch entry 240 any more
std::uint8_t leaving = 0;        // the program is ending: the hooks only chain
std::uint8_t breakHooked = 0;    // which vectors are ours, for the restorer at exit
std::uint8_t ticksHooked = 0;
std::uint8_t restorerRegistered = 0;

// However the program ends, the previous handlers go back into the vectors. A tick
// delivered while they are put back finds `leaving` set and neither pulses nor raises.
void RestoreVectorsAtExit() {
    leaving = 1;
    RemoveTickHooks();
    RemoveBreakHook();
}

void RegisterRestorer() {
    if (restorerRegistered) return;
    restorerRegistered = 1;
    std::atexit(RestoreVectorsAtExit);
}

// One level moves by its step; at an end it holds for this tick and turns; now and then it
// turns of its own accord.
void StepLevel(int c) {
    pulseLevel[c] = static_cast<std::int16_t>(pulseLevel[c] + pulseStep[c]);
    if (pulseLevel[c] < 0 || pulseLevel[c] > 63) {
        pulseStep[c] = static_cast<std::int16_t>(-pulseStep[c]);
        pulseLevel[c] = static_cast<std::int16_t>(pulseLevel[c] + pulseStep[c]);
    }
    if (rng::RandomBelow(kReverseChance) == 0) pulseStep[c] = static_cast<std::int16_t>(-pulseStep[c]);
}

void PulseStep() {
    for (int c = 0; c < 3; ++c) StepLevel(c);
    gfx::WaitRetrace();
    gfx::SetDacEntry(kPulseColour, static_cast<std::uint8_t>(pulseLevel[0]),
                     static_cast<std::uint8_t>(pulseLevel[1]), static_cast<std::uint8_t>(pulseLevel[2]));
}

bool MayRaise() {
    return state::coverRequested && !state::coverShown && !state::fadeBusy && !state::loadBusy &&
           !state::drawBusy;
}

// Runs inside the tick that raised it; the interrupted main flow stands still until it returns.
void RunCover() {
    state::coverShown = 1;
    PointerOff();
    gfx::ReadPalette(coverPalette);
    gfx::WritePalette(gfx::darkPalette);
    gfx::CaptureImage(kMessageX, kMessageY, kStripRight, kStripBottom, coverStrip);
    gfx::DrawString(kMessageX, kMessageY, kMessage, kPulseColour);
    // Without this no further tick or key could come in, and the wait below would never end.
    platform::EnableInterrupts();
    platform::EndOfInterrupt();
    while (state::coverRequested) platform::Halt();  // nested ticks pulse; the next F12 ends it
    lowering = 1;
    gfx::DrawImage(kMessageX, kMessageY, coverStrip);
    gfx::WritePalette(coverPalette);
    PointerOn();
    lowering = 0;
    SkipStirring();
    state::coverShown = 0;
}

}  // namespace

void BreakHook() {}  // Ctrl-Break is swallowed

void KeyboardHook() {
    if (platform::ReadKeyboardPort() == kF12Pressed) state::coverRequested = !state::coverRequested;
    platform::CallInterrupt(savedKeyboardVector);  // every key still reaches the BIOS
}

// Fixed order within a tick: the draws a stirring wait owes by now, chain, pulse, raise; so
// the raising tick makes no pulse step.
void TimerHook() {
    StirToTick();
    platform::CallInterrupt(savedTimerVector);
    if (leaving) return;
    if (state::coverShown && !lowering) PulseStep();
    if (MayRaise()) RunCover();
}

void ResetCover() {
    state::coverRequested = 0;
    state::coverShown = 0;
    lowering = 0;
    leaving = 0;
    for (int c = 0; c < 3; ++c) pulseLevel[c] = static_cast<std::int16_t>(rng::RandomBelow(32) + 32);
    for (int c = 0; c < 3; ++c) pulseStep[c] = 1;
}

void InstallBreakHook() {
    RegisterRestorer();
    savedBreakVector = platform::GetIntVector(platform::kBreakVector);
    platform::SetIntVector(platform::kBreakVector, BreakHook);
    breakHooked = 1;
}

// One strip for the run; a second call keeps the block it already has.
void AllocateCoverStrip() {
    coverStripSize = gfx::ImageBytes(0, kMessageY, 319, kStripBottom);
    if (coverStrip.bytes && coverStrip.size == coverStripSize) return;
    coverStrip = gfx::AllocateBlock(coverStripSize);
}

void InstallTickHooks() {
    RegisterRestorer();
    savedTimerVector = platform::GetIntVector(platform::kTimerVector);
    platform::SetIntVector(platform::kTimerVector, TimerHook);
    savedKeyboardVector = platform::GetIntVector(platform::kKeyboardVector);
    platform::SetIntVector(platform::kKeyboardVector, KeyboardHook);
    ticksHooked = 1;
}

void RemoveTickHooks() {
    if (!ticksHooked) return;
    ticksHooked = 0;
    platform::SetIntVector(platform::kTimerVector, savedTimerVector);
    platform::SetIntVector(platform::kKeyboardVector, savedKeyboardVector);
}

void RemoveBreakHook() {
    if (!breakHooked) return;
    breakHooked = 0;
    platform::SetIntVector(platform::kBreakVector, savedBreakVector);
}

}  // namespace input
