// platform/sdl/window.cpp — the window: converts the frame buffer through the DAC (or draws the
// text console) and scales it in one pass into the 4:3 rectangle, redrawing only the rows that
// changed, straight into the window's surface or into a streaming texture; nothing is drawn
// while the window cannot be seen.
#include "platform/sdl/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "font/font.h"
#include "platform/machine.h"
#include "platform/sdl/granted.h"
#include "platform/sdl/parts.h"
#include "platform/sdl/xshm.h"

#if defined(SDL_VIDEO_DRIVER_X11) && defined(TESSARIN_HAVE_X11)
#include <X11/Xlib.h>
#define TESSARIN_X11_VISIBILITY 1
#endif
#include "platform/sdl/prefs.h"

namespace platform::sdl::window {

namespace {

constexpr std::int64_t kMs = 1'000'000;

struct PointerState {
    bool visible = false;
    std::int16_t x = 0, y = 0, hotX = 0, hotY = 0;
    std::uint16_t masks[32]{};
    bool operator==(const PointerState&) const = default;
};

struct Shown {  // what the last present showed
    bool valid = false;
    std::uint64_t version = 0, textVersion = 0;
    std::uint8_t mode = 0;
    std::uint8_t vga[kScreenBytes]{};
    PointerState pointer;
};

// Where the picture goes and how: the tables for the rectangle, and the converted source
// frame, each row stamped with the present that last changed it; the stamps the window shows,
// so only the rows that changed are scaled again.
struct Layout {
    int outW = 0, outH = 0, sourceW = 0, sourceH = 0;
    Rect picture;
    AxisMap cols, rows;
    std::vector<std::uint32_t> source;
    std::vector<std::uint64_t> stamps, shownStamps;
    std::uint64_t serial = 0;  // presents so far: the stamp of the rows this one changes
    bool whole = true;  // everything is drawn anew, the black bars too
};
ConvertedFrame converted;  // what `source` was converted from, in graphics mode

struct Window {
    Config config;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null: the picture goes into the window's surface
    SDL_Texture* texture = nullptr;    // the picture, for the renderer
    std::vector<std::uint32_t> picture;  // the scaled picture, for the texture
    Layout layout;
    Shown shown;
    bool mapped = true, minimised = false, obscured = false;
};
Window w;

struct Stats {
    std::uint64_t presents = 0, skippedHidden = 0, skippedLate = 0;
    std::vector<double> presentTimes, wholeTimes, fadeIntervals, keyLatencies, fadeSpans;
    std::int64_t fadeStartAt = 0;  // the present of the run's first step
    std::int64_t (*now)() = nullptr;
    std::int64_t hiddenSince = -1, shownAt = -1;  // the window went out of sight; came back
    double hiddenSeconds = 0;
    int hidings = 0;
    std::vector<double> showLatencies;  // from being seen again to the present
    std::vector<int> fades;        // steps presented in each fade
    int runSteps = 0;              // fade steps presented in a row so far
    std::int64_t lastPresentAt = 0;
    bool lastWasFadeStep = false;
    std::int64_t keyAt = -1;
    std::int64_t lastKeyAt = -1;    // the key press before it
    double keyQuiet = 0;            // seconds of quiet before the key at keyAt
    double longestQuiet = -1, longestQuietLatency = 0;  // the key after the longest quiet
    double rowCosts[8]{};          // what one output row cost in the last presents, in ns
    int rowCostsKept = 0;
};
Stats stats;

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
    std::int64_t (*now)() = nullptr;
};
Placement place;

constexpr std::int64_t kPlacementNs = 1'000'000'000;  // a manager places and restores within this
constexpr std::int64_t kGrantNs = 300'000'000;        // and grants full screen within this

PointerState CurrentPointer() {
    PointerState p;
    p.visible = PointerVisible();
    if (!p.visible) return p;
    p.x = machine.mouseX;
    p.y = machine.mouseY;
    p.hotX = machine.hotX;
    p.hotY = machine.hotY;
    std::memcpy(p.masks, machine.pointerMasks, sizeof p.masks);
    return p;
}

bool Visible() { return w.mapped && !w.minimised && !w.obscured; }

// Called around every change of what X says of the window: how long it was out of sight, and
// how soon it was drawn again.
void NoteVisibility(bool was) {
    bool is = Visible();
    if (was == is || !stats.now) return;
    std::int64_t t = stats.now();
    if (!is) {
        stats.hiddenSince = t;
        ++stats.hidings;
        return;
    }
    if (stats.hiddenSince >= 0) stats.hiddenSeconds += static_cast<double>(t - stats.hiddenSince) / 1e9;
    stats.hiddenSince = -1;
    stats.shownAt = t;
}

void OutputSize(int& ow, int& oh) {
    ow = oh = 0;
    if (w.renderer) SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    else SDL_GetWindowSizeInPixels(w.window, &ow, &oh);
}

// The tables again when the output or the source changed size.
bool Arrange(int ow, int oh, int sw, int sh) {
    Layout& l = w.layout;
    if (l.outW == ow && l.outH == oh && l.sourceW == sw && l.sourceH == sh) return false;
    l.outW = ow;
    l.outH = oh;
    l.sourceW = sw;
    l.sourceH = sh;
    l.picture = PictureRect(ow, oh, w.config.squarePixels, w.config.integerScaling);
    MapAxis(sw, l.picture.w, l.cols);
    MapAxis(sh, l.picture.h, l.rows);
    l.source.assign(static_cast<std::size_t>(sw) * sh, 0);
    l.stamps.assign(sh, ++l.serial);  // a stamp nobody holds: every row is taken anew
    converted.valid = false;
    l.whole = true;
    if (w.renderer) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, l.picture.w, l.picture.h);
        w.picture.assign(static_cast<std::size_t>(l.picture.w) * l.picture.h, 0);
    }
    return true;
}

