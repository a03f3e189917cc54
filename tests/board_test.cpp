// tests/board_test.cpp — the board model and the generator: fixed cells, the shuffle's 1024
// moves and its redraw rule, legal slides, the solved test, and uniform draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/board.h"
#include "rng/random.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"

using game::Board;

namespace {

// The fixed cells of each level as the game's levels list them.
const std::vector<int> kFixedCells[8] = {
    {}, {6}, {4, 13}, {1, 11}, {1, 4, 13}, {6, 11}, {7, 10, 11}, {1, 4, 11, 13},
};

// A scripted generator: a cycle of (n, value) draws. A draw asked with another n than the
// script expects is recorded, so a redrawn axis or a clamped draw shows up as a mismatch.
struct Draw {
    int n, value;
};
std::vector<Draw> script;
std::size_t position = 0;
int mismatches = 0;
int axisDraws = 0;

int Scripted(int n) {
    const Draw& d = script[position++ % script.size()];
    if (d.n != n) ++mismatches;
    if (n == 2) ++axisDraws;
    return d.value;
}

Board Solved() {
    Board b{};
    for (int p = 1; p <= 16; ++p) b[p] = static_cast<std::uint8_t>(p);
    return b;
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Install();
        script.clear();
        position = 0;
        mismatches = 0;
        axisDraws = 0;
    }
    void TearDown() override { rng::SetRandomSource(nullptr); }
};

TEST_F(BoardTest, LevelMaskFixesExactlyTheListedCells) {
    for (int level = 1; level <= 8; ++level)
        for (int p = 1; p <= 16; ++p) {
            bool listed = false;
            for (int c : kFixedCells[level - 1]) listed |= c == p;
            EXPECT_EQ(game::IsFixed(level, p), listed) << "level " << level << " cell " << p;
        }
}

TEST_F(BoardTest, ShuffleKeepsFixedTilesHomeAndHoleOnAFreeCellOnEveryLevel) {
    for (std::uint64_t seed : {1ull, 42ull, 0xDEADBEEFull}) {
        rng::SetRandomState(seed);
        for (int level = 1; level <= 8; ++level) {
            Board b = game::ShuffleBoard(level);
            bool seen[17] = {};
            for (int p = 1; p <= 16; ++p) {
                ASSERT_TRUE(b[p] >= 1 && b[p] <= 16);
                EXPECT_FALSE(seen[b[p]]) << "tile twice";
                seen[b[p]] = true;
            }
            for (int c : kFixedCells[level - 1]) EXPECT_EQ(b[c], c) << "level " << level;
            int col = -1, row = -1;
            game::FindHole(b, col, row);
            EXPECT_FALSE(game::IsFixed(level, 4 * row + col + 1));
            // Every move is one exchange and one cell's step: after an even number of moves
            // the hole sits an even distance from cell 16 and the permutation is even.
            EXPECT_EQ(((3 - col) + (3 - row)) % 2, 0);
            int swaps = 0;
            Board w = b;
            for (int p = 1; p <= 16; ++p)
                while (w[p] != p) {
                    std::swap(w[p], w[w[p]]);
                    ++swaps;
                }
            EXPECT_EQ(swaps % 2, 0);
            EXPECT_NE(game::CountMisplaced(b), 1);
        }
    }
}

// From cell 16: off the board and the hole's own column are drawn again on the same axis.
TEST_F(BoardTest, ShuffleRedrawsOffBoardAndOwnLineOnTheSameAxisAndMakesExactly1024Moves) {
    script = {
        {2, 0}, {3, 2}, {3, 1}, {3, 0},  // left: col 4 off, col 3 own, then col 2 -> cell 15
        {2, 1}, {3, 2}, {3, 0},          // up: row 4 off, then row 2 -> cell 11
        {2, 1}, {3, 2},                  // down: row 3 -> cell 15
        {2, 0}, {3, 2},                  // right: col 3 -> cell 16
    };
    rng::SetRandomSource(Scripted);
    Board b = game::ShuffleBoard(1);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(axisDraws, 1024);
    EXPECT_EQ(position % script.size(), 0u);  // stopped at the end of a whole cycle
    EXPECT_EQ(b, Solved());
}

