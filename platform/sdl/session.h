// platform/sdl/session.h — the end of the player's session (logging off, shutting down) as it
// reaches the window.
#pragma once

namespace platform::sdl::session {

// On Windows the session's end comes as messages to the window, which SDL hands to a hook on
// the game's own thread: the game ends there as a quit signal ends it. Elsewhere the host says
// so with a signal (os/quit.cpp), and this does nothing.
void CatchSessionEnd();

}  // namespace platform::sdl::session
