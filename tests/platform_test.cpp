// tests/platform_test.cpp — the emulated PC itself: keyboard queue, retrace, ticks, vectors,
// interrupt nesting, mouse driver, speaker and files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"

using namespace platform;

namespace {

class Platform : public ::testing::Test {
protected:
    void SetUp() override { headless::Install(); }
};

int ticksSeen = 0;
void CountTick() { ++ticksSeen; }

}  // namespace

TEST_F(Platform, CharacterAndExtendedKeysReadAsTheBiosGivesThem) {
    headless::TypeChar('a', 0x1E);
    headless::TypeScan(72);  // Up: 0, then its scan code
    ASSERT_TRUE(KeyAvailable());
    EXPECT_EQ(ReadKeyByte(), 'a');
    EXPECT_EQ(ReadKeyByte(), 0);
    EXPECT_TRUE(KeyAvailable());  // the scan code still waits
    EXPECT_EQ(ReadKeyByte(), 72);
    EXPECT_FALSE(KeyAvailable());
}

TEST_F(Platform, EnhancedOnlyKeysNeverReachTheClassicRead) {
    headless::TypeScan(0x58, true);  // F12
    EXPECT_FALSE(KeyAvailable());
    headless::TypeScan(0x58, true);
    headless::TypeChar('x', 0x2D);
    EXPECT_EQ(ReadKeyByte(), 'x');
}

TEST_F(Platform, FullBiosQueueDropsFurtherKeys) {
    for (int i = 0; i < 20; ++i) headless::TypeChar(static_cast<std::uint8_t>('a' + i), 0x1E);
    int read = 0;
    while (KeyAvailable()) {
        EXPECT_EQ(ReadKeyByte(), 'a' + read);
        ++read;
    }
    EXPECT_EQ(read, 15);  // sixteen words, one always free
}

TEST_F(Platform, CtrlBreakRaisesVector1BAndQueuesThree) {
    static int breaks = 0;
    breaks = 0;
    SetIntVector(kBreakVector, [] { ++breaks; });
    KeyEvent e;
    e.code = 0x46;
    e.ctrlBreak = true;
    PostKey(e);
    EXPECT_EQ(ReadKeyByte(), 3);
    EXPECT_EQ(breaks, 1);
}

TEST_F(Platform, RetraceIsDetectedAtItsStart) {
    // Wait as the game does: out of a retrace, then into the next one.
    for (int i = 1; i <= 5; ++i) {
        while (InVerticalRetrace()) {}
        while (!InVerticalRetrace()) {}
        std::int64_t t = headless::Now();
        std::int64_t k = RetraceStart(i);
        EXPECT_GE(t, k);
        EXPECT_LT(t, k + 10 * headless::kCallCostNs) << "retrace " << i;
    }
}

