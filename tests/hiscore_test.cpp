// tests/hiscore_test.cpp — the high-score table: its ranking rule, "hiscore.dat" byte for byte,
// saves that fail or are killed midway, and the table screen, on the headless PC. Each test
// runs in a directory of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

std::int64_t Hook(std::int64_t, std::int64_t deadline, bool waitingForInput) {
    if (waitingForInput) {
        ++inputWaits;
        if (nextWait < waits.size())
            for (char c : waits[nextWait++]) headless::TypeChar(static_cast<std::uint8_t>(c), 0x1E);
    }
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

std::vector<std::string> DirectoryNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"hiscore.dat"});  // no temporary left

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

    ::chmod("hiscore.dat", 0644);
    waits = {"NEXT\r", " "};
    nextWait = 0;
    scores::RecordResult(true, 6, 4);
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
        return 0;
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
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadBytes("hiscore.dat"), before);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"hiscore.dat"});
}

// A save killed at any moment leaves "hiscore.dat" whole: the old table or the new one. The
// child kills itself as it enters its n-th call into the PC, for every n over three saves, so
// every step of a save is cut short once, however busy the machine is.
TEST_F(Hiscore, SaveKilledAtEachOfItsStepsNeverLeavesAShortOrMixedFile) {
    scores::HiscoreTable a = FullTable(), b = FullTable();
    for (auto& e : b.entry) std::memset(e.name, 'B', sizeof e.name);
    for (auto& e : b.entry) e.moves = static_cast<std::int16_t>(e.moves + 1);
    const Bytes bytesA = TableBytes(a), bytesB = TableBytes(b);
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

}  // namespace
