// tests/faulty_files_e2e_test.cpp — the game started with each data file in turn replaced by a
// fault, and with damaged high-score files: it stops at start-up with its message, or plays
// the title, About, Difficulty, a solved puzzle and the way out, and keeps the table whole.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "e2e.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- A scripted game ----------------------------------------------------------------------

const std::string kQuit = "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n";
const std::string kName = "TESTER";

// From the title through About and Difficulty (raised to `level`) into a puzzle.
std::string ToPuzzle(int level) {
    std::string s = "key Enter\n";                                        // the title
    s += "key Down\nkey Down\nkey Down\nkey Enter\nidle\nkey Enter\n";     // About, and back
    s += "key Down\nkey Enter\n";                                         // Difficulty
    for (int i = 1; i < level; ++i) s += "key Enter\n";                   // "+ level"
    return s + "key Esc\nkey Enter\n";                                    // back, and Start
}

// The arrows that take the hole along the solver's path, in the default Hole mode.
std::string Moves(const std::vector<int>& tiles, int level, int& count) {
    auto keys = solver::Arrows(tiles, level);
    count = static_cast<int>(keys.size());
    std::string s;
    for (const std::string& key : keys) s += "key " + key + "\n";
    return s;
}

// A game directory that goes once its test has passed; a failed one stays to be looked at.
struct GameDir {
    fs::path path;
    explicit GameDir(const std::string& name) : path(e2e::MakeGameDir(name)) {}
    ~GameDir() {
        if (!::testing::Test::HasFailure()) fs::remove_all(path);
    }
    fs::path operator/(const std::string& file) const { return path / file; }
};

struct Played {
    e2e::Run run;
    int moves = -1;  // -1: the game never reached a puzzle
};

// A seed per level whose deal the solver finds its way through quickly (level 4's deal from
// seed 0 takes it half a minute).
std::string SeedFor(int level) { return level == 4 ? "--seed 5" : "--seed 0"; }

// Learns the deal with one run, then plays it solved: a name when `entersName`, then out.
Played PlaySolvedGame(const fs::path& dir, int level, bool entersName) {
    Played p;
    p.run = e2e::RunScript(dir, ToPuzzle(level) + "idle\nboard\n", SeedFor(level));
    auto tiles = e2e::LastBoard(p.run.err);
    if (tiles.size() != 16) return p;  // stopped before the puzzle: the caller looks at why
    std::string script = ToPuzzle(level) + Moves(tiles, level, p.moves) + "idle\nkey Enter\n";
    if (entersName) script += "type " + kName + "\nkey Enter\nidle\nkey Enter\n";
    p.run = e2e::RunScript(dir, script + kQuit, SeedFor(level));
    return p;
}

// ---- The table as a player reads it -------------------------------------------------------

constexpr int kEntry = 260;

// An entry's meaning: empty, or its name (as long as its length says), level and moves.
std::string Meaning(const Bytes& table, int rank) {
    const std::uint8_t* e = table.data() + (rank - 1) * kEntry;
    auto level = static_cast<std::int16_t>(e[256] | e[257] << 8);
    auto moves = static_cast<std::int16_t>(e[258] | e[259] << 8);
    if (level == 0) return "empty";
    return std::string(reinterpret_cast<const char*>(e + 1), e[0]) + " level " +
           std::to_string(level) + " moves " + std::to_string(moves);
}

Bytes Entry(const std::string& name, std::int16_t level, std::int16_t moves, std::uint8_t fill = 0) {
    Bytes e(kEntry, fill);
    e[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(e.data() + 1, name.data(), name.size());
    e[256] = level & 0xFF, e[257] = (level >> 8) & 0xFF;
    e[258] = moves & 0xFF, e[259] = (moves >> 8) & 0xFF;
    return e;
}

// The old table with the new result at `rank`: the ranks from there down one place when it
// was taken, the old rank 10 gone.
Bytes WithEntry(Bytes old, int rank, const Bytes& entry) {
    auto at = old.begin() + (rank - 1) * kEntry;
    if (Meaning(old, rank) != "empty" && rank <= 9) {
        old.insert(at, entry.begin(), entry.end());
        old.resize(2600);
    } else {
        std::copy(entry.begin(), entry.end(), at);
    }
    return old;
}

::testing::AssertionResult SameTable(const Bytes& got, const Bytes& want) {
    if (got.size() != 2600) return ::testing::AssertionFailure() << "the file holds " << got.size() << " bytes";
    for (int r = 1; r <= 10; ++r)
        if (Meaning(got, r) != Meaning(want, r))
            return ::testing::AssertionFailure() << "rank " << r << " is '" << Meaning(got, r)
                                                 << "', not '" << Meaning(want, r) << "'";
    return ::testing::AssertionSuccess();
}

void ExpectPlayedToTheEnd(const e2e::Run& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("left over"), std::string::npos) << r.err;
    auto lines = r.OutLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Have a nice day!");
}

