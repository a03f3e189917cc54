// tests/install_e2e_test.cpp — the installed program: `cmake --install` into a temporary
// prefix, the launcher's per-player game directory, its options, the desktop entry and manual.
#include <gtest/gtest.h>

#include <cstdlib>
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

// Runs the installed program in the empty directory with HOME set to the test's home.
e2e::Run RunInstalled(const std::string& args, const std::string& script = "") {
    const Installed& i = Install();
    if (!script.empty()) std::ofstream(i.empty / "script.txt") << script;
    std::string cmd = "cd '" + i.empty.string() + "' && env -u XDG_DATA_HOME HOME='" + i.home.string() +
                      "' '" + (i.prefix / "bin" / "tessarin").string() + "' " + args +
                      " > out.txt 2> err.txt < /dev/null";
    e2e::Run r;
    r.exitCode = Shell(cmd);
    r.out = e2e::ReadText(i.empty / "out.txt");
    r.err = e2e::ReadText(i.empty / "err.txt");
    return r;
}

const char* kQuit = "key Enter\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Down\nkey Down\n"
                    "key Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n";

}  // namespace

TEST(Install, PutsProgramDataDesktopEntryIconAndManualInTheirPlaces) {
    const Installed& i = Install();
    EXPECT_TRUE(fs::exists(i.prefix / "bin/tessarin"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/tessarin/data/title.bif"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/tessarin/data/sound7.snd"));
    EXPECT_FALSE(fs::exists(i.prefix / "share/tessarin/data/hiscore.dat"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/applications/tessarin.desktop"));
    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(fs::exists(i.prefix / "share/icons/hicolor" / size / "apps/tessarin.png")) << size;
    EXPECT_TRUE(fs::exists(i.prefix / "share/metainfo/org.example.tessarin.metainfo.xml"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/doc/tessarin/LICENSE"));
    EXPECT_TRUE(fs::exists(i.prefix / "share/man/man6/tessarin.6"));
    if (Shell("command -v desktop-file-validate > /dev/null") == 0) {
        std::string entry = (i.prefix / "share/applications/tessarin.desktop").string();
        EXPECT_EQ(Shell("desktop-file-validate '" + entry + "'"), 0);
    }
    if (Shell("command -v man > /dev/null") == 0) {
        std::string log = (i.prefix / "man.log").string();
        Shell("MANWIDTH=80 man --warnings -l '" + (i.prefix / "share/man/man6/tessarin.6").string() +
              "' 2> '" + log + "' > /dev/null");
        EXPECT_EQ(e2e::ReadText(log), "");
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
}

TEST(Install, PlaysInThePlayersOwnDirectoryAndKeepsTheScoresThere) {
    const Installed& i = Install();
    fs::path player = i.home / ".local/share/tessarin";
    auto first = RunInstalled("--headless --script script.txt", kQuit);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(fs::is_directory(player));
    EXPECT_TRUE(fs::is_symlink(player / "title.bif"));
    EXPECT_TRUE(fs::exists(player / "level8.pal"));
    EXPECT_FALSE(fs::exists(i.empty / "hiscore.dat"));

    // Learn the deal for a seed, solve it, then play it to a place in the table.
    auto deal = RunInstalled("--headless --seed 7 --script script.txt", "key Enter\nkey Enter\nidle\nboard\n");
    auto tiles = e2e::LastBoard(deal.err);
    ASSERT_EQ(tiles.size(), 16u) << deal.err;
    std::string script = "key Enter\nkey Enter\n" + solver::ArrowScript(tiles, 1);
    script += "idle\nkey Enter\ntype Ann\nkey Enter\nidle\nkey Enter\n" + std::string(kQuit).substr(10);
    auto solved = RunInstalled("--headless --seed 7 --script script.txt", script);
    EXPECT_EQ(solved.exitCode, 0) << solved.err;
    auto table = e2e::ReadBytes(player / "hiscore.dat");
    ASSERT_EQ(table.size(), 2600u);
    EXPECT_EQ(table[0], 3);
    EXPECT_EQ(std::string(table.begin() + 1, table.begin() + 4), "Ann");
    EXPECT_FALSE(fs::exists(i.empty / "hiscore.dat"));
}
