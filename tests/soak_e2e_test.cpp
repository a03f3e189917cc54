// tests/soak_e2e_test.cpp — a few hundred random games headless, many at once: random keys,
// text, clicks, F12 at any moment and waits, some of them solving puzzles into the table.
// No game may crash or hang, and "hiscore.dat" is absent or 2600 bytes holding every entry
// it held before, in order. Set TESSARIN_SOAK_GAMES to play more or fewer, and
// TESSARIN_KEEP_E2E to keep every game's directory (a failed game's is always kept).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"
#include "solver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Rng = std::mt19937_64;

constexpr int kEntry = 260;
constexpr std::int64_t kMaxMs = 30 * 60 * 1000;  // every game ends within half an hour of play
constexpr int kRealSeconds = 300;                 // a game still running after this has hung

int Pick(Rng& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
bool Chance(Rng& rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

// ---- Random input -------------------------------------------------------------------------

const char* kKeys[] = {"Enter", "Esc", "Backspace", "Space", "Tab", "Home", "End", "Delete",
                       "Insert", "PageUp", "PageDown", "F1", "F5", "F10", "F11", "Ctrl+Break",
                       "Alt+x", "H", "P", "K", "M", "a", "Z", "7", "`", "~", "\\"};
const char* kArrows[] = {"Up", "Down", "Left", "Right"};

std::string RandomText(Rng& rng, int most) {
    std::string t;
    for (int n = Pick(rng, 1, most); n > 0; --n) t += static_cast<char>(Pick(rng, 33, 126));
    return t;
}

std::string RandomWait(Rng& rng) {
    int ms = Chance(rng, 0.1) ? Pick(rng, 5000, 90000) : Pick(rng, 0, 2500);
    return "wait " + std::to_string(ms) + "\n";
}

// One command of anything a player could do at any moment.
std::string ChaosCommand(Rng& rng) {
    int roll = Pick(rng, 0, 99);
    if (roll < 30) return std::string("key ") + kArrows[Pick(rng, 0, 3)] + "\n";
    if (roll < 44) return "key Enter\n";
    if (roll < 49) return "key Esc\n";
    if (roll < 59) return std::string(Chance(rng, 0.1) ? "now " : "") + "key " + kKeys[Pick(rng, 0, 26)] + "\n";
    if (roll < 63) return "type " + RandomText(rng, 12) + "\n";
    if (roll < 65) return "char " + std::to_string(Pick(rng, 0, 255)) + "\n";
    if (roll < 73) return "mouse " + std::to_string(Pick(rng, 0, 319)) + " " + std::to_string(Pick(rng, 0, 199)) + "\n";
    if (roll < 81) return std::string("click ") + (Chance(rng, 0.75) ? "left" : "right") + "\n";
    if (roll < 84) {  // a button held over a few steps; let go at once, even while keys queue
        std::string button = Chance(rng, 0.5) ? "left" : "right";
        return "press " + button + "\n" + ChaosCommand(rng) + RandomWait(rng) + "now release " + button + "\n";
    }
    if (roll < 90) return RandomWait(rng);
    if (roll < 96) return std::string(Chance(rng, 0.5) ? "now " : "") + "key F12\n";
    return "idle\n";
}

std::string Chaos(Rng& rng, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += ChaosCommand(rng);
    return s;
}

// Harmless between two steps of a planned game: waits, the pointer moved, the cover up and down.
std::string Noise(Rng& rng) {
    int roll = Pick(rng, 0, 99);
    if (roll < 80) return "";
    if (roll < 88) return "wait " + std::to_string(Pick(rng, 0, 3000)) + "\n";
    if (roll < 94) return "mouse " + std::to_string(Pick(rng, 0, 319)) + " " + std::to_string(Pick(rng, 0, 199)) + "\n";
    return "now key F12\nwait " + std::to_string(Pick(rng, 0, 4000)) + "\nkey F12\n";
}

// ---- The table ----------------------------------------------------------------------------

struct Model {  // the game as the plan expects it: the moves of each occupied rank, settings
    std::vector<int> moves;
    bool always = false;  // the Hiscore option
    int level = 1;
    int Rank(int m) const {
        int r = 1;
        while (r <= 10 && r <= static_cast<int>(moves.size()) && moves[r - 1] <= m) ++r;
        return r;
    }
    void Insert(int r, int m) {
        moves.insert(moves.begin() + (r - 1), m);
        if (moves.size() > 10) moves.resize(10);
    }
};

Bytes Entry(Rng& rng, int moves) {
    Bytes e(kEntry, 0);
    std::string name = RandomText(rng, 8);
    e[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(e.data() + 1, name.data(), name.size());
    for (std::size_t i = 1 + name.size(); i < 256; ++i) e[i] = static_cast<std::uint8_t>(Pick(rng, 0, 255));
    int level = Pick(rng, 1, 8);
    e[256] = static_cast<std::uint8_t>(level), e[257] = 0;
    e[258] = moves & 0xFF, e[259] = (moves >> 8) & 0xFF;
    return e;
}

// No file, or a table of 0 to 10 results in order, some of them hard to beat.
bool StartingTable(Rng& rng, Bytes& table, Model& model) {
    if (Chance(rng, 0.15)) return false;
    int count = Pick(rng, 0, 10);
    std::vector<int> moves;
    int top = Chance(rng, 0.3) ? 60 : 600;
    for (int i = 0; i < count; ++i) moves.push_back(Pick(rng, 1, top));
    std::sort(moves.begin(), moves.end());
    table.assign(2600, 0);
    for (int i = 0; i < count; ++i) {
        Bytes e = Entry(rng, moves[i]);
        std::copy(e.begin(), e.end(), table.begin() + i * kEntry);
    }
    model.moves = moves;
    return true;
}

std::int16_t Word(const Bytes& t, int at) { return static_cast<std::int16_t>(t[at] | t[at + 1] << 8); }
bool Occupied(const Bytes& t, int rank) { return Word(t, (rank - 1) * kEntry + 256) != 0; }

// Every entry of the old table is still there, whole and in order, unless the table filled up
// and pushed it off the end; the occupied ranks come first, by moves.
std::string CheckTable(const Bytes& before, bool existed, const fs::path& file) {
    if (!fs::exists(file)) return existed ? "the table's file is gone" : "";
    if (!fs::is_regular_file(file)) return "the table's file is no plain file";
    Bytes now = e2e::ReadBytes(file);
    if (now.size() != 2600) return "the table's file holds " + std::to_string(now.size()) + " bytes";
    std::vector<Bytes> old;
    for (int r = 1; existed && r <= 10; ++r)
        if (Occupied(before, r)) old.emplace_back(before.begin() + (r - 1) * kEntry, before.begin() + r * kEntry);
    std::size_t kept = 0;
    int occupied = 0;
    for (int r = 1; r <= 10; ++r) {
        if (!Occupied(now, r)) continue;
        if (++occupied != r) return "an empty rank above rank " + std::to_string(r);
        if (r > 1 && Word(now, (r - 2) * kEntry + 258) > Word(now, (r - 1) * kEntry + 258))
            return "rank " + std::to_string(r) + " has fewer moves than the rank above";
        if (kept < old.size() && std::equal(old[kept].begin(), old[kept].end(), now.begin() + (r - 1) * kEntry)) ++kept;
    }
    if (kept < old.size() && occupied < 10)
        return "old rank " + std::to_string(kept + 1) + " was lost from a table that is not full";
    return "";
}

// ---- Playing ------------------------------------------------------------------------------

struct Outcome {
    int exitCode = -1;
    std::string err;
    double virtualMs = 0;
};

// The program in `dir` on `script`, from the starting table (kept as "hiscore.before", if
// any); a real-time limit turns a hang into exit code 124.
Outcome Play(const fs::path& dir, const std::string& script, std::uint32_t seed) {
    fs::remove(dir / "hiscore.dat");
    if (fs::exists(dir / "hiscore.before")) fs::copy_file(dir / "hiscore.before", dir / "hiscore.dat");
    std::ofstream(dir / "script.txt") << script;
    Outcome o;
#ifdef _WIN32
    o.exitCode = e2e::Spawn(dir, {fs::absolute(fs::path(TESSARIN_BINARY_DIR) / "tessarin-run.exe").string(),
                                  "--script", "script.txt", "--seed", std::to_string(seed), "--max-ms",
                                  std::to_string(kMaxMs), "--speaker-log", "speaker.log"},
                            kRealSeconds);
#else
    std::string cmd = "cd '" + dir.string() + "' && exec timeout -s KILL " + std::to_string(kRealSeconds) +
                      " '" TESSARIN_BINARY_DIR "/tessarin-run' --script script.txt --seed " +
                      std::to_string(seed) + " --max-ms " + std::to_string(kMaxMs) +
                      " --speaker-log speaker.log > stdout.txt 2> stderr.txt < /dev/null";
    std::ofstream(dir / "command.txt") << cmd << "\n";  // to play a failed game again
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return o;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    o.err = e2e::ReadText(dir / "stderr.txt");
    auto ended = o.err.find("script ended at "), limit = o.err.find("time limit of ");
    if (ended != std::string::npos)
        o.virtualMs = std::atof(o.err.c_str() + ended + 16);
    else if (limit != std::string::npos)
        o.virtualMs = std::atof(o.err.c_str() + limit + 14);
    else {  // the player quit: the last sound is the menu closing, just before the farewell
        std::istringstream log(e2e::ReadText(dir / "speaker.log"));
        for (double ms; log >> ms;) {
            unsigned hz;
            log >> hz;
            o.virtualMs = ms;
        }
    }
    return o;
}

// Into a puzzle on `level`, past the Options screen with some of its lines switched (never
// the move mode, which would turn the arrows round) and the Difficulty raised.
std::string ToPuzzle(Rng& rng, int level, Model& model) {
    std::string s = Noise(rng);
    if (Chance(rng, 0.5)) {
        s += "key Down\nkey Down\nkey Enter\n";
        if (Chance(rng, 0.5)) s += "key Enter\n";                      // sound
        s += "key Down\nkey Down\n" + Noise(rng);
        if (Chance(rng, 0.4)) s += "key Enter\n", model.always = !model.always;  // the table
        s += "key Down\n";
        for (int n = Pick(rng, 0, 2); n > 0; --n) s += "key Enter\n";  // the display mode
        s += "key Esc\n";
    }
    s += "key Down\nkey Enter\n";  // Difficulty: "+ level" on line 1, "- level" on line 2
    if (level < model.level) s += "key Down\n";
    for (int i = std::min(level, model.level); i < std::max(level, model.level); ++i) s += "key Enter\n";
    model.level = level;
    return s + "key Esc\n" + Noise(rng) + "key Enter\n";
}

// A deal of this level keeps its fixed cells at home; any other board means the plan went astray.
bool DealtOn(const std::vector<int>& tiles, int level) {
    solver::Fixed fixed = solver::LevelFixed(level);
    for (int c = 0; c < 16; ++c)
        if (fixed[c] && tiles[c] != c + 1) return false;
    return true;
}

// Solves the dealt board, with noise between the moves.
std::string Solution(Rng& rng, const std::vector<int>& tiles, int level, int& count) {
    auto keys = solver::Arrows(tiles, level);
    std::string s;
    for (const std::string& key : keys) {
        s += "key " + key + "\n";
        if (Chance(rng, 0.05)) s += Noise(rng);
    }
    count = static_cast<int>(keys.size());
    return s;
}

// After the solved picture: a name when the result ranks, and the table when it is shown.
std::string AfterSolving(Rng& rng, int moves, Model& model) {
    std::string s = "idle\n" + std::string(Chance(rng, 0.5) ? "key Enter\n" : "click left\n");
    int r = model.Rank(moves);
    if (r <= 10) {
        s += "type " + RandomText(rng, 10) + "\n";
        if (Chance(rng, 0.3)) s += "key Backspace\nkey Backspace\ntype Q\n";
        s += "key Enter\n";
        model.Insert(r, moves);
    }
    if (r <= 10 || model.always) s += "idle\nkey Space\n";
    return s;
}

const std::string kQuit = "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n";

// A planned game: one or two puzzles solved on the easy levels, each deal learnt by a run
// that stops at it, then random play and perhaps the way out.
Outcome PlannedGame(Rng& rng, const fs::path& dir, std::uint32_t seed, Model model, int& solved) {
    static const int kLevels[] = {1, 3, 5};  // their fixed cells sit in corners: quick to solve
    std::string script = "key Enter\n";
    Outcome o;
    for (int puzzles = Pick(rng, 1, 2); puzzles > 0; --puzzles) {
        int level = kLevels[Pick(rng, 0, 2)];
        script += ToPuzzle(rng, level, model);
        o = Play(dir, script + "idle\nboard\n", seed);
        auto tiles = e2e::LastBoard(o.err);
        if (o.exitCode != 3 || tiles.size() != 16) return o;  // not where the plan expected
        int moves = 0;
        if (!DealtOn(tiles, level)) return o;  // not the level the plan expected
        script += Solution(rng, tiles, level, moves);
        script += AfterSolving(rng, moves, model);
        ++solved;
    }
    script += Chaos(rng, Pick(rng, 0, 200));
    if (Chance(rng, 0.6)) script += kQuit;
    return Play(dir, script, seed);
}

// ---- The soak -----------------------------------------------------------------------------

struct Totals {
    std::mutex lock;
    int games = 0, planned = 0, solved = 0, quit = 0, scriptEnded = 0, timeLimit = 0;
    double virtualMs = 0;
    std::vector<std::string> faults;
};

void OneGame(int game, Totals& totals) {
    Rng rng(0x5eed0000u + game);
    fs::path dir = fs::temp_directory_path() /
                   ("tessarin_soak_" + std::to_string(e2e::Pid()) + "_" + std::to_string(game));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(fs::path(TESSARIN_BINARY_DIR) / "data"))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
    Bytes before;
    Model model;
    bool existed = StartingTable(rng, before, model);
    if (existed)
        std::ofstream(dir / "hiscore.before", std::ios::binary).write(reinterpret_cast<const char*>(before.data()), 2600);
    auto seed = static_cast<std::uint32_t>(rng());
    bool planned = game % 3 == 0;
    int solved = 0;
    Outcome o = planned ? PlannedGame(rng, dir, seed, model, solved)
                        : Play(dir, "key Enter\n" + Chaos(rng, Pick(rng, 100, 1500)), seed);
    std::string fault;
#ifdef SIGKILL
    constexpr int kKilled = 128 + SIGKILL;  // timeout -s KILL
#else
    constexpr int kKilled = 124;  // e2e::Spawn stops it with 124
#endif
    if (o.exitCode == 124 || o.exitCode == kKilled) fault = "hung";
    else if (o.exitCode != 0 && o.exitCode != 3 && o.exitCode != 4)
        fault = "ended with exit code " + std::to_string(o.exitCode);
    if (fault.empty()) fault = CheckTable(before, existed, dir / "hiscore.dat");
    if (fault.empty() && e2e::HoldsTemporary(dir)) fault = "a temporary table left behind";
    std::lock_guard<std::mutex> hold(totals.lock);
    ++totals.games;
    totals.planned += planned;
    totals.solved += solved;
    totals.quit += o.exitCode == 0;
    totals.scriptEnded += o.exitCode == 3;
    totals.timeLimit += o.exitCode == 4;
    totals.virtualMs += o.virtualMs;
    if (!fault.empty()) {
        std::string tail = o.err.size() > 3000 ? o.err.substr(o.err.size() - 3000) : o.err;
        totals.faults.push_back("game " + std::to_string(game) + " (" + dir.string() + "): " + fault + "\n" + tail);
    } else if (!std::getenv("TESSARIN_KEEP_E2E")) {
        fs::remove_all(dir);
    }
}

int GameCount() {
    const char* n = std::getenv("TESSARIN_SOAK_GAMES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 500;
}

}  // namespace

TEST(Soak, RandomGamesNeverCrashOrHangAndKeepTheTableWhole) {
    Totals totals;
    std::atomic<int> next{0};
    int games = GameCount();
    unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (int g; (g = next++) < games;) OneGame(g, totals);
        });
    for (auto& t : pool) t.join();
    char summary[400];
    std::snprintf(summary, sizeof summary,
                  "soak: %d games (%d planned, %d puzzles solved), %.1f virtual hours; "
                  "%d quit, %d ran out of script, %d reached the time limit; %zu faults\n",
                  totals.games, totals.planned, totals.solved, totals.virtualMs / 3.6e6, totals.quit,
                  totals.scriptEnded, totals.timeLimit, totals.faults.size());
    std::cout << summary;
    std::ofstream(fs::path(TESSARIN_BINARY_DIR) / "soak-summary.txt") << summary;
    EXPECT_EQ(totals.games, games);
    for (const auto& f : totals.faults) ADD_FAILURE() << f;
}
