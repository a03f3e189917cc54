// tests/platform_test.cpp — the emulated PC itself: keyboard queue, retrace, ticks, vectors,
// interrupt nesting, mouse driver, speaker, files, the frame and text console it shows, and
// where a quit request from the host ends it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/font.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/os/os.h"

using namespace platform;

namespace {

class Platform : public ::testing::Test {
protected:
    void SetUp() override { headless::Install(); }
};

int ticksSeen = 0;
void CountTick() { ++ticksSeen; }

void ReportEnd(int) {
    bool vectors = machine.vectors[kTimerVector] == BiosTimerHandler;
    bool silent = !headless::speakerLog.empty() && headless::speakerLog.back().hertz == 0;
    std::fprintf(stderr, "%s, %s\n", vectors ? "vectors back" : "vectors left", silent ? "speaker off" : "speaker on");
}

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
    headless::TypeScan(0x58);  // F12
    EXPECT_FALSE(KeyAvailable());
    headless::TypeScan(0x58);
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
    for (std::uint8_t code : {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}) {  // Ctrl+Pause
        KeyEvent e;
        e.code = code;
        PostKey(e);
    }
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

// The next tick's time is carried from the last one without dividing: over an hour of ticks it
// never parts from the formula, and so none comes a nanosecond early or late.
std::int64_t tickErrors = 0;
void CheckTickTime() {
    if (machine.nextTickAt != TickTime(machine.nextTick)) ++tickErrors;
}

TEST_F(Platform, EveryTickFallsExactlyWhereTheFormulaPutsIt) {
    tickErrors = 0;
    ticksSeen = 0;
    SetIntVector(kTimerVector, [] { CountTick(), CheckTickTime(); });
    WaitMs(3'600'000);
    EXPECT_EQ(ticksSeen, 65543);  // an hour at 1193182 / 65536 Hz
    EXPECT_EQ(tickErrors, 0);
}

// The timer read as the BIOS counts it: ticks counted as they are delivered, a handler seeing
// its own, the clocks into the next tick; a tick held off holds the reading, never lowers it.
std::uint32_t countInHandler = 0, ticksWhileHeld = 0;  // at the first tick handled
std::uint16_t clocksWhileHeld = 0;
std::uint64_t callsInHandler = 0;
TEST_F(Platform, TheTimerReadsTheTicksDeliveredAndTheClocksSince) {
    std::uint32_t ticks = 1;
    std::uint16_t clocks = 1;
    ReadTimer(ticks, clocks);
    EXPECT_EQ(ticks, 0u);
    EXPECT_EQ(clocks, 1u);  // one call into the PC: 1 us, 1.19 clocks
    headless::AdvanceTo(100'000'000);
    ReadTimer(ticks, clocks);
    EXPECT_EQ(ticks, 1u);  // tick 1 at 54.9 ms
    EXPECT_EQ(clocks, 119318 + 1 - 65536);
    EXPECT_EQ(BiosTickCount(), 1u);

    SetIntVector(kTimerVector, [] {
        if (countInHandler) return;
        std::uint64_t calls = machine.wait.calls;
        countInHandler = BiosTickCount();
        callsInHandler = machine.wait.calls - calls;
        headless::AdvanceTo(TickTime(machine.nextTick) + 5'000'000);  // the next is due, held off
        ReadTimer(ticksWhileHeld, clocksWhileHeld);
    });
    WaitMs(20);  // into tick 2
    EXPECT_EQ(countInHandler, 2u);
    EXPECT_EQ(callsInHandler, 0u) << "a memory read, not a call";
    EXPECT_EQ(ticksWhileHeld, 2u);
    EXPECT_EQ(clocksWhileHeld, 65535u);
    ReadTimer(ticks, clocks);
    EXPECT_EQ(ticks, 3u) << "delivered once the handler returned";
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

// APPEND /X: a read-only open and a search find a name the current directory lacks in the
// appended directory, ignoring case there too; the current directory's own file comes first,
// and nothing else looks there.
TEST_F(Platform, AnAppendedDirectoryServesOnlyReadsAndSearches) {
    auto dir = std::filesystem::temp_directory_path() / ("tessarin_append_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "game");
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "data" / "Title.BIF") << "abc";
    std::ofstream(dir / "data" / "menu.pal") << "data";
    std::ofstream(dir / "game" / "menu.pal") << "local!";
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir / "game");
    SetAppendDirectory((dir / "data").string());
    auto bytesIn = [](const char* name) {
        FileHandle h;
        if (!OpenFile(name, h)) return -1;
        char buf[16];
        std::uint16_t done = 0;
        ReadFile(h, buf, sizeof buf, done);
        CloseFile(h);
        return static_cast<int>(done);
    };
    EXPECT_TRUE(FindNormalFile(".\\title.bif"));
    EXPECT_EQ(bytesIn("TITLE.bif"), 3);
    EXPECT_EQ(bytesIn("menu.pal"), 6);  // the current directory's
    EXPECT_FALSE(FindNormalFile("missing.pal"));
    std::uint16_t attributes = 0;
    EXPECT_FALSE(GetAttributes("title.bif", attributes));
    FileHandle h;
    ASSERT_TRUE(CreateOrTruncateFile("title.bif", h));  // created here, the appended one untouched
    CloseFile(h);
    EXPECT_EQ(bytesIn("title.bif"), 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "data" / "Title.BIF"), 3u);
    SetAppendDirectory("");
    EXPECT_EQ(bytesIn("menu.pal"), 6);
    std::filesystem::remove(dir / "game" / "title.bif");
    EXPECT_FALSE(FindNormalFile("title.bif"));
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

// Retrace k starts at floor(k * 10^12 / 70086) ns, worked out in 64 bits however late: years
// into a run, and across the 1000 s in which the starts come round to a whole nanosecond.
TEST_F(Platform, RetraceStartsStayExactAtAnyTime) {
    for (std::int64_t k : {1LL, 70085LL, 70086LL, 70087LL, 140171LL, 123456789LL,
                           9'876'543'210LL, 600'000'000'000LL}) {
        SCOPED_TRACE("retrace " + std::to_string(k));
        auto exact = static_cast<std::int64_t>(static_cast<__int128>(k) * 1'000'000'000'000LL / 70086);
        ASSERT_EQ(RetraceStart(k), exact);
        EXPECT_EQ(NextRetraceEdge(exact - 1), exact);
        EXPECT_EQ(NextRetraceEdge(exact), exact + kRetraceNs);
        EXPECT_EQ(NextRetraceEdge(exact + kRetraceNs), RetraceStart(k + 1));
    }
}

TEST_F(Platform, FrameGoesThroughTheDacAtV255Over63) {
    std::vector<std::uint8_t> indices(kScreenBytes, 0);
    indices[0] = 1;
    indices[1] = 2;
    std::uint8_t dac[768] = {};
    std::uint8_t r1 = 63, g1 = 32, b1 = 1, r2 = 21, g2 = 42, b2 = 0;
    dac[3] = r1, dac[4] = g1, dac[5] = b1, dac[6] = r2, dac[7] = g2, dac[8] = b2;
    std::vector<std::uint32_t> out(kScreenBytes);
    ConvertFrame(indices.data(), dac, false, out.data());
    EXPECT_EQ(out[0], 0xFF8104u);  // 63 -> 255, 32 -> 129, 1 -> 4
    EXPECT_EQ(out[1], 0x55AA00u);  // 21 -> 85, 42 -> 170
    EXPECT_EQ(out[2], 0u);
}

TEST_F(Platform, PointerIsDrawnWithItsMasksOnTheColourIndexAtTheHotSpot) {
    std::uint16_t masks[32];
    for (int i = 0; i < 16; ++i) {
        masks[i] = 0x3FFF;       // columns 0, 1 opaque, the rest transparent
        masks[16 + i] = 0x4000;  // column 1 the fill
    }
    MouseReset();
    MouseSetPointerShape(1, 2, masks);
    MouseShowPointer();
    SetMousePosition(100, 50);  // top-left of the shape at (99, 48)
    std::memset(vga, 5, sizeof vga);
    std::uint8_t dac[768] = {};
    for (int i = 0; i < 256; ++i) dac[3 * i] = static_cast<std::uint8_t>(i & 63);
    std::vector<std::uint32_t> out(kScreenBytes);
    ConvertFrame(vga, dac, PointerVisible(), out.data());
    auto red = [&](int x, int y) { return static_cast<int>(out[y * kScreenWidth + x] >> 16); };
    EXPECT_EQ(red(99, 48), DacTo8Bit(0));         // outline: colour 0
    EXPECT_EQ(red(100, 48), DacTo8Bit(255 & 63)); // fill: colour 255
    EXPECT_EQ(red(101, 48), DacTo8Bit(5));        // transparent
    EXPECT_EQ(red(99, 47), DacTo8Bit(5));         // above the shape
    EXPECT_EQ(red(100, 63), DacTo8Bit(255 & 63)); // its last row
    EXPECT_EQ(red(100, 64), DacTo8Bit(5));
    for (int x = 96; x < 120; ++x) EXPECT_EQ(vga[50 * kScreenWidth + x], 5) << "VGA memory untouched";
}

TEST_F(Platform, PointerClipsAtTheScreenEdges) {
    std::uint16_t masks[32] = {};  // all outline
    MouseReset();
    MouseSetPointerShape(0, 0, masks);
    MouseShowPointer();
    SetMousePosition(319, 199);
    std::vector<std::uint8_t> indices(kScreenBytes, 9);
    std::uint8_t dac[768] = {};
    dac[27] = 63;
    std::vector<std::uint32_t> out(kScreenBytes);
    ConvertFrame(indices.data(), dac, true, out.data());
    EXPECT_EQ(out[kScreenBytes - 1], 0u);
    EXPECT_EQ(out[kScreenBytes - 2], 0xFF0000u);
}

TEST_F(Platform, TextConsoleDrawsTheFontAtDoubleHeightInColourSevenOnZero) {
    static char lines[kTextRows][kTextColumns];
    std::memset(lines, ' ', sizeof lines);
    lines[1][2] = 'A';
    std::uint8_t dac[768] = {};
    dac[21] = dac[22] = dac[23] = 42;  // entry 7
    dac[0] = 1;                        // entry 0 slightly red, to tell the paper apart
    std::vector<std::uint32_t> out(kTextWidth * kTextHeight);
    ConvertText(lines, font::glyphs, dac, out.data());
    std::uint32_t ink = 0xAAAAAAu, paper = 0x040000u;
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
            bool set = font::glyphs[8 * 'A' + gy] & (0x80 >> gx);
            for (int dy = 0; dy < 2; ++dy)
                EXPECT_EQ(out[(16 + 2 * gy + dy) * kTextWidth + 16 + gx], set ? ink : paper);
        }
    EXPECT_EQ(out[0], paper);
}

