// platform/sdl/sdl.h — the desktop backend: an SDL2 window, SDL audio and the host clock.
#pragma once

namespace platform::sdl {

// Runs `programMain` (the DOS program) on the desktop; argv holds the window options
// (--fullscreen, --scale N, --square-pixels, --integer-scaling, --stats). Returns the exit code.
int Run(int argc, char** argv, int (*programMain)());

}  // namespace platform::sdl
