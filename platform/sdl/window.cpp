// platform/sdl/window.cpp — the window: converts the frame buffer through the DAC (or draws the
// text console), blows it up by a whole factor and scales it smoothly into the 4:3 rectangle.
#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "font/font.h"
#include "platform/machine.h"
#include "platform/sdl/granted.h"
#include "platform/sdl/parts.h"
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

struct Window {
    Config config;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;  // 320x200
    SDL_Texture* text = nullptr;   // 640x400
    SDL_Texture* upscaled = nullptr;
    int upW = 0, upH = 0;
    Rect picture;                  // in output pixels
    Shown shown;
    std::vector<std::uint32_t> pixels;
};
Window w;

struct Stats {
    std::uint64_t presents = 0;
    std::vector<double> fadeIntervals, keyLatencies;
    std::vector<int> fades;        // steps presented in each fade
    int runSteps = 0;              // fade steps presented in a row so far
    std::int64_t lastPresentAt = 0;
    bool lastWasFadeStep = false;
    std::int64_t keyAt = -1;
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

void EnsureUpscaled(int width, int height) {
    if (w.upscaled && w.upW == width && w.upH == height) return;
    if (w.upscaled) SDL_DestroyTexture(w.upscaled);
    w.upscaled = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   width, height);
    if (w.upscaled) SDL_SetTextureScaleMode(w.upscaled, SDL_ScaleModeLinear);
    w.upW = width;
    w.upH = height;
}

// The source picture (frame or console) into its streaming texture.
SDL_Texture* Fill(bool graphics, int& sw, int& sh) {
    SDL_Texture* tex = graphics ? w.frame : w.text;
    sw = graphics ? kScreenWidth : kTextWidth;
    sh = graphics ? kScreenHeight : kTextHeight;
    w.pixels.resize(static_cast<std::size_t>(sw) * sh);
    if (graphics) ConvertFrame(vga, machine.dac.data(), PointerVisible(), w.pixels.data());
    else ConvertText(machine.text, font::glyphs, machine.dac.data(), w.pixels.data());
    SDL_UpdateTexture(tex, nullptr, w.pixels.data(), sw * 4);
    return tex;
}

// Whole-factor nearest-neighbour first, so every game row is equally tall, then smooth
// scaling down into the rectangle; straight in when the factor fits exactly.
void Draw(bool graphics) {
    int sw, sh, ow = 0, oh = 0;
    SDL_Texture* src = Fill(graphics, sw, sh);
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    w.picture = PictureRect(ow, oh, w.config.squarePixels, w.config.integerScaling);
    int kx = UpscaleFactor(w.picture.w, sw), ky = UpscaleFactor(w.picture.h, sh);
    SDL_Rect dst{w.picture.x, w.picture.y, w.picture.w, w.picture.h};
    bool exact = kx * sw == w.picture.w && ky * sh == w.picture.h;
    if (!exact) {
        EnsureUpscaled(kx * sw, ky * sh);
        exact = !w.upscaled;  // no room for the step: nearest-neighbour straight in
    }
    if (!exact) {
        SDL_SetRenderTarget(w.renderer, w.upscaled);
        SDL_RenderCopy(w.renderer, src, nullptr, nullptr);
        SDL_SetRenderTarget(w.renderer, nullptr);
    }
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, exact ? src : w.upscaled, nullptr, &dst);
    SDL_RenderPresent(w.renderer);
}

void CloseFadeRun() {
    if (stats.runSteps >= 32) stats.fades.push_back(stats.runSteps);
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
    }
    stats.lastWasFadeStep = dacStep;
    stats.lastPresentAt = at;
    if (pictureChanged && stats.keyAt >= 0) {
        stats.keyLatencies.push_back(static_cast<double>(at - stats.keyAt) / kMs);
        stats.keyAt = -1;
    }
}

void PrintFigures(std::FILE* out, const char* what, std::vector<double> v, bool worst) {
    if (v.empty()) {
        std::fprintf(out, "%s: none\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    std::size_t p99 = (v.size() * 99 + 99) / 100 - 1;
    std::fprintf(out, "%s: %zu, median %.2f ms, %s %.2f ms\n", what, v.size(), median,
                 worst ? "worst" : "99th percentile", worst ? v.back() : v[p99]);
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
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.renderer) return false;
    w.frame = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kScreenWidth, kScreenHeight);
    w.text = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kTextWidth, kTextHeight);
    if (!w.frame || !w.text) return false;
    SDL_SetTextureScaleMode(w.frame, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(w.text, SDL_ScaleModeNearest);
    SDL_ShowCursor(SDL_DISABLE);  // over the window the driver draws the pointer
    SDL_StartTextInput();
    place.windowed = CurrentRect();
    Settle(kPlacementNs);  // where the manager puts a new window is not the player's choice
    if (config.fullscreen) EnterFullscreen();  // from the window, so that Alt+Enter gives it back
    return true;
}

