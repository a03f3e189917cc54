// platform/sdl/granted.h — what only the window system itself can say of a window: the size it
// really gave it (SDL believes a full screen it asked for even when nobody granted it), and
// which of the game's copies on the display this window is.
#pragma once

struct SDL_Window;

namespace platform::sdl {

bool GrantedSize(SDL_Window* window, int& width, int& height);  // false: the system cannot say

// The first number 0, 1, 2, … that no other copy of the game on this display holds, now held by
// this window until it closes; 0 where the system cannot say (no X).
int CopyNumber(SDL_Window* window);

}  // namespace platform::sdl
