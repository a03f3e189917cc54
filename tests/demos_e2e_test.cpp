// tests/demos_e2e_test.cpp — demos end to end: a game recorded by the runner replays to the
// same results and last screen without touching the player's table; a damaged demo, one of
// another format or for other data files is refused in one line, a changed one fails its
// verification with the first difference; and every demo of the corpus (tests/demos/) verifies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;

const std::string kDeal = "key Enter\nidle\nkey Enter\nidle\nboard\n";

struct Out {
    int code = 0;
    std::string out, err;
};

Out Runner(const fs::path& dir, std::vector<std::string> words) {
#ifdef _WIN32
    words.insert(words.begin(), fs::absolute(fs::path(TESSARIN_BINARY_DIR) / "tessarin-run.exe").string());
    int code = e2e::Spawn(dir, words);
#else
    words.insert(words.begin(), std::string(TESSARIN_BINARY_DIR) + "/tessarin-run");
    double ms = 0;
    int code = e2e::Spawn(dir, words, ms);
#endif
    return {code, e2e::ReadText(dir / "stdout.txt"), e2e::ReadText(dir / "stderr.txt")};
}

// The arrow key that moves the hole from cell `from` to the cell `to` beside it, in Hole mode.
std::string HoleKey(int from, int to) {
    if (to == from - 4) return "Up";
    if (to == from + 4) return "Down";
    return to == from - 1 ? "Left" : "Right";
}

// A level-1 game solved and its result entered as "Ann", recorded as `demo` in `dir`.
void RecordSolvedGame(const fs::path& dir, const std::string& demo, int seed) {
    std::string seedWord = "--seed " + std::to_string(seed);
    auto dealt = e2e::LastBoard(e2e::RunScript(dir, kDeal, seedWord).err);
    ASSERT_EQ(dealt.size(), 16u);
    solver::Tiles tiles;
    for (int i = 0; i < 16; ++i) tiles[i] = dealt[i];
    int hole = 0;
    while (tiles[hole] != 16) ++hole;
    std::string s = kDeal;
    for (int c : solver::Solve(tiles, 1)) s += "key " + HoleKey(hole, c) + "\n", hole = c;
    s += "idle\nkey Enter\nidle\ntype Ann\nkey Enter\nidle\nkey Enter\nidle\n";
    e2e::Run r = e2e::RunScript(dir, s, seedWord + " --record " + demo);
    ASSERT_EQ(r.exitCode, 3) << r.err;
}

TEST(DemosE2E, ASolvedGameReplaysToItsResultAndScreenAndLeavesThePlayersTableAlone) {
    auto dir = e2e::MakeGameDir("demos_solved");
    RecordSolvedGame(dir, "game.demo", 31);
    std::string table = e2e::ReadText(dir / "hiscore.dat");
    ASSERT_EQ(table.size(), 2600u);  // the recording game saved its result

    Out verified = Runner(dir, {"--verify", "game.demo"});
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_NE(verified.out.find("verified: 1 results"), std::string::npos) << verified.out;
    Out played = Runner(dir, {"--play", "game.demo"});
    EXPECT_EQ(played.code, 0) << played.err;
    EXPECT_NE(played.out.find("result: level 1, "), std::string::npos) << played.out;
    EXPECT_NE(played.out.find(" moves, Ann\n"), std::string::npos) << played.out;
    // The replay saved its result into a table of its own, in a scratch directory.
    EXPECT_EQ(e2e::ReadText(dir / "hiscore.dat"), table);
}

TEST(DemosE2E, ADamagedOrForeignDemoIsRefusedAndAChangedOneFailsWithTheFirstDifference) {
    auto dir = e2e::MakeGameDir("demos_refused");
    RecordSolvedGame(dir, "game.demo", 7);
    std::string text = e2e::ReadText(dir / "game.demo");
    auto write = [&](const std::string& name, const std::string& body) { std::ofstream(dir / name, std::ios::binary) << body; };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    write("format.demo", replaced("tessarin demo 1\n", "tessarin demo 9\n"));
    write("damaged.demo", replaced("\nk ", "\nk zz "));
    text = replaced("k 1e\nk 9e\n", "k 30\nk b0\n");  // "Ann" typed as "Bnn"
    write("name.demo", text);
    text = e2e::ReadText(dir / "game.demo");
    write("cut.demo", text.substr(0, text.size() / 2));
    write("none.demo", "hello\n");
    struct Case {
        const char* file;
        int code;
        const char* says;
    } cases[] = {
        {"format.demo", 2, "is a demo of another format (9; this program plays 1)"},
        {"damaged.demo", 2, "is damaged at line "},
        {"none.demo", 2, "is no demo"},
        {"missing.demo", 2, "cannot be read"},
        {"name.demo", 1, "result 1: level 1, "},
        {"cut.demo", 1, "its recording was cut short"},
    };
    for (const Case& c : cases) {
        Out r = Runner(dir, {"--verify", c.file});
        EXPECT_EQ(r.code, c.code) << c.file << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.file << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.file << ": one line: " << r.err;
    }
    // Other data files: a picture changed by one byte.
    auto other = e2e::MakeGameDir("demos_other_data");
    {
        std::fstream f(other / "title.pal", std::ios::in | std::ios::out | std::ios::binary);
        char b = 0;
        f.read(&b, 1);
        f.seekp(0);
        b = static_cast<char>(b ^ 1);
        f.write(&b, 1);
    }
    fs::copy_file(dir / "game.demo", other / "game.demo");
    Out r = Runner(other, {"--play", "game.demo"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("was recorded with other data files than these"), std::string::npos) << r.err;
}

// The corpus: real games recorded in the window, each replayed to its recorded end.
TEST(DemosE2E, EveryDemoOfTheCorpusVerifies) {
    auto dir = e2e::MakeGameDir("demos_corpus");
    fs::path corpus = fs::path(TESSARIN_SOURCE_DIR) / "tests" / "demos";
    int seen = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
        if (e.path().extension() != ".demo") continue;
        ++seen;
        Out r = Runner(dir, {"--verify", fs::absolute(e.path()).string()});
        EXPECT_EQ(r.code, 0) << e.path().filename() << ": " << r.err;
    }
    EXPECT_GT(seen, 0) << "no demos in " << corpus;
}

}  // namespace
