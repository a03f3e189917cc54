// game/puzzle.cpp — the play of one puzzle: the number tiles and picture pieces, the play
// screen, the fixed-cell flash, the input loop with its moves, and the way back to the menu.
#include "game/puzzle.h"

#include <string>
#include <utility>

#include "game/menus.h"
#include "game/startup.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "gfx/text.h"
#include "input/mouse.h"
#include "input/wait.h"
#include "platform/platform.h"
#include "scores/hiscore.h"
#include "sound/sound.h"
#include "state/state.h"

namespace game {

gfx::ImageBlock numberTile[17];
gfx::ImageBlock pictureTile[17];

namespace {

constexpr std::uint8_t kPlayColour = 247;
constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;

// Alive while one puzzle runs.
struct PuzzleState {
    Board board{};
    std::int16_t moves = 0;
    std::int16_t holeCol = 0, holeRow = 0, targetCol = 0, targetRow = 0;
};

PuzzleState puzzle;
bool puzzleRunning = false;
// The last poll's result and the pointer as last read while a button was held: they outlive
// a puzzle, as they did on the PC.
std::uint8_t lastInput = kNoInput;
std::int16_t mousePointerX = 0, mousePointerY = 0;

int CellOf(int col, int row) { return 4 * row + col + 1; }

std::uint16_t TileBytes() { return gfx::ImageBytes(0, 0, 49, 39); }

void DrawAtCell(int p, const gfx::ImageBlock& image) {
    int x = 0, y = 0;
    CellOrigin((p - 1) % 4, (p - 1) / 4, x, y);
    gfx::DrawImage(x, y, image);
}

// The hole's home is the picture's last piece in Reveal; anywhere else it is the hole image.
const gfx::ImageBlock& HoleImage(int gameMode, int p) {
    if (gameMode == state::Reveal && p == kHole) return pictureTile[kHole];
    return numberTile[kHole];
}

}  // namespace

const gfx::ImageBlock& CellImage(const Board& board, int gameMode, int p) {
    int t = board[p];
    if (t == kHole) return HoleImage(gameMode, p);
    if (gameMode == state::Picture) return pictureTile[t];
    if (gameMode == state::Reveal && t == p) return pictureTile[p];  // a tile turns to its piece at home
    return numberTile[t];
}

void KeyTarget(std::uint8_t key, std::uint8_t moveMode, int hc, int hr, int& tc, int& tr) {
    // Hole mode: the arrow is the hole's way; Bars mode: it is the way a tile slides.
    bool hole = moveMode == state::Hole;
    if (key == kUp) {
        if (hole && hr > 0) tr = hr - 1;
        if (!hole && hr < 3) tr = hr + 1;
    } else if (key == kDown) {
        if (hole && hr < 3) tr = hr + 1;
        if (!hole && hr > 0) tr = hr - 1;
    } else if (key == kLeft) {
        if (hole && hc > 0) tc = hc - 1;
        if (!hole && hc < 3) tc = hc + 1;
    } else if (key == kRight) {
        if (hole && hc < 3) tc = hc + 1;
        if (!hole && hc > 0) tc = hc - 1;
    }
}

bool CurrentBoard(Board& out) {
    if (!puzzleRunning) return false;
    out = puzzle.board;
    return true;
}

void BuildNumberTiles() {
    gfx::ImageBlock bar = gfx::LoadImageFile(dataFiles[kBarBif]);
    for (int k = 1; k <= 15; ++k) {
        gfx::DrawImage(0, 0, bar);
        std::string s = std::to_string(k);
        gfx::ShadowText(24 - 4 * static_cast<int>(s.size()), 15, s);  // centred on the bar
        numberTile[k] = gfx::AllocateBlock(TileBytes());
        gfx::CaptureImage(0, 0, 49, 39, numberTile[k]);
    }
    numberTile[kHole] = gfx::LoadImageFile(dataFiles[kHoleBif]);
    gfx::ReleaseBlock(bar);
}

void CapturePictureTiles() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int k = CellOf(c, r);
            pictureTile[k] = gfx::AllocateBlock(TileBytes());
            gfx::CaptureImage(50 * c, 40 * r, 50 * c + 49, 40 * r + 39, pictureTile[k]);
        }
}

void FreePictureTiles() {
    for (int k = 1; k <= 16; ++k) gfx::ReleaseBlock(pictureTile[k]);
}

void DrawCell(int col, int row) {
    int x = 0, y = 0;
    CellOrigin(col, row, x, y);
    gfx::DrawImage(x, y, CellImage(puzzle.board, state::settings.gameMode, CellOf(col, row)));
}

void DrawStatusLine() {
    gfx::ShadowText(80, 187, "Level: " + std::to_string(state::settings.level) +
                                 "   Moves: " + std::to_string(puzzle.moves));
}

void DrawMoveCount() {
    if (puzzle.moves < kMaxMoves) ++puzzle.moves;  // stops rather than wrap to negative
    gfx::WaitRetrace();  // cleared and drawn inside the retrace, so the number never flickers
    gfx::FillRect(216, 187, 256, 196, kPlayColour);
    gfx::ShadowText(224, 187, std::to_string(puzzle.moves));
}

void FlashFixedCells() {
    int level = state::settings.level;
    bool numbers = state::settings.gameMode == state::Numbers;
    for (int n = 0; n < 5; ++n) {
        platform::WaitMs(200);
        for (int p = 1; p <= 16; ++p)
            if (IsFixed(level, p)) DrawAtCell(p, numbers ? pictureTile[p] : numberTile[p]);
        sound::PlayEffect(sound::sound4);
        platform::WaitMs(400);
        // a fixed cell always holds its home tile, so this is its normal image again
        for (int p = 1; p <= 16; ++p)
            if (IsFixed(level, p)) DrawAtCell(p, numbers ? numberTile[p] : pictureTile[p]);
    }
}

