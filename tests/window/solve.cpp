// tests/window/solve.cpp — the moves that solve a board, for a test that plays them in the
// window: one line a move, the arrow key (Hole mode) and the hole's cell (1..16) after it.
// usage: solve [--level N] T1 .. T16   (the tiles of cells 1..16 as the runner's `board`
// prints them; level 1 unless given)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "solver.h"

int main(int argc, char** argv) {
    int level = 1, from = 1;
    if (argc == 19 && std::string(argv[1]) == "--level") level = std::atoi(argv[2]), from = 3;
    if (argc - from != 16 || level < 1 || level > 8)
        return std::fprintf(stderr, "usage: solve [--level N] T1 .. T16\n"), 2;
    solver::Tiles tiles;
    for (int i = 0; i < 16; ++i) tiles[i] = std::atoi(argv[from + i]);
    std::vector<int> dealt(tiles.begin(), tiles.end());
    std::vector<std::string> keys = solver::Arrows(dealt, level);
    std::vector<int> holes = solver::Solve(tiles, level);
    for (std::size_t i = 0; i < keys.size(); ++i) std::printf("%s %d\n", keys[i].c_str(), holes[i] + 1);
    return 0;
}
