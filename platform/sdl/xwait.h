// platform/sdl/xwait.h — on X, the waits sleep on the window's connection and the clock at
// once: the game's thread wakes when the server has sent something or a deadline comes, and
// never to pump an empty queue (SDL's own wait polls it at every turn).
#pragma once
#include <cstdint>

struct SDL_Window;

namespace platform::sdl::xwait {

bool Open(SDL_Window* window);  // false: not X (SDL's own event wait, then)
bool Active();
void Close();

// Sleeps until `deadline` on CLOCK_MONOTONIC (ns; INT64_MAX: none), or, with `watchServer`,
// until the connection brings something; Wake ends it too. True when there is something to
// read (the socket, or events the library has read already).
bool Sleep(std::int64_t deadline, bool watchServer);
bool Pending();  // something to read now, without sleeping
void Wake();     // from any thread (a signal's): the sleep returns

}  // namespace platform::sdl::xwait
