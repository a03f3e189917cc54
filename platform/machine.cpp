// platform/machine.cpp — the emulated PC: VGA, DAC, retrace, interrupts, keyboard, mouse,
// speaker and clock, written once for every backend.
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

std::uint8_t vga[kScreenBytes];
Machine machine;
Backend backend;

namespace {

// Identical input answers in a row before the machine lets the backend block: a wait loop
// polls keyboard and both buttons, so two quiet rounds of it mean the game is waiting.
constexpr int kStreakToBlock = 6;

std::int64_t Now() { return backend.now(); }

// A safe point: the call's cost, then every interrupt that is due.
void Enter() {
    backend.charge();
    DeliverInterrupts();
}

void NotPolling() { machine.pollStreak = 0; }

std::int64_t RetraceIndexAt(std::int64_t t) {  // the last retrace that started at or before t
    auto k = static_cast<std::int64_t>(static_cast<__int128>(t) * 70086 / 1'000'000'000'000LL);
    if (RetraceStart(k + 1) <= t) ++k;  // the starts are rounded down: t may sit on one
    return k;
}

bool RetraceAt(std::int64_t t) { return t < RetraceStart(RetraceIndexAt(t)) + kRetraceNs; }

std::int64_t NextRetraceEdge(std::int64_t t) {
    std::int64_t k = RetraceIndexAt(t);
    std::int64_t end = RetraceStart(k) + kRetraceNs;
    return t < end ? end : RetraceStart(k + 1);
}

// The game waits: sleep until something could change what it sees. A poll answers as things
// stood when it was made; the sleep that follows it shows in the next one.
void Block(bool wakeOnInput) {
    std::int64_t t = Now();
    std::int64_t deadline = NextRetraceEdge(t);
    std::int64_t tick = TickTime(machine.nextTick);
    if (tick > t && tick < deadline) deadline = tick;  // a tick held off by a handler can't wake us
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

void RunHandler(std::uint8_t vector) {
    bool enabled = machine.interruptsEnabled, service = machine.inService;
    machine.interruptsEnabled = false;
    machine.inService = true;
    if (InterruptHandler h = machine.vectors[vector]) h();
    machine.interruptsEnabled = enabled;
    machine.inService = service;
}

// The classic INT 16h read skips words that only the enhanced services return.
void SkipEnhancedOnly() {
    while (machine.biosHead != machine.biosTail && machine.biosEnhanced[machine.biosHead])
        machine.biosHead = (machine.biosHead + 1) % Machine::kBiosSlots;
}

bool BiosWordWaiting() {
    SkipEnhancedOnly();
    return machine.biosHead != machine.biosTail;
}

void BiosPush(std::uint16_t word, bool enhanced) {
    int next = (machine.biosTail + 1) % Machine::kBiosSlots;
    if (next == machine.biosHead) return;  // full: the BIOS beeps and drops the key
    machine.bios[machine.biosTail] = word;
    machine.biosEnhanced[machine.biosTail] = enhanced;
    machine.biosTail = next;
}

void SetDefaultDac(std::uint8_t mode) {
    auto& d = machine.dac;
    d.fill(0);
    // Entries 0..63: the EGA colours (rgbRGB bits) that text mode shows through the DAC.
    for (int i = 0; i < 64; ++i) {
        d[3 * i + 0] = static_cast<std::uint8_t>((i & 4 ? 42 : 0) + (i & 32 ? 21 : 0));
        d[3 * i + 1] = static_cast<std::uint8_t>((i & 2 ? 42 : 0) + (i & 16 ? 21 : 0));
        d[3 * i + 2] = static_cast<std::uint8_t>((i & 1 ? 42 : 0) + (i & 8 ? 21 : 0));
    }
    if (mode == 0x13) {  // mode 13h: the 16 CGA colours, a grey ramp, then colour ramps
        static const std::uint8_t cga[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
        std::array<std::uint8_t, 768> ega = d;
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c) d[3 * i + c] = ega[3 * cga[i] + c];
        for (int i = 16; i < 32; ++i)
            for (int c = 0; c < 3; ++c) d[3 * i + c] = static_cast<std::uint8_t>((i - 16) * 4 + 3);
        for (int i = 32; i < 256; ++i) {
            d[3 * i + 0] = static_cast<std::uint8_t>((i * 7) & 63);
            d[3 * i + 1] = static_cast<std::uint8_t>((i * 13) & 63);
            d[3 * i + 2] = static_cast<std::uint8_t>((i * 29) & 63);
        }
    }
    ++machine.screenVersion;
}

void ClampMouse() {
    auto& m = machine;
    if (m.mouseX < m.xMin) m.mouseX = m.xMin;
    if (m.mouseX > m.xMax) m.mouseX = m.xMax;
    if (m.mouseY < m.yMin) m.mouseY = m.yMin;
    if (m.mouseY > m.yMax) m.mouseY = m.yMax;
}

}  // namespace

std::int64_t TickTime(std::int64_t k) {
    return static_cast<std::int64_t>(static_cast<__int128>(k) * 65536 * kNsPerSecond / kPitHz);
}

std::int64_t RetraceStart(std::int64_t k) {
    return static_cast<std::int64_t>(static_cast<__int128>(k) * 1'000'000'000'000LL / 70086);
}

void UseBackend(const Backend& b) { backend = b; }

void ResetMachine() {
    Backend keep = backend;
    machine = Machine{};
    backend = keep;
    std::memset(vga, 0, sizeof vga);
    machine.vectors[kTimerVector] = BiosTimerHandler;
    machine.vectors[kBreakVector] = BiosBreakHandler;
    machine.vectors[kKeyboardVector] = BiosKeyboardHandler;
    machine.mouseX = 320;
    machine.mouseY = 100;
    SetDefaultDac(0x03);
}

void DeliverInterrupts() {
    while (machine.interruptsEnabled && !machine.inService) {
        std::int64_t t = Now();
        std::int64_t tick = TickTime(machine.nextTick);
        bool tickDue = tick <= t;
        bool keyDue = machine.pendingCount > 0;
        if (!tickDue && !keyDue) return;
        if (keyDue && (!tickDue || machine.pendingKeys[machine.pendingHead].at <= tick)) {
            machine.currentKey = machine.pendingKeys[machine.pendingHead];
            machine.pendingHead = (machine.pendingHead + 1) % Machine::kPendingKeys;
            --machine.pendingCount;
            machine.port60 = machine.currentKey.code;
            RunHandler(kKeyboardVector);
        } else {
            ++machine.nextTick;
            RunHandler(kTimerVector);
        }
    }
}

// ---- BIOS defaults -----------------------------------------------------------------------

void BiosTimerHandler() {}
void BiosBreakHandler() {}

void BiosKeyboardHandler() {
    const KeyEvent& k = machine.currentKey;
    if (k.ctrlBreak) {
        CallInterrupt(machine.vectors[kBreakVector]);
        BiosPush(3, false);
    } else if (k.queues) {
        BiosPush(static_cast<std::uint16_t>(k.biosScan << 8 | k.biosChar), k.enhancedOnly);
    }
    EndOfInterrupt();
}

// ---- Host input --------------------------------------------------------------------------

void PostKey(const KeyEvent& event) {
    if (machine.pendingCount == Machine::kPendingKeys) return;  // the controller overruns
    KeyEvent e = event;
    e.at = Now();
    int slot = (machine.pendingHead + machine.pendingCount) % Machine::kPendingKeys;
    machine.pendingKeys[slot] = e;
    ++machine.pendingCount;
}

void SetMousePosition(int pixelX, int pixelY) {
    if (!machine.mouseInstalled) return;
    machine.mouseX = static_cast<std::int16_t>(2 * pixelX);
    machine.mouseY = static_cast<std::int16_t>(pixelY);
    ClampMouse();
    ++machine.screenVersion;
}

void SetMouseButtons(std::uint16_t buttons) {
    if (machine.mouseInstalled) machine.mouseButtons = buttons;
}
void SetMouseInstalled(bool installed) {
    machine.mouseInstalled = installed;
    if (!installed) machine.mouseButtons = 0;
}
void SetHasVga(bool hasVga) { machine.hasVga = hasVga; }
void SetTimeOfDay(std::uint32_t value) { machine.timeOfDay = value; }

// ---- What the machine shows --------------------------------------------------------------

bool PointerVisible() { return machine.mouseInstalled && machine.showCount == 0; }

std::uint8_t DacTo8Bit(std::uint8_t v) { return static_cast<std::uint8_t>((v & 63) * 255 / 63); }

void ScreenToRgb(std::uint8_t* rgb) {
    for (int i = 0; i < kScreenBytes; ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = DacTo8Bit(machine.dac[3 * vga[i] + c]);
}

int BiosQueueLength() {
    return (machine.biosTail - machine.biosHead + Machine::kBiosSlots) % Machine::kBiosSlots;
}

bool InputPending() {
    return machine.pendingCount > 0 || BiosWordWaiting() || machine.pendingScan >= 0 ||
           machine.mouseButtons != 0;
}

bool KeysWaiting() {
    if (machine.pendingCount > 0 || machine.pendingScan >= 0) return true;
    for (int i = machine.biosHead; i != machine.biosTail; i = (i + 1) % Machine::kBiosSlots)
        if (!machine.biosEnhanced[i]) return true;
    return false;
}

// ---- platform.h: video -------------------------------------------------------------------

std::uint8_t ReadDisplayCombination() {
    Enter();
    NotPolling();
    return machine.hasVga ? 0x1A : 0x00;
}

void SetVideoMode(std::uint8_t mode) {
    Enter();
    NotPolling();
    machine.videoMode = mode;
    std::memset(vga, 0, sizeof vga);
    SetDefaultDac(mode);
    if (backend.videoMode) backend.videoMode(mode);
}

bool InVerticalRetrace() {
    Enter();
    bool answer = RetraceAt(Now());
    Polled(machine.lastRetraceAnswer, answer, false);
    return answer;  // as it was when asked: the wait after it shows in the next poll
}

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    Enter();
    NotPolling();
    machine.dac[3 * index + 0] = red & 63;
    machine.dac[3 * index + 1] = green & 63;
    machine.dac[3 * index + 2] = blue & 63;
    ++machine.screenVersion;
}

void WriteDac(const std::uint8_t* bytes768) {
    Enter();
    NotPolling();
    for (int i = 0; i < 768; ++i) machine.dac[i] = bytes768[i] & 63;
    ++machine.screenVersion;
}

void ReadDac(std::uint8_t* bytes768) {
    Enter();
    NotPolling();
    std::memcpy(bytes768, machine.dac.data(), 768);
}

// ---- platform.h: keyboard ----------------------------------------------------------------

bool KeyAvailable() {
    Enter();
    bool answer = machine.pendingScan >= 0 || BiosWordWaiting();
    Polled(machine.lastKeyAnswer, answer, true);
    return answer;
}

std::uint8_t ReadKeyByte() {
    Enter();
    NotPolling();
    if (machine.pendingScan >= 0) {
        auto scan = static_cast<std::uint8_t>(machine.pendingScan);
        machine.pendingScan = -1;
        return scan;
    }
    while (!BiosWordWaiting()) Block(true);
    std::uint16_t word = machine.bios[machine.biosHead];
    machine.biosHead = (machine.biosHead + 1) % Machine::kBiosSlots;
    auto ch = static_cast<std::uint8_t>(word & 0xFF);
    if (ch == 0) machine.pendingScan = word >> 8;
    return ch;
}

std::uint8_t ReadKeyboardPort() { return machine.port60; }

// ---- platform.h: interrupts --------------------------------------------------------------

InterruptHandler GetIntVector(std::uint8_t vector) {
    Enter();
    return machine.vectors[vector];
}

void SetIntVector(std::uint8_t vector, InterruptHandler handler) {
    Enter();
    NotPolling();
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
    Enter();
    NotPolling();
    machine.halted = true;
    Block(true);
    machine.halted = false;
}

// ---- platform.h: mouse driver ------------------------------------------------------------

std::uint16_t MouseReset() {
    Enter();
    NotPolling();
    if (!machine.mouseInstalled) return 0x0000;
    machine.showCount = -1;
    machine.xMin = 0;
    machine.xMax = 639;
    machine.yMin = 0;
    machine.yMax = 199;
    machine.mouseX = 320;
    machine.mouseY = 100;
    ++machine.screenVersion;
    return 0xFFFF;
}

void MouseShowPointer() {
    Enter();
    NotPolling();
    if (machine.mouseInstalled && machine.showCount < 0) ++machine.showCount;
    ++machine.screenVersion;
}

void MouseHidePointer() {
    Enter();
    NotPolling();
    if (machine.mouseInstalled) --machine.showCount;
    ++machine.screenVersion;
}

void MouseGetState(std::int16_t& x, std::int16_t& y, std::uint16_t& buttons) {
    Enter();
    if (!machine.mouseInstalled) {
        NotPolling();
        return;
    }
    x = machine.mouseX;
    y = machine.mouseY;
    buttons = machine.mouseButtons;
    Polled(machine.lastMouseAnswer, buttons, true);
}

void MouseSetHorizontalLimits(std::int16_t min, std::int16_t max) {
    Enter();
    NotPolling();
    if (!machine.mouseInstalled) return;
    if (min > max) std::swap(min, max);
    machine.xMin = min;
    machine.xMax = max;
    ClampMouse();
}

void MouseSetVerticalLimits(std::int16_t min, std::int16_t max) {
    Enter();
    NotPolling();
    if (!machine.mouseInstalled) return;
    if (min > max) std::swap(min, max);
    machine.yMin = min;
    machine.yMax = max;
    ClampMouse();
}

void MouseSetPointerShape(std::int16_t hotX, std::int16_t hotY, const std::uint16_t masks[32]) {
    Enter();
    NotPolling();
    if (!machine.mouseInstalled) return;
    machine.hotX = hotX;
    machine.hotY = hotY;
    std::memcpy(machine.pointerMasks, masks, sizeof machine.pointerMasks);
    ++machine.screenVersion;
}

// ---- platform.h: speaker and time --------------------------------------------------------

void SpeakerTone(unsigned hertz) {
    Enter();
    NotPolling();
    if (hertz <= 18) return;
    unsigned divisor = kPitHz / hertz;
    unsigned exact = (kPitHz + divisor / 2) / divisor;  // what the PIT really sounds, rounded
    if (exact == machine.speakerHz) return;
    machine.speakerHz = exact;
    if (backend.speaker) backend.speaker(Now(), exact);
}

void SpeakerOff() {
    Enter();
    NotPolling();
    if (machine.speakerHz == 0) return;
    machine.speakerHz = 0;
    if (backend.speaker) backend.speaker(Now(), 0);
}

void WaitMs(unsigned ms) {
    Enter();
    NotPolling();
    std::int64_t deadline = Now() + static_cast<std::int64_t>(ms) * 1'000'000;
    while (Now() < deadline) {
        std::int64_t until = deadline;
        std::int64_t tick = TickTime(machine.nextTick);
        if (tick > Now() && tick < until) until = tick;
        backend.waitUntil(until, false);
        DeliverInterrupts();
    }
}

std::uint32_t TimeOfDay() {
    Enter();
    NotPolling();
    return machine.timeOfDay;
}

// ---- platform.h: console and process -----------------------------------------------------

void ConsoleWriteLine(std::string_view line) {
    Enter();
    NotPolling();
    if (backend.console) backend.console(line);
}

void ExitProcess(int code) {
    if (backend.exitProcess) backend.exitProcess(code);
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace platform
