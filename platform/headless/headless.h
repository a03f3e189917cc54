// platform/headless/headless.h — no window, no sound device: virtual time that moves only
// while the game waits, input injected by the caller, the speaker recorded, the console on
// standard output when asked.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace platform::headless {

constexpr std::int64_t kCallCostNs = 1000;  // every platform call costs one microsecond

struct SpeakerChange {
    std::int64_t atNs;
    unsigned hertz;  // 0 = off
};

extern std::vector<SpeakerChange> speakerLog;
extern std::vector<std::string> notices;  // the host's lines for the player (HostNotice)
extern bool echoConsole;  // console lines also go to standard output, notices to standard error
                          // (the runner's choice)

// Called whenever the game blocks; returns the time to advance to, at most `deadline`.
// A hook may inject input (PostKey, SetMouseButtons) before returning.
using WaitHook = std::int64_t (*)(std::int64_t now, std::int64_t deadline, bool waitingForInput);
using ExitHook = void (*)(int code);

// A fresh machine at time 0 on this backend; clears the logs and hooks. Its waits wake at
// every tick and retrace edge (SetTickDeferral(false)), so a hook sees each of them; the script
// runner turns the rule on.
void Install();
void SetWaitHook(WaitHook hook);
void SetExitHook(ExitHook hook);
// Runs at every call into the PC, before its interrupts (a demo's player); null: nothing.
void SetCallHook(void (*hook)());
// Where the speaker's changes go instead of speakerLog (the runner's log, written as they come,
// so nothing grows with the game); null, as Install leaves it: kept in speakerLog.
void SetSpeakerHook(void (*hook)(const SpeakerChange& change));
std::int64_t Now();
void AdvanceTo(std::int64_t t);  // moves time on without the game (tests' set-up)
// Once virtual time passes `limit`, `onLimit` runs (it does not return: it ends the run).
void SetTimeLimit(std::int64_t limit, void (*onLimit)());

// Typing helpers for tests: a make code, then its break code, queued at once.
void TypeChar(std::uint8_t ch, std::uint8_t code);  // a key the host's layout types `ch` with
// A key as the BIOS's own tables read it (the arrows, the F keys), with the shift key of make
// code `held` (2Ah Shift, 1Dh Ctrl, 38h Alt) held around it when one is given.
void TypeScan(std::uint8_t code, std::uint8_t held = 0);

}  // namespace platform::headless
