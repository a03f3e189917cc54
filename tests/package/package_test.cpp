// tests/package/package_test.cpp — the Debian package that build.sh made: its name and fields,
// where it puts the game, lintian's and appstreamcli's verdicts, and the game played straight
// from the unpacked package by a player with an empty home.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "e2e.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;

// exitCode is -1 when the pipe could not be opened and 128 when the command ended without a normal
// exit, so both fail a comparison with 0.
struct Said {
    int exitCode;
    std::string out;  // standard output and error together
};

// Runs the command through the shell and blocks until its output ends. Callers put paths in single
// quotes so that spaces in them survive the shell. The added redirection applies to the last
// command of a list, so pass one command at a time.
Said Capture(const std::string& command) {
    Said said{-1, ""};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return said;
    char buffer[4096];
    // The buffer has no terminating null, so exactly the n bytes read are appended; a count of 0
    // ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.out.append(buffer, n);
    int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code itself: it must be unpacked before it can be
    // compared.
    said.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return said;
}

// Tools end their output with a newline, which would spoil a file name or a comparison: "amd64\n"
// becomes "amd64". Leading blanks stay, and the empty test comes first because back() on an empty
// string is undefined.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Works out the path only; whether the file exists is for the fixture to check. The architecture
// is dpkg's own answer, so on amd64 the name ends in "_amd64.deb".
fs::path Deb() {
    std::string arch = Trimmed(Capture("dpkg --print-architecture").out);
    return fs::path(TESSARIN_PACKAGE_DIR) / ("tessarin_" TESSARIN_VERSION "_" + arch + ".deb");
}

// If dpkg-deb fails, its error text comes back in place of the value, so the caller's comparison
// fails and shows the reason.
std::string Field(const std::string& name) {
    return Trimmed(Capture("dpkg-deb -f '" + Deb().string() + "' " + name).out);
}

// The package unpacked as dpkg-deb -x leaves it, once per test process.
const fs::path& Root() {
    // A function-local static runs the lambda on the first call only, and a failed unpack is
    // reported in the test that made that call. Later tests share the directory, so none may
    // change it.
    static fs::path root = [] {
        fs::path r = e2e::MakeEmptyDir("package_root");
        Said x = Capture("dpkg-deb -x '" + Deb().string() + "' '" + r.string() + "'");
        EXPECT_EQ(x.exitCode, 0) << x.out;
        return r;
    }();
    return root;
}

class Package : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a build tree without a package
        // reports skips, not failures.
        if (!fs::exists(Deb())) GTEST_SKIP() << "no package at " << Deb() << ": see package_build";
    }
};