// ---- Each data file replaced by each fault ------------------------------------------------

#ifdef _WIN32
constexpr bool kHasNamedPipes = false;  // none by a file's name there
#else
constexpr bool kHasNamedPipes = true;
#endif
enum Fault { Nothing, Directory, NamedPipe, Empty, OneByteShort, TwiceAsLong, ClaimsMore, OnePixel, Above63, ThreeBytes };
const char* kFaultNames[] = {"Nothing", "Directory", "NamedPipe", "Empty", "OneByteShort", "TwiceAsLong",
                             "ClaimsMore", "OnePixel", "Above63", "ThreeBytes"};

struct FileCase {
    std::string file;
    Fault fault;
};

std::vector<FileCase> AllFileCases() {
    std::vector<std::string> files = {"title.bif", "title.pal", "menu.bif", "menu.pal", "hole.bif",
                                      "bar.bif", "dark.pal", "about.bif", "about.pal"};
    for (int i = 1; i <= 8; ++i) files.push_back("level" + std::to_string(i) + ".bif");
    for (int i = 1; i <= 8; ++i) files.push_back("level" + std::to_string(i) + ".pal");
    for (int i = 1; i <= 7; ++i) files.push_back("sound" + std::to_string(i) + ".snd");
    std::vector<FileCase> cases;
    for (const auto& f : files) {
        std::string ext = f.substr(f.size() - 3);
        for (Fault k : {Nothing, Directory, NamedPipe, Empty, OneByteShort, TwiceAsLong})
            if (kHasNamedPipes || k != NamedPipe) cases.push_back({f, k});
        if (ext == "bif") cases.push_back({f, ClaimsMore}), cases.push_back({f, OnePixel});
        if (ext == "pal") cases.push_back({f, Above63});
        if (ext == "snd") cases.push_back({f, ThreeBytes});
    }
    return cases;
}

// Puts the fault in place of the good file.
void Damage(const fs::path& file, Fault fault) {
    Bytes good = e2e::ReadBytes(file), bad;
    fs::remove(file);
    switch (fault) {
        case Nothing: return;
        case Directory: fs::create_directory(file); return;
#ifndef _WIN32
        case NamedPipe: ::mkfifo(file.c_str(), 0644); return;  // no writer: opening it could wait forever
#else
        case NamedPipe: return;
#endif
        case Empty: break;
        case OneByteShort: bad.assign(good.begin(), good.end() - 1); break;
        case TwiceAsLong: bad = good, bad.insert(bad.end(), good.begin(), good.end()); break;
        case ClaimsMore: bad = good, ++bad[2]; break;  // one row more than the file holds
        case OnePixel: bad = {1, 0, 1, 0, 255}; break;
        case Above63:
            bad = good;
            for (auto& b : bad) b |= 0xC0;  // the same colours in the low six bits
            break;
        case ThreeBytes: bad.assign(good.begin(), good.begin() + 3); break;
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());
}

// The level whose files these are, so that the puzzle played is the one that reads them.
int LevelOf(const std::string& file) {
    return file.rfind("level", 0) == 0 ? file[5] - '0' : 1;
}

class FaultyDataFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(FaultyDataFile, StopsAtStartUpWithTheMessageOrPlaysToTheEnd) {
    const FileCase& c = GetParam();
    std::string name = c.file.substr(0, c.file.size() - 4) + "_" + c.file.substr(c.file.size() - 3) +
                       "_" + kFaultNames[c.fault];
    GameDir dir("faulty_" + name);
    Damage(dir / c.file, c.fault);
    Played p = PlaySolvedGame(dir.path, LevelOf(c.file), true);
    if (c.fault == Nothing || c.fault == Directory || c.fault == NamedPipe) {
        EXPECT_EQ(p.run.exitCode, 0) << p.run.err;
        auto lines = p.run.OutLines();
        ASSERT_EQ(lines.size(), 4u) << p.run.out;
        EXPECT_EQ(lines[2], "File " + c.file + " not exist or can't be opened.");
        EXPECT_EQ(lines[3], "Please, contact with saler to get new program.");
        EXPECT_FALSE(fs::exists(dir / "hiscore.dat"));
        return;
    }
    ASSERT_GE(p.moves, 0) << "no puzzle came up: " << p.run.err;
    ExpectPlayedToTheEnd(p.run);
    Bytes want = WithEntry(Bytes(2600, 0), 1, Entry(kName, LevelOf(c.file), p.moves));
    EXPECT_TRUE(SameTable(e2e::ReadBytes(dir / "hiscore.dat"), want));
}

