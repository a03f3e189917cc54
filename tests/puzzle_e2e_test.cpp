// tests/puzzle_e2e_test.cpp — puzzles played through the whole program, headless: the cell
// images of the three display modes, keys in both move modes, the mouse, typed-ahead keys, the
// fixed-cell flash, solving and abandoning, and whole games from the title to the menu again.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "e2e.h"
#include "gfx/text.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;
using Tiles = std::vector<int>;  // cell 1 first, 16 the hole
using Pixels = std::vector<std::uint8_t>;

// The values run in the order in which Enter on the Options screen steps through the modes, so
// ToMenu can use the distance from Reveal as a number of key presses.
enum Mode { Reveal = 1, Numbers = 2, Picture = 3 };

// The defaults have to equal the program's own at start, because ToMenu presses keys only for what
// differs from them. With bars false the arrows move the hole.
struct Options {
    int level = 1;
    int gameMode = Reveal;
    bool bars = false;
};

// From the title through the Difficulty and Options screens to the main menu, line 1 lit.
std::string ToMenu(const Options& o) {
    std::string s = "key Enter\n";
    if (o.level > 1) {
        s += "key Down\nkey Enter\n";
        for (int i = 1; i < o.level; ++i) s += "key Enter\n";
        s += "key Esc\n";
    }
    if (o.bars || o.gameMode != Reveal) {
        s += "key Down\nkey Down\nkey Enter\n";
        int line = 1;
        if (o.bars) s += "key Down\nkey Enter\n", line = 2;
        if (o.gameMode != Reveal) {
            for (; line < 4; ++line) s += "key Down\n";
            for (int g = Reveal; g < o.gameMode; ++g) s += "key Enter\n";
        }
        s += "key Esc\n";
    }
    return s;
}

// The menu, then Start, then the dealt board read.
std::string Deal(const Options& o) { return ToMenu(o) + "idle\ndump menu0.dump\nkey Enter\nidle\nboard\n"; }

// The same seed deals the same board. The tests rely on this: one run reads the deal, the script
// is worked out from it, and a second run plays it.
e2e::Run RunIn(const fs::path& dir, const std::string& script, int seed) {
    return e2e::RunScript(dir, script, "--seed " + std::to_string(seed) + " --max-ms 3000000");
}

// Cuts the log into its board lines and reads one at a time. A line that does not give 16 tiles,
// such as "board: none" after a puzzle has ended, is left out, so the size of the result counts
// the boards really shown.
std::vector<Tiles> Boards(const std::string& err) {
    std::vector<Tiles> boards;
    for (std::size_t at = err.find("board:"); at != std::string::npos;
         at = err.find("board:", at + 1)) {
        Tiles t = e2e::LastBoard(err.substr(at, err.find('\n', at) - at));
        if (t.size() == 16) boards.push_back(t);
    }
    return boards;
}

int HoleOf(const Tiles& t) {
    int c = 0;
    while (t[c] != 16) ++c;
    return c;  // 0..15
}

// Does not ask whether the cells are neighbours or fixed, so callers pass only moves that the
// program should accept.
void MoveHole(Tiles& t, int to) { std::swap(t[HoleOf(t)], t[to]); }

// Points at the middle of a 50 by 40 cell on a board whose corner is at (60, 20). Cell 6 is column
// 2, row 1, so the click lands on (185, 80).
std::string Click(int cell) {
    return "mouse " + std::to_string(60 + 50 * (cell % 4) + 25) + " " +
           std::to_string(20 + 40 * (cell / 4) + 20) + "\nclick left\n";
}

// The arrow that sends the hole from `from` to the neighbouring `to` in Hole mode.
std::string HoleKey(int from, int to) {
    // A pair that is not a neighbour falls through to Right, so the caller has to give a real
    // step. In bars mode the keys would be the opposite ones.
    if (to == from - 4) return "Up";
    if (to == from + 4) return "Down";
    return to == from - 1 ? "Left" : "Right";
}

