// platform/sdl/sdl.cpp — the desktop backend: the host clock, the window and its picture, host
// keys and mouse into the emulated PC, and the program's end.
#include "platform/sdl/sdl.h"

#include <SDL.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/quit.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/parts.h"
#include "platform/sdl/prefs.h"
#include "platform/sdl/quiet.h"
#include "platform/sdl/window.h"
#include "platform/sdl/xlib.h"

namespace platform::sdl {

namespace {

constexpr std::int64_t kMs = 1'000'000;

// What the command line asks for this run; -1 where it leaves it to the preferences.
struct Options {
    int fullscreen = -1, squarePixels = -1, integerScaling = -1, volume = -1, speakerFilter = -1;
    int scale = 0;  // 0: the size the player left the window at, or as large as fits the desktop
    bool stats = false, remember = false;
    bool seeded = false;
    std::uint32_t seed = 0;
};
Options options;

std::int64_t clockStart = 0;
std::int64_t lag = 0;  // how far the emulated clock stands behind the host's
std::int64_t lastPump = 0;
bool inputArrived = false;
bool finished = false;
std::atomic<bool> displayLost{false};  // nothing may touch the window or the events any more
std::int64_t blindAhead = 0;           // the time the waits skipped since the display went
bool inInputWait = false;              // in the host's wait while the game waits for the player

std::int64_t HostNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec - clockStart;
}

// The emulated clock: the host's, less the lateness of the host's wake-ups that the game would
// notice (see Noticed). Such a wait ends on time for the game, so a note keeps its length and a
// retrace is not missed; the clock catches up whenever the game waits for input.
std::int64_t Now() { return HostNow() - lag + blindAhead; }
// Later than this a wake-up is the game's loss, as on a PC held up that long; up to it, the
// clock waits for the host rather than let the game miss a retrace it was waiting for.
constexpr std::int64_t kForgivenLateness = 10 * kMs;

// ---- Keyboard -----------------------------------------------------------------------------

struct Keyboard {
    bool swallowed[SDL_NUM_SCANCODES]{};  // Alt+Enter: its release is the window's too
    bool pending = false;                 // a make waiting for the character its text brings
    Set1 pendingKey{};
    std::int16_t pendingTyped = kTypedNothing;
};
Keyboard keys;

// The key held back for its text goes in, with what the layout typed or with nothing typed.
void FlushPendingKey() {
    if (!keys.pending) return;
    keys.pending = false;
    PressKey(keys.pendingKey.code, keys.pendingKey.grey, keys.pendingTyped);
}

void KeyDown(const SDL_KeyboardEvent& k) {
    FlushPendingKey();
    SDL_Scancode sc = k.keysym.scancode;
    Uint16 mod = k.keysym.mod;
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
        if (!k.repeat) window::ToggleFullscreen();
        keys.swallowed[sc] = true;
        return;
    }
    if (keys.swallowed[sc]) return;
    if (sc == SDL_SCANCODE_PAUSE) {
        if (!k.repeat) PressPause(mod & KMOD_CTRL);  // Ctrl+Pause is Ctrl-Break
        return;
    }
    Set1 key = ScancodeToSet1(sc);
    if (key.code == 0) return;
    if (!k.repeat) window::NoteKeyPress(HostNow());
    if (!IsCharacterKey(key.code, key.grey)) return PressKey(key.code, key.grey, kTypedNothing);
    keys.pending = true;  // the BIOS word waits for what the host's layout types
    keys.pendingKey = key;
    keys.pendingTyped = kTypedNothing;
}

void TextInput(const char* text) {
    if (!keys.pending) return;  // text without a key of its own: nothing the BIOS would queue
    int ch = Utf8ToCp866(text);  // outside the game's code page: the key types nothing
    keys.pendingTyped = static_cast<std::int16_t>(ch < 0 ? kTypedNothing : ch);
    FlushPendingKey();
}

void KeyUp(const SDL_KeyboardEvent& k) {
    FlushPendingKey();
    SDL_Scancode sc = k.keysym.scancode;
    if (keys.swallowed[sc]) {
        keys.swallowed[sc] = false;
        return;
    }
    Set1 key = ScancodeToSet1(sc);
    if (key.code != 0) ReleaseKey(key.code, key.grey);
}

// ---- Mouse --------------------------------------------------------------------------------

int lastGameX = -1, lastGameY = -1;
std::int16_t lastDriverX = -1, lastDriverY = -1;  // what that made of it, till a reset moves it

