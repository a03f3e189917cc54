// platform/machine.h — the emulated PC's one record, which its devices share (a file each:
// vga, keyboard and keytables, interrupts, mouse, speaker, files), and the host side: what a
// backend supplies, and what it may call to feed the PC input and show what it shows.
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
    std::int64_t (*now)();
    // Called at every platform call, and gives the time after it: headless time moves by one
    // call's cost.
    std::int64_t (*charge)();
    // Block until `deadline` (kNever: none) or, when wakeOnInput, until host input arrives
    // earlier. The backend may show the picture first, when that cannot make it late.
    void (*waitUntil)(std::int64_t deadline, bool wakeOnInput);
    void (*speaker)(std::int64_t at, unsigned hertz);  // 0 = off; hertz already PIT-exact
    void (*console)(std::string_view line);  // a console line, for the host's standard output
    void (*videoMode)(std::uint8_t mode);    // may be null
    void (*exitProcess)(int code);  // last words before the process ends; may be null
    // Where other programs see the files only through a store of the host's own (the browser's
    // IndexedDB): lockFiles waits at most waitMs for the store's lock, then reads the files back
    // from the store; unlockFiles lets the lock go; keepFiles writes the files to the store and
    // returns once the store has them. False on failure. Null where the files are the host's own.
    bool (*lockFiles)(unsigned waitMs) = nullptr;
    void (*unlockFiles)() = nullptr;
    bool (*keepFiles)() = nullptr;
    // Virtual time: what `charge` adds for every call, so that polls which could only repeat
    // their answer may be counted rather than made (see InVerticalRetrace). 0: a host clock.
    std::int64_t callCost = 0;
};

constexpr int kTextColumns = 80, kTextRows = 25;  // the console of video mode 03h

// Everything the PC holds. One global record, as the machine is one.
struct Machine {
    // VGA and DAC; the text console.
    std::array<std::uint8_t, 768> dac{};
    std::uint8_t videoMode = 0x03;
    bool hasVga = true;
    std::uint64_t screenVersion = 0;     // bumped by DAC writes, mode and pointer changes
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
    // Ticks while the game waits. With the rule on, a tick that would change nothing does not
    // wake the PC: it is delivered when the game wakes. Any input makes ticks live again; so
    // does a tick in an input wait that changed something (the cover's pulse). The first tick
    // in an input wait that changes nothing (its handler makes no call into the PC) ends that.
    bool deferTicks = true;              // the rule; off, every tick wakes the PC as it polled
    bool ticksLive = true;
    bool judgeTicks = false;             // delivering after an input wait: ticks are judged
    std::uint64_t calls = 0;             // calls into the PC so far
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

    // Mouse driver; and the host's buttons, held back while a press is too short.
    bool mouseInstalled = true;
    std::int16_t mouseX = 0, mouseY = 0;  // driver units (x doubled)
    std::uint16_t mouseButtons = 0;
    int showCount = -1;
    std::int16_t xMin = 0, xMax = 639, yMin = 0, yMax = 199;
    std::int16_t hotX = 0, hotY = 0;
    std::uint16_t pointerMasks[32]{};
    std::uint16_t hostButtons = 0;
    bool hostButtonsHeldBack = false;
    std::int64_t hostPressedAt = 0;
    bool hostPressSeen = false;  // since the last press the game has read the buttons or waited

    // Speaker.
    unsigned speakerHz = 0;

    // Polling: identical input answers in a row mean the game waits; then the backend blocks.
    int pollStreak = 0;
    bool streakSawRetrace = false;       // the run looked at the retrace: its edges still wake it
    std::uint64_t lastRetracePoll = 0;   // the call that last asked for the retrace
    std::uint16_t lastKeyAnswer = 0xFFFF, lastMouseAnswer = 0xFFFF, lastRetraceAnswer = 0xFFFF;
    std::uint64_t waits = 0;             // times the game blocked waiting for input
    bool halted = false;                 // in hlt: waiting for an interrupt, not for keys
};

extern Machine machine;
extern Backend backend;

void UseBackend(const Backend& b);
void ResetMachine();  // power-on state: vectors to the BIOS defaults, queues empty, mouse reset
void SetHasVga(bool hasVga);
void SetTimeOfDay(std::uint32_t value);
// Off: every tick and retrace edge wakes a waiting PC, as on a PC that polled without pause;
// the game sees the same either way (a stirring wait draws by the timer, not by its polls).
void SetTickDeferral(bool on);
// DOS's APPEND /X: a name that the current directory lacks is looked for in `directory` too
// when it is opened read-only or searched for. Empty (the default): nowhere else.
void SetAppendDirectory(std::string_view directory);
std::uint32_t HostTimeOfDay();  // the host's local time as the DOS clock gives it

