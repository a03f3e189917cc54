// platform/sdl/xshm.h — on X, the picture goes to the window through shared memory: a present
// hands an image to the X server and returns. The images are handed over on a connection of
// the present's own, so the server's word that it has taken one (ShmCompletion) never wakes
// the waits on the window's connection: it is read when the next present needs the image. A
// second image is made only when a present finds the first still being read, and the images
// keep their memory as the window grows and shrinks, new memory only for a size that
// outgrows them.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace platform::sdl::xshm {

bool Open(SDL_Window* window);  // false: not X, or no shared memory there (SDL's surface then)
bool Active();
void Close();

// The image to draw into, window-sized, 0xXXRRGGBB; `stamps` are those of the source rows it
// shows (to find the rows that changed since), `whole` when it shows nothing yet (all rows then,
// on black everywhere else).
struct Buffer {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;  // in pixels
    std::vector<std::uint64_t>* stamps = nullptr;
    bool whole = true;
    bool* black = nullptr;  // it is black all over (fresh, or cleared): cleared once drawn into
};
bool Begin(int width, int height, Buffer& buffer);  // false: no image could be had
void Send(int x, int y, int w, int h);              // that part of it to the window
void SendBlack(int x, int y, int w, int h);         // that part of the window black, at the server
void Forget();                                       // the images show nothing any more

}  // namespace platform::sdl::xshm
