// platform/sdl/sdl.h — the desktop backend: an SDL2 window, SDL audio and the host clock.
#pragma once

#include <string>

#include "platform/host/demo.h"
#include "platform/host/options.h"

namespace platform::sdl {

// Runs `programMain` (the DOS program) on the desktop, with the window and sound options the
// command line gives over the player's preferences, recorded as a demo (the flight recorder's,
// or --record's), or playing one back (--play). Returns the exit code.
int Run(const host::Options& options, int (*programMain)(), const host::demo::Facts& facts);

// Lines the player must read before the program ends (a fatal error, the DOS program's own end
// before its game showed) are on standard output or error already; started with no terminal
// to read them on (from a desktop's menu), the player gets them in a message box as well.
void TellPlayer(const std::string& lines);

}  // namespace platform::sdl
