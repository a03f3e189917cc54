// tests/waits_e2e_test.cpp — how the PC waits, in whole games played headless: ticks that would
// change nothing wait for the game to wake (the rule), or every tick and retrace edge wakes it
// (--live-ticks). A run is the same for the same script and seed; the rule changes nothing the
// game shows or sounds, only how often a stirring wait draws from the generator, and so which
// boards it deals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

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
    for (std::size_t i = 0; i + 1 < kToTheDeal.size(); ++i)  // the last dump shows the board
        EXPECT_EQ(rule.dumps[i], live.dumps[i]) << "step " << i << ": " << kToTheDeal[i];
    // The title polled far fewer times under the rule, so the deal may differ: a faster PC's.
    auto board = [](const e2e::Run& r) {
        std::string s;
        for (int t : e2e::LastBoard(r.err)) s += " " + std::to_string(t);
        return s;
    };
    std::printf("board dealt with the rule:%s\n      with every tick live:%s\n",
                board(rule.run).c_str(), board(live.run).c_str());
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
