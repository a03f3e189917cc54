// platform/quit.cpp — quit requests from the host, and the end of the program they lead to.
// Signals are blocked in every thread but one, which waits for them and only notes them: the
// game's own thread is never interrupted, and nothing runs in a signal handler.
#include "platform/quit.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/machine.h"

namespace platform {

namespace {

std::atomic<bool> signalled{false};
std::mutex wakerGuard;  // the backend never shuts its host side down under a wake
void (*waker)() = nullptr;
int requestCode = -1;
const char* requestMessage = nullptr;

sigset_t QuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    return set;
}

void* WatchSignals(void*) {
    sigset_t set = QuitSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        std::lock_guard<std::mutex> lock(wakerGuard);
        signalled = true;
        if (waker) waker();
    }
    return nullptr;
}

}  // namespace

void CatchQuitSignals() {
    static bool started = false;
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

void SetQuitWaker(void (*wake)()) {
    std::lock_guard<std::mutex> lock(wakerGuard);
    waker = wake;
}

void RequestQuit(int code, const char* message) {
    if (code <= requestCode) return;
    requestCode = code;
    requestMessage = message;
}

bool QuitRequested() { return signalled || requestCode >= 0; }

void HonourQuitRequest() {
    if (!QuitRequested()) return;
    int code = requestCode < 0 ? 0 : requestCode;
    RestoreBiosVectors();
    if (machine.speakerHz != 0) {
        machine.speakerHz = 0;
        if (backend.speaker) backend.speaker(backend.now(), 0);
    }
    if (requestMessage) std::fprintf(stderr, "%s\n", requestMessage);
    if (backend.exitProcess) backend.exitProcess(code);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // from the middle of the game: nothing of it is unwound or destroyed
}

}  // namespace platform
