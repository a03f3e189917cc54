// tests/web/solve.cpp — the test solver for the page's test, which runs in node: prints the way
// home for a dealt board, one move a line, as the arrow key (Hole mode) and the hole's new cell.
//   web_solve LEVEL T1 ... T16     (the tiles of cells 1..16, 16 the hole)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "solver.h"

int main(int argc, char** argv) {
    if (argc != 18) {
        std::fprintf(stderr, "usage: web_solve LEVEL T1 ... T16\n");
        return 2;
    }
    int level = std::atoi(argv[1]);
    std::vector<int> dealt;
    bool seen[17] = {};
    for (int i = 2; i < 18; ++i) {
        int t = std::atoi(argv[i]);
        if (t < 1 || t > 16 || seen[t]) {  // a board read wrongly has no way home
            std::fprintf(stderr, "web_solve: the tiles are not 1..16 once each\n");
            return 2;
        }
        seen[t] = true;
        dealt.push_back(t);
    }
    if (level < 1 || level > 8) return 2;
    solver::Tiles tiles;
    for (int i = 0; i < 16; ++i) tiles[i] = dealt[i];
    std::vector<std::string> keys = solver::Arrows(dealt, level);
    std::vector<int> cells = solver::Solve(tiles, level);
    for (std::size_t i = 0; i < keys.size(); ++i) std::printf("%s %d\n", keys[i].c_str(), cells[i] + 1);
    return 0;
}
