// tests/wait_test.cpp — the wait for any input on the headless PC: the draws a stirring wait
// makes by the PC's clock, the same whether the PC slept through its ticks or woke at each,
// in their place beside the cover's pulse, and none while the cover stands over the wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/palette.h"
#include "input/hooks.h"
#include "input/mouse.h"
#include "input/wait.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "rng/random.h"

using namespace platform;

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::uint8_t kF12 = 0x58, kSpace = 0x39;

// Every draw the game makes, by its bound: 16 for a stirring wait, 300 for the pulse.
std::vector<int> draws;
int Record(int n) {
    draws.push_back(n);
    return 0;  // never turns the pulse: any value in range would do
}

// Keys typed at set times, as a player types them: each make code with its break.
struct Typed {
    std::int64_t at;
    std::uint8_t code;
};
std::vector<Typed> script;
std::size_t nextKey = 0;

std::int64_t TypeWhenDue(std::int64_t now, std::int64_t deadline, bool) {
    if (nextKey == script.size()) return deadline;
    const Typed& k = script[nextKey];
    if (k.at > now) return std::min(deadline, k.at);
    headless::TypeScan(k.code);
    ++nextKey;
    return now;
}

std::uint64_t wokeAt = 0;  // how often the last wait slept

// The title's wait, entered at 1 s, with the tick hooks in place; the keys typed as given.
// Returns every draw it made, and when it ended.
std::vector<int> Stirred(bool deferTicks, const std::vector<Typed>& keys, std::int64_t& endedAt) {
    headless::Install();
    SetTickDeferral(deferTicks);
    SetVideoMode(0x13);
    gfx::darkPalette.fill(0);
    input::MouseInit();
    input::ResetCover();
    input::AllocateCoverStrip();
    input::InstallTickHooks();
    script = keys;
    nextKey = 0;
    headless::SetWaitHook(TypeWhenDue);
    WaitMs(1000);
    draws.clear();
    rng::SetRandomSource(Record);
    input::WaitAnyInput(true);
    rng::SetRandomSource(nullptr);
    endedAt = headless::Now();
    wokeAt = machine.wait.inputWaits;
    input::RemoveTickHooks();
    return draws;
}

// The PC's polls from power-on to `t`, one every 1024th clock of the timer; a tick falls on
// every 64th.
std::int64_t Polls(std::int64_t t) {
    return static_cast<std::int64_t>(static_cast<__int128>(t) * kPitHz / kNsPerSecond) / 1024;
}

// What a PC polling without pause owes from `from` to `to`: one before the first test, then
// one at every poll.
std::int64_t Owed(std::int64_t from, std::int64_t to) { return 1 + Polls(to) - Polls(from); }

}  // namespace

TEST(StirringWait, DrawsByThePcsClockWhetherItSleptThroughItsTicksOrWokeAtEach) {
    for (std::int64_t waited : {0LL, 1LL, 50LL, 700LL, 20'000LL}) {
        std::int64_t sleptEnd = 0, awakeEnd = 0;
        auto slept = Stirred(true, {{(1000 + waited) * kMs, kSpace}}, sleptEnd);
        std::uint64_t sleeps = wokeAt;
        auto awake = Stirred(false, {{(1000 + waited) * kMs, kSpace}}, awakeEnd);
        EXPECT_EQ(slept, awake) << waited << " ms";
        EXPECT_EQ(sleptEnd, awakeEnd);
        EXPECT_LE(sleeps, 4u) << "slept through its ticks";
        EXPECT_GE(wokeAt, static_cast<std::uint64_t>(waited / 10)) << "woke at each tick and retrace edge";
        ASSERT_FALSE(slept.empty()) << "the first test draws";
        EXPECT_EQ(slept, std::vector<int>(slept.size(), 16));
        // Ended a few calls after the key: what the clock owes by then, one more at most.
        std::int64_t owed = Owed(1000 * kMs, (1000 + waited) * kMs);
        EXPECT_GE(static_cast<std::int64_t>(slept.size()), owed) << waited << " ms";
        EXPECT_LE(static_cast<std::int64_t>(slept.size()), owed + 1) << waited << " ms";
    }
}

// F12 at 1.3 s, again at 2.8 s, Space at 3.5 s: the wait draws up to the tick that raises the
// cover, the cover's ticks draw their pulse, and the wait goes on from where the cover went.
TEST(StirringWait, OwesNothingUnderTheCoverAndKeepsThePulsesPlaceInTheSequence) {
    std::vector<Typed> keys = {{1300 * kMs, kF12}, {2800 * kMs, kF12}, {3500 * kMs, kSpace}};
    std::int64_t sleptEnd = 0, awakeEnd = 0;
    auto slept = Stirred(true, keys, sleptEnd);
    auto awake = Stirred(false, keys, awakeEnd);
    EXPECT_EQ(slept, awake);

    std::size_t firstPulse = 0;
    while (firstPulse < slept.size() && slept[firstPulse] == 16) ++firstPulse;
    std::size_t afterPulses = firstPulse;
    while (afterPulses < slept.size() && slept[afterPulses] == 300) ++afterPulses;
    for (std::size_t i = afterPulses; i < slept.size(); ++i) ASSERT_EQ(slept[i], 16) << i;

    // Raised by the first tick after 1.3 s: the wait drew up to that tick, and no further.
    std::int64_t raising = 1;
    while (TickTime(raising) < 1300 * kMs) ++raising;
    EXPECT_EQ(static_cast<std::int64_t>(firstPulse), 1 + 64 * raising - Polls(1000 * kMs));
    // Three steps at every tick after that one, until F12 at 2.8 s.
    std::int64_t lowering = raising;
    while (TickTime(lowering) < 2800 * kMs) ++lowering;
    EXPECT_EQ(static_cast<std::int64_t>(afterPulses - firstPulse), 3 * (lowering - 1 - raising));
    // Once the cover is down the clock owes its draws again up to Space, the cover's 1.5 s not;
    // putting the colours back waits for a retrace (14 ms, 17 polls), still under the cover.
    std::int64_t after = static_cast<std::int64_t>(slept.size() - afterPulses);
    EXPECT_LE(after, Polls(3500 * kMs) - Polls(2800 * kMs) + 1);
    EXPECT_GE(after, Polls(3500 * kMs) - Polls(2800 * kMs) - 18);
}

TEST(StirringWait, AWaitThatDoesNotStirDrawsNothing) {
    headless::Install();
    script = {{200 * kMs, kSpace}};
    nextKey = 0;
    headless::SetWaitHook(TypeWhenDue);
    draws.clear();
    rng::SetRandomSource(Record);
    input::WaitAnyInput(false);
    rng::SetRandomSource(nullptr);
    EXPECT_TRUE(draws.empty());
    EXPECT_FALSE(KeyAvailable()) << "the key was read away";
}
