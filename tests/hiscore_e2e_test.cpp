// tests/hiscore_e2e_test.cpp — the high-score table through the whole program, headless: a
// solved puzzle asks for a name, "hiscore.dat" is rewritten byte for byte and the table shown;
// an abandoned puzzle with the table option on shows the table and leaves the file alone; the
// save's steps reach the disk in order, games saving at the same moment lose nothing, and a
// signal ends the game without a save while the name is typed, after it once Enter is pressed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "font/font.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

e2e::Run RunIn(const fs::path& dir, const std::string& script, int seed) {
    return e2e::RunScript(dir, script, "--seed " + std::to_string(seed) + " --max-ms 3000000");
}

// The title, then Start from the main menu; the dealt board is read.
const std::string kDeal = "key Enter\nidle\nkey Enter\nidle\nboard\n";

// The white text lies on its glyphs' set bits with the black shadow one pixel down and right
// wherever the white leaves it: the table is drawn over the picture, so nothing else is known.
::testing::AssertionResult ShowsShadowText(const e2e::Dump& d, int x, int y, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = font::glyphs + 8 * static_cast<std::uint8_t>(text[i]);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                if (!((glyph[r] << c) & 0x80)) continue;
                int px = x + 8 * static_cast<int>(i) + c, py = y + r;
                bool whiteOver = r < 7 && c < 7 && ((glyph[r + 1] << (c + 1)) & 0x80);
                if (d.Pixel(px, py) != 255 || (!whiteOver && d.Pixel(px + 1, py + 1) != 0))
                    return ::testing::AssertionFailure() << "'" << text << "' char " << i << " at "
                                                         << px << "," << py;
            }
    }
    return ::testing::AssertionSuccess();
}

// One 260-byte entry; the name bytes after the name hold 0xAA, which a save must keep.
Bytes Entry(const std::string& name, int level, int moves, std::uint8_t filler = 0xAA) {
    Bytes e(260, filler);
    e[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&e[1], name.data(), name.size());
    e[256] = static_cast<std::uint8_t>(level), e[257] = static_cast<std::uint8_t>(level >> 8);
    e[258] = static_cast<std::uint8_t>(moves), e[259] = static_cast<std::uint8_t>(moves >> 8);
    return e;
}

Bytes Table(const std::vector<Bytes>& entries) {
    Bytes t;
    for (const auto& e : entries) t.insert(t.end(), e.begin(), e.end());
    return t;
}

// The names of the file's occupied entries, rank 1 first.
std::vector<std::string> FileRanksOf(const Bytes& file) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 10 && file.size() == 2600; ++i) {
        const std::uint8_t* e = file.data() + 260 * i;
        if (e[256] | e[257]) names.emplace_back(reinterpret_cast<const char*>(e + 1), e[0]);
    }
    if (names.empty()) names.emplace_back("(no entry)");
    return names;
}

std::string Row(const std::string& name8, const std::string& level, const std::string& moves5) {
    return "    " + name8 + "        " + level + "         " + moves5;
}

std::string HoleKey(int from, int to) {
    if (to == from - 4) return "Up";
    if (to == from + 4) return "Down";
    return to == from - 1 ? "Left" : "Right";
}

// Arrow keys that take the dealt level-1 board home, in Hole mode; the count is the moves.
std::string SolvingKeys(const std::vector<int>& dealt, std::size_t& moves) {
    solver::Tiles tiles;
    for (int i = 0; i < 16; ++i) tiles[i] = dealt[i];
    auto way = solver::Solve(tiles, 1);
    int hole = 0;
    while (tiles[hole] != 16) ++hole;
    std::string s;
    for (int c : way) s += "key " + HoleKey(hole, c) + "\n", hole = c;
    moves = way.size();
    return s;
}

