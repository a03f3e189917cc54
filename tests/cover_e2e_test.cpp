// tests/cover_e2e_test.cpp — the F12 cover screen in the whole game, headless: at the title, in
// the menu and in a puzzle, during a fade and a move's redraw, its sound, and Ctrl-Break.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"
#include "solver.h"
#include "gfx/text.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

const std::string kToMenu = "key Enter\n";  // past the title
const std::string kCover = "key F12\nwait 300\ndump under.dump\nkey F12\n";  // up, a look, down

constexpr int kStatusTop = 180;  // the play screen's bottom strip, with the move counter

// Where the message sets colour 240, rendered on a headless PC.
std::vector<bool> MessageMask() {
    platform::headless::Install();
    gfx::DrawString(0, 96, "Calculations in progress. Don't touch !", 240);
    std::vector<bool> mask(platform::kScreenBytes);
    for (int i = 0; i < platform::kScreenBytes; ++i) mask[i] = platform::vga[i] == 240;
    return mask;
}

// The cover over `screen`: dark.pal everywhere but the pulse colour, the message in colour 240
// and every other pixel as it was.
::testing::AssertionResult CoverOver(const e2e::Dump& under, const e2e::Dump& screen,
                                     const fs::path& dir, int rows = 200) {
    if (!under.ok() || !screen.ok()) return ::testing::AssertionFailure() << "no dump";
    auto dark = e2e::ReadBytes(dir / "dark.pal");
    for (int i = 0; i < 768; ++i)
        if (i / 3 != 240 && under.bytes[64000 + i] != dark[i])
            return ::testing::AssertionFailure() << "colour " << i / 3 << " is not dark.pal's";
    for (int c = 0; c < 3; ++c)
        if (under.Dac(240, c) > 63) return ::testing::AssertionFailure() << "pulse out of range";
    auto mask = MessageMask();
    for (int i = 0; i < 320 * rows; ++i) {
        std::uint8_t want = mask[i] ? 240 : screen.bytes[i];
        if (under.bytes[i] != want)
            return ::testing::AssertionFailure() << "pixel (" << i % 320 << ", " << i / 320
                                                 << ") is " << int(under.bytes[i]) << ", not "
                                                 << int(want);
    }
    return ::testing::AssertionSuccess();
}

e2e::Dump Read(const fs::path& dir, const std::string& name) { return e2e::ReadDump(dir / name); }

e2e::Run RunIn(const fs::path& dir, const std::string& script) {
    return e2e::RunScript(dir, script, "--seed 7 --max-ms 600000");
}

// The arrow that moves the hole (the default) to a neighbouring cell, from a `board` line.
std::string AnyMove(const std::vector<int>& tiles) {
    int hole = 0;
    while (hole < 15 && tiles[hole] != 16) ++hole;
    return hole % 4 > 0 ? "Left" : "Right";
}

}  // namespace

TEST(CoverE2E, AtTheTitleItHidesThePictureThenBringsBackEveryPixelAndColour) {
    auto dir = e2e::MakeGameDir("cover_title");
    std::string script = "idle\ndump before.dump\nkey F12\nwait 100\n";
    for (int i = 0; i < 8; ++i) script += "wait 55\ndump pulse" + std::to_string(i) + ".dump\n";
    script += "key F12\nidle\ndump after.dump\n";
    auto r = RunIn(dir, script);
    EXPECT_NE(r.err.find("script ended"), std::string::npos) << r.err;
    auto before = Read(dir, "before.dump");
    std::vector<int> red;
    for (int i = 0; i < 8; ++i) {
        auto under = Read(dir, "pulse" + std::to_string(i) + ".dump");
        EXPECT_TRUE(CoverOver(under, before, dir)) << "look " << i;
        if (under.ok()) red.push_back(under.Dac(240, 0));
    }
    ASSERT_EQ(red.size(), 8u);
    for (std::size_t i = 1; i < red.size(); ++i) EXPECT_LE(std::abs(red[i] - red[i - 1]), 2);
    EXPECT_NE(red.front(), red.back());  // the colour drifts
    EXPECT_EQ(Read(dir, "after.dump").bytes, before.bytes);
}

TEST(CoverE2E, InTheMenuAKeyTypedUnderItTakesEffectOnceItIsDown) {
    auto plain = e2e::MakeGameDir("cover_menu_plain");
    RunIn(plain, kToMenu + "key Down\nidle\ndump end.dump\n");
    auto covered = e2e::MakeGameDir("cover_menu");
    auto r = RunIn(covered, kToMenu + "idle\ndump before.dump\nkey F12\nwait 200\n"
                                      "dump under.dump\nkey Down F12\nidle\ndump end.dump\n");
    EXPECT_TRUE(CoverOver(Read(covered, "under.dump"), Read(covered, "before.dump"), covered));
    auto end = Read(covered, "end.dump");
    ASSERT_TRUE(end.ok()) << r.err;
    EXPECT_EQ(end.bytes, Read(plain, "end.dump").bytes);
}