// The hole's way to `target` through free cells (breadth first), one cell per move.
std::vector<int> Route(int from, int target, const solver::Fixed& fixed) {
    // Doubles as the visited mark: -1 is not reached yet, and the start points to itself so that
    // it is not entered again.
    int previous[16];
    for (int& p : previous) p = -1;
    std::deque<int> queue{from};
    previous[from] = from;
    while (!queue.empty()) {
        int c = queue.front();
        queue.pop_front();
        // The column tests keep a step from wrapping round, as from cell 3 to cell 4; steps off
        // the top or bottom are caught by the range test below.
        for (int n : {c - 4, c + 4, c % 4 > 0 ? c - 1 : -1, c % 4 < 3 ? c + 1 : -1})
            if (n >= 0 && n < 16 && !fixed[n] && previous[n] < 0) previous[n] = c, queue.push_back(n);
    }
    std::vector<int> way;
    // Walks back from the target, so the way leaves out the start, ends with the target, and is
    // empty if both are the same. The target must be reachable, or the walk would run into -1.
    for (int c = target; c != from; c = previous[c]) way.insert(way.begin(), c);
    return way;
}

// Clicks that take the hole along `way`, the model board following.
std::string ClickAlong(Tiles& t, const std::vector<int>& way) {
    std::string s;
    for (int c : way) s += Click(c), MoveHole(t, c);
    return s;
}

// ---- What the cells should show ----------------------------------------------------------

struct Images {
    // Indexed by tile number, with entry 0 unused. number[16] is the hole's own image and
    // picture[16] the last piece of the picture.
    Pixels number[17], picture[17];
};

Pixels Region(const Pixels& image, int width, int x0, int y0) {
    Pixels p;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) p.push_back(image[(y0 + y) * width + x0 + x]);
    return p;
}

// Number tiles drawn as the game's bar with its shadowed number; picture pieces cut from the
// level picture; the hole read from its file.
Images LoadImages(const fs::path& dir, int level) {
    Images im;
    // Four bytes come before the pixels in these files, hence the 4 added to each of them below.
    auto bar = e2e::ReadBytes(dir / "bar.bif");
    auto hole = e2e::ReadBytes(dir / "hole.bif");
    auto picture = e2e::ReadBytes(dir / ("level" + std::to_string(level) + ".bif"));
    for (int k = 1; k <= 15; ++k) {
        platform::headless::Install();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) platform::vga[y * 320 + x] = bar[4 + y * 50 + x];
        std::string s = std::to_string(k);
        // Starts one digit at x = 20 and two at x = 16, so both sit around the same middle.
        gfx::ShadowText(24 - 4 * static_cast<int>(s.size()), 15, s);
        im.number[k] = Region(Pixels(platform::vga, platform::vga + 64000), 320, 0, 0);
    }
    im.number[16] = Pixels(hole.begin() + 4, hole.end());
    Pixels pic(picture.begin() + 4, picture.end());
    // Piece k is cut from where it belongs in the picture: 7 is column 2, row 1, so it starts at
    // (100, 40). The pieces begin at the picture's corner, unlike the board on the screen.
    for (int k = 1; k <= 16; ++k) im.picture[k] = Region(pic, 320, 50 * ((k - 1) % 4), 40 * ((k - 1) / 4));
    return im;
}

Pixels Cell(const e2e::Dump& d, int cell) {  // cell 0..15
    return Region(Pixels(d.bytes.begin(), d.bytes.begin() + 64000), 320, 60 + 50 * (cell % 4),
                  20 + 40 * (cell / 4));
}

const Pixels& Expected(const Images& im, int mode, const Tiles& t, int cell) {
    int p = cell + 1, tile = t[cell];
    // The hole shows the last piece only in Reveal mode and only in the bottom right cell;
    // otherwise it is the hole image. In Reveal mode tile 7 shows its piece in cell 6, where p is
    // 7, and its number in the other cells.
    if (tile == 16) return mode == Reveal && p == 16 ? im.picture[16] : im.number[16];
    if (mode == Picture) return im.picture[tile];
    return mode == Reveal && tile == p ? im.picture[p] : im.number[tile];
}

