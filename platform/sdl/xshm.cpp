// platform/sdl/xshm.cpp — the picture to an X window through two shared-memory images in turn.
// The server says when it has taken one (ShmCompletion, which SDL passes on as a system event);
// only a buffer it still reads is waited for.
#include "platform/sdl/xshm.h"

#ifdef TESSARIN_HAVE_XSHM
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace platform::sdl::xshm {

namespace {

struct Image {
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool busy = false;   // the server may still be reading it
    bool valid = false;  // it holds the picture whose source rows bear `stamps`
    std::vector<std::uint64_t> stamps;
};

struct Target {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    int completion = -1;  // the event type of ShmCompletion
    Image images[2];
    int width = 0, height = 0;
    int next = 0, sending = -1;
};
Target t;

void Free(Image& i) {
    if (!i.image) return;
    XShmDetach(t.display, &i.shm);
    XDestroyImage(i.image);  // the data is the segment's: detached below, not freed
    shmdt(i.shm.shmaddr);
    i = Image{};
}

bool Make(Image& i, int width, int height) {
    i.image = XShmCreateImage(t.display, t.visual, static_cast<unsigned>(t.depth), ZPixmap, nullptr,
                              &i.shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!i.image) return false;
    i.shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(i.image->bytes_per_line) * height,
                         IPC_CREAT | 0600);
    if (i.shm.shmid < 0) {
        XDestroyImage(i.image);
        i.image = nullptr;
        return false;
    }
    i.shm.shmaddr = i.image->data = static_cast<char*>(shmat(i.shm.shmid, nullptr, 0));
    shmctl(i.shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    i.shm.readOnly = False;
    if (i.shm.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(t.display, &i.shm)) {
        if (i.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(i.shm.shmaddr);
        i.image->data = nullptr;
        XDestroyImage(i.image);
        i.image = nullptr;
        return false;
    }
    std::memset(i.image->data, 0, static_cast<std::size_t>(i.image->bytes_per_line) * height);
    return true;
}

// New buffers of the window's size, once the server has let go of the old ones.
bool Resize(int width, int height) {
    XSync(t.display, False);
    for (Image& i : t.images) Free(i);
    t.width = t.height = 0;
    for (Image& i : t.images)
        if (!Make(i, width, height)) return false;
    XImage* im = t.images[0].image;
    if (im->bits_per_pixel != 32 || im->red_mask != 0xFF0000 || im->green_mask != 0xFF00 ||
        im->blue_mask != 0xFF)
        return false;  // a visual whose pixels are not the picture's: SDL converts then
    t.width = width;
    t.height = height;
    return true;
}

}  // namespace

bool Open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    t.display = info.info.x11.display;
    t.window = info.info.x11.window;
    if (!XShmQueryExtension(t.display)) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(t.display, t.window, &a)) return false;
    t.visual = a.visual;
    t.depth = a.depth;
    t.gc = XCreateGC(t.display, t.window, 0, nullptr);
    t.completion = XShmGetEventBase(t.display) + ShmCompletion;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

bool Active() { return t.gc != nullptr; }

void Close() {
    if (!t.gc) return;
    XSync(t.display, False);
    for (Image& i : t.images) Free(i);
    XFreeGC(t.display, t.gc);
    t = Target{};
}

bool Begin(int width, int height, Buffer& b) {
    if ((width != t.width || height != t.height) && !Resize(width, height)) return false;
    Image& i = t.images[t.next];
    if (i.busy) {  // not yet given back: wait for the server, which has both then
        XSync(t.display, False);
        for (Image& other : t.images) other.busy = false;
    }
    b.pixels = reinterpret_cast<std::uint32_t*>(i.image->data);
    b.pitch = i.image->bytes_per_line / 4;
    b.stamps = &i.stamps;
    b.whole = !i.valid;
    return true;
}

void Send(int x, int y, int w, int h) {
    Image& i = t.images[t.next];
    if (w > 0 && h > 0) {
        XShmPutImage(t.display, t.window, t.gc, i.image, x, y, x, y, static_cast<unsigned>(w),
                     static_cast<unsigned>(h), True);
        XFlush(t.display);
        i.busy = true;
    }
    i.valid = true;
    t.next ^= 1;
}

void Forget() {
    for (Image& i : t.images) i.valid = false;
}

void Event(const SDL_SysWMmsg* m) {
    if (!m || m->subsystem != SDL_SYSWM_X11 || m->msg.x11.event.type != t.completion) return;
    auto& done = reinterpret_cast<const XShmCompletionEvent&>(m->msg.x11.event);
    for (Image& i : t.images)
        if (i.image && i.shm.shmseg == done.shmseg) i.busy = false;
}

}  // namespace platform::sdl::xshm

#else  // no X shared memory in this build: SDL's own surface carries the picture

namespace platform::sdl::xshm {
bool Open(SDL_Window*) { return false; }
bool Active() { return false; }
void Close() {}
bool Begin(int, int, Buffer&) { return false; }
void Send(int, int, int, int) {}
void Forget() {}
void Event(const SDL_SysWMmsg*) {}
}  // namespace platform::sdl::xshm

#endif
