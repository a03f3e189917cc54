// platform/sdl/flight.h — the desktop's demos: every run kept as one without being asked (the
// last 20, in the player's state directory), --record's own file, and the list --demos prints.
#pragma once
#include <cstdio>
#include <string>

#include "platform/host/demo.h"

namespace platform::sdl::flight {

// $XDG_STATE_HOME/tessarin/demos (~/.local/state/tessarin/demos); "" when nothing says where.
std::string Directory();
// Starts recording this run, just powered on, into `file`, or (empty) into a new file of the
// flight recorder named by the date and time, the oldest removed beyond the last 20. A file
// that cannot be made is said in one line; the game plays on unrecorded.
void Record(const std::string& file, const host::demo::Facts& facts, std::int64_t callCost);
// A game taken over from a demo played back goes on being recorded, into a new file of the
// flight recorder: the demo's input, then the player's (host::demo::ContinueRecording).
void Continue();
// The flight recorder's demos, oldest first: date, length, results. The exit code: 0.
int List(std::FILE* out);

}  // namespace platform::sdl::flight
