// platform/os/quit.cpp — the signals that ask the program to end, on POSIX. They are blocked in
// every thread; one thread of their own watches for them and only notes them: the game's own
// thread is never interrupted, and nothing runs in a signal handler. The machine honours the
// request (machine.cpp).
#include "platform/os/os.h"

#include <pthread.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <csignal>
#include <mutex>

#include "platform/machine.h"

namespace platform {

namespace {

std::atomic<bool> signalled{false};
bool started = false;  // the signals are blocked and watched
std::mutex wakerGuard;  // the backend never shuts its host side down under a wake
void (*waker)() = nullptr;

sigset_t QuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    return set;
}

// A signal sent to the program stays pending until the watcher takes it, and is noted the
// moment it is taken: the game's thread asking in between sees it pending, so a signal sent
// before the game reaches a wait for the player is honoured at that wait, however late the
// watcher runs.
bool SignalPending() {
    sigset_t pending, set = QuitSignals();
    if (sigpending(&pending) != 0) return false;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&pending, sig) && sigismember(&set, sig)) return true;
    return false;
}

// sigwait, not Linux's signalfd: POSIX alone. A signal taken here is noted before the waker
// runs, so a wait that asked just between sleeps only until the wake.
void* WatchSignals(void*) {
    sigset_t set = QuitSignals();
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0) continue;
        std::lock_guard<std::mutex> lock(wakerGuard);
        signalled = true;
        if (waker) waker();
    }
    return nullptr;
}

}  // namespace

void CatchQuitSignals() {
    if (started) return;
    sigset_t set = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // threads started from here on inherit it
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, WatchSignals, nullptr) != 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // no watcher: the signals stay fatal
        return;
    }
    pthread_detach(watcher);
    started = true;
}

void HoldQuitSignals() {
    if (started) return;
    sigset_t set = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    started = true;
}

void SetQuitWaker(void (*wake)()) {
    std::lock_guard<std::mutex> lock(wakerGuard);
    waker = wake;
}

bool QuitSignalled() { return signalled || (started && SignalPending()); }

namespace {

// A child forked from here on (SDL shows its message box in one) ends with the program.
void EndWithParent() {
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
}

}  // namespace

void EndOnQuitSignals() {
    static bool once = (pthread_atfork(nullptr, nullptr, EndWithParent), true);
    (void)once;
    sigset_t set = QuitSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // a child forked from here on inherits it
}

}  // namespace platform
