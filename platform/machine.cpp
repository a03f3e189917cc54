// platform/machine.cpp — the PC as a whole: its one record, the backend under it, power-on,
// the safe point every call into a device starts with, and the end of the process, from
// inside (ExitProcess) or from outside (a quit request honoured where the game waits).
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

Machine machine;
Backend backend;
InputTap tap;

namespace {

// The host's request to end, kept apart from the PC's record: power-on does not take it back.
int quitCode = -1;
const char* quitMessage = nullptr;

}  // namespace

void UseBackend(const Backend& b) { backend = b; }

void ResetMachine() {
    Backend keep = backend;
    machine = Machine{};
    backend = keep;
    std::memset(vga, 0, sizeof vga);
    std::memset(machine.text, ' ', sizeof machine.text);
    machine.vectors[kTimerVector] = BiosTimerHandler;
    machine.vectors[kBreakVector] = BiosBreakHandler;
    machine.vectors[kKeyboardVector] = BiosKeyboardHandler;
    machine.mouseX = 320;
    machine.mouseY = 100;
    machine.nextTickAt = TickTime(machine.nextTick);
    machine.tickRemainder = machine.nextTick * 65536 * kNsPerSecond % kPitHz;
    SetDefaultDac(0x03);
}

void SetHasVga(bool hasVga) { machine.hasVga = hasVga; }

// A poll leaves the run of identical answers to Polled; most other calls end it, after the
// handlers they delivered, which may have polled themselves.
std::int64_t SafePoint() {
    ++machine.wait.calls;
    if (backend.atCall) backend.atCall();
    std::int64_t now = backend.chargeCall ? backend.chargeCall() : backend.now();
    if (machine.pendingCount == 0 && machine.nextTickAt > now) return now;  // nothing due
    DeliverInterrupts();
    return backend.now();  // the handlers took their time
}

std::int64_t EnterCall() {
    std::int64_t now = SafePoint();
    machine.wait.samePolls = 0;
    machine.wait.pollsAskedRetrace = false;
    return now;
}

void ExitProcess(int code) {
    if (backend.exitProcess) backend.exitProcess(code);
    std::fflush(stdout);
    std::exit(code);
}

void RequestQuit(int code, const char* message) {
    if (code <= quitCode) return;
    quitCode = code;
    quitMessage = message;
}

bool QuitRequested() { return quitCode >= 0 || QuitSignalled(); }

void HonourQuitRequest() {
    if (!QuitRequested()) return;
    int code = quitCode < 0 ? 0 : quitCode;
    if (tap.quit) tap.quit(code);
    RestoreBiosVectors();
    if (machine.speakerHz != 0) {
        machine.speakerHz = 0;
        if (backend.speaker) backend.speaker(backend.now(), 0);
    }
    if (quitMessage) std::fprintf(stderr, "%s\n", quitMessage);
    if (backend.exitProcess) backend.exitProcess(code);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // from the middle of the game: nothing of it is unwound or destroyed
}

void HostNotice(std::string_view line) {
    std::string whole = "tessarin: " + std::string(line);
    if (backend.notice) backend.notice(whole);
    else std::fprintf(stderr, "%s\n", whole.c_str());
}

}  // namespace platform
