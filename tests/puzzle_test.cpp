// tests/puzzle_test.cpp — puzzle play on the headless PC: which image each cell shows, where
// each arrow sends the hole, the move counter's ceiling, and a click let go too soon.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e.h"
#include "game/puzzle.h"
#include "state/state.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "input/mouse.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"

namespace {

class Puzzle : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Install();
        state::settings = state::Settings{};
    }
};

game::Board Solved() {
    game::Board b{};
    for (int p = 1; p <= 16; ++p) b[p] = static_cast<std::uint8_t>(p);
    return b;
}

}  // namespace

TEST_F(Puzzle, CellImageFollowsTheTableOfTheThreeModes) {
    game::Board b = Solved();
    std::swap(b[2], b[3]);    // tiles 3 and 2 away from home
    std::swap(b[16], b[12]);  // the hole in cell 12, tile 12 in cell 16
    game::Board home = Solved();
    struct Case {
        const game::Board& board;
        int mode, p;
        const gfx::ImageBlock* want;
    } cases[] = {
        {b, state::Reveal, 1, &game::pictureTile[1]},   // at home: its piece
        {b, state::Reveal, 2, &game::numberTile[3]},    // away: its number
        {b, state::Reveal, 12, &game::numberTile[16]},  // the hole away from home
        {b, state::Reveal, 16, &game::numberTile[12]},
        {home, state::Reveal, 16, &game::pictureTile[16]},  // the hole at home: piece 16
        {b, state::Numbers, 1, &game::numberTile[1]},
        {b, state::Numbers, 2, &game::numberTile[3]},
        {b, state::Numbers, 12, &game::numberTile[16]},
        {home, state::Numbers, 16, &game::numberTile[16]},
        {b, state::Picture, 1, &game::pictureTile[1]},
        {b, state::Picture, 2, &game::pictureTile[3]},
        {b, state::Picture, 12, &game::numberTile[16]},
        {home, state::Picture, 16, &game::numberTile[16]},
    };
    for (const Case& c : cases)
        EXPECT_EQ(&game::CellImage(c.board, c.mode, c.p), c.want)
            << "mode " << c.mode << " cell " << c.p;
}

TEST_F(Puzzle, ArrowsSendTheTargetByMoveModeAndStopAtTheEdge) {
    struct Case {
        std::uint8_t key, mode;
        int hc, hr, tc, tr;
    } cases[] = {
        {72, state::Hole, 1, 1, 1, 0}, {80, state::Hole, 1, 1, 1, 2},
        {75, state::Hole, 1, 1, 0, 1}, {77, state::Hole, 1, 1, 2, 1},
        {72, state::Bars, 1, 1, 1, 2}, {80, state::Bars, 1, 1, 1, 0},
        {75, state::Bars, 1, 1, 2, 1}, {77, state::Bars, 1, 1, 0, 1},
        {72, state::Hole, 2, 0, 2, 0}, {80, state::Hole, 2, 3, 2, 3},  // edges: no move
        {75, state::Hole, 0, 2, 0, 2}, {77, state::Hole, 3, 2, 3, 2},
        {72, state::Bars, 2, 3, 2, 3}, {80, state::Bars, 2, 0, 2, 0},
        {75, state::Bars, 3, 2, 3, 2}, {77, state::Bars, 0, 2, 0, 2},
        {'h', state::Hole, 1, 1, 1, 1}, {'p', state::Bars, 1, 1, 1, 1},  // lower case: nothing
        {27, state::Hole, 1, 1, 1, 1},  {13, state::Bars, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        int tc = c.hc, tr = c.hr;
        game::KeyTarget(c.key, c.mode, c.hc, c.hr, tc, tr);
        EXPECT_EQ(tc, c.tc) << "key " << int(c.key) << " mode " << int(c.mode);
        EXPECT_EQ(tr, c.tr) << "key " << int(c.key) << " mode " << int(c.mode);
    }
}

TEST_F(Puzzle, TheMoveCounterStopsAt32767InsteadOfTurningNegative) {
    platform::SetVideoMode(0x13);
    for (int i = 0; i < 32767 + 5; ++i) game::DrawMoveCount();
    std::uint8_t shown[41 * 10];
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 41; ++x) shown[y * 41 + x] = platform::vga[(187 + y) * 320 + 216 + x];
    gfx::FillRect(216, 187, 256, 196, 247);
    gfx::ShadowText(224, 187, "32767");
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 41; ++x)
            ASSERT_EQ(shown[y * 41 + x], platform::vga[(187 + y) * 320 + 216 + x]) << x << "," << y;
}

