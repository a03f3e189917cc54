// platform/sdl/sdl.cpp — the desktop backend: the emulated clock on the host's, the waits that
// sleep in SDL's event wait, the speaker and the console, a lost display, and the start and end
// of the program. The window, the present, the events and the figures have files of their own.
#include "platform/sdl/sdl.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/demo.h"
#include "platform/host/input.h"
#include "platform/host/pace.h"
#include "platform/machine.h"
#include "platform/os/os.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/events.h"
#include "platform/sdl/flight.h"
#include "platform/sdl/prefs.h"
#include "platform/sdl/present.h"
#include "platform/sdl/quiet.h"
#include "platform/sdl/session.h"
#include "platform/sdl/stats.h"
#include "platform/sdl/window.h"
#include "platform/sdl/xlib.h"
#include "platform/sdl/xwait.h"

namespace platform::sdl {

namespace {

constexpr std::int64_t kMs = 1'000'000;
using host::kCallCost;
using host::paced;  // the emulated clock, paced to the host's (host/pace.h)
std::int64_t hostStart = 0;  // the host's monotonic clock at the program's start

bool printStats = false;  // --stats: the figures at the end
int instantWaits = 0;     // event waits in a row that came back at once with nothing
bool finished = false;
std::atomic<bool> displayLost{false};  // nothing may touch the window or the events any more

// The console's lines of this run, kept for a player who never saw them: a program that ends
// before its graphics mode (a data file missing) shows them in the window for an instant.
struct Unseen {
    std::string lines;
    bool gameShown = false;  // the graphics mode was set: the console was seen to go
};
Unseen unseen;

std::int64_t HostNow() { return MonotonicNs() - hostStart; }

std::int64_t Now() { return paced.game; }
// An emulated moment on the host's monotonic clock; how long until it comes.
std::int64_t HostMoment(std::int64_t at) { return at == kNever ? INT64_MAX : at + paced.lag + hostStart; }
std::int64_t Left(std::int64_t at) { return host::Left(at, HostNow()); }
// A wait that is not for the player and ends within this (a retrace, a note) sleeps on the
// clock alone: what the server sends meanwhile (its word that it took the picture just
// presented, a pointer's move) is taken when it ends, so such a wait wakes once.
constexpr std::int64_t kShortWait = 50 * kMs;

// Inside a file sequence the host layer leaves the events waiting: what they bring (a close, a
// lost display) is for the game's next wait for the player, after the save.
void Arrival();
void DrainEvents() {
    if (displayLost) return;
    Arrival();
    events::Drain();
}

void DisplayLost();

// With the display gone nobody sees or hears the game: its waits no longer sleep, the clock
// jumps to their deadlines, and the game reaches its next wait for the player, where the
// request to end is honoured, at once rather than after the fades still to come.
void SleepBlind(std::int64_t deadline) {
    if (deadline == kNever) return;  // a wait for the player: the quit request is honoured there
    paced.game = std::max(paced.game, deadline);
}

// The picture, when it can be shown before the game must run again: a wait for input has
// time for it; any other wait only when the present is sure to end before its deadline.
void Present(std::int64_t deadline, bool wakeOnInput) {
    std::int64_t budget = wakeOnInput || deadline == kNever ? kNever : Left(deadline);
    present::PresentIfChanged(HostNow, budget);  // the figures in the host's time
}


// The last stretch of a wait, slept to the microsecond: the event wait counts in milliseconds.
void SleepUntil(std::int64_t deadline) {
    SleepUntilMonotonic(HostMoment(deadline));
}

// One sleep on X's connection and the clock at once: true when it brought events, now handled.
// At the deadline what came meanwhile is taken here, inside the wait, so the time it takes is
// the wait's, never the note's or the retrace's that follows.
bool SleepOnX(std::int64_t deadline, bool wakeOnInput) {
    bool watch = wakeOnInput || deadline == kNever || Left(deadline) > kShortWait;
    if (!xwait::Sleep(HostMoment(deadline), watch)) {
        host::DrainEvents();
        return false;
    }
    Arrival();
    events::Pump();
    host::EventsDrained();
    return true;
}

// One sleep in the host's event wait (which pumps the queue itself): true when an event came.
bool WaitForEvent(std::int64_t deadline, SDL_Event& e) {
    int ms = deadline == kNever ? -1 : static_cast<int>(std::min<std::int64_t>(Left(deadline) / kMs - 1, 1000));
    std::int64_t before = HostNow();
    bool got = SDL_WaitEventTimeout(&e, ms);
    host::EventsDrained();
    // A display that went away answers every wait at once; without this the game would spin.
    instantWaits = !got && (ms < 0 || ms >= 3) && HostNow() - before < kMs ? instantWaits + 1 : 0;
    if (instantWaits > 200) DisplayLost();
    return got;
}

// The wait's own deadline: the machine's, or earlier, the backend's own moments: a held mouse
// release, the sound device to be let go.
std::int64_t OwnDeadline(std::int64_t deadline, bool wakeOnInput) {
    deadline = host::WaitDeadline(deadline);
    if (wakeOnInput) deadline = std::min(deadline, audio::IdleDeadline());
    return deadline;
}

// The sleep itself: until the deadline or, waiting for input, until input comes, the backend's
// own moments (a held release, the sound device let go, the window's) ending it early.
void WaitFor(std::int64_t gameDeadline, bool wakeOnInput) {
    Present(gameDeadline, wakeOnInput);
    audio::Idle(Now());
    window::DoWhatIsDue();
    std::int64_t deadline = OwnDeadline(gameDeadline, wakeOnInput);
    events::inputArrived = false;
    for (;;) {
        if (window::PumpDue()) Arrival(), events::Pump();
        if (wakeOnInput && events::inputArrived) return;
        // The window's own moments too; an event (a resize, a move) may have set a new one.
        if (std::int64_t due = window::NextDueAt(); due >= 0) deadline = std::min(deadline, due);
        if (displayLost) return SleepBlind(deadline);
        if (wakeOnInput && QuitRequested()) return;  // a signal or a close: the game ends there
        std::int64_t left = Left(deadline);
        if (left <= 0) break;
        if (xwait::Active()) {
            if (!SleepOnX(deadline, wakeOnInput)) continue;
        } else if (left < 2 * kMs) {
            SleepUntil(deadline);
            host::DrainEvents();
            break;
        } else {
            SDL_Event e;
            if (!WaitForEvent(deadline, e)) continue;
            Arrival();
            events::Handle(e);
            events::HandleQueued();
        }
        if (wakeOnInput && events::inputArrived) return;
        Present(deadline, wakeOnInput);
    }
}


// Sleeps until the deadline or, waiting for input, until input comes; events that come
// meanwhile are handled, and a window shown again is drawn. The emulated clock stands still
// in a wait that is not for the player, so what comes in it comes at its start; in a wait for
// the player it moves to the moment the host's events are taken (Arrival), and input ends the
// wait there: so a demo plays each back at the same moment.
void PlayWait(std::int64_t gameDeadline, bool wakeOnInput);

struct Waiting {
    bool forInput = false;
    std::int64_t deadline = 0;
};
Waiting waiting;

void Arrival() {
    if (machine.wait.sleeping && waiting.forInput) host::CatchUp(waiting.deadline, HostNow());
}

void WaitUntil(std::int64_t gameDeadline, bool wakeOnInput) {
    if (host::demo::Playing()) return PlayWait(gameDeadline, wakeOnInput);
    if (displayLost) return SleepBlind(gameDeadline);
    if (wakeOnInput) paced.lag = 0;  // waiting for the player: the clock catches the host up
    waiting = {wakeOnInput, gameDeadline};
    WaitFor(gameDeadline, wakeOnInput);
    waiting.forInput = false;
    // Input that ended the wait moved the clock to its arrival (Arrival).
    if (!displayLost) host::EndWait(gameDeadline, wakeOnInput && events::inputArrived, HostNow());
}

// ---- A demo played in the window ------------------------------------------------------------

// Where the demo's emulated time meets the host's, taken again whenever the pace changes.
struct PlayPace {
    std::int64_t hostAt = 0, gameAt = 0;
    int speed = 1;
    bool paused = false;
};
PlayPace pace;

std::int64_t PlayTarget(std::int64_t at) {
    return pace.hostAt + (at - pace.gameAt) / pace.speed;
}

// The player's controls changed: the pace starts again from here.
void Repace() {
    pace = {HostNow(), paced.game, host::playback.speed, host::playback.paused};
}

// The player takes the game over: the host's input is the game's from here on, its clock the
// host's again, and the files the player's own (the table's next save merges into it).
void TakeOver() {
    host::demo::StopPlaying();
    host::demo::LeaveScratch();
    paced.lag = HostNow() - paced.game;
    flight::Continue();
}

// Sleeps until the demo's moment `end` comes in real time at the chosen speed, paused while the
// player pauses it; false when the player took over or the game is to end meanwhile.
bool PaceTo(std::int64_t end) {
    for (;;) {
        if (host::playback.speed != pace.speed || host::playback.paused != pace.paused) Repace();
        Present(kNever, true);
        window::DoWhatIsDue();
        if (QuitRequested() || displayLost || host::playback.takeOver) return false;
        std::int64_t left = pace.paused ? kNever : PlayTarget(end) - HostNow();
        if (left <= 0) return true;
        if (left < 2 * kMs) {
            SleepUntilMonotonic(hostStart + PlayTarget(end));
            continue;
        }
        SDL_Event e;
        int ms = left == kNever ? 100 : static_cast<int>(std::min<std::int64_t>(left / kMs - 1, 100));
        if (SDL_WaitEventTimeout(&e, ms)) {
            events::Handle(e);
            events::HandleQueued();
        }
        host::EventsDrained();
    }
}

void PlayClockTo(std::int64_t end) {
    if (end == kNever) return;
    PaceTo(end);
    paced.game = std::max(paced.game, end);
}

// The demo's sleep: it ends where the demo says, its input going in as it did (in a wait for
// the player, at its end). Past the demo's end, or asked to, the player takes the game over.
void PlayWait(std::int64_t gameDeadline, bool wakeOnInput) {
    std::int64_t end = host::demo::PlaySleep(gameDeadline, PlayClockTo);
    bool over = end == kNever || (host::demo::Exhausted() && wakeOnInput && !QuitRequested());
    if (!over) PlayClockTo(end);
    if (over || host::playback.takeOver) {
        TakeOver();
        if (end == kNever) WaitUntil(gameDeadline, wakeOnInput);
    }
}

// Opening the sound device again after silence takes the host a while, which the game must not
// hear as a longer note: the emulated clock stands still meanwhile. What the key that made the
// sound changed on the screen is shown first, so the picture does not wait for the device.
void Speaker(std::int64_t at, unsigned hertz) {
    if (displayLost) return;  // the clock runs ahead then: nothing to hear
    std::int64_t before = HostNow();
    if (hertz != 0 && audio::Closed()) present::PresentIfChanged(HostNow, kNever);
    audio::Tone(at, hertz);
    paced.lag += HostNow() - before;
}

void Console(std::string_view line) {  // the window shows it from the machine's text console
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::size_t text = line.find_first_not_of(' ');  // the title's centring means nothing in a box
    if (text != line.npos && unseen.lines.size() < 4096) unseen.lines.append(line.substr(text)) += '\n';
}

void VideoMode(std::uint8_t mode) {
    if (mode == 0x13) unseen.gameShown = true;
    window::Invalidate();
}

void PrintStats() {
    stats::Print(stderr);
    std::fprintf(stderr, "cpu time: %.3f s\n", ProcessCpuSeconds());
}

void Finish() {
    if (finished) return;
    finished = true;
    RestoreBiosVectors();
    host::demo::LeaveScratch();  // a demo played to the game's end leaves nothing behind
    audio::Close();
    if (printStats) PrintStats();
    if (!displayLost) {  // a display that went away takes the window with it
        SetQuitWaker(nullptr);
        xwait::Close();
        xlib::QuietAtClose();
        window::Close();
        // The DOS program's own end before its game (not the player's close, not a signal).
        if (!unseen.gameShown && !QuitRequested() && !unseen.lines.empty()) TellPlayer(unseen.lines);
        SDL_Quit();
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

void ExitHook(int code) {
    host::demo::StopRecording(code);
    Finish();
}

// A signal came (on the thread that takes them): the event wait wakes, as it does for a close.
void WakeForQuit() {
    if (displayLost) return;
    xwait::Wake();
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// The display went away: one line, exit code 1, and the same way out, after any save. Found
// while the game waits for the player, it ends the game there and then: SDL's own wait would
// spin on the dead connection to its end.
void DisplayLost() {
    displayLost = true;
    RequestQuit(1, "tessarin: the display went away");
    events::inputArrived = true;
    if (machine.wait.waitingForInput) HonourQuitRequest();
}

// ---- Start ------------------------------------------------------------------------------

// What the command line gives this run, else the player's file.
int Chosen(std::int64_t option, prefs::Key key) {
    return option >= 0 ? static_cast<int>(option) : prefs::saved.value[key];
}

// --remember: what the command line gives becomes the player's preference, written at once.
void RememberOptions(const host::Options& o) {
    const std::pair<std::int64_t, prefs::Key> given[] = {
        {o.fullscreen, prefs::kFullscreen},   {o.squarePixels, prefs::kAspect},
        {o.integerScaling, prefs::kIntegerScaling}, {o.volume, prefs::kVolume},
        {o.speakerFilter, prefs::kSpeakerFilter}};
    for (auto [value, key] : given)
        if (value >= 0) prefs::Change(key, static_cast<int>(value), 0);
    if (o.scale > 0) {
        int unitH = Chosen(o.squarePixels, prefs::kAspect) ? kScreenHeight : 240;
        prefs::Change(prefs::kWidth, static_cast<int>(o.scale) * kScreenWidth, 0);
        prefs::Change(prefs::kHeight, static_cast<int>(o.scale) * unitH, 0);
    }
    prefs::Flush();
}

window::Config WindowConfig(const host::Options& o) {
    const prefs::Prefs& p = prefs::saved;
    window::Config c;
    c.fullscreen = Chosen(o.fullscreen, prefs::kFullscreen);
    c.squarePixels = Chosen(o.squarePixels, prefs::kAspect);
    c.integerScaling = Chosen(o.integerScaling, prefs::kIntegerScaling);
    c.scale = o.scale > 0 ? static_cast<int>(o.scale) : 0;
    if (p.given[prefs::kWidth] && p.given[prefs::kHeight]) {
        c.width = p.value[prefs::kWidth];
        c.height = p.value[prefs::kHeight];
    }
    c.placed = p.given[prefs::kX] && p.given[prefs::kY];
    c.x = p.value[prefs::kX];
    c.y = p.value[prefs::kY];
    return c;
}

// The display a driver would show its window on, for a message: " on the X display :0".
std::string OnDisplay(const char* driver) {
    bool wayland = driver && std::strcmp(driver, "wayland") == 0;
    const char* name = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
    if (!driver || !name || (!wayland && std::strcmp(driver, "x11") != 0)) return "";
    return std::string(wayland ? " on the Wayland display " : " on the X display ") + host::Escaped(name);
}

// " on the X display :0 (SDL's reason)", or ": SDL's reason" where no display is named.
std::string Because(const std::string& onDisplay) {
    std::string reason = SDL_GetError();
    return onDisplay.empty() ? ": " + reason : onDisplay + " (" + reason + ")";
}

// Why SDL found no display it could show a window on, each display the environment names with
// SDL's own reason: SDL tried them all before it fell back on an invisible one.
std::string WhyNoDisplay() {
    std::string why;
    for (const char* driver : {"x11", "wayland"}) {
        std::string on = OnDisplay(driver);
        if (on.empty()) continue;
        Quietly([driver] { return SDL_VideoInit(driver); });
        why += (why.empty() ? "" : ", nor") + Because(on);
        SDL_VideoQuit();
    }
    if (why.empty()) return ": there is no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    return why;
}

// Opens the window, or says why not in `failure`; `onDisplay`: a display was open all the same.
// SDL falls back on an invisible "offscreen" display when there is none; that is no window.
bool OpenDisplay(const host::Options& o, std::string& failure, bool& onDisplay) {
    xlib::HandleErrors();
    failure = "cannot open a window";
    onDisplay = false;
    if (Quietly([] { return SDL_Init(SDL_INIT_VIDEO); }) != 0) {
        failure += Because(OnDisplay(std::getenv("SDL_VIDEODRIVER")));
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
        failure += WhyNoDisplay();
        return false;
    }
    if (window::Open(WindowConfig(o), Now)) return true;
    failure += Because(OnDisplay(driver));
    onDisplay = true;
    return false;
}

// The machine on the desktop's clock and devices, the DOS clock as the options give it.
void StartMachine(const host::Options& o) {
    host::UseHostBackend({.now = Now, .chargeCall = host::ChargeCall, .waitUntil = WaitUntil, .speaker = Speaker, .console = Console,
                          .videoMode = VideoMode, .exitProcess = ExitHook, .callCost = kCallCost},
                         DrainEvents);
    ResetMachine();
    SetTimeOfDay(o.seed >= 0 ? static_cast<std::uint32_t>(o.seed) : HostTimeOfDay());
    audio::SetSound(Chosen(o.volume, prefs::kVolume), Chosen(o.speakerFilter, prefs::kSpeakerFilter));
    audio::Open(Now);
}

}  // namespace

void TellPlayer(const std::string& lines) {
    if (TerminalAttached()) return;
    std::string text = lines;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    EndOnQuitSignals();  // the box waits for the player, or for the session to end
    Quietly([&text] {
        return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tessarin", text.c_str(), nullptr);
    });
}

namespace {

// --play: the demo, from its own scratch directory, or one line on why it cannot be played.
bool StartPlaying(const host::Options& options, const host::demo::Facts& facts, host::demo::Demo& demo) {
    std::string why;
    std::string name = host::Escaped(options.play);
    if (!host::demo::Load(options.play, demo, why)) {
        std::fprintf(stderr, "tessarin: %s %s\n", name.c_str(), why.c_str());
        return false;
    }
    if (demo.header.data != host::demo::DataHash(facts.dataFiles, AppendDirectory())) {
        std::fprintf(stderr, "tessarin: %s was recorded with other data files than these\n", name.c_str());
        return false;
    }
    if (demo.header.callCost != kCallCost) {
        std::fprintf(stderr, "tessarin: %s was recorded on a clock of another cost a call\n", name.c_str());
        return false;
    }
    if (!host::demo::EnterScratch(demo.header, facts, why)) {
        host::demo::LeaveScratch();
        std::fprintf(stderr, "tessarin: %s cannot be played: %s\n", name.c_str(), why.c_str());
        return false;
    }
    return true;
}

host::demo::Demo playing;  // the demo --play plays

}  // namespace

int Run(const host::Options& givenOptions, int (*programMain)(), const host::demo::Facts& facts) {
    host::Options options = givenOptions;
    if (!options.play.empty()) {
        if (!StartPlaying(options, facts, playing)) return 2;
        options.seed = playing.header.clock;
    }
    prefs::Load();
    if (options.remember) RememberOptions(options);
    printStats = options.stats;
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // the emulated retrace paces the game, not the monitor
    hostStart = HostNow();  // the window's settling is timed on this clock too
    if (printStats) stats::Start(HostNow);
    // The machine's own handlers, not SDL's: a signal is a quit request like the window's close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    CatchQuitSignals();
    std::string failure;
    if (bool onDisplay = false; !OpenDisplay(options, failure, onDisplay)) {
        failure = "tessarin: " + failure;
        std::fprintf(stderr, "%s\n", failure.c_str());
        if (onDisplay) TellPlayer(failure);  // a display that can show the box
        SDL_Quit();
        return 1;
    }
    xlib::CatchDisplayLoss(window::Handle(), DisplayLost);
    xwait::Open(window::Handle());
    SetQuitWaker(WakeForQuit);
    session::CatchSessionEnd();
    StartMachine(options);
    if (!options.play.empty()) {
        SetTickDeferral(!playing.header.liveTicks);
        host::demo::StartPlaying(playing);
        Repace();
    } else {
        flight::Record(options.record, facts, kCallCost);
    }
    present::PresentIfChanged(HostNow, kNever);  // the text console shows at once
    int code = programMain();
    host::demo::StopRecording(code);
    Finish();
    return code;
}

}  // namespace platform::sdl
