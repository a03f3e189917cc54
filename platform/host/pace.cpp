// platform/host/pace.cpp — the live hosts' emulated clock, paced to theirs.
#include "platform/host/pace.h"

#include <algorithm>

#include "platform/machine.h"

namespace platform::host {

// Maps emulated moments to host time by adding a lag, which grows only when a wait ends too far
// behind.
PacedClock paced;

std::int64_t ChargeCall() { return paced.game += kCallCost; }

std::int64_t Left(std::int64_t at, std::int64_t hostNow) {
    return at == kNever ? kNever : at + paced.lag - hostNow;
}

void CatchUp(std::int64_t deadline, std::int64_t hostNow) {
    paced.game = std::max(paced.game, std::min(hostNow - paced.lag, deadline));
}

// With no lag and a 100 ms deadline, a timed wake-up at 105 keeps lag 0; one at 115 makes it 15.
void EndWait(std::int64_t deadline, bool endedByInput, std::int64_t hostNow) {
    if (!endedByInput) CatchUp(deadline, hostNow);
    std::int64_t reached = hostNow - paced.lag;
    if (reached - paced.game > kMadeUpLateness) paced.lag += reached - paced.game;
}

}  // namespace platform::host