void MouseAt(int windowX, int windowY) {
    int gx, gy;
    window::WindowToGame(windowX, windowY, gx, gy);
    if (gx == lastGameX && gy == lastGameY && machine.mouseX == lastDriverX &&
        machine.mouseY == lastDriverY)
        return;
    lastGameX = gx;
    lastGameY = gy;
    SetMousePosition(gx, gy);
    lastDriverX = machine.mouseX;
    lastDriverY = machine.mouseY;
}

void MouseButton(const SDL_MouseButtonEvent& b, bool down) {
    std::uint16_t bit = b.button == SDL_BUTTON_LEFT ? 1 : b.button == SDL_BUTTON_RIGHT ? 2
                        : b.button == SDL_BUTTON_MIDDLE ? 4 : 0;
    MouseAt(b.x, b.y);
    HostMouseButton(bit, down);
}

// ---- Events -------------------------------------------------------------------------------

void CloseRequested();
void DisplayLost();

void Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: CloseRequested(); break;
        case SDL_KEYDOWN: KeyDown(e.key); inputArrived = true; break;
        case SDL_KEYUP: KeyUp(e.key); inputArrived = true; break;
        case SDL_TEXTINPUT: TextInput(e.text.text); inputArrived = true; break;
        case SDL_MOUSEMOTION: MouseAt(e.motion.x, e.motion.y); inputArrived = true; break;
        case SDL_MOUSEBUTTONDOWN: MouseButton(e.button, true); inputArrived = true; break;
        case SDL_MOUSEBUTTONUP: MouseButton(e.button, false); inputArrived = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                FlushPendingKey();
                ReleaseAllKeys();  // the PC must not think a key or a button is held for ever
                HostMouseRelease();
                inputArrived = true;
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                CloseRequested();
            } else {
                window::WindowEvent(e.window);  // shown, hidden, resized, exposed, moved
            }
            break;
        case SDL_SYSWMEVENT: window::SystemEvent(e.syswm.msg); break;
        default: break;
    }
}

// One pump of the host's queue, then every event it brought.
void HandleQueued() {
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
    FlushPendingKey();  // a key's text arrives in the same batch as the key, or not at all
}

void DrainEvents() {
    SDL_PumpEvents();
    HandleQueued();
    window::Tend();
    lastPump = Now();
}

// ---- The backend --------------------------------------------------------------------------

// Inside a file sequence the host's events wait: what they bring (a close, a lost display) is
// for the game's next wait for the player, after the save.
std::int64_t Charge() {  // a busy game still sees input, a millisecond at most after it came
    inInputWait = false;
    ApplyHostButtons();
    if (!displayLost && !FilesOpen() && Now() - lastPump >= kMs) DrainEvents();
    return Now();
}

// With the display gone nobody sees or hears the game: its waits no longer sleep, the clock
// jumps to their deadlines, and the game reaches its next wait for the player, where the
// request to end is honoured, at once rather than after the fades still to come.
void SleepBlind(std::int64_t deadline) {
    if (deadline == kNever) return;  // a wait for the player: the quit request is honoured there
    std::int64_t left = deadline - Now();
    if (left > 0) blindAhead += left;
}

// The picture, when it can be shown before the game must run again: a wait for input has
// time for it; any other wait only when the present is sure to end before its deadline.
void Present(std::int64_t deadline, bool wakeOnInput) {
    std::int64_t budget = wakeOnInput || deadline == kNever ? kNever : deadline - Now();
    window::PresentIfChanged(HostNow, budget);  // the figures in the host's time
}

