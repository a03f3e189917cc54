// platform/sdl/sdl.h — the desktop backend: an SDL2 window, SDL audio and the host clock.
#pragma once

#include "platform/host/options.h"

namespace platform::sdl {

// Runs `programMain` (the DOS program) on the desktop, with the window and sound options the
// command line gives over the player's preferences. Returns the exit code.
int Run(const host::Options& options, int (*programMain)());

}  // namespace platform::sdl
