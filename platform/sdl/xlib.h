// platform/sdl/xlib.h — a lost X display ends the game by its own way out, not the X library's.
#pragma once

struct SDL_Window;
struct _XDisplay;

namespace platform::sdl::xlib {

// When the window lives on an X display: the X library's fatal I/O error (the server died, a
// remote session dropped) calls `onLost` and returns, where the library would end the process
// from inside whatever call noticed it. Nothing may touch the display after that.
void CatchDisplayLoss(SDL_Window* window, void (*onLost)());
// Another connection of the game's to the same display (the present's) is caught the same way.
void CatchLossOn(_XDisplay* display);

// Before SDL starts: X's errors go through a handler of the game's, which SDL keeps beneath its
// own and puts back as it shuts down. Until QuietAtClose it does what the library would.
void HandleErrors();
// The window is going: what the server still says of requests about it (SDL's own wake-up
// message, sent on a second connection, may reach a window already destroyed) ends nothing.
// Left to the library, such an error would exit from inside the shutdown, which then crashes.
void QuietAtClose();

}  // namespace platform::sdl::xlib
