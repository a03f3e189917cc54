// platform/os/windows/quit.cpp — what asks the program to end on Windows: Ctrl+C and
// Ctrl+Break at a console, the console closed, the player logging off, the machine shutting
// down. Windows calls the handler on a thread of its own, which only notes the request: the
// game's thread is never interrupted, and the machine honours it where the game next waits for
// the player (machine.cpp). The window's own end of a session comes through the desktop's
// message hook instead (platform/sdl/session.cpp).
#include <atomic>
#include <mutex>

#include "platform/machine.h"
#include "platform/os/os.h"
#include "platform/os/windows/win.h"

namespace platform {

namespace {

std::atomic<bool> signalled{false};
std::atomic<bool> atOnce{false};  // EndOnQuitSignals: Windows' own end, as without the handler
bool started = false;
std::mutex wakerGuard;  // the backend never shuts its host side down under a wake
void (*waker)() = nullptr;

// Ctrl+C and Ctrl+Break are answered at once. A closed console, a log-off or a shutdown ends
// the process as soon as the handler returns: it returns never, and the process ends when the
// game has ended, a save under way completed first (Windows waits some seconds for that).
BOOL WINAPI OnControl(DWORD event) {
    if (atOnce) return FALSE;  // the next handler, Windows' own: the process ends
    {
        std::lock_guard<std::mutex> lock(wakerGuard);
        signalled = true;
        if (waker) waker();
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    for (;;) ::Sleep(INFINITE);
}

}  // namespace

void CatchQuitSignals() {
    if (started) return;
    started = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

// Windows runs the handler on a thread of its own: for the runner, holding is catching.
void HoldQuitSignals() { CatchQuitSignals(); }

void SetQuitWaker(void (*wake)()) {
    std::lock_guard<std::mutex> lock(wakerGuard);
    waker = wake;
}

bool QuitSignalled() { return signalled; }

// Nothing on Windows forks a child that would outlive the program (the message box is a window
// of its own thread).
void EndOnQuitSignals() { atOnce = true; }

}  // namespace platform
