// tests/hiscore_e2e_test.cpp — the high-score table through the whole program, headless: a
// solved puzzle asks for a name, "hiscore.dat" is rewritten byte for byte and the table shown;
// an abandoned puzzle with the table option on shows the table and leaves the file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e.h"
#include "font/font.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

e2e::Run RunIn(const fs::path& dir, const std::string& script, int seed) {
    return e2e::RunScript(dir, script, "--seed " + std::to_string(seed) + " --max-ms 3000000");
}

// The title, then Start from the main menu; the dealt board is read.
const std::string kDeal = "key Enter\nidle\nkey Enter\nidle\nboard\n";

// The white text lies on its glyphs' set bits with the black shadow one pixel down and right
// wherever the white leaves it: the table is drawn over the picture, so nothing else is known.
::testing::AssertionResult ShowsShadowText(const e2e::Dump& d, int x, int y, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = font::glyphs + 8 * static_cast<std::uint8_t>(text[i]);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                if (!((glyph[r] << c) & 0x80)) continue;
                int px = x + 8 * static_cast<int>(i) + c, py = y + r;
                bool whiteOver = r < 7 && c < 7 && ((glyph[r + 1] << (c + 1)) & 0x80);
                if (d.Pixel(px, py) != 255 || (!whiteOver && d.Pixel(px + 1, py + 1) != 0))
                    return ::testing::AssertionFailure() << "'" << text << "' char " << i << " at "
                                                         << px << "," << py;
            }
    }
    return ::testing::AssertionSuccess();
}

// One 260-byte entry; the name bytes after the name hold 0xAA, which a save must keep.
Bytes Entry(const std::string& name, int level, int moves, std::uint8_t filler = 0xAA) {
    Bytes e(260, filler);
    e[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&e[1], name.data(), name.size());
    e[256] = static_cast<std::uint8_t>(level), e[257] = static_cast<std::uint8_t>(level >> 8);
    e[258] = static_cast<std::uint8_t>(moves), e[259] = static_cast<std::uint8_t>(moves >> 8);
    return e;
}

Bytes Table(const std::vector<Bytes>& entries) {
    Bytes t;
    for (const auto& e : entries) t.insert(t.end(), e.begin(), e.end());
    return t;
}

std::string Row(const std::string& name8, const std::string& level, const std::string& moves5) {
    return "    " + name8 + "        " + level + "         " + moves5;
}

std::string HoleKey(int from, int to) {
    if (to == from - 4) return "Up";
    if (to == from + 4) return "Down";
    return to == from - 1 ? "Left" : "Right";
}

// Arrow keys that take the dealt level-1 board home, in Hole mode; the count is the moves.
std::string SolvingKeys(const std::vector<int>& dealt, std::size_t& moves) {
    solver::Tiles tiles;
    for (int i = 0; i < 16; ++i) tiles[i] = dealt[i];
    auto way = solver::Solve(tiles, 1);
    int hole = 0;
    while (tiles[hole] != 16) ++hole;
    std::string s;
    for (int c : way) s += "key " + HoleKey(hole, c) + "\n", hole = c;
    moves = way.size();
    return s;
}

// A full table in the file before the game; the solved result beats all but rank 1, so it goes
// in at rank 2, ranks 2-9 move down whole and rank 10 is dropped.
TEST(HiscoreE2E, SolvedPuzzleTakesItsRankInTheFileAndOnTheTable) {
    auto dir = e2e::MakeGameDir("hiscore_solved");
    std::vector<Bytes> old = {Entry("Best", 3, 1)};
    for (int i = 2; i <= 10; ++i) old.push_back(Entry("Rank" + std::to_string(i), 2, 30000 + i));
    std::ofstream(dir / "hiscore.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(Table(old).data()), 2600);

    const int seed = 31;
    auto dealt = e2e::LastBoard(RunIn(dir, kDeal, seed).err);
    ASSERT_EQ(dealt.size(), 16u);
    std::size_t moves = 0;
    std::string s = kDeal + SolvingKeys(dealt, moves);
    s += "idle\nkey Enter\n";                                  // past the finished picture
    s += "idle\ndump name.dump\ntype Ann\nkey Enter\nidle\ndump table.dump\nkey Enter\nidle\n";
    RunIn(dir, s, seed);

    std::vector<Bytes> want = {old[0], Entry("Ann", 1, static_cast<int>(moves), 0)};
    for (int i = 1; i <= 8; ++i) want.push_back(old[i]);
    Bytes file = e2e::ReadBytes(dir / "hiscore.dat"), expected = Table(want);
    ASSERT_EQ(file.size(), 2600u);
    std::copy(file.begin() + 264, file.begin() + 516, expected.begin() + 264);  // free name bytes
    EXPECT_EQ(file, expected);
    EXPECT_FALSE(fs::exists(dir / "hiscore.tmp"));

    auto name = e2e::ReadDump(dir / "name.dump"), table = e2e::ReadDump(dir / "table.dump");
    ASSERT_TRUE(name.ok() && table.ok());
    EXPECT_TRUE(ShowsShadowText(name, 80, 187, "Your name:"));
    EXPECT_TRUE(ShowsShadowText(table, 168, 187, "Ann"));
    EXPECT_TRUE(ShowsShadowText(table, 0, 16, "              HiScore Table"));
    EXPECT_TRUE(ShowsShadowText(table, 0, 32, "      Name        Level       Moves"));
    std::string m = std::to_string(moves);
    EXPECT_TRUE(ShowsShadowText(table, 0, 48, Row("Best    ", "3", "    1")));
    EXPECT_TRUE(ShowsShadowText(table, 0, 60, Row("Ann     ", "1", std::string(5 - m.size(), ' ') + m)));
    EXPECT_TRUE(ShowsShadowText(table, 0, 72, Row("Rank2   ", "2", "30002")));
    EXPECT_TRUE(ShowsShadowText(table, 0, 156, Row("Rank9   ", "2", "30009")));
}

// The Options screen's third line turns the table option on; Esc then abandons the puzzle.
TEST(HiscoreE2E, AbandonedPuzzleWithTheTableOptionShowsTheTableAndKeepsTheFile) {
    auto dir = e2e::MakeGameDir("hiscore_abandoned");
    Bytes old = Table({Entry("Zed", 8, 77), Entry("", 0, 0, 0), Entry("Joy", 2, 88)});
    old.resize(2600, 0);
    std::ofstream(dir / "hiscore.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(old.data()), 2600);
    std::string s = "key Enter\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Down\nkey Enter\nkey Esc\n";
    s += "key Up\nkey Up\nkey Enter\nidle\nkey Esc\nidle\ndump table.dump\nkey Enter\nidle\nboard\n";
    auto r = RunIn(dir, s, 5);
    EXPECT_NE(r.err.find("board: none"), std::string::npos) << "the puzzle has ended";
    EXPECT_EQ(e2e::ReadBytes(dir / "hiscore.dat"), old);
    auto table = e2e::ReadDump(dir / "table.dump");
    ASSERT_TRUE(table.ok());
    EXPECT_TRUE(ShowsShadowText(table, 0, 16, "              HiScore Table"));
    EXPECT_TRUE(ShowsShadowText(table, 0, 48, Row("Zed     ", "8", "   77")));
    EXPECT_TRUE(ShowsShadowText(table, 0, 72, Row("Joy     ", "2", "   88")));  // rank 2 blank
}

}  // namespace
