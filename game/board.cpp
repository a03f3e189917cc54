// game/board.cpp — the 4x4 board: the levels' fixed cells, the shuffle, the legal slide and
// the solved test.
#include "game/board.h"

#include "rng/random.h"

namespace game {

const std::uint8_t levelMask[8][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0},
    {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0},
};

namespace {

constexpr int kShuffleMoves = 1024;

// One step along the drawn axis: redrawn until it stays on the board and leaves the hole's
// own line, never clamped, so every move is exactly one cell.
int Neighbour(int at) {
    int to;
    do {
        to = at - 1 + rng::RandomBelow(3);
    } while (to == at || to < 0 || to > 3);
    return to;
}

}  // namespace

Board ShuffleBoard(int level) {
    Board board{};
    for (int p = 1; p <= 16; ++p) board[p] = static_cast<std::uint8_t>(p);
    int accepted = 0;
    int hole = 16;
    while (accepted < kShuffleMoves) {
        int col = (hole - 1) % 4, row = (hole - 1) / 4;
        int tc = col, tr = row;
        if (rng::RandomBelow(2) == 0)
            tc = Neighbour(col);
        else
            tr = Neighbour(row);
        int candidate = 4 * tr + tc + 1;
        // A fixed cell takes part in no move, so such an attempt does not count.
        if (IsFixed(level, hole) || IsFixed(level, candidate)) continue;
        ++accepted;
        std::uint8_t t = board[hole];
        board[hole] = board[candidate];
        board[candidate] = t;
        hole = candidate;
    }
    return board;
}

void FindHole(const Board& board, int& col, int& row) {
    for (int p = 1; p <= 16; ++p) {
        if (board[p] == kHole) {
            col = (p - 1) % 4;
            row = (p - 1) / 4;
            return;
        }
    }
}

int CountMisplaced(const Board& board) {
    int misplaced = 0;
    for (int p = 1; p <= 16; ++p)
        if (board[p] != p) ++misplaced;
    return misplaced;
}

// A level or cell outside the table has nothing fixed, rather than reading past it.
bool IsFixed(int level, int p) {
    if (level < 1 || level > 8 || p < 1 || p > 16) return false;
    return levelMask[level - 1][p - 1] != 0;
}

bool IsLegalTarget(int level, int holeCol, int holeRow, int col, int row) {
    if (col < 0 || col > 3 || row < 0 || row > 3) return false;
    int dc = col > holeCol ? col - holeCol : holeCol - col;
    int dr = row > holeRow ? row - holeRow : holeRow - row;
    if (dc + dr != 1) return false;  // only an orthogonal neighbour slides into the hole
    return !IsFixed(level, 4 * row + col + 1);  // the hole may not slide into a fixed cell
}

void CellOrigin(int col, int row, int& x, int& y) {
    x = 60 + 50 * col;
    y = 20 + 40 * row;
}

}  // namespace game
