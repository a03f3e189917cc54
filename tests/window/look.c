/* tests/window/look.c — looks at the game's window and holds it against the headless run's
   dump of the same moment, sampled at the centre of every game pixel.

   look wait WID WIDTH HEIGHT DUMP SECONDS [--mask x0,y0,x1,y1]... [--board] [--skip-colour N]
             [--cell WINDOW_CELL DUMP_CELL]
       looks again and again until the window shows what DUMP shows, or SECONDS have passed;
       prints "same" (exit 0) or the last mismatch (exit 1).
   look find WID WIDTH HEIGHT DUMP CELL
       prints the window's board cell (1..16) that shows what DUMP shows in CELL, or "none".
   look cells WID WIDTH HEIGHT DUMP [--mask x0,y0,x1,y1]...
       prints, for each of the window's board cells 1..16, the DUMP cell it shows pixel for
       pixel, or 0: a board dealt otherwise than the dump's, read tile by tile.

   DUMP is the runner's `dump`: the 64000 frame-buffer bytes, then the 768 DAC bytes, shown as
   the game shows them (v*255/63). The window's 4:3 picture fills WIDTH x HEIGHT. --mask leaves
   out game-pixel rectangles (the pointer, which only the window draws). --board holds the 4x4
   board (cells of 50x40 from (60, 20)) as a permutation: every window cell must show one of the
   dump's cells, each once, since the two runs shuffle differently. --skip-colour leaves out the
   pixels the dump shows in colour N (the cover's pulse, which changes on every tick). --cell
   asks besides that a window cell show what a dump cell shows (where the hole went). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "dump.h"

enum { kMaxMasks = 8 };

typedef struct {
    unsigned char rgb[kH][kW][3];
} Picture;

typedef struct {
    int x0, y0, x1, y1;
} Box;

static Picture ref, win;
static unsigned char refIndex[kH][kW];
static Box masks[kMaxMasks];
static int maskCount = 0, board = 0, skipColour = -1, winCell = -1, refCell = -1;
static int xFailed = 0;
static char verdict[512];

static int OnXError(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    xFailed = 1;  /* not viewable yet, or gone: the next look tries again */
    return 0;
}

/* Keeps why the last look failed, for the message at the deadline; always 0. */
static int Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(verdict, sizeof verdict, format, args);
    va_end(args);
    return 0;
}

static int LoadDump(const char* path) {
    static unsigned char bytes[kDumpBytes];
    if (!ReadDump(path, bytes)) return 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            refIndex[y][x] = bytes[y * kW + x];
            for (int c = 0; c < 3; ++c) ref.rgb[y][x][c] = DumpColour(bytes, x, y, c);
        }
    return 1;
}

/* The window's picture at the centre of each game pixel; 0 when it cannot be read as asked. */
static int Grab(Display* d, Window w, int width, int height) {
    XWindowAttributes a;
    xFailed = 0;
    if (!XGetWindowAttributes(d, w, &a) || xFailed) return Say("no window");
    if (a.width != width || a.height != height)
        return Say("window is %dx%d, not %dx%d", a.width, a.height, width, height);
    XImage* img = XGetImage(d, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    XSync(d, False);
    if (!img || xFailed) return Say("window not readable");
    int pw, ph;  /* the 4:3 picture inside the window, as large as fits, centred */
    if (width * 240 <= height * 320) pw = width, ph = (width * 240 + 160) / 320;
    else ph = height, pw = (height * 320 + 120) / 240;
    int rx = (width - pw) / 2, ry = (height - ph) / 2;
    int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int wx = rx + (int)((x + 0.5) * pw / kW), wy = ry + (int)((y + 0.5) * ph / kH);
            unsigned long p = XGetPixel(img, wx, wy);
            win.rgb[y][x][0] = (unsigned char)((p & img->red_mask) >> rs);
            win.rgb[y][x][1] = (unsigned char)((p & img->green_mask) >> gs);
            win.rgb[y][x][2] = (unsigned char)((p & img->blue_mask) >> bs);
        }
    XDestroyImage(img);
    return 1;
}

static int LeftOut(int x, int y) {
    for (int i = 0; i < maskCount; ++i)
        if (masks[i].x0 <= x && x <= masks[i].x1 && masks[i].y0 <= y && y <= masks[i].y1)
            return 1;
    return skipColour >= 0 && refIndex[y][x] == skipColour;
}

static int InBoard(int x, int y) { return board && x >= 60 && x < 260 && y >= 20 && y < 180; }

static int SamePixel(int wx, int wy, int rx, int ry) {
    return memcmp(win.rgb[wy][wx], ref.rgb[ry][rx], 3) == 0;
}

