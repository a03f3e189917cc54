/* tests/window/probe.c — what the desktop tests ask of the X server beyond look's comparisons.

   probe blocks WID DUMP SECONDS
       looks again and again until the whole window shows DUMP (the runner's `dump`) with every
       game pixel one block of a x b screen pixels, whole numbers, the picture centred and the
       rest black; prints "a b" and, measured from the window alone, the heights of its runs of
       equal rows and the widths of its runs of equal columns, each a multiple of b (or a).
   probe close WID
       asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
   probe shot WID FILE
       writes what the window shows to FILE, a binary PPM (P6).
   probe sum WID X0 Y0 X1 Y1
       prints a checksum of the window's pixels in that rectangle (window pixels, inclusive),
       so that a script can wait until a part of the window changes.
   probe place WID
       prints "X Y WIDTH HEIGHT LEFT RIGHT TOP BOTTOM": where the window's inside is on the
       screen, and the frame a window manager put around it (its _NET_FRAME_EXTENTS; 0 without).
   probe dialog
       prints the id of a dialog window named "Tessarin" (a message box), or "none".
   probe wm
       exit 0 when a window manager runs on the display (_NET_SUPPORTING_WM_CHECK on the root). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "dump.h"

static unsigned char ref[kH][kW][3];
static int xFailed = 0;
static char verdict[256] = "no look yet";

static int OnXError(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    xFailed = 1;
    return 0;
}

static int LoadDump(const char* path) {
    static unsigned char bytes[kDumpBytes];
    if (!ReadDump(path, bytes)) return 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) ref[y][x][c] = DumpColour(bytes, x, y, c);
    return 1;
}

static unsigned long Rgb(const unsigned char* c, XImage* img) {
    return ((unsigned long)c[0] << Shift(img->red_mask)) | ((unsigned long)c[1] << Shift(img->green_mask)) |
           ((unsigned long)c[2] << Shift(img->blue_mask));
}

static int RowsEqual(XImage* img, int width, int y0, int y1) {
    for (int x = 0; x < width; ++x)
        if (XGetPixel(img, x, y0) != XGetPixel(img, x, y1)) return 0;
    return 1;
}

static int ColumnsEqual(XImage* img, int height, int x0, int x1) {
    for (int y = 0; y < height; ++y)
        if (XGetPixel(img, x0, y) != XGetPixel(img, x1, y)) return 0;
    return 1;
}

/* The greatest common divisor of the lengths of the runs of equal rows (or columns) inside the
   picture, and whether every run is a whole number of them; from the screen alone. */
static int Runs(XImage* img, int columns, int from, int to, int other) {
    int g = 0, start = from;
    for (int i = from + 1; i <= to; ++i) {
        int same = i < to && (columns ? ColumnsEqual(img, other, i - 1, i) : RowsEqual(img, other, i - 1, i));
        if (same) continue;
        int len = i - start, a = g, b = len;
        while (b) { int t = a % b; a = b; b = t; }
        g = a;
        start = i;
    }
    return g;
}

/* Whether the window shows the dump as a x b blocks, centred, black around; 0 on any pixel off. */
static int ShowsBlocks(XImage* img, int width, int height, int a, int b) {
    int x0 = (width - kW * a) / 2, y0 = (height - kH * b) / 2;
    unsigned long black = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int gx = x - x0, gy = y - y0;
            int inside = gx >= 0 && gy >= 0 && gx < kW * a && gy < kH * b;
            unsigned long want = inside ? Rgb(ref[gy / b][gx / a], img) : black;
            if ((XGetPixel(img, x, y) & 0xFFFFFF) != want) return 0;
        }
    return 1;
}

static int Blocks(Display* d, Window w, double seconds) {
    double deadline = Now() + seconds;
    struct timespec pause = {0, 20 * 1000 * 1000};
    do {
        XWindowAttributes at;
        xFailed = 0;
        if (XGetWindowAttributes(d, w, &at) && !xFailed) {
            XImage* img = XGetImage(d, w, 0, 0, (unsigned)at.width, (unsigned)at.height, AllPlanes, ZPixmap);
            XSync(d, False);
            if (img && !xFailed) {
                for (int a = 1; a <= at.width / kW; ++a)
                    for (int b = 1; b <= at.height / kH; ++b) {
                        if (!ShowsBlocks(img, at.width, at.height, a, b)) continue;
                        int x0 = (at.width - kW * a) / 2, y0 = (at.height - kH * b) / 2;
                        int rows = Runs(img, 0, y0, y0 + kH * b, at.width);
                        int cols = Runs(img, 1, x0, x0 + kW * a, at.height);
                        printf("%d %d rows-of %d columns-of %d\n", a, b, rows, cols);
                        XDestroyImage(img);
                        return 0;
                    }
                snprintf(verdict, sizeof verdict, "the %dx%d window shows the picture in no whole blocks",
                         at.width, at.height);
            }
            if (img) XDestroyImage(img);
        }
        nanosleep(&pause, NULL);
    } while (Now() < deadline);
    printf("%s\n", verdict);
    return 1;
}

