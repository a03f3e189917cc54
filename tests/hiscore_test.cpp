// tests/hiscore_test.cpp — the high-score table: its ranking rule, "hiscore.dat" byte for byte,
// saves that fail or are killed midway, and the table screen, on the headless PC. Each test
// runs in a directory of its own.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/state.h"
#include "gfx/text.h"
#include "input/mouse.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "scores/hiscore.h"
#include "sound/sound.h"
#include "screen.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kBackground = 7;
using Bytes = std::vector<std::uint8_t>;

// What the player types at each wait for input, one entry per wait.
std::vector<std::string> waits;
std::size_t nextWait = 0;
int inputWaits = 0;
// Once the name is typed, `afterName` runs as the game enters its call `afterNameNs` of
// virtual time later: a moment inside the save that follows.
std::int64_t afterNameNs = -1;
void (*afterName)() = nullptr;
// When the name was typed, when the last timed wait before the table's wait ended (the save
// follows it), and when the table waited: the save lies between the last two.
std::int64_t nameTypedAt = -1, lastTimedWaitAt = -1, tableWaitAt = -1;

std::int64_t Hook(std::int64_t now, std::int64_t deadline, bool waitingForInput) {
    if (!waitingForInput) {
        if (nextWait == 1) lastTimedWaitAt = deadline;
        return deadline;
    }
    ++inputWaits;
    if (nextWait == 0) nameTypedAt = now;
    if (nextWait == 1) tableWaitAt = now;
    if (nextWait == 0 && afterName) headless::SetTimeLimit(now + afterNameNs, afterName);
    if (nextWait < waits.size())
        for (char c : waits[nextWait++]) headless::TypeChar(static_cast<std::uint8_t>(c), 0x1E);
    return deadline;
}

[[noreturn]] void OutOfTime() { throw std::runtime_error("the table never returned"); }

using screen::Pixel;
using screen::ShowsText;

bool RowsUntouched(int y1, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (Pixel(x, y) != kBackground) return false;
    return true;
}

bool ScreenUntouched() { return RowsUntouched(0, kScreenHeight - 1); }

scores::HiscoreEntry Entry(const std::string& name, std::int16_t level, std::int16_t moves) {
    scores::HiscoreEntry e{};
    e.nameLength = static_cast<std::uint8_t>(name.size());
    std::memcpy(e.name, name.data(), name.size());
    e.level = level;
    e.moves = moves;
    return e;
}

// Ten entries "R1".."R10", level 1, moves 10, 20, ... 100.
scores::HiscoreTable FullTable() {
    scores::HiscoreTable t{};
    for (int i = 0; i < 10; ++i)
        t.entry[i] = Entry("R" + std::to_string(i + 1), 1, static_cast<std::int16_t>(10 * (i + 1)));
    return t;
}

Bytes TableBytes(const scores::HiscoreTable& t) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&t);
    return {p, p + sizeof t};
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file's entries as "name/level/moves", rank 1 first; "-" for an empty one.
std::vector<std::string> FileRanks(const Bytes& bytes) {
    std::vector<std::string> ranks;
    for (int i = 0; i < 10 && bytes.size() == 2600; ++i) {
        const std::uint8_t* e = bytes.data() + 260 * i;
        auto level = static_cast<std::int16_t>(e[256] | e[257] << 8);
        auto moves = static_cast<std::int16_t>(e[258] | e[259] << 8);
        ranks.push_back(level == 0 ? "-"
                                   : std::string(reinterpret_cast<const char*>(e + 1), e[0]) + "/" +
                                         std::to_string(level) + "/" + std::to_string(moves));
    }
    return ranks;
}

// What a directory holds after a save: the table and the lock file every save of it takes.
const std::vector<std::string> kSaved = {"hiscore.dat", "hiscore.lck"};

std::vector<std::string> DirectoryNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The host's one line for a result shown but not kept, as the player reads it.
std::string NotSavedLine(const std::string& why) { return "tessarin: the result could not be saved: " + why; }

bool Said(const std::string& line) {
    return std::find(headless::notices.begin(), headless::notices.end(), line) != headless::notices.end();
}

// Runs `body` in a forked child and returns its exit code; the child never touches gtest.
int InChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class Hiscore : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tessarin_hiscore_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        home = fs::current_path();
        fs::current_path(dir);
        headless::Install();
        headless::SetWaitHook(Hook);
        headless::SetTimeLimit(600 * kNsPerSecond, OutOfTime);
        waits.clear();
        nextWait = 0;
        inputWaits = 0;
        afterName = nullptr;
        lockFaults = {};
        state::settings = state::Settings{};
        state::drawBusy = 0;
        input::MouseInit();
        std::memset(&sound::sound4, 0, sizeof sound::sound4);
        std::memset(&sound::sound5, 0, sizeof sound::sound5);
        std::memset(&scores::table, 0xEE, sizeof scores::table);  // LoadHiscores must set it all
        std::memset(vga, kBackground, sizeof vga);
    }
    void TearDown() override {
        fs::current_path(home);
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
    // A table already in "hiscore.dat", loaded as at start-up.
    void StartWith(const scores::HiscoreTable& t) {
        WriteBytes("hiscore.dat", TableBytes(t));
        scores::LoadHiscores();
    }
    // R1 and R2 at start-up; returned, the table another game saved since: THEM between them.
    scores::HiscoreTable StartWithTwoAndTheirs() {
        scores::HiscoreTable mine{};
        mine.entry[0] = Entry("R1", 1, 10);
        mine.entry[1] = Entry("R2", 1, 20);
        StartWith(mine);
        scores::HiscoreTable theirs = mine;
        theirs.entry[2] = theirs.entry[1];
        theirs.entry[1] = Entry("THEM", 2, 15);
        return theirs;
    }
    fs::path dir, home;
};

// Rows as the table screen writes them: name at character 4, level at 20, moves ending at 34.
const std::string kTitle = "              HiScore Table";
const std::string kHeader = "      Name        Level       Moves";
std::string Row(const std::string& name8, const std::string& level, const std::string& moves5) {
    return "    " + name8 + "        " + level + "         " + moves5;
}

TEST_F(Hiscore, FirstStartWithoutAFileTakesRankOneAndCreatesTheFile) {
    scores::LoadHiscores();
    waits = {"ANN\r", " "};
    scores::RecordResult(true, 999, 4);
    EXPECT_EQ(nextWait, 2u);  // the name was asked for, then the table waited on
    Bytes file = ReadBytes("hiscore.dat");
    ASSERT_EQ(file.size(), 2600u);
    Bytes expected(2600, 0);
    expected[0] = 3;
    std::memcpy(&expected[1], "ANN", 3);
    expected[256] = 4;
    expected[258] = 999 & 0xFF;
    expected[259] = 999 >> 8;
    EXPECT_EQ(file, expected);
    EXPECT_EQ(DirectoryNames(), kSaved);  // no temporary left

    std::string row = Row("ANN     ", "4", "  999");
    ASSERT_EQ(row.size(), 35u);
    EXPECT_TRUE(ShowsText(0, 16, kTitle));
    EXPECT_TRUE(ShowsText(0, 32, kHeader));
    EXPECT_TRUE(ShowsText(0, 48, row));
    EXPECT_TRUE(RowsUntouched(60, 186));  // no other row; the strip below holds the name
    EXPECT_TRUE(ShowsText(80, 187, "Your name:"));
    EXPECT_TRUE(ShowsText(168, 187, "ANN"));
}

struct LoadCase {
    const char* name;
    int size;
    bool loads;
};

class HiscoreLoad : public Hiscore, public ::testing::WithParamInterface<LoadCase> {};