INSTANTIATE_TEST_SUITE_P(EachFileEachFault, FaultyDataFile, ::testing::ValuesIn(AllFileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             std::string f = info.param.file;
                             std::replace(f.begin(), f.end(), '.', '_');
                             return f + "_" + kFaultNames[info.param.fault];
                         });

// ---- Damaged high-score files -------------------------------------------------------------

Bytes Table(const std::vector<Bytes>& entries) {
    Bytes t;
    for (const auto& e : entries) t.insert(t.end(), e.begin(), e.end());
    t.resize(2600, 0);
    return t;
}

// Nine good results and a last one that anything beats.
Bytes Beatable() {
    std::vector<Bytes> e;
    for (int i = 1; i <= 9; ++i) e.push_back(Entry("P" + std::to_string(i), 1 + i % 8, i));
    e.push_back(Entry("SLOW", 2, 32767));
    return Table(e);
}

struct ScoreCase {
    const char* name;
    bool exists;
    Bytes file;
    int rank;  // where the new result lands; 0: nowhere, the file stays as it was
};

std::vector<ScoreCase> AllScoreCases() {
    std::vector<ScoreCase> cases;
    cases.push_back({"Missing", false, {}, 1});
    cases.push_back({"Empty", true, {}, 1});
    Bytes shortTable = Beatable();
    shortTable.pop_back();
    cases.push_back({"OneByteShort", true, shortTable, 1});
    Bytes longTable = Beatable();
    longTable.insert(longTable.end(), 2600, 0x5A);
    cases.push_back({"TwiceAsLong", true, longTable, 10});
    cases.push_back({"AllFF", true, Bytes(2600, 0xFF), 0});  // every entry taken, at -1 moves
    std::vector<Bytes> wide;
    for (int i = 1; i <= 9; ++i) wide.push_back(Entry(std::string(255, char('A' + i)), 3, i, 0xDB));
    wide.push_back(Entry(std::string(255, 'Z'), 3, 32767));
    cases.push_back({"NamesOf255", true, Table(wide), 10});
    cases.push_back({"NegativeAndHugeMoves", true,
                     Table({Entry("MIN", 1, -32768), Entry("NEG", -5, -100), Entry("M1", 32767, -1),
                            Entry("ZERO", 8, 0), Entry("FEW", 1, 3), Entry("BIG", 2, 30000),
                            Entry("MAX", 3, 32767), Entry("MAX", 4, 32767), Entry("MAX", 5, 32767),
                            Entry("MAX", 6, 32767)}),
                     6});
    cases.push_back({"LevelZeroInTheMiddle", true,
                     Table({Entry("ONE", 1, 1), Entry("TWO", 1, 2), Entry("GHOST", 0, 1),
                            Entry("C4", 1, 3), Entry("C5", 1, 4), Entry("C6", 1, 5), Entry("C7", 1, 6),
                            Entry("C8", 1, 7), Entry("C9", 1, 8), Entry("C10", 1, 9)}),
                     3});
    return cases;
}

