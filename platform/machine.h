// platform/machine.h — the emulated PC's one record, which its devices share (a file each:
// vga, keyboard and keytables, interrupts, mouse, speaker; the DOS files in os/), and its host
// side: the Backend record a backend supplies, and the calls that feed the PC input and show
// what it shows. The game never includes this; backends, the host layer, the script runner and
// tests do.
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

// One byte from the keyboard, with what the host's layout types on that key.
constexpr std::int16_t kTypedByTable = -1;  // no host layout: the BIOS's own US tables decide
constexpr std::int16_t kTypedNothing = -2;  // the host's layout types nothing the game can show
struct KeyEvent {
    std::int64_t at = 0;                 // when it was typed; set by PostKey
    std::uint8_t code = 0;               // the byte at port 60h: make, break (bit 7), E0 or E1
    std::int16_t typed = kTypedByTable;  // with a make code: else 0..255, in code page 866
};

constexpr std::int64_t kNever = INT64_MAX;  // a wait with no deadline: only input ends it

// The host side a backend supplies. All times are nanoseconds on the backend's clock.
//
// How the PC waits: the machine decides when the game is waiting and until when (Block, WaitMs,
// Halt), the backend only sleeps. An input wait's deadline is kNever while every tick that falls
// due would change nothing: the backend then sleeps until host input, or a deadline of its own
// (a held mouse release, letting the sound device go), and returns; the machine delivers the
// ticks that fell due meanwhile, in order, before the input that woke it. A backend adds no
// wake-ups of its own beyond those, so an idle game costs the host nothing.
struct Backend {
    std::int64_t (*now)() = nullptr;  // the clock
    // Virtual time: the clock moves on by one call's cost (callCost) and the time after it is
    // given. Null on a host's clock, where a call takes the time it really takes.
    std::int64_t (*chargeCall)() = nullptr;
    // At every call into the PC, before its interrupts are delivered: the host layer brings in
    // what the host has seen meanwhile (see platform/host/input.h). Null: no host input.
    void (*atCall)() = nullptr;
    // Block until `deadline` (kNever: none) or, when wakeOnInput, until host input arrives
    // earlier. The backend may show the picture first, when that cannot make it late.
    void (*waitUntil)(std::int64_t deadline, bool wakeOnInput) = nullptr;
    void (*speaker)(std::int64_t at, unsigned hertz) = nullptr;  // 0 = off; hertz PIT-exact
    void (*console)(std::string_view line) = nullptr;  // a console line, for standard output
    void (*videoMode)(std::uint8_t mode) = nullptr;    // may be null
    void (*exitProcess)(int code) = nullptr;  // last words before the process ends; may be null
    // Where other programs see the files only through a store of the host's own (the browser's
    // IndexedDB): lockFiles waits at most waitMs for the store's lock, then reads the files back
    // from the store; unlockFiles lets the lock go; keepFiles writes the files to the store and
    // returns once the store has them. False on failure. Null where the files are the host's own.
    bool (*lockFiles)(unsigned waitMs) = nullptr;
    void (*unlockFiles)() = nullptr;
    bool (*keepFiles)() = nullptr;
    // A line for the player from the host (HostNotice), "tessarin: " and all. Null: standard error.
    void (*notice)(std::string_view line) = nullptr;
    // Virtual time: what chargeCall adds for every call, so that polls which could only repeat
    // their answer may be counted rather than made (see InVerticalRetrace). 0: a host clock.
    std::int64_t callCost = 0;
};

constexpr int kTextColumns = 80, kTextRows = 25;  // the console of video mode 03h

// When the game waits, and which ticks wake it: the wait rule, in one record (interrupts.cpp).
//
// The game polls; after six identical input answers in a row it is waiting, and the PC blocks
// in the backend until something could change what the game sees. A run of polls that asked
// for the retrace too still wakes at its edges. With `deferQuietTicks` on, a tick that falls
// due while the game waits and would change nothing does not wake it either: it is delivered
// when the game wakes, in order, before the input that woke it. Any input makes ticks wake the
// PC again (`ticksWake`); so does a tick in an input wait that changed something (the cover's
// pulse). The first tick in an input wait whose handler makes no call into the PC, changes no
// colour and no tone, ends that.
struct WaitRule {
    bool deferQuietTicks = true;      // the rule; off, every tick wakes the PC as it polled
    bool ticksWake = true;            // the next tick wakes a waiting PC
    bool watchingTicks = false;       // delivering after an input wait: each tick is watched
    std::uint64_t calls = 0;          // calls into the PC so far
    int samePolls = 0;                // identical input answers in a row
    bool pollsAskedRetrace = false;   // that run looked at the retrace: its edges still wake it
    std::uint64_t lastRetraceCall = 0;  // the call that last asked for the retrace
    std::uint16_t lastKeyAnswer = 0xFFFF, lastMouseAnswer = 0xFFFF, lastRetraceAnswer = 0xFFFF;
    // Times the game read the buttons or went on to wait: a host's click that came in before
    // has had its chance to be seen (platform/host/input.cpp holds a release back until then).
    std::uint64_t buttonChances = 0;
    std::uint64_t inputWaits = 0;     // times the game blocked waiting for input
    bool halted = false;              // in hlt: waiting for an interrupt, not for keys
    // A read of the BIOS queue (INT 16h, AH=0) waits on an empty queue: only a key goes on.
    bool readingKey = false;
    bool waitingForInput = false;     // the backend sleeps in a wait for the player now
    // The backend's sleeps so far, and whether one is under way: with `calls`, the place in the
    // game's flow where host input came in (a demo's places; see platform/host/demo.h).
    std::uint64_t sleeps = 0;
    bool sleeping = false;
};

