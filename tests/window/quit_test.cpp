// tests/window/quit_test.cpp — the desktop build under an X server of each test's own, driven
// by xdotool and looked at by look.c against the headless run of the same screens: a signal
// while the name is typed ends the game with nothing saved; SIGTERM, SIGINT, SIGHUP or the
// window's close during the save (held after its flush by strace) let it complete, then end the
// game with exit code 0; the X server killed at the title, in a puzzle or during the save ends
// it with one line and exit code 1, the entry saved.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../e2e.h"
#include "../solver.h"

namespace {

namespace fs = std::filesystem;

const std::string kTessarin = TESSARIN_BINARY_DIR "/tessarin";
const std::string kLook = TESSARIN_WINDOW_LOOK, kClose = TESSARIN_WINDOW_CLOSE;
const std::string kSize = " 960 720 ";  // --scale 3
const std::string kSeed = " --seed 4660";
// The pointer stays where the driver's reset put it, (160, 100): the host's is kept off the
// window. Only the window draws it, so its 16x16 box (hot spot at column 4) is left out.
const std::string kPointer = " --mask 156,100,171,115";
const std::string kMoves = " --mask 216,187,256,199";  // the move count: the deals differ
// The save held between the flush of its temporary and the rename, where a program ended from
// outside loses the entry: every fsync returns 2 s late.
const std::string kHoldSave = "strace -f -qq -o trace.txt -e trace=fsync -e inject=fsync:delay_exit=2000000 ";
const std::string kLostLine = "tessarin: the display went away\n";

bool Shell(const std::string& command, std::string* out = nullptr) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return false;
    std::string text;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
    int status = ::pclose(p);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (out) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The exit code once the process has ended, or -1 when it still runs after `seconds`.
int ExitWithin(pid_t pid, double seconds) {
    int status = 0;
    if (!e2e::Within(seconds, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    e2e::Finish(pid);
    pid = -1;
}

// Every screen the window passes on the way to a puzzle of picture pieces only (Options, line 4
// twice to "Game 3"), whose tiles all look different, each after its key: a key waits until
// the last one's screen shows, since the game's loops act on the last key waiting only.
struct Step {
    const char* key;  // xdotool's name; the script's where they differ
    const char* dump;
};
const Step kToPuzzle[] = {
    {"", "title"},          {"Return", "menu"},      {"Down", "menu1"},    {"Down", "menu2"},
    {"Return", "options"},  {"Down", "options1"},    {"Down", "options2"}, {"Down", "options3"},
    {"Return", "options4"}, {"Return", "options5"},  {"Escape", "menu3"},  {"Up", "menu3a"},
    {"Up", "menu3b"},       {"Return", "puzzle"},
};

std::string ScriptKey(const std::string& key) {
    return key == "Return" ? "Enter" : key == "Escape" ? "Esc" : key;
}

std::string HoleKey(int from, int to) {
    if (to == from - 4) return "Up";
    if (to == from + 4) return "Down";
    return to == from - 1 ? "Left" : "Right";
}

int HoleOf(const solver::Tiles& t) {
    int c = 0;
    while (t[c] != 16) ++c;
    return c;
}

// The headless run's screens, made once: every step to the puzzle, its solved picture, the
// name entry and the name typed. Its board is its own, since the window's deal depends on how
// often the title's wait polled.
struct Reference {
    fs::path dir;
    solver::Tiles board{};
    bool ok = false;
};

const Reference& Screens() {
    static Reference r = [] {
        Reference ref;
        ref.dir = e2e::MakeGameDir("quit_window_ref");
        std::string s;
        for (const Step& step : kToPuzzle) {
            if (*step.key) s += "key " + ScriptKey(step.key) + "\n";
            s += "idle\ndump " + (ref.dir / (std::string(step.dump) + ".bin")).string() + "\n";
        }
        auto dealt = e2e::LastBoard(e2e::RunScript(ref.dir, s + "board\n", kSeed).err);
        if (dealt.size() != 16) return ref;
        for (int i = 0; i < 16; ++i) ref.board[i] = dealt[i];
        int hole = HoleOf(ref.board);
        for (int c : solver::Solve(ref.board, 1)) s += "key " + HoleKey(hole, c) + "\n", hole = c;
        s += "idle\ndump " + (ref.dir / "solved.bin").string() + "\nkey Enter\nidle\n";
        s += "dump " + (ref.dir / "name.bin").string() + "\ntype An\nidle\n";
        s += "dump " + (ref.dir / "typed.bin").string() + "\n";
        e2e::RunScript(ref.dir, s, kSeed);
        ref.ok = fs::exists(ref.dir / "typed.bin");
        return ref;
    }();
    return r;
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!Shell(std::string("command -v ") + tool + " > /dev/null"))
                GTEST_SKIP() << "no " << tool;
        ASSERT_TRUE(Screens().ok) << "the headless run made no reference screens";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->name());
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        dir = e2e::MakeGameDir("quit_window_" + name);
        // -noreset: a server that resets as its last client leaves (the pointer parked below) may
        // turn the game away while it connects
        server = e2e::Start("exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> '" +
                            (dir / "display").string() + "' > '" + (dir / "xvfb.log").string() + "' 2>&1");
        std::string display;
        ASSERT_TRUE(e2e::Within(20, [&] {
            display = e2e::ReadText(dir / "display");
            return !display.empty() && display.back() == '\n';
        })) << "Xvfb did not start: " << e2e::ReadText(dir / "xvfb.log");
        display.pop_back();
        env = "env -u WAYLAND_DISPLAY DISPLAY=:" + display +
              " SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0"
              " SDL_AUDIODRIVER=dummy " + e2e::TemporaryHome(dir);
        Shell(env + "xdotool mousemove 0 0");  // off the window, which is centred
    }

