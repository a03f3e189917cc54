// tests/program_e2e_test.cpp — the program end to end, headless: console lines at start, on a
// PC without VGA, on a missing file and at exit; the title; the main menu, Difficulty, Options, About and Quit by
// keyboard and mouse; the menu sounds and their timing with the sound off.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "e2e.h"
#include "game/startup.h"
#include "gfx/framebuffer.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "ui/menu.h"

namespace {

namespace fs = std::filesystem;

const char* kTitleLine = "                      << Tessarin >>";
const ui::MenuItems kMainMenu = {" Start", " Difficulty", " Options", " About", " Quit"};

// The menu box as the game draws it with `highlighted` lit, rendered on a headless PC.
std::vector<std::uint8_t> ExpectedBox(const ui::MenuItems& items, int highlighted) {
    platform::headless::Install();
    ui::DrawMenu(items, highlighted);
    return {platform::vga, platform::vga + platform::kScreenBytes};
}

// Every pixel of the box (99, 45)-(200, 130) matches.
::testing::AssertionResult BoxShows(const e2e::Dump& dump, const ui::MenuItems& items, int highlighted) {
    if (!dump.ok()) return ::testing::AssertionFailure() << "no dump";
    auto expected = ExpectedBox(items, highlighted);
    for (int y = 45; y <= 130; ++y)
        for (int x = 99; x <= 200; ++x)
            if (dump.Pixel(x, y) != expected[y * 320 + x])
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << int(dump.Pixel(x, y)) << ", not "
                                                     << int(expected[y * 320 + x]);
    return ::testing::AssertionSuccess();
}

// Notes (frequency, duration) of a .snd file, zero-duration and trailing rests dropped.
std::vector<std::pair<unsigned, unsigned>> Notes(const fs::path& file) {
    auto b = e2e::ReadBytes(file);
    std::vector<std::pair<unsigned, unsigned>> notes;
    for (std::size_t i = 0; i + 3 < b.size() && i < 200; i += 4)
        notes.push_back({unsigned(b[i] | b[i + 1] << 8), unsigned(b[i + 2] | b[i + 3] << 8)});
    return notes;
}

double EndMs(const e2e::Run& r) {
    std::smatch m;
    std::regex re("script ended at ([0-9]+) ms");
    return std::regex_search(r.err, m, re) ? std::stod(m[1]) : -1;
}

const std::string kToMenu = "key Enter\n";  // past the title
const std::string kQuit = "key Up\nkey Up\nkey Up\nkey Up\nkey Down\nkey Down\nkey Down\nkey Down\n"
                          "key Enter\nkey Down\nkey Enter\n";

}  // namespace

TEST(Program, StartsAndQuitsWithItsConsoleLinesAndExitCodeZero) {
    auto dir = e2e::MakeGameDir("start_quit");
    auto r = e2e::RunScript(dir, kToMenu + kQuit);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = r.OutLines();
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], kTitleLine);
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(lines[2], "Thanks for using \" Tessarin \"");
    EXPECT_EQ(lines[3], "Have a nice day!");
    EXPECT_FALSE(fs::exists(dir / "hiscore.dat"));  // start-up writes no file
}

// A PC without VGA is told so after the start lines, and the game goes no further: it looks for
// no data file, keeps the text mode, hooks no vector and sounds nothing.
TEST(Program, APcWithoutVgaIsToldSoAndTheGameEndsThere) {
    using namespace platform;
    headless::Install();
    SetHasVga(false);
    EXPECT_EQ(game::ProgramMain(), 0);
    auto row = [](int r) {
        std::string s(machine.text[r], kTextColumns);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(0), kTitleLine);
    EXPECT_EQ(row(2), "VGA adapter required. Sorry.");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(machine.videoMode, 0x03);
    EXPECT_EQ(machine.vectors[kTimerVector], BiosTimerHandler);
    EXPECT_EQ(machine.vectors[kKeyboardVector], BiosKeyboardHandler);
    EXPECT_TRUE(headless::speakerLog.empty());
}

TEST(Program, MissingDataFileStopsWithTheFirstMissingNameOnly) {
    struct Case {
        std::vector<std::string> remove;
        bool asDirectory;
        std::string named;
    } cases[] = {
        {{"sound3.snd"}, false, "sound3.snd"},
        {{"sound3.snd", "level2.bif", "menu.pal"}, false, "menu.pal"},
        {{"level8.pal"}, true, "level8.pal"},  // a directory by that name is no data file
    };
    for (const Case& c : cases) {
        auto dir = e2e::MakeGameDir("missing");
        for (const auto& name : c.remove) {
            fs::remove(dir / name);
            if (c.asDirectory) fs::create_directory(dir / name);
        }
        auto r = e2e::RunScript(dir, kToMenu + kQuit);
        EXPECT_EQ(r.exitCode, 0);
        auto lines = r.OutLines();
        ASSERT_EQ(lines.size(), 4u) << r.out;
        EXPECT_EQ(lines[0], kTitleLine);
        EXPECT_EQ(lines[2], "File " + c.named + " not exist or can't be opened.");
        EXPECT_EQ(lines[3], "Please, contact with saler to get new program.");
        EXPECT_NE(r.err.find("left over"), std::string::npos);  // the script never ran
    }
}