// Everything the PC holds. One global record, as the machine is one.
struct Machine {
    // VGA and DAC; the text console.
    std::array<std::uint8_t, 768> dac{};
    std::uint8_t videoMode = 0x03;
    bool hasVga = true;
    std::uint64_t screenVersion = 0;     // bumped by DAC writes, mode and pointer changes
    std::uint64_t dacWrites = 0;         // writes of the colour table (a host counts a fade's steps)
    char text[kTextRows][kTextColumns]{};
    int textRow = 0;                     // where the next console line goes
    std::uint64_t textVersion = 0;       // bumped by every console line and clear

    // Interrupt controller and delivery; the timer.
    InterruptHandler vectors[256]{};
    bool interruptsEnabled = true;
    bool inService = false;
    std::int64_t nextTick = 1;           // index of the next tick to deliver
    std::int64_t nextTickAt = 0;         // TickTime(nextTick), kept beside it
    std::int64_t tickRemainder = 0;      // what TickTime's division of nextTick leaves
    WaitRule wait;
    std::uint32_t timeOfDay = 0;

    // Keyboard controller: codes typed, not yet delivered through vector 09h.
    static constexpr int kPendingKeys = 64;
    KeyEvent pendingKeys[kPendingKeys]{};
    int pendingHead = 0, pendingCount = 0;
    KeyEvent currentKey{};               // the event whose code sits at port 60h
    std::uint8_t port60 = 0;
    bool keyDown[2][128]{};              // host keys held, [after E0][make code]

    // BIOS keyboard data: the shift keys as its handler saw them, and the buffer of 16 words,
    // one always free, as the BIOS keeps it.
    bool leftShift = false, rightShift = false, leftCtrl = false, rightCtrl = false;
    bool leftAlt = false, rightAlt = false;
    bool greyPrefix = false;             // the last code was E0
    std::uint8_t altNumber = 0;          // digits typed on the keypad with Alt held, mod 256
    int pauseCodesLeft = 0;              // codes of an E1 sequence still to come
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
};

extern Machine machine;
extern Backend backend;

void UseBackend(const Backend& b);
void ResetMachine();  // power-on state: vectors to the BIOS defaults, queues empty, mouse reset
void SetHasVga(bool hasVga);  // false: the video BIOS answers the adapter test with no VGA
void SetTimeOfDay(std::uint32_t value);
// Off: every tick and retrace edge wakes a waiting PC, as on a PC that polled without pause;
// the game sees the same either way (a stirring wait draws by the timer, not by its polls).
void SetTickDeferral(bool on);
// DOS's APPEND /X: a name that the current directory lacks is looked for in `directory` too
// when it is opened read-only or searched for. Empty (the default): nowhere else.
void SetAppendDirectory(std::string_view directory);
std::string_view AppendDirectory();  // as it was set, "" for none

// ---- Input: everything from the host enters the PC here ------------------------------------
// PostKey, SetMousePosition and SetMouseButtons are the whole way in; the calls around them
// name what a keyboard does (a key's make and break codes, the Pause key). A host's own rules
// come first, in platform/host/input.h; the script runner calls these straight.
void PostKey(const KeyEvent& event);  // delivered through vector 09h at the next safe point
// A host key going down (again, when it repeats) or up: its E0 prefix, make or break code.
void PressKey(std::uint8_t code, bool grey, std::int16_t typed);
void ReleaseKey(std::uint8_t code, bool grey);
void ReleaseAllKeys();  // the host took the keyboard away: no key may stay held for ever
void PressPause(bool ctrl);  // the Pause key's codes; with Ctrl held, Ctrl-Break's
void SetMousePosition(int pixelX, int pixelY);  // screen pixel; the driver's limits clamp it
void SetMouseButtons(std::uint16_t buttons);    // bit 0 left, 1 right, 2 middle
void SetMouseInstalled(bool installed);

// ---- The tap: everything that enters the PC, where it enters (a demo's recorder) ------------
// Each hook may be null. `key`, `pointer` and `buttons` hear the input calls above as they are
// made; `slept` hears every sleep in the backend end (at `end`, its deadline or earlier);
// `quit` hears a request to end honoured; `look` hears the game look at a file by name (to find
// it, open it) and `replace` one file renamed over another, before the file calls act. A tap
// makes no call into the PC, so the game runs the same with it or without it.
struct InputTap {
    void (*key)(const KeyEvent& event) = nullptr;
    void (*pointer)(int pixelX, int pixelY) = nullptr;
    void (*buttons)(std::uint16_t buttons) = nullptr;
    void (*slept)(std::int64_t deadline, std::int64_t end) = nullptr;
    void (*quit)(int code) = nullptr;
    void (*look)(std::string_view name) = nullptr;
    void (*replace)(std::string_view from, std::string_view to) = nullptr;
};
extern InputTap tap;
// The one way the machine sleeps in the backend: counted, and heard by the tap.
void Sleep(std::int64_t deadline, bool wakeOnInput);

