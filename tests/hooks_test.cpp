// tests/hooks_test.cpp — the F12 cover screen, the timer and keyboard hooks' chaining, and
// Ctrl-Break, on the headless PC: what the screen, the colour table and the speaker show.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rng/random.h"
#include "state/state.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "gfx/text.h"
#include "input/hooks.h"
#include "input/mouse.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "sound/sound.h"

using namespace platform;

namespace {

constexpr const char* kMessage = "Calculations in progress. Don't touch !";
using Rgb = std::array<std::uint8_t, 3>;
using Screen = std::vector<std::uint8_t>;

struct Sight {  // what the player sees at one moment
    Screen vga;
    gfx::Palette dac;
    bool pointer;
};

Sight Look() {
    Sight s{Screen(vga, vga + kScreenBytes), {}, PointerVisible()};
    std::memcpy(s.dac.data(), machine.dac.data(), 768);
    return s;
}

Rgb Entry240() { return {machine.dac[720], machine.dac[721], machine.dac[722]}; }

std::int64_t LastTick() { return machine.nextTick - 1; }

void PostCode(std::uint8_t code) {
    KeyEvent e;
    e.code = code;
    PostKey(e);
}

void PressF12() { PostCode(0x58); }  // the make code alone, as a key held down repeats it

// The wait hook watches every cover from inside its wait: what it shows on rising, the pulse
// colour at each tick, and it presses F12 again after `holdTicks` ticks.
struct Watch {
    int holdTicks = 3;
    std::int64_t releaseBefore = 0;  // if set: F12 again in the last display period before it
    void (*onRise)() = nullptr;    // runs once, at the first sight of each cover
    void (*onRelease)() = nullptr; // runs just after the second F12 is posted
    void (*onLowering)() = nullptr;  // runs once the strip is back but the cover still up
    bool up = false, released = false, lowering = false;
    std::vector<std::int64_t> rises;  // the tick that raised each cover
    std::vector<Sight> sights;
    std::vector<std::pair<std::int64_t, Rgb>> pulse;  // per tick under the cover, its last colour
};
Watch watch;

bool StripRestored() {  // the message is gone: the cover's wait has ended
    const Screen& under = watch.sights.back().vga;
    for (int y = 96; y <= 103; ++y)
        if (std::memcmp(vga + y * 320, under.data() + y * 320, 312) != 0) return true;
    return false;
}

std::int64_t OnWait(std::int64_t now, std::int64_t deadline, bool) {
    if (!state::coverShown) {
        watch.up = false;
        return deadline;
    }
    if (!watch.up) {
        // Until the cover acknowledges its tick it is still being put up: no wait yet.
        if (!machine.interruptsEnabled || machine.inService) return deadline;
        watch.up = true;
        watch.released = false;
        watch.lowering = false;
        watch.rises.push_back(LastTick());
        watch.sights.push_back(Look());
        if (watch.onRise) watch.onRise();
    }
    if (watch.pulse.empty() || watch.pulse.back().first != LastTick())
        watch.pulse.emplace_back(LastTick(), Entry240());
    else
        watch.pulse.back().second = Entry240();
    if (watch.released && !watch.lowering && StripRestored()) {
        watch.lowering = true;
        if (watch.onLowering) watch.onLowering();
    }
    if (watch.releaseBefore && !watch.released && machine.interruptsEnabled && !machine.inService &&
        now < watch.releaseBefore && now >= watch.releaseBefore - 13'000'000) {
        watch.released = true;
        PressF12();
        return now;  // the wait ends now, and the lowering then waits for that retrace
    }
    if (!watch.releaseBefore && !watch.released && LastTick() - watch.rises.back() >= watch.holdTicks) {
        watch.released = true;
        PressF12();
        if (watch.onRelease) watch.onRelease();
    }
    return deadline;
}

gfx::Palette Shades(int k) {  // a colourful palette, scaled by k/63 as a fade step has it
    gfx::Palette p;
    for (int i = 0; i < 256; ++i) {
        p[3 * i + 0] = static_cast<std::uint8_t>((i % 64) * k / 63);
        p[3 * i + 1] = static_cast<std::uint8_t>((i * 3 % 64) * k / 63);
        p[3 * i + 2] = static_cast<std::uint8_t>((i * 5 % 64) * k / 63);
    }
    return p;
}

void InstallHooks() {
    input::ResetCover();
    input::InstallBreakHook();
    input::AllocateCoverStrip();
    input::InstallTickHooks();
}

// The main flow goes on until just after the next tick, so a key posted now meets it first.
void JustAfterATick() { WaitMs(56); }

class Cover : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Install();
        headless::SetTimeLimit(3600 * kNsPerSecond, [] {
            std::fputs("the cover never came down\n", stderr);
            std::abort();
        });
        watch = Watch{};
        headless::SetWaitHook(OnWait);
        rng::SetRandomSource(nullptr);
        rng::SetRandomState(12345);
        SetVideoMode(0x13);
        for (int i = 0; i < kScreenBytes; ++i) vga[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
        gfx::darkPalette.fill(0);
        gfx::darkPalette[720] = 1, gfx::darkPalette[721] = 2, gfx::darkPalette[722] = 3;
        WriteDac(Shades(63).data());
        input::MouseInit();
        InstallHooks();
    }
    void TearDown() override {
        input::RemoveTickHooks();
        input::RemoveBreakHook();
        rng::SetRandomSource(nullptr);
    }
};

