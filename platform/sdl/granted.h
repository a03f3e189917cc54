// platform/sdl/granted.h — the size the window system really gave a window, asked of the
// system itself: SDL believes a full screen it asked for even when nobody granted it.
#pragma once

struct SDL_Window;

namespace platform::sdl {

bool GrantedSize(SDL_Window* window, int& width, int& height);  // false: the system cannot say

}  // namespace platform::sdl