::testing::AssertionResult Shows(const e2e::Dump& d, const Images& im, int mode, const Tiles& t) {
    if (!d.ok()) return ::testing::AssertionFailure() << "no dump";
    for (int c = 0; c < 16; ++c)
        if (Cell(d, c) != Expected(im, mode, t, c))
            return ::testing::AssertionFailure() << "cell " << c + 1 << " (tile " << t[c] << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsWholePicture(const e2e::Dump& d, const Images& im) {
    // Takes no mode or board: once solved, the hole's cell has to show piece 16 as well, even in
    // Numbers mode.
    if (!d.ok()) return ::testing::AssertionFailure() << "no dump";
    for (int c = 0; c < 16; ++c)
        if (Cell(d, c) != im.picture[c + 1]) return ::testing::AssertionFailure() << "cell " << c + 1;
    return ::testing::AssertionSuccess();
}

// ---- What the speaker should play ----------------------------------------------------------

// The speaker changes a tune makes from silence: PIT-exact tones, rests as off.
std::vector<unsigned> Tune(const fs::path& dir, int n) {
    auto b = e2e::ReadBytes(dir / ("sound" + std::to_string(n) + ".snd"));
    std::vector<unsigned> changes;
    unsigned state = 0;
    for (int i = 0; i < 50; ++i) {
        // A note is four bytes: a little-endian frequency, then a duration that is skipped here
        // because only the order of the changes is compared.
        unsigned f = b[4 * i] | b[4 * i + 1] << 8, next = 0;
        if (f > 18) {
            // The timer chip divides 1193182 Hz by a whole 16-bit number, so the tone is not quite
            // the one asked for: 5000 gives divisor 238 and is logged as 5013. At 18 Hz the
            // divisor would no longer fit in 16 bits.
            unsigned divisor = 1193182 / f;
            next = (1193182 + divisor / 2) / divisor;
        } else if (f != 0) {
            next = state;  // too low a tone is ignored
        }
        if (next != state) changes.push_back(next);
        state = next;
    }
    if (state != 0) changes.push_back(0);
    return changes;
}

// Where each play of `tune` starts in the log, as an index into it.
std::vector<std::size_t> Plays(const std::vector<e2e::SpeakerChange>& log,
                               const std::vector<unsigned>& tune) {
    std::vector<std::size_t> at;
    // The bound keeps the comparison within the log. After a match the index skips the whole play,
    // so plays do not overlap; the tune must hold at least one change for the index to move on.
    for (std::size_t i = 0; i + tune.size() <= log.size();) {
        std::size_t k = 0;
        while (k < tune.size() && log[i + k].hertz == tune[k]) ++k;
        if (k == tune.size()) at.push_back(i), i += k;
        else ++i;
    }
    return at;
}

// A way home for the dealt board, as hole cells.
std::vector<int> Solution(const Tiles& t, int level) {
    solver::Tiles tiles;
    for (int i = 0; i < 16; ++i) tiles[i] = t[i];
    return solver::Solve(tiles, level);
}

// Takes the board by value, so the caller still has the dealt one. The key is chosen before the
// model moves, since it depends on where the hole was, and it is right only with bars off.
std::string KeysAlong(Tiles t, const std::vector<int>& way) {
    std::string s;
    for (int c : way) s += "key " + HoleKey(HoleOf(t), c) + "\n", MoveHole(t, c);
    return s;
}

}  // namespace

// ---- Display modes --------------------------------------------------------------------------

TEST(PuzzleE2E, EachDisplayModeShowsItsCellImagesAndRevealShowsPiece16InTheHolesHome) {
    for (int mode : {Reveal, Numbers, Picture}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        auto dir = e2e::MakeGameDir("puzzle_modes_" + std::to_string(mode));
        Options o{1, mode, false};
        auto first = Boards(RunIn(dir, Deal(o), 11).err);
        ASSERT_EQ(first.size(), 1u);
        Tiles dealt = first[0], home = dealt;
        // Level 1 has no fixed cells, so the route avoids none. The clicks bring the hole to its
        // home, cell 15, with "home" as the model board.
        std::string s = Deal(o) + "dump dealt.dump\n" + ClickAlong(home, Route(HoleOf(home), 15, {}));
        Tiles away = home;
        std::string back = ClickAlong(away, {14});
        s += "idle\ndump home.dump\n" + back + "idle\ndump away.dump\nboard\n";
        auto r = RunIn(dir, s, 11);
        auto boards = Boards(r.err);
        ASSERT_EQ(boards.size(), 2u) << r.err;
        ASSERT_EQ(boards[1], away);
        Images im = LoadImages(dir, 1);
        EXPECT_TRUE(Shows(e2e::ReadDump(dir / "dealt.dump"), im, mode, dealt));
        EXPECT_TRUE(Shows(e2e::ReadDump(dir / "home.dump"), im, mode, home));
        EXPECT_TRUE(Shows(e2e::ReadDump(dir / "away.dump"), im, mode, away));
        auto atHome = Cell(e2e::ReadDump(dir / "home.dump"), 15);
        // Comparing two truth values tests both ways: piece 16 has to be there in Reveal mode and
        // has to be absent in the other two.
        EXPECT_EQ(atHome == im.picture[16], mode == Reveal);
        EXPECT_EQ(atHome == im.number[16], mode != Reveal);
    }
}

