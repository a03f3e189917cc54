// platform/sdl/window.cpp — the window: its first size and place, full screen (the system's, or
// the window covering the screen itself where the system grants none), whether it can be seen,
// and the size and place the player gives it, remembered once the system's own moves are over.
#include "platform/sdl/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "platform/sdl/granted.h"
#include "platform/sdl/prefs.h"
#include "platform/sdl/present.h"
#include "platform/sdl/stats.h"

#if defined(SDL_VIDEO_DRIVER_X11) && defined(TESSARIN_HAVE_X11)
#include <X11/Xlib.h>
#define TESSARIN_X11_VISIBILITY 1
#endif

namespace platform::sdl::window {

namespace {

struct Window {
    SDL_Window* window = nullptr;
    bool mapped = true, minimised = false, obscured = false;
};
Window w;

// Where the window is, so that full screen can give it back as it was and the player's own
// moves and resizes are told from the ones a toggle or the window manager makes.
enum class Screen { kWindowed, kFullBySystem, kFullOwn };
struct Placement {
    Screen screen = Screen::kWindowed;
    SDL_Rect windowed{};           // the window as it was before full screen
    bool positions = false;        // the system lets a program place its window (not Wayland)
    std::int64_t settledAt = 0;    // till then sizes and moves are the system's, not the player's
    bool synced = true;            // `windowed` taken again from the window once they settled
    std::int64_t checkAt = -1;     // when to look whether full screen was granted
    std::int64_t pumpAt = -1;      // when SDL has a focus change of its own to hand over
    std::int64_t (*now)() = nullptr;
    SDL_Rect usable{};             // the screen's area for windows, where the window opened
    int unitH = 240;               // the picture's height per 320 columns
    std::int64_t frameUntil = -1;  // till then, a window manager's frame may yet be told
};
Placement place;

constexpr std::int64_t kPlacementNs = 1'000'000'000;  // a manager places and restores within this
constexpr std::int64_t kGrantNs = 300'000'000;        // and grants full screen within this
// SDL may hold a focus change back this long (after a change of video mode), and hands it over
// at a pump: the waits, which pump only when X says something, pump once then.
constexpr std::int64_t kFocusSettleNs = 450'000'000;

// Called around every change of what the system says of the window: the figures hear of it.
void NoteVisibility(bool was) {
    if (was != Visible()) stats::VisibilityChanged(Visible());
}

#ifdef TESSARIN_X11_VISIBILITY
// X tells a window it is fully covered only when asked to; SDL does not ask.
void AskForVisibility() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return;
    XSelectInput(info.info.x11.display, info.info.x11.window, a.your_event_mask | VisibilityChangeMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}
#endif

SDL_Rect CurrentRect() {
    SDL_Rect r{};
    SDL_GetWindowPosition(w.window, &r.x, &r.y);
    SDL_GetWindowSize(w.window, &r.w, &r.h);
    return r;
}

SDL_Rect DisplayBounds() {
    SDL_Rect b{0, 0, 1024, 768};
    int d = SDL_GetWindowDisplayIndex(w.window);
    SDL_GetDisplayBounds(d < 0 ? 0 : d, &b);
    return b;
}

// Whether a saved place still shows a good part of the window on some screen.
bool OnSomeDisplay(int x, int y, int width, int height) {
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect b, r{x, y, width, height}, both;
        if (SDL_GetDisplayBounds(d, &b) == 0 && SDL_IntersectRect(&b, &r, &both) &&
            both.w >= 64 && both.h >= 64)
            return true;
    }
    return false;
}

// The display a window at (x, y) would stand on: the remembered place's, else the first.
int DisplayAt(const Config& config) {
    if (!config.placed) return 0;
    SDL_Point p{config.x, config.y};
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(d, &b) == 0 && SDL_PointInRect(&p, &b)) return d;
    }
    return 0;
}

SDL_Rect UsableBounds(int display) {
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(display, &usable);
    return usable;
}

// A size larger than the room shrinks to fit, its shape kept, never below the game's own
// picture; true when it shrank.
bool ShrinkToFit(int& width, int& height, int roomW, int roomH, int unitH) {
    roomW = std::max(roomW, kScreenWidth);
    roomH = std::max(roomH, unitH);
    if (width <= roomW && height <= roomH) return false;
    if (static_cast<std::int64_t>(roomW) * height <= static_cast<std::int64_t>(roomH) * width) {
        height = static_cast<int>(static_cast<std::int64_t>(height) * roomW / width);
        width = roomW;
    } else {
        width = static_cast<int>(static_cast<std::int64_t>(width) * roomH / height);
        height = roomH;
    }
    return true;
}

