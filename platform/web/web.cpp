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
#include "platform/host/pace.h"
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
EM_JS(int, PagePresent, (const void* pixels, int width, int height, int left, int top, int right,
                         int bottom), {
    return Module.tessarin.present(pixels, width, height, left, top, right, bottom);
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
using host::kCallCost;
using host::paced;  // the emulated clock, paced to the page's (host/pace.h)

std::int64_t PageNow() { return static_cast<std::int64_t>((emscripten_get_now() - startMs) * 1e6); }
std::int64_t Now() { return paced.game; }
std::int64_t Left(std::int64_t at) { return host::Left(at, PageNow()); }  // on the page's clock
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

// The frame through the DAC with the driver's pointer, or the text console, onto the canvas:
// only the rectangle that changed (a move's cells and count, the pointer shown again), so the
// browser composites no more of it again. `pixels` holds what the canvas shows. A hidden page
// draws nothing and is drawn whole once it shows (ForgetCanvas).
void Present(const host::Changes& changes) {
    host::Convert(screen, changes);
    int width = screen.width, height = screen.height, first = height, last = -1;
    int left = width, right = 0;
    bool whole = canvas.width != width || canvas.height != height;
    std::uint32_t row[kTextWidth];
    for (int y = 0; y < height; ++y) {
        if (!whole && canvas.stamps[y] == screen.stamps[y]) continue;
        std::uint32_t* shown = pixels + static_cast<std::size_t>(y) * width;
        ToCanvasPixels(screen.pixels + static_cast<std::size_t>(y) * width, row, width);
        Columns changed = whole ? Columns{0, width} : ChangedColumns(shown, row, width);
        if (changed.left == changed.right) continue;
        std::copy(row + changed.left, row + changed.right, shown + changed.left);
        first = std::min(first, y);
        last = y;
        left = std::min(left, changed.left);
        right = std::max(right, changed.right);
    }
    if (last < first || PagePresent(pixels, width, height, left, first, right, last + 1)) {
        canvas.width = width;
        canvas.height = height;
        std::copy(screen.stamps, screen.stamps + height, canvas.stamps);
    } else {
        canvas = Canvas{};  // not drawn: `pixels` is ahead of the canvas, so all of it next time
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
// in whole ones. The emulated clock stands still in the sleep and a timer that fires late is
// made up by the sleeps after it (host/pace.h), so a timed wait sleeps once, without turns of
// the event loop to meet its deadline exactly.
double SleepMs(std::int64_t left) { return static_cast<double>((left + kMs - 1) / kMs); }

// Sleeps in the page's event loop until the deadline or, for a wait for input, input, showing
// what changed when it is due. A wait for input sleeps on to the next tick: the game's input
// loops look at nothing a retrace changes, and each wake-up costs the browser a little. The
// emulated clock stands still in the sleep; in a wait for the player it moves to the moment the
// page's events are taken, where input ends the wait, as a demo plays it back.
void PlayWait(std::int64_t gameDeadline, bool wakeOnInput);

void WaitUntil(std::int64_t gameDeadline, bool wakeOnInput) {
    if (host::demo::Playing()) return PlayWait(gameDeadline, wakeOnInput);
    if (wakeOnInput) paced.lag = 0;  // waiting for input: the clock catches the page up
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
        if (due < deadline && Left(due) <= 0) due = PresentDue(true);
        if (Left(deadline) <= 0) break;
        PageSleep(SleepMs(Left(due < deadline ? due : deadline)), wakeOnInput);
        if (wakeOnInput) host::CatchUp(gameDeadline, PageNow());
        bool input = TakeEvents();
        host::EventsDrained();
        if (input && wakeOnInput) return host::EndWait(gameDeadline, true, PageNow());
        if (due == kNever) due = PresentDue(false);  // a page shown again is drawn at its next retrace
    }
    host::EndWait(gameDeadline, false, PageNow());
}

// ---- Demos --------------------------------------------------------------------------------------

constexpr const char* kVisitDemo = "/visit.demo";    // this visit, as it goes (Share, Download)
constexpr const char* kSharedDemo = "/shared.demo";  // a shared link's, left by page.js
constexpr const char* kSharedMode = "/shared.mode";  // "watch": in real time; else at once

struct Shared {
    host::demo::Demo demo;
    std::string text;
    bool watch = false;
    std::int64_t hostAt = 0, gameAt = 0;  // where real time met the demo's, watching
    std::int64_t yieldedAt = 0;           // the page last had a turn, playing at once
};
Shared shared;

// The shared game is the visitor's from here: its files the page's own again, its clock the
// page's, and the recording goes on from the shared one's end.
void HandOver() {
    host::demo::StopPlaying();
    host::demo::LeaveScratch();
    paced.lag = PageNow() - paced.game;
    std::string why;
    if (!host::demo::ContinueRecording(kVisitDemo, why))
        PageSay(("tessarin: this visit is not recorded: " + why).c_str());
    PageSay("tessarin: the shared game is yours from here");
}

// The demo's clock to `end`: watching, in real time; else at once, the page given a turn (and
// the picture) every 50 ms so it stays alive.
void PlayClockTo(std::int64_t end) {
    if (end == kNever) return;
    if (shared.watch) {
        for (std::int64_t left; (left = shared.hostAt + (end - shared.gameAt) - PageNow()) > 0;) {
            PresentIfChanged();
            PageSleep(SleepMs(left), 0);
            TakeEvents();
        }
    } else if (PageNow() - shared.yieldedAt > 50 * kMs) {
        PresentIfChanged();
        PageSleep(0, 0);
        TakeEvents();
        shared.yieldedAt = PageNow();
    }
    paced.game = std::max(paced.game, end);
}

void PlayWait(std::int64_t gameDeadline, bool wakeOnInput) {
    std::int64_t end = host::demo::PlaySleep(gameDeadline, PlayClockTo);
    bool over = end == kNever || (host::demo::Exhausted() && wakeOnInput && !QuitRequested());
    if (!over) return PlayClockTo(end);
    HandOver();
    if (end == kNever) WaitUntil(gameDeadline, wakeOnInput);
}

// A shared link's demo, if the page was opened from one and it can be played here: it plays in
// a scratch directory with its own table.
bool StartShared(const host::demo::Facts& facts) {
    if (!host::demo::ReadTable(kSharedDemo, shared.text)) return false;
    std::string mode, why;
    shared.watch = host::demo::ReadTable(kSharedMode, mode) && mode == "watch";
    host::demo::Demo& d = shared.demo;
    if (!host::demo::Load(kSharedDemo, d, why)) why = "the shared game " + why;
    else if (d.header.data != host::demo::DataHash(facts.dataFiles, kDataDirectory))
        why = "the shared game was played with other data files than this page's";
    else if (d.header.callCost != kCallCost) why = "the shared game was played on another clock";
    else if (!host::demo::EnterScratch(d.header, facts, why)) host::demo::LeaveScratch();
    if (!why.empty()) {
        PageSay(("tessarin: " + why + "; a game of your own begins").c_str());
        return false;
    }
    SetTimeOfDay(d.header.clock);
    SetTickDeferral(!d.header.liveTicks);
    host::demo::StartPlaying(d, false);  // a window closed in the demo: the visitor has it there
    shared.hostAt = PageNow();
    return true;
}

void StartRecording(const host::demo::Facts& facts) {
    std::string why;
    host::demo::Header h = host::demo::HeaderNow(facts, kCallCost, false);
    if (!host::demo::StartRecording(kVisitDemo, h, why))
        PageSay(("tessarin: this visit is not recorded: " + why).c_str());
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

void Exit(int code) {
    host::demo::StopRecording(code);
    Finish();
}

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

int Run(int (*programMain)(), ImportTable importTable, const host::demo::Facts& facts) {
    startMs = emscripten_get_now();
    host::UseHostBackend({.now = Now, .chargeCall = host::ChargeCall, .waitUntil = WaitUntil, .speaker = Speaker, .console = Console,
                          .videoMode = VideoMode, .exitProcess = Exit, .lockFiles = LockFiles,
                          .unlockFiles = UnlockFiles, .keepFiles = KeepFiles, .notice = Notice, .callCost = kCallCost},
                         DrainEvents);
    ResetMachine();
    EnterGameDirectory();
    std::uint32_t dosClock = StartClock();
    ImportLoadedTable(importTable);
    // The run itself starts from power-on, after the table's import, so its demo replays.
    ResetMachine();
    paced = host::PacedClock{0, PageNow()};
    host::EventsDrained();  // the pace of the page's events on the new clock
    SetTimeOfDay(dosClock);
    if (!StartShared(facts)) StartRecording(facts);
    PresentIfChanged();  // the text console shows at once
    int code = programMain();
    host::demo::StopRecording(code);
    Finish();
    return code;
}

}  // namespace platform::web