    void TearDown() override {
        if (tracer > 0 && game > 0 && game != tracer) ::kill(game, SIGKILL);
        Stop(tracer);
        Stop(server);
    }

    // The game, under `prefix` (a tracer) if one is given, until its window shows.
    void StartGame(const std::string& prefix = "") {
        tracer = e2e::Start("cd '" + dir.string() + "' && exec " + env + prefix + "'" + kTessarin +
                            "' --scale 3" + kSeed + " > game.out 2> game.err < /dev/null");
        ASSERT_TRUE(e2e::Within(20, [&] {
            return Shell(env + "xdotool search --name '^Tessarin$' 2> /dev/null | head -1", &wid) && !wid.empty();
        })) << "no window on " << env << "(X server " << (::kill(server, 0) == 0 ? "running" : "gone")
            << ": " << e2e::ReadText(dir / "xvfb.log") << "): " << e2e::ReadText(dir / "game.err");
        game = prefix.empty() ? tracer : e2e::ChildOf(tracer);
        ASSERT_GT(game, 0);
    }

    void Key(const std::string& keys) { Shell(env + "xdotool key --window " + wid + " " + keys); }

    // Waits until the window shows the headless screen `dump`.
    void Shows(const std::string& dump, const std::string& options = "") {
        std::string verdict;
        bool same = Shell(env + "'" + kLook + "' wait " + wid + kSize + "'" +
                          (Screens().dir / (dump + ".bin")).string() + "' 20" + kPointer + options, &verdict);
        ASSERT_TRUE(same) << dump << ": " << verdict;
    }

    // The window's board cell (0..15) showing what the headless puzzle shows in cell `cell`.
    int WindowCell(int cell) {
        std::string found;
        Shell(env + "'" + kLook + "' find " + wid + kSize + "'" + (Screens().dir / "puzzle.bin").string() +
              "' " + std::to_string(cell + 1), &found);
        return found == "none" || found.empty() ? -1 : std::stoi(found) - 1;
    }

    void ReachPuzzle() {
        for (const Step& step : kToPuzzle) {
            if (*step.key) Key(step.key);
            ASSERT_NO_FATAL_FAILURE(Shows(step.dump, std::string(step.dump) == "puzzle" ? " --board" : ""));
        }
    }

    // The window's deal read tile by tile, solved move by move, past the finished picture to
    // the name entry, and "An" typed.
    void ReachName() {
        ASSERT_NO_FATAL_FAILURE(ReachPuzzle());
        solver::Tiles tiles{};
        for (int cell = 0; cell < 16; ++cell) {
            int at = WindowCell(cell);
            ASSERT_GE(at, 0) << "the headless cell " << cell + 1 << " is nowhere in the window";
            tiles[at] = Screens().board[cell];
        }
        int refHole = HoleOf(Screens().board), hole = HoleOf(tiles);
        std::vector<int> way = solver::Solve(tiles, 1);
        for (std::size_t i = 0; i < way.size(); ++i) {
            int c = way[i];
            Key(HoleKey(hole, c));
            hole = c;
            if (i + 1 == way.size()) break;  // solved: the hole gives way to its picture piece
            ASSERT_TRUE(e2e::Within(10, [&] { return WindowCell(refHole) == c; }))
                << "the hole never reached cell " << c + 1;
        }
        ASSERT_NO_FATAL_FAILURE(Shows("solved", kMoves));
        Key("Return");
        ASSERT_NO_FATAL_FAILURE(Shows("name"));
        Key("shift+a n");
        ASSERT_NO_FATAL_FAILURE(Shows("typed"));
    }