// ---- A click let go before the game could see it ---------------------------------------------

namespace {

// Drives one puzzle from the wait hook: the hole to a middle column, a click on its left
// neighbour, Right to bring it back, then a click on the hole that is let go `releaseAfter`
// platform calls after the game has seen the button, and Esc.
struct Drive {
    int step = 0;
    int releaseAfter = 0, calls = 0;
    bool armed = false;
    std::int64_t heldUntil = 0;  // a click is held long enough for the game to see it
    game::Board before{}, after{};
} drive;

std::int64_t (*plainCharge)() = nullptr;

std::int64_t CountingCharge() {
    std::int64_t now = plainCharge();
    if (drive.armed && ++drive.calls >= drive.releaseAfter) {
        drive.armed = false;
        platform::SetMouseButtons(0);
    }
    return now;
}

void PointAt(int col, int row) { platform::SetMousePosition(60 + 50 * col + 25, 20 + 40 * row + 20); }

std::int64_t Hook(std::int64_t now, std::int64_t deadline, bool waiting) {
    game::Board b;
    if (!waiting || drive.armed || platform::KeysWaiting() || !game::CurrentBoard(b)) return deadline;
    if (now < drive.heldUntil) return std::min(deadline, drive.heldUntil);
    int hole = 0;
    while (b[hole + 1] != 16) ++hole;
    int hc = hole % 4, hr = hole / 4;
    switch (drive.step++) {
        case 0:
            if (hc == 3) platform::headless::TypeScan(75);
            if (hc == 0) platform::headless::TypeScan(77);
            break;
        case 1:
            PointAt(hc - 1, hr);
            platform::SetMouseButtons(1);
            drive.heldUntil = now + 50'000'000;
            break;
        case 2: platform::SetMouseButtons(0); break;
        case 3: platform::headless::TypeScan(77); break;  // the hole comes back
        case 4:
            drive.before = b;
            PointAt(hc, hr);  // a fresh look at the pointer finds the hole: no move
            platform::SetMouseButtons(1);
            drive.calls = 0;
            drive.armed = true;
            break;
        case 5:
            drive.after = b;
            platform::headless::TypeChar(27, 0x01);
            break;
        default: return deadline;
    }
    return now;
}

}  // namespace

TEST_F(Puzzle, AClickLetGoBeforeItIsTestedOrReadChangesNothing) {
    auto dir = e2e::MakeGameDir("puzzle_unit_release");
    auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (int releaseAfter = 1; releaseAfter <= 12; ++releaseAfter) {
        SCOPED_TRACE("released after " + std::to_string(releaseAfter) + " calls");
        platform::headless::Install();
        platform::SetVideoMode(0x13);
        input::MouseInit();
        for (gfx::ImageBlock& tile : game::numberTile) gfx::ReleaseBlock(tile);
        game::BuildNumberTiles();
        drive = Drive{};
        drive.releaseAfter = releaseAfter;
        platform::Backend counting = platform::backend;
        plainCharge = counting.chargeCall;
        counting.chargeCall = CountingCharge;
        platform::UseBackend(counting);
        platform::headless::SetWaitHook(Hook);
        game::RunPuzzle();
        platform::headless::SetWaitHook(nullptr);
        EXPECT_EQ(drive.step, 6) << "the puzzle was played to its end";
        EXPECT_EQ(drive.after, drive.before);
    }
    std::filesystem::current_path(home);
}