// A full table in the file before the game; the solved result beats all but rank 1, so it goes
// in at rank 2, ranks 2-9 move down whole and rank 10 is dropped.
TEST(HiscoreE2E, SolvedPuzzleTakesItsRankInTheFileAndOnTheTable) {
    auto dir = e2e::MakeGameDir("hiscore_solved");
    std::vector<Bytes> old = {Entry("Best", 3, 1)};
    for (int i = 2; i <= 10; ++i) old.push_back(Entry("Rank" + std::to_string(i), 2, 30000 + i));
    std::ofstream(dir / "hiscore.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(Table(old).data()), 2600);

    const int seed = 31;
    auto dealt = e2e::LastBoard(RunIn(dir, kDeal, seed).err);
    ASSERT_EQ(dealt.size(), 16u);
    std::size_t moves = 0;
    std::string s = kDeal + SolvingKeys(dealt, moves);
    s += "idle\nkey Enter\n";                                  // past the finished picture
    s += "idle\ndump name.dump\ntype Ann\nkey Enter\nidle\ndump table.dump\nkey Enter\nidle\n";
    RunIn(dir, s, seed);

    std::vector<Bytes> want = {old[0], Entry("Ann", 1, static_cast<int>(moves), 0)};
    for (int i = 1; i <= 8; ++i) want.push_back(old[i]);
    Bytes file = e2e::ReadBytes(dir / "hiscore.dat"), expected = Table(want);
    ASSERT_EQ(file.size(), 2600u);
    std::copy(file.begin() + 264, file.begin() + 516, expected.begin() + 264);  // free name bytes
    EXPECT_EQ(file, expected);
    EXPECT_FALSE(e2e::HoldsTemporary(dir));

    auto name = e2e::ReadDump(dir / "name.dump"), table = e2e::ReadDump(dir / "table.dump");
    ASSERT_TRUE(name.ok() && table.ok());
    EXPECT_TRUE(ShowsShadowText(name, 80, 187, "Your name:"));
    EXPECT_TRUE(ShowsShadowText(table, 168, 187, "Ann"));
    EXPECT_TRUE(ShowsShadowText(table, 0, 16, "              HiScore Table"));
    EXPECT_TRUE(ShowsShadowText(table, 0, 32, "      Name        Level       Moves"));
    std::string m = std::to_string(moves);
    EXPECT_TRUE(ShowsShadowText(table, 0, 48, Row("Best    ", "3", "    1")));
    EXPECT_TRUE(ShowsShadowText(table, 0, 60, Row("Ann     ", "1", std::string(5 - m.size(), ' ') + m)));
    EXPECT_TRUE(ShowsShadowText(table, 0, 72, Row("Rank2   ", "2", "30002")));
    EXPECT_TRUE(ShowsShadowText(table, 0, 156, Row("Rank9   ", "2", "30009")));
}

// The Options screen's third line turns the table option on; Esc then abandons the puzzle.
// Alt with the keypad's digits types any character of the code page into the name, as on a PC.
TEST(HiscoreE2E, AltWithKeypadDigitsTypesACharacterIntoTheName) {
    auto dir = e2e::MakeGameDir("hiscore_alt_keypad");
    const int seed = 31;
    auto dealt = e2e::LastBoard(RunIn(dir, kDeal, seed).err);
    ASSERT_EQ(dealt.size(), 16u);
    std::size_t moves = 0;
    RunIn(dir, kDeal + SolvingKeys(dealt, moves) + "idle\nkey Enter\nidle\ntype Z\n"
               "key Alt+KP1,KP6,KP0\ntype z\nkey Enter\nidle\nkey Enter\nidle\n", seed);
    Bytes file = e2e::ReadBytes(dir / "hiscore.dat");
    ASSERT_EQ(file.size(), 2600u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{3, 'Z', 160, 'z'}));
}

