// platform/sdl/present.h — the picture into the window: the frame through the DAC (or the text
// console), scaled in one pass into the 4:3 rectangle, only the rows that changed, by the
// quickest way the window offers: X's shared memory, the window's surface, or a texture.
#pragma once
#include <cstdint>

#include <SDL.h>

namespace platform::sdl::present {

// Chooses the way for the window: false when there is none (SDL_GetError() says why).
bool Open(SDL_Window* window, bool squarePixels, bool integerScaling);
void Close();
void Invalidate();  // the next present draws everything anew, the black bars too

// Shows what changed since the last present, if the window can be seen (else it is shown once
// the window is seen again). `budget` is the time left before the game must run again, in the
// clock `now` gives: a present its costs so far say would take longer waits for a later call
// (false). kNever: no limit.
bool PresentIfChanged(std::int64_t (*now)(), std::int64_t budget);

// A point of the window (in the window's own coordinates) to the game pixel under it.
void WindowToGame(int windowX, int windowY, int& gameX, int& gameY);

}  // namespace platform::sdl::present