TEST_F(Package, IsNamedForItsVersionAndDependsOnWhatTheProgramLinks) {
    EXPECT_EQ(Field("Package"), "tessarin");
    EXPECT_EQ(Field("Version"), TESSARIN_VERSION);
    EXPECT_EQ(Field("Section"), "games");
    EXPECT_EQ(Field("Maintainer"), "tessarin developers <developers@tessarin.invalid>");
    // Worked out from the program by dpkg-shlibdeps: nothing in debian/control names a library.
    std::string depends = Field("Depends");
    // The C library must carry a minimum version, hence the open bracket in the text; for SDL the
    // package name alone is enough.
    for (const char* library : {"libc6 (>= ", "libsdl2-2.0-0"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    std::string control = e2e::ReadText(fs::path(TESSARIN_SOURCE_DIR) / "debian/control");
    // Here npos is the wanted answer: a dependency written by hand would satisfy the check above
    // without anything having been worked out.
    EXPECT_EQ(control.find("libsdl2-2.0-0"), std::string::npos);
}

TEST_F(Package, LaysTheGameOutAsDebianPutsGames) {
    const fs::path usr = Root() / "usr";
    // The mask leaves the owner's execute bit alone, so the other permission bits don't affect the
    // result.
    for (const char* program : {"games/tessarin", "games/tessarin-run"})
        EXPECT_EQ(fs::status(usr / program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
            << program;
    // The data files sit in the game's own directory itself, the same bytes the build made.
    int dataFiles = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TESSARIN_BINARY_DIR) / "data")) {
        if (!entry.is_regular_file()) continue;
        ++dataFiles;
        fs::path packaged = usr / "share/games/tessarin" / entry.path().filename();
        EXPECT_EQ(e2e::ReadBytes(packaged), e2e::ReadBytes(entry.path())) << packaged;
    }
    // Without this count an empty data directory in the build would pass, since the loop would
    // compare nothing.
    EXPECT_EQ(dataFiles, 32);
    EXPECT_TRUE(fs::exists(usr / "share/applications/tessarin.desktop"));
    EXPECT_TRUE(fs::exists(usr / "share/metainfo/org.example.tessarin.metainfo.xml"));
    for (const char* page : {"tessarin.6", "tessarin-run.6"}) {
        // The manual pages must be there compressed and must not be there plain as well.
        EXPECT_TRUE(fs::exists(usr / "share/man/man6" / (std::string(page) + ".gz"))) << page;
        EXPECT_FALSE(fs::exists(usr / "share/man/man6" / page)) << page;
    }
    EXPECT_TRUE(fs::exists(usr / "share/doc/tessarin/changelog.gz"));
    // rfind with position 0 can match only at the very start, so a result of 0 means the file
    // begins with this line.
    EXPECT_EQ(e2e::ReadText(usr / "share/doc/tessarin/copyright")
                  .rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
              0u);
    for (const char* stray : {"bin", "local", "share/tessarin", "share/doc/tessarin/LICENSE"})
        EXPECT_FALSE(fs::exists(usr / stray)) << stray;
    // Every icon is as many pixels square as its folder says (the PNG header's width and height).
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        std::string folder = std::to_string(size) + "x" + std::to_string(size);
        auto png = e2e::ReadBytes(usr / "share/icons/hicolor" / folder / "apps/tessarin.png");
        // The width fills bytes 16 to 19 and the height 20 to 23, so 24 bytes must exist before
        // word() indexes them.
        ASSERT_GE(png.size(), 24u) << folder;
        // PNG stores numbers with the high byte first: 256 is the bytes 0, 0, 1, 0, and 1 << 8
        // gives 256 back.
        auto word = [&](int at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
        EXPECT_EQ(word(16), size) << folder;
        EXPECT_EQ(word(20), size) << folder;
    }
    // The newlines on both sides make this a whole-line match; a longer icon name starting the
    // same way would not pass.
    EXPECT_NE(e2e::ReadText(usr / "share/applications/tessarin.desktop").find("\nIcon=tessarin\n"),
              std::string::npos);
}

// The version is written in several places; a release that bumps one must bump them all.
TEST_F(Package, EveryPlaceThatNamesTheVersionAgrees) {
    const fs::path source = TESSARIN_SOURCE_DIR;
    std::smatch m;
    std::string changelog = e2e::ReadText(source / "debian/changelog");
    // The match results point into the searched string, so the text is kept in a named variable
    // for as long as m is read. Group 1 is what stands between the brackets.
    ASSERT_TRUE(std::regex_search(changelog, m, std::regex("^tessarin \\(([^)]+)\\)")));
    EXPECT_EQ(m[1], TESSARIN_VERSION);
    std::string metainfo = e2e::ReadText(source / "docs/org.example.tessarin.metainfo.xml");
    // The search stops at the first release element, so the current release has to be listed
    // first.
    ASSERT_TRUE(std::regex_search(metainfo, m, std::regex("<release version=\"([^\"]+)\"")));
    EXPECT_EQ(m[1], TESSARIN_VERSION);
    for (const char* page : {"docs/tessarin.6", "docs/tessarin-run.6"}) {
        std::string manual = e2e::ReadText(source / page);
        // The quotation marks are part of the text looked for, so a version with something added
        // after it does not match.
        EXPECT_NE(manual.find("\"tessarin " TESSARIN_VERSION "\""), std::string::npos) << page;
    }
    for (const char* program : {"tessarin", "tessarin-run"}) {
        Said version = Capture("'" + (Root() / "usr/games" / program).string() + "' --version");
        // Capture joins both streams, so a program that also printed a warning would fail this
        // exact comparison.
        EXPECT_EQ(version.out, std::string(program) + " " TESSARIN_VERSION "\n");
    }
}

TEST_F(Package, LintianFindsNoErrorsAndNoWarnings) {
    // Only the part from the last dot is replaced, so dots inside the version survive and the
    // .changes file is looked for beside the .deb.
    fs::path changes = Deb().replace_extension(".changes");
    Said lint = Capture("lintian --fail-on error,warning --display-info --pedantic '" + changes.string() + "'");
    // The output is passed as an argument, not as the format, because a percent sign in it would
    // otherwise be read as a conversion.
    std::printf("%s", lint.out.c_str());  // informational tags stay in the log for a reader
    EXPECT_EQ(lint.exitCode, 0) << lint.out;
    // Looks for a line starting with "E: " or "W: ", at the start of the output or after a
    // newline, as a second check beside the exit code.
    EXPECT_FALSE(std::regex_search(lint.out, std::regex("(^|\n)[EW]: "))) << lint.out;
}

TEST_F(Package, AppStreamMetadataValidatesWithNothingToReport) {
    fs::path metainfo = Root() / "usr/share/metainfo/org.example.tessarin.metainfo.xml";
    Said alone = Capture("appstreamcli validate --pedantic --no-net '" + metainfo.string() + "'");
    EXPECT_EQ(alone.exitCode, 0) << alone.out;
    // The whole output must be this one line, so even a hint that leaves the exit code at 0 fails
    // the test.
    EXPECT_EQ(Trimmed(alone.out), "\u2714 Validation was successful.");
    // With the desktop entry and icons it names, as a software centre finds them installed.
    Said tree = Capture("appstreamcli validate-tree --pedantic --no-net '" + Root().string() + "'");
    EXPECT_EQ(tree.exitCode, 0) << tree.out;
    EXPECT_EQ(Trimmed(tree.out), "\u2714 Validation was successful.");
    // This validator is optional: where the shell can't find it, the check is left out and the
    // test can still pass.
    if (Capture("command -v desktop-file-validate").exitCode == 0) {
        Said entry = Capture("desktop-file-validate '" + (Root() / "usr/share/applications/tessarin.desktop").string() + "'");
        EXPECT_EQ(entry.exitCode, 0) << entry.out;
        EXPECT_EQ(entry.out, "");
    }
}

// A player with an empty home runs the game from where the package was unpacked.
struct Player {
    // Home and working directory are kept apart so that a test can tell which of them the game
    // wrote a file to.
    fs::path home, cwd;
    fs::path GameDirectory() const { return home / "data/tessarin"; }
    // Writes the script, runs the game to its end and reads back both streams. The XDG variables
    // are set outright, since values from the tester's own session would otherwise take the place
    // of those under home. Input from /dev/null keeps the game from waiting on a terminal.
    e2e::Run Play(const fs::path& root, const std::string& arguments, const std::string& script) const {
        // The temporary stream closes at the end of this statement, so the script is fully on disk
        // before the game starts.
        std::ofstream(cwd / "script.txt") << script;
        std::string cmd = "cd '" + cwd.string() + "' && env HOME='" + home.string() + "' XDG_DATA_HOME='" +
                          (home / "data").string() + "' XDG_CONFIG_HOME='" + (home / "config").string() +
                          "' XDG_STATE_HOME='" + (home / "state").string() + "' '" + (root / "usr/games/tessarin-run").string() + "' --script script.txt " +
                          arguments + " > out.txt 2> err.txt < /dev/null";
        int status = std::system(cmd.c_str());
        e2e::Run r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        r.out = e2e::ReadText(cwd / "out.txt");
        r.err = e2e::ReadText(cwd / "err.txt");
        return r;
    }
};

const std::string kQuit = "key Up\nkey Up\nkey Up\nkey Up\nkey Down\nkey Down\nkey Down\nkey Down\n"
                          "key Enter\nkey Down\nkey Enter\n";  // from the main menu

// Every data file is linked into the player's directory from `root`'s own data.
void ExpectLinkedTo(const Player& player, const fs::path& root) {
    // Links are resolved to canonical paths below, so the directory must be canonical too; a
    // symlink anywhere in root's path would otherwise make equal files compare unequal.
    fs::path data = fs::canonical(root / "usr/share/games/tessarin");
    for (const auto& entry : fs::directory_iterator(data)) {
        fs::path link = player.GameDirectory() / entry.path().filename();
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        std::error_code ec;
        // With the error code a dangling link gives an empty path and a failed expectation instead
        // of an exception that ends the test.
        EXPECT_EQ(fs::canonical(link, ec), entry.path()) << link;
    }
}

TEST_F(Package, UnpackedGamePlaysFromAnEmptyHomeAndKeepsASolvedGameInThePlayersDirectory) {
    Player player{e2e::MakeEmptyDir("package_home"), e2e::MakeEmptyDir("package_cwd")};
    auto first = player.Play(Root(), "", "key Enter\n" + kQuit);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    auto lines = first.OutLines();
    // An assertion, because the lines below index into the vector.
    ASSERT_EQ(lines.size(), 4u) << first.out << first.err;
    EXPECT_EQ(lines[0], "                      << Tessarin >>");
    EXPECT_EQ(lines[2], "Thanks for using \" Tessarin \"");
    ExpectLinkedTo(player, Root());
    // Starting and quitting alone must not create a score table, so the one found later comes from
    // the solved game.
    EXPECT_FALSE(fs::exists(player.GameDirectory() / "hiscore.dat"));

    // Learn the deal for a seed, then solve it into the table.
    auto deal = player.Play(Root(), "--seed 7", "key Enter\nkey Enter\nidle\nboard\n");
    auto tiles = e2e::LastBoard(deal.err);
    ASSERT_EQ(tiles.size(), 16u) << deal.err;
    // Both runs use seed 7, so the arrows worked out from the board printed by the first solve the
    // deal of the second. The keys after them enter the name Ann and go back to the main menu,
    // where kQuit starts.
    std::string script = "key Enter\nkey Enter\n" + solver::ArrowScript(tiles, 1) +
                         "idle\nkey Enter\ntype Ann\nkey Enter\nidle\nkey Enter\n" + kQuit;
    auto solved = player.Play(Root(), "--seed 7", script);
    EXPECT_EQ(solved.exitCode, 0) << solved.err;
    auto table = e2e::ReadBytes(player.GameDirectory() / "hiscore.dat");
    ASSERT_EQ(table.size(), 2600u);
    // The end of the range is exclusive: bytes 1, 2 and 3 hold the three letters. The size
    // assertion above keeps these iterators in range.
    EXPECT_EQ(std::string(table.begin() + 1, table.begin() + 4), "Ann");
    // The table must be in the player's directory alone, neither where the game was started nor
    // among the packaged data.
    EXPECT_FALSE(fs::exists(player.cwd / "hiscore.dat"));
    EXPECT_FALSE(fs::exists(Root() / "usr/share/games/tessarin/hiscore.dat"));
}

// The same package unpacked somewhere else: the player's links follow the program that runs,
// and the table stays.
TEST_F(Package, LinksFollowTheCopyOfTheGameThatRuns) {
    fs::path other = e2e::MakeEmptyDir("package_other_root");
    ASSERT_EQ(Capture("dpkg-deb -x '" + Deb().string() + "' '" + other.string() + "'").exitCode, 0);
    Player player{e2e::MakeEmptyDir("package_home2"), e2e::MakeEmptyDir("package_cwd2")};
    EXPECT_EQ(player.Play(Root(), "", "key Enter\n" + kQuit).exitCode, 0);
    // Confirms the starting point: without links to the first copy, the later check could not show
    // that they moved.
    ExpectLinkedTo(player, Root());
    std::string table(2600, '\0');
    // The string knows its length, so all 2600 zero bytes are written, and the file is closed
    // again before the game runs.
    std::ofstream(player.GameDirectory() / "hiscore.dat", std::ios::binary) << table;
    auto moved = player.Play(other, "", "key Enter\n" + kQuit);
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    ExpectLinkedTo(player, other);
    // The second run had to replace the links in this directory, yet the ordinary file beside them
    // must come through byte for byte.
    EXPECT_EQ(e2e::ReadText(player.GameDirectory() / "hiscore.dat"), table);
}

}  // namespace