// The last stretch of a wait, slept to the microsecond: the event wait counts in milliseconds.
void SleepUntil(std::int64_t deadline) {
    std::int64_t host = deadline + lag - blindAhead + clockStart;
    timespec ts{static_cast<time_t>(host / kNsPerSecond), static_cast<long>(host % kNsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// One sleep in the host's event wait (which pumps the queue itself): true when an event came.
bool WaitForEvent(std::int64_t deadline, SDL_Event& e) {
    int ms = deadline == kNever ? -1 : static_cast<int>(std::min<std::int64_t>((deadline - Now()) / kMs - 1, 1000));
    std::int64_t before = Now();
    bool got = SDL_WaitEventTimeout(&e, ms);
    // A display that went away answers every wait at once; without this the game would spin.
    static int instantWaits = 0;
    instantWaits = !got && (ms < 0 || ms >= 3) && Now() - before < kMs ? instantWaits + 1 : 0;
    if (instantWaits > 200) DisplayLost();
    return got;
}

// Whether the game would notice waking `late` after `deadline`: after a note's wait (the next
// note would start late) or a tick, yes; after the start of a retrace only once the retrace
// would be nearly over, and after its end not at all. Lateness the game cannot notice is not
// forgiven, so the retraces keep the host's pace.
bool Noticed(std::int64_t deadline, std::int64_t late) {
    if (NextRetraceEdge(deadline - 1) != deadline) return true;
    bool start = NextRetraceEdge(deadline) == deadline + kRetraceNs;
    return start && late > kRetraceNs / 2;
}

// Sleeps until the deadline or, waiting for input, until input comes; events that come
// meanwhile are handled, and a window shown again is drawn. A wait ended late by the host is
// forgiven (see Now). The deadline is the machine's, or the backend's own: a held mouse
// release, or the sound device to be let go.
void WaitUntil(std::int64_t deadline, bool wakeOnInput) {
    if (displayLost) return SleepBlind(deadline);
    inInputWait = wakeOnInput;
    if (wakeOnInput) lag = 0;  // waiting for input: nothing the game sees depends on the time
    Present(deadline, wakeOnInput);
    audio::Idle(Now());
    window::Tend();
    ApplyHostButtons();
    std::int64_t gameDeadline = deadline;
    std::int64_t buttonsDue = HostButtonsDueAt();
    if (buttonsDue >= 0) deadline = std::min(deadline, buttonsDue);
    if (wakeOnInput) deadline = std::min(deadline, audio::IdleDeadline());
    inputArrived = false;
    for (;;) {
        // The window's own moments too; an event (a resize, a move) may have set a new one.
        if (std::int64_t tend = window::TendAt(); tend >= 0) deadline = std::min(deadline, tend);
        if (displayLost) return SleepBlind(deadline);
        if (wakeOnInput && QuitRequested()) return;  // a signal or a close: the game ends there
        std::int64_t left = deadline == kNever ? kNever : deadline - Now();
        if (left <= 0) break;
        if (left < 2 * kMs) {
            SleepUntil(deadline);
            DrainEvents();
            break;
        }
        SDL_Event e;
        bool got = WaitForEvent(deadline, e);
        lastPump = Now();
        if (!got) continue;
        Handle(e);
        HandleQueued();
        if (wakeOnInput && inputArrived) return;
        Present(deadline, wakeOnInput);
    }
    std::int64_t late = Now() - gameDeadline;
    if (gameDeadline != kNever && late > 0 && late <= kForgivenLateness && Noticed(gameDeadline, late))
        lag += late;
}

// Opening the sound device again after silence takes the host a while, which the game must not
// hear as a longer note: the emulated clock stands still meanwhile. What the key that made the
// sound changed on the screen is shown first, so the picture does not wait for the device.
void Speaker(std::int64_t at, unsigned hertz) {
    if (displayLost) return;  // the clock runs ahead then: nothing to hear
    std::int64_t before = HostNow();
    if (hertz != 0 && audio::Closed()) window::PresentIfChanged(HostNow, kNever);
    audio::Tone(at, hertz);
    lag += HostNow() - before;
}

void Console(std::string_view line) {  // the window shows it from the machine's text console
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void VideoMode(std::uint8_t) { window::Invalidate(); }

void PrintStats();

void Finish() {
    if (finished) return;
    finished = true;
    RestoreBiosVectors();
    audio::Close();
    if (options.stats) PrintStats();
    if (!displayLost) {  // a display that went away takes the window with it
        SetQuitWaker(nullptr);
        xlib::QuietAtClose();
        window::Close();
        SDL_Quit();
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

void ExitHook(int) { Finish(); }

// Closing the window ends the game where it next waits for the player, so a save under way
// completes first; the machine then ends the program through Finish.
void CloseRequested() {
    RequestQuit(0, nullptr);
    inputArrived = true;
}

// A signal came (on the thread that takes them): the event wait wakes, as it does for a close.
void WakeForQuit() {
    if (displayLost) return;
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
    inputArrived = true;
    if (inInputWait) HonourQuitRequest();
}

void PrintStats() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    double cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    window::PrintStats(stderr);
    std::fprintf(stderr, "cpu time: %.3f s\n", cpu);
}

// ---- Start ------------------------------------------------------------------------------

bool BadValue(const std::string& option, const char* value) {
    std::fprintf(stderr, "tessarin: bad value for %s: %s\n", option.c_str(), value);
    return false;
}

// --scale N, --seed N, --volume N, --speaker-filter on|off: the option's value, checked.
bool ValueOption(const std::string& a, const char* text) {
    if (a == "--speaker-filter") {
        std::string v = text;
        if (v != "on" && v != "off") return BadValue(a, text);
        options.speakerFilter = v == "on";
        return true;
    }
    long long most = a == "--scale" ? 16 : a == "--volume" ? 100 : 0xFFFFFFFFLL;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || v < (a == "--scale" ? 1 : 0) || v > most) return BadValue(a, text);
    if (a == "--scale") options.scale = static_cast<int>(v);
    else if (a == "--volume") options.volume = static_cast<int>(v);
    else options.seeded = true, options.seed = static_cast<std::uint32_t>(v);
    return true;
}

bool ParseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--fullscreen" || a == "--windowed") options.fullscreen = a == "--fullscreen";
        else if (a == "--square-pixels" || a == "--no-square-pixels")
            options.squarePixels = a == "--square-pixels";
        else if (a == "--integer-scaling" || a == "--no-integer-scaling")
            options.integerScaling = a == "--integer-scaling";
        else if (a == "--stats") options.stats = true;
        else if (a == "--remember") options.remember = true;
        else if ((a == "--scale" || a == "--seed" || a == "--volume" || a == "--speaker-filter") &&
                 i + 1 < argc) {
            if (!ValueOption(a, argv[++i])) return false;
        } else {
            std::fprintf(stderr, "tessarin: unknown or incomplete option '%s'\n", a.c_str());
            return false;
        }
    }
    return true;
}

// ---- Preferences: the player's file, then what this run's command line says -----------------

int Chosen(int option, prefs::Key key) { return option >= 0 ? option : prefs::saved.value[key]; }

// --remember: what the command line gives becomes the player's preference, written at once.
void RememberOptions() {
    const std::pair<int, prefs::Key> given[] = {
        {options.fullscreen, prefs::kFullscreen},   {options.squarePixels, prefs::kAspect},
        {options.integerScaling, prefs::kIntegerScaling}, {options.volume, prefs::kVolume},
        {options.speakerFilter, prefs::kSpeakerFilter}};
    for (auto [value, key] : given)
        if (value >= 0) prefs::Change(key, value, 0);
    if (options.scale > 0) {
        int unitH = Chosen(options.squarePixels, prefs::kAspect) ? kScreenHeight : 240;
        prefs::Change(prefs::kWidth, options.scale * kScreenWidth, 0);
        prefs::Change(prefs::kHeight, options.scale * unitH, 0);
    }
    prefs::Flush();
}

window::Config WindowConfig() {
    const prefs::Prefs& p = prefs::saved;
    window::Config c;
    c.fullscreen = Chosen(options.fullscreen, prefs::kFullscreen);
    c.squarePixels = Chosen(options.squarePixels, prefs::kAspect);
    c.integerScaling = Chosen(options.integerScaling, prefs::kIntegerScaling);
    c.scale = options.scale;
    if (p.given[prefs::kWidth] && p.given[prefs::kHeight]) {
        c.width = p.value[prefs::kWidth];
        c.height = p.value[prefs::kHeight];
    }
    c.placed = p.given[prefs::kX] && p.given[prefs::kY];
    c.x = p.value[prefs::kX];
    c.y = p.value[prefs::kY];
    return c;
}

// SDL falls back on an invisible "offscreen" display when there is none; that is no window.
bool OpenDisplay() {
    xlib::HandleErrors();
    if (Quietly([] { return SDL_Init(SDL_INIT_VIDEO); }) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_SetError("no display (DISPLAY and WAYLAND_DISPLAY are unset)");
        return false;
    }
    return window::Open(WindowConfig(), Now);
}

}  // namespace

int Run(int argc, char** argv, int (*programMain)()) {
    if (!ParseOptions(argc, argv)) return 2;
    prefs::Load();
    if (options.remember) RememberOptions();
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // the emulated retrace paces the game, not the monitor
    clockStart = HostNow();  // the window's settling is timed on this clock too
    // The machine's own handlers, not SDL's: a signal is a quit request like the window's close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    CatchQuitSignals();
    if (!OpenDisplay()) {
        std::string why = SDL_GetError();
        SDL_Quit();
        std::fprintf(stderr, "cannot open a window: %s; run it on a desktop, or use --headless\n",
                     why.c_str());
        return 1;
    }
    xlib::CatchDisplayLoss(window::Handle(), DisplayLost);
    SetQuitWaker(WakeForQuit);
    UseBackend({Now, Charge, WaitUntil, Speaker, Console, VideoMode, ExitHook});
    ResetMachine();
    SetTimeOfDay(options.seeded ? options.seed : HostTimeOfDay());
    audio::SetSound(Chosen(options.volume, prefs::kVolume),
                    Chosen(options.speakerFilter, prefs::kSpeakerFilter));
    audio::Open(Now);
    window::PresentIfChanged(HostNow, kNever);  // the text console shows at once
    int code = programMain();
    Finish();
    return code;
}

}  // namespace platform::sdl