void Close() {
    prefs::Flush();
    if (w.renderer) SDL_DestroyRenderer(w.renderer);  // its textures go with it
    if (w.window) SDL_DestroyWindow(w.window);
    w.renderer = nullptr;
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

// A size or place the window takes while windowed, once the system's own have settled, is the
// player's: remembered, and written once a drag has come to rest.
void WindowEvent(int event, int data1, int data2) {
    Invalidate();  // resized, exposed, moved between screens
    Sync();
    if (place.screen != Screen::kWindowed || !place.synced) return;
    SDL_Rect& r = place.windowed;
    std::int64_t now = place.now();
    if (event == SDL_WINDOWEVENT_SIZE_CHANGED && (data1 != r.w || data2 != r.h)) {
        r.w = data1;
        r.h = data2;
        prefs::Change(prefs::kWidth, data1, now);
        prefs::Change(prefs::kHeight, data2, now);
    }
    if (event == SDL_WINDOWEVENT_MOVED && place.positions && (data1 != r.x || data2 != r.y)) {
        r.x = data1;
        r.y = data2;
        prefs::Change(prefs::kX, data1, now);
        prefs::Change(prefs::kY, data2, now);
    }
}

void Tend() {
    std::int64_t now = place.now();
    if (place.checkAt >= 0 && now >= place.checkAt) CheckFullscreen();
    Sync();
    prefs::SaveIfSettled(now);
}

std::int64_t TendAt() {
    std::int64_t a = place.checkAt, b = prefs::SaveDueAt();
    return a < 0 ? b : b < 0 ? a : std::min(a, b);
}

void Invalidate() { w.shown.valid = false; }

void PresentIfChanged(std::int64_t (*now)()) {
    bool graphics = machine.videoMode == 0x13;
    bool vgaChanged = graphics && std::memcmp(vga, w.shown.vga, sizeof vga) != 0;
    bool versionChanged = machine.screenVersion != w.shown.version;
    bool modeChanged = machine.videoMode != w.shown.mode;
    bool consoleChanged = !graphics && machine.textVersion != w.shown.textVersion;
    PointerState pointer = CurrentPointer();
    bool pointerChanged = graphics && !(pointer == w.shown.pointer);
    if (w.shown.valid && !vgaChanged && !versionChanged && !modeChanged && !consoleChanged &&
        !pointerChanged)
        return;
    Draw(graphics);
    bool dacStep = versionChanged && !pointerChanged && !modeChanged;
    Count(now(), dacStep, vgaChanged || consoleChanged || modeChanged || dacStep);
    w.shown.valid = true;
    w.shown.version = machine.screenVersion;
    w.shown.textVersion = machine.textVersion;
    w.shown.mode = machine.videoMode;
    w.shown.pointer = pointer;
    if (graphics) std::memcpy(w.shown.vga, vga, sizeof vga);
}

void WindowToGame(int windowX, int windowY, int& gameX, int& gameY) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(w.window, &ww, &wh);
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    Rect r = PictureRect(ow, oh, w.config.squarePixels, w.config.integerScaling);
    double ox = (windowX + 0.5) * ow / std::max(ww, 1), oy = (windowY + 0.5) * oh / std::max(wh, 1);
    OutputToGame(r, ox, oy, gameX, gameY);
}

void NoteKeyPress(std::int64_t at) {
    if (stats.keyAt < 0) stats.keyAt = at;
}

void PrintStats(std::FILE* out) {
    CloseFadeRun();
    std::fprintf(out, "frames presented: %llu\n", static_cast<unsigned long long>(stats.presents));
    std::fprintf(out, "fades: %zu, steps presented:", stats.fades.size());
    for (int s : stats.fades) std::fprintf(out, " %d", s);
    std::fprintf(out, "\n");
    PrintFigures(out, "interval between fade presents", stats.fadeIntervals, false);
    PrintFigures(out, "key to present", stats.keyLatencies, true);
}

}  // namespace platform::sdl::window
