// platform/sdl/xlib.h — a lost X display ends the game by its own way out, not the X library's.
#pragma once

struct SDL_Window;

namespace platform::sdl::xlib {

// When the window lives on an X display: the X library's fatal I/O error (the server died, a
// remote session dropped) calls `onLost` and returns, where the library would end the process
// from inside whatever call noticed it. Nothing may touch the display after that.
void CatchDisplayLoss(SDL_Window* window, void (*onLost)());

}  // namespace platform::sdl::xlib
