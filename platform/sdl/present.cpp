// platform/sdl/present.cpp — the present: what changed since the last one (the host layer's
// screen), the tables that scale it into the window, the three ways the rows go out, and the
// present's own record of what a row costs, which decides whether one fits before a deadline.
#include "platform/sdl/present.h"

#include <algorithm>
#include <vector>

#include "platform/host/screen.h"
#include "platform/machine.h"
#include "platform/sdl/parts.h"
#include "platform/sdl/stats.h"
#include "platform/sdl/window.h"
#include "platform/sdl/xshm.h"

namespace platform::sdl::present {

namespace {

constexpr std::int64_t kMs = 1'000'000;

// Where the picture goes and how: the tables for the rectangle, and the stamps of the source
// rows the window shows, so only the rows that changed are scaled again.
struct Layout {
    int outW = 0, outH = 0, sourceW = 0, sourceH = 0;
    Rect picture;
    AxisMap cols, rows;
    std::vector<std::uint64_t> shownStamps;
    bool whole = true;  // everything is drawn anew, the black bars too
};

struct Target {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null: the picture goes into the window's surface
    SDL_Texture* texture = nullptr;    // the picture, for the renderer
    std::vector<std::uint32_t> picture;  // the scaled picture, for the texture
    bool squarePixels = false, integerScaling = false;
    Layout layout;
    std::vector<char> dirty;  // output rows this present draws
    std::vector<char> stale;  // output rows the window shows otherwise than X's buffer does
};
Target t;
host::Screen screen;

// What one output row cost in the last presents, in ns: the present's own record, which decides
// whether the next one fits before a deadline.
struct RowCosts {
    double ns[8]{};
    int kept = 0;
};
RowCosts costs;

void OutputSize(int& ow, int& oh) {
    ow = oh = 0;
    if (t.renderer) SDL_GetRendererOutputSize(t.renderer, &ow, &oh);
    else SDL_GetWindowSizeInPixels(t.window, &ow, &oh);
}

// The tables again when the output or the source changed size.
bool Arrange(int ow, int oh, int sw, int sh) {
    Layout& l = t.layout;
    if (l.outW == ow && l.outH == oh && l.sourceW == sw && l.sourceH == sh) return false;
    l.outW = ow;
    l.outH = oh;
    l.sourceW = sw;
    l.sourceH = sh;
    l.picture = PictureRect(ow, oh, t.squarePixels, t.integerScaling);
    MapAxis(sw, l.picture.w, l.cols);
    MapAxis(sh, l.picture.h, l.rows);
    l.whole = true;
    if (t.renderer) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        t.texture = SDL_CreateTexture(t.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, l.picture.w, l.picture.h);
        t.picture.assign(static_cast<std::size_t>(l.picture.w) * l.picture.h, 0);
    }
    return true;
}

// Output rows to draw again: those whose source rows changed since the picture whose stamps
// `shown` holds, or all.
int MarkRows(std::vector<char>& dirty, const std::vector<std::uint64_t>& shown, bool whole) {
    Layout& l = t.layout;
    whole = whole || shown.size() != static_cast<std::size_t>(l.sourceH);
    auto changed = [&](int y) { return whole || screen.stamps[y] != shown[y]; };
    dirty.assign(l.picture.h, 0);
    int n = 0;
    for (int y = 0; y < l.picture.h; ++y) {
        dirty[y] = changed(l.rows.a[y]) || changed(l.rows.b[y]);
        n += dirty[y];
    }
    return n;
}

std::vector<std::uint64_t> Stamps() { return {screen.stamps, screen.stamps + t.layout.sourceH}; }

// The runs of dirty rows, scaled into `pixels` (pitch in pixels, the picture's top-left).
void ScaleDirty(const std::vector<char>& dirty, std::uint32_t* pixels, int pitch,
                std::vector<SDL_Rect>& rects) {
    Layout& l = t.layout;
    for (int y = 0; y < l.picture.h;) {
        if (!dirty[y]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < l.picture.h && dirty[end]) ++end;
        ScaleRows(screen.pixels, l.cols, l.rows, y, end, pixels + static_cast<std::ptrdiff_t>(y) * pitch,
                  pitch);
        rects.push_back({l.picture.x, l.picture.y + y, l.picture.w, end - y});
        y = end;
    }
}

// Into an image that is still black, a black row needs no writing: its dirty mark goes.
// True when every row left is black, so the image stays so.
bool LeaveBlackRows(std::vector<char>& dirty) {
    Layout& l = t.layout;
    std::vector<char> black(l.sourceH);
    for (int y = 0; y < l.sourceH; ++y) {
        const std::uint32_t* row = screen.pixels + static_cast<std::ptrdiff_t>(y) * l.sourceW;
        black[y] = std::all_of(row, row + l.sourceW, [](std::uint32_t p) { return p == 0; });
    }
    bool allBlack = true;
    for (int y = 0; y < l.picture.h; ++y) {
        if (black[l.rows.a[y]] && black[l.rows.b[y]]) dirty[y] = 0;
        allBlack = allBlack && !dirty[y];
    }
    return allBlack;
}

// A whole present into an image still black: the window filled black at the server, then the
// runs of rows drawn; the first picture (the empty console) then touches no memory at all.
void SendOnBlack(const std::vector<SDL_Rect>& drawn) {
    Layout& l = t.layout;
    xshm::SendBlack(0, 0, l.outW, l.outH);
    for (const SDL_Rect& r : drawn) xshm::Send(r.x, r.y, r.w, r.h);
}

// Straight into the X buffer the server is not reading, the rows that changed since that
// buffer's picture; the band of rows that differ from what the window shows goes over (the
// whole window after an expose, whose black bars X has forgotten).
bool PushToX(std::vector<char>& dirty, xshm::Buffer& b, bool whole) {
    Layout& l = t.layout;
    bool wasBlack = *b.black;
    if (wasBlack) *b.black = LeaveBlackRows(dirty);
    std::vector<SDL_Rect> rects;
    ScaleDirty(dirty, b.pixels + l.picture.y * b.pitch + l.picture.x, b.pitch, rects);
    *b.stamps = Stamps();
    if (whole && wasBlack) {
        SendOnBlack(rects);
        return true;
    }
    if (whole) {
        xshm::Send(0, 0, l.outW, l.outH);
        return true;
    }
    MarkRows(t.stale, l.shownStamps, l.whole);
    int top = l.picture.h, bottom = 0;
    for (int y = 0; y < l.picture.h; ++y)
        if (dirty[y] || t.stale[y]) top = std::min(top, y), bottom = y + 1;
    xshm::Send(l.picture.x, l.picture.y + top, l.picture.w, std::max(bottom - top, 0));
    return true;
}

bool PushToSurface(const std::vector<char>& dirty) {
    SDL_Surface* s = SDL_GetWindowSurface(t.window);
    if (!s || s->format->BytesPerPixel != 4 || s->format->Rmask != 0xFF0000 ||
        s->format->Gmask != 0xFF00 || s->format->Bmask != 0xFF)
        return false;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    std::vector<SDL_Rect> rects;
    Layout& l = t.layout;
    if (l.whole) SDL_FillRect(s, nullptr, 0);
    int pitch = s->pitch / 4;
    auto* base = static_cast<std::uint32_t*>(s->pixels) + l.picture.y * pitch + l.picture.x;
    ScaleDirty(dirty, base, pitch, rects);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (l.whole) rects.assign(1, SDL_Rect{0, 0, l.outW, l.outH});
    SDL_UpdateWindowSurfaceRects(t.window, rects.data(), static_cast<int>(rects.size()));
    return true;
}

void PushToRenderer(const std::vector<char>& dirty) {
    Layout& l = t.layout;
    std::vector<SDL_Rect> rects;
    ScaleDirty(dirty, t.picture.data(), l.picture.w, rects);
    if (!rects.empty()) {  // one upload from the first dirty row to the last
        int top = rects.front().y - l.picture.y, bottom = rects.back().y + rects.back().h - l.picture.y;
        SDL_Rect band{0, top, l.picture.w, bottom - top};
        SDL_UpdateTexture(t.texture, &band, &t.picture[static_cast<std::size_t>(top) * l.picture.w],
                          l.picture.w * 4);
    }
    SDL_Rect dst{l.picture.x, l.picture.y, l.picture.w, l.picture.h};
    SDL_SetRenderDrawColor(t.renderer, 0, 0, 0, 255);
    SDL_RenderClear(t.renderer);
    SDL_RenderCopy(t.renderer, t.texture, nullptr, &dst);
    SDL_RenderPresent(t.renderer);
}

// What a row has cost in the last presents. A present after the window changed size pays for
// new tables and surfaces once, and says nothing of the next ones.
void NoteRowCost(std::int64_t ns, int rows, bool arranged) {
    if (rows < 16 || arranged) return;  // too few rows to say what one costs
    costs.ns[costs.kept++ % 8] = static_cast<double>(ns) / rows;
}

// Whether the dirty rows can be done within `budget`, by the median of late (a moment's hiccup
// does not stop the presents), with room to spare. A present left for later makes the next
// try a little bolder, so a slow spell that has passed cannot stop them for good. A new size's
// first present pays for new surfaces too: only where there is time for it.
bool FitsIn(std::int64_t budget, int rows, bool arranged) {
    if (budget == kNever) return true;
    if (arranged) return budget > 20 * kMs;
    int n = std::min(costs.kept, 8);
    double c[8];
    for (int i = 0; i < n; ++i) {  // insertion: eight at most
        int j = i;
        for (; j > 0 && c[j - 1] > costs.ns[i]; --j) c[j] = c[j - 1];
        c[j] = costs.ns[i];
    }
    double perRow = n ? c[n / 2] : 0;
    if (static_cast<double>(rows) * perRow * 1.25 <= static_cast<double>(budget)) return true;
    for (double& v : costs.ns) v *= 0.95;
    return false;
}

// The way out for this present: X's buffer when it gives one (else SDL's surface from now on),
// the surface, or the renderer; and the stamps of the picture that way shows now.
struct Way {
    bool toX = false;
    xshm::Buffer buffer;
    bool whole = false;
    const std::vector<std::uint64_t>* shown = nullptr;
};
Way ChooseWay(int ow, int oh) {
    Way way;
    Layout& l = t.layout;
    way.toX = !t.renderer && xshm::Active() && xshm::Begin(ow, oh, way.buffer);
    if (!t.renderer && xshm::Active() && !way.toX) {  // X would not take a buffer: SDL's surface
        xshm::Close();
        l.whole = true;
    }
    way.whole = way.toX ? l.whole || way.buffer.whole : l.whole;
    way.shown = way.toX ? way.buffer.stamps : &l.shownStamps;
    return way;
}

// X's two buffers take turns, so the one drawn into now may lag the window even when its own
// rows are all current: it always goes.
bool Push(Way& way, std::vector<char>& dirty, int rows) {
    if (way.toX) return PushToX(dirty, way.buffer, way.whole);
    if (rows == 0 && !way.whole) return true;  // the same picture: nothing to send
    if (!t.renderer) return PushToSurface(dirty);
    PushToRenderer(dirty);
    return true;
}

// An OpenGL renderer whose driver rasterizes on the processor (Mesa's llvmpipe, softpipe).
bool RendersInSoftware() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(t.renderer, &info) != 0 || SDL_strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = get ? reinterpret_cast<const char*>(get(0x1F01)) : nullptr;  // GL_RENDERER
    return name && (SDL_strstr(name, "llvmpipe") || SDL_strstr(name, "softpipe") ||
                    SDL_strstr(name, "Software Rasterizer"));
}

}  // namespace

