// platform/sdl/xwait.cpp — the wait on the X connection and the clock together: one ppoll on
// the connection's socket (and an eventfd a signal writes), its timeout the deadline's, so a
// wait wakes once for each thing that happens.
#include "platform/sdl/xwait.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(TESSARIN_HAVE_X11)
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::sdl::xwait {

namespace {

struct Connection {
    Display* display = nullptr;
    int socket = -1;
    int wake = -1;  // an eventfd: a signal's word to the sleeping thread
};
Connection c;

timespec Left(std::int64_t deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::int64_t left = deadline - (static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
    if (left < 0) left = 0;
    return {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
}

}  // namespace

bool Open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    c.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (c.wake < 0) return false;
    c.display = info.info.x11.display;
    c.socket = ConnectionNumber(c.display);
    return true;
}

bool Active() { return c.display != nullptr; }

void Close() {
    if (c.wake >= 0) ::close(c.wake);
    c = Connection{};
}

bool Pending() {
    if (XEventsQueued(c.display, QueuedAlready) > 0) return true;
    pollfd p{c.socket, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

bool Sleep(std::int64_t deadline, bool watchServer) {
    XFlush(c.display);  // what SDL asked of the server goes before the sleep
    if (watchServer && XEventsQueued(c.display, QueuedAlready) > 0) return true;
    pollfd p[2] = {{c.wake, POLLIN, 0}, {c.socket, POLLIN, 0}};
    timespec left = Left(deadline);
    int n = ::ppoll(p, watchServer ? 2 : 1, deadline == INT64_MAX ? nullptr : &left, nullptr);
    if (n <= 0) return false;  // the deadline (or a signal's interruption: the caller looks)
    if (p[0].revents) {
        std::uint64_t words;
        while (::read(c.wake, &words, sizeof words) > 0) {
        }
    }
    return watchServer && p[1].revents != 0;
}

void Wake() {
    std::uint64_t one = 1;
    if (c.wake >= 0) (void)!::write(c.wake, &one, sizeof one);
}

}  // namespace platform::sdl::xwait

#else  // no X in this build: SDL's own event wait

namespace platform::sdl::xwait {
bool Open(SDL_Window*) { return false; }
bool Active() { return false; }
void Close() {}
bool Sleep(std::int64_t, bool) { return false; }
bool Pending() { return false; }
void Wake() {}
}  // namespace platform::sdl::xwait

#endif
