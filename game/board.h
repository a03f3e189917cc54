// game/board.h — the puzzle's model: the 4x4 board, the eight levels' fixed cells, the shuffle,
// the rule for a legal slide and the solved test. No screen, no input.
#pragma once
#include <array>
#include <cstdint>

namespace game {

constexpr int kHole = 16;  // tile 16 is the hole

using Board = std::array<std::uint8_t, 17>;  // Board[p] is the tile in cell p = 1..16; [0] unused

extern const std::uint8_t levelMask[8][16];  // row level-1, byte p-1: 1 = cell p is fixed

Board ShuffleBoard(int level);  // the solved board after exactly 1024 random hole moves
void FindHole(const Board& board, int& col, int& row);
int CountMisplaced(const Board& board);
bool IsFixed(int level, int p);
bool IsLegalTarget(int level, int holeCol, int holeRow, int col, int row);
void CellOrigin(int col, int row, int& x, int& y);  // top-left pixel of a 50x40 cell

}  // namespace game
