/* bench/window/xprobe.c — looks at a window from outside, as X shows it.

   xprobe keys WID COUNT IDLE_S KEY...
       focuses WID and presses the KEYs in turn (X keysym names, XTest, a real key press and
       release), COUNT presses in all, 0.3 s apart after the first, which comes after IDLE_S
       seconds of quiet; for each, the milliseconds from the press to the window's first
       XDamage event. A press the window does not answer within 0.5 s counts as a miss (a move
       against the board's edge), and the next key is tried. Prints one figure a line, then
       "misses N".
   xprobe slide WID COUNT HZ KEY...
       focuses WID and presses the KEYs in turn, COUNT presses at HZ a second, each pressed and
       released at once (XTest), as a player sliding tiles; prints the seconds it took.
   xprobe damage WID SECONDS
       counts the window's XDamage events over SECONDS and prints the count.
   xprobe cover
       maps a window over the whole screen, above everything, and waits to be killed. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double Ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int damageEvent;

/* Waits up to `ms` for the next damage event on the window; 1 when one came. */
static int NextDamage(Display* d, Damage damage, double ms) {
    double deadline = Ms() + ms;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damageEvent + XDamageNotify) {
                XDamageSubtract(d, damage, None, None);
                return 1;
            }
        }
        double left = deadline - Ms();
        if (left <= 0) return 0;
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, (int)left + 1);
    }
}

/* Everything the window has drawn so far is taken as seen. */
static void Settle(Display* d, Damage damage, double quietMs) {
    while (NextDamage(d, damage, quietMs)) {
    }
}

static void Press(Display* d, KeyCode code) {
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

static int Keys(Display* d, Window w, int count, double idleS, char** names, int n) {
    int errorBase;
    XDamageQueryExtension(d, &damageEvent, &errorBase);
    Damage damage = XDamageCreate(d, w, XDamageReportNonEmpty);
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    XWarpPointer(d, None, w, 0, 0, 0, 0, a.width - 2, a.height - 2);  /* off the menu and board */
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    Settle(d, damage, 300);
    if (idleS > 0.3) {
        usleep((useconds_t)((idleS - 0.3) * 1e6));
        Settle(d, damage, 300);
    }
    int misses = 0, k = 0;
    for (int i = 0; i < count; ++i) {
        KeyCode code = XKeysymToKeycode(d, XStringToKeysym(names[k % n]));
        double t0 = Ms();
        Press(d, code);
        if (NextDamage(d, damage, 500)) printf("%.3f\n", Ms() - t0);
        else ++misses, ++k;  /* that way is blocked: try the next key */
        ++k;
        Settle(d, damage, 300);  /* the rest of the move (its sound's waits, a fade) */
    }
    printf("misses %d\n", misses);
    return 0;
}

static int Slide(Display* d, Window w, int count, double hz, char** names, int n) {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    usleep(300000);
    double start = Ms();
    for (int i = 0; i < count; ++i) {
        double at = start + i * 1e3 / hz, left = at - Ms();
        if (left > 0) usleep((useconds_t)(left * 1e3));
        Press(d, XKeysymToKeycode(d, XStringToKeysym(names[i % n])));
    }
    printf("%.3f\n", (Ms() - start) / 1e3);
    return 0;
}

static int CountDamage(Display* d, Window w, double seconds) {
    int errorBase;
    XDamageQueryExtension(d, &damageEvent, &errorBase);
    Damage damage = XDamageCreate(d, w, XDamageReportNonEmpty);
    XSync(d, False);
    double end = Ms() + seconds * 1e3;
    int n = 0;
    for (double left; (left = end - Ms()) > 0;) n += NextDamage(d, damage, left);
    printf("%d\n", n);
    return 0;
}

static int Cover(Display* d) {
    int s = DefaultScreen(d);
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, s);
    Window w = XCreateWindow(d, RootWindow(d, s), 0, 0, DisplayWidth(d, s), DisplayHeight(d, s), 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    XSync(d, False);
    printf("covered\n");
    fflush(stdout);
    for (;;) pause();
}

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 2;
    if (strcmp(argv[1], "keys") == 0 && argc >= 6)
        return Keys(d, (Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atof(argv[4]), argv + 5,
                    argc - 5);
    if (strcmp(argv[1], "slide") == 0 && argc >= 6)
        return Slide(d, (Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atof(argv[4]), argv + 5,
                     argc - 5);
    if (strcmp(argv[1], "damage") == 0 && argc == 4)
        return CountDamage(d, (Window)strtoul(argv[2], NULL, 0), atof(argv[3]));
    if (strcmp(argv[1], "cover") == 0) return Cover(d);
    return 2;
}