// The software renderer only copies into the window's surface: the picture goes there itself.
// A renderer that draws with the processor too (OpenGL on a software rasterizer) would add a
// copy and a pass for nothing; any other gets the picture as a texture.
bool Open(SDL_Window* window, bool squarePixels, bool integerScaling) {
    t = Target{};
    t.window = window;
    t.squarePixels = squarePixels;
    t.integerScaling = integerScaling;
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool software = driver && SDL_strcasecmp(driver, "software") == 0;
    if (!software) {
        t.renderer = SDL_CreateRenderer(window, -1, 0);
        if (!t.renderer) return false;
        if (RendersInSoftware() && !SDL_GetHintBoolean(SDL_HINT_FRAMEBUFFER_ACCELERATION, SDL_FALSE)) {
            SDL_DestroyRenderer(t.renderer);
            t.renderer = nullptr;
            software = true;
        }
    }
    if (software && !xshm::Open(window)) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // X's own, not a texture again
        if (!SDL_GetWindowSurface(window)) return false;
    }
    return true;
}

void Close() {
    xshm::Close();
    if (t.renderer) SDL_DestroyRenderer(t.renderer);  // its textures go with it
    t.renderer = nullptr;
    t.texture = nullptr;
    t.window = nullptr;
}

void Invalidate() {
    host::Forget(screen);
    t.layout.whole = true;
    xshm::Forget();
}