// Output rows to draw again: those whose source rows changed since the picture whose stamps
// `shown` holds, or all.
int MarkRows(std::vector<char>& dirty, const std::vector<std::uint64_t>& shown, bool whole) {
    Layout& l = w.layout;
    whole = whole || shown.size() != l.stamps.size();
    auto changed = [&](int y) { return whole || l.stamps[y] != shown[y]; };
    dirty.assign(l.picture.h, 0);
    int n = 0;
    for (int y = 0; y < l.picture.h; ++y) {
        dirty[y] = changed(l.rows.a[y]) || changed(l.rows.b[y]);
        n += dirty[y];
    }
    return n;
}

// The runs of dirty rows, scaled into `pixels` (pitch in pixels, the picture's top-left).
void ScaleDirty(const std::vector<char>& dirty, std::uint32_t* pixels, int pitch,
                std::vector<SDL_Rect>& rects) {
    Layout& l = w.layout;
    for (int y = 0; y < l.picture.h;) {
        if (!dirty[y]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < l.picture.h && dirty[end]) ++end;
        ScaleRows(l.source.data(), l.cols, l.rows, y, end, pixels + static_cast<std::ptrdiff_t>(y) * pitch,
                  pitch);
        rects.push_back({l.picture.x, l.picture.y + y, l.picture.w, end - y});
        y = end;
    }
}

// Straight into the X buffer the server is not reading, the rows that changed since that
// buffer's picture; the band of rows that differ from what the window shows goes over (the
// whole window after an expose, whose black bars X has forgotten).
bool PushToX(const std::vector<char>& dirty, xshm::Buffer& b, bool whole) {
    Layout& l = w.layout;
    std::vector<SDL_Rect> rects;
    ScaleDirty(dirty, b.pixels + l.picture.y * b.pitch + l.picture.x, b.pitch, rects);
    *b.stamps = l.stamps;
    if (whole) {
        xshm::Send(0, 0, l.outW, l.outH);
        return true;
    }
    static std::vector<char> seen;  // rows the window shows otherwise than this picture
    MarkRows(seen, l.shownStamps, l.whole);
    int top = l.picture.h, bottom = 0;
    for (int y = 0; y < l.picture.h; ++y)
        if (dirty[y] || seen[y]) top = std::min(top, y), bottom = y + 1;
    xshm::Send(l.picture.x, l.picture.y + top, l.picture.w, std::max(bottom - top, 0));
    return true;
}

