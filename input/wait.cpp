// input/wait.cpp — the shared wait for any input: it consumes what it waited for, so the
// screen that follows starts with an empty keyboard queue and both buttons up. A stirring wait
// draws by the PC's clock, so the deal depends on how long the player waited, not on how often
// this PC polled: a host that sleeps deals what one that spins does.
#include "input/wait.h"

#include <cstdint>

#include "input/mouse.h"
#include "platform/platform.h"
#include "rng/random.h"
#include "state/state.h"

namespace input {

namespace {

constexpr std::uint32_t kClocksPerPoll = 1024;  // at least one poll a millisecond
constexpr std::uint32_t kPollsPerTick = platform::kClocksPerTick / kClocksPerPoll;
static_assert(platform::kClocksPerTick % kClocksPerPoll == 0, "a tick falls on a poll");

std::uint8_t stirring = 0;
std::uint64_t pollsDrawn = 0;  // the polls since power-on that have had their draw

std::uint64_t PollsNow() {
    std::uint32_t ticks = 0;
    std::uint16_t clocks = 0;
    platform::ReadTimer(ticks, clocks);
    return std::uint64_t{ticks} * kPollsPerTick + clocks / kClocksPerPoll;
}

void DrawUpTo(std::uint64_t polls) {
    if (polls <= pollsDrawn) return;
    rng::DropDraws16(polls - pollsDrawn);
    pollsDrawn = polls;
}

void StartStirring() {
    pollsDrawn = PollsNow();
    rng::DropDraws16(1);  // the draw before the first test
    stirring = 1;
}

void StopStirring() {
    DrawUpTo(PollsNow());
    stirring = 0;
}

}  // namespace

void WaitAnyInput(bool stirRandom) {
    if (stirRandom) StartStirring();
    while (!platform::KeyAvailable() && !LeftButtonDown() && !RightButtonDown()) {
    }
    if (stirRandom) StopStirring();
    while (platform::KeyAvailable()) platform::ReadKeyByte();
    while (LeftButtonDown() || RightButtonDown()) {
    }
}

void StirToTick() {
    if (stirring && !state::coverShown)
        DrawUpTo(std::uint64_t{platform::BiosTickCount()} * kPollsPerTick);
}

void SkipStirring() {
    if (stirring) pollsDrawn = PollsNow();
}

}  // namespace input
