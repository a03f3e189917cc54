// platform/sdl/window.h — the window: the VGA picture or the text console at 4:3, letterboxed,
// presented when the game blocks and something changed; the pointer; the figures --stats gives.
#pragma once
#include <cstdint>
#include <cstdio>

struct SDL_Window;

namespace platform::sdl::window {

struct Config {
    bool fullscreen = false, squarePixels = false, integerScaling = false;
    int scale = 0;  // initial window size in 320x240 units (320x200 with square pixels); 0 = fit
};

bool Open(const Config& config);  // false: SDL_GetError() says why
void Close();
SDL_Window* Handle();             // for the host's hooks on the window; null before Open
void ToggleFullscreen();          // Alt+Enter: desktop resolution, the windowed size kept
void Invalidate();                // the next present happens even if nothing changed

// Shows the frame buffer through the DAC (or the console) if it changed since the last present.
void PresentIfChanged(std::int64_t (*now)());
void WindowToGame(int windowX, int windowY, int& gameX, int& gameY);

void NoteKeyPress(std::int64_t at);  // for the key-to-present figure
void PrintStats(std::FILE* out);

}  // namespace platform::sdl::window