TEST(Program, TitleWaitsAndDiscardsEveryTypedKey) {
    auto dir = e2e::MakeGameDir("title");
    // Down twice at once at the title: both are drained, the menu comes up on Start.
    auto r = e2e::RunScript(dir, "idle\ndump title.bin\nkey Down Down\nidle\ndump menu.bin\n");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    auto title = e2e::ReadDump(dir / "title.bin");
    auto titleFile = e2e::ReadBytes(dir / "title.bif");
    auto titlePal = e2e::ReadBytes(dir / "title.pal");
    ASSERT_TRUE(title.ok());
    ASSERT_EQ(titleFile.size(), 64004u);
    EXPECT_TRUE(std::equal(title.bytes.begin(), title.bytes.begin() + 64000, titleFile.begin() + 4));
    for (int i = 0; i < 768; ++i) ASSERT_EQ(title.bytes[64000 + i], titlePal[i] & 63) << i;
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "menu.bin"), kMainMenu, 1));
}

TEST(Program, DifficultyRaisesAndLowersTheLevelWithinOneToEight) {
    auto dir = e2e::MakeGameDir("difficulty");
    std::string s = kToMenu + "key Down\nkey Enter\nidle\ndump d1.bin\n";
    for (int i = 0; i < 9; ++i) s += "key Enter\n";  // raise nine times: stops at 8
    s += "idle\ndump d8.bin\nkey Down\n";
    for (int i = 0; i < 9; ++i) s += "key Enter\n";  // lower nine times: stops at 1
    s += "idle\ndump d1b.bin\nclick left\nidle\n";    // a click sits inside the box: keep going
    s += "mouse 150 100\nclick left\nidle\ndump line4.bin\nkey Esc\nidle\ndump main.bin\n";
    auto r = e2e::RunScript(dir, s);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    ui::MenuItems d = {" +  level", " -  level", "", " Level:1", ""};
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "d1.bin"), d, 1));
    d[3] = " Level:8";
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "d8.bin"), d, 1));
    d[3] = " Level:1";
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "d1b.bin"), d, 2));
    // A click on line 4 (not selectable) picks the last selectable line, 2: the level stays 1.
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "line4.bin"), d, 2));
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "main.bin"), kMainMenu, 1));
}

TEST(Program, EachOptionsLineTogglesAndShowsAtOnce) {
    auto dir = e2e::MakeGameDir("options");
    std::string s = kToMenu + "key Down\nkey Down\nkey Enter\nidle\ndump o0.bin\n" +
                    "key Enter\nidle\ndump o1.bin\nkey Down\nkey Enter\nidle\ndump o2.bin\n" +
                    "key Down\nkey Enter\nidle\ndump o3.bin\nkey Down\nkey Enter\nidle\ndump o4.bin\n" +
                    "key Enter\nidle\ndump o5.bin\nkey Enter\nidle\ndump o6.bin\n" +
                    "key Esc\nidle\ndump main.bin\n";
    auto r = e2e::RunScript(dir, s);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    ui::MenuItems o = {" Sound  ON", " Move HOLE", " Hiscore -", " Game    1", ""};
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "o0.bin"), o, 1));
    o[0] = " Sound OFF";
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "o1.bin"), o, 1));
    o[1] = " Move BARS";
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "o2.bin"), o, 2));
    o[2] = " Hiscore +";
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "o3.bin"), o, 3));
    o[3] = " Game    2";
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "o4.bin"), o, 4));
    o[3] = " Game    3";
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "o5.bin"), o, 4));
    o[3] = " Game    1";
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "o6.bin"), o, 4));
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "main.bin"), kMainMenu, 1));
}

TEST(Program, AboutShowsItsPictureAndComesBackToTheMenu) {
    auto dir = e2e::MakeGameDir("about");
    std::string s = kToMenu + "key Down\nkey Down\nkey Down\nkey Enter\nidle\ndump about.bin\n" +
                    "click right\nidle\ndump menu.bin\n";
    auto r = e2e::RunScript(dir, s);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    auto about = e2e::ReadDump(dir / "about.bin");
    auto file = e2e::ReadBytes(dir / "about.bif");
    ASSERT_TRUE(about.ok());
    ASSERT_EQ(file.size(), 64004u);
    EXPECT_TRUE(std::equal(about.bytes.begin(), about.bytes.begin() + 64000, file.begin() + 4));
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "menu.bin"), kMainMenu, 1));
}

TEST(Program, QuitAsksAndOnlyYesEndsTheGame) {
    auto dir = e2e::MakeGameDir("quit");
    std::string toQuit = "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n";
    ui::MenuItems q = {"    NO!", " ...yes...", "", "", ""};
    std::string s = kToMenu + "key Down\nkey Esc\nidle\ndump esc.bin\n" + toQuit +
                    "idle\ndump quit.bin\nkey Enter\nidle\ndump no.bin\n" + toQuit +
                    "key Esc\nidle\ndump esc2.bin\n" + toQuit + "key Down\nkey Enter\n";
    auto r = e2e::RunScript(dir, s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "esc.bin"), kMainMenu, 1));
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "quit.bin"), q, 1));
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "no.bin"), kMainMenu, 1));
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "esc2.bin"), kMainMenu, 1));
    EXPECT_EQ(r.OutLines().back(), "Have a nice day!");
}

