// tests/install_e2e_test.cpp — the installed program: `cmake --install` into a temporary
// prefix, the launcher's per-player game directory and its links (after a move, in the Debian
// layout, from the build tree, from a directory it cannot write), its options, the desktop entry
// and manual.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

#include "e2e.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;

struct Installed {
    fs::path prefix, home, empty;
};

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

const Installed& Install() {
    static Installed once = [] {
        Installed i;
        i.prefix = e2e::MakeEmptyDir("install_prefix");
        i.home = e2e::MakeEmptyDir("install_home");
        i.empty = e2e::MakeEmptyDir("install_cwd");
        std::string cmd = "cmake --install '" + std::string(TESSARIN_BINARY_DIR) + "' --prefix '" +
                          i.prefix.string() + "' > '" + (i.prefix / "install.log").string() + "' 2>&1";
        EXPECT_EQ(Shell(cmd), 0) << e2e::ReadText(i.prefix / "install.log");
        return i;
    }();
    return once;
}

// Runs `program` in `cwd` with a home of the test's own; the script, if any, is written there.
e2e::Run RunProgram(const fs::path& program, const fs::path& home, const fs::path& cwd,
                    const std::string& args, const std::string& script = "") {
    if (!script.empty()) std::ofstream(cwd / "script.txt") << script;
    std::string cmd = "cd '" + cwd.string() + "' && env -u XDG_DATA_HOME HOME='" + home.string() +
                      "' XDG_CONFIG_HOME='" + (home / ".config").string() + "' XDG_STATE_HOME='" +
                      (home / ".local/state").string() + "' '" + program.string() +
                      "' " + args + " > out.txt 2> err.txt < /dev/null";
    e2e::Run r;
    r.exitCode = Shell(cmd);
    r.out = e2e::ReadText(cwd / "out.txt");
    r.err = e2e::ReadText(cwd / "err.txt");
    return r;
}

// Runs the installed game (or its runner) in the empty directory with HOME set to the test's home.
e2e::Run RunInstalled(const std::string& args, const std::string& script = "",
                      const char* program = "tessarin") {
    const Installed& i = Install();
    return RunProgram(i.prefix / "bin" / program, i.home, i.empty, args, script);
}

const char* kQuit = "key Enter\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Down\nkey Down\n"
                    "key Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n";

}  // namespace