TEST(PuzzleE2E, RevealTurnsATileIntoItsPieceAtHomeAndBackToItsNumberWhenItLeaves) {
    auto dir = e2e::MakeGameDir("puzzle_reveal");
    Options o;
    auto first = Boards(RunIn(dir, Deal(o), 12).err);
    ASSERT_EQ(first.size(), 1u);
    Tiles t = first[0];
    auto way = Solution(t, 1);
    // the first move of the solution that brings a tile home
    std::size_t i = 0;
    for (Tiles m = t;; ++i) {
        ASSERT_LT(i, way.size());
        // The tile slides into the cell that the hole leaves, and tile from + 1 belongs there:
        // with the hole in cell 4, the move looked for is one that brings tile 5.
        int from = HoleOf(m), tile = m[way[i]];
        MoveHole(m, way[i]);
        if (tile == from + 1) break;
    }
    Tiles before = t;
    std::string s = Deal(o) + ClickAlong(before, {way.begin(), way.begin() + i});
    Tiles home = before, left = before;
    // The hole's cell before the move is where the tile lands. Clicking there afterwards slides
    // the tile back out, which makes "left" the same board as "before".
    int tileHome = HoleOf(before);
    MoveHole(home, way[i]);
    left = home;
    MoveHole(left, tileHome);
    s += "idle\ndump before.dump\n" + Click(way[i]) + "idle\ndump home.dump\n" + Click(tileHome) +
         "idle\ndump left.dump\nboard\n";
    auto r = RunIn(dir, s, 12);
    auto boards = Boards(r.err);
    ASSERT_EQ(boards.size(), 2u) << r.err;
    ASSERT_EQ(boards[1], left);
    Images im = LoadImages(dir, 1);
    int tile = tileHome + 1;
    EXPECT_TRUE(Shows(e2e::ReadDump(dir / "home.dump"), im, Reveal, home));
    EXPECT_EQ(Cell(e2e::ReadDump(dir / "home.dump"), tileHome), im.picture[tile]);
    EXPECT_EQ(Cell(e2e::ReadDump(dir / "before.dump"), way[i]), im.number[tile]);
    EXPECT_EQ(Cell(e2e::ReadDump(dir / "left.dump"), way[i]), im.number[tile]);
    // The tile is 15 at most, so this is not the hole's home and the plain hole image is due even
    // in Reveal mode.
    EXPECT_EQ(Cell(e2e::ReadDump(dir / "left.dump"), tileHome), im.number[16]);
}

// ---- Keys ------------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    bool bars;
    int level;
    int start;  // the hole's cell (0..15) before the keys
    std::vector<std::pair<std::string, int>> keys;  // key, and the hole's move (0: none)
};