bool PresentIfChanged(std::int64_t (*now)(), std::int64_t budget) {
    host::Changes changes = host::WhatChanged(screen);
    if (!changes.any) return true;
    std::int64_t at = now();
    stats::Due(at, backend.now ? backend.now() : at, machine.dacWrites);
    if (!window::Visible()) {  // nobody sees it: shown when the window is seen again
        stats::LeftForLater(true);
        return true;
    }
    std::int64_t start = now();
    host::Convert(screen, changes);
    int ow, oh;
    OutputSize(ow, oh);
    bool arranged = Arrange(ow, oh, screen.width, screen.height);
    Way way = ChooseWay(ow, oh);
    int rows = MarkRows(t.dirty, *way.shown, way.whole);
    if (!FitsIn(budget, rows, arranged)) {
        stats::LeftForLater(false);  // it could not be done before the game's deadline: next time
        return false;
    }
    if (!Push(way, t.dirty, rows)) return false;
    t.layout.whole = false;
    t.layout.shownStamps = Stamps();
    std::int64_t end = now();
    NoteRowCost(end - start, rows, arranged);
    stats::Presented(start, end, rows == t.layout.picture.h, changes);
    host::NoteShown(screen);
    return true;
}

void WindowToGame(int windowX, int windowY, int& gameX, int& gameY) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(t.window, &ww, &wh);
    OutputSize(ow, oh);
    Rect r = PictureRect(ow, oh, t.squarePixels, t.integerScaling);
    double ox = (windowX + 0.5) * ow / std::max(ww, 1), oy = (windowY + 0.5) * oh / std::max(wh, 1);
    OutputToGame(r, ox, oy, gameX, gameY);
}

}  // namespace platform::sdl::present
