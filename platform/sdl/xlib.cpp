// platform/sdl/xlib.cpp — the X library's end on a lost display replaced by the game's. The
// library calls its I/O error handler and then exit(1), from inside the call that noticed: in
// the middle of a save, as likely as not. Since libX11 1.7 the exit itself may be replaced.
#include "platform/sdl/xlib.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef SDL_VIDEO_DRIVER_X11  // POSIX's, as X is
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include "platform/machine.h"

namespace platform::sdl::xlib {

#ifdef SDL_VIDEO_DRIVER_X11  // an SDL without X (a browser's) has no such library to catch

namespace {

// The library's own entry points, looked up where SDL loaded it: a program that shows its
// window elsewhere (Wayland) never needs them.
using IOErrorHandler = int (*)(Display*);
using IOErrorExitHandler = void (*)(Display*, void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);

void (*lost)() = nullptr;
Display* windowDisplay = nullptr;  // the connection the window lives on, which may go on after the error
Display* presentDisplay = nullptr;  // the present's own, likewise
bool canGoOn = false;
pthread_t gameThread;

int OnIOError(Display* display) {
    // Another thread (the one that takes signals, waking SDL's event wait): it is parked for
    // good, so the library never ends the process from there; the game's thread finds the
    // loss itself a moment later.
    if (!pthread_equal(pthread_self(), gameThread))
        for (;;) pause();
    if (lost) lost();
    // The library would exit(1) on return (an older one, or SDL's second connection): end here.
    if ((display != windowDisplay && display != presentDisplay) || !canGoOn) HonourQuitRequest();
    return 0;
}

void GoOn(Display*, void*) {}  // back into the failed call, which returns, and on to the game

// X's answers to a failed request: the library's own handling (a line, then exit) until the
// window is closing, nothing after.
using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorHandler libraryDefault = nullptr;
bool closing = false;
int OnError(Display* display, XErrorEvent* error) {
    return closing || !libraryDefault ? 0 : libraryDefault(display, error);
}

}  // namespace

void CatchDisplayLoss(SDL_Window* window, void (*onLost)()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    auto setHandler = reinterpret_cast<SetIOErrorHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    auto setExit = reinterpret_cast<SetIOErrorExitHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
    if (!setHandler) return;
    lost = onLost;
    gameThread = pthread_self();
    windowDisplay = info.info.x11.display;
    if (setExit) {
        setExit(windowDisplay, GoOn, nullptr);
        canGoOn = true;
    }
    setHandler(OnIOError);
}

// Before CatchDisplayLoss (the present opens its connection with the window): kept until then.
void CatchLossOn(Display* display) {
    presentDisplay = display;
    auto setExit = reinterpret_cast<SetIOErrorExitHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
    if (setExit) setExit(display, GoOn, nullptr);
}

void HandleErrors() {
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(RTLD_DEFAULT, "XSetErrorHandler")))
        libraryDefault = set(OnError);
}

void QuietAtClose() { closing = true; }

#else

void CatchDisplayLoss(SDL_Window*, void (*)()) {}
void CatchLossOn(_XDisplay*) {}
void HandleErrors() {}
void QuietAtClose() {}

#endif

}  // namespace platform::sdl::xlib
