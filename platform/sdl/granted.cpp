// platform/sdl/granted.cpp — asks X for a window's real size and its number among the game's
// copies (other systems: nothing to ask); kept apart because the X headers bring macros the
// rest of the backend must not see.
#include "platform/sdl/granted.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

namespace platform::sdl {

bool GrantedSize(SDL_Window* window, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TESSARIN_HAVE_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
#else
    (void)window, (void)width, (void)height;
    return false;
#endif
}

// Each copy owns the X selection "_TESSARIN_WINDOW_n" of its number, through a window of its
// own that nobody sees (SDL may make its window anew for a renderer, which would let the number
// go). The server hands a selection back when the connection that owns it closes, so a copy
// that ended or was killed frees its number; the server grab makes the look and the claim one
// step for every other client.
int CopyNumber(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TESSARIN_HAVE_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    Display* display = info.info.x11.display;
    Window owner = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                                 InputOnly, CopyFromParent, 0, nullptr);
    constexpr int kMost = 64;
    int n = 0;
    XGrabServer(display);
    for (; n < kMost; ++n) {
        std::string name = "_TESSARIN_WINDOW_" + std::to_string(n);
        Atom slot = XInternAtom(display, name.c_str(), False);
        if (XGetSelectionOwner(display, slot) != None) continue;
        XSetSelectionOwner(display, slot, owner, CurrentTime);
        break;
    }
    XUngrabServer(display);
    XFlush(display);
    return n % kMost;
#else
    (void)window;
    return 0;
#endif
}

}  // namespace platform::sdl
