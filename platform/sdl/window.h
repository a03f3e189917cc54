// platform/sdl/window.h — the window itself: opened at its first size and place, full screen and
// back, whether it can be seen, and the player's size and place remembered once they settle.
// What goes into it is the present's (present.h).
#pragma once
#include <cstdint>

#include <SDL.h>

namespace platform::sdl::window {

struct Config {
    bool fullscreen = false, squarePixels = false, integerScaling = false;
    int scale = 0;  // initial window size in 320x240 units (320x200 with square pixels); 0 = fit
    int width = 0, height = 0;  // else this size, as the player left it; 0 = as large as fits
    bool placed = false;        // and there, where the system lets a program place its window
    int x = 0, y = 0;
};

// `now` is the clock the window's own moments are kept on. False: SDL_GetError() says why.
bool Open(const Config& config, std::int64_t (*now)());
void Close();                     // the player's last change of the preferences is saved first
SDL_Window* Handle();             // for the host's hooks on the window; null before Open
void ToggleFullscreen();          // Alt+Enter: the whole screen, then the window as it was
void Invalidate();                // the next present happens even if nothing changed
bool Visible();                   // mapped, not minimised, not fully covered

// What waits for a moment of its own: a look whether full screen was granted, the preferences'
// write once a drag has settled, the window's place once the system's own moves are over.
// DoWhatIsDue does what is due; NextDueAt is the next such moment, or -1.
void DoWhatIsDue();
std::int64_t NextDueAt();
bool PumpDue();  // SDL may have held a focus change back: pump once now (then false till the next)

void WindowEvent(const SDL_WindowEvent& e);  // shown, hidden, minimised, exposed, resized, moved
void SystemEvent(const SDL_SysWMmsg* m);     // X's word that the window is fully covered

}  // namespace platform::sdl::window
