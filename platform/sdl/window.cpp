// platform/sdl/window.cpp — the window: converts the frame buffer through the DAC (or draws the
// text console), blows it up by a whole factor and scales it smoothly into the 4:3 rectangle.
#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "font/font.h"
#include "platform/machine.h"
#include "platform/sdl/parts.h"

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

bool Open(const Config& config) {
    w.config = config;
    int unitH = config.squarePixels ? kScreenHeight : 240;
    int n = config.scale;
    if (n == 0) {
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        n = std::max(1, std::min(usable.w * 9 / 10 / kScreenWidth, usable.h * 9 / 10 / unitH));
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.window = SDL_CreateWindow("Tessarin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                n * kScreenWidth, n * unitH, flags);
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
    return true;
}

void Close() {
    if (w.renderer) SDL_DestroyRenderer(w.renderer);  // its textures go with it
    if (w.window) SDL_DestroyWindow(w.window);
    w.renderer = nullptr;
    w.window = nullptr;
}

SDL_Window* Handle() { return w.window; }

void ToggleFullscreen() {
    bool full = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Invalidate();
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