TEST(CoverE2E, InAPuzzleTheBoardComesBackAndAMoveTypedUnderItIsMade) {
    auto probe = e2e::MakeGameDir("cover_puzzle_probe");
    auto dealt = e2e::LastBoard(RunIn(probe, kToMenu + "key Enter\nidle\nboard\n").err);
    ASSERT_EQ(dealt.size(), 16u);
    std::string move = "key " + AnyMove(dealt) + "\n";

    auto plain = e2e::MakeGameDir("cover_puzzle_plain");
    auto p = RunIn(plain, kToMenu + "key Enter\nidle\n" + move + "idle\nboard\ndump end.dump\n");
    auto covered = e2e::MakeGameDir("cover_puzzle");
    auto c = RunIn(covered, kToMenu + "key Enter\nidle\ndump before.dump\nkey F12\nwait 200\n"
                                      "dump under.dump\nkey " + AnyMove(dealt) + " F12\nidle\nboard\ndump end.dump\n");
    EXPECT_TRUE(CoverOver(Read(covered, "under.dump"), Read(covered, "before.dump"), covered));
    EXPECT_NE(e2e::LastBoard(p.err), dealt);
    EXPECT_EQ(e2e::LastBoard(c.err), e2e::LastBoard(p.err));
    EXPECT_EQ(Read(covered, "end.dump").bytes, Read(plain, "end.dump").bytes);
}

// F12 pressed while the move's cells are redrawn (a guarded stretch): the cover waits for the
// stretch, rises during the move's sound and leaves the redrawn board intact.
TEST(CoverE2E, DuringAMoveRedrawItRisesAfterwardsAndTheBoardIsIntact) {
    auto probe = e2e::MakeGameDir("cover_redraw_probe");
    auto dealt = e2e::LastBoard(RunIn(probe, kToMenu + "key Enter\nidle\nboard\n").err);
    ASSERT_EQ(dealt.size(), 16u);
    std::string move = "key " + AnyMove(dealt) + "\n";
    auto plain = e2e::MakeGameDir("cover_redraw_plain");
    RunIn(plain, kToMenu + "key Enter\nidle\n" + move + "idle\ndump end.dump\n");
    auto covered = e2e::MakeGameDir("cover_redraw");
    auto c = RunIn(covered, kToMenu + "key Enter\nidle\n" + move + "now key F12\nwait 300\n"
                                      "dump under.dump\nkey F12\nidle\ndump end.dump\n");
    auto end = Read(plain, "end.dump");
    // The move counter is no guarded stretch: the cover may rise before it is redrawn.
    EXPECT_TRUE(CoverOver(Read(covered, "under.dump"), end, covered, kStatusTop)) << c.err;
    EXPECT_EQ(Read(covered, "end.dump").bytes, end.bytes);
}

// F12 in the first step of the title's fade-out: no cover in the middle of the fade; it rises
// once the fades and the menu's build are over, and the menu comes back as it would have been.
TEST(CoverE2E, DuringAFadeItWaitsAndTheScreenAfterwardsIsUnchanged) {
    auto plain = e2e::MakeGameDir("cover_fade_plain");
    RunIn(plain, "idle\nkey Enter\nidle\ndump end.dump\n");
    auto covered = e2e::MakeGameDir("cover_fade");
    auto c = RunIn(covered, "idle\nkey Enter\nnow key F12\nwait 30\ndump midfade.dump\n"
                            "idle\nwait 300\ndump under.dump\nkey F12\nidle\ndump end.dump\n");
    auto mid = Read(covered, "midfade.dump");
    ASSERT_TRUE(mid.ok()) << c.err;
    auto mask = MessageMask();
    bool message = true;
    for (int i = 0; i < 64000; ++i)
        if (mask[i] && mid.bytes[i] != 240) message = false;
    EXPECT_FALSE(message);  // still the title, fading
    auto end = Read(plain, "end.dump");
    EXPECT_TRUE(CoverOver(Read(covered, "under.dump"), end, covered)) << c.err;
    EXPECT_EQ(Read(covered, "end.dump").bytes, end.bytes);
}

// The cover rises during the abandon tune: its note sounds on under the cover, the rest of
// the tune follows with its own timing.
TEST(CoverE2E, ANoteSoundingWhenItRisesSoundsOnAndTheTuneGoesOnAfter) {
    auto plain = e2e::MakeGameDir("cover_sound_plain");
    auto p = RunIn(plain, kToMenu + "key Enter\nidle\nkey Esc\nidle\n");
    auto covered = e2e::MakeGameDir("cover_sound");
    auto c = RunIn(covered, kToMenu + "key Enter\nidle\nkey Esc\nnow key F12\nwait 500\n"
                                      "key F12\nidle\n");
    ASSERT_EQ(c.speaker.size(), p.speaker.size()) << c.err;
    int stretched = 0;
    for (std::size_t i = 0; i < p.speaker.size(); ++i) {
        EXPECT_EQ(c.speaker[i].hertz, p.speaker[i].hertz) << "change " << i;
        if (i == 0) continue;
        double plainGap = p.speaker[i].ms - p.speaker[i - 1].ms;
        double coveredGap = c.speaker[i].ms - c.speaker[i - 1].ms;
        if (coveredGap > plainGap + 300) {
            ++stretched;
            EXPECT_NE(c.speaker[i - 1].hertz, 0u);  // it was a note, not a rest, that held on
        } else {
            EXPECT_NEAR(coveredGap, plainGap, 1.0) << "change " << i;
        }
    }
    EXPECT_EQ(stretched, 1);
}

