// game/puzzle.h — one puzzle from Start to the menu again, and the tiles it shows.
#pragma once
#include <cstdint>

#include "game/board.h"
#include "gfx/framebuffer.h"

namespace game {

extern gfx::ImageBlock numberTile[17];   // 1..15 number tiles, 16 the hole; [0] unused
extern gfx::ImageBlock pictureTile[17];  // the level picture's pieces, for one puzzle

void BuildNumberTiles();  // once at start-up, drawing on the dark screen
void RunPuzzle();

// The steps of one puzzle.
void CapturePictureTiles();  // the picture's top-left 200x160 cut into sixteen 50x40 pieces
void FreePictureTiles();
void DrawCell(int col, int row);
void DrawStatusLine();
void DrawMoveCount();  // counts the move and redraws its number after the retrace
void FlashFixedCells();
void PollInput();      // waits for a key or a button; a click acts on release

// What input poll results mean besides a key byte.
constexpr std::uint8_t kLeftClick = 255;
constexpr std::uint8_t kAbandon = 27;   // Esc or the right button
constexpr std::uint8_t kNoInput = 0;    // a poll that must change nothing
constexpr std::int16_t kMaxMoves = 32767;  // the counter stops here rather than wrap

// The image cell p shows for the board in the game mode (1 Reveal, 2 Numbers, 3 Picture).
const gfx::ImageBlock& CellImage(const Board& board, int gameMode, int p);
// Where an arrow key byte sends the target from the hole (hc, hr); at the edge it stays.
void KeyTarget(std::uint8_t key, std::uint8_t moveMode, int hc, int hr, int& tc, int& tr);

// The board of the puzzle being played; false when no puzzle runs.
bool CurrentBoard(Board& out);

}  // namespace game
