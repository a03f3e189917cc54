// tests/palette_test.cpp — the colour table: retrace waits, whole-table writes and reads, the
// 64-step fades with their timing, and .pal files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "gfx/palette.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "state/state.h"

namespace fs = std::filesystem;

namespace {

// Runs the palette code against the headless machine and checks the colour table and the simulated
// clock. The fade tests install Watch as the wait hook; it logs each new table into the shared
// seen list, with lastWake carrying the end of one wait over to the next call. ExpectSteps then
// compares that log with tables computed by Step and places its times in retraces through
// RetraceOf. The hook must be set before the fade starts, and the fixture clears the log for each
// test. The remaining tests call the waits, table access and file loading directly.
struct Observation {
    std::int64_t from;  // the time the previous wait ended
    std::int64_t at;    // the time of the wait that first saw this colour table
    gfx::Palette dac;
};
std::vector<Observation> seen;
std::int64_t lastWake = 0;

// Every time the fade blocks for the retrace, note what the colour table holds by then.
std::int64_t Watch(std::int64_t now, std::int64_t deadline, bool) {
    gfx::Palette dac;
    std::copy(platform::machine.dac.begin(), platform::machine.dac.end(), dac.begin());
    // Equal consecutive tables collapse into one entry, so a test palette must change at every
    // step. The first entry is the table as it stood before the fade wrote anything.
    if (seen.empty() || seen.back().dac != dac) seen.push_back({lastWake, now, dac});
    lastWake = deadline;
    return deadline;
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Install();
        seen.clear();
        lastWake = 0;
        dir = fs::temp_directory_path() / ("tessarin_palette_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Saved before the change of directory, so that TearDown can leave the scratch directory
        // before deleting it.
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path dir, old;
};

gfx::Palette Ramp() {  // every value 0-63 occurs, so every fade step differs from the last
    gfx::Palette p;
    for (int j = 0; j < 768; ++j) p[j] = static_cast<std::uint8_t>(j % 64);
    return p;
}

// Integer division truncates: k = 63 gives the palette back unchanged, k = 0 gives black, and a
// component of 63 becomes exactly k.
gfx::Palette Step(const gfx::Palette& p, int k) {
    gfx::Palette s;
    for (int j = 0; j < 768; ++j) s[j] = static_cast<std::uint8_t>(p[j] * k / 63);
    return s;
}

gfx::Palette Dac() {
    gfx::Palette p;
    gfx::ReadPalette(p);
    return p;
}

// The retrace a time falls in, or -1 outside every retrace.
std::int64_t RetraceOf(std::int64_t t) {
    // Only an estimate, since retrace starts are rounded down to whole nanoseconds: retrace 1
    // starts at 14268184, which gives 0 here. Hence the search one either side. The product fits
    // 64 bits for about 36 hours of simulated time.
    std::int64_t k = t * 70086 / 1'000'000'000'000LL;
    for (std::int64_t i = k - 1; i <= k + 1; ++i)
        if (i >= 0 && t >= platform::RetraceStart(i) &&
            t < platform::RetraceStart(i) + platform::kRetraceNs)
            return i;
    return -1;
}

// The fade's states in order, each written at the start of the retrace after the last one's.
void ExpectSteps(const gfx::Palette& p, int firstK, int dk) {
    // No wait follows the last step, so the hook never sees it; it is read from the table instead.
    gfx::Palette final = Dac();
    std::vector<gfx::Palette> states;
    // Skips seen[0], the table from before the fade.
    for (std::size_t i = 1; i < seen.size(); ++i) states.push_back(seen[i].dac);
    states.push_back(final);
    ASSERT_EQ(states.size(), 64u);
    std::int64_t previous = -1;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(states[i], Step(p, firstK + dk * i)) << "step " << i;
        if (i + 1 == 64) break;
        const Observation& o = seen[i + 1];
        // The wait that ended at o.from is the one just before this step was written, so it dates
        // the write.
        std::int64_t k = RetraceOf(o.from);
        ASSERT_GE(k, 0) << "step " << i;
        EXPECT_EQ(o.from, platform::RetraceStart(k)) << "written at its retrace's start";
        EXPECT_EQ(RetraceOf(o.at), k) << "and within it";
        if (previous >= 0) {
            EXPECT_EQ(k, previous + 1) << "one step per frame";
        }
        previous = k;
    }
}

void WriteBytes(const char* name, std::size_t count, std::uint8_t value) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test loads it.
    std::ofstream(name, std::ios::binary) << std::string(count, static_cast<char>(value));
}

}  // namespace

