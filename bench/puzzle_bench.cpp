// bench/puzzle_bench.cpp — a whole level-1 game, title to farewell, played headless by the
// program from a script: the real time inside the process from the game's start to its exit
// (the runner's --stats) against its virtual time, goal 10,000 times real time, and the whole
// process's time beside it; medians over several runs, in the temporary directory and, where
// there is one, on a RAM disk (/dev/shm), where saving the table waits for no disk.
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

// "headless: V ms of virtual time in R ms real time, ..." from the runner's messages.
bool Figures(const std::string& err, double& virt, double& real) {
    auto at = err.find("headless: ");
    return at != std::string::npos &&
           std::sscanf(err.c_str() + at, "headless: %lf ms of virtual time in %lf ms", &virt, &real) == 2;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The game played kRuns times in `dir`; false when a run went wrong.
bool Measure(const std::filesystem::path& dir, const std::string& script, const char* where) {
    std::vector<double> inside, whole;
    double virt = 0;
    for (int i = 0; i < kRuns; ++i) {
        std::filesystem::remove(dir / "hiscore.dat");  // every run enters the table afresh
        auto start = std::chrono::steady_clock::now();
        auto r = e2e::RunScript(dir, script, "--seed " + std::to_string(kSeed) + " --stats");
        auto end = std::chrono::steady_clock::now();
        double real = 0;
        if (r.exitCode != 0 || !Figures(r.err, virt, real)) {
            std::fprintf(stderr, "puzzle_bench: the game ended with %d\n%s", r.exitCode, r.err.c_str());
            return false;
        }
        inside.push_back(real);
        whole.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    double in = Median(inside);
    std::printf("whole level-1 game headless, %s: %.0f ms of virtual time in %.3f ms inside the "
                "process (%.0fx real time, goal 10000x: %s); whole process %.1f ms (median of %d, "
                "with the shell that starts it)\n",
                where, virt, in, virt / in, virt / in >= 10000 ? "met" : "NOT met", Median(whole), kRuns);
    return true;
}

int main() {
    auto dir = e2e::MakeGameDir("puzzle_bench");
    auto tiles = e2e::LastBoard(e2e::RunScript(dir, kDeal, "--seed " + std::to_string(kSeed)).err);
    if (tiles.size() != 16) {
        std::fprintf(stderr, "puzzle_bench: no board dealt\n");
        return 1;
    }
    std::string script = WholeGame(tiles);
    if (!Measure(dir, script, "temporary directory")) return 1;
    std::error_code ec;
    if (!std::filesystem::is_directory("/dev/shm", ec)) return 0;
    auto ram = std::filesystem::path("/dev/shm") / ("tessarin_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(ram, ec);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() != ".txt")
            std::filesystem::copy_file(e.path(), ram / e.path().filename(), ec);
    bool ok = Measure(ram, script, "RAM disk");
    std::filesystem::remove_all(ram, ec);
    return ok ? 0 : 1;
}
