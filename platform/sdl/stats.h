// platform/sdl/stats.h — the figures --stats prints at the end: presents, fades, latencies, time
// out of sight. An observer: the window and the present tell it what happened, and nothing
// reads anything back from it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/host/screen.h"

namespace platform::sdl::stats {

void Start(std::int64_t (*now)());  // the clock the figures are taken on (the host's)
// A present went out, from `start` to `end`; `whole`: every row of the picture was drawn.
void Presented(std::int64_t start, std::int64_t end, bool whole, const host::Changes& changes);
void LeftForLater(bool hidden);  // a present not made: nobody could see it, or no time for it
void VisibilityChanged(bool visible);  // the window went out of sight, or came back
void KeyPressed();                     // for the key-to-present figure
void Print(std::FILE* out);

}  // namespace platform::sdl::stats
