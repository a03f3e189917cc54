// platform/host/pace.h — a live host's emulated clock: virtual, as the runner's (a call costs
// kCallCost, a wait moves it to its end), paced to the host's own clock, which it may stand behind.
#pragma once
#include <cstdint>

namespace platform::host {

constexpr std::int64_t kCallCost = 1000;  // what a call costs the emulated clock: the runner's
// A wake-up later than its deadline by at most this is made up by the waits that follow.
constexpr std::int64_t kMadeUpLateness = 10'000'000;

// The game's flow is then a function of its input and where that came in, so a demo of it
// replays exactly anywhere. Host times below are the backend's own, counted from its start.
struct PacedClock {
    std::int64_t game = 0;  // the emulated clock
    // How far it stands behind the host's: a host fallen behind (a stall, the sound device
    // opening). The game never sees it; it is caught up at the next wait for the player.
    std::int64_t lag = 0;
};
extern PacedClock paced;

std::int64_t ChargeCall();  // a call's cost; the emulated clock after it
// How long until the emulated moment `at` comes, the host's clock at `hostNow`; kNever: never.
std::int64_t Left(std::int64_t at, std::int64_t hostNow);
// The emulated moment the host has reached, never past `deadline` nor back.
void CatchUp(std::int64_t deadline, std::int64_t hostNow);
// A wait is over: the emulated clock where the host reached, or where the input that ended it
// came (the backend moved it there). A wake-up a little late is made up by the waits that
// follow, which sleep that much less, so the retraces and notes keep the host's pace (a fade
// its 898.8 ms); only a host fallen further behind moves the clock's place on the host's, so
// the game does not race through the retraces it missed.
void EndWait(std::int64_t deadline, bool endedByInput, std::int64_t hostNow);

}  // namespace platform::host