// The source frame brought up to date: in graphics mode only the rows the frame or the DAC
// changed are converted again; the text console is converted whole and compared row by row.
void Convert(bool graphics, bool pointer) {
    Layout& l = w.layout;
    ++l.serial;
    if (graphics) {
        UpdateFrame(converted, vga, machine.dac.data(), pointer, l.serial, l.source.data());
        l.stamps.assign(converted.stamps, converted.stamps + kScreenHeight);
        return;
    }
    converted.valid = false;
    static std::vector<std::uint32_t> text(static_cast<std::size_t>(kTextWidth) * kTextHeight);
    ConvertText(machine.text, font::glyphs, machine.dac.data(), text.data());
    for (int y = 0; y < kTextHeight; ++y) {
        std::size_t at = static_cast<std::size_t>(y) * kTextWidth;
        if (std::memcmp(&text[at], &l.source[at], kTextWidth * 4) == 0) continue;
        std::memcpy(&l.source[at], &text[at], kTextWidth * 4);
        l.stamps[y] = l.serial;
    }
}

bool PushToSurface(const std::vector<char>& dirty) {
    SDL_Surface* s = SDL_GetWindowSurface(w.window);
    if (!s || s->format->BytesPerPixel != 4 || s->format->Rmask != 0xFF0000 ||
        s->format->Gmask != 0xFF00 || s->format->Bmask != 0xFF)
        return false;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    std::vector<SDL_Rect> rects;
    Layout& l = w.layout;
    if (l.whole) SDL_FillRect(s, nullptr, 0);
    int pitch = s->pitch / 4;
    auto* base = static_cast<std::uint32_t*>(s->pixels) + l.picture.y * pitch + l.picture.x;
    ScaleDirty(dirty, base, pitch, rects);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (l.whole) {
        rects.assign(1, SDL_Rect{0, 0, l.outW, l.outH});
    }
    SDL_UpdateWindowSurfaceRects(w.window, rects.data(), static_cast<int>(rects.size()));
    return true;
}

void PushToRenderer(const std::vector<char>& dirty) {
    Layout& l = w.layout;
    std::vector<SDL_Rect> rects;
    ScaleDirty(dirty, w.picture.data(), l.picture.w, rects);
    if (!rects.empty()) {  // one upload from the first dirty row to the last
        int top = rects.front().y - l.picture.y, bottom = rects.back().y + rects.back().h - l.picture.y;
        SDL_Rect band{0, top, l.picture.w, bottom - top};
        SDL_UpdateTexture(w.texture, &band, &w.picture[static_cast<std::size_t>(top) * l.picture.w],
                          l.picture.w * 4);
    }
    SDL_Rect dst{l.picture.x, l.picture.y, l.picture.w, l.picture.h};
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
    SDL_RenderPresent(w.renderer);
}

void CloseFadeRun() {
    if (stats.runSteps >= 32) {
        stats.fades.push_back(stats.runSteps);
        stats.fadeSpans.push_back(static_cast<double>(stats.lastPresentAt - stats.fadeStartAt) / kMs);
    }
    stats.runSteps = 0;
}

// A present caused by a colour-table write alone is a fade step when it follows another
// within a few retraces.
void Count(std::int64_t at, bool dacStep, bool pictureChanged) {
    ++stats.presents;
    if (dacStep && stats.lastWasFadeStep && at - stats.lastPresentAt < 50 * kMs) {
        stats.fadeIntervals.push_back(static_cast<double>(at - stats.lastPresentAt) / kMs);
        ++stats.runSteps;
    } else {
        CloseFadeRun();
        if (dacStep) stats.runSteps = 1;
        stats.fadeStartAt = at;
    }
    stats.lastWasFadeStep = dacStep;
    stats.lastPresentAt = at;
    if (pictureChanged && stats.keyAt >= 0) {
        double latency = static_cast<double>(at - stats.keyAt) / kMs;
        stats.keyLatencies.push_back(latency);
        if (stats.keyQuiet > stats.longestQuiet) {
            stats.longestQuiet = stats.keyQuiet;
            stats.longestQuietLatency = latency;
        }
        stats.keyAt = -1;
    }
}