// On level 8 the step up from cell 15 meets fixed cell 11: refused, and not counted.
TEST_F(BoardTest, ShuffleDoesNotCountAttemptsOntoFixedCells) {
    script = {
        {2, 0}, {3, 0},  // left to cell 15
        {2, 1}, {3, 0},  // up to cell 11: fixed, refused
        {2, 0}, {3, 2},  // right back to cell 16
    };
    rng::SetRandomSource(Scripted);
    Board b = game::ShuffleBoard(8);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(axisDraws, 1536);  // 512 rounds of three attempts, two of them moves
    EXPECT_EQ(b, Solved());
}

// Round the square of cells 11, 12, 15, 16: each round turns tiles 11, 12 and 15 one place,
// and 1024 moves are 256 rounds, which leave them turned once.
TEST_F(BoardTest, ShuffleExchangesTheTilesAlongTheHolesPath) {
    script = {{2, 0}, {3, 0}, {2, 1}, {3, 0}, {2, 0}, {3, 2}, {2, 1}, {3, 2}};
    rng::SetRandomSource(Scripted);
    Board expected = Solved();
    expected[11] = 12;
    expected[12] = 15;
    expected[15] = 11;
    EXPECT_EQ(game::ShuffleBoard(1), expected);
    EXPECT_EQ(mismatches, 0);
}

struct TargetCase {
    const char* name;
    int level, holeCol, holeRow, col, row;
    bool legal;
};

const TargetCase kTargets[] = {
    {"hole itself", 1, 1, 1, 1, 1, false},
    {"left neighbour", 1, 1, 1, 0, 1, true},
    {"right neighbour", 1, 1, 1, 2, 1, true},
    {"upper neighbour", 1, 1, 1, 1, 0, true},
    {"lower neighbour", 1, 1, 1, 1, 2, true},
    {"diagonal", 1, 1, 1, 2, 2, false},
    {"two away", 1, 1, 1, 3, 1, false},
    {"off the left", 1, 0, 0, -1, 0, false},
    {"off the top", 1, 0, 0, 0, -1, false},
    {"off the right", 1, 3, 3, 4, 3, false},
    {"off the bottom", 1, 3, 3, 3, 4, false},
    {"fixed cell 6 on level 2", 2, 1, 0, 1, 1, false},
    {"free cell next to it", 2, 1, 0, 0, 0, true},
    {"fixed cell 7 on level 7", 7, 1, 1, 2, 1, false},
    {"fixed cell 13 on level 8", 8, 1, 3, 0, 3, false},
};

TEST_F(BoardTest, IsLegalTargetTakesOnlyAFreeOrthogonalNeighbour) {
    for (const TargetCase& c : kTargets)
        EXPECT_EQ(game::IsLegalTarget(c.level, c.holeCol, c.holeRow, c.col, c.row), c.legal)
            << c.name;
}

TEST_F(BoardTest, CountMisplacedAndFindHole) {
    Board b = Solved();
    EXPECT_EQ(game::CountMisplaced(b), 0);
    int col = -1, row = -1;
    game::FindHole(b, col, row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 3);

    std::swap(b[12], b[16]);  // the hole moved up one cell
    EXPECT_EQ(game::CountMisplaced(b), 2);
    game::FindHole(b, col, row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 2);

    std::swap(b[1], b[2]);
    std::swap(b[2], b[3]);  // a cycle of three
    EXPECT_EQ(game::CountMisplaced(b), 5);
}

TEST_F(BoardTest, CellOriginCoversTheBoardFrom60By20) {
    int x, y;
    game::CellOrigin(0, 0, x, y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 20);
    game::CellOrigin(3, 3, x, y);
    EXPECT_EQ(x + 49, 259);  // last pixel of the last cell
    EXPECT_EQ(y + 39, 179);
    game::CellOrigin(2, 1, x, y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 60);
}

