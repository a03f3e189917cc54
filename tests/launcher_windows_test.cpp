// tests/launcher_windows_test.cpp — the Windows launcher, the program itself started in a folder:
// the player's own directory in %LOCALAPPDATA% with the data beside the program read in place
// (no links, no copies), a folder of the game's own played in, --data-dir, and paths given on
// the command line kept to where it started. Built for Windows only (install_e2e_test is the
// POSIX launcher's).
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
