// tests/window/solve.cpp — the moves that solve a level-1 board, for a test that plays them in
// the window: one line a move, the arrow key (Hole mode) and the hole's cell (1..16) after it.
// usage: solve T1 .. T16   (the tiles of cells 1..16 as the runner's `board` prints them)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "solver.h"

int main(int argc, char** argv) {
    if (argc != 17) return std::fprintf(stderr, "usage: solve T1 .. T16\n"), 2;
    solver::Tiles tiles;
    for (int i = 0; i < 16; ++i) tiles[i] = std::atoi(argv[i + 1]);
    std::vector<int> dealt(tiles.begin(), tiles.end());
    std::vector<std::string> keys = solver::Arrows(dealt, 1);
    std::vector<int> holes = solver::Solve(tiles, 1);
    for (std::size_t i = 0; i < keys.size(); ++i) std::printf("%s %d\n", keys[i].c_str(), holes[i] + 1);
    return 0;
}