TEST(Program, MouseClicksPickLinesAndTheRightButtonOrBothCancel) {
    auto dir = e2e::MakeGameDir("mouse");
    // Left click on line 3 opens Options; a right click on line 2 cancels with line 2 lit;
    // both buttons together cancel too.
    std::string s = kToMenu + "mouse 150 82\nclick left\nidle\ndump options.bin\n" +
                    "mouse 150 66\nclick right\nidle\ndump main.bin\n" +
                    "mouse 150 82\nclick left\nidle\npress left\nnow press right\nrelease left\n"
                    "release right\nidle\ndump main2.bin\n";
    auto r = e2e::RunScript(dir, s);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    ui::MenuItems o = {" Sound  ON", " Move HOLE", " Hiscore -", " Game    1", ""};
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "options.bin"), o, 1));
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "main.bin"), kMainMenu, 1));
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "main2.bin"), kMainMenu, 1));
}

// The speaker changes an effect makes, as (ms from its first change, hertz).
std::vector<std::pair<double, unsigned>> Changes(const std::vector<std::pair<unsigned, unsigned>>& notes) {
    std::vector<std::pair<double, unsigned>> out;
    unsigned state = 0;
    double t = 0;
    auto set = [&](unsigned hz) {
        if (hz != state) out.push_back({t, state = hz});
    };
    for (auto [f, d] : notes) {
        if (f == 0) set(0);
        else if (f > 18) set((1193182 + (1193182 / f) / 2) / (1193182 / f));
        t += d;
    }
    set(0);
    for (auto& c : out) c.first -= out.front().first;
    return out;
}

TEST(Program, MenuMovesAndClosesPlayTheirSounds) {
    auto dir = e2e::MakeGameDir("sounds");
    auto r = e2e::RunScript(dir, kToMenu + "key Down\nidle\nkey Esc\nidle\n");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The log holds sound1 for the move, then sound2 for the close, note for note.
    auto s1 = Changes(Notes(dir / "sound1.snd"));
    auto s2 = Changes(Notes(dir / "sound2.snd"));
    ASSERT_FALSE(s1.empty());
    ASSERT_FALSE(s2.empty());
    ASSERT_EQ(r.speaker.size(), s1.size() + s2.size());
    for (std::size_t i = 0; i < r.speaker.size(); ++i) {
        bool first = i < s1.size();
        const auto& want = first ? s1[i] : s2[i - s1.size()];
        double base = r.speaker[first ? 0 : s1.size()].ms;
        EXPECT_EQ(r.speaker[i].hertz, want.second) << i;
        EXPECT_NEAR(r.speaker[i].ms - base, want.first, 0.2) << i;
    }
}

TEST(Program, SoundOffIsSilentWithTheSameTiming) {
    auto dir = e2e::MakeGameDir("sound_off");
    const std::string tail = "key Down\nidle\nkey Down\nidle\nkey Up\nidle\nkey Esc\nidle\n";
    // Both prefixes play sound1 twice and sound2 twice; only the first turns the sound off.
    std::string off = kToMenu + "key Down\nkey Down\nkey Enter\nkey Down\nkey Up\nkey Enter\n"
                                "key Esc\nidle\n" + tail;
    std::string on = kToMenu + "key Down\nkey Down\nkey Enter\nkey Down\nkey Enter\nkey Up\n"
                               "key Esc\nidle\n" + tail;
    auto a = e2e::RunScript(dir, off);
    auto b = e2e::RunScript(dir, on);
    EXPECT_EQ(a.exitCode, 3) << a.err;
    EXPECT_EQ(b.exitCode, 3) << b.err;
    // Equal up to the frame on which a menu's first retrace wait lands; the silent tail
    // (three sound1 and a sound2) lasts far longer than one frame.
    EXPECT_NEAR(EndMs(a), EndMs(b), 15);
    EXPECT_GT(EndMs(a), 0);
    EXPECT_LT(a.speaker.size(), b.speaker.size());  // the tail sounded only with the sound on
}

TEST(Program, AKeyTypedWhileAButtonIsHeldWaitsForTheRelease) {
    auto dir = e2e::MakeGameDir("held_button");
    // Held on line 3: the menu waits for the button to go up; a key typed meanwhile must not
    // stall the script's release, and Options opens as the click asks.
    auto r = e2e::RunScript(dir, kToMenu + "mouse 150 82\npress left\nkey Down\nrelease left\nidle\n"
                                           "dump options.bin\n");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    ui::MenuItems o = {" Sound  ON", " Move HOLE", " Hiscore -", " Game    1", ""};
    EXPECT_TRUE(BoxShows(e2e::ReadDump(dir / "options.bin"), o, 2));  // the Down typed, then read
}