TEST_F(PaletteTest, FadeOutWritesSixtyFourStepsEndingBlack) {
    gfx::Palette p = Ramp();
    platform::headless::SetWaitHook(Watch);
    gfx::FadeOut(p);
    EXPECT_EQ(p, Ramp()) << "the caller's palette never changes";
    EXPECT_EQ(Dac(), gfx::Palette{});
    EXPECT_EQ(state::fadeBusy, 0);
    ExpectSteps(p, 63, -1);
}

TEST_F(PaletteTest, FadeInStartsBlackAndEndsAtThePalette) {
    gfx::Palette p = Ramp();
    platform::headless::SetWaitHook(Watch);
    gfx::FadeIn(p);
    EXPECT_EQ(p, Ramp());
    EXPECT_EQ(Dac(), p);
    EXPECT_EQ(state::fadeBusy, 0);
    ExpectSteps(p, 0, 1);
}

TEST_F(PaletteTest, FadeStepsTruncate) {
    gfx::Palette p{};
    // The 63 makes every step distinct, which keeps the seen indices below aligned with the step
    // numbers.
    p[0] = 63;
    p[1] = 62;
    p[2] = 40;
    platform::headless::SetWaitHook(Watch);
    gfx::FadeIn(p);
    ASSERT_GE(seen.size(), 34u);  // seen[1] is step 0, seen[1 + k] is step k
    EXPECT_EQ(seen[2].dac[0], 1);
    // 62 * 1 / 63 is 0, where rounding to nearest would give 1.
    EXPECT_EQ(seen[2].dac[1], 0);
    // Step 32: 40 * 32 / 63 = 1280 / 63, truncated to 20.
    EXPECT_EQ(seen[33].dac[2], 20);
}

TEST_F(PaletteTest, FadeBusyIsHeldWhileEachStepWaitsAndWrites) {
    // Static because a lambda used as a plain handler function cannot capture locals.
    static std::vector<int> busyAtTicks;
    busyAtTicks.clear();
    platform::SetIntVector(platform::kTimerVector, [] { busyAtTicks.push_back(state::fadeBusy); });
    gfx::FadeOut(Ramp());
    EXPECT_FALSE(busyAtTicks.empty());
    for (int busy : busyAtTicks) EXPECT_EQ(busy, 1) << "a tick meets a step waiting to write";
    EXPECT_EQ(state::fadeBusy, 0);
}

TEST_F(PaletteTest, WaitRetraceDuringARetraceWaitsForTheNextStart) {
    platform::headless::AdvanceTo(platform::RetraceStart(5) + 1000);
    gfx::WaitRetrace();
    EXPECT_EQ(RetraceOf(platform::headless::Now()), 6);
    EXPECT_LT(platform::headless::Now(), platform::RetraceStart(6) + 20'000);
    // Just before retrace 8 and outside any other, so the wait ends at the very next start.
    platform::headless::AdvanceTo(platform::RetraceStart(8) - 5000);
    gfx::WaitRetrace();
    EXPECT_EQ(RetraceOf(platform::headless::Now()), 8);
}

TEST_F(PaletteTest, ReadAfterWriteGivesThePaletteBack) {
    gfx::Palette p = Ramp();
    gfx::WritePalette(p);
    EXPECT_GE(RetraceOf(platform::headless::Now()), 0) << "written during a retrace";
    EXPECT_EQ(Dac(), p);
    gfx::SetDacEntry(240, 1, 2, 63);
    gfx::Palette q = Dac();
    EXPECT_EQ(q[720], 1);
    EXPECT_EQ(q[721], 2);
    EXPECT_EQ(q[722], 63);
    // Entry 240 occupies bytes 720 to 722; the bytes on either side must survive.
    EXPECT_EQ(q[719], p[719]);
    EXPECT_EQ(q[723], p[723]);
}

TEST_F(PaletteTest, LoadPaletteChangesOnlyWhatTheFileHolds) {
    gfx::Palette dacBefore = Dac();
    gfx::Palette p = Ramp();
    gfx::LoadPalette(p, "missing.pal");
    EXPECT_EQ(p, Ramp());

    WriteBytes("short.pal", 300, 50);
    gfx::LoadPalette(p, "short.pal");
    // A short file replaces its 300 bytes and leaves the rest of the ramp.
    for (int j = 0; j < 768; ++j) ASSERT_EQ(p[j], j < 300 ? 50 : Ramp()[j]) << j;

    WriteBytes("long.pal", 1000, 7);
    gfx::LoadPalette(p, "LONG.PAL");
    for (int j = 0; j < 768; ++j) ASSERT_EQ(p[j], 7) << j;
    EXPECT_EQ(Dac(), dacBefore) << "loading fills memory only";
}
