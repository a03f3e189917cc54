// bench/puzzle_bench.cpp — a whole level-1 game, title to farewell, played headless by the
// program from a script: the real time inside the process from the game's start to its exit
// (the runner's --stats) against its virtual time, goal 10,000 times real time; and the whole
// tessarin-run process, from its start to its parent's wait ending, against the least a
// process can cost, /bin/true's start and end, plus the game inside it: goal within 1.3 times.
// Medians over several runs, interleaved with /bin/true's, in the temporary directory and, where
// there is one, on a RAM disk (/dev/shm), where saving the table waits for no disk. On a
// shared machine some processors run system calls and page faults at a fraction of the speed
// of others, so the runs are made on the processor the game was quickest on in a first pass
// over all of them; the median of that pass is printed beside the figures.
#include <sched.h>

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

// The in-process time of one run in `dir`, 0 when it went wrong; its whole-process time and
// the virtual time in `whole` and `virt`.
double RunOnce(const std::filesystem::path& dir, const std::string& script, double& whole, double& virt) {
    std::filesystem::remove(dir / "hiscore.dat");  // every run enters the table afresh
    auto r = e2e::RunScript(dir, script, "--seed " + std::to_string(kSeed) + " --stats");
    double real = 0;
    if (r.exitCode != 0 || !Figures(r.err, virt, real)) {
        std::fprintf(stderr, "puzzle_bench: the game ended with %d\n%s", r.exitCode, r.err.c_str());
        return 0;
    }
    whole = r.processMs;
    return real;
}

// /bin/true started and waited for as the game is (the same directory, environment and files).
double TrueMs(const std::filesystem::path& dir) {
    double ms = 0;
    return e2e::Spawn(dir, {"/bin/true"}, ms) == 0 ? ms : 0;
}

// The game played kRuns times in `dir`; false when a run went wrong.
bool Measure(const std::filesystem::path& dir, const std::string& script, const char* where) {
    std::vector<double> inside, whole, bare;
    double virt = 0;
    for (int i = 0; i < kRuns; ++i) {
        double w = 0, real = RunOnce(dir, script, w, virt);
        if (real <= 0) return false;
        inside.push_back(real);
        whole.push_back(w);
        bare.push_back(TrueMs(dir));
    }
    double in = Median(inside), all = Median(whole), least = Median(bare) + in;
    std::printf("whole level-1 game headless, %s: %.0f ms of virtual time in %.3f ms inside the "
                "process (%.0fx real time, goal 10000x: %s)\n",
                where, virt, in, virt / in, virt / in >= 10000 ? "met" : "NOT met");
    std::printf("  the whole tessarin-run process %.3f ms; /bin/true %.3f ms, plus the game inside: "
                "%.3f ms; %.2fx that (goal 1.3x: %s) (medians of %d)\n",
                all, Median(bare), least, all / least, all <= 1.3 * least ? "met" : "NOT met", kRuns);
    return true;
}

// Three runs on each processor the bench may use; the runs that follow go to the quickest. -1
// when a run went wrong.
int QuickestProcessor(const std::filesystem::path& dir, const std::string& script) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return CPU_SETSIZE;  // run anywhere
    std::vector<double> all;
    int best = CPU_SETSIZE;
    double bestTime = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            double whole = 0, virt = 0, real = RunOnce(dir, script, whole, virt);
            if (real <= 0) return -1;
            times.push_back(real);
            all.push_back(real);
        }
        if (best == CPU_SETSIZE || Median(times) < bestTime) best = cpu, bestTime = Median(times);
    }
    sched_setaffinity(0, sizeof allowed, &allowed);
    if (best == CPU_SETSIZE) return best;
    std::printf("first pass, three runs on each of %d processors: median %.3f ms inside the process, "
                "quickest on processor %d (%.3f ms); the runs below are made there\n",
                CPU_COUNT(&allowed), Median(all), best, bestTime);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(best, &one);
    sched_setaffinity(0, sizeof one, &one);
    return best;
}

int main() {
    auto dir = e2e::MakeGameDir("puzzle_bench");
    auto tiles = e2e::LastBoard(e2e::RunScript(dir, kDeal, "--seed " + std::to_string(kSeed)).err);
    if (tiles.size() != 16) {
        std::fprintf(stderr, "puzzle_bench: no board dealt\n");
        return 1;
    }
    std::string script = WholeGame(tiles);
    std::error_code ec;
    std::filesystem::path ram;
    if (std::filesystem::is_directory("/dev/shm", ec)) {
        ram = std::filesystem::path("/dev/shm") / ("tessarin_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(ram, ec);
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() != ".txt")
                std::filesystem::copy_file(e.path(), ram / e.path().filename(), ec);
    }
    bool ok = QuickestProcessor(ram.empty() ? dir : ram, script) >= 0 &&
              Measure(dir, script, "temporary directory") && (ram.empty() || Measure(ram, script, "RAM disk"));
    if (!ram.empty()) std::filesystem::remove_all(ram, ec);
    return ok ? 0 : 1;
}