class DamagedHiscores : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(DamagedHiscores, PlayToTheEndAndKeepEveryOldEntryInOrder) {
    const ScoreCase& c = GetParam();
    GameDir dir(std::string("faulty_hiscore_") + c.name);
    if (c.exists)
        std::ofstream(dir / "hiscore.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
    Played p = PlaySolvedGame(dir.path, 1, c.rank != 0);
    ASSERT_GE(p.moves, 10) << "no puzzle came up, or one too easy for these tables: " << p.run.err;
    ASSERT_LT(p.moves, 30000);
    ExpectPlayedToTheEnd(p.run);
    Bytes saved = e2e::ReadBytes(dir / "hiscore.dat");
    if (c.rank == 0) {
        EXPECT_EQ(saved, c.file);  // no place, no save: not a byte changed
        return;
    }
    Bytes old = c.file.size() >= 2600 ? Bytes(c.file.begin(), c.file.begin() + 2600) : Bytes(2600, 0);
    EXPECT_TRUE(SameTable(saved, WithEntry(old, c.rank, Entry(kName, 1, p.moves))));
}

INSTANTIATE_TEST_SUITE_P(EachDamage, DamagedHiscores, ::testing::ValuesIn(AllScoreCases()),
                         [](const ::testing::TestParamInfo<ScoreCase>& info) { return info.param.name; });

// A directory by the table's name: nothing to read, nothing may replace it; the game plays on.
TEST(DamagedHiscores, ADirectoryByItsNameIsLeftAloneAndTheGamePlays) {
    GameDir dir("faulty_hiscore_directory");
    fs::create_directory(dir / "hiscore.dat");
    Played p = PlaySolvedGame(dir.path, 1, true);
    ASSERT_GE(p.moves, 0) << p.run.err;
    ExpectPlayedToTheEnd(p.run);
    EXPECT_TRUE(fs::is_directory(dir / "hiscore.dat"));
    EXPECT_FALSE(e2e::HoldsTemporary(dir.path));
}

#ifndef _WIN32  // Windows has no named pipe by a file's name
// Named pipes by the table's names: no writer ever comes, yet nothing may wait for one. The
// table starts empty; a pipe by the old temporary file's name is nobody's business of the save.
TEST(DamagedHiscores, NamedPipesByItsNamesNeitherHoldTheGameNorTakeTheSave) {
    GameDir dir("faulty_hiscore_pipe");
    ::mkfifo((dir / "hiscore.dat").c_str(), 0644);
    Played p = PlaySolvedGame(dir.path, 1, true);
    ASSERT_GE(p.moves, 0) << p.run.err;
    ExpectPlayedToTheEnd(p.run);
    EXPECT_TRUE(SameTable(e2e::ReadBytes(dir / "hiscore.dat"),
                          WithEntry(Bytes(2600, 0), 1, Entry(kName, 1, p.moves))));

    GameDir blocked("faulty_hiscore_tmp_pipe");
    ::mkfifo((blocked / "hiscore.tmp").c_str(), 0644);
    p = PlaySolvedGame(blocked.path, 1, true);
    ASSERT_GE(p.moves, 0) << p.run.err;
    ExpectPlayedToTheEnd(p.run);
    EXPECT_TRUE(SameTable(e2e::ReadBytes(blocked / "hiscore.dat"),
                          WithEntry(Bytes(2600, 0), 1, Entry(kName, 1, p.moves))));
    EXPECT_EQ(fs::status(blocked / "hiscore.tmp").type(), fs::file_type::fifo);
}
#endif

// A result shown but not kept is one line on standard error, the game playing on to its end as
// the DOS game did; something planted by the lock's name keeps no result out, and is said too.
TEST(DamagedHiscores, AResultNotKeptIsSaidAndAPlantedLockKeepsNothingOut) {
    GameDir readOnly("faulty_hiscore_read_only");
    std::ofstream(readOnly / "hiscore.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(Beatable().data()), Beatable().size());
    fs::permissions(readOnly / "hiscore.dat", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);  // on Windows, the read-only mark
    Played p = PlaySolvedGame(readOnly.path, 1, true);
    ASSERT_GE(p.moves, 0) << p.run.err;
    ExpectPlayedToTheEnd(p.run);
    EXPECT_EQ(e2e::ReadBytes(readOnly / "hiscore.dat"), Beatable());
    EXPECT_EQ(p.run.err, "tessarin: the result could not be saved: hiscore.dat is read-only\n");
    fs::permissions(readOnly / "hiscore.dat", fs::perms::owner_write, fs::perm_options::add);  // Windows removes none marked so
#ifndef _WIN32
    GameDir planted("faulty_hiscore_lock_pipe");
    ::mkfifo((planted / "hiscore.lck").c_str(), 0644);
    p = PlaySolvedGame(planted.path, 1, true);
    ASSERT_GE(p.moves, 0) << p.run.err;
    ExpectPlayedToTheEnd(p.run);
    EXPECT_TRUE(SameTable(e2e::ReadBytes(planted / "hiscore.dat"),
                          WithEntry(Bytes(2600, 0), 1, Entry(kName, 1, p.moves))));
    EXPECT_EQ(p.run.err, "tessarin: hiscore.lck was a named pipe, no lock of the game's; a new one takes its place\n");
    EXPECT_EQ(fs::status(planted / "hiscore.lck").type(), fs::file_type::regular);
#endif
}

}  // namespace
