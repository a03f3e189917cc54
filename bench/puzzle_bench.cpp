// bench/puzzle_bench.cpp — a whole level-1 game, title to farewell, played headless by the
// program from a script; reports the median real time over several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/solver.h"

namespace {

constexpr int kSeed = 21, kRuns = 9;
const std::string kDeal = "key Enter\nkey Enter\nidle\nboard\n";  // past the title, Start

std::string Arrow(int from, int to) {
    if (to == from - 4) return "Up";
    if (to == from + 4) return "Down";
    return to == from - 1 ? "Left" : "Right";
}

// The dealt board's solution as arrows, the end picture, a name for the table, the table, then
// Quit confirmed.
std::string WholeGame(const std::vector<int>& tiles) {
    solver::Tiles t;
    for (int i = 0; i < 16; ++i) t[i] = tiles[i];
    std::string s = kDeal;
    int hole = 0;
    while (t[hole] != 16) ++hole;
    for (int c : solver::Solve(t, 1)) {
        s += "key " + Arrow(hole, c) + "\n";
        hole = c;
    }
    return s + "key Enter\ntype Bench\nkey Enter\nkey Enter\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n"
               "key Down\nkey Enter\n";
}

}  // namespace

int main() {
    auto dir = e2e::MakeGameDir("puzzle_bench");
    auto tiles = e2e::LastBoard(e2e::RunScript(dir, kDeal, "--seed " + std::to_string(kSeed)).err);
    if (tiles.size() != 16) {
        std::fprintf(stderr, "puzzle_bench: no board dealt\n");
        return 1;
    }
    std::string script = WholeGame(tiles);
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        std::filesystem::remove(dir / "hiscore.dat");  // every run enters the table afresh
        auto start = std::chrono::steady_clock::now();
        auto r = e2e::RunScript(dir, script, "--seed " + std::to_string(kSeed));
        auto end = std::chrono::steady_clock::now();
        if (r.exitCode != 0) {
            std::fprintf(stderr, "puzzle_bench: the game ended with %d\n%s", r.exitCode, r.err.c_str());
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("whole level-1 game headless: median %.1f ms real time over %d runs (%.1f..%.1f)\n",
                ms[kRuns / 2], kRuns, ms.front(), ms.back());
    return 0;
}