// ---- Keyboard input -------------------------------------------------------------------------
void PostKey(const KeyEvent& event);  // delivered through vector 09h at the next safe point
// A host key going down (again, when it repeats) or up: its E0 prefix, make or break code.
void PressKey(std::uint8_t code, bool grey, std::int16_t typed);
void ReleaseKey(std::uint8_t code, bool grey);
void ReleaseAllKeys();  // the host took the keyboard away: no key may stay held for ever
void PressPause(bool ctrl);  // the Pause key's codes; with Ctrl held, Ctrl-Break's
// A host key by its place on the keyboard as USB numbers it (SDL's scancodes and the browser's
// key codes both name these), as the set-1 make code the PC's keyboard sends for it.
struct HostKeyCode {
    std::uint8_t code = 0;  // 0 for a key the PC keyboard has not
    bool grey = false;      // sent after an E0 prefix
};
HostKeyCode UsbKeyToSet1(int usage);
// A key whose BIOS word is the character it types, when no Ctrl or left Alt is held.
bool IsCharacterKey(std::uint8_t code, bool grey);
// The key that types `c` on the BIOS's US layout, and whether Shift goes with it.
bool KeyForCharacter(char c, std::uint8_t& code, bool& shift);
int Utf8ToCp866(std::string_view text);  // its first character, or -1 outside the code page

// ---- Mouse input ----------------------------------------------------------------------------
void SetMousePosition(int pixelX, int pixelY);  // screen pixel; the driver's limits clamp it
void SetMouseButtons(std::uint16_t buttons);
void SetMouseInstalled(bool installed);
// Buttons from a host that may deliver a press and its release together: every press lasts
// kShortestPress on the PC, since the game reads a button several times before it acts, and
// until the game has read the buttons or gone on to wait since (a host that held the game up
// must not lose a click the game had no time to look for), but no longer than
// kLongestUnseenPress.  A game busy elsewhere, waiting out its fade, still misses a short
// click, as on a PC.
constexpr std::int64_t kShortestPress = 50'000'000;
constexpr std::int64_t kLongestUnseenPress = 1'000'000'000;
void HostMouseButton(std::uint16_t bit, bool down);
void HostMouseRelease();         // every button up at once, nothing held back
void ApplyHostButtons();         // at every call: a release held back comes in when due
// When the release held back is due (-1 when none is); `evenIfNoneHeld`: when one would be.
std::int64_t HostButtonsDueAt(bool evenIfNoneHeld = false);

// ---- What the machine shows -----------------------------------------------------------------
bool PointerVisible();
std::uint8_t DacTo8Bit(std::uint8_t v);
void ScreenToRgb(std::uint8_t* rgb);  // 320x200x3 through the DAC, v*255/63, no pointer
// The 320x200 frame through the DAC into 0xRRGGBB pixels, the pointer drawn over it with its
// masks when visible: screen bit AND, then cursor bit XOR, on the colour index (so the outline
// is colour 0 and the fill colour 255, the game's text colour, fading with the palette).
void ConvertFrame(const std::uint8_t* indices, const std::uint8_t* dac768, bool pointer,
                  std::uint32_t* out);
// A frame converted as ConvertFrame does and kept between presents: only the rows whose colour
// indices changed, or that use a DAC entry that changed, are converted again. A row's stamp
// becomes `stamp` when its pixels change, so who holds a copy knows which rows to take again.
struct ConvertedFrame {
    bool valid = false;  // false: every row is converted and stamped
    std::uint8_t indices[kScreenBytes];     // what each row was converted from, the pointer in
    std::uint32_t lut[256];
    std::uint64_t used[kScreenHeight][4];   // the colours each row uses, a bit each
    std::uint64_t stamps[kScreenHeight];
};
int UpdateFrame(ConvertedFrame& frame, const std::uint8_t* indices, const std::uint8_t* dac768,
                bool pointer, std::uint64_t stamp, std::uint32_t* out);  // rows that changed
// The 80x25 text console in an 8x8 font at double height (640x400), DAC colour 7 on 0.
constexpr int kTextWidth = kTextColumns * 8, kTextHeight = kTextRows * 16;
void ConvertText(const char (*lines)[kTextColumns], const unsigned char* font,
                 const std::uint8_t* dac768, std::uint32_t* out);
int BiosQueueLength();  // words waiting, the skipped enhanced ones included
bool InputPending();    // keys typed but not yet read, or a button held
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
void DrawPointer(std::uint8_t* frame);  // the driver's pointer over a copy of the frame
// A DOS file is open: the game is inside a file sequence (a load, a save under its lock), where
// the host's events wait until it has closed them.
bool FilesOpen();

}  // namespace platform