TEST_F(Platform, TicksAreNeverLostOverALongWait) {
    ticksSeen = 0;
    SetIntVector(kTimerVector, CountTick);
    WaitMs(60'000);
    EXPECT_EQ(ticksSeen, 1092);  // 60 s at 1193182 / 65536 Hz
    EXPECT_GE(headless::Now(), 60'000'000'000LL);
    EXPECT_EQ(TickTime(1092) <= headless::Now(), true);
}

TEST_F(Platform, HandlerChainsToThePreviousVector) {
    static InterruptHandler previous = nullptr;
    static int mine = 0;
    mine = 0;
    previous = GetIntVector(kKeyboardVector);
    SetIntVector(kKeyboardVector, [] {
        if (ReadKeyboardPort() == 0x1E) ++mine;
        CallInterrupt(previous);
    });
    headless::TypeChar('a', 0x1E);
    EXPECT_EQ(ReadKeyByte(), 'a');  // the BIOS handler still queued it
    EXPECT_EQ(mine, 1);
}

TEST_F(Platform, NothingIsDeliveredInsideAHandlerUntilItAcknowledges) {
    static int depth = 0, maxDepth = 0, calls = 0;
    static bool acknowledge = false;
    depth = maxDepth = calls = 0;
    acknowledge = false;
    SetIntVector(kTimerVector, [] {
        ++calls;
        if (++depth > maxDepth) maxDepth = depth;
        if (calls == 1) {
            if (acknowledge) {
                EnableInterrupts();
                EndOfInterrupt();
            }
            WaitMs(200);  // three more ticks fall due in here
        }
        --depth;
    });
    WaitMs(60);
    EXPECT_EQ(maxDepth, 1);  // held off: the later ticks came after it returned
    EXPECT_GE(calls, 4);

    headless::Install();
    depth = maxDepth = calls = 0;
    acknowledge = true;
    SetIntVector(kTimerVector, [] {
        ++calls;
        if (++depth > maxDepth) maxDepth = depth;
        if (calls == 1) {
            EnableInterrupts();
            EndOfInterrupt();
            WaitMs(200);
        }
        --depth;
    });
    WaitMs(60);
    EXPECT_EQ(maxDepth, 2);  // acknowledged: the next ticks nest inside it
}

TEST_F(Platform, MouseShowCounterNestsAndNeverRisesAboveZero) {
    ASSERT_EQ(MouseReset(), 0xFFFF);
    EXPECT_FALSE(PointerVisible());
    MouseShowPointer();
    EXPECT_TRUE(PointerVisible());
    MouseShowPointer();  // already showing: the count stays 0
    MouseHidePointer();
    EXPECT_FALSE(PointerVisible());
    MouseHidePointer();
    MouseShowPointer();
    EXPECT_FALSE(PointerVisible());
    MouseShowPointer();
    EXPECT_TRUE(PointerVisible());
}

TEST_F(Platform, MouseLimitsClampAndButtonsReadAsBits) {
    MouseReset();
    MouseSetHorizontalLimits(120, 518);
    MouseSetVerticalLimits(20, 179);
    SetMousePosition(0, 0);
    std::int16_t x, y;
    std::uint16_t b;
    MouseGetState(x, y, b);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 20);
    SetMousePosition(319, 199);
    SetMouseButtons(7);  // a third button is reported, and the game ignores it
    MouseGetState(x, y, b);
    EXPECT_EQ(x, 518);
    EXPECT_EQ(y, 179);
    EXPECT_EQ(b, 7);
}

TEST_F(Platform, NoMouseDriverAnswersReset) {
    SetMouseInstalled(false);
    EXPECT_EQ(MouseReset(), 0);
}

TEST_F(Platform, SpeakerIgnoresLowFrequenciesAndSoundsThePitTone) {
    SpeakerTone(18);
    EXPECT_TRUE(headless::speakerLog.empty());
    SpeakerTone(1000);
    SpeakerTone(17);  // ignored: the tone goes on
    SpeakerOff();
    ASSERT_EQ(headless::speakerLog.size(), 2u);
    EXPECT_EQ(headless::speakerLog[0].hertz, 1000u);  // 1193182 / 1193 = 1000.15
    EXPECT_EQ(headless::speakerLog[1].hertz, 0u);
}

TEST_F(Platform, FilesAreFoundIgnoringCaseAndDirectoriesAreNoFiles) {
    auto dir = std::filesystem::temp_directory_path() / ("tessarin_platform_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sub.dat");
    std::ofstream(dir / "Title.BIF") << "abc";
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_TRUE(FindNormalFile(".\\title.bif"));
    EXPECT_FALSE(FindNormalFile("sub.dat"));
    EXPECT_FALSE(FindNormalFile("missing.pal"));
    FileHandle h;
    ASSERT_TRUE(OpenFile("TITLE.bif", h));
    char buf[8];
    std::uint16_t done = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, done));
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(CloseFile(h));
    EXPECT_FALSE(OpenFile("sub.dat", h));
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

TEST_F(Platform, TimeExactlyAtARetraceStartIsInThatRetraceAndWaitsMoveOn) {
    headless::AdvanceTo(RetraceStart(1) - headless::kCallCostNs);
    EXPECT_TRUE(InVerticalRetrace());  // this call lands exactly on the start
    headless::AdvanceTo(RetraceStart(5) - headless::kCallCostNs);
    std::int64_t before = headless::Now();
    for (int i = 0; i < 20; ++i) KeyAvailable();  // a quiet poll loop still lets time pass
    EXPECT_GT(headless::Now(), before + 20 * headless::kCallCostNs);
}
