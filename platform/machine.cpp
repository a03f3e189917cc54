// platform/machine.cpp — the PC as a whole: its one record, the backend under it, power-on,
// the safe point every call into a device starts with, and the end of the process.
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

Machine machine;
Backend backend;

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
    ++machine.calls;
    std::int64_t now = backend.charge();
    if (machine.pendingCount == 0 && machine.nextTickAt > now) return now;  // nothing due
    DeliverInterrupts();
    return backend.now();  // the handlers took their time
}

std::int64_t EnterCall() {
    std::int64_t now = SafePoint();
    machine.pollStreak = 0;
    machine.streakSawRetrace = false;
    return now;
}

void ExitProcess(int code) {
    if (backend.exitProcess) backend.exitProcess(code);
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace platform