static int CellX(int c) { return 60 + 50 * (c % 4); }
static int CellY(int c) { return 20 + 40 * (c / 4); }

/* Window cell c against dump cell r, pixel for pixel; the window cell's left-out pixels match. */
static int SameCell(int c, int r) {
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            int wx = CellX(c) + x, wy = CellY(c) + y;
            if (!SamePixel(wx, wy, CellX(r) + x, CellY(r) + y) && !LeftOut(wx, wy)) return 0;
        }
    return 1;
}

/* Whether window cell c shows most of dump cell r, its two-pixel border left out. */
static int ShowsCell(int c, int r) {
    int same = 0, all = 0;
    for (int y = 2; y < 38; ++y)
        for (int x = 2; x < 48; ++x, ++all)
            same += SamePixel(CellX(c) + x, CellY(c) + y, CellX(r) + x, CellY(r) + y);
    return same * 10 > all * 8;
}

static int BoardMismatches(void) {
    int used[16] = {0}, bad = 0;
    for (int c = 0; c < 16; ++c) {
        int r = 0;
        while (r < 16 && (used[r] || !SameCell(c, r))) ++r;
        if (r == 16) {
            if (!bad++) Say("cell %d shows no tile of the headless board", c + 1);
        } else {
            used[r] = 1;
        }
    }
    return bad;
}

static int Same(void) {
    int bad = 0;
    char first[64] = "";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (LeftOut(x, y) || InBoard(x, y) || SamePixel(x, y, x, y)) continue;
            const unsigned char *w = win.rgb[y][x], *r = ref.rgb[y][x];
            if (!bad++)
                snprintf(first, sizeof first, "(%d, %d) is %02x%02x%02x, headless %02x%02x%02x",
                         x, y, w[0], w[1], w[2], r[0], r[1], r[2]);
        }
    if (bad) return Say("%d pixels differ, first %s", bad, first);
    if (board && BoardMismatches()) return 0;
    if (winCell >= 0 && !ShowsCell(winCell, refCell))
        return Say("cell %d does not show headless cell %d", winCell + 1, refCell + 1);
    return 1;
}

static int Options(int argc, char** argv, int from) {
    for (int i = from; i < argc; ++i) {
        Box b;
        if (!strcmp(argv[i], "--mask") && i + 1 < argc && maskCount < kMaxMasks &&
            sscanf(argv[++i], "%d,%d,%d,%d", &b.x0, &b.y0, &b.x1, &b.y1) == 4)
            masks[maskCount++] = b;
        else if (!strcmp(argv[i], "--board"))
            board = 1;
        else if (!strcmp(argv[i], "--skip-colour") && i + 1 < argc)
            skipColour = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--cell") && i + 2 < argc)
            winCell = atoi(argv[i + 1]) - 1, refCell = atoi(argv[i + 2]) - 1, i += 2;
        else
            return fprintf(stderr, "look: bad argument %s\n", argv[i]), 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    int cells = argc >= 6 && !strcmp(argv[1], "cells");
    if (!cells && (argc < 7 || (strcmp(argv[1], "wait") && strcmp(argv[1], "find")))) {
        fprintf(stderr, "usage: look wait|find|cells WID WIDTH HEIGHT DUMP [SECONDS|CELL] [options]\n");
        return 2;
    }
    Window w = (Window)strtoul(argv[2], NULL, 0);
    int width = atoi(argv[3]), height = atoi(argv[4]);
    Display* d = XOpenDisplay(NULL);
    if (!d || !LoadDump(argv[5])) {
        fprintf(stderr, "look: no display, or no dump %s\n", argv[5]);
        return 2;
    }
    XSetErrorHandler(OnXError);
    if (cells) {
        if (!Options(argc, argv, 6) || !Grab(d, w, width, height)) return printf("%s\n", verdict), 1;
        for (int c = 0; c < 16; ++c) {
            int r = 0;
            while (r < 16 && !SameCell(c, r)) ++r;
            printf("%d%c", r < 16 ? r + 1 : 0, c < 15 ? ' ' : '\n');
        }
        return 0;
    }
    if (!strcmp(argv[1], "find")) {
        int want = atoi(argv[6]) - 1;
        if (Grab(d, w, width, height))
            for (int c = 0; c < 16; ++c)
                if (ShowsCell(c, want)) return printf("%d\n", c + 1), 0;
        return printf("none\n"), 1;
    }
    if (!Options(argc, argv, 7)) return 2;
    double deadline = Now() + atof(argv[6]);
    struct timespec pause = {0, 10 * 1000 * 1000};
    do {
        if (Grab(d, w, width, height) && Same()) return printf("same\n"), 0;
        nanosleep(&pause, NULL);
    } while (Now() < deadline);
    printf("%s\n", verdict);
    return 1;
}