TEST_F(Platform, ConsoleLinesWrapAtEightyColumnsScrollAtTheBottomAndTheTextModeClearsThem) {
    ConsoleWriteLine(std::string(85, 'x'));  // row 0 full, five more on row 1
    EXPECT_EQ(std::string(machine.text[1], 6), "xxxxx ");
    for (int i = 0; i < 24; ++i) ConsoleWriteLine("line " + std::to_string(i));
    EXPECT_EQ(std::string(machine.text[0], 6), "xxxxx ") << "the first row scrolled away";
    EXPECT_EQ(std::string(machine.text[kTextRows - 1], 8), "line 23 ");
    std::uint64_t version = machine.textVersion;
    SetVideoMode(0x13);
    EXPECT_EQ(std::string(machine.text[0], 5), "xxxxx") << "graphics leave the console be";
    SetVideoMode(0x03);
    EXPECT_GT(machine.textVersion, version);
    std::string blank(sizeof machine.text, ' ');
    EXPECT_EQ(std::string(&machine.text[0][0], sizeof machine.text), blank);
    ConsoleWriteLine("again");
    EXPECT_EQ(std::string(machine.text[0], 6), "again ");
}

// A quit request (a signal, the window's close, a lost display) is only noted; the program
// ends where the game next waits for the player, never in a timed or a retrace wait, which
// come between Enter and the save; by then the PC's own vectors are back and the speaker off.
TEST(PlatformQuit, RequestEndsTheProgramOnlyWhereTheGameWaitsForThePlayer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*wait)();
    } cases[] = {
        {"key poll", [] { for (;;) KeyAvailable(); }},
        {"button poll", [] {
             std::int16_t x, y;
             std::uint16_t b;
             for (;;) MouseGetState(x, y, b);
         }},
        {"key read", [] { ReadKeyByte(); }},
        {"hlt", [] { Halt(); }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                headless::Install();
                headless::SetExitHook(ReportEnd);
                SetIntVector(kTimerVector, CountTick);
                SpeakerTone(440);
                RequestQuit(1, "tessarin: the display went away");
                WaitMs(100);
                for (int i = 0; i < 1000; ++i) InVerticalRetrace();
                std::fprintf(stderr, "past the waits\n");
                c.wait();
            },
            ::testing::ExitedWithCode(1), "past the waits\ntessarin: the display went away\nvectors back, speaker off")
            << c.name;
    }
}