TEST(PuzzleE2E, ArrowsAndTheirLettersMoveByModeWhileEdgesFixedCellsAndLowerCaseDoNothing) {
    // In hole mode the capitals H, P, K and M act as Up, Down, Left and Right. With bars on, the
    // tile moves the way of the arrow and the hole the other way, so Up adds 4. The fixed-cell
    // cases start to the right of fixed cell 5, and their last key shows that a free direction
    // still works.
    const KeyCase cases[] = {
        {"hole", false, 1, 0,
         {{"Up", 0}, {"Left", 0}, {"Down", 4}, {"Right", 1}, {"Up", -4}, {"Left", -1},
          {"P", 4}, {"M", 1}, {"H", -4}, {"K", -1}, {"p", 0}, {"m", 0}, {"h", 0}, {"k", 0}}},
        {"bars", true, 1, 0,
         {{"Down", 0}, {"Right", 0}, {"Up", 4}, {"Left", 1}, {"Down", -4}, {"Right", -1},
          {"H", 4}, {"K", 1}, {"P", -4}, {"M", -1}, {"h", 0}, {"k", 0}, {"p", 0}, {"m", 0}}},
        {"hole, bottom right", false, 1, 15, {{"Down", 0}, {"Right", 0}, {"Up", -4}}},
        {"bars, bottom right", true, 1, 15, {{"Up", 0}, {"Left", 0}, {"Down", -4}}},
        {"hole, fixed cell", false, 2, 6, {{"Left", 0}, {"Up", -4}}},
        {"bars, fixed cell", true, 2, 6, {{"Right", 0}, {"Down", -4}}},
    };
    int n = 0;
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.name);
        auto dir = e2e::MakeGameDir("puzzle_keys_" + std::to_string(n++));
        Options o{k.level, Reveal, k.bars};
        auto first = Boards(RunIn(dir, Deal(o), 13).err);
        ASSERT_EQ(first.size(), 1u);
        Tiles t = first[0];
        // Goes round the level's fixed cells, as a click on one would do nothing and leave the
        // model ahead of the program.
        std::string s = Deal(o) + ClickAlong(t, Route(HoleOf(t), k.start, solver::LevelFixed(k.level)));
        std::vector<Tiles> want;
        for (const auto& [key, move] : k.keys) {
            if (move != 0) MoveHole(t, HoleOf(t) + move);
            want.push_back(t);
            s += "key " + key + "\nidle\nboard\n";
        }
        auto r = RunIn(dir, s, 13);
        auto boards = Boards(r.err);
        // The board printed by Deal comes first, which is why the results are compared from index
        // 1.
        ASSERT_EQ(boards.size(), want.size() + 1) << r.err;
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(boards[i + 1], want[i]) << "after key " << k.keys[i].first;
    }
}

TEST(PuzzleE2E, ArrowsTypedAheadDuringAMovesSoundGiveOneMove) {
    auto dir = e2e::MakeGameDir("puzzle_typed_ahead");
    Options o;
    auto first = Boards(RunIn(dir, Deal(o), 14).err);
    ASSERT_EQ(first.size(), 1u);
    Tiles t = first[0];
    int row = HoleOf(t) / 4;
    std::string s = Deal(o) + ClickAlong(t, Route(HoleOf(t), 4 * row + 3, {}));
    // The first Left takes the hole from column 3 to 2. Three more arrive 10 ms later, while the
    // sound plays, and may count for one move only, so the hole ends in column 1; kept in full
    // they would take it to column 0.
    s += "key Left\nwait 10\nnow key Left Left Left\nidle\nboard\n";
    MoveHole(t, 4 * row + 2);
    MoveHole(t, 4 * row + 1);
    auto r = RunIn(dir, s, 14);
    auto boards = Boards(r.err);
    ASSERT_EQ(boards.size(), 2u) << r.err;
    EXPECT_EQ(boards[1], t);
}

// ---- Mouse -----------------------------------------------------------------------------------

