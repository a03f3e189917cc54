// platform/interrupts.cpp — the timer's ticks, the interrupt controller and the vector table,
// delivery at safe points in time order, the waits that sleep in the backend, and the clock.
#include <ctime>

#include "platform/machine.h"
#include "platform/quit.h"

namespace platform {

namespace {

// Identical input answers in a row before the machine lets the backend block: a wait loop
// polls keyboard and both buttons, so two quiet rounds of it mean the game is waiting.
constexpr int kStreakToBlock = 6;

void RunHandler(std::uint8_t vector) {
    bool enabled = machine.interruptsEnabled, service = machine.inService;
    machine.interruptsEnabled = false;
    machine.inService = true;
    if (InterruptHandler h = machine.vectors[vector]) h();
    machine.interruptsEnabled = enabled;
    machine.inService = service;
}

// A key typed before the next tick falls due goes first; a tick and a key at the same moment
// go in the order they were made.
bool KeyComesFirst(bool tickDue, std::int64_t tick) {
    if (machine.pendingCount == 0) return false;
    return !tickDue || machine.pendingKeys[machine.pendingHead].at <= tick;
}

// The next tick that could wake the game, if it falls before `deadline`: one held off by a
// handler already lies in the past and cannot.
std::int64_t UntilTick(std::int64_t now, std::int64_t deadline) {
    std::int64_t tick = TickTime(machine.nextTick);
    return tick > now && tick < deadline ? tick : deadline;
}

}  // namespace

std::int64_t TickTime(std::int64_t k) {
    return static_cast<std::int64_t>(static_cast<__int128>(k) * 65536 * kNsPerSecond / kPitHz);
}

void DeliverInterrupts() {
    while (machine.interruptsEnabled && !machine.inService) {
        std::int64_t tick = TickTime(machine.nextTick);
        bool tickDue = tick <= backend.now();
        if (KeyComesFirst(tickDue, tick)) {
            LatchNextKey();
            RunHandler(kKeyboardVector);
        } else if (tickDue) {
            ++machine.nextTick;
            RunHandler(kTimerVector);
        } else {
            return;
        }
    }
}

// The game waits: sleep until something could change what it sees. A poll answers as things
// stood when it was made; the sleep that follows it shows in the next one.
void Block(bool wakeOnInput) {
    if (wakeOnInput) HonourQuitRequest();  // the game waits for the player: no save is under way
    std::int64_t t = backend.now();
    std::int64_t deadline = UntilTick(t, NextRetraceEdge(t));
    if (wakeOnInput) ++machine.waits;
    backend.waitUntil(deadline, wakeOnInput);
    machine.pollStreak = 0;  // what woke us is seen by the next polls, without another sleep
    DeliverInterrupts();
}

void Polled(std::uint16_t& last, std::uint16_t answer, bool wakeOnInput) {
    if (answer == last) {
        if (++machine.pollStreak >= kStreakToBlock) Block(wakeOnInput);
    } else {
        machine.pollStreak = 0;
    }
    last = answer;
}

// ---- BIOS defaults --------------------------------------------------------------------------

void BiosTimerHandler() {}
void BiosBreakHandler() {}

void RestoreBiosVectors() {
    machine.vectors[kTimerVector] = BiosTimerHandler;
    machine.vectors[kBreakVector] = BiosBreakHandler;
    machine.vectors[kKeyboardVector] = BiosKeyboardHandler;
}

// ---- platform.h: interrupts -----------------------------------------------------------------

InterruptHandler GetIntVector(std::uint8_t vector) {
    SafePoint();
    return machine.vectors[vector];
}

void SetIntVector(std::uint8_t vector, InterruptHandler handler) {
    EnterCall();
    machine.vectors[vector] = handler;
}

void CallInterrupt(InterruptHandler handler) {
    bool enabled = machine.interruptsEnabled;  // pushf ... iret restores the flag
    machine.interruptsEnabled = false;
    if (handler) handler();
    machine.interruptsEnabled = enabled;
}

void EnableInterrupts() {
    machine.interruptsEnabled = true;
    DeliverInterrupts();
}

void EndOfInterrupt() {
    machine.inService = false;
    DeliverInterrupts();
}

void Halt() {
    EnterCall();
    machine.halted = true;
    Block(true);
    machine.halted = false;
}

// ---- platform.h: time -----------------------------------------------------------------------

void WaitMs(unsigned ms) {
    EnterCall();
    std::int64_t deadline = backend.now() + static_cast<std::int64_t>(ms) * 1'000'000;
    while (backend.now() < deadline) {
        backend.waitUntil(UntilTick(backend.now(), deadline), false);
        DeliverInterrupts();
    }
}

std::uint32_t TimeOfDay() {
    EnterCall();
    return machine.timeOfDay;
}

void SetTimeOfDay(std::uint32_t value) { machine.timeOfDay = value; }

// The DOS clock as INT 21h AH=2Ch gives it: hours, minutes, seconds, hundredths.
std::uint32_t HostTimeOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    return static_cast<std::uint32_t>(local.tm_hour << 24 | local.tm_min << 16 | local.tm_sec << 8 |
                                      static_cast<int>(ts.tv_nsec / 10'000'000));
}

}  // namespace platform
