// platform/interrupts.cpp — the timer's ticks, the interrupt controller and the vector table,
// delivery at safe points in time order, the waits that sleep in the backend, and the clock.
#include "platform/machine.h"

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
    std::int64_t tick = machine.nextTickAt;
    return tick > now && tick < deadline ? tick : deadline;
}

bool SleepingThroughTicks() { return machine.wait.deferQuietTicks && !machine.wait.ticksWake; }

// Tick k falls at floor(k * 65536e9 / 1193182) ns: the next one from this one by the whole
// step and the remainder carried, exactly, without dividing (a game that idled for an hour
// has 65,000 ticks to deliver when it wakes).
constexpr std::int64_t kTickNumerator = 65536 * kNsPerSecond;
constexpr std::int64_t kTickStep = kTickNumerator / kPitHz, kTickRest = kTickNumerator % kPitHz;

void NextTick() {
    ++machine.nextTick;
    machine.nextTickAt += kTickStep;
    machine.tickRemainder += kTickRest;
    if (machine.tickRemainder >= kPitHz) {
        machine.tickRemainder -= kPitHz;
        ++machine.nextTickAt;
    }
}

// A tick delivered after an input wait is watched: one whose handler made no call into the PC
// (it chained to the BIOS and returned) changed nothing, and the ticks after it may wait.
void RunTick() {
    NextTick();
    bool watched = machine.wait.watchingTicks;
    std::uint64_t calls = machine.wait.calls, version = machine.screenVersion;
    unsigned hz = machine.speakerHz;
    RunHandler(kTimerVector);
    if (!watched) return;
    machine.wait.ticksWake = calls != machine.wait.calls || version != machine.screenVersion ||
                             hz != machine.speakerHz;
}

// Everything due after a wait; its ticks watched when it was a wait for input.
void DeliverAfterWait(bool watchTicks) {
    bool outer = machine.wait.watchingTicks;
    machine.wait.watchingTicks = watchTicks;
    DeliverInterrupts();
    machine.wait.watchingTicks = outer;
}

}  // namespace

std::int64_t TickTime(std::int64_t k) {
    return static_cast<std::int64_t>(static_cast<__int128>(k) * 65536 * kNsPerSecond / kPitHz);
}

// The clock is read again only once the ticks due by the last reading are all delivered: a
// game woken after an hour's quiet has 65,000 of them, and time only goes forward.
void DeliverInterrupts() {
    std::int64_t seen = backend.now();
    while (machine.interruptsEnabled && !machine.inService) {
        std::int64_t tick = machine.nextTickAt;
        if (tick > seen) seen = backend.now();
        bool tickDue = tick <= seen;
        if (KeyComesFirst(tickDue, tick)) {
            LatchNextKey();
            machine.wait.ticksWake = true;  // the key may be one a tick acts on (F12)
            RunHandler(kKeyboardVector);
        } else if (tickDue) {
            RunTick();
        } else {
            return;
        }
    }
}

void Sleep(std::int64_t deadline, bool wakeOnInput) {
    ++machine.wait.sleeps;
    machine.wait.sleeping = true;
    backend.waitUntil(deadline, wakeOnInput);
    machine.wait.sleeping = false;
    if (tap.slept) tap.slept(deadline, backend.now());
}

void SetTickDeferral(bool on) { machine.wait.deferQuietTicks = on; }

// The game waits: sleep until something could change what it sees. A poll answers as things
// stood when it was made; the sleep that follows it shows in the next one. An input loop looks
// at nothing a retrace changes, so unless it polled the retrace too it sleeps past its edges;
// ticks that would change nothing wake nobody (see WaitRule).
void Block(bool wakeOnInput) {
    ++machine.wait.buttonChances;  // the game had its chance to look at the buttons
    if (wakeOnInput) HonourQuitRequest();  // the game waits for the player: no save is under way
    std::int64_t t = backend.now();
    bool edges = !wakeOnInput || machine.wait.pollsAskedRetrace || !machine.wait.deferQuietTicks;
    std::int64_t deadline = edges ? NextRetraceEdge(t) : kNever;
    if (!SleepingThroughTicks()) deadline = UntilTick(t, deadline);
    if (wakeOnInput) ++machine.wait.inputWaits;
    machine.wait.waitingForInput = wakeOnInput;
    Sleep(deadline, wakeOnInput);
    machine.wait.waitingForInput = false;
    machine.wait.samePolls = 0;  // what woke us is seen by the next polls, without another sleep
    machine.wait.pollsAskedRetrace = false;
    DeliverAfterWait(wakeOnInput);
}

// On virtual time, a loop that asks for the retrace and nothing else (this poll one call after
// the last, the same answer) gets the same answer until the PC would block, unless an edge, a
// tick or a key comes first: those polls are counted, their time charged, instead of made.
void SkipRepeatedRetracePolls(bool same, std::int64_t now) {
    bool loop = machine.wait.calls == machine.wait.lastRetraceCall + 1;
    machine.wait.lastRetraceCall = machine.wait.calls;
    int left = kStreakToBlock - 1 - machine.wait.samePolls;  // polls before the one that blocks
    if (!same || !loop || backend.callCost == 0 || left <= 0 || machine.pendingCount > 0) return;
    std::int64_t end = now + left * backend.callCost;
    if (end >= NextRetraceEdge(now) || end >= machine.nextTickAt) return;
    for (int i = 0; i < left; ++i) backend.chargeCall();
    machine.wait.calls += left;
    machine.wait.lastRetraceCall = machine.wait.calls;
    machine.wait.samePolls += left;
    machine.wait.pollsAskedRetrace = true;
}

void Polled(std::uint16_t& last, std::uint16_t answer, bool wakeOnInput) {
    if (answer == last) {
        if (!wakeOnInput) machine.wait.pollsAskedRetrace = true;
        if (++machine.wait.samePolls >= kStreakToBlock) Block(wakeOnInput);
    } else {
        machine.wait.samePolls = 0;
        machine.wait.pollsAskedRetrace = false;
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
    machine.wait.halted = true;
    Block(true);
    machine.wait.halted = false;
}

// ---- platform.h: time -----------------------------------------------------------------------

void WaitMs(unsigned ms) {
    std::int64_t now = EnterCall(), deadline = now + static_cast<std::int64_t>(ms) * 1'000'000;
    ++machine.wait.buttonChances;
    while (now < deadline) {
        Sleep(SleepingThroughTicks() ? deadline : UntilTick(now, deadline), false);
        DeliverAfterWait(false);
        now = backend.now();
    }
}

std::uint32_t TimeOfDay() {
    EnterCall();
    return machine.timeOfDay;
}

void SetTimeOfDay(std::uint32_t value) { machine.timeOfDay = value; }

std::uint32_t BiosTickCount() { return static_cast<std::uint32_t>(machine.nextTick - 1); }

// The clocks since power-on, less the ticks counted: a tick that is due but not yet counted
// (delivery held off) holds the counter at its last clock, so the reading never goes back.
void ReadTimer(std::uint32_t& ticks, std::uint16_t& clocks) {
    std::int64_t now = SafePoint();
    std::int64_t counted = machine.nextTick - 1;
    auto total = static_cast<std::int64_t>(static_cast<__int128>(now) * kPitHz / kNsPerSecond);
    std::int64_t into = total - counted * kClocksPerTick;
    ticks = static_cast<std::uint32_t>(counted);
    clocks = static_cast<std::uint16_t>(into < 0 ? 0 : into >= kClocksPerTick ? kClocksPerTick - 1 : into);
}

}  // namespace platform