Screen WithMessage(const Screen& screen) {  // the screen as the cover should draw over it
    Screen keep(vga, vga + kScreenBytes);
    std::memcpy(vga, screen.data(), kScreenBytes);
    gfx::DrawString(0, 96, kMessage, 240);
    Screen drawn(vga, vga + kScreenBytes);
    std::memcpy(vga, keep.data(), kScreenBytes);
    return drawn;
}

void ScribbleColumn319() {  // not the cover's: it neither saves nor restores this column
    for (int y = 96; y <= 103; ++y) vga[y * 320 + 319] = 7;
}

class CoverOverPalette : public Cover, public ::testing::WithParamInterface<int> {};

TEST_P(CoverOverPalette, RisesAtTheNextTickDarkWithTheMessageAndComesBackExactly) {
    WriteDac(Shades(GetParam()).data());  // 21: a colour table caught half-way through a fade
    JustAfterATick();
    Sight before = Look();
    std::int64_t pressedAfter = LastTick();
    watch.onRise = ScribbleColumn319;
    watch.onRelease = [] { headless::TypeChar('a', 0x1E); };
    PressF12();
    WaitMs(1);
    EXPECT_TRUE(watch.rises.empty());  // not before the tick
    EXPECT_EQ(Look().vga, before.vga);
    WaitMs(200);

    ASSERT_EQ(watch.rises.size(), 1u);
    EXPECT_EQ(watch.rises[0], pressedAfter + 1);
    EXPECT_EQ(watch.sights[0].dac, gfx::darkPalette);
    EXPECT_EQ(watch.sights[0].vga, WithMessage(before.vga));  // column 319 and all else untouched

    Sight after = Look();
    EXPECT_EQ(after.dac, before.dac);
    for (int y = 96; y <= 103; ++y) EXPECT_EQ(after.vga[y * 320 + 319], 7) << "row " << y;
    ScribbleColumn319();
    Screen expected = before.vga;
    for (int y = 96; y <= 103; ++y) expected[y * 320 + 319] = 7;
    EXPECT_EQ(after.vga, expected);
    ASSERT_TRUE(KeyAvailable());  // typed under the cover, seen once the game goes on
    EXPECT_EQ(ReadKeyByte(), 'a');
    EXPECT_FALSE(KeyAvailable());  // F12 never reaches the classic read
}

INSTANTIATE_TEST_SUITE_P(FullAndPartlyFaded, CoverOverPalette, ::testing::Values(63, 21));

int NeverReverses(int n) { return n == 32 ? 30 : 1; }  // levels start at 62; no reversal

TEST_F(Cover, PulseClimbsHoldsOneTickAtAnEndTurnsAndGoesOnInTheNextCover) {
    rng::SetRandomSource(NeverReverses);
    input::ResetCover();
    watch.holdTicks = 100;
    JustAfterATick();
    PressF12();
    WaitMs(10'000);
    ASSERT_EQ(watch.rises.size(), 1u);
    auto trace = watch.pulse;
    ASSERT_GE(trace.size(), 100u);
    EXPECT_EQ(trace[0].second, (Rgb{1, 2, 3}));  // the raising tick makes no pulse step
    std::vector<int> red;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].first, trace[0].first + static_cast<std::int64_t>(i));
        EXPECT_EQ(trace[i].second[0], trace[i].second[1]);
        EXPECT_EQ(trace[i].second[1], trace[i].second[2]);
        red.push_back(trace[i].second[0]);
    }
    // 62 up to 63, held a tick, down to 0, held a tick, and up again.
    std::vector<int> expected = {63, 63};
    for (int v = 62; v >= 0; --v) expected.push_back(v);
    expected.push_back(0);
    for (int v = 1; expected.size() < red.size(); ++v) expected.push_back(v);
    EXPECT_EQ(red, expected);
    EXPECT_EQ(Look().dac, Shades(63));  // the pulse never outlives the cover

    int last = red.back();
    watch.pulse.clear();
    watch.holdTicks = 3;
    PressF12();
    WaitMs(1000);
    ASSERT_EQ(watch.rises.size(), 2u);
    ASSERT_GE(watch.pulse.size(), 2u);
    EXPECT_EQ(watch.pulse[1].second[0], last + 1);  // the second cover starts where the first ended
}

