// platform/sdl/granted.cpp — asks X for a window's real size (other systems: nothing to ask);
// kept apart because the X headers bring macros the rest of the backend must not see.
#include "platform/sdl/granted.h"

#include <SDL.h>
#include <SDL_syswm.h>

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

}  // namespace platform::sdl
