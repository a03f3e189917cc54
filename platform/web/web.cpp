// platform/web/web.cpp — the browser backend: the page's clock, waits asleep in the browser's
// event loop until their deadline or input, the picture on the canvas, keys and mouse into the
// emulated PC, the speaker, the console element, and the game's files kept in IndexedDB.
// What touches the page itself is in page.js; these are its calls.
#include "platform/web/web.h"

#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host/input.h"
#include "platform/host/lateness.h"
#include "platform/host/screen.h"
#include "platform/machine.h"
#include "platform/os/os.h"
#include "platform/web/parts.h"

namespace platform::web {

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr unsigned kStartLockMs = 5000;  // the table read at start waits as long as a save would
constexpr const char* kFilesDirectory = "/tessarin";  // kept in IndexedDB: what the game writes
constexpr const char* kDataDirectory = "/data";       // packed with the page

// ---- The page's side -----------------------------------------------------------------------

// One input event as page.js queues it.
enum PageEventKind : std::int32_t { kKeyDown = 1, kKeyUp, kPointer, kFocusLost, kShown, kText };
struct PageEvent {
    std::int32_t kind, x, y, buttons;  // key events: x is 1 for a repeat
    char code[32];                     // the key's physical code, "KeyA"
    char text[16];                     // what the layout types on it, one character or "";
                                       // kText: what a keyboard with no keys typed
};
static_assert(offsetof(PageEvent, code) == 16 && offsetof(PageEvent, text) == 48);

EM_ASYNC_JS(void, PageSleep, (double ms, int wakeOnInput), {
    await Module.tessarin.sleep(ms, wakeOnInput);
});
EM_JS(int, PageNextEvent, (PageEvent* event), { return Module.tessarin.nextEvent(event); });
EM_JS(int, PagePresent, (const void* pixels, int width, int height, int top, int bottom), {
    return Module.tessarin.present(pixels, width, height, top, bottom);
});
EM_JS(void, PageTone, (double atMs, int hertz), { Module.tessarin.tone(atMs, hertz); });
EM_JS(void, PageAudioIdle, (double nowMs), { Module.tessarin.audioIdle(nowMs); });
EM_JS(void, PageConsole, (const char* line, int length), {
    Module.tessarin.consoleLine(line, length);
});
EM_JS(void, PageSay, (const char* text), { Module.tessarin.say(UTF8ToString(text)); });
EM_JS(void, PageEnded, (), { Module.tessarin.ended(); });
EM_JS(void, PageQuery, (char* out, int size), { stringToUTF8(location.search, out, size); });
EM_JS(void, PageMountFiles, (const char* directory), {
    Module.tessarin.mountFiles(UTF8ToString(directory));
});
EM_ASYNC_JS(int, PageLockFiles, (int waitMs), {
    return await Module.tessarin.lockFiles(waitMs) ? 1 : 0;
});
EM_JS(void, PageUnlockFiles, (), { Module.tessarin.unlockFiles(); });
EM_ASYNC_JS(int, PageKeepFiles, (), { return await Module.tessarin.keepFiles() ? 1 : 0; });
EM_JS(void, PageKeyboardWanted, (int wanted), { Module.tessarin.keyboardWanted(wanted !== 0); });
// A table the player loaded before the page started again: its bytes and its file's name.
EM_JS(int, PageTakeImport, (std::uint8_t* bytes, int size, char* name, int nameSize), {
    return Module.tessarin.takeImport(bytes, size, name, nameSize);
});

double startMs = 0;
std::int64_t heldBack = 0;  // how far the emulated clock stands behind the page's

std::int64_t PageNow() { return static_cast<std::int64_t>((emscripten_get_now() - startMs) * 1e6); }
// The emulated clock: the page's, less the lateness of its timers that the game would notice
// (host::LatenessToForgive), so a note keeps its length and a retrace is not missed; it catches
// up whenever the game waits for input.
std::int64_t Now() { return PageNow() - heldBack; }
double NowMs(std::int64_t t) { return static_cast<double>(t) / 1e6; }

// ---- Picture --------------------------------------------------------------------------------

host::Screen screen;
std::uint32_t pixels[kTextWidth * kTextHeight];
// What the canvas holds: its size and each row's stamp (host::Screen's), so a present uploads
// only the band of rows that changed, and the browser composites only that much again.
struct Canvas {
    int width = 0, height = 0;
    std::uint64_t stamps[kTextHeight]{};
};
Canvas canvas;

// The page was shown again: the next present sends all of it.
void ForgetCanvas() {
    host::Forget(screen);
    canvas = Canvas{};
}

// The frame through the DAC with the driver's pointer, or the text console, onto the canvas.
// A hidden page draws nothing and is drawn whole once it shows (ForgetCanvas).
void Present(const host::Changes& changes) {
    host::Convert(screen, changes);
    int width = screen.width, height = screen.height, first = height, last = -1;
    bool whole = canvas.width != width || canvas.height != height;
    for (int y = 0; y < height; ++y)
        if (whole || canvas.stamps[y] != screen.stamps[y]) {
            first = std::min(first, y);
            last = y;
        }
    if (last >= first) {
        std::size_t at = static_cast<std::size_t>(first) * width;
        ToCanvasPixels(screen.pixels + at, pixels + at, (last - first + 1) * width);
        if (PagePresent(pixels, width, height, first, last + 1)) {
            canvas.width = width;
            canvas.height = height;
            std::copy(screen.stamps + first, screen.stamps + last + 1, canvas.stamps + first);
        }
    }
    host::NoteShown(screen);
}

// The end of the retrace under way at t, or else of the next one: a CRT shows what was drawn
// up to then from the frame that follows it on.
std::int64_t NextFrameStart(std::int64_t t) {
    std::int64_t edge = NextRetraceEdge(t);
    return NextRetraceEdge(edge) == edge + kRetraceNs ? edge + kRetraceNs : edge;
}

// A change goes to the canvas at the next end of a retrace, when a CRT would begin to show it,
// or at once when `now` (a wait for input: the game draws nothing more). What the game draws
// meanwhile (a move's two cells and its count) goes with it, so the browser makes one frame
// where it would make two. Returns when what is left unshown is due.
std::int64_t showAt = kNever;
std::int64_t PresentDue(bool now) {
    host::Changes changes = host::WhatChanged(screen);
    if (!changes.any) return showAt = kNever;
    if (showAt == kNever) showAt = NextFrameStart(Now());
    if (!now && Now() < showAt) return showAt;
    Present(changes);
    return showAt = kNever;
}

void PresentIfChanged() { PresentDue(true); }

// ---- Input ----------------------------------------------------------------------------------

std::uint16_t pageButtons = 0;  // the buttons as the page last told them

void KeyDown(const PageEvent& e) {
    std::string_view code = e.code;
    if (code == "Pause") {  // no break code; held, it does not repeat either
        if (!e.x) host::PausePressed(machine.leftCtrl || machine.rightCtrl);
        return;
    }
    if (const host::Key* key = host::KeyByDomCode(code)) host::KeyDown(*key, e.text);
}

void KeyUp(const PageEvent& e) {
    if (const host::Key* key = host::KeyByDomCode(e.code)) host::KeyUp(*key);
}

// The page counts buttons as the driver does: 1 left, 2 right, 4 middle.
void Pointer(const PageEvent& e) {
    host::PointerAt(e.x, e.y);
    for (std::uint16_t bit : {1, 2, 4}) {
        bool down = (e.buttons & bit) != 0;
        if (down != ((pageButtons & bit) != 0)) host::Button(bit, down);
    }
    pageButtons = static_cast<std::uint16_t>(e.buttons & 7);
}

// Every event the page has queued; true when any was input.
bool TakeEvents() {
    bool input = false;
    PageEvent e;
    while (PageNextEvent(&e)) {
        e.code[sizeof e.code - 1] = 0;
        e.text[sizeof e.text - 1] = 0;
        switch (e.kind) {
            case kKeyDown: KeyDown(e); break;
            case kKeyUp: KeyUp(e); break;
            case kPointer: Pointer(e); break;
            case kFocusLost:  // the PC must not think a key or a button is held for ever
                host::FocusLost();
                pageButtons = 0;
                break;
            case kShown: ForgetCanvas(); continue;
            case kText: host::TypeText(e.text); break;
            default: continue;
        }
        input = true;
    }
    return input;
}

void DrainEvents() { TakeEvents(); }

// The page offers its text input first while the game waits on the keyboard alone: a read of
// the BIOS queue waits on an empty one (the name line), not under the cover.
bool keyboardWanted = false;
void TellKeyboardWanted() {
    bool wanted = machine.wait.readingKey && !machine.wait.halted;
    if (wanted == keyboardWanted) return;
    keyboardWanted = wanted;
    PageKeyboardWanted(wanted);
}

// ---- The backend ----------------------------------------------------------------------------

// How long to sleep of what is left: to the deadline's millisecond, a browser's timers counting
// in whole ones. A timer that fires late is forgiven where the game would notice (see Now), so
// a timed wait sleeps once, without turns of the event loop to meet its deadline exactly.
double SleepMs(std::int64_t left) { return static_cast<double>((left + kMs - 1) / kMs); }

// Sleeps in the page's event loop until the deadline or, for a wait for input, input, showing
// what changed when it is due. A wait for input sleeps on to the next tick: the game's input
// loops look at nothing a retrace changes, and each wake-up costs the browser a little.
void WaitUntil(std::int64_t gameDeadline, bool wakeOnInput) {
    if (wakeOnInput) heldBack = 0;  // waiting for input: nothing the game sees depends on it
    TellKeyboardWanted();
    std::int64_t due = PresentDue(wakeOnInput);
    PageAudioIdle(NowMs(Now()));
    std::int64_t deadline = host::WaitDeadline(gameDeadline);
    std::int64_t buttonsDue = host::HeldReleaseDueAt();
    std::int64_t tick = TickTime(machine.nextTick);
    if (wakeOnInput && tick > Now() && buttonsDue < 0) deadline = std::max(deadline, tick);
    // No deadline (ticks that change nothing wait for the game to wake): a second, then the
    // machine asks again, and the audio clock may stop meanwhile.
    if (deadline == kNever) deadline = Now() + 1000 * kMs;
    for (;;) {
        // Due as this wait ends, it waits for the next: what the game draws then goes with it.
        if (due < deadline && due <= Now()) due = PresentDue(true);
        std::int64_t now = Now();
        if (deadline <= now) break;
        PageSleep(SleepMs((due < deadline ? due : deadline) - now), wakeOnInput);
        bool input = TakeEvents();
        host::EventsDrained();
        if (input && wakeOnInput) return;
        if (due == kNever) due = PresentDue(false);  // a page shown again is drawn at its next retrace
    }
    heldBack += host::LatenessToForgive(gameDeadline, Now() - gameDeadline);
}

void Speaker(std::int64_t at, unsigned hertz) { PageTone(NowMs(at), static_cast<int>(hertz)); }

void Console(std::string_view line) { PageConsole(line.data(), static_cast<int>(line.size())); }

void VideoMode(std::uint8_t) { host::Forget(screen); }


bool finished = false;

void Finish() {
    if (finished) return;
    finished = true;
    RestoreBiosVectors();
    PresentIfChanged();  // the farewell, as the game left it
    PageEnded();
}

void Exit(int) { Finish(); }

bool LockFiles(unsigned waitMs) { return PageLockFiles(static_cast<int>(waitMs)) != 0; }
void UnlockFiles() { PageUnlockFiles(); }
bool KeepFiles() { return PageKeepFiles() != 0; }
void Notice(std::string_view line) { PageSay(std::string(line).c_str()); }  // under the canvas

// The game plays in a directory kept in IndexedDB, read back from it before the program starts;
// the packed data files are found through APPEND, so nothing but the game's own files is kept.
void EnterGameDirectory() {
    ::umask(022);  // Emscripten starts with 0777, and a save's new file would be nobody's to read
    PageMountFiles(kFilesDirectory);
    if (LockFiles(kStartLockMs)) UnlockFiles();
    else PageSay("tessarin: this browser keeps no files for the page; the high scores last until it closes");
    if (::chdir(kFilesDirectory) != 0) PageSay("tessarin: no directory for the game's files");
    SetAppendDirectory(kDataDirectory);
}

// ?seed=N seeds the DOS clock as --seed N does; a seed the game cannot take is said, and the
// clock of the day seeds it instead.
std::uint32_t StartClock() {
    char query[512] = "";
    PageQuery(query, sizeof query);
    std::uint32_t seed = 0;
    bool bad = false;
    if (SeedFromQuery(query, seed, bad) && !bad) return seed;
    if (bad) PageSay("tessarin: bad value for seed (0 to 4294967295); the time of day seeds the game");
    return HostTimeOfDay();
}

// A table loaded into the page goes into the game's before the game reads it, as it does at
// every start: placed by the game's own ranking, under the lock every save takes.
void ImportLoadedTable(ImportTable importTable) {
    std::uint8_t bytes[kTableBytes];
    char name[256] = "";
    if (!PageTakeImport(bytes, kTableBytes, name, sizeof name)) return;
    std::string line = importTable(bytes);
    if (!line.empty()) PageSay(("tessarin: " + std::string(name) + ": " + line).c_str());
}

}  // namespace

int Run(int (*programMain)(), ImportTable importTable) {
    startMs = emscripten_get_now();
    host::UseHostBackend({.now = Now, .waitUntil = WaitUntil, .speaker = Speaker, .console = Console,
                          .videoMode = VideoMode, .exitProcess = Exit, .lockFiles = LockFiles,
                          .unlockFiles = UnlockFiles, .keepFiles = KeepFiles, .notice = Notice},
                         DrainEvents);
    ResetMachine();
    EnterGameDirectory();
    SetTimeOfDay(StartClock());
    ImportLoadedTable(importTable);
    PresentIfChanged();  // the text console shows at once
    int code = programMain();
    Finish();
    return code;
}

}  // namespace platform::web
