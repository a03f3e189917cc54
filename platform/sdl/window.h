// platform/sdl/window.h — the window: the VGA picture or the text console at 4:3, letterboxed,
// presented when the game blocks, something changed and the window can be seen; the pointer;
// the figures --stats gives.
#pragma once
#include <cstdint>
#include <cstdio>

#include <SDL.h>

namespace platform::sdl::window {

struct Config {
    bool fullscreen = false, squarePixels = false, integerScaling = false;
    int scale = 0;  // initial window size in 320x240 units (320x200 with square pixels); 0 = fit
    int width = 0, height = 0;  // else this size, as the player left it; 0 = as large as fits
    bool placed = false;        // and there, where the system lets a program place its window
    int x = 0, y = 0;
};

bool Open(const Config& config, std::int64_t (*now)());  // false: SDL_GetError() says why
void Close();                     // the player's last change of the preferences is saved first
SDL_Window* Handle();             // for the host's hooks on the window; null before Open
void ToggleFullscreen();          // Alt+Enter: the whole screen, then the window as it was
void Invalidate();                // the next present happens even if nothing changed

// What waits for a moment of its own: a look whether full screen was granted, the preferences'
// write once a drag has settled, the window's place once the system's own moves are over. Tend
// does what is due; TendAt is the next such moment, or -1.
void Tend();
std::int64_t TendAt();

// Shows the frame buffer through the DAC (or the console) if it changed since the last present
// and the window can be seen. `budget` is the time left before the game must run again: a
// present that would take longer waits for a later call (false). kNever: no limit.
bool PresentIfChanged(std::int64_t (*now)(), std::int64_t budget);
void WindowEvent(const SDL_WindowEvent& e);  // shown, hidden, minimised, exposed, resized, moved
void SystemEvent(const SDL_SysWMmsg* m);     // X's word that the window is fully covered
void WindowToGame(int windowX, int windowY, int& gameX, int& gameY);

void NoteKeyPress(std::int64_t at);  // for the key-to-present figure
void PrintStats(std::FILE* out);

}  // namespace platform::sdl::window
