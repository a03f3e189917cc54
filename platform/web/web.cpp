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
enum PageEventKind : std::int32_t { kKeyDown = 1, kKeyUp, kPointer, kFocusLost, kShown };
struct PageEvent {
    std::int32_t kind, x, y, buttons;  // key events: x is 1 for a repeat
    char code[32];                     // the key's physical code, "KeyA"
    char text[16];                     // what the layout types on it, one character or ""
};
static_assert(offsetof(PageEvent, code) == 16 && offsetof(PageEvent, text) == 48);

EM_ASYNC_JS(void, PageSleep, (double ms, int wakeOnInput), {
    await Module.tessarin.sleep(ms, wakeOnInput);
});
EM_JS(int, PageNextEvent, (PageEvent* event), { return Module.tessarin.nextEvent(event); });
EM_JS(int, PagePresent, (const void* pixels, int width, int height), {
    return Module.tessarin.present(pixels, width, height);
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

double startMs = 0;

std::int64_t Now() { return static_cast<std::int64_t>((emscripten_get_now() - startMs) * 1e6); }
double NowMs(std::int64_t t) { return static_cast<double>(t) / 1e6; }

// ---- Picture --------------------------------------------------------------------------------

host::Screen screen;
std::uint32_t pixels[kTextWidth * kTextHeight];

// The frame through the DAC with the driver's pointer, or the text console, onto the canvas.
void PresentIfChanged() {
    host::Changes changes = host::WhatChanged(screen);
    if (!changes.any) return;
    host::Convert(screen, changes);
    ToCanvasPixels(screen.pixels, pixels, screen.width * screen.height);
    if (!PagePresent(pixels, screen.width, screen.height)) return;  // hidden: drawn once it shows
    host::NoteShown(screen);
}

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
            case kShown: host::Forget(screen); continue;
            default: continue;
        }
        input = true;
    }
    return input;
}

void DrainEvents() { TakeEvents(); }

// ---- The backend ----------------------------------------------------------------------------

// How long to sleep of what is left: a browser's timer often fires a millisecond or more late,
// and a retrace lasts 1.43 ms, so a timed wait (a retrace, WaitMs) wakes a millisecond early
// and spends the rest in mere turns of the event loop. A wait for input need not be so exact.
double SleepMs(std::int64_t left, bool wakeOnInput) {
    if (wakeOnInput) return static_cast<double>((left + kMs - 1) / kMs);
    return left > 2 * kMs ? static_cast<double>((left - kMs) / kMs) : 0;
}

// Sleeps in the page's event loop until the deadline or, for a wait for input, input. Such a
// wait sleeps on to the next tick: the game's input loops look at nothing a retrace changes,
// and each wake-up costs the browser a little.
void WaitUntil(std::int64_t deadline, bool wakeOnInput) {
    PresentIfChanged();
    PageAudioIdle(NowMs(Now()));
    deadline = host::WaitDeadline(deadline);
    std::int64_t buttonsDue = host::HeldReleaseDueAt();
    std::int64_t tick = TickTime(machine.nextTick);
    if (wakeOnInput && tick > Now() && buttonsDue < 0) deadline = std::max(deadline, tick);
    for (;;) {
        // No deadline (ticks that change nothing wait for the game to wake): a second, then the
        // machine asks again, and the audio clock may stop meanwhile.
        std::int64_t left = deadline == kNever ? 1000 * kMs : deadline - Now();
        if (left <= 0) return;
        PageSleep(SleepMs(left, wakeOnInput), wakeOnInput);
        bool input = TakeEvents();
        host::EventsDrained();
        if (deadline == kNever || (input && wakeOnInput)) return;
        PresentIfChanged();  // a page shown again is drawn at once, however long the wait
    }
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

}  // namespace

int Run(int (*programMain)()) {
    startMs = emscripten_get_now();
    host::UseHostBackend({.now = Now, .waitUntil = WaitUntil, .speaker = Speaker, .console = Console,
                          .videoMode = VideoMode, .exitProcess = Exit, .lockFiles = LockFiles,
                          .unlockFiles = UnlockFiles, .keepFiles = KeepFiles, .notice = Notice},
                         DrainEvents);
    ResetMachine();
    EnterGameDirectory();
    SetTimeOfDay(StartClock());
    PresentIfChanged();  // the text console shows at once
    int code = programMain();
    Finish();
    return code;
}

}  // namespace platform::web
