// platform/sdl/xshm.cpp — the picture to an X window through shared-memory images, on an X
// connection of its own. The server says on it when it has taken an image (ShmCompletion);
// that is read when the image is wanted again, and only an image it still reads is waited for.
#include "platform/sdl/xshm.h"

#ifdef TESSARIN_HAVE_XSHM
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/sdl/xlib.h"

namespace platform::sdl::xshm {

namespace {

struct Image {
    XImage* image = nullptr;  // a header for the window's size, over the segment
    XShmSegmentInfo shm{};
    std::size_t room = 0;     // the segment's bytes
    bool busy = false;        // the server may still be reading it
    bool valid = false;       // it holds the picture whose source rows bear `stamps`
    bool black = true;        // every pixel is 0 (fresh from the system, or cleared)
    std::vector<std::uint64_t> stamps;
};

struct Target {
    Display* display = nullptr;  // the present's own connection
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    GC blackGc = nullptr;  // fills with pixel 0
    int completion = -1;  // the event type of ShmCompletion
    Image images[2];
    int width = 0, height = 0;
    int shown = 0;        // the image sent last: it holds what the window shows
};
Target t;

void Free(Image& i) {
    if (i.image) {
        i.image->data = nullptr;  // the segment's, let go below
        XDestroyImage(i.image);
    }
    if (i.room) {
        XShmDetach(t.display, &i.shm);
        shmdt(i.shm.shmaddr);
    }
    i = Image{};
}

// A header for `width` x `height` over the image's segment; false for a visual whose pixels
// are not the picture's (SDL converts then).
bool Header(Image& i, int width, int height) {
    if (i.image) {
        i.image->data = nullptr;
        XDestroyImage(i.image);
    }
    i.image = XShmCreateImage(t.display, t.visual, static_cast<unsigned>(t.depth), ZPixmap, nullptr,
                              &i.shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!i.image) return false;
    i.image->data = i.shm.shmaddr;
    return i.image->bits_per_pixel == 32 && i.image->red_mask == 0xFF0000 &&
           i.image->green_mask == 0xFF00 && i.image->blue_mask == 0xFF;
}

// A segment of `bytes` (a quarter more, so a window dragged larger does not need one at every
// step), attached on the present's connection. Fresh from the system, it is black already.
bool Segment(Image& i, std::size_t bytes) {
    std::size_t room = (bytes + bytes / 4 + 4095) & ~std::size_t{4095};
    i.shm.shmid = shmget(IPC_PRIVATE, room, IPC_CREAT | 0600);
    if (i.shm.shmid < 0) return false;
    i.shm.shmaddr = static_cast<char*>(shmat(i.shm.shmid, nullptr, 0));
    shmctl(i.shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    i.shm.readOnly = False;
    if (i.shm.shmaddr == reinterpret_cast<char*>(-1)) return false;
    if (!XShmAttach(t.display, &i.shm)) {
        shmdt(i.shm.shmaddr);
        return false;
    }
    i.room = room;
    return true;
}

// The image ready for the window's size: its memory kept when the size fits in it (black
// again, as the picture's place in it moves), else new memory once the server has let go.
bool Fit(Image& i, int width, int height) {
    bool hadImage = i.image != nullptr;
    bool sameSize = hadImage && i.image->width == width && i.image->height == height;
    std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    if (i.room < bytes) {
        if (i.busy) XSync(t.display, False);
        Free(i);
        if (!Segment(i, bytes)) return false;
    } else if (hadImage && !sameSize && !i.black) {
        std::memset(i.shm.shmaddr, 0, bytes);
        i.black = true;
    }
    if (sameSize && i.image) return true;
    i.valid = false;
    return Header(i, width, height);
}

// The server's word on the images sent so far, read without waiting.
void ReadCompletions() {
    while (XEventsQueued(t.display, QueuedAfterReading) > 0) {
        XEvent e;
        XNextEvent(t.display, &e);
        if (e.type != t.completion) continue;
        auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
        for (Image& i : t.images)
            if (i.room && i.shm.shmseg == done.shmseg) i.busy = false;
    }
}

}  // namespace

bool Open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    t.display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (!t.display) return false;
    t.window = info.info.x11.window;
    XWindowAttributes a;
    if (!XShmQueryExtension(t.display) || !XGetWindowAttributes(t.display, t.window, &a)) {
        XCloseDisplay(t.display);
        t = Target{};
        return false;
    }
    xlib::CatchLossOn(t.display);
    t.visual = a.visual;
    t.depth = a.depth;
    t.gc = XCreateGC(t.display, t.window, 0, nullptr);
    XGCValues black{};
    black.foreground = 0;
    t.blackGc = XCreateGC(t.display, t.window, GCForeground, &black);
    t.completion = XShmGetEventBase(t.display) + ShmCompletion;
    return true;
}

bool Active() { return t.gc != nullptr; }

void Close() {
    if (!t.gc) return;
    XSync(t.display, False);
    for (Image& i : t.images) Free(i);
    XFreeGC(t.display, t.gc);
    XFreeGC(t.display, t.blackGc);
    XCloseDisplay(t.display);
    t = Target{};
}

// The image that shows what the window does, when the server is done with it; else the other,
// made now if it was never needed before; else, both still read, the server is waited for.
bool Begin(int width, int height, Buffer& b) {
    if (t.images[t.shown].busy) ReadCompletions();
    int use = t.shown;
    if (t.images[use].busy) {
        use ^= 1;
        if (t.images[use].busy) {
            XSync(t.display, False);
            ReadCompletions();
        }
    }
    Image& i = t.images[use];
    if (!Fit(i, width, height)) return false;
    t.shown = use;
    t.width = width;
    t.height = height;
    b.pixels = reinterpret_cast<std::uint32_t*>(i.image->data);
    b.pitch = i.image->bytes_per_line / 4;
    b.stamps = &i.stamps;
    b.whole = !i.valid;
    b.black = &i.black;
    return true;
}

void Send(int x, int y, int w, int h) {
    Image& i = t.images[t.shown];
    if (w > 0 && h > 0) {
        XShmPutImage(t.display, t.window, t.gc, i.image, x, y, x, y, static_cast<unsigned>(w),
                     static_cast<unsigned>(h), True);
        XFlush(t.display);
        i.busy = true;
    }
    i.valid = true;
}

void SendBlack(int x, int y, int w, int h) {
    XFillRectangle(t.display, t.window, t.blackGc, x, y, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
    XFlush(t.display);
    t.images[t.shown].valid = true;
}

void Forget() {
    for (Image& i : t.images) i.valid = false;
}

}  // namespace platform::sdl::xshm

#else  // no X shared memory in this build: SDL's own surface carries the picture

namespace platform::sdl::xshm {
bool Open(SDL_Window*) { return false; }
bool Active() { return false; }
void Close() {}
bool Begin(int, int, Buffer&) { return false; }
void Send(int, int, int, int) {}
void SendBlack(int, int, int, int) {}
void Forget() {}
}  // namespace platform::sdl::xshm

#endif