TEST(HiscoreE2E, AbandonedPuzzleWithTheTableOptionShowsTheTableAndKeepsTheFile) {
    auto dir = e2e::MakeGameDir("hiscore_abandoned");
    Bytes old = Table({Entry("Zed", 8, 77), Entry("", 0, 0, 0), Entry("Joy", 2, 88)});
    old.resize(2600, 0);
    std::ofstream(dir / "hiscore.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(old.data()), 2600);
    std::string s = "key Enter\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Down\nkey Enter\nkey Esc\n";
    s += "key Up\nkey Up\nkey Enter\nidle\nkey Esc\nidle\ndump table.dump\nkey Enter\nidle\nboard\n";
    auto r = RunIn(dir, s, 5);
    EXPECT_NE(r.err.find("board: none"), std::string::npos) << "the puzzle has ended";
    EXPECT_EQ(e2e::ReadBytes(dir / "hiscore.dat"), old);
    auto table = e2e::ReadDump(dir / "table.dump");
    ASSERT_TRUE(table.ok());
    EXPECT_TRUE(ShowsShadowText(table, 0, 16, "              HiScore Table"));
    EXPECT_TRUE(ShowsShadowText(table, 0, 48, Row("Zed     ", "8", "   77")));
    EXPECT_TRUE(ShowsShadowText(table, 0, 72, Row("Joy     ", "2", "   88")));  // rank 2 blank
}

// ---- The save under strace: its steps on the disk, and two games saving at once -------------

bool HaveStrace() { return std::system("strace -qq -o /dev/null true > /dev/null 2>&1") == 0; }

// A game directory whose data files are links to the build's, as a player's directory holds.
fs::path LinkedGameDir(const std::string& name) {
    fs::path dir = e2e::MakeEmptyDir(name);
    for (const auto& entry : fs::directory_iterator(fs::path(TESSARIN_BINARY_DIR) / "data"))
        if (entry.is_regular_file()) fs::create_symlink(entry.path(), dir / entry.path().filename());
    return dir;
}

// Plays `seed`'s deal solved and enters `name`; `tag` names its script, output and trace.
std::string SolvedGame(int seed, const std::string& name) {
    static std::map<int, std::string> solving;
    if (!solving.count(seed)) {
        auto dealt = e2e::LastBoard(RunIn(LinkedGameDir("deal"), kDeal, seed).err);
        std::size_t moves = 0;
        solving[seed] = dealt.size() == 16 ? SolvingKeys(dealt, moves) : "";
    }
    return kDeal + solving[seed] + "idle\nkey Enter\nidle\ntype " + name + "\nkey Enter\nidle\nkey Enter\nidle\n";
}

// The shell command that plays `tag`.txt in `dir`, started by `prefix` (a tracer, or nothing).
std::string PlayCommand(const fs::path& dir, const std::string& tag, int seed, const std::string& prefix) {
    return "cd '" + dir.string() + "' && " + e2e::TemporaryHome(dir) + "exec " + prefix + "'" +
           TESSARIN_BINARY_DIR + "/tessarin-run' --script " + tag + ".txt --seed " +
           std::to_string(seed) + " --max-ms 3000000 > " + tag + ".out 2> " + tag + ".err < /dev/null";
}

// The same under strace with `straceArgs`, its trace in `tag`.trace.
std::string TracedCommand(const fs::path& dir, const std::string& tag, int seed, const std::string& straceArgs) {
    return PlayCommand(dir, tag, seed, "strace -f -qq -o " + tag + ".trace " + straceArgs + " ");
}

using e2e::Finish;
using e2e::Start;

// The new table goes to a file created new (never through a link), is flushed, renamed over
// the old one, and then the directory is flushed, in that order.
TEST(HiscoreE2E, SaveFlushesTheTableThenRenamesThenFlushesTheDirectory) {
    if (!HaveStrace()) GTEST_SKIP() << "strace cannot trace here: the save's steps are not seen";
    fs::path dir = LinkedGameDir("hiscore_flush");
    std::ofstream(dir / "game.txt") << SolvedGame(31, "Ann");
    int code = Finish(Start(TracedCommand(dir, "game", 31, "-e trace=openat,fsync,rename,renameat,renameat2")));
    ASSERT_EQ(code, 3) << e2e::ReadText(dir / "game.err");
    std::istringstream trace(e2e::ReadText(dir / "game.trace"));
    // The game plays in its directory: every name is relative to it, or to a descriptor of it.
    const std::regex created("openat\\((AT_FDCWD|[0-9]+), \"(~[0-9A-Z]{7}\\.TMP)\", [^)]*O_EXCL[^)]*\\) += ([0-9]+)");
    const std::regex renamed("rename(at2?)?\\(.*\"(~[0-9A-Z]{7}\\.TMP)\", .*\"hiscore\\.dat\"(, 0)?\\) += 0");
    const std::regex directory("openat\\((AT_FDCWD|[0-9]+), \"\\.\", O_RDONLY[^)]*O_DIRECTORY[^)]*\\) += ([0-9]+)");
    const std::regex fsync("fsync\\(([0-9]+)\\) += 0");
    std::string temp, tempFd, dirFd;
    int step = 0;  // 1 created, 2 flushed, 3 renamed, 4 directory opened, 5 directory flushed
    for (std::string line; std::getline(trace, line) && step < 5;) {
        std::smatch m;
        if (step == 0 && std::regex_search(line, m, created) && line.find("O_NOFOLLOW") != std::string::npos)
            temp = m[2], tempFd = m[3], step = 1;
        else if (step == 1 && std::regex_search(line, m, fsync) && m[1] == tempFd) step = 2;
        else if (step == 2 && std::regex_search(line, m, renamed) && m[2] == temp) step = 3;
        else if (step == 3 && std::regex_search(line, m, directory)) dirFd = m[2], step = 4;
        else if (step == 4 && std::regex_search(line, m, fsync) && m[1] == dirFd) step = 5;
    }
    EXPECT_EQ(step, 5) << "steps seen in order: " << step << "\n" << e2e::ReadText(dir / "game.trace");
    EXPECT_EQ(FileRanksOf(e2e::ReadBytes(dir / "hiscore.dat")).front(), "Ann");
}

// Pairs of games solving into one fresh directory at the same moment, each save stretched by
// strace so that the two overlap: both entries must be in the file afterwards.
TEST(HiscoreE2E, GamesSavingAtTheSameMomentLoseNoEntry) {
    if (!HaveStrace()) GTEST_SKIP() << "strace cannot trace here: the saves cannot be stretched";
    const int pairs = 50;
    const std::string stretch = "-e trace=flock,fsync -e inject=fsync:delay_enter=150000";
    int lost = 0, overlapped = 0;
    for (int p = 0; p < pairs; ++p) {
        fs::path dir = LinkedGameDir("hiscore_pair" + std::to_string(p));
        std::ofstream(dir / "a.txt") << SolvedGame(31, "A");
        std::ofstream(dir / "b.txt") << SolvedGame(5, "B");
        pid_t a = Start(TracedCommand(dir, "a", 31, stretch)), b = Start(TracedCommand(dir, "b", 5, stretch));
        int codeA = Finish(a), codeB = Finish(b);
        ASSERT_TRUE(codeA == 3 && codeB == 3) << "pair " << p << ": " << e2e::ReadText(dir / "a.err")
                                              << e2e::ReadText(dir / "b.err");
        auto names = FileRanksOf(e2e::ReadBytes(dir / "hiscore.dat"));
        int held = 0;
        for (const char* n : {"A", "B"}) held += std::count(names.begin(), names.end(), n) == 1;
        lost += 2 - held;
        std::string traces = e2e::ReadText(dir / "a.trace") + e2e::ReadText(dir / "b.trace");
        overlapped += traces.find("EAGAIN") != std::string::npos;  // one waited for the other's lock
        EXPECT_FALSE(e2e::HoldsTemporary(dir)) << "pair " << p;
        if (held == 2) fs::remove_all(dir);
    }
    std::string summary = "concurrent saves: " + std::to_string(pairs) + " pairs, " +
                          std::to_string(overlapped) + " overlapping, " + std::to_string(lost) +
                          " entries lost\n";
    std::cout << summary;
    std::ofstream(fs::path(TESSARIN_BINARY_DIR) / "concurrency-summary.txt") << summary;
    EXPECT_EQ(lost, 0);
    EXPECT_GE(overlapped, pairs / 2) << "the saves hardly overlapped: the test showed little";
}

// ---- Signals: never inside a save ----------------------------------------------------------

using e2e::ChildOf;
using e2e::Within;

// Enter has been pressed and the table is being saved when the signal comes, strace holding
// the save between the flush of its temporary and the rename, where a program ended from
// outside loses the entry: the save completes, then the game ends where it next waits, on the
// table, with exit code 0 and the entry in the file.
TEST(HiscoreE2E, EachSignalDuringASaveLetsTheSaveCompleteFirst) {
    if (!HaveStrace()) GTEST_SKIP() << "strace cannot trace here: the save cannot be stretched";
    struct Case {
        int sig;
        const char* name;
    } cases[] = {{SIGTERM, "Term"}, {SIGINT, "Int"}, {SIGHUP, "Hup"}};
    for (const Case& c : cases) {
        fs::path dir = LinkedGameDir(std::string("quit_save_") + c.name);
        std::ofstream(dir / "game.txt") << SolvedGame(31, c.name);
        pid_t tracer = Start(TracedCommand(dir, "game", 31, "-e trace=fsync -e inject=fsync:delay_exit=1500000:when=1"));
        ASSERT_TRUE(Within(60, [&] { return e2e::HoldsTemporary(dir); }))
            << c.name << ": no save began\n" << e2e::ReadText(dir / "game.err");
        pid_t game = ChildOf(tracer);
        ASSERT_GT(game, 0);
        ::kill(game, c.sig);
        EXPECT_EQ(Finish(tracer), 0) << c.name << ": " << e2e::ReadText(dir / "game.err");
        EXPECT_EQ(FileRanksOf(e2e::ReadBytes(dir / "hiscore.dat")).front(), c.name);
        EXPECT_FALSE(e2e::HoldsTemporary(dir)) << c.name;
        std::string err = e2e::ReadText(dir / "game.err");  // the deal's board line and nothing more
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    }
}

// The runner writes a dump into a pipe whose reader takes nothing yet, which holds the game at
// its name entry, "An" typed, Enter not yet pressed: the signal ends it with nothing saved,
// though the script would go on to press Enter.
TEST(HiscoreE2E, SignalWhileTheNameIsTypedEndsTheGameWithNothingSaved) {
    fs::path dir = LinkedGameDir("quit_name");
    fs::path hold = dir / "hold.dump";
    ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
    int pipe = ::open(hold.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    ASSERT_GT(::fcntl(pipe, F_SETPIPE_SZ, 4096), 0);  // the dump's 64768 bytes do not fit
    std::string s = SolvedGame(31, "An");
    const std::string typed = "type An\nkey Enter\n";
    s.replace(s.find(typed), typed.size(), "type An\nidle\ndump " + hold.string() + "\nkey Enter\n");
    std::ofstream(dir / "game.txt") << s;
    pid_t game = Start(PlayCommand(dir, "game", 31, ""));
    pollfd p{pipe, POLLIN, 0};
    bool held = Within(60, [&] { return ::poll(&p, 1, 0) == 1 || ::waitpid(game, nullptr, WNOHANG) == game; });
    ASSERT_TRUE(held && (p.revents & POLLIN)) << "no name entry\n" << e2e::ReadText(dir / "game.err");
    ::kill(game, SIGTERM);
    char bytes[4096];
    for (ssize_t n = 1; n != 0;) {  // the rest of the dump, until the game closes the pipe
        p.revents = 0;
        ::poll(&p, 1, 10'000);
        n = ::read(pipe, bytes, sizeof bytes);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    ::close(pipe);
    EXPECT_EQ(Finish(game), 0) << e2e::ReadText(dir / "game.err");
    EXPECT_FALSE(fs::exists(dir / "hiscore.dat"));
    EXPECT_FALSE(e2e::HoldsTemporary(dir));
}

// Another game holds the table's lock, so this one's save waits for it, pausing between its
// tries: a signal then cuts no pause short and fails no save. Once the lock is let go the save
// completes, and the game ends with exit code 0.
TEST(HiscoreE2E, SignalWhileTheSaveWaitsForTheLockCutsNoWaitShort) {
    fs::path dir = LinkedGameDir("quit_lock");
    int lock = ::open((dir / "hiscore.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::ofstream(dir / "game.txt") << SolvedGame(31, "Lock");
    pid_t game = Start(PlayCommand(dir, "game", 31, ""));
    fs::path fds = fs::path("/proc") / std::to_string(game) / "fd", file = fs::canonical(dir / "hiscore.lck");
    auto waitsForLock = [&] {  // the game has the lock file open: its save tries the lock
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fds, ec))
            if (fs::read_symlink(e.path(), ec) == file) return true;
        return false;
    };
    ASSERT_TRUE(Within(60, waitsForLock)) << e2e::ReadText(dir / "game.err");
    ::kill(game, SIGTERM);
    ::flock(lock, LOCK_UN);
    ::close(lock);
    EXPECT_EQ(Finish(game), 0) << e2e::ReadText(dir / "game.err");
    EXPECT_EQ(FileRanksOf(e2e::ReadBytes(dir / "hiscore.dat")).front(), "Lock");
}

}  // namespace
