// platform/headless/headless.cpp — the test and script backend: virtual time, no host I/O
// beyond the console and files.
#include "platform/headless/headless.h"

#include <cstdint>
#include <cstdio>

namespace platform::headless {

std::vector<SpeakerChange> speakerLog;
std::vector<std::string> notices;
bool echoConsole = false;

namespace {

constexpr std::size_t kSpeakerLogRoom = 4096;  // a level-1 game changes the speaker about 500 times
std::int64_t now = 0;
WaitHook waitHook = nullptr;
ExitHook exitHook = nullptr;
void (*speakerHook)(const SpeakerChange&) = nullptr;
void (*callHook)() = nullptr;
std::int64_t timeLimit = INT64_MAX;
void (*limitHook)() = nullptr;

void CheckLimit() {
    if (now > timeLimit && limitHook) limitHook();
}

std::int64_t BackendNow() { return now; }
void AtCall() {
    if (callHook) callHook();
}
std::int64_t Charge() {  // every call costs the same virtual time
    now += kCallCostNs;
    CheckLimit();
    return now;
}

// A wait with no deadline that nothing ends would last for ever: past the time limit.
void WaitUntil(std::int64_t deadline, bool wakeOnInput) {
    std::int64_t t = deadline;
    if (waitHook) t = waitHook(now, deadline, wakeOnInput);
    if (t > deadline) t = deadline;
    if (t > now) now = t;
    CheckLimit();
}

void Speaker(std::int64_t at, unsigned hertz) {
    if (speakerHook) speakerHook({at, hertz});
    else speakerLog.push_back({at, hertz});
}

void Console(std::string_view line) {
    if (!echoConsole) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void Notice(std::string_view line) {
    notices.emplace_back(line);
    if (echoConsole) std::fprintf(stderr, "%s\n", notices.back().c_str());
}

void Exit(int code) {
    if (exitHook) exitHook(code);
}

}  // namespace

void Install() {
    now = 0;
    waitHook = nullptr;
    exitHook = nullptr;
    speakerHook = nullptr;
    callHook = nullptr;
    timeLimit = INT64_MAX;
    limitHook = nullptr;
    notices.clear();
    speakerLog.clear();
    // Room for a whole game's notes at once: copies left behind as the log grew would scatter
    // the heap, and the next picture would need fresh pages (a page fault for every 4 KB).
    speakerLog.reserve(kSpeakerLogRoom);
    UseBackend({.now = BackendNow, .chargeCall = Charge, .atCall = AtCall, .waitUntil = WaitUntil, .speaker = Speaker,
                .console = Console, .exitProcess = Exit, .notice = Notice, .callCost = kCallCostNs});
    ResetMachine();
    SetTickDeferral(false);
}

void SetWaitHook(WaitHook hook) { waitHook = hook; }
void SetExitHook(ExitHook hook) { exitHook = hook; }
void SetSpeakerHook(void (*hook)(const SpeakerChange&)) { speakerHook = hook; }
void SetCallHook(void (*hook)()) { callHook = hook; }
std::int64_t Now() { return now; }
void SetTimeLimit(std::int64_t limit, void (*onLimit)()) {
    timeLimit = limit;
    limitHook = onLimit;
}
void AdvanceTo(std::int64_t t) {
    if (t > now) now = t;
}

// A key pressed and let go at once, a shift key held around it when asked.
void TypeChar(std::uint8_t ch, std::uint8_t code) {
    PressKey(code, false, ch);
    ReleaseKey(code, false);
}

void TypeScan(std::uint8_t code, std::uint8_t held) {
    if (held) PressKey(held, false, kTypedNothing);
    PressKey(code, false, kTypedByTable);
    ReleaseKey(code, false);
    if (held) ReleaseKey(held, false);
}

}  // namespace platform::headless