static int Close(Display* d, Window w) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return xFailed;
}

static int Shot(Display* d, Window w, const char* path) {
    XWindowAttributes at;
    if (!XGetWindowAttributes(d, w, &at) || xFailed) return fprintf(stderr, "probe: no window\n"), 1;
    XImage* img = XGetImage(d, w, 0, 0, (unsigned)at.width, (unsigned)at.height, AllPlanes, ZPixmap);
    XSync(d, False);
    FILE* f = fopen(path, "wb");
    if (!img || xFailed || !f) return fprintf(stderr, "probe: no picture of the window\n"), 1;
    fprintf(f, "P6\n%d %d\n255\n", at.width, at.height);
    int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            unsigned char rgb[3] = {(unsigned char)((p & img->red_mask) >> rs),
                                    (unsigned char)((p & img->green_mask) >> gs),
                                    (unsigned char)((p & img->blue_mask) >> bs)};
            fwrite(rgb, 1, 3, f);
        }
    XDestroyImage(img);
    return fclose(f) != 0;
}

static int Sum(Display* d, Window w, int x0, int y0, int x1, int y1) {
    XImage* img = XGetImage(d, w, x0, y0, (unsigned)(x1 - x0 + 1), (unsigned)(y1 - y0 + 1), AllPlanes, ZPixmap);
    XSync(d, False);
    if (!img || xFailed) return printf("none\n"), 1;
    unsigned long long h = 1469598103934665603ULL;
    for (int y = 0; y <= y1 - y0; ++y)
        for (int x = 0; x <= x1 - x0; ++x) h = (h ^ XGetPixel(img, x, y)) * 1099511628211ULL;
    XDestroyImage(img);
    return printf("%llx\n", h), 0;
}

static int Place(Display* d, Window w) {
    XWindowAttributes at;
    Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(d, w, &at) || xFailed ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return printf("none\n"), 1;
    long frame[4] = {0, 0, 0, 0};
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &n, &after, &data) == Success && data && n == 4)
        memcpy(frame, data, sizeof frame);
    if (data) XFree(data);
    printf("%d %d %d %d %ld %ld %ld %ld\n", x, y, at.width, at.height, frame[0], frame[1], frame[2], frame[3]);
    return 0;
}

/* Whether `w` is a dialog named "Tessarin"; its children are looked at too, to `depth`. */
static Window FindDialog(Display* d, Window w, int depth) {
    Atom typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = NULL;
    int isDialog = XGetWindowProperty(d, w, typeAtom, 0, 1, False, XA_ATOM, &type, &format, &n, &after,
                                      &data) == Success && data && n == 1 && *(Atom*)data == dialog;
    if (data) XFree(data);
    data = NULL;  /* the name as it is stored, whatever its encoding (SDL's box says UTF-8) */
    if (isDialog && XGetWindowProperty(d, w, XA_WM_NAME, 0, 64, False, AnyPropertyType, &type, &format, &n,
                                       &after, &data) == Success && data) {
        int ours = n == 8 && memcmp(data, "Tessarin", 8) == 0;
        XFree(data);
        if (ours) return w;
    }
    Window root, parent, *children = NULL, found = 0;
    unsigned int count = 0;
    if (depth > 0 && XQueryTree(d, w, &root, &parent, &children, &count))
        for (unsigned int i = 0; i < count && !found; ++i) found = FindDialog(d, children[i], depth - 1);
    if (children) XFree(children);
    return found;
}

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "probe: no display\n"), 2;
    XSetErrorHandler(OnXError);
    if (argc == 3 && !strcmp(argv[1], "close")) return Close(d, (Window)strtoul(argv[2], NULL, 0));
    if (argc == 7 && !strcmp(argv[1], "sum"))
        return Sum(d, (Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    if (argc == 3 && !strcmp(argv[1], "place")) return Place(d, (Window)strtoul(argv[2], NULL, 0));
    if (argc == 2 && !strcmp(argv[1], "wm")) {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = NULL;
        int up = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                    1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success && n == 1;
        if (data) XFree(data);
        return !up;
    }
    if (argc == 2 && !strcmp(argv[1], "dialog")) {
        Window w = FindDialog(d, DefaultRootWindow(d), 2);
        return w ? printf("%lu\n", (unsigned long)w), 0 : (printf("none\n"), 1);
    }
    if (argc == 4 && !strcmp(argv[1], "shot")) return Shot(d, (Window)strtoul(argv[2], NULL, 0), argv[3]);
    if (argc == 5 && !strcmp(argv[1], "blocks")) {
        if (!LoadDump(argv[3])) return fprintf(stderr, "probe: no dump %s\n", argv[3]), 2;
        return Blocks(d, (Window)strtoul(argv[2], NULL, 0), atof(argv[4]));
    }
    fprintf(stderr, "usage: probe blocks WID DUMP SECONDS | close WID | shot WID FILE | sum WID X0 Y0 X1 Y1 |"
                    " place WID | dialog | wm\n");
    return 2;
}