    // Enter ends the name; the save is under way once its temporary stands beside the table.
    void EnterAndHoldTheSave() {
        Key("Return");
        ASSERT_TRUE(e2e::Within(30, [&] { return e2e::HoldsTemporary(dir); }))
            << "no save began: " << e2e::ReadText(dir / "game.err");
    }

    std::string FirstName() {
        auto bytes = e2e::ReadBytes(dir / "hiscore.dat");
        if (bytes.size() != 2600 || bytes[256] == 0) return "(no entry)";
        return std::string(reinterpret_cast<const char*>(&bytes[1]), bytes[0]);
    }

    // The exit code of the game (or its tracer) once it has ended; -1 while it runs on.
    int Ended() {
        int code = ExitWithin(tracer, 30);
        if (code >= 0) tracer = -1;
        return code;
    }

    fs::path dir;
    std::string env, wid;
    pid_t server = -1, tracer = -1, game = -1;
};

TEST_F(Desktop, SignalWhileTheNameIsTypedEndsTheGameWithNothingSaved) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(ReachName());
    ::kill(game, SIGTERM);
    EXPECT_EQ(Ended(), 0) << e2e::ReadText(dir / "game.err");
    EXPECT_FALSE(fs::exists(dir / "hiscore.dat"));
}

// SIGTERM, SIGINT, SIGHUP, or 0 for the window's close as a window manager asks it.
class DesktopSave : public Desktop, public ::testing::WithParamInterface<int> {};

TEST_P(DesktopSave, EndsTheGameOnlyOnceTheSaveIsComplete) {
    if (!Shell("strace -qq -o /dev/null true > /dev/null 2>&1")) GTEST_SKIP() << "strace cannot hold the save here";
    ASSERT_NO_FATAL_FAILURE(StartGame(kHoldSave));
    ASSERT_NO_FATAL_FAILURE(ReachName());
    ASSERT_NO_FATAL_FAILURE(EnterAndHoldTheSave());
    if (GetParam() != 0) ::kill(game, GetParam());
    else ASSERT_TRUE(Shell(env + "'" + kClose + "' " + wid));
    EXPECT_EQ(Ended(), 0) << e2e::ReadText(dir / "game.err");
    EXPECT_EQ(FirstName(), "An");
    EXPECT_FALSE(e2e::HoldsTemporary(dir));
}

INSTANTIATE_TEST_SUITE_P(SignalsAndClose, DesktopSave, ::testing::Values(SIGTERM, SIGINT, SIGHUP, 0),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == SIGTERM ? "Term" : p.param == SIGINT ? "Int"
                                    : p.param == SIGHUP ? "Hup" : "Close";
                         });

TEST_F(Desktop, LostDisplayAtTheTitleEndsTheGameWithItsLine) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(Shows("title"));
    Stop(server);
    EXPECT_EQ(Ended(), 1);
    EXPECT_EQ(e2e::ReadText(dir / "game.err"), kLostLine);
}

TEST_F(Desktop, LostDisplayInAPuzzleEndsTheGameWithItsLine) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(ReachPuzzle());
    Stop(server);
    EXPECT_EQ(Ended(), 1);
    EXPECT_EQ(e2e::ReadText(dir / "game.err"), kLostLine);
}

TEST_F(Desktop, LostDisplayDuringTheSaveEndsTheGameOnceTheEntryIsSaved) {
    if (!Shell("strace -qq -o /dev/null true > /dev/null 2>&1")) GTEST_SKIP() << "strace cannot hold the save here";
    ASSERT_NO_FATAL_FAILURE(StartGame(kHoldSave));
    ASSERT_NO_FATAL_FAILURE(ReachName());
    ASSERT_NO_FATAL_FAILURE(EnterAndHoldTheSave());
    Stop(server);
    EXPECT_EQ(Ended(), 1);
    EXPECT_EQ(FirstName(), "An");
    EXPECT_EQ(e2e::ReadText(dir / "game.err"), kLostLine);
}

}  // namespace
