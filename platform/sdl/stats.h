// platform/sdl/stats.h — the figures --stats prints at the end: presents, fades, latencies, time
// out of sight. An observer: the window and the present tell it what happened, and nothing
// reads anything back from it. Its memory is fixed: a long night of play adds none.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/host/screen.h"

namespace platform::sdl::stats {

// --stats was given: the figures are gathered from now on, on the clock `now` (the host's).
// Until then every call here is nothing.
void Start(std::int64_t (*now)());
// A present is due at `at`, made or not, `gameAt` on the game's clock: `dacWrites` is the
// machine's count of colour-table writes so far, whose runs a few retraces apart (on the game's
// clock, which stands still while a slow present holds the game up) are the fades, step by
// step, apart where the game drew a new picture (its pixels, its mode, the console), which no
// fade step does.
void Due(std::int64_t at, std::int64_t gameAt, std::uint64_t dacWrites);
// A present went out, from `start` to `end`; `whole`: every row of the picture was drawn.
void Presented(std::int64_t start, std::int64_t end, bool whole, const host::Changes& changes);
void LeftForLater(bool hidden);  // a present not made: nobody could see it, or no time for it
void VisibilityChanged(bool visible);  // the window went out of sight, or came back
void KeyPressed();                     // for the key-to-present figure
void Print(std::FILE* out);

}  // namespace platform::sdl::stats