// ---- The BIOS's keyboard tables -------------------------------------------------------------
// A key whose BIOS word is the character it types, when no Ctrl or left Alt is held.
bool IsCharacterKey(std::uint8_t code, bool grey);
// The key that types `c` on the BIOS's US layout, and whether Shift goes with it.
bool KeyForCharacter(char c, std::uint8_t& code, bool& shift);

// ---- Ending the program from outside --------------------------------------------------------
// The host asks the program to end: the window closed (code 0), the display went away (code 1
// and a line for standard error), a signal (code 0, noted by the OS layer). A request is only
// noted; the machine honours it where the game waits for the player (an input poll that
// blocks, a key read, hlt), never inside a file sequence, so a save under way completes first.
// The higher code wins.
void RequestQuit(int code, const char* message);
bool QuitRequested();
// Where the game waits for the player: a pending request ends the program here, the PC's own
// vectors back and the speaker off, through the backend's exitProcess.
void HonourQuitRequest();
// From the OS layer (platform/os/quit.cpp): a quit signal has come, or waits to be taken.
bool QuitSignalled();

// ---- What the machine shows -----------------------------------------------------------------
bool PointerVisible();
std::uint8_t DacTo8Bit(std::uint8_t v);
void DacToRgb(const std::uint8_t* dac768, std::uint32_t* lut256);  // 0xRRGGBB, v*255/63
void ScreenToRgb(std::uint8_t* rgb);  // 320x200x3 through the DAC, v*255/63, no pointer
// The 320x200 frame through the DAC into 0xRRGGBB pixels, the pointer drawn over it with its
// masks when visible: screen bit AND, then cursor bit XOR, on the colour index (so the outline
// is colour 0 and the fill colour 255, the game's text colour, fading with the palette).
void ConvertFrame(const std::uint8_t* indices, const std::uint8_t* dac768, bool pointer,
                  std::uint32_t* out);
void DrawPointer(std::uint8_t* frame);  // the driver's pointer over a copy of the frame
// The 80x25 text console in an 8x8 font at double height (640x400), DAC colour 7 on 0.
constexpr int kTextWidth = kTextColumns * 8, kTextHeight = kTextRows * 16;
// Pixel rows `first` to `first + count` only, when given: `out` holds those rows.
void ConvertText(const char (*lines)[kTextColumns], const unsigned char* font,
                 const std::uint8_t* dac768, std::uint32_t* out, int first = 0,
                 int count = kTextHeight);
int BiosQueueLength();  // words waiting, the skipped enhanced ones included
bool KeysWaiting();     // keys typed that the game's classic reads have yet to see

// The 1Ch, 1Bh and 09h handlers a PC boots with.
void BiosTimerHandler();
void BiosBreakHandler();
void BiosKeyboardHandler();
void RestoreBiosVectors();  // the program was ended from outside: the PC's own handlers back

void DeliverInterrupts();    // at a safe point: every due tick and pending key, in time order

// ---- Between the devices --------------------------------------------------------------------
std::int64_t SafePoint();  // the call's cost, then every interrupt that is due; the time after
std::int64_t EnterCall();  // a safe point that also ends a run of polls: what most calls start with
// A poll's answer; after enough identical ones in a row the game waits, and the backend blocks.
void Polled(std::uint16_t& last, std::uint16_t answer, bool wakeOnInput);
void Block(bool wakeOnInput);          // sleeps until something could change what the game sees
void SkipRepeatedRetracePolls(bool same, std::int64_t now);  // virtual time only
std::int64_t NextRetraceEdge(std::int64_t t);  // the next start or end of a retrace after t
void SetDefaultDac(std::uint8_t mode);
void LatchNextKey();                   // the keyboard controller puts the next code at port 60h
struct BiosWord {
    bool queues = false;
    std::uint8_t ch = 0, scan = 0;
    bool enhanced = false;  // F11, F12 and the like: in the buffer, but the classic read skips them
};
// What the BIOS queues for a make code, with the shift keys as it last saw them.
BiosWord WordForKey(std::uint8_t code, bool grey, std::int16_t typed);
// For the suite: a filesystem that cannot lock, played on any other. Nonzero, every whole-file
// lock (flock) or record lock (fcntl) the files take fails with that errno.
struct LockFaults {
    int wholeFile = 0;
    int record = 0;
};
extern LockFaults lockFaults;

// A DOS file is open: the game is inside a file sequence (a load, a save under its lock), where
// the host's events wait until it has closed them.
bool FilesOpen();

}  // namespace platform
