// platform/host/lateness.cpp — the lateness of a host's wake-up that the game would notice.
#include "platform/host/lateness.h"

#include "platform/machine.h"

namespace platform::host {

bool GameWouldNotice(std::int64_t deadline, std::int64_t late) {
    if (NextRetraceEdge(deadline - 1) != deadline) return true;
    bool start = NextRetraceEdge(deadline) == deadline + kRetraceNs;
    return start && late > kRetraceNs / 2;
}

std::int64_t LatenessToForgive(std::int64_t deadline, std::int64_t late) {
    if (deadline == kNever || late <= 0 || late > kForgivenLateness) return 0;
    return GameWouldNotice(deadline, late) ? late : 0;
}

}  // namespace platform::host