TEST(Install, PutsProgramDataDesktopEntryIconAndManualInTheirPlaces) {
    const Installed& i = Install();
    EXPECT_TRUE(fs::exists(i.prefix / "bin/tessarin"));
    EXPECT_TRUE(fs::exists(i.prefix / "bin/tessarin-run"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/tessarin/data/title.bif"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/tessarin/data/sound7.snd"));
    EXPECT_FALSE(fs::exists(i.prefix / "share/tessarin/data/hiscore.dat"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/applications/tessarin.desktop"));
    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(fs::exists(i.prefix / "share/icons/hicolor" / size / "apps/tessarin.png")) << size;
    EXPECT_TRUE(fs::exists(i.prefix / "share/metainfo/org.example.tessarin.metainfo.xml"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/doc/tessarin/LICENSE"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/man/man6/tessarin.6"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/man/man6/tessarin-run.6"));
    if (Shell("command -v desktop-file-validate > /dev/null") == 0) {
        std::string entry = (i.prefix / "share/applications/tessarin.desktop").string();
        EXPECT_EQ(Shell("desktop-file-validate '" + entry + "'"), 0);
    }
    if (Shell("command -v man > /dev/null") == 0) {
        for (const char* page : {"tessarin.6", "tessarin-run.6"}) {
            std::string log = (i.prefix / "man.log").string();
            Shell("MANWIDTH=80 man --warnings -l '" + (i.prefix / "share/man/man6" / page).string() +
                  "' 2> '" + log + "' > /dev/null");
            EXPECT_EQ(e2e::ReadText(log), "") << page;
        }
    }
}

TEST(Install, OptionsBelongToTheLauncher) {
    auto help = RunInstalled("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: tessarin"), std::string::npos);
    auto version = RunInstalled("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tessarin ", 0), 0u);
    auto bad = RunInstalled("--sideways");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("usage: tessarin"), std::string::npos);
    auto runner = RunInstalled("--help", "", "tessarin-run");
    EXPECT_EQ(runner.exitCode, 0);
    EXPECT_EQ(runner.out.rfind("usage: tessarin-run --script FILE", 0), 0u) << runner.out;
    EXPECT_EQ(runner.out.find("--scale"), std::string::npos) << "the window's options are not the runner's";
}

TEST(Install, PlaysInThePlayersOwnDirectoryAndKeepsTheScoresThere) {
    const Installed& i = Install();
    fs::path player = i.home / ".local/share/tessarin";
    auto first = RunInstalled("--headless --script script.txt", kQuit);  // handed over to the runner
    EXPECT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(fs::is_directory(player));
    EXPECT_TRUE(fs::is_symlink(player / "title.bif"));
    EXPECT_TRUE(fs::exists(player / "level8.pal"));
    EXPECT_FALSE(fs::exists(i.empty / "hiscore.dat"));

    // Learn the deal for a seed, solve it, then play it to a place in the table.
    auto deal = RunInstalled("--seed 7 --script script.txt", "key Enter\nkey Enter\nidle\nboard\n",
                             "tessarin-run");
    auto tiles = e2e::LastBoard(deal.err);
    ASSERT_EQ(tiles.size(), 16u) << deal.err;
    std::string script = "key Enter\nkey Enter\n" + solver::ArrowScript(tiles, 1);
    script += "idle\nkey Enter\ntype Ann\nkey Enter\nidle\nkey Enter\n" + std::string(kQuit).substr(10);
    auto solved = RunInstalled("--seed 7 --script script.txt", script, "tessarin-run");
    EXPECT_EQ(solved.exitCode, 0) << solved.err;
    auto table = e2e::ReadBytes(player / "hiscore.dat");
    ASSERT_EQ(table.size(), 2600u);
    EXPECT_EQ(table[0], 3);
    EXPECT_EQ(std::string(table.begin() + 1, table.begin() + 4), "Ann");
    EXPECT_FALSE(fs::exists(i.empty / "hiscore.dat"));
}

namespace {

const char* kQuitScript = "key Enter\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n";

// Every data file in the player's directory is a link to the same file in `data`.
::testing::AssertionResult LinkedTo(const fs::path& player, const fs::path& data,
                                    const std::vector<std::string>& except = {}) {
    int links = 0;
    for (const auto& entry : fs::directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        if (std::find(except.begin(), except.end(), name) != except.end()) continue;
        if (!fs::is_symlink(player / name) || fs::read_symlink(player / name) != entry.path())
            return ::testing::AssertionFailure() << name << " is no link to " << entry.path();
        ++links;
    }
    if (links < 30) return ::testing::AssertionFailure() << "only " << links << " data files in " << data;
    return ::testing::AssertionSuccess();
}

void ExpectPlayedAndQuit(const e2e::Run& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = r.OutLines();
    ASSERT_EQ(lines.size(), 4u) << r.out << r.err;
    EXPECT_EQ(lines[3], "Have a nice day!");
}

}  // namespace

// The install moves: every link in the player's directory leads nowhere until the program
// mends them at its next start. The player's own file and own link stay as they are, and
// the links follow whichever program runs.
TEST(Install, AMovedPrefixMendsItsLinksAndLeavesThePlayersFiles) {
    const Installed& i = Install();
    fs::path before = e2e::MakeEmptyDir("install_before"), after = e2e::MakeEmptyDir("install_after");
    fs::path home = e2e::MakeEmptyDir("install_moved_home"), cwd = e2e::MakeEmptyDir("install_moved_cwd");
    fs::path player = home / ".local/share/tessarin";
    fs::remove(before);
    fs::remove(after);
    ASSERT_EQ(Shell("cp -a '" + i.prefix.string() + "' '" + before.string() + "'"), 0);
    ExpectPlayedAndQuit(RunProgram(before / "bin/tessarin-run", home, cwd, "--script script.txt", kQuitScript));
    EXPECT_TRUE(LinkedTo(player, before / "share/tessarin/data"));

    fs::rename(before, after);
    fs::remove(player / "level3.pal");
    fs::copy_file(after / "share/tessarin/data/level3.pal", player / "level3.pal");  // the player's own
    std::ofstream(home / "mine.bif") << "mine";
    fs::remove(player / "about.bif");
    fs::create_symlink(home / "mine.bif", player / "about.bif");  // the player's own link
    ExpectPlayedAndQuit(RunProgram(after / "bin/tessarin-run", home, cwd, "--script script.txt", kQuitScript));
    EXPECT_TRUE(LinkedTo(player, after / "share/tessarin/data", {"level3.pal", "about.bif"}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(player / "level3.pal")));
    EXPECT_EQ(fs::read_symlink(player / "about.bif"), home / "mine.bif");

    ExpectPlayedAndQuit(RunProgram(i.prefix / "bin/tessarin-run", home, cwd, "--script script.txt", kQuitScript));
    EXPECT_TRUE(LinkedTo(player, i.prefix / "share/tessarin/data", {"level3.pal", "about.bif"}));
}

// The Debian package puts the program in /usr/games and its data in /usr/share/games/tessarin;
// unpacked anywhere, it finds its data beside it.
TEST(Install, TheDebianLayoutFindsItsDataBesideTheProgram) {
    const Installed& i = Install();
    fs::path root = e2e::MakeEmptyDir("install_debian"), home = e2e::MakeEmptyDir("install_debian_home");
    fs::create_directories(root / "usr/games");
    fs::create_directories(root / "usr/share/games");
    for (const char* program : {"tessarin", "tessarin-run"})
        fs::copy_file(i.prefix / "bin" / program, root / "usr/games" / program);
    fs::copy(i.prefix / "share/tessarin/data", root / "usr/share/games/tessarin");
    // The game hands the script over to the runner beside it.
    ExpectPlayedAndQuit(RunProgram(root / "usr/games/tessarin", home, root, "--headless --script script.txt", kQuitScript));
    EXPECT_TRUE(LinkedTo(home / ".local/share/tessarin", root / "usr/share/games/tessarin"));
}

// The build tree plays like an installed game: from a directory without data files, in the
// player's directory with the build's data linked, where the scores then are, so they outlive
// the build. A directory holding any data file is still played in.
TEST(Install, TheBuildTreePlaysInThePlayersDirectoryFromAnEmptyOne) {
    fs::path home = e2e::MakeEmptyDir("build_tree_home"), cwd = e2e::MakeEmptyDir("build_tree_cwd");
    fs::path program = fs::path(TESSARIN_BINARY_DIR) / "tessarin-run", player = home / ".local/share/tessarin";
    auto deal = RunProgram(program, home, cwd, "--seed 7 --script script.txt", "key Enter\nkey Enter\nidle\nboard\n");
    auto tiles = e2e::LastBoard(deal.err);
    ASSERT_EQ(tiles.size(), 16u) << deal.err;
    EXPECT_TRUE(LinkedTo(player, fs::path(TESSARIN_BINARY_DIR) / "data", {"hiscore.dat"}));
    std::string script = "key Enter\nkey Enter\n" + solver::ArrowScript(tiles, 1);
    script += "idle\nkey Enter\ntype Bea\nkey Enter\nidle\nkey Enter\n" + std::string(kQuit).substr(10);
    auto solved = RunProgram(program, home, cwd, "--seed 7 --script script.txt", script);
    EXPECT_EQ(solved.exitCode, 0) << solved.err;
    auto table = e2e::ReadBytes(player / "hiscore.dat");
    ASSERT_EQ(table.size(), 2600u);
    EXPECT_EQ(std::string(table.begin() + 1, table.begin() + 4), "Bea");
    EXPECT_FALSE(fs::exists(fs::path(TESSARIN_BINARY_DIR) / "data/hiscore.dat"));
    EXPECT_FALSE(fs::exists(cwd / "hiscore.dat"));

    fs::path one = e2e::MakeEmptyDir("build_tree_one_file");
    fs::copy_file(fs::path(TESSARIN_BINARY_DIR) / "data/title.bif", one / "title.bif");
    auto missing = RunProgram(program, home, one, "--script script.txt", kQuitScript);
    auto lines = missing.OutLines();
    ASSERT_EQ(lines.size(), 4u) << missing.out;
    EXPECT_EQ(lines[2], "File title.pal not exist or can't be opened.");
}

// A directory holding the data files that cannot be written (a package's, a read-only copy) is
// not played in: a name entered there would be shown and kept nowhere. The game plays in the
// player's directory, linked to those files, shows that table and says so in one line.
TEST(Install, ADirectoryThatCannotBeWrittenIsPlayedFromThePlayersOwn) {
    fs::path home = e2e::MakeEmptyDir("read_only_home"), data = e2e::MakeGameDir("read_only_data");
    fs::path player = home / ".local/share/tessarin";
    fs::path program = fs::path(TESSARIN_BINARY_DIR) / "tessarin";
    // Root writes anywhere a mode allows nothing: it gets the directory mounted read-only instead,
    // in a mount namespace of the run's own.
    std::string prefix;
    if (::geteuid() == 0) {
        if (Shell("unshare --mount true 2> /dev/null") != 0) {
            if (std::getenv("CI")) FAIL() << "root without unshare --mount";
            GTEST_SKIP() << "root without unshare --mount: no read-only directory to be had";
        }
        prefix = "unshare --mount sh -c \"mount --bind '" + data.string() + "' '" + data.string() +
                 "' && mount -o remount,bind,ro '" + data.string() + "' && cd '" + data.string() +
                 "' && exec \\\"\\$0\\\" \\\"\\$@\\\"\" ";
    } else {
        fs::permissions(data, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    struct Writable {  // again at the end, so that the directory can be removed
        fs::path dir;
        ~Writable() { fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add); }
    } writable{data};
    auto run = [&](const std::string& script) {
        std::ofstream(home / "script.txt") << script;
        std::string cmd = "cd '" + data.string() + "' && env -u XDG_DATA_HOME HOME='" + home.string() +
                          "' XDG_CONFIG_HOME='" + (home / ".config").string() + "' XDG_STATE_HOME='" +
                          (home / ".local/state").string() + "' " + prefix + "'" + program.string() +
                          "' --headless --seed 7 --script '" + (home / "script.txt").string() + "' > '" +
                          (home / "out.txt").string() + "' 2> '" + (home / "err.txt").string() + "' < /dev/null";
        e2e::Run r;
        r.exitCode = Shell(cmd);
        r.out = e2e::ReadText(home / "out.txt");
        r.err = e2e::ReadText(home / "err.txt");
        return r;
    };
    auto deal = run("key Enter\nkey Enter\nidle\nboard\n");
    auto tiles = e2e::LastBoard(deal.err);
    ASSERT_EQ(tiles.size(), 16u) << deal.err;
    std::string line = "tessarin: " + data.string() +
                       " cannot be written, so no score would be kept there: playing in " + player.string();
    EXPECT_EQ(deal.err.substr(0, deal.err.find('\n')), line) << deal.err;
    EXPECT_TRUE(LinkedTo(player, data));

    std::string script = "key Enter\nkey Enter\n" + solver::ArrowScript(tiles, 1);
    script += "idle\nkey Enter\ntype Cy\nkey Enter\nidle\nkey Enter\n" + std::string(kQuit).substr(10);
    auto solved = run(script);
    EXPECT_EQ(solved.exitCode, 0) << solved.err;
    auto table = e2e::ReadBytes(player / "hiscore.dat");
    ASSERT_EQ(table.size(), 2600u);
    EXPECT_EQ(std::string(table.begin() + 1, table.begin() + 3), "Cy");
    EXPECT_FALSE(fs::exists(data / "hiscore.dat"));
}
