/* bench/window/mapwait.c — starts a program and prints the milliseconds until its first window
   is mapped, then its pid; the program keeps running. usage: mapwait PROGRAM [ARGS...] */
#include <X11/Xlib.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double Ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 2;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    double start = Ms();
    pid_t pid = fork();
    if (pid == 0) {  /* its output is not ours: the caller reads ours to the end */
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
        if (Ms() - start > 20000) return 1;
    }
    printf("%.1f %d\n", Ms() - start, (int)pid);
    return 0;
}