TEST_F(Cover, PulseWithTheGameGeneratorStaysInRangeAndSometimesTurnsMidway) {
    watch.holdTicks = 3000;
    PressF12();
    WaitMs(200'000);
    ASSERT_EQ(watch.rises.size(), 1u);
    int midwayTurns = 0;
    const auto& t = watch.pulse;
    for (std::size_t i = 3; i < t.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            int a = t[i - 2].second[c], b = t[i - 1].second[c], v = t[i].second[c];
            ASSERT_LE(v, 63);
            ASSERT_LE(std::abs(v - b), 1) << "tick " << i;
            if ((b - a) * (v - b) < 0 && b != 0 && b != 63) ++midwayTurns;
        }
    EXPECT_GT(midwayTurns, 5);  // about 30 expected at 1 in 300 per component per tick
}

class CoverGuard : public Cover, public ::testing::WithParamInterface<std::uint8_t*> {};

TEST_P(CoverGuard, DefersTheCoverToTheFirstTickAfterTheStretch) {
    Sight before = Look();
    *GetParam() = 1;
    PressF12();
    WaitMs(500);
    EXPECT_TRUE(watch.rises.empty());
    EXPECT_EQ(Look().vga, before.vga);
    EXPECT_EQ(Look().dac, before.dac);
    std::int64_t clearedAfter = LastTick();
    *GetParam() = 0;
    WaitMs(500);
    ASSERT_EQ(watch.rises.size(), 1u);
    EXPECT_EQ(watch.rises[0], clearedAfter + 1);
    EXPECT_EQ(Look().vga, before.vga);
}

INSTANTIATE_TEST_SUITE_P(EachFlag, CoverGuard,
                         ::testing::Values(&state::drawBusy, &state::fadeBusy, &state::loadBusy));

TEST_F(Cover, OnlyAnOddNumberOfF12PressesWithinATickRaisesIt) {
    struct Case {
        std::vector<std::uint8_t> codes;
        std::size_t covers;
    };
    const Case cases[] = {
        {{0x58, 0x58}, 0}, {{0xD8}, 0}, {{0x58, 0xD8}, 1}, {{0x58, 0xD8, 0x58, 0xD8, 0x58}, 1}};
    for (const Case& c : cases) {
        watch = Watch{};
        JustAfterATick();
        Sight before = Look();
        for (std::uint8_t code : c.codes) PostCode(code);
        WaitMs(500);
        EXPECT_EQ(watch.rises.size(), c.covers) << "codes " << c.codes.size();
        EXPECT_EQ(Look().vga, before.vga);
        EXPECT_EQ(Look().dac, before.dac);
    }
}

TEST_F(Cover, PointerHiddenUnderTheCoverThenAsItWas) {
    for (bool showing : {true, false}) {
        watch = Watch{};
        if (showing) input::PointerOn();
        ASSERT_EQ(PointerVisible(), showing);
        PressF12();
        WaitMs(500);
        ASSERT_EQ(watch.rises.size(), 1u);
        EXPECT_FALSE(watch.sights[0].pointer);
        EXPECT_EQ(PointerVisible(), showing);
        if (showing) input::PointerOff();
    }
}

TEST_F(Cover, ANoteSoundingWhenItRisesSoundsOnAndTheEffectGoesOnAfter) {
    sound::SoundEffect effect{};
    effect.notes[0] = {440, 300};
    effect.notes[1] = {660, 50};
    watch.holdTicks = 10;
    JustAfterATick();
    PressF12();
    sound::PlayEffect(effect);
    ASSERT_EQ(watch.rises.size(), 1u);
    std::int64_t rose = TickTime(watch.rises[0]);
    std::int64_t lowered = TickTime(watch.rises[0] + 10);
    const auto& log = headless::speakerLog;
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].hertz, 440u);
    EXPECT_LT(log[0].atNs, rose);
    EXPECT_EQ(log[1].hertz, 660u);  // nothing in between: the note sounded under the cover
    EXPECT_GT(log[1].atNs, lowered);
    EXPECT_EQ(log[2].hertz, 0u);
}