TEST(PuzzleE2E, ClickingANeighbourSlidesItWhileTheHoleDiagonalsFarCellsAndFixedCellsDoNothing) {
    auto dir = e2e::MakeGameDir("puzzle_mouse");
    Options o{2, Reveal, false};  // cell 6, at column 1 row 1, is fixed
    auto first = Boards(RunIn(dir, Deal(o), 15).err);
    ASSERT_EQ(first.size(), 1u);
    Tiles t = first[0];
    std::string s = Deal(o) + ClickAlong(t, Route(HoleOf(t), 6, solver::LevelFixed(2))) + "idle\nboard\n";
    std::vector<Tiles> want{t};
    for (int cell : {6, 1, 11, 4, 5, 14}) {  // the hole, diagonal, diagonal, two away, fixed, two away
        s += Click(cell) + "idle\nboard\n";
        want.push_back(t);
    }
    // The pointer stays on this cell, which the key byte 255 below depends on.
    s += Click(7) + "idle\nboard\n";  // the right-hand neighbour slides
    MoveHole(t, 7);
    want.push_back(t);
    s += "key Left\nidle\nboard\n";  // the hole comes back by key ...
    MoveHole(t, 6);
    want.push_back(t);
    s += "char 255\nidle\nboard\n";  // ... and a key byte 255 clicks where the pointer was read
    MoveHole(t, 7);
    want.push_back(t);
    auto r = RunIn(dir, s, 15);
    auto boards = Boards(r.err);
    ASSERT_EQ(boards.size(), want.size() + 1) << r.err;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(boards[i + 1], want[i]) << "step " << i;
}

// ---- The fixed-cell flash ------------------------------------------------------------------

TEST(PuzzleE2E, FixedCellsFlashFiveTimesWithTheirSoundOnLevelsWithFixedCellsOnly) {
    struct Case {
        int level, mode, flashes, cell;  // cell: one of the level's fixed cells, 1..16
    } cases[] = {{1, Reveal, 0, 0}, {2, Reveal, 5, 6}, {2, Numbers, 5, 6}, {7, Picture, 5, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " mode " + std::to_string(c.mode));
        auto dir = e2e::MakeGameDir("puzzle_flash_" + std::to_string(c.level) + std::to_string(c.mode));
        // There is no idle after Start, because the dumps have to begin while the cells are still
        // flashing.
        std::string s = ToMenu({c.level, c.mode, false}) + "key Enter\n";
        const int frames = 300;  // six seconds, every 20 ms
        for (int f = 0; f < frames; ++f) s += "wait 20\ndump f" + std::to_string(f) + ".dump\n";
        auto r = RunIn(dir, s + "idle\n", 16);
        EXPECT_EQ(Plays(r.speaker, Tune(dir, 4)).size(), static_cast<std::size_t>(c.flashes));
        if (c.flashes == 0) continue;
        // the flash swaps the fixed cell's number and its piece
        Images im = LoadImages(dir, c.level);
        // The fixed cell holds its own tile, so number and piece have the same index. Numbers mode
        // normally shows the number and flashes the piece; Reveal and Picture do the reverse.
        const Pixels& flash = c.mode == Numbers ? im.picture[c.cell] : im.number[c.cell];
        const Pixels& normal = c.mode == Numbers ? im.number[c.cell] : im.picture[c.cell];
        int runs = 0;
        bool lit = false, seenNormal = false;
        for (int f = 0; f < frames; ++f) {
            Pixels p = Cell(e2e::ReadDump(dir / ("f" + std::to_string(f) + ".dump")), c.cell - 1);
            // Counts only the change to the flash image, so a flash that lasts several frames is
            // one.
            if (p == flash && !lit) ++runs;
            lit = p == flash;
            seenNormal = seenNormal || p == normal;
        }
        EXPECT_EQ(runs, 5);
        EXPECT_TRUE(seenNormal);
        EXPECT_FALSE(lit) << "the cell ends on its normal image";
    }
}

// ---- Solving and abandoning ------------------------------------------------------------------

