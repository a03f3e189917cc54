// platform/machine.h — the emulated PC's state and its host side, shared by every backend.
// The game never includes this; backends, the script runner and tests do.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace platform {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::uint32_t kPitHz = 1193182;

// Tick k of the 18.2065 Hz timer and the start of retrace k of the 70.086 Hz display,
// in nanoseconds from power-on: exact integer formulas, so nothing drifts or is lost.
std::int64_t TickTime(std::int64_t k);
std::int64_t RetraceStart(std::int64_t k);
constexpr std::int64_t kRetraceNs = 1'430'000;  // vertical blanking, bit 3 of 3DAh set

// One key event as the keyboard controller and the BIOS see it.
struct KeyEvent {
    std::int64_t at = 0;             // when it was typed; set by PostKey
    std::uint8_t code = 0;           // the byte at port 60h (make, or break with bit 7)
    std::uint8_t biosChar = 0;       // what the BIOS handler queues: character byte ...
    std::uint8_t biosScan = 0;       // ... and scan code; both 0 for a code that queues nothing
    bool queues = false;             // a make code that puts a word into the BIOS queue
    bool enhancedOnly = false;       // F11, F12: in the buffer, but the classic read skips them
    bool ctrlBreak = false;          // Ctrl-Break: the BIOS raises vector 1Bh
};

// The host side a backend supplies. All times are nanoseconds on the backend's clock.
struct Backend {
    std::int64_t (*now)();
    void (*charge)();  // called at every platform call: headless time moves by one call's cost
    // Block until `deadline` or, when wakeOnInput, until host input arrives earlier.
    void (*waitUntil)(std::int64_t deadline, bool wakeOnInput);
    void (*speaker)(std::int64_t at, unsigned hertz);  // 0 = off; hertz already PIT-exact
    void (*console)(std::string_view line);
    void (*videoMode)(std::uint8_t mode);
    void (*exitProcess)(int code);  // last words before the process ends; may be null
};

// Everything the PC holds. One global record, as the machine is one.
struct Machine {
    std::array<std::uint8_t, 768> dac{};
    std::uint8_t videoMode = 0x03;
    bool hasVga = true;

    // Interrupt delivery.
    InterruptHandler vectors[256]{};
    bool interruptsEnabled = true;
    bool inService = false;
    std::int64_t nextTick = 1;           // index of the next tick to deliver
    static constexpr int kPendingKeys = 64;
    KeyEvent pendingKeys[kPendingKeys]{};  // typed, not yet delivered through vector 09h
    int pendingHead = 0, pendingCount = 0;
    KeyEvent currentKey{};               // the event whose code sits at port 60h
    std::uint8_t port60 = 0;

    // BIOS keyboard buffer: 16 words, one always free, as the BIOS keeps it.
    static constexpr int kBiosSlots = 16;
    std::uint16_t bios[kBiosSlots]{};    // scan << 8 | char
    bool biosEnhanced[kBiosSlots]{};
    int biosHead = 0, biosTail = 0;
    int pendingScan = -1;                // the scan code ReadKeyByte gives after a 0

    // Mouse driver.
    bool mouseInstalled = true;
    std::int16_t mouseX = 0, mouseY = 0;  // driver units (x doubled)
    std::uint16_t mouseButtons = 0;
    int showCount = -1;
    std::int16_t xMin = 0, xMax = 639, yMin = 0, yMax = 199;
    std::int16_t hotX = 0, hotY = 0;
    std::uint16_t pointerMasks[32]{};

    // Speaker.
    unsigned speakerHz = 0;

    // Polling: identical input answers in a row mean the game waits; then the backend blocks.
    int pollStreak = 0;
    std::uint16_t lastKeyAnswer = 0xFFFF, lastMouseAnswer = 0xFFFF, lastRetraceAnswer = 0xFFFF;
    std::uint64_t waits = 0;             // times the game blocked waiting for input
    bool halted = false;                 // in hlt: waiting for an interrupt, not for keys
    std::uint32_t timeOfDay = 0;
    std::uint64_t screenVersion = 0;     // bumped by DAC writes, mode and pointer changes
};

extern Machine machine;
extern Backend backend;

void UseBackend(const Backend& b);
void ResetMachine();  // power-on state: vectors to the BIOS defaults, queues empty, mouse reset

// Host input.
void PostKey(const KeyEvent& event);       // delivered through vector 09h at the next safe point
void SetMousePosition(int pixelX, int pixelY);  // screen pixel; the driver's limits clamp it
void SetMouseButtons(std::uint16_t buttons);
void SetMouseInstalled(bool installed);
void SetHasVga(bool hasVga);
void SetTimeOfDay(std::uint32_t value);

// What the machine shows.
bool PointerVisible();
void ScreenToRgb(std::uint8_t* rgb);  // 320x200x3 through the DAC, v*255/63, no pointer
std::uint8_t DacTo8Bit(std::uint8_t v);
int BiosQueueLength();  // words waiting, the skipped enhanced ones included
bool InputPending();    // keys typed but not yet read, or a button held
bool KeysWaiting();     // keys typed that the game's classic reads have yet to see

// The 1Ch, 1Bh and 09h handlers a PC boots with.
void BiosTimerHandler();
void BiosBreakHandler();
void BiosKeyboardHandler();

void DeliverInterrupts();    // at a safe point: every due tick and pending key, in time order

}  // namespace platform