int breaksSeen = 0;

TEST_F(Cover, CtrlBreakChangesNothingAndGoesNoFurther) {
    input::RemoveBreakHook();
    breaksSeen = 0;
    SetIntVector(kBreakVector, [] { ++breaksSeen; });
    input::InstallBreakHook();
    Sight before = Look();
    for (std::uint8_t code : {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}) PostCode(code);  // Ctrl+Pause
    WaitMs(500);
    EXPECT_EQ(breaksSeen, 0);
    EXPECT_TRUE(watch.rises.empty());
    EXPECT_EQ(Look().vga, before.vga);
    EXPECT_EQ(Look().dac, before.dac);
    input::RemoveBreakHook();
    EXPECT_NE(GetIntVector(kBreakVector), input::BreakHook);
}

int ticksChained = 0;
int keysChained = 0;

TEST_F(Cover, EveryTickAndKeyReachesThePreviousHandlersEvenUnderTheCover) {
    input::RemoveTickHooks();
    ticksChained = keysChained = 0;
    SetIntVector(kTimerVector, [] { ++ticksChained; });
    SetIntVector(kKeyboardVector, [] {
        ++keysChained;
        BiosKeyboardHandler();
    });
    InterruptHandler timer = GetIntVector(kTimerVector), keyboard = GetIntVector(kKeyboardVector);
    input::InstallTickHooks();
    std::int64_t first = LastTick();
    watch.holdTicks = 5;
    PressF12();
    WaitMs(1000);
    ASSERT_EQ(watch.rises.size(), 1u);
    EXPECT_EQ(ticksChained, LastTick() - first);
    EXPECT_EQ(keysChained, 2);  // both presses of F12
    input::RemoveTickHooks();
    EXPECT_EQ(GetIntVector(kTimerVector), timer);
    EXPECT_EQ(GetIntVector(kKeyboardVector), keyboard);
}

TEST_F(Cover, F12WhileItIsBeingLoweredRaisesItAgainAtTheNextTick) {
    watch.onLowering = [] {
        if (watch.rises.size() == 1) PressF12();  // lands while the colour table is put back
    };
    PressF12();
    WaitMs(1000);
    ASSERT_EQ(watch.rises.size(), 2u);
    EXPECT_EQ(watch.rises[1], watch.rises[0] + watch.holdTicks + 1);
}

TEST_F(Cover, NoTickTouchesThePulseColourOnceTheColourTableIsPutBack) {
    // A tick just after a retrace begins: the retrace that the lowering's palette write waits
    // for, so the tick comes due between that write and the pointer's return.
    std::int64_t k = 1, retrace = 0;
    for (;; ++k) {
        std::int64_t t = TickTime(k);
        auto j = static_cast<std::int64_t>(static_cast<__int128>(t) * 70086 / 1'000'000'000'000LL);
        while (RetraceStart(j + 1) <= t) ++j;
        while (RetraceStart(j) > t) --j;
        retrace = RetraceStart(j);
        if (t - retrace > 2000 && t - retrace <= 3000) break;
    }
    headless::AdvanceTo(TickTime(k - 3) + 1'000'000);
    WaitMs(0);  // the ticks in between, with no cover
    Sight before = Look();
    watch.releaseBefore = retrace;
    PressF12();
    WaitMs(300);
    ASSERT_EQ(watch.rises.size(), 1u);
    EXPECT_GT(LastTick(), k);
    EXPECT_EQ(Look().dac, before.dac);
}

// Registered before the hooks, so it runs after their restorer: it reports what was left.
void ReportVectorsAtExit() {
    bool back = GetIntVector(kTimerVector) == BiosTimerHandler &&
                GetIntVector(kKeyboardVector) == BiosKeyboardHandler &&
                GetIntVector(kBreakVector) == BiosBreakHandler;
    std::fputs(back ? "vectors back\n" : "hooks left behind\n", stderr);
}

void EndOnAFatalError() {
    headless::Install();
    headless::SetTimeLimit(3600 * kNsPerSecond, [] {
        std::fputs("hung at exit\n", stderr);
        std::_Exit(1);
    });
    std::atexit(ReportVectorsAtExit);
    SetVideoMode(0x13);
    InstallHooks();
    PressF12();                                 // a request still pending ...
    headless::AdvanceTo(TickTime(LastTick() + 2));  // ... with a tick due when the vectors go back
    ExitProcess(0);
}

TEST(HooksAtExit, VectorsGoBackWhenTheProgramEndsOnAFatalError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndOnAFatalError(), ::testing::ExitedWithCode(0), "vectors back");
}

}  // namespace