// What a row has cost in the last presents. A present after the window changed size pays for
// new tables and surfaces once, and says nothing of the next ones.
void Learn(std::int64_t ns, int rows, bool arranged) {
    if (rows < 16 || arranged) return;  // too few rows to say what one costs
    stats.rowCosts[stats.rowCostsKept++ % 8] = static_cast<double>(ns) / rows;
}

// Whether the dirty rows can be done within `budget`, by the median of late (a moment's hiccup
// does not stop the presents), with room to spare. A present left for later makes the next
// try a little bolder, so a slow spell that has passed cannot stop them for good.
bool Fits(int rows, std::int64_t budget) {
    if (budget == kNever) return true;
    int n = std::min(stats.rowCostsKept, 8);
    double c[8];
    for (int i = 0; i < n; ++i) {  // insertion: eight at most
        int j = i;
        for (; j > 0 && c[j - 1] > stats.rowCosts[i]; --j) c[j] = c[j - 1];
        c[j] = stats.rowCosts[i];
    }
    double perRow = n ? c[n / 2] : 0;
    if (static_cast<double>(rows) * perRow * 1.25 <= static_cast<double>(budget)) return true;
    for (double& v : stats.rowCosts) v *= 0.95;
    return false;
}

void PrintFigures(std::FILE* out, const char* what, std::vector<double> v, bool worst) {
    if (v.empty()) {
        std::fprintf(out, "%s: none\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    std::size_t p99 = (v.size() * 99 + 99) / 100 - 1;
    std::fprintf(out, "%s: %zu, median %.3f ms, %s %.3f ms\n", what, v.size(), median,
                 worst ? "worst" : "99th percentile", worst ? v.back() : v[p99]);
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

// An OpenGL renderer whose driver rasterizes on the processor (Mesa's llvmpipe, softpipe).
bool RendersInSoftware() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(w.renderer, &info) != 0 || SDL_strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = get ? reinterpret_cast<const char*>(get(0x1F01)) : nullptr;  // GL_RENDERER
    return name && (SDL_strstr(name, "llvmpipe") || SDL_strstr(name, "softpipe") ||
                    SDL_strstr(name, "Software Rasterizer"));
}

}  // namespace

namespace {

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

// The window's first size: --scale, else as the player left it (never beyond the screen), else
// as large as fits.
void FirstSize(const Config& config, int unitH, int& width, int& height) {
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    int n = config.scale;
    if (n == 0 && config.width > 0 && config.height > 0) {
        width = std::min(config.width, std::max(usable.w, kScreenWidth));
        height = std::min(config.height, std::max(usable.h, unitH));
        return;
    }
    if (n == 0) n = std::max(1, std::min(usable.w * 9 / 10 / kScreenWidth, usable.h * 9 / 10 / unitH));
    width = n * kScreenWidth;
    height = n * unitH;
}

void Settle(std::int64_t forNs) {
    place.settledAt = place.now() + forNs;
    place.synced = false;
}

// Once the system's own moves have settled, the window as it stands is the windowed place.
void Sync() {
    if (place.synced || place.now() < place.settledAt) return;
    place.synced = true;
    if (place.screen == Screen::kWindowed) place.windowed = CurrentRect();
}

void EnterFullscreen() {
    if (place.screen == Screen::kWindowed) place.windowed = CurrentRect();
    SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    place.screen = Screen::kFullBySystem;
    place.checkAt = place.now() + kGrantNs;
    Settle(kPlacementNs);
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
    Settle(kPlacementNs);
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
    Settle(kPlacementNs);
}

bool CanPlaceWindows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "wayland") != 0;
}

}  // namespace

