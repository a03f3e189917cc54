// platform/sdl/xshm.h — on X, the picture goes to the window through shared memory, two
// buffers in turn: a present hands one to the X server and returns, drawing the next into the
// other, so it never waits while the server copies.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace platform::sdl::xshm {

bool Open(SDL_Window* window);  // false: not X, or no shared memory there (SDL's surface then)
bool Active();
void Close();

// The buffer to draw into, window-sized, 0xXXRRGGBB; `stamps` are those of the source rows it
// shows (to find the rows that changed since), `whole` when it shows nothing yet (all rows then).
struct Buffer {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;  // in pixels
    std::vector<std::uint64_t>* stamps = nullptr;
    bool whole = true;
};
bool Begin(int width, int height, Buffer& buffer);  // false: no buffer could be had
void Send(int x, int y, int w, int h);              // that part of the buffer to the window
void Forget();                                       // both buffers show nothing any more
void Event(const SDL_SysWMmsg* m);                   // the server is done with a buffer

}  // namespace platform::sdl::xshm