// Whatever bytes a file of the right size holds load as they are and are saved back unchanged,
// the meaningless name bytes included; a short file gives an empty table.
TEST_P(HiscoreLoad, TakesTheFirst2600BytesOrNothing) {
    Bytes bytes(static_cast<std::size_t>(GetParam().size));
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    WriteBytes("hiscore.dat", bytes);
    scores::LoadHiscores();
    scores::SaveHiscores();
    Bytes expected = GetParam().loads ? Bytes(bytes.begin(), bytes.begin() + 2600) : Bytes(2600, 0);
    EXPECT_EQ(ReadBytes("hiscore.dat"), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HiscoreLoad,
                         ::testing::Values(LoadCase{"Empty", 0, false},
                                           LoadCase{"OneByteShort", 2599, false},
                                           LoadCase{"Exact", 2600, true},
                                           LoadCase{"LongerIsCutByTheSave", 3000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hiscore, AFileThatIsADirectoryGivesAnEmptyTable) {
    fs::create_directory("hiscore.dat");
    scores::LoadHiscores();
    EXPECT_EQ(scores::FindRank(32767), 1);
}

struct RankCase {
    const char* name;
    std::vector<std::pair<std::int16_t, std::int16_t>> table;  // (level, moves), rank 1 first
    std::int16_t moves;
    int rank;
};

class HiscoreRank : public Hiscore, public ::testing::WithParamInterface<RankCase> {};

TEST_P(HiscoreRank, FewestMovesFirstEqualGoesBelow) {
    scores::HiscoreTable t{};
    for (std::size_t i = 0; i < GetParam().table.size(); ++i)
        t.entry[i] = Entry("X", GetParam().table[i].first, GetParam().table[i].second);
    StartWith(t);
    EXPECT_EQ(scores::FindRank(GetParam().moves), GetParam().rank);
}

const std::vector<std::pair<std::int16_t, std::int16_t>> kFull = {
    {1, 10}, {1, 20}, {1, 30}, {1, 40}, {1, 50}, {1, 60}, {1, 70}, {1, 80}, {1, 90}, {1, 100}};

INSTANTIATE_TEST_SUITE_P(
    Cases, HiscoreRank,
    ::testing::Values(
        RankCase{"EmptyTableAnyMoves", {}, 32767, 1},
        RankCase{"EqualMovesGoBelow", {{1, 10}, {2, 20}, {3, 30}}, 20, 3},
        RankCase{"OneFewerGoesAbove", {{1, 10}, {2, 20}, {3, 30}}, 19, 2},
        RankCase{"MoreThanAllTakesTheFirstEmpty", {{1, 10}, {2, 20}, {3, 30}}, 31, 4},
        RankCase{"FullTableEqualToRankTenHasNoPlace", kFull, 100, 11},
        RankCase{"FullTableOneBetterThanRankTen", kFull, 99, 10},
        RankCase{"FullTableBestOfAll", kFull, 5, 1},
        RankCase{"LevelsAreNotComparedBelow", {{8, 40}}, 41, 2},
        RankCase{"LevelsAreNotComparedAbove", {{1, 41}}, 40, 1},
        // The search stops at an empty entry, whatever follows it.
        RankCase{"EmptyRankThreeCatchesWorseResults",
                 {{1, 10}, {1, 20}, {0, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
                 500, 3},
        RankCase{"MovesAreSigned", {{1, -5}, {1, 100}}, 0, 2},
        RankCase{"NegativeBeatsNegative", {{1, -5}, {1, 100}}, -6, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct InsertCase {
    const char* name;
    std::int16_t moves;
    std::vector<std::string> ranks;  // the file afterwards
};

class HiscoreInsert : public Hiscore, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(HiscoreInsert, NewEntryTakesItsRankAndTheRestMoveDown) {
    StartWith(FullTable());
    waits = {"NEW\r", " "};
    scores::RecordResult(true, GetParam().moves, 7);
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat")), GetParam().ranks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiscoreInsert,
    ::testing::Values(
        InsertCase{"BeatingOnlyRankTenReplacesIt", 95,
                   {"R1/1/10", "R2/1/20", "R3/1/30", "R4/1/40", "R5/1/50", "R6/1/60", "R7/1/70",
                    "R8/1/80", "R9/1/90", "NEW/7/95"}},
        InsertCase{"BeatingRankOneMovesNineDownAndDropsTen", 9,
                   {"NEW/7/9", "R1/1/10", "R2/1/20", "R3/1/30", "R4/1/40", "R5/1/50", "R6/1/60",
                    "R7/1/70", "R8/1/80", "R9/1/90"}},
        InsertCase{"EqualMovesGoBelow", 50,
                   {"R1/1/10", "R2/1/20", "R3/1/30", "R4/1/40", "R5/1/50", "NEW/7/50", "R6/1/60",
                    "R7/1/70", "R8/1/80", "R9/1/90"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An edited file: rank 3 empty, ranks 4-10 better than all. A worse result fills rank 3 and
// nothing moves; the screen then shows all ten rows.
TEST_F(Hiscore, EmptyRankThreeIsFilledWithoutMovingAnything) {
    scores::HiscoreTable t = FullTable();
    t.entry[2] = Entry("GONE", 0, 33);  // level 0: empty, whatever else it holds
    for (int i = 3; i < 10; ++i) t.entry[i].moves = 1;
    StartWith(t);
    waits = {"C\r", " "};
    scores::RecordResult(true, 500, 2);
    auto ranks = FileRanks(ReadBytes("hiscore.dat"));
    EXPECT_EQ(ranks, (std::vector<std::string>{"R1/1/10", "R2/1/20", "C/2/500", "R4/1/1", "R5/1/1",
                                               "R6/1/1", "R7/1/1", "R8/1/1", "R9/1/1", "R10/1/1"}));
    EXPECT_TRUE(ShowsText(0, 72, Row("C       ", "2", "  500")));
    EXPECT_TRUE(ShowsText(0, 156, Row("R10     ", "1", "    1")));
}

struct ShowCase {
    const char* name;
    bool solved;
    std::int16_t moves;
    std::uint8_t hiscoreAlways;
    bool shown;
};

class HiscoreNoPlace : public Hiscore, public ::testing::WithParamInterface<ShowCase> {};

// No entry: no name asked, the file untouched; the table comes up only with hiscoreAlways.
TEST_P(HiscoreNoPlace, ShowsTheUnchangedTableOnlyWhenAlwaysIsOn) {
    const ShowCase& c = GetParam();
    scores::HiscoreTable t = FullTable();
    if (!c.solved) t.entry[2].level = 0;  // rank 3 empty: its row stays blank, the others stay put
    StartWith(t);
    Bytes before = ReadBytes("hiscore.dat");
    state::settings.hiscoreAlways = c.hiscoreAlways;
    waits = {" "};
    scores::RecordResult(c.solved, c.moves, 1);
    EXPECT_EQ(ReadBytes("hiscore.dat"), before);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"hiscore.dat"});
    EXPECT_TRUE(RowsUntouched(187, 199));  // the strip was never taken for a name
    if (!c.shown) {
        EXPECT_EQ(inputWaits, 0);
        EXPECT_TRUE(ScreenUntouched());
        return;
    }
    EXPECT_EQ(nextWait, 1u);  // waited on until a key
    EXPECT_TRUE(ShowsText(0, 16, kTitle));
    EXPECT_TRUE(ShowsText(0, 60, Row("R2      ", "1", "   20")));
    if (c.solved)
        EXPECT_TRUE(ShowsText(0, 72, Row("R3      ", "1", "   30")));
    else
        EXPECT_TRUE(RowsUntouched(72, 83));
    EXPECT_TRUE(ShowsText(0, 84, Row("R4      ", "1", "   40")));
    EXPECT_TRUE(ShowsText(0, 156, Row("R10     ", "1", "  100")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiscoreNoPlace,
    ::testing::Values(ShowCase{"AbandonedWithAlwaysOff", false, 0, 0, false},
                      ShowCase{"AbandonedWithAlwaysOn", false, 0, 1, true},
                      ShowCase{"AbandonedWouldHaveRanked", false, 5, 1, true},
                      ShowCase{"SolvedWithoutAPlaceAlwaysOff", true, 100, 0, false},
                      ShowCase{"SolvedWithoutAPlaceAlwaysOn", true, 100, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A long name from an edited file is cut at the right edge, never wrapped into the next line.
TEST_F(Hiscore, RowWiderThanTheScreenIsClippedAtTheEdge) {
    scores::HiscoreTable t = FullTable();
    t.entry[0] = Entry(std::string(200, '\xDB'), 1, 10);  // full blocks
    StartWith(t);
    scores::ShowHiscores();
    EXPECT_EQ(Pixel(319, 48), 255);
    for (int y = 48; y <= 59; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(Pixel(x, y), kBackground) << x << "," << y;
    EXPECT_TRUE(ShowsText(0, 60, Row("R2      ", "1", "   20")));
}

// Read-only: the file keeps its old table, the new entry is shown, and it reaches the file with
// the next save that succeeds.
TEST_F(Hiscore, ReadOnlyFileIsLeftAsItIsAndTheEntryWaitsForTheNextSave) {
    StartWith(FullTable());
    Bytes before = ReadBytes("hiscore.dat");
    ::chmod("hiscore.dat", 0444);
    waits = {"FIRST\r", " "};
    scores::RecordResult(true, 5, 3);
    EXPECT_EQ(ReadBytes("hiscore.dat"), before);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"hiscore.dat"});
    EXPECT_TRUE(ShowsText(0, 48, Row("FIRST   ", "3", "    5")));
    EXPECT_EQ(headless::notices, std::vector<std::string>{NotSavedLine("hiscore.dat is read-only")});

    ::chmod("hiscore.dat", 0644);
    waits = {"NEXT\r", " "};
    nextWait = 0;
    headless::notices.clear();
    scores::RecordResult(true, 6, 4);
    EXPECT_TRUE(headless::notices.empty());
    auto ranks = FileRanks(ReadBytes("hiscore.dat"));
    ASSERT_EQ(ranks.size(), 10u);
    EXPECT_EQ(ranks[0], "FIRST/3/5");
    EXPECT_EQ(ranks[1], "NEXT/4/6");
    EXPECT_EQ(ranks[9], "R8/1/80");
}

TEST_F(Hiscore, ADirectoryNamedHiscoreDatIsLeftAsItIs) {
    fs::create_directory("hiscore.dat");
    scores::table = FullTable();
    scores::SaveHiscores();
    EXPECT_TRUE(fs::is_directory("hiscore.dat"));
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"hiscore.dat"});
    EXPECT_TRUE(Said(NotSavedLine("hiscore.dat is a directory")));
}

// A player who may not write the directory: nothing can be created, the old file stays.
TEST_F(Hiscore, SaveInADirectoryThePlayerCannotWriteFailsSilently) {
    StartWith(FullTable());
    Bytes before = ReadBytes("hiscore.dat");
    ::chmod(".", 0555);
    int code = InChild([] {
        if (::geteuid() == 0 && ::setuid(65534) != 0) return 2;  // root ignores modes: drop it
        scores::table.entry[0] = Entry("NEW", 1, 1);
        scores::SaveHiscores();
        return Said(NotSavedLine("hiscore.dat is read-only")) ? 0 : 3;
    });
    ::chmod(".", 0700);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadBytes("hiscore.dat"), before);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"hiscore.dat"});
}

// A disk that fills up midway (a file-size limit stands in for it): the write comes up short,
// the temporary file is removed and the old table stays whole.
TEST_F(Hiscore, FullDiskLeavesTheOldFileAndNoTemporary) {
    StartWith(FullTable());
    Bytes before = ReadBytes("hiscore.dat");
    int code = InChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        scores::table.entry[0] = Entry("NEW", 1, 1);
        scores::SaveHiscores();
        return Said(NotSavedLine("the new table cannot be written beside hiscore.dat: File too large")) ? 0 : 3;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadBytes("hiscore.dat"), before);
    EXPECT_EQ(DirectoryNames(), kSaved);
}

// A save killed at any moment leaves "hiscore.dat" whole: the old table or the new one. The
// child kills itself as it enters its n-th call into the PC, for every n over three saves, so
// every step of a save is cut short once, however busy the machine is.
TEST_F(Hiscore, SaveKilledAtEachOfItsStepsNeverLeavesAShortOrMixedFile) {
    scores::HiscoreTable a = FullTable(), b = FullTable();
    for (auto& e : b.entry) std::memset(e.name, 'B', sizeof e.name);
    for (auto& e : b.entry) e.moves = static_cast<std::int16_t>(e.moves + 1);
    const Bytes bytesA = TableBytes(a), bytesB = TableBytes(b);
    scores::LoadHiscores();  // no file yet: nothing read, nothing entered
    scores::table = a;
    scores::SaveHiscores();
    std::int64_t start = headless::Now();
    scores::SaveHiscores();
    const std::int64_t save = headless::Now() - start;  // one save's calls, in virtual time
    const std::int64_t step = std::max<std::int64_t>(headless::kCallCostNs, save / 50);
    ASSERT_GT(save, 0);
    int sawA = 0, sawB = 0;
    for (std::int64_t at = 0; at < 3 * save; at += step) {
        pid_t pid = ::fork();
        if (pid == 0) {
            headless::SetTimeLimit(headless::Now() + at, [] { ::raise(SIGKILL); });
            for (int i = 0; i < 10; ++i) {
                scores::table = (i % 2 == 0) ? b : a;
                scores::SaveHiscores();
            }
            ::_exit(0);  // never killed: the parent says so
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "at " << at;
        Bytes now = ReadBytes("hiscore.dat");
        ASSERT_TRUE(now == bytesA || now == bytesB) << "killed at " << at << ": " << now.size();
        (now == bytesA ? sawA : sawB)++;
    }
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

// ---- Saves that nothing can redirect, and that lose nothing ----------------------------------

bool IsTemporary(const std::string& n) {
    return n.size() == 12 && n[0] == '~' && n.compare(8, 4, ".TMP") == 0;
}

bool NoTemporaryIn(const fs::path& d) {
    for (const auto& e : fs::directory_iterator(d))
        if (IsTemporary(e.path().filename().string())) return false;
    return true;
}

// Runs `body` as an ordinary player. Root may read and write whatever it likes, so as root the
// test's directory is given to "nobody" and the body runs as that user.
int AsPlayer(const std::function<int()>& body) {
    if (::geteuid() == 0) {
        ::lchown(".", 65534, 65534);
        for (const auto& e : fs::recursive_directory_iterator("."))
            ::lchown(e.path().c_str(), 65534, 65534);
    }
    return InChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 2;
        return body();
    });
}

const std::string kNewRow = Row("NEW     ", "3", "    5");

// Solves with 5 moves on level 3 as "NEW": rank 1 of any table below.
void EnterNew() {
    waits = {"NEW\r", " "};
    nextWait = 0;
    scores::RecordResult(true, 5, 3);
}

struct PlantCase {
    const char* name;
    const char* planted;  // the name in the game directory that leads to the other file
    int tableSize;        // of a plain "hiscore.dat" beside it; -1 for none
    bool saves;
    bool othersLink;      // the link belongs to somebody else (root alone can plant one)
};

class HiscorePlanted : public Hiscore, public ::testing::WithParamInterface<PlantCase> {};

// Every name a save writes, and the table's own, as a link to a file elsewhere: the other file
// comes through the save untouched and every link stays as it was.
TEST_P(HiscorePlanted, LinksNobodyMayFollowAreNeverWrittenThrough) {
    const PlantCase& c = GetParam();
    if (c.othersLink && ::geteuid() != 0) GTEST_SKIP() << "only root can plant a link of another user's";
    fs::create_directory("elsewhere");
    const Bytes otherBytes(100, 'o');
    WriteBytes("elsewhere/other", otherBytes);
    fs::path target = dir / "elsewhere" / (std::string(c.planted) == "hiscore.dat" && !c.othersLink ? "none" : "other");
    Bytes table = TableBytes(FullTable());
    table.resize(c.tableSize < 0 ? 0 : static_cast<std::size_t>(c.tableSize));
    if (c.tableSize >= 0) WriteBytes("hiscore.dat", table);
    fs::create_symlink(target, c.planted);
    if (c.othersLink) ::lchown(c.planted, 65534, 65534);
    scores::LoadHiscores();
    EnterNew();
    EXPECT_EQ(ReadBytes(dir / "elsewhere/other"), otherBytes);
    EXPECT_FALSE(fs::exists(dir / "elsewhere/none"));
    EXPECT_EQ(fs::read_symlink(c.planted), target);
    EXPECT_TRUE(ShowsText(0, 48, kNewRow));
    Bytes now = ReadBytes("hiscore.dat");
    if (c.saves) {
        ASSERT_EQ(FileRanks(now).size(), 10u);
        EXPECT_EQ(FileRanks(now)[0], "NEW/3/5");
        EXPECT_TRUE(headless::notices.empty());
    } else {
        if (c.tableSize >= 0) {
            EXPECT_EQ(now, table);
        }
        EXPECT_EQ(headless::notices, std::vector<std::string>{NotSavedLine("hiscore.dat is read-only")});
    }
    EXPECT_TRUE(NoTemporaryIn(".") && NoTemporaryIn("elsewhere"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiscorePlanted,
    ::testing::Values(PlantCase{"OldTemporaryName", "hiscore.tmp", 2600, true, false},
                      PlantCase{"DamagedCopyName", "hiscore.bad", 2599, true, false},
                      PlantCase{"TableLinkLeadingNowhere", "hiscore.dat", -1, false, false},
                      PlantCase{"TableLinkOfAnotherUser", "hiscore.dat", -1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A table shared through the player's own link: the link stays, its target takes the new
// table with its mode, and the lock and the temporary go beside the target.
TEST_F(Hiscore, OwnLinkStaysALinkAndItsTargetTakesTheTable) {
    fs::create_directory("shared");
    WriteBytes("shared/scores", TableBytes(FullTable()));
    ::chmod("shared/scores", 0664);
    fs::create_symlink("shared/scores", "hiscore.dat");  // relative to the link's directory
    scores::LoadHiscores();
    EnterNew();
    EXPECT_EQ(fs::read_symlink("hiscore.dat"), "shared/scores");
    auto ranks = FileRanks(ReadBytes("shared/scores"));
    ASSERT_EQ(ranks.size(), 10u);
    EXPECT_EQ(ranks[0], "NEW/3/5");
    EXPECT_EQ(ranks[9], "R9/1/90");
    EXPECT_EQ(fs::status("shared/scores").permissions(), static_cast<fs::perms>(0664));
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"hiscore.dat", "shared"}));
    EXPECT_TRUE(fs::exists("shared/hiscore.lck"));
    EXPECT_TRUE(NoTemporaryIn("shared"));
}

struct ModeCase {
    const char* name;
    int oldMode;  // -1: no file before
    mode_t umask;
    int mode;     // of the saved file
    int lockMode; // of its lock file: read and write for those who may write the table, no more
};

class HiscoreMode : public Hiscore, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(HiscoreMode, SavedFileKeepsTheOldModeOrFollowsTheUmask) {
    const ModeCase& c = GetParam();
    if (c.oldMode >= 0) {
        WriteBytes("hiscore.dat", TableBytes(FullTable()));
        ::chmod("hiscore.dat", static_cast<mode_t>(c.oldMode));
    }
    WriteBytes("hiscore.lck", {});  // as an older game left it, for anyone to read and so to lock
    ::chmod("hiscore.lck", 0644);
    mode_t before = ::umask(c.umask);
    scores::LoadHiscores();
    EnterNew();
    ::umask(before);
    struct stat st;
    ASSERT_EQ(::stat("hiscore.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(c.mode));
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat"))[0], "NEW/3/5");
    ASSERT_EQ(::stat("hiscore.lck", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(c.lockMode));
}

INSTANTIATE_TEST_SUITE_P(Cases, HiscoreMode,
                         ::testing::Values(ModeCase{"GroupWritableStaysSo", 0664, 022, 0664, 0660},
                                           ModeCase{"PrivateStaysPrivate", 0600, 022, 0600, 0600},
                                           ModeCase{"OthersMayReadOnly", 0644, 022, 0644, 0600},
                                           ModeCase{"NewFileFollowsTheUmask", -1, 027, 0640, 0600},
                                           ModeCase{"NewFileWithAGroupUmask", -1, 002, 0664, 0660}),
                         [](const auto& info) { return std::string(info.param.name); });

// A table the player may not read, and one whose directory the player may not write, are left
// as they are; the entry is shown all the same.
TEST_F(Hiscore, TablesThePlayerMayNotReadOrReplaceAreLeftAlone) {
    const Bytes full = TableBytes(FullTable());
    WriteBytes("hiscore.dat", full);
    ::chmod("hiscore.dat", 0200);
    fs::create_directory("locked");
    WriteBytes("locked/scores", full);
    fs::create_directory("player");
    fs::create_symlink(dir / "locked/scores", "player/hiscore.dat");
    for (const char* game : {".", "player"}) {
        const std::string locked = (dir / "locked/scores").string();
        int code = AsPlayer([game, &locked] {
            if (::chdir(game) != 0) return 5;
            if (std::string(game) != ".") ::chmod("../locked", 0555);
            scores::LoadHiscores();
            EnterNew();
            if (!Said(NotSavedLine(std::string(game) == "." ? "hiscore.dat cannot be read: Permission denied"
                                                             : locked + " is read-only")))
                return 3;
            return ShowsText(0, 48, kNewRow) ? 0 : 4;
        });
        EXPECT_EQ(code, 0) << game;
    }
    ::chmod("locked", 0755);
    ::chmod("hiscore.dat", 0600);
    EXPECT_EQ(ReadBytes("hiscore.dat"), full);
    EXPECT_EQ(ReadBytes("locked/scores"), full);
    EXPECT_TRUE(fs::is_symlink("player/hiscore.dat"));
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"hiscore.dat", "hiscore.lck", "locked", "player"}));
}

struct DamageCase {
    const char* name;
    int size;
    std::vector<std::string> existing;  // damaged tables kept before
    const char* keptAs;                 // "" when nothing is kept
    mode_t mode = 0644;                 // the damaged file's, which its copy keeps
};

class HiscoreDamaged : public Hiscore, public ::testing::WithParamInterface<DamageCase> {};

// A table of any size but 2600 bytes is kept whole under the first free name, with its own
// permission bits, before the save replaces it; an empty file holds nothing to keep. A shorter
// one reads as empty, a longer one as its first 2600 bytes.
TEST_P(HiscoreDamaged, IsKeptWholeUnderTheFirstFreeNameBeforeTheSave) {
    const DamageCase& c = GetParam();
    Bytes damaged = TableBytes(FullTable());
    for (std::size_t i = damaged.size(); i < static_cast<std::size_t>(c.size); ++i)
        damaged.push_back(static_cast<std::uint8_t>(i * 7));
    damaged.resize(static_cast<std::size_t>(c.size));
    WriteBytes("hiscore.dat", damaged);
    ::chmod("hiscore.dat", c.mode);
    for (const auto& name : c.existing) WriteBytes(name, Bytes(7, 'k'));
    mode_t umask = ::umask(0);  // the copy's bits are the damaged file's, whatever the umask
    scores::LoadHiscores();
    EXPECT_EQ(scores::FindRank(32767), c.size > 2600 ? 11 : 1);  // a longer one loads as full
    EnterNew();
    ::umask(umask);
    EXPECT_TRUE(headless::notices.empty());
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat"))[0], "NEW/3/5");
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat"))[1], c.size > 2600 ? "R1/1/10" : "-");
    for (const auto& name : c.existing) EXPECT_EQ(ReadBytes(name), Bytes(7, 'k')) << name;
    std::vector<std::string> names = kSaved;
    names.insert(names.end(), c.existing.begin(), c.existing.end());
    if (*c.keptAs) {
        EXPECT_EQ(ReadBytes(c.keptAs), damaged);
        struct stat st;
        ASSERT_EQ(::stat(c.keptAs, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        names.push_back(c.keptAs);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(DirectoryNames(), names);
    waits = {"TWO\r", " "};
    nextWait = 0;
    scores::RecordResult(true, 6, 3);  // the file is whole now: nothing more is kept
    EXPECT_EQ(DirectoryNames(), names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiscoreDamaged,
    ::testing::Values(DamageCase{"NineWholeEntries", 2599, {}, "hiscore.bad"},
                      DamageCase{"OneByteBesideTwoKept", 1, {"hiscore.bad", "hiscore.bad.1"}, "hiscore.bad.2"},
                      DamageCase{"EmptyKeepsNothing", 0, {}, ""},
                      DamageCase{"PrivateStaysPrivate", 2000, {}, "hiscore.bad", 0600},
                      DamageCase{"OneByteLonger", 2601, {}, "hiscore.bad", 0640},
                      DamageCase{"TwiceAsLong", 5200, {}, "hiscore.bad"},
                      DamageCase{"LongerThanOneRead", 70000, {}, "hiscore.bad", 0600}),
    [](const auto& info) { return std::string(info.param.name); });

// Another game saves between this one's start and its result: the file's table, with this
// game's result placed in it (below the other's equal one), is saved and shown.
TEST_F(Hiscore, AnotherGamesSaveIsKeptAndThisResultPlacedInIt) {
    WriteBytes("hiscore.dat", TableBytes(StartWithTwoAndTheirs()));
    waits = {"US\r", " "};
    scores::RecordResult(true, 15, 4);
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat")),
              (std::vector<std::string>{"R1/1/10", "THEM/2/15", "US/4/15", "R2/1/20", "-", "-", "-", "-", "-", "-"}));
    EXPECT_TRUE(ShowsText(0, 60, Row("THEM    ", "2", "   15")));
    EXPECT_TRUE(ShowsText(0, 72, Row("US      ", "4", "   15")));
    EXPECT_TRUE(ShowsText(0, 84, Row("R2      ", "1", "   20")));
}

// The other game filled the table with better results: this one's no longer ranks, is not
// saved, and the table shown is the file's.
TEST_F(Hiscore, AResultThatNoLongerRanksIsNotSaved) {
    StartWith(FullTable());
    scores::HiscoreTable better = FullTable();
    for (int i = 0; i < 10; ++i) better.entry[i].moves = static_cast<std::int16_t>(i + 1);
    WriteBytes("hiscore.dat", TableBytes(better));
    waits = {"LATE\r", " "};
    scores::RecordResult(true, 95, 2);  // rank 10 of the table read at start-up
    EXPECT_EQ(ReadBytes("hiscore.dat"), TableBytes(better));
    EXPECT_TRUE(ShowsText(0, 156, Row("R10     ", "1", "   10")));
}

// A loaded table's entries go in as results do, each once: a name that ranks is placed with
// the rows below moved down; one already there byte for byte (a second copy counting as its
// own entry) stays single; one that no longer ranks, or an empty entry, is left out.
TEST(HiscorePlace, LoadedEntriesArePlacedAsResultsAndNoneTwice) {
    using Ranks = std::vector<std::string>;
    auto ranks = [](const scores::HiscoreTable& t) { return FileRanks(TableBytes(t)); };
    scores::HiscoreTable mine{};
    mine.entry[0] = Entry("A", 1, 10);
    mine.entry[1] = Entry("B", 2, 30);
    scores::HiscoreTable theirs{};
    theirs.entry[0] = Entry("A", 1, 10);   // the same entry: left out
    theirs.entry[1] = Entry("C", 3, 20);   // between A and B
    theirs.entry[2] = Entry("D", 4, 30);   // equal to B: below it
    theirs.entry[3] = Entry("C", 3, 20);   // a second C: a result of its own
    theirs.entry[5] = Entry("E", 1, 5);    // after an empty entry: still read
    scores::HiscoreTable t = mine;
    scores::Placed p = scores::PlaceEntries(t, theirs);
    EXPECT_EQ(ranks(t), (Ranks{"E/1/5", "A/1/10", "C/3/20", "C/3/20", "B/2/30", "D/4/30", "-", "-", "-", "-"}));
    EXPECT_EQ(p.placed, 4);
    EXPECT_EQ(p.present, 1);
    EXPECT_EQ(p.unranked, 0);

    scores::HiscoreTable again = t;  // the table loaded into itself: nothing changes
    p = scores::PlaceEntries(again, t);
    EXPECT_EQ(TableBytes(again), TableBytes(t));
    EXPECT_EQ(p.placed, 0);
    EXPECT_EQ(p.present, 6);

    scores::HiscoreTable full = FullTable(), late{};
    late.entry[0] = Entry("LATE", 1, 100);  // equal to rank 10: no place
    late.entry[1] = Entry("GOOD", 1, 1);
    late.entry[2] = Entry("Z", 0, 1);       // level 0: an empty entry, whatever it holds
    p = scores::PlaceEntries(full, late);
    EXPECT_EQ(ranks(full).front(), "GOOD/1/1");
    EXPECT_EQ(ranks(full).back(), "R9/1/90");
    EXPECT_EQ(p.placed, 1);
    EXPECT_EQ(p.unranked, 1);

    scores::HiscoreTable trailing = mine, other = mine;
    other.entry[0].name[5] = 'x';  // bytes after the name differ: not the same entry
    p = scores::PlaceEntries(trailing, other);
    EXPECT_EQ(p.placed, 1);
    EXPECT_EQ(p.present, 1);
}

// An import reads the file under the lock every save takes (another game's save since is
// kept), writes only when something was placed, and what a failed one could not save is said
// as the loaded scores' loss, not a result's.
TEST_F(Hiscore, AnImportPlacesIntoTheFileUnderTheSavesLock) {
    WriteBytes("hiscore.dat", TableBytes(StartWithTwoAndTheirs()));
    scores::HiscoreTable loaded{};
    loaded.entry[0] = Entry("NEW", 5, 12);
    loaded.entry[1] = Entry("R1", 1, 10);
    scores::Placed p;
    ASSERT_TRUE(scores::ImportHiscores(loaded, p));
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat")),
              (std::vector<std::string>{"R1/1/10", "NEW/5/12", "THEM/2/15", "R2/1/20", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(DirectoryNames(), kSaved);
    EXPECT_EQ(p.placed, 1);
    EXPECT_EQ(p.present, 1);
    EXPECT_EQ(TableBytes(scores::table), ReadBytes("hiscore.dat"));

    struct stat before {};
    ASSERT_EQ(::stat("hiscore.dat", &before), 0);
    ASSERT_TRUE(scores::ImportHiscores(loaded, p));  // again: all there, the file untouched
    struct stat after {};
    ASSERT_EQ(::stat("hiscore.dat", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(p.placed, 0);
    EXPECT_EQ(p.present, 2);

    int held = ::open("hiscore.lck", O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    loaded.entry[2] = Entry("MORE", 1, 1);
    const Bytes kept = ReadBytes("hiscore.dat");
    EXPECT_FALSE(scores::ImportHiscores(loaded, p));
    ::close(held);
    EXPECT_EQ(ReadBytes("hiscore.dat"), kept);
    EXPECT_TRUE(Said("tessarin: the loaded scores could not be saved: another game held hiscore.lck for 5 s"));
}

// Another game holds the lock: the save gives up after 5 s of the host's time, the entry shown
// and kept; meanwhile the other game saved, and the next save puts both of this game's results
// into its table, oldest first.
TEST_F(Hiscore, SaveWaitsFiveSecondsForTheLockThenKeepsItsResultsForTheNext) {
    StartWith(FullTable());
    const Bytes before = ReadBytes("hiscore.dat");
    int held = ::open("hiscore.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto start = std::chrono::steady_clock::now();
    waits = {"FIRST\r", " "};
    scores::RecordResult(true, 25, 3);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 5.0);
    EXPECT_LT(waited, 60.0);
    EXPECT_EQ(ReadBytes("hiscore.dat"), before);
    EXPECT_TRUE(ShowsText(0, 72, Row("FIRST   ", "3", "   25")));
    EXPECT_EQ(headless::notices, std::vector<std::string>{NotSavedLine("another game held hiscore.lck for 5 s")});

    scores::HiscoreTable theirs = FullTable();
    theirs.entry[0] = Entry("THEM", 8, 1);
    WriteBytes("hiscore.dat", TableBytes(theirs));
    ::close(held);
    waits = {"NEXT\r", " "};
    nextWait = 0;
    scores::RecordResult(true, 25, 4);
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat")),
              (std::vector<std::string>{"THEM/8/1", "R2/1/20", "FIRST/3/25", "NEXT/4/25", "R3/1/30",
                                        "R4/1/40", "R5/1/50", "R6/1/60", "R7/1/70", "R8/1/80"}));
}

namespace {

// A host store (the browser's IndexedDB) as the save sees it: what it holds, what it was asked.
struct Store {
    Bytes table;  // "hiscore.dat" as the store holds it; empty: none
    bool keeps = true, locks = true;
    std::vector<std::string> calls;
};
Store store;

bool StoreLock(unsigned waitMs) {
    store.calls.push_back("lock " + std::to_string(waitMs));
    if (store.locks && !store.table.empty()) WriteBytes("hiscore.dat", store.table);  // read back
    return store.locks;
}
void StoreUnlock() { store.calls.push_back("unlock"); }
bool StoreKeep() {
    store.calls.push_back(store.keeps ? "keep" : "keep failed");
    if (store.keeps) store.table = ReadBytes("hiscore.dat");
    return store.keeps;
}

}  // namespace

// Where the files live in a store of the host's: the save takes the store's lock with its own
// (no longer than its own 5 s), merges into the table the store reads back under it (another
// tab's save), and lets the lock go only once the store keeps the new table. A save the store
// did not keep counts as failed: the next one puts its result in again. A store that cannot be
// locked changes nothing.
TEST_F(Hiscore, AHostStoreIsLockedAndReadBackAroundEverySaveAndKeepsItBeforeTheLockGoes) {
    store = Store{TableBytes(StartWithTwoAndTheirs()), true, true, {}};
    backend.lockFiles = StoreLock;
    backend.unlockFiles = StoreUnlock;
    backend.keepFiles = StoreKeep;

    waits = {"US\r", " "};
    scores::RecordResult(true, 15, 4);
    const std::vector<std::string> merged = {"R1/1/10", "THEM/2/15", "US/4/15", "R2/1/20", "-",
                                             "-", "-", "-", "-", "-"};
    EXPECT_EQ(FileRanks(store.table), merged);
    EXPECT_EQ(store.calls, (std::vector<std::string>{"lock 5000", "keep", "unlock"}));

    store.keeps = false;
    store.calls.clear();
    std::memset(vga, kBackground, sizeof vga);
    waits = {"LOST\r", " "};
    nextWait = 0;
    scores::RecordResult(true, 12, 3);
    EXPECT_EQ(FileRanks(store.table), merged);
    EXPECT_EQ(store.calls, (std::vector<std::string>{"lock 5000", "keep failed", "unlock"}));
    EXPECT_TRUE(ShowsText(0, 60, Row("LOST    ", "3", "   12")));
    EXPECT_TRUE(Said(NotSavedLine("hiscore.dat cannot be replaced: the browser did not store it")));

    store.keeps = true;
    waits = {"LAST\r", " "};
    nextWait = 0;
    scores::RecordResult(true, 30, 5);
    EXPECT_EQ(FileRanks(store.table),
              (std::vector<std::string>{"R1/1/10", "LOST/3/12", "THEM/2/15", "US/4/15", "R2/1/20",
                                        "LAST/5/30", "-", "-", "-", "-"}));

    const Bytes kept = store.table;
    store.locks = false;
    store.calls.clear();
    waits = {"NONE\r", " "};
    nextWait = 0;
    scores::RecordResult(true, 40, 6);
    EXPECT_EQ(store.calls, (std::vector<std::string>{"lock 5000"}));
    EXPECT_EQ(ReadBytes("hiscore.dat"), kept);
    EXPECT_TRUE(Said(NotSavedLine("hiscore.lck cannot be locked: the browser's store was not had within 5 s")));
}

// A killed save leaves its temporary file: the next save removes the player's own that nobody
// has touched for a minute and no live program holds, and nothing else.
TEST_F(Hiscore, LeftoverTemporariesOfKilledSavesGoAndNothingElse) {
    StartWith(FullTable());
    auto make = [](const char* name, bool old) {
        WriteBytes(name, Bytes(3, 't'));
        if (!old) return;
        timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
        ::utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW);
    };
    make("~0LDSAVE.TMP", true);
    make("~FRESH00.TMP", false);
    make("hiscore.tmp", true);   // the player's own, whatever its name says
    make("~0ld.TMP", true);      // not of the save's naming
    make("~HELD000.TMP", true);  // a save that stands still between its write and its rename
    int held = ::open("~HELD000.TMP", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    fs::create_directory("~DIRECT0.TMP");
    std::vector<std::string> stay = {"hiscore.tmp", "~0ld.TMP", "~DIRECT0.TMP", "~FRESH00.TMP", "~HELD000.TMP"};
    if (::geteuid() == 0) {
        make("~OTHERS0.TMP", true);
        ::lchown("~OTHERS0.TMP", 65534, 65534);
        stay.push_back("~OTHERS0.TMP");
    }
    scores::table.entry[0] = Entry("NEW", 1, 1);
    scores::SaveHiscores();
    ::close(held);
    stay.insert(stay.end(), kSaved.begin(), kSaved.end());
    std::sort(stay.begin(), stay.end());
    EXPECT_EQ(DirectoryNames(), stay);
}

// ---- A hostile directory: links swapped in, locks planted or pulled away --------------------

constexpr uid_t kPlayer = 65534, kOther = 65533;

// Everything here becomes the player's, but `others`, which another user put there.
void GiveToPlayer(const std::vector<std::string>& others) {
    ::lchown(".", kPlayer, kPlayer);
    for (const auto& e : fs::recursive_directory_iterator("."))
        ::lchown(e.path().c_str(), kPlayer, kPlayer);
    for (const auto& name : others) ::lchown(name.c_str(), kOther, kOther);
}

bool BecomePlayer() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kPlayer) == 0 && ::setuid(kPlayer) == 0;
}

// A private file of the player's, for a planted link to lead to.
const Bytes kSecret = [] {
    Bytes b(300);
    std::mt19937 random(99);
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    return b;
}();

void MakeSecret() {
    fs::create_directory("private");
    WriteBytes("private/secret", kSecret);
    ::chmod("private/secret", 0600);
    ::chmod("private", 0700);
}

// The secret is as it was, and no other file under `where` holds a run of its bytes.
bool SecretKept(const fs::path& where) {
    struct stat st;
    if (ReadBytes(where / "private/secret") != kSecret || ::stat((where / "private/secret").c_str(), &st) != 0 ||
        (st.st_mode & 0777) != 0600)
        return false;
    for (const auto& e : fs::recursive_directory_iterator(where)) {
        if (e.is_symlink() || !e.is_regular_file() || e.path() == where / "private/secret") continue;
        Bytes b = ReadBytes(e.path());
        if (std::search(b.begin(), b.end(), kSecret.begin(), kSecret.begin() + 32) != b.end()) return false;
    }
    return true;
}

// Until process `pid` holds `name` open, or ten seconds have passed.
bool WaitUntilItHolds(pid_t pid, const std::string& name) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fds, ec)) {
            std::string target = fs::read_symlink(e.path(), ec).string();
            if (target.size() >= name.size() + 1 && target.compare(target.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
                return true;
        }
        timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

int ExitCodeOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Another user who may write the game directory swaps "hiscore.dat" for a link to a private
// file of the player's while the save waits for its lock, and lets the lock go (root holds it
// for that user: only the player may open the lock file now). The save looks at the table under
// the lock, finds the link, reads nothing through it and leaves the table as read-only.
TEST_F(Hiscore, ALinkSwappedInWhileTheSaveWaitsIsNeverReadThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs another user to plant the link";
    constexpr int kTries = 5;
    int leaked = 0, silent = 0;
    for (int i = 0; i < kTries; ++i) {
        fs::path game = dir / ("try" + std::to_string(i));
        fs::create_directory(game);
        fs::current_path(game);
        MakeSecret();
        WriteBytes("hiscore.dat", TableBytes(FullTable()));
        WriteBytes("hiscore.lck", {});
        ::chmod("hiscore.lck", 0600);
        fs::create_symlink(game / "private/secret", "planted");
        ::chmod(".", 0777);
        GiveToPlayer({"planted"});
        int held = ::open("hiscore.lck", O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(held);  // the other user's: its lock is not the player's to keep
            if (!BecomePlayer()) ::_exit(2);
            scores::LoadHiscores();
            EnterNew();
            ::_exit(Said(NotSavedLine("hiscore.dat is read-only")) && ShowsText(0, 48, kNewRow) ? 0 : 3);
        }
        bool waiting = WaitUntilItHolds(pid, "hiscore.lck");
        ::rename("planted", "hiscore.dat");
        ::close(held);
        int code = ExitCodeOf(pid);
        ASSERT_TRUE(waiting) << "the save never opened its lock file";
        leaked += !SecretKept(game) || fs::exists("hiscore.bad") || !fs::is_symlink("hiscore.dat");
        silent += code != 0;
        fs::current_path(dir);
    }
    std::cout << "raced link: " << kTries << " tries, " << leaked << " leaked, " << silent << " not said\n";
    EXPECT_EQ(leaked, 0);
    EXPECT_EQ(silent, 0);
}

// The same swap made at every moment of a save, as the player's game enters each of its calls
// into the PC in turn: whenever it comes, nothing of the private file reaches a file the game
// writes, and the result is either kept or said not to be.
TEST_F(Hiscore, ALinkSwappedInAtAnyStepOfTheSaveIsNeverReadThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs another user to plant the link";
    MakeSecret();
    StartWith(FullTable());
    scores::table.entry[0] = Entry("NEW", 3, 5);
    std::int64_t start = headless::Now();
    scores::SaveHiscores();
    const std::int64_t save = headless::Now() - start;
    int leaked = 0, silent = 0, kept = 0, said = 0;
    for (std::int64_t at = 0; at < save + 20 * headless::kCallCostNs; at += headless::kCallCostNs) {
        WriteBytes("hiscore.dat", TableBytes(FullTable()));
        fs::remove("planted");
        fs::create_symlink(dir / "private/secret", "planted");
        GiveToPlayer({"planted"});
        pid_t pid = ::fork();
        if (pid == 0) {
            if (!BecomePlayer()) ::_exit(4);
            scores::LoadHiscores();
            scores::table.entry[0] = Entry("NEW", 3, 5);
            headless::SetTimeLimit(headless::Now() + at, [] {
                headless::SetTimeLimit(INT64_MAX, nullptr);
                ::rename("planted", "hiscore.dat");
            });
            scores::SaveHiscores();
            if (headless::notices.empty()) ::_exit(0);
            ::_exit(headless::notices[0].rfind(NotSavedLine(""), 0) == 0 ? 1 : 2);
        }
        int code = ExitCodeOf(pid);
        leaked += !SecretKept(dir) || fs::exists("hiscore.bad");
        silent += code > 1;
        (code == 0 ? kept : said) += code <= 1;
        fs::remove("hiscore.dat");
    }
    std::cout << "swap at every step: " << kept + said + silent << " moments, " << kept << " kept, "
              << said << " said not kept, " << leaked << " leaked\n";
    EXPECT_EQ(leaked, 0);
    EXPECT_EQ(silent, 0);
    EXPECT_GT(kept, 0);
    EXPECT_GT(said, 0);
    EXPECT_TRUE(NoTemporaryIn("."));
}

enum class Planted { kLinkToAFile, kLinkLeadingNowhere, kNamedPipe, kDirectory, kOthersPrivateFile, kOthersFileHeld };

struct LockPlantCase {
    const char* name;
    Planted planted;
    const char* said;  // the host's line
};

class HiscoreLockPlanted : public Hiscore, public ::testing::WithParamInterface<LockPlantCase> {};

// Whatever stands by the lock's name that is no lock file of the game's never switches saving
// off, nor holds the save up: it is replaced by a new lock file, or where it cannot be (a
// directory), the table is saved without the lock. Either way a line says so.
TEST_P(HiscoreLockPlanted, NeverSwitchesSavingOffAndIsSaid) {
    const LockPlantCase& c = GetParam();
    bool others = c.planted == Planted::kOthersPrivateFile || c.planted == Planted::kOthersFileHeld;
    if (others && ::geteuid() != 0) GTEST_SKIP() << "only root can plant another user's file";
    StartWith(FullTable());
    fs::create_directory("elsewhere");
    WriteBytes("elsewhere/other", Bytes(100, 'o'));
    int held = -1;
    switch (c.planted) {
        case Planted::kLinkToAFile: fs::create_symlink(dir / "elsewhere/other", "hiscore.lck"); break;
        case Planted::kLinkLeadingNowhere: fs::create_symlink(dir / "elsewhere/none", "hiscore.lck"); break;
        case Planted::kNamedPipe: ::mkfifo("hiscore.lck", 0644); break;
        case Planted::kDirectory:
            fs::create_directory("hiscore.lck");
            WriteBytes("hiscore.lck/inside", Bytes(3, 'i'));
            break;
        case Planted::kOthersPrivateFile:
        case Planted::kOthersFileHeld:
            WriteBytes("hiscore.lck", {});
            ::chmod("hiscore.lck", c.planted == Planted::kOthersFileHeld ? 0666 : 0600);
            ::lchown("hiscore.lck", kOther, kOther);
            if (c.planted == Planted::kOthersFileHeld) {
                held = ::open("hiscore.lck", O_RDWR | O_CLOEXEC);
                ASSERT_EQ(::flock(held, LOCK_EX), 0);
            }
            break;
    }
    EnterNew();  // a held planted file, waited on, would have kept it out and said so
    if (held >= 0) ::close(held);
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat"))[0], "NEW/3/5");
    EXPECT_TRUE(ShowsText(0, 48, kNewRow));
    EXPECT_EQ(headless::notices, std::vector<std::string>{std::string("tessarin: ") + c.said});
    EXPECT_EQ(ReadBytes("elsewhere/other"), Bytes(100, 'o'));
    EXPECT_FALSE(fs::exists("elsewhere/none"));
    if (c.planted == Planted::kDirectory) {
        EXPECT_EQ(ReadBytes("hiscore.lck/inside"), Bytes(3, 'i'));
    } else {
        struct stat st;
        ASSERT_EQ(::lstat("hiscore.lck", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the table's writers may open its lock";
    }
    EXPECT_TRUE(NoTemporaryIn("."));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HiscoreLockPlanted,
    ::testing::Values(
        LockPlantCase{"LinkToAFile", Planted::kLinkToAFile,
                      "hiscore.lck was a symbolic link, no lock of the game's; a new one takes its place"},
        LockPlantCase{"LinkLeadingNowhere", Planted::kLinkLeadingNowhere,
                      "hiscore.lck was a symbolic link, no lock of the game's; a new one takes its place"},
        LockPlantCase{"NamedPipe", Planted::kNamedPipe,
                      "hiscore.lck was a named pipe, no lock of the game's; a new one takes its place"},
        LockPlantCase{"Directory", Planted::kDirectory,
                      "the high scores are saved without their lock: hiscore.lck is a directory and "
                      "cannot be replaced (Is a directory)"},
        LockPlantCase{"OthersPrivateFile", Planted::kOthersPrivateFile,
                      "hiscore.lck was another user's file, no lock of the game's; a new one takes its place"},
        LockPlantCase{"OthersFileHeldForEver", Planted::kOthersFileHeld,
                      "hiscore.lck was another user's file, no lock of the game's; a new one takes its place"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether another program would find "hiscore.lck" locked, as the save renames its table.
int lockSeenAtRename = -1;
bool SeeTheLock() {
    int fd = ::open("hiscore.lck", O_RDWR | O_CLOEXEC);
    struct flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    bool locked = fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
                              (::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK));
    if (fd >= 0) ::close(fd);
    lockSeenAtRename = locked;
    return true;
}

// Where the filesystem has no whole-file locks (NFS without its lock daemon says so with
// ENOLCK, others with EOPNOTSUPP or EINVAL), the save takes a record lock over the whole file
// instead, which other programs see; where it cannot lock at all, the table is saved without a
// lock, and that is said once a run.
TEST_F(Hiscore, WhereTheFilesystemCannotFlockARecordLockOrNoneTakesItsPlace) {
    backend.keepFiles = SeeTheLock;
    for (int error : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        for (bool records : {true, false}) {
            for (const auto& name : DirectoryNames()) fs::remove(name);
            StartWith(FullTable());
            headless::notices.clear();
            lockFaults = {error, records ? 0 : error};
            EnterNew();
            waits = {"TWO\r", " "};
            nextWait = 0;
            scores::RecordResult(true, 6, 3);
            lockFaults = {};
            auto ranks = FileRanks(ReadBytes("hiscore.dat"));
            ASSERT_EQ(ranks.size(), 10u) << error;
            EXPECT_EQ(ranks[0], "NEW/3/5") << error;
            EXPECT_EQ(ranks[1], "TWO/3/6") << error;
            EXPECT_EQ(lockSeenAtRename, records ? 1 : 0) << error;
            if (records)
                EXPECT_TRUE(headless::notices.empty()) << error;
            else
                EXPECT_EQ(headless::notices,
                          std::vector<std::string>{"tessarin: the high scores are saved without their lock: "
                                                   "hiscore.lck cannot be locked: the filesystem cannot lock files (" +
                                                   std::string(std::strerror(error)) + ")"});
        }
    }
    backend.keepFiles = nullptr;
}

// A careless hand removes "hiscore.lck" at one moment of a save, and another game saves at once
// under a new one. The first save's rename sees its lock was pulled away and the save starts
// over under the new lock, so both results are kept, at whatever call of the save it came.
int secondSaved = 0;
void PullTheLockAndSaveBeside() {
    headless::SetTimeLimit(INT64_MAX, nullptr);
    ::unlink("hiscore.lck");
    pid_t pid = ::fork();
    if (pid == 0) {  // another game: a PC of its own, none of this one's files or keys
        for (FileHandle h = 5; h < 20; ++h) CloseFile(h);
        headless::Install();
        headless::SetWaitHook(Hook);
        input::MouseInit();
        afterName = nullptr;
        waits = {"BEE\r", " "};
        nextWait = 0;
        scores::LoadHiscores();
        scores::RecordResult(true, 7, 2);
        ::_exit(headless::notices.empty() ? 0 : 1);
    }
    secondSaved = ExitCodeOf(pid) == 0;
}

// Counts the calls into the PC while the save runs (drawBusy is set around it), and pulls the
// lock as the game enters call `pullAtCall` of it.
int pullAtCall = -1, callsInSave = 0;
void CountCallsInTheSave() {
    if (state::drawBusy) ++callsInSave;
    if (callsInSave == pullAtCall) return PullTheLockAndSaveBeside();
    headless::SetTimeLimit(headless::Now(), CountCallsInTheSave);
}

TEST_F(Hiscore, ALockFileRemovedMidSaveLetsNoSecondSaveInBesideIt) {
    StartWith(FullTable());
    callsInSave = 0;
    pullAtCall = -1;
    afterNameNs = 0;
    afterName = CountCallsInTheSave;
    EnterNew();
    const int calls = callsInSave;
    ASSERT_GT(calls, 10);
    int lost = 0, said = 0;
    for (int n = 1; n <= calls; ++n) {
        WriteBytes("hiscore.dat", TableBytes(FullTable()));
        pid_t pid = ::fork();
        if (pid == 0) {
            scores::LoadHiscores();
            callsInSave = 0;
            pullAtCall = n;
            waits = {"AAA\r", " "};
            nextWait = 0;
            scores::RecordResult(true, 5, 3);
            ::_exit(headless::notices.empty() && secondSaved ? 0 : 1);
        }
        said += ExitCodeOf(pid) != 0;
        auto ranks = FileRanks(ReadBytes("hiscore.dat"));
        for (const char* entry : {"AAA/3/5", "BEE/2/7"}) {
            bool kept = std::count(ranks.begin(), ranks.end(), entry) == 1;
            lost += !kept;
            EXPECT_TRUE(kept) << entry << ", the lock pulled at call " << n << " of the save";
        }
    }
    std::cout << "lock removed mid-save: at each of " << calls << " calls, " << 2 * calls
              << " entries, " << lost << " lost\n";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(said, 0);
    EXPECT_TRUE(NoTemporaryIn("."));
}

// In a directory where anyone may write but only a file's owner may rename it (a sticky one,
// as /tmp), another player's table open to all cannot be replaced: it is written where it lies,
// under the lock, and stays that player's. A private lock file of that player's cannot be
// replaced there either: the table is saved without the lock, and that is said.
TEST_F(Hiscore, ASharedTableInAStickyDirectoryIsWrittenWhereItLies) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs another user to own the shared table";
    ::chmod(".", 0755);
    fs::create_directory("shared");
    ::chmod("shared", 01777);
    WriteBytes("shared/hiscore.dat", TableBytes(FullTable()));
    ::chmod("shared/hiscore.dat", 0666);
    ::lchown("shared/hiscore.dat", kOther, kOther);
    auto play = [](const char* name, std::int16_t moves, const std::vector<std::string>& said) {
        return InChild([=] {
            if (!BecomePlayer() || ::chdir("shared") != 0) return 2;
            scores::LoadHiscores();
            waits = {std::string(name) + "\r", " "};
            nextWait = 0;
            scores::RecordResult(true, moves, 3);
            return headless::notices == said ? 0 : 3;
        });
    };
    EXPECT_EQ(play("NEW", 5, {}), 0);
    auto ranks = FileRanks(ReadBytes("shared/hiscore.dat"));
    ASSERT_EQ(ranks.size(), 10u);
    EXPECT_EQ(ranks[0], "NEW/3/5");
    struct stat st;
    ASSERT_EQ(::stat("shared/hiscore.dat", &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    ASSERT_EQ(::stat("shared/hiscore.lck", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u) << "who may write the table may take its lock";

    fs::remove("shared/hiscore.lck");
    WriteBytes("shared/hiscore.lck", {});
    ::chmod("shared/hiscore.lck", 0600);
    ::lchown("shared/hiscore.lck", kOther, kOther);
    EXPECT_EQ(play("TWO", 6, {"tessarin: the high scores are saved without their lock: hiscore.lck is a file "
                              "the player may not write and cannot be replaced (Operation not permitted)"}),
              0);
    EXPECT_EQ(FileRanks(ReadBytes("shared/hiscore.dat"))[1], "TWO/3/6");
    EXPECT_TRUE(NoTemporaryIn("shared"));
}

// Removes `name` in `at` and everything under it, however deep: every name relative to its
// directory, as the game's own calls take them.
void RemoveTree(int at, const char* name) {
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DIR* d = ::fdopendir(fd);
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        for (const auto& n : names) {
            RemoveTree(fd, n.c_str());
            ::unlinkat(fd, n.c_str(), 0);
        }
        ::closedir(d);
    }
    ::unlinkat(at, name, AT_REMOVEDIR);
}

// A game directory deeper than the host takes in one name (4,200 characters and more): the
// save, its lock, its temporary and a damaged table's copy all go through the directory's own
// descriptor, never a name from the root.
TEST_F(Hiscore, AGameDirectoryOfAnyDepthSaves) {
    const std::string part(199, 'd');
    for (int i = 0; i < 21; ++i) {
        ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(part.c_str()), 0);
    }
    WriteBytes("hiscore.dat", Bytes(100, 1));
    scores::LoadHiscores();
    EnterNew();
    EXPECT_TRUE(headless::notices.empty());
    EXPECT_EQ(FileRanks(ReadBytes("hiscore.dat"))[0], "NEW/3/5");
    EXPECT_EQ(ReadBytes("hiscore.bad"), Bytes(100, 1));
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"hiscore.bad", "hiscore.dat", "hiscore.lck"}));
    for (int i = 0; i < 21; ++i) ASSERT_EQ(::chdir(".."), 0);
    RemoveTree(AT_FDCWD, part.c_str());
}

}  // namespace
