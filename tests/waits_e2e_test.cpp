// tests/waits_e2e_test.cpp — how the PC waits, in whole games played headless: ticks that would
// change nothing wait for the game to wake (the rule), or every tick and retrace edge wakes it
// (--live-ticks). A run is the same for the same script and seed, and the rule changes nothing
// the game shows, sounds or deals: a stirring wait draws by the PC's clock, so the boards
// depend on how long the player waited at the title, the finished picture or the table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;

struct Played {
    e2e::Run run;
    std::vector<std::vector<std::uint8_t>> dumps;
    std::string speaker;  // the log as written, to the microsecond
};

// `steps` are script lines, each followed by a dump once the game is idle again (or, for a
// `wait`, once it has passed).
Played Play(const std::string& name, const std::vector<std::string>& steps, bool liveTicks) {
    fs::path dir = e2e::MakeGameDir(name + (liveTicks ? "_live" : "_rule"));
    std::string script;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        bool waits = steps[i].compare(0, 5, "wait ") == 0;
        script += steps[i] + (waits ? "\n" : "\nidle\n") + "dump " + std::to_string(i) + ".dump\n";
    }
    script += "board\n";
    Played p;
    p.run = e2e::RunScript(dir, script, std::string("--seed 4242 --max-ms 600000") +
                                            (liveTicks ? " --live-ticks" : ""));
    for (std::size_t i = 0; i < steps.size(); ++i)
        p.dumps.push_back(e2e::ReadBytes(dir / (std::to_string(i) + ".dump")));
    p.speaker = e2e::ReadText(dir / "speaker.log");
    return p;
}

// The title left waiting, the menus and their sounds, Options and back, the About screen, and
// Start: everything up to the first deal.
const std::vector<std::string> kToTheDeal = {
    "wait 2500", "key Enter", "key Down", "key Down", "key Up", "key Down", "key Down",
    "key Enter", "wait 700", "key Space", "key Down", "key Down", "key Enter", "key Down",
    "key Esc", "key F12", "wait 400", "key F12", "key Up", "key Up", "key Enter"};

// From the title at once, so both ways stir the generator alike; then moves, a click, the cover.
const std::vector<std::string> kAPuzzle = {
    "key Enter", "key Enter", "key Up", "key Left", "key Down", "key Right", "key Right",
    "mouse 160 100", "click left", "key F12", "wait 1500", "key F12", "key Up", "wait 300",
    "key Left"};

}  // namespace

TEST(Waits, ARunIsTheSameForTheSameScriptAndSeed) {
    Played a = Play("again_a", kAPuzzle, false), b = Play("again_b", kAPuzzle, false);
    ASSERT_EQ(a.run.exitCode, 3) << a.run.err;
    EXPECT_EQ(a.run.err, b.run.err);
    EXPECT_EQ(a.run.out, b.run.out);
    EXPECT_EQ(a.speaker, b.speaker);
    for (std::size_t i = 0; i < a.dumps.size(); ++i) {
        ASSERT_EQ(a.dumps[i].size(), 64768u) << "step " << i;
        EXPECT_EQ(a.dumps[i], b.dumps[i]) << "step " << i << ": " << kAPuzzle[i];
    }
}

TEST(Waits, EveryScreenAndSoundBeforeTheFirstDealIsAsWithEveryTickLive) {
    Played rule = Play("deal_rule", kToTheDeal, false), live = Play("deal_live", kToTheDeal, true);
    ASSERT_EQ(rule.run.exitCode, 3) << rule.run.err;
    ASSERT_EQ(live.run.exitCode, 3) << live.run.err;
    ASSERT_NE(rule.speaker, "");
    EXPECT_EQ(rule.speaker, live.speaker) << "every tone at the same microsecond";
    EXPECT_EQ(rule.run.out, live.run.out);
    for (std::size_t i = 0; i < kToTheDeal.size(); ++i)
        EXPECT_EQ(rule.dumps[i], live.dumps[i]) << "step " << i << ": " << kToTheDeal[i];
    ASSERT_EQ(e2e::LastBoard(rule.run.err).size(), 16u) << rule.run.err;
    EXPECT_EQ(e2e::LastBoard(rule.run.err), e2e::LastBoard(live.run.err));
}

TEST(Waits, ADealPlayedWithTheSameKeysGivesTheSameScreens) {
    Played rule = Play("same_rule", kAPuzzle, false), live = Play("same_live", kAPuzzle, true);
    ASSERT_EQ(rule.run.exitCode, 3) << rule.run.err;
    ASSERT_EQ(e2e::LastBoard(rule.run.err).size(), 16u) << rule.run.err;
    EXPECT_EQ(e2e::LastBoard(rule.run.err), e2e::LastBoard(live.run.err));
    EXPECT_EQ(rule.speaker, live.speaker);
    for (std::size_t i = 0; i < kAPuzzle.size(); ++i)
        EXPECT_EQ(rule.dumps[i], live.dumps[i]) << "step " << i << ": " << kAPuzzle[i];
}

