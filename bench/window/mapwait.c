/* bench/window/mapwait.c — starts a program and prints the milliseconds until its first window
   is mapped (or, with --damage, until the server first reports something drawn into one of its
   windows, XDamage's word), then its pid; the program keeps running.
   usage: mapwait [--damage] PROGRAM [ARGS...] */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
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

/* A window that takes no drawing (an input-only one) refuses a damage object: nothing to watch. */
static int Ignore(Display* d, XErrorEvent* e) {
    (void)d, (void)e;
    return 0;
}

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    int damage = argc > 1 && strcmp(argv[1], "--damage") == 0;
    if (!d || argc < 2 + damage) return 2;
    int damageEvent = 0, errorBase = 0;
    if (damage && !XDamageQueryExtension(d, &damageEvent, &errorBase)) return 2;
    XSetErrorHandler(Ignore);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    double start = Ms();
    pid_t pid = fork();
    if (pid == 0) {  /* its output is not ours: the caller reads ours to the end */
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(argv[1 + damage], argv + 1 + damage);
        _exit(127);
    }
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        /* Each new top-level window is watched from its creation, before anything is drawn. */
        if (damage && e.type == CreateNotify) XDamageCreate(d, e.xcreatewindow.window, XDamageReportNonEmpty);
        if (damage ? e.type == damageEvent + XDamageNotify : e.type == MapNotify) break;
        if (Ms() - start > 20000) return 1;
    }
    printf("%.1f %d\n", Ms() - start, (int)pid);
    return 0;
}