void PollInput() {
    input::PointerOn();
    while (!platform::KeyAvailable() && !input::LeftButtonDown() && !input::RightButtonDown()) {
    }
    bool keyRead = false, buttonHeld = false, pointerRead = false;
    while (platform::KeyAvailable()) {  // keys typed ahead collapse to the last one
        lastInput = platform::ReadKeyByte();
        keyRead = true;
    }
    if (input::LeftButtonDown()) {  // a held button overrides any key; both act as the right
        lastInput = kLeftClick;
        buttonHeld = true;
    }
    if (input::RightButtonDown()) {
        lastInput = kAbandon;
        buttonHeld = true;
    }
    while (input::LeftButtonDown() || input::RightButtonDown()) {  // a click acts on release
        input::ReadPointer(mousePointerX, mousePointerY);
        pointerRead = true;
    }
    // A button let go before it could be tested, or a click let go before the pointer was read,
    // would act on an earlier poll's input or position: such a poll does nothing.
    if (!keyRead && !buttonHeld) lastInput = kNoInput;
    if (buttonHeld && lastInput == kLeftClick && !pointerRead) lastInput = kNoInput;
    input::PointerOff();
}

namespace {

// The clicked cell, when it is an orthogonal neighbour of the hole; otherwise the hole.
void ClickTarget(PuzzleState& s) {
    s.targetCol = static_cast<std::int16_t>((mousePointerX / 2 - 60) / 50);
    s.targetRow = static_cast<std::int16_t>((mousePointerY - 20) / 40);
    int dc = s.targetCol - s.holeCol, dr = s.targetRow - s.holeRow;
    bool neighbour = (dc == 0 && (dr == 1 || dr == -1)) || (dr == 0 && (dc == 1 || dc == -1));
    if (!neighbour) {
        s.targetCol = s.holeCol;
        s.targetRow = s.holeRow;
    }
}

void MakeMove(PuzzleState& s) {
    std::swap(s.board[CellOf(s.holeCol, s.holeRow)], s.board[CellOf(s.targetCol, s.targetRow)]);
    // first the former hole cell with the tile that came in, then the new hole cell
    for (int pass = 0; pass < 2; ++pass) {
        state::drawBusy = 1;
        DrawCell(s.holeCol, s.holeRow);
        s.holeCol = s.targetCol;
        s.holeRow = s.targetRow;
        state::drawBusy = 0;
    }
    DrawMoveCount();
    sound::PlayEffect(sound::sound3);
}

// One poll's consequence; returns true when the board is solved.
bool MoveStep() {
    PuzzleState& s = puzzle;
    int tc = s.targetCol, tr = s.targetRow;
    KeyTarget(lastInput, state::settings.moveMode, s.holeCol, s.holeRow, tc, tr);
    s.targetCol = static_cast<std::int16_t>(tc);
    s.targetRow = static_cast<std::int16_t>(tr);
    if (lastInput == kLeftClick) ClickTarget(s);
    bool stays = s.targetCol == s.holeCol && s.targetRow == s.holeRow;
    int level = state::settings.level;
    if (stays || !IsLegalTarget(level, s.holeCol, s.holeRow, s.targetCol, s.targetRow)) {
        s.targetCol = s.holeCol;  // the hole may not slide off the board or into a fixed cell
        s.targetRow = s.holeRow;
    } else {
        MakeMove(s);
    }
    bool solved = CountMisplaced(s.board) == 0;
    if (solved) {
        sound::PlayEffect(sound::sound6);
        while (platform::KeyAvailable()) platform::ReadKeyByte();  // keys typed ahead are dropped
    }
    if (lastInput == kAbandon) sound::PlayEffect(sound::sound7);
    return solved;
}

// Dealt while the menu still shows, then built in the dark.
void BuildPlayScreen() {
    gfx::FadeOut(gfx::currentPalette);
    state::drawBusy = 1;
    input::SetPointerArea(120, 20, 518, 179);  // over the board; the driver's x is doubled
    gfx::LoadPalette(gfx::currentPalette, dataFiles[kLevel1Pal + state::settings.level - 1]);
    gfx::ShowImageFile(0, 0, dataFiles[kLevel1Bif + state::settings.level - 1], nullptr);
    CapturePictureTiles();
    gfx::FillRect(0, 0, 319, 199, kPlayColour);
    for (int p = 1; p <= 16; ++p) DrawCell((p - 1) % 4, (p - 1) / 4);
    DrawStatusLine();
    state::drawBusy = 0;
    gfx::FadeIn(gfx::currentPalette);
}

}  // namespace

void RunPuzzle() {
    PuzzleState& s = puzzle;
    s.moves = 0;
    s.board = ShuffleBoard(state::settings.level);
    int hc = 0, hr = 0;
    FindHole(s.board, hc, hr);
    s.holeCol = static_cast<std::int16_t>(hc);
    s.holeRow = static_cast<std::int16_t>(hr);
    puzzleRunning = true;
    BuildPlayScreen();
    if (state::settings.level > 1) FlashFixedCells();
    s.targetCol = s.holeCol;
    s.targetRow = s.holeRow;
    bool solved = false;
    do {
        PollInput();
        solved = MoveStep();
    } while (!solved && lastInput != kAbandon);
    solved = lastInput != kAbandon;
    if (solved) {
        for (int p = 1; p <= 16; ++p) DrawAtCell(p, pictureTile[p]);  // the whole picture
        input::WaitAnyInput(true);
    }
    scores::RecordResult(solved, s.moves, state::settings.level);
    gfx::FadeOut(gfx::currentPalette);
    FreePictureTiles();
    puzzleRunning = false;
    ShowMenuScreen();
}

}  // namespace game