// Title, settings, a dealt puzzle solved by keys, the name for the table, the table, and the
// menu again with line 1 lit; "hiscore.dat" holds the result.
void PlayWholeGame(const Options& o, int seed, const char* name) {
    auto dir = e2e::MakeGameDir(name);
    auto first = Boards(RunIn(dir, Deal(o), seed).err);
    ASSERT_EQ(first.size(), 1u);
    auto way = Solution(first[0], o.level);
    ASSERT_FALSE(way.empty());
    std::string s = Deal(o) + KeysAlong(first[0], way);
    // If this Enter were kept, it would dismiss the picture before the dump is taken.
    s += "wait 100\nnow key Enter\nidle\ndump solved.dump\n";  // typed during the tunes: dropped
    // The first Enter leaves the picture, the name and its Enter fill in the table, and the last
    // Enter leaves the table.
    s += "key Enter\nidle\ntype Ann\nkey Enter\nidle\nkey Enter\nidle\ndump menu1.dump\nboard\n";
    auto r = RunIn(dir, s, seed);
    auto boards = Boards(r.err);
    ASSERT_EQ(boards.size(), 1u) << r.err;
    EXPECT_NE(r.err.find("board: none"), std::string::npos) << "the puzzle has ended";
    Images im = LoadImages(dir, o.level);
    EXPECT_TRUE(ShowsWholePicture(e2e::ReadDump(dir / "solved.dump"), im));
    auto menu0 = e2e::ReadDump(dir / "menu0.dump"), menu1 = e2e::ReadDump(dir / "menu1.dump");
    ASSERT_TRUE(menu0.ok() && menu1.ok());
    EXPECT_TRUE(menu0.bytes == menu1.bytes) << "the menu again, Start highlighted";
    // every move's tune, the last followed straight by the solved tune; no abandon tune
    auto moves = Plays(r.speaker, Tune(dir, 3)), solved = Plays(r.speaker, Tune(dir, 6));
    EXPECT_EQ(moves.size(), way.size());
    ASSERT_EQ(solved.size(), 1u);
    // The start of the last move's tune plus its length is the next log entry, so nothing may
    // sound in between.
    EXPECT_EQ(solved[0], moves.back() + Tune(dir, 3).size());
    EXPECT_TRUE(Plays(r.speaker, Tune(dir, 7)).empty());
    auto table = e2e::ReadBytes(dir / "hiscore.dat");
    ASSERT_EQ(table.size(), 2600u);
    // The entry begins with the name's length in one byte, then the name; the level and the number
    // of moves are little-endian words at 256 and 258.
    EXPECT_EQ(std::string(table.begin() + 1, table.begin() + 1 + table[0]), "Ann");
    EXPECT_EQ(table[256] | table[257] << 8, o.level);
    EXPECT_EQ(static_cast<std::size_t>(table[258] | table[259] << 8), way.size());
}

TEST(PuzzleE2E, AWholeSolvedGameOfLevelOneFromTheTitleToTheMenuAgain) {
    PlayWholeGame({1, Reveal, false}, 21, "puzzle_game_level1");
}

TEST(PuzzleE2E, AWholeSolvedGameOfALevelWithFixedCellsFromTheTitleToTheMenuAgain) {
    PlayWholeGame({5, Numbers, false}, 22, "puzzle_game_level5");
}

TEST(PuzzleE2E, EscTheRightButtonOrBothButtonsAbandonWithTheirTuneAndLeaveThePictureUnfinished) {
    struct Case {
        const char* name;
        const char* input;
    } cases[] = {{"esc", "key Esc\n"},
                 {"right", "click right\n"},
                 {"both", "press left\nnow press right\nrelease left\nnow release right\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = e2e::MakeGameDir(std::string("puzzle_abandon_") + c.name);
        Options o;
        // The dump 100 ms after the input falls while the tune plays, so it shows the board before
        // the menu replaces it.
        auto r = RunIn(dir, Deal(o) + "dump play.dump\n" + c.input +
                                "wait 100\ndump during.dump\nidle\ndump menu1.dump\nboard\n", 17);
        auto boards = Boards(r.err);
        ASSERT_EQ(boards.size(), 1u) << r.err;
        EXPECT_NE(r.err.find("board: none"), std::string::npos);
        auto play = e2e::ReadDump(dir / "play.dump"), during = e2e::ReadDump(dir / "during.dump");
        ASSERT_TRUE(play.ok() && during.ok());
        EXPECT_TRUE(play.bytes == during.bytes) << "the board stays as it was";
        EXPECT_TRUE(e2e::ReadDump(dir / "menu0.dump").bytes == e2e::ReadDump(dir / "menu1.dump").bytes);
        EXPECT_EQ(Plays(r.speaker, Tune(dir, 7)).size(), 1u);
        EXPECT_TRUE(Plays(r.speaker, Tune(dir, 6)).empty());
        EXPECT_TRUE(Plays(r.speaker, Tune(dir, 3)).empty());
        EXPECT_FALSE(fs::exists(dir / "hiscore.dat"));
    }
}