namespace {

// What `script` (with a `board` line added) deals last, under the rule or with every tick live.
std::vector<int> Dealt(const std::string& name, const std::string& script, int seed, bool liveTicks) {
    fs::path dir = e2e::MakeGameDir(name + (liveTicks ? "_live" : "_rule"));
    e2e::Run r = e2e::RunScript(dir, script + "board\n", "--seed " + std::to_string(seed) +
                                                          " --max-ms 600000" + (liveTicks ? " --live-ticks" : ""));
    EXPECT_EQ(r.exitCode, 3) << r.err;
    return e2e::LastBoard(r.err);
}

// The boards `scriptFor` deals for each wait, the same either way, and each a board of its own.
void ExpectADealForEachWait(const std::string& name, int seed, const std::vector<int>& waitsMs,
                            std::string (*scriptFor)(int ms)) {
    std::set<std::vector<int>> boards;
    for (int ms : waitsMs) {
        std::string tag = name + "_" + std::to_string(seed) + "_" + std::to_string(ms);
        std::vector<int> rule = Dealt(tag, scriptFor(ms), seed, false);
        ASSERT_EQ(rule.size(), 16u) << tag;
        EXPECT_EQ(rule, Dealt(tag, scriptFor(ms), seed, true)) << tag;
        boards.insert(rule);
    }
    EXPECT_EQ(boards.size(), waitsMs.size()) << name << ", seed " << seed;
}

const std::string kStart = "key Enter\nidle\n";  // Start, the menu's first line

}  // namespace

TEST(Waits, TheTitleDealsByHowLongThePlayerWaitedTheSameWithEveryTickLive) {
    for (int seed : {0, 12345})
        ExpectADealForEachWait("title", seed, {50, 500, 3000, 20000}, [](int ms) {
            return "idle\nwait " + std::to_string(ms) + "\nkey Enter\nidle\n" + kStart;
        });
}

// The high-score table after an abandoned puzzle, with "Hiscore +": the second deal.
TEST(Waits, TheTablesWaitStirsTheNextDealTheSameWithEveryTickLive) {
    ExpectADealForEachWait("table", 77, {100, 2000, 20000}, [](int ms) {
        return "key Enter\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Down\nkey Enter\nkey Esc\n"
               "key Up\nkey Up\nkey Enter\nidle\nkey Esc\nidle\nwait " + std::to_string(ms) +
               "\nkey Enter\nidle\n" + kStart;
    });
}

// The finished picture of a solved puzzle, then a name and the table at once: the second deal.
std::string solving;
TEST(Waits, TheFinishedPicturesWaitStirsTheNextDealTheSameWithEveryTickLive) {
    const std::string toTheDeal = "key Enter\nidle\n" + kStart;
    std::vector<int> first = Dealt("picture_probe", toTheDeal, 31, false);
    ASSERT_EQ(first.size(), 16u);
    solving = toTheDeal + solver::ArrowScript(first, 1);
    ExpectADealForEachWait("picture", 31, {100, 2000, 20000}, [](int ms) {
        return solving + "idle\nwait " + std::to_string(ms) + "\nkey Enter\nidle\ntype A\nkey Enter\n"
               "idle\nkey Enter\nidle\n" + kStart;
    });
}

// F12 at the title at once, after 1.2 s and after 6 s, the cover up for 0.8 s: its pulse, the
// title it gives back, the tones and the deal are the same either way.
TEST(Waits, TheCoverOverTheTitleWaitPulsesAndDealsTheSameWithEveryTickLive) {
    std::set<std::vector<int>> boards;
    for (int ms : {0, 1200, 6000}) {
        std::vector<std::string> steps = {"idle", "wait " + std::to_string(ms), "key F12", "wait 400",
                                          "wait 400", "key F12", "wait 300", "key Enter", "key Enter"};
        std::string name = "cover_" + std::to_string(ms);
        Played rule = Play(name, steps, false), live = Play(name, steps, true);
        ASSERT_EQ(rule.run.exitCode, 3) << rule.run.err;
        EXPECT_EQ(rule.speaker, live.speaker);
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(rule.dumps[i], live.dumps[i]) << ms << " ms, step " << i << ": " << steps[i];
        std::size_t under = steps.size() - 5;  // the second 400 ms under the cover
        EXPECT_NE(rule.dumps[under - 1], rule.dumps[under]) << "the pulse moved on";
        auto board = e2e::LastBoard(rule.run.err);
        ASSERT_EQ(board.size(), 16u) << rule.run.err;
        EXPECT_EQ(board, e2e::LastBoard(live.run.err));
        boards.insert(board);
    }
    EXPECT_EQ(boards.size(), 3u);
}