// ---- The generator -------------------------------------------------------------------------

TEST_F(BoardTest, RandomBelowIsInRangeAndUniform) {
    rng::SetRandomState(12345);
    for (int n : {2, 3, 7, 16, 100}) {
        const int draws = 2000 * n;
        std::vector<int> count(n, 0);
        for (int i = 0; i < draws; ++i) {
            int v = rng::RandomBelow(n);
            ASSERT_TRUE(v >= 0 && v < n) << v;
            ++count[v];
        }
        double expected = draws / static_cast<double>(n), chi = 0;
        for (int c : count) chi += (c - expected) * (c - expected) / expected;
        // Far beyond the 99.9% point of chi-square with n - 1 degrees of freedom.
        EXPECT_LT(chi, 3.0 * (n - 1) + 30) << "n = " << n;
    }
}

// For n = 1.5 * 2^30 a plain modulo would give values below 2^30 three draws in four.
TEST_F(BoardTest, RandomBelowHasNoModuloBias) {
    rng::SetRandomState(777);
    const int n = 3 << 29;  // 1610612736
    const int draws = 20000;
    int low = 0;
    for (int i = 0; i < draws; ++i) low += rng::RandomBelow(n) < (1 << 30);
    EXPECT_NEAR(low / double(draws), 2.0 / 3.0, 0.02);
}

TEST_F(BoardTest, SeedRandomFollowsTheTimeOfDayAndTheStateRepeats) {
    auto firstDraws = [] {
        std::vector<int> v;
        for (int i = 0; i < 16; ++i) v.push_back(rng::RandomBelow(1000));
        return v;
    };
    platform::SetTimeOfDay(1000);
    rng::SeedRandom();
    auto a = firstDraws();
    rng::SeedRandom();
    EXPECT_EQ(firstDraws(), a);
    platform::SetTimeOfDay(1001);
    rng::SeedRandom();
    EXPECT_NE(firstDraws(), a);

    rng::SetRandomState(99);
    auto b = firstDraws();
    rng::SetRandomState(99);
    EXPECT_EQ(firstDraws(), b);
}

// A stirring wait's run of draws below 16 is one jump of the generator: where it lands, the
// next draws are those that follow the same number of draws made one by one.
TEST_F(BoardTest, DroppedDrawsBelow16LeaveTheGeneratorWhereDrawingThemWould) {
    for (std::uint64_t count : {0ULL, 1ULL, 2ULL, 3ULL, 64ULL, 1000ULL, 23'306ULL, 1'000'003ULL}) {
        rng::SetRandomState(4242 + count);
        for (std::uint64_t i = 0; i < count; ++i) rng::RandomBelow(16);
        std::vector<int> drawn;
        for (int i = 0; i < 8; ++i) drawn.push_back(rng::RandomBelow(1000));
        rng::SetRandomState(4242 + count);
        rng::DropDraws16(count);
        std::vector<int> jumped;
        for (int i = 0; i < 8; ++i) jumped.push_back(rng::RandomBelow(1000));
        EXPECT_EQ(jumped, drawn) << count << " draws";
    }
    script = {{16, 3}, {16, 9}, {16, 1}, {7, 5}};  // a scripted source is asked one by one
    rng::SetRandomSource(Scripted);
    rng::DropDraws16(3);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(rng::RandomBelow(7), 5);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(BoardTest, ScriptedSourceReplacesTheGeneratorUntilReset) {
    script = {{5, 4}};
    rng::SetRandomSource(Scripted);
    EXPECT_EQ(rng::RandomBelow(5), 4);
    rng::SetRandomSource(nullptr);
    rng::SetRandomState(5);
    int v = rng::RandomBelow(5);
    EXPECT_EQ(position, 1u);  // the script was not asked again
    EXPECT_TRUE(v >= 0 && v < 5);
}

}  // namespace
