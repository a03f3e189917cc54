// platform/host/lateness.h — a host's wake-up that came late: whether the game would notice,
// and how long the emulated clock stands still for it so that the game does not.
#pragma once
#include <cstdint>

namespace platform::host {

// Later than this a wake-up is the game's loss, as on a PC held up that long; up to it, the
// emulated clock waits for the host rather than let the game miss a retrace it waited for.
constexpr std::int64_t kForgivenLateness = 10'000'000;

// Whether the game would notice waking `late` after `deadline`: after a note's wait (the next
// note would start late) or a tick, yes; after the start of a retrace only once the retrace
// would be nearly over, and after its end not at all.
bool GameWouldNotice(std::int64_t deadline, std::int64_t late);

// How long the emulated clock should stand still for a wait that ended `late` after its
// `deadline` (kNever: a wait for input, never): all of it when the game would notice and it is
// no more than kForgivenLateness, else nothing. Lateness the game cannot notice is not forgiven,
// so the retraces keep the host's pace.
std::int64_t LatenessToForgive(std::int64_t deadline, std::int64_t late);

}  // namespace platform::host