// Ctrl-Break in the menu and in a puzzle: the game goes on exactly as without it.
TEST(CoverE2E, CtrlBreakInTheMenuAndInAPuzzleChangesNothing) {
    const std::string withBreak = kToMenu + "idle\nkey Ctrl+Break\nkey Down\nkey Up\nkey Enter\n"
                                            "idle\nkey Ctrl+Break\nidle\nboard\ndump end.dump\n";
    const std::string without = kToMenu + "idle\nkey Down\nkey Up\nkey Enter\nidle\nboard\n"
                                          "dump end.dump\n";
    auto plain = e2e::MakeGameDir("cover_break_plain");
    auto p = RunIn(plain, without);
    auto broken = e2e::MakeGameDir("cover_break");
    auto b = RunIn(broken, withBreak);
    EXPECT_EQ(b.exitCode, p.exitCode) << b.err;
    EXPECT_EQ(e2e::LastBoard(b.err), e2e::LastBoard(p.err));
    EXPECT_EQ(Read(broken, "end.dump").bytes, Read(plain, "end.dump").bytes);
}

// F12 while the name is typed: the cover rises over the entry line, a letter typed under it
// lands in the name once it is down, and the table keeps the whole name.
TEST(CoverE2E, DuringTheNameEntryTheLineComesBackAndALetterTypedUnderItCounts) {
    auto dir = e2e::MakeGameDir("cover_name");
    auto dealt = e2e::LastBoard(RunIn(dir, kToMenu + "key Enter\nidle\nboard\n").err);
    ASSERT_EQ(dealt.size(), 16u);
    std::string script = kToMenu + "key Enter\n" + solver::ArrowScript(dealt, 1);
    script += "idle\nkey Enter\ntype Al\nidle\ndump before.dump\nkey F12\nwait 200\n"
              "dump under.dump\nkey x\nkey F12\nidle\ndump after.dump\nkey Enter\nidle\n";
    auto r = RunIn(dir, script);
    EXPECT_NE(r.err.find("script ended"), std::string::npos) << r.err;
    auto before = Read(dir, "before.dump");
    EXPECT_TRUE(CoverOver(Read(dir, "under.dump"), before, dir));
    auto after = Read(dir, "after.dump");
    ASSERT_TRUE(after.ok());
    int changed = 0;  // only the name field changed: "Al" became "Alx"
    for (int i = 0; i < 64000; ++i)
        if (after.bytes[i] != before.bytes[i]) {
            ++changed;
            EXPECT_TRUE(i / 320 >= 187 && i % 320 >= 168 && i % 320 <= 232) << i % 320 << "," << i / 320;
        }
    EXPECT_GT(changed, 0);
    auto table = e2e::ReadBytes(dir / "hiscore.dat");
    ASSERT_EQ(table.size(), 2600u);
    EXPECT_EQ(std::string(table.begin(), table.begin() + 4), std::string("\x03" "Alx"));
}

// F12 while start-up loads behind the dark palette: nothing shows until loading and the title
// screen's build and fade are over; then the cover rises over the title.
TEST(CoverE2E, DuringStartUpLoadingItWaitsForTheTitle) {
    auto plain = e2e::MakeGameDir("cover_loading_plain");
    RunIn(plain, "idle\ndump title.dump\n");
    auto dir = e2e::MakeGameDir("cover_loading");
    // The console fades out over 64 frames (about 913 ms); the dark palette's write waits for
    // the next retrace with the hooks in and loading under way.
    auto r = RunIn(dir, "wait 920\nnow key F12\nwait 2\ndump loading.dump\nidle\nwait 200\n"
                        "dump under.dump\nkey F12\nidle\ndump after.dump\n");
    EXPECT_NE(r.err.find("script ended"), std::string::npos) << r.err;
    auto loading = Read(dir, "loading.dump");
    ASSERT_TRUE(loading.ok());
    auto mask = MessageMask();
    int message = 0;
    for (int i = 0; i < 64000; ++i) message += mask[i] && loading.bytes[i] == 240;
    EXPECT_EQ(message, 0);  // no cover while loading
    EXPECT_EQ(std::count(loading.bytes.begin(), loading.bytes.begin() + 64000, 0), 64000)
        << "F12 came after the title was drawn";
    auto title = Read(plain, "title.dump");
    EXPECT_TRUE(CoverOver(Read(dir, "under.dump"), title, dir));
    EXPECT_EQ(Read(dir, "after.dump").bytes, title.bytes);
}