// The window's first size: --scale, else as the player left it, else as large as fits. One
// larger than the screen's usable area shrinks to fit it, with a line saying so.
void FirstSize(const Config& config, int unitH, const SDL_Rect& usable, int& width, int& height) {
    int n = config.scale;
    if (n == 0 && config.width > 0 && config.height > 0) {
        width = config.width;
        height = config.height;
    } else {
        if (n == 0) n = std::max(1, std::min(usable.w * 9 / 10 / kScreenWidth, usable.h * 9 / 10 / unitH));
        width = n * kScreenWidth;
        height = n * unitH;
    }
    int asked = width, askedH = height;
    if (ShrinkToFit(width, height, usable.w, usable.h, unitH))
        std::fprintf(stderr, "tessarin: a window of %dx%d is larger than the screen's %dx%d: shrunk to fit\n",
                     asked, askedH, usable.w, usable.h);
}

// A second copy of the game opens its window beside the first one's, down and right (or, where
// that leaves the screen, up and left), so that it never hides it.
void BesideOtherCopies(int copy, const SDL_Rect& usable, int width, int height, int& x, int& y) {
    if (copy == 0) return;
    SDL_Rect b{0, 0, 1024, 768};
    SDL_GetDisplayBounds(0, &b);
    if (x == SDL_WINDOWPOS_CENTERED) x = b.x + (b.w - width) / 2;
    if (y == SDL_WINDOWPOS_CENTERED) y = b.y + (b.h - height) / 2;
    int step = 32 * (1 + (copy - 1) % 8);
    bool pastEdge = x + step + width > usable.x + usable.w || y + step + height > usable.y + usable.h;
    bool roomBefore = x - step >= usable.x && y - step >= usable.y;
    if (pastEdge && roomBefore) step = -step;
    x += step;
    y += step;
}

// Till `forNs` from now, sizes and moves are the system's, not the player's.
void IgnoreSystemMovesFor(std::int64_t forNs) {
    place.settledAt = place.now() + forNs;
    place.synced = false;
}

// Once the system's own moves have settled, the window as it stands is the windowed place.
void TakePlaceOnceSettled() {
    if (place.synced || place.now() < place.settledAt) return;
    place.synced = true;
    if (place.screen == Screen::kWindowed) place.windowed = CurrentRect();
}

// A window manager tells the frame it puts around the window only once it has; the window and
// its frame then fit the usable area too, so that the title bar can be reached.
void FitWithFrame() {
    if (place.frameUntil < 0 || place.screen != Screen::kWindowed) return;
    if (place.now() >= place.frameUntil) {
        place.frameUntil = -1;  // no frame by now: no window manager
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    bool told = SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) == 0;
    if (!told || top + left + bottom + right == 0) return;
    place.frameUntil = -1;
    const SDL_Rect& u = place.usable;
    SDL_Rect r = CurrentRect();
    if (ShrinkToFit(r.w, r.h, u.w - left - right, u.h - top - bottom, place.unitH))
        SDL_SetWindowSize(w.window, r.w, r.h);
    int x = std::max(u.x + left, std::min(r.x, u.x + u.w - right - r.w));
    int y = std::max(u.y + top, std::min(r.y, u.y + u.h - bottom - r.h));
    if (place.positions && (x != r.x || y != r.y)) SDL_SetWindowPosition(w.window, x, y);
    IgnoreSystemMovesFor(kPlacementNs);
}

void EnterFullscreen() {
    if (place.screen == Screen::kWindowed) place.windowed = CurrentRect();
    SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    place.screen = Screen::kFullBySystem;
    place.checkAt = place.now() + kGrantNs;
    IgnoreSystemMovesFor(kPlacementNs);
}

// Without a window manager, or with one that refuses, the window keeps its size while SDL
// believes it covers the screen, and the picture would be cut: the window then covers the
// screen itself, borderless, and the picture fits what was granted.
void CheckFullscreen() {
    place.checkAt = -1;
    if (place.screen != Screen::kFullBySystem) return;
    SDL_Rect b = DisplayBounds();
    int gw = 0, gh = 0;
    if (!GrantedSize(w.window, gw, gh) || (gw == b.w && gh == b.h)) return;
    SDL_SetWindowFullscreen(w.window, 0);
    SDL_SetWindowBordered(w.window, SDL_FALSE);
    SDL_SetWindowPosition(w.window, b.x, b.y);
    SDL_SetWindowSize(w.window, b.w, b.h);
    place.screen = Screen::kFullOwn;
    IgnoreSystemMovesFor(kPlacementNs);
    Invalidate();
}

void LeaveFullscreen() {
    if (place.screen == Screen::kFullBySystem) SDL_SetWindowFullscreen(w.window, 0);
    else SDL_SetWindowBordered(w.window, SDL_TRUE);
    const SDL_Rect& r = place.windowed;
    SDL_SetWindowSize(w.window, r.w, r.h);
    if (place.positions) SDL_SetWindowPosition(w.window, r.x, r.y);
    place.screen = Screen::kWindowed;
    place.checkAt = -1;
    IgnoreSystemMovesFor(kPlacementNs);
}

bool CanPlaceWindows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "wayland") != 0;
}

}  // namespace

