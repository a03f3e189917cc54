/* tests/window/close.c — asks a window to close as a window manager does when its close button
   is pressed: a WM_DELETE_WINDOW message from the WM_PROTOCOLS the window takes part in.
   usage: close WID   (exit 0 once the message is sent, 1 if the window does not take it) */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    Display* d = argc == 2 ? XOpenDisplay(NULL) : NULL;
    if (!d) {
        fprintf(stderr, "usage: close WID (on the display of DISPLAY)\n");
        return 2;
    }
    Window w = (Window)strtoul(argv[1], NULL, 0);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Atom* taken = NULL;
    int count = 0, takes = 0;
    if (XGetWMProtocols(d, w, &taken, &count))
        for (int i = 0; i < count; ++i) takes |= taken[i] == del;
    if (taken) XFree(taken);
    if (!takes) {
        fprintf(stderr, "close: window %s takes no WM_DELETE_WINDOW\n", argv[1]);
        return 1;
    }
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)del;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