bool Open(const Config& config, std::int64_t (*now)()) {
    w.config = config;
    place = Placement{};
    place.now = now;
    place.positions = CanPlaceWindows();
    int unitH = config.squarePixels ? kScreenHeight : 240;
    int width, height;
    FirstSize(config, unitH, width, height);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (config.placed && place.positions && OnSomeDisplay(config.x, config.y, width, height)) {
        x = config.x;
        y = config.y;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    w.window = SDL_CreateWindow("Tessarin", x, y, width, height, flags);
    if (!w.window) return false;
    SDL_SetWindowMinimumSize(w.window, kScreenWidth, unitH);
    // The software renderer only copies into the window's surface: the picture goes there
    // itself. A renderer that draws with the processor too (OpenGL on a software rasterizer)
    // would add a copy and a pass for nothing; any other gets the picture as a texture.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool software = driver && SDL_strcasecmp(driver, "software") == 0;
    if (!software) {
        w.renderer = SDL_CreateRenderer(w.window, -1, 0);
        if (!w.renderer) return false;
        if (RendersInSoftware() && !SDL_GetHintBoolean(SDL_HINT_FRAMEBUFFER_ACCELERATION, SDL_FALSE)) {
            SDL_DestroyRenderer(w.renderer);
            w.renderer = nullptr;
            software = true;
        }
    }
    if (software && !xshm::Open(w.window)) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // X's own, not a texture again
        if (!SDL_GetWindowSurface(w.window)) return false;
    }
#ifdef TESSARIN_X11_VISIBILITY
    AskForVisibility();
#endif
    SDL_ShowCursor(SDL_DISABLE);  // over the window the driver draws the pointer
    SDL_StartTextInput();
    place.windowed = CurrentRect();
    Settle(kPlacementNs);  // where the manager puts a new window is not the player's choice
    if (config.fullscreen) EnterFullscreen();  // from the window, so that Alt+Enter gives it back
    return true;
}

void Close() {
    prefs::Flush();
    xshm::Close();
    if (w.renderer) SDL_DestroyRenderer(w.renderer);  // its textures go with it
    if (w.window) SDL_DestroyWindow(w.window);
    w.renderer = nullptr;
    w.texture = nullptr;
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

void Tend() {
    std::int64_t now = place.now();
    if (place.checkAt >= 0 && now >= place.checkAt) CheckFullscreen();
    Sync();
    prefs::SaveIfSettled(now);
}

// The moment the window's place settles is one too: the window is taken as it stands then, so a
// change the player makes later is seen as one, even while the game sleeps through the ticks.
std::int64_t TendAt() {
    std::int64_t due = -1;
    for (std::int64_t at : {place.checkAt, prefs::SaveDueAt(), place.synced ? -1 : place.settledAt})
        if (at >= 0 && (due < 0 || at < due)) due = at;
    return due;
}

void Invalidate() {
    w.shown.valid = false;
    w.layout.whole = true;
    xshm::Forget();
}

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
    Sync();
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
    xshm::Event(m);
#ifdef TESSARIN_X11_VISIBILITY
    if (!m || m->subsystem != SDL_SYSWM_X11 || m->msg.x11.event.type != VisibilityNotify) return;
    bool was = Visible();
    w.obscured = m->msg.x11.event.xvisibility.state == VisibilityFullyObscured;
    NoteVisibility(was);
    if (!was && Visible()) Invalidate();
#else
    (void)m;
#endif
}