bool Open(const Config& config, std::int64_t (*now)()) {
    place = Placement{};
    place.now = now;
    place.positions = CanPlaceWindows();
    int unitH = config.squarePixels ? kScreenHeight : 240;
    place.unitH = unitH;
    place.usable = UsableBounds(DisplayAt(config));
    int width, height;
    FirstSize(config, unitH, place.usable, width, height);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (config.placed && place.positions && OnSomeDisplay(config.x, config.y, width, height)) {
        x = config.x;
        y = config.y;
    }
    // Hidden till it has its place: which copy it is, the system tells of a window only.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    w.window = SDL_CreateWindow("Tessarin", x, y, width, height, flags);
    if (!w.window) return false;
    SDL_SetWindowMinimumSize(w.window, kScreenWidth, unitH);
    // The present may make the window anew (for a renderer): its place is given after that.
    if (!present::Open(w.window, config.squarePixels, config.integerScaling)) return false;
    if (int copy = CopyNumber(w.window); copy > 0 && place.positions) {
        BesideOtherCopies(copy, place.usable, width, height, x, y);
        SDL_SetWindowPosition(w.window, x, y);
    }
    SDL_ShowWindow(w.window);
#ifdef TESSARIN_X11_VISIBILITY
    AskForVisibility();
#endif
    SDL_ShowCursor(SDL_DISABLE);  // over the window the driver draws the pointer
    SDL_StartTextInput();
    place.windowed = CurrentRect();
    IgnoreSystemMovesFor(kPlacementNs);  // where the manager puts a new window is not the player's choice
    place.frameUntil = now() + kPlacementNs;
    if (config.fullscreen) EnterFullscreen();  // from the window, so that Alt+Enter gives it back
    return true;
}

void Close() {
    prefs::Flush();
    present::Close();
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
}

SDL_Window* Handle() { return w.window; }

void ToggleFullscreen() {
    bool full = place.screen != Screen::kWindowed;
    if (full) LeaveFullscreen();
    else EnterFullscreen();
    prefs::Change(prefs::kFullscreen, full ? 0 : 1, place.now());
    Invalidate();
}

void DoWhatIsDue() {
    std::int64_t now = place.now();
    if (place.checkAt >= 0 && now >= place.checkAt) CheckFullscreen();
    FitWithFrame();
    TakePlaceOnceSettled();
    prefs::SaveIfSettled(now);
}

// The moment the window's place settles is one too: the window is taken as it stands then, so a
// change the player makes later is seen as one, even while the game sleeps through the ticks.
std::int64_t NextDueAt() {
    std::int64_t due = -1;
    for (std::int64_t at : {place.checkAt, prefs::SaveDueAt(), place.synced ? -1 : place.settledAt,
                            place.frameUntil, place.pumpAt})
        if (at >= 0 && (due < 0 || at < due)) due = at;
    return due;
}

bool PumpDue() {
    if (place.pumpAt < 0 || place.now() < place.pumpAt) return false;
    place.pumpAt = -1;
    return true;
}

void Invalidate() { present::Invalidate(); }

bool Visible() { return w.mapped && !w.minimised && !w.obscured; }

// A size or place the window takes while windowed, once the system's own have settled, is the
// player's: remembered, and written once a drag has come to rest.
void WindowEvent(const SDL_WindowEvent& e) {
    bool was = Visible();
    switch (e.event) {
        case SDL_WINDOWEVENT_HIDDEN: w.mapped = false; break;
        case SDL_WINDOWEVENT_SHOWN: w.mapped = true; break;
        case SDL_WINDOWEVENT_MINIMIZED: w.minimised = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: w.minimised = false; break;
        default: break;
    }
    NoteVisibility(was);
    if (Visible()) Invalidate();  // shown again, resized, exposed, moved between screens
    FitWithFrame();
    TakePlaceOnceSettled();
    if (place.screen != Screen::kWindowed || !place.synced) return;
    SDL_Rect& r = place.windowed;
    std::int64_t now = place.now();
    if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED && (e.data1 != r.w || e.data2 != r.h)) {
        r.w = e.data1;
        r.h = e.data2;
        prefs::Change(prefs::kWidth, e.data1, now);
        prefs::Change(prefs::kHeight, e.data2, now);
    }
    if (e.event == SDL_WINDOWEVENT_MOVED && place.positions && (e.data1 != r.x || e.data2 != r.y)) {
        r.x = e.data1;
        r.y = e.data2;
        prefs::Change(prefs::kX, e.data1, now);
        prefs::Change(prefs::kY, e.data2, now);
    }
}

void SystemEvent(const SDL_SysWMmsg* m) {
#ifdef TESSARIN_X11_VISIBILITY
    if (!m || m->subsystem != SDL_SYSWM_X11) return;
    int type = m->msg.x11.event.type;
    if (type == FocusIn || type == FocusOut) place.pumpAt = place.now() + kFocusSettleNs;
    if (type != VisibilityNotify) return;
    bool was = Visible();
    w.obscured = m->msg.x11.event.xvisibility.state == VisibilityFullyObscured;
    NoteVisibility(was);
    if (!was && Visible()) Invalidate();
#else
    (void)m;
#endif
}


}  // namespace platform::sdl::window
