// tests/windows_e2e_test.cpp — the program on Windows, started in a folder. The launcher: the
// player's own directory in %LOCALAPPDATA% with the data beside the program read in place (no
// links, no copies), a folder of the game's own played in, --data-dir, and paths given on the
// command line kept to where it started (install_e2e_test is the POSIX launcher's). The
// runner: what is no script, or no file it can write, is one line and exit code 2
// (runner_e2e_test's POSIX cases are devices, pipes and /dev paths). Built for Windows only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;

// From the title into the menu, then Quit and Yes: exit code 0 once every data file was read.
const char kQuit[] = "key Enter\nidle\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n";

int Play(const fs::path& cwd, std::vector<std::string> options = {}) {
    std::ofstream(cwd / "script.txt") << kQuit;
    std::vector<std::string> words = {fs::absolute(fs::path(TESSARIN_BINARY_DIR) / "tessarin.exe").string(),
                                      "--headless", "--script", "script.txt", "--speaker-log", "speaker.log"};
    words.insert(words.end(), options.begin(), options.end());
    return e2e::Spawn(cwd, words);
}

fs::path PlayerDirectory(const fs::path& cwd) { return cwd / "home" / "AppData" / "Local" / "tessarin"; }

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(WindowsLauncher, ElsewhereThePlayersDirectoryReadsTheDataBesideTheProgramInPlace) {
    fs::path cwd = e2e::MakeEmptyDir("launcher_elsewhere");
    ASSERT_EQ(Play(cwd), 0) << e2e::ReadText(cwd / "stderr.txt");
    EXPECT_EQ(e2e::ReadText(cwd / "stderr.txt"), "");
    ASSERT_TRUE(fs::is_directory(PlayerDirectory(cwd)));
    EXPECT_EQ(Names(PlayerDirectory(cwd)), std::vector<std::string>{});  // nothing linked, nothing copied
    EXPECT_TRUE(fs::exists(cwd / "speaker.log"));  // where it was started, not where it played
    EXPECT_FALSE(fs::exists(PlayerDirectory(cwd) / "speaker.log"));
}

TEST(WindowsLauncher, AFolderWithTheDataFilesThatMayBeWrittenIsTheGames) {
    fs::path cwd = e2e::MakeGameDir("launcher_own_folder");
    ASSERT_EQ(Play(cwd), 0) << e2e::ReadText(cwd / "stderr.txt");
    EXPECT_FALSE(fs::exists(PlayerDirectory(cwd)));
}

TEST(WindowsLauncher, DataDirIsTakenFromWhereTheProgramStartedAndAMissingOneIsSaid) {
    fs::path cwd = e2e::MakeEmptyDir("launcher_data_dir");
    fs::create_directory(cwd / "game");
    for (const auto& entry : fs::directory_iterator(fs::path(TESSARIN_BINARY_DIR) / "data"))
        fs::copy_file(entry.path(), cwd / "game" / entry.path().filename());
    ASSERT_EQ(Play(cwd, {"--data-dir", "game"}), 0) << e2e::ReadText(cwd / "stderr.txt");
    EXPECT_FALSE(fs::exists(PlayerDirectory(cwd)));
    EXPECT_TRUE(fs::exists(cwd / "speaker.log"));

    EXPECT_EQ(Play(cwd, {"--data-dir", "nowhere"}), 2);
    std::string err = e2e::ReadText(cwd / "stderr.txt");
    EXPECT_EQ(err.rfind("tessarin: cannot use the game directory " + fs::absolute(cwd).string() + "\\nowhere: ", 0), 0u)
        << err;
}

// The runner's refusals on Windows: a folder, a device, a script too long, one that is missing,
// a log that is a folder; each one line, with its full path (its backslashes doubled, as the
// runner escapes every name), and exit code 2.
TEST(WindowsRunner, WhatIsNoScriptOrNoLogIsOneLineAndExitCodeTwo) {
    fs::path dir = e2e::MakeGameDir("runner_refusals");
    std::string d;
    for (char c : fs::absolute(dir).string()) d += c == '\\' ? std::string("\\\\") : std::string(1, c);
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "big", std::ios::binary) << std::string(16 * 1024 * 1024 + 1, '\n');
    std::ofstream(dir / "ok.txt") << "key Enter\nidle\nkey Down\nidle\n";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--script", "folder"}, "tessarin: script " + d + "\\\\folder is a directory, not a regular file"},
        {{"--script", "NUL"}, "tessarin: script " + d + "\\\\NUL is a character device, not a regular file"},
        {{"--script", "big"}, "tessarin: script " + d + "\\\\big is 16777217 bytes, more than a script's 16777216"},
        {{"--script", "missing"}, "tessarin: script " + d + "\\\\missing cannot be read: No such file or directory"},
        {{"--script", "ok.txt", "--speaker-log", "folder"}, "tessarin: cannot write " + d + "\\\\folder: Permission denied"},
        {{"--script", "ok.txt", "--seed", "-1"}, "tessarin: --seed takes 0..4294967295, not '-1'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {fs::absolute(fs::path(TESSARIN_BINARY_DIR) / "tessarin.exe").string(),
                                          "--headless"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(e2e::Spawn(dir, words, 60), 2) << c.args[1];
        std::string err = e2e::ReadText(dir / "stderr.txt");
        EXPECT_NE(err.find(c.line + "\n"), std::string::npos) << c.args[1] << ": " << err;
    }
}