bool PresentIfChanged(std::int64_t (*now)(), std::int64_t budget) {
    bool graphics = machine.videoMode == 0x13;
    bool vgaChanged = graphics && std::memcmp(vga, w.shown.vga, sizeof vga) != 0;
    bool versionChanged = machine.screenVersion != w.shown.version;
    bool modeChanged = machine.videoMode != w.shown.mode;
    bool consoleChanged = !graphics && machine.textVersion != w.shown.textVersion;
    PointerState pointer = CurrentPointer();
    bool pointerChanged = graphics && !(pointer == w.shown.pointer);
    if (w.shown.valid && !vgaChanged && !versionChanged && !modeChanged && !consoleChanged &&
        !pointerChanged)
        return true;
    if (!Visible()) {  // nobody sees it: shown when the window is seen again
        ++stats.skippedHidden;
        return true;
    }
    stats.now = now;
    std::int64_t start = now();
    int ow, oh;
    OutputSize(ow, oh);
    bool arranged = Arrange(ow, oh, graphics ? kScreenWidth : kTextWidth,
                            graphics ? kScreenHeight : kTextHeight);
    Layout& l = w.layout;
    Convert(graphics, pointer.visible);
    static std::vector<char> dirty;
    xshm::Buffer buffer;
    bool toX = !w.renderer && xshm::Active() && xshm::Begin(ow, oh, buffer);
    if (!w.renderer && xshm::Active() && !toX) {  // X would not take a buffer: SDL's surface
        xshm::Close();
        l.whole = true;
    }
    bool whole = toX ? l.whole || buffer.whole : l.whole;
    int rows = MarkRows(dirty, toX ? *buffer.stamps : l.shownStamps, whole);
    // A new size's first present pays for new surfaces too: only where there is time for it.
    bool fits = arranged ? budget == kNever || budget > 20 * kMs : Fits(rows, budget);
    if (!fits) {
        ++stats.skippedLate;  // it could not be done before the game's deadline: next time
        return false;
    }
    bool pushed = rows == 0 && !whole;  // the same picture: nothing to send
    if (toX) pushed = PushToX(dirty, buffer, whole);
    if (!pushed && !w.renderer) pushed = PushToSurface(dirty);
    if (!pushed && w.renderer) PushToRenderer(dirty), pushed = true;
    if (!pushed) return false;
    l.whole = false;
    l.shownStamps = l.stamps;
    std::int64_t end = now();
    Learn(end - start, rows, arranged);
    stats.presentTimes.push_back(static_cast<double>(end - start) / kMs);
    if (rows == l.picture.h) stats.wholeTimes.push_back(static_cast<double>(end - start) / kMs);
    if (stats.shownAt >= 0) stats.showLatencies.push_back(static_cast<double>(end - stats.shownAt) / kMs);
    stats.shownAt = -1;
    bool dacStep = versionChanged && !pointerChanged && !modeChanged;
    Count(end, dacStep, vgaChanged || consoleChanged || modeChanged || dacStep);
    w.shown.valid = true;
    w.shown.version = machine.screenVersion;
    w.shown.textVersion = machine.textVersion;
    w.shown.mode = machine.videoMode;
    w.shown.pointer = pointer;
    if (graphics) std::memcpy(w.shown.vga, vga, sizeof vga);
    return true;
}

void WindowToGame(int windowX, int windowY, int& gameX, int& gameY) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(w.window, &ww, &wh);
    OutputSize(ow, oh);
    Rect r = PictureRect(ow, oh, w.config.squarePixels, w.config.integerScaling);
    double ox = (windowX + 0.5) * ow / std::max(ww, 1), oy = (windowY + 0.5) * oh / std::max(wh, 1);
    OutputToGame(r, ox, oy, gameX, gameY);
}

void NoteKeyPress(std::int64_t at) {
    if (stats.keyAt < 0) {
        stats.keyAt = at;
        stats.keyQuiet = stats.lastKeyAt < 0 ? 0 : static_cast<double>(at - stats.lastKeyAt) / 1e9;
    }
    stats.lastKeyAt = at;
}

void PrintStats(std::FILE* out) {
    CloseFadeRun();
    std::fprintf(out, "frames presented: %llu\n", static_cast<unsigned long long>(stats.presents));
    std::fprintf(out, "presents left for later: %llu while hidden, %llu before a deadline\n",
                 static_cast<unsigned long long>(stats.skippedHidden),
                 static_cast<unsigned long long>(stats.skippedLate));
    std::fprintf(out, "fades: %zu, steps presented (first to last step):", stats.fades.size());
    for (std::size_t i = 0; i < stats.fades.size(); ++i)
        std::fprintf(out, " %d (%.1f ms)", stats.fades[i], stats.fadeSpans[i]);
    std::fprintf(out, "\n");
    PrintFigures(out, "present time", stats.presentTimes, true);
    PrintFigures(out, "present time, whole picture", stats.wholeTimes, true);
    PrintFigures(out, "interval between fade presents", stats.fadeIntervals, false);
    PrintFigures(out, "fade, first step to last", stats.fadeSpans, true);
    std::fprintf(out, "out of sight: %d times, %.1f s\n", stats.hidings, stats.hiddenSeconds);
    PrintFigures(out, "seen again to present", stats.showLatencies, true);
    PrintFigures(out, "key to present", stats.keyLatencies, true);
    if (stats.longestQuiet > 0)
        std::fprintf(out, "key to present after the longest quiet (%.0f s): %.3f ms\n",
                     stats.longestQuiet, stats.longestQuietLatency);
}

}  // namespace platform::sdl::window
