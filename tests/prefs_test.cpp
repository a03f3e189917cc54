// tests/prefs_test.cpp — the desktop's preferences file: its lines read and rewritten, bad lines
// skipped, unknown keys kept, the player's file found, written atomically and only once a run
// of changes has settled, and a file that cannot be read left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/sdl/prefs.h"

namespace fs = std::filesystem;
using namespace platform::sdl::prefs;

namespace {

// Binary mode brings carriage returns and control bytes back unchanged. A file that cannot be
// opened gives an empty string, not a failure, so it is the check on the text that notices.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A config directory of the test's own, named in XDG_CONFIG_HOME while the test runs.
class PlayersFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id and the test's name keep test processes that run side by side out of each
        // other's directory. Clearing it first removes what an earlier run with the same id may
        // have left.
        dir = fs::temp_directory_path() / ("tessarin_prefs_" + std::to_string(::getpid()) + "_" + test);
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        file = dir / "tessarin" / "tessarin.conf";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Replaces the whole file. The unnamed stream closes at the end of its statement, so the text
    // is in the file before the next Load or Flush looks at it.
    void Write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // Returns just what Load printed, as capturing starts right before it and ends right after.
    // Tests that only want the values call it too, which keeps the complaints out of the test
    // output.
    std::string LoadTellingStderr() {
        ::testing::internal::CaptureStderr();
        Load();
        return ::testing::internal::GetCapturedStderr();
    }
    fs::path dir, file;
};

}  // namespace

TEST(Prefs, ParsesKnownKeysAndSkipsBadLinesWithAReason) {
    Prefs p;
    std::vector<std::string> complaints;
    Parse("# a comment\n\n  window_width = 1000 \nwindow_height=750\r\nfullscreen = yes\n"
          "aspect = square\ninteger_scaling = off\nvolume = 250\nspeaker_filter = maybe\n"
          "colour = blue\njust words\n= 5\nwindow_x = -40\nwindow_y = 12\nvolume = 30\n",
          p, complaints);
    EXPECT_EQ(p.value[kWidth], 1000);
    EXPECT_EQ(p.value[kHeight], 750);
    EXPECT_EQ(p.value[kFullscreen], 1);
    EXPECT_EQ(p.value[kAspect], 1);
    EXPECT_EQ(p.value[kIntegerScaling], 0);
    EXPECT_TRUE(p.given[kIntegerScaling]);
    EXPECT_EQ(p.value[kVolume], 30) << "the last good line wins";
    EXPECT_EQ(p.value[kSpeakerFilter], 1) << "a bad value leaves the default";
    EXPECT_FALSE(p.given[kSpeakerFilter]);
    EXPECT_EQ(p.value[kX], -40);
    EXPECT_EQ(p.value[kY], 12);
    ASSERT_EQ(complaints.size(), 4u);
    EXPECT_EQ(complaints[0], "line 8: volume is 0 to 100, not '250'");
    EXPECT_EQ(complaints[1], "line 9: speaker_filter is on or off, not 'maybe'");
    EXPECT_EQ(complaints[2], "line 11: not a 'key = value' line");
    EXPECT_EQ(complaints[3], "line 12: not a 'key = value' line");
}

TEST(Prefs, ValuesOutsideTheirRangeAreBad) {
    // The cases include trailing letters, a missing value, an unlisted word and a number too long
    // for 64 bits. None ends in a newline, so an unended last line has to be parsed as well.
    const char* bad[] = {"window_width = 319", "window_width = 16385", "window_height = 12x",
                         "window_x = 40000", "volume = -1", "volume =", "aspect = 16:10",
                         "fullscreen = 2", "volume = 99999999999999999999"};
    for (const char* line : bad) {
        Prefs p;
        std::vector<std::string> complaints;
        Parse(line, p, complaints);
        EXPECT_EQ(complaints.size(), 1u) << line;
        for (bool g : p.given) EXPECT_FALSE(g) << line;
    }
}

TEST(Prefs, RewriteChangesOnlyTheChangedKeysAndKeepsEverythingElse) {
    std::string text = "# mine\nwindow_width = 800\ncolour = blue\nvolume = loud\nnonsense\n"
                       "window_width = 900\nvolume = 20\n";
    Prefs p;
    p.value[kWidth] = 1024;
    p.value[kVolume] = 40;
    p.value[kFullscreen] = 1;
    bool changed[kKeyCount] = {};
    // The volume in p is 40 but is not marked, so both volume lines stay, the bad one included.
    // The first window_width line takes the new value in its place, the second goes, and
    // fullscreen, which has no line yet, is added at the end.
    changed[kWidth] = changed[kFullscreen] = true;
    EXPECT_EQ(Rewrite(text, p, changed),
              "# mine\nwindow_width = 1024\ncolour = blue\nvolume = loud\nnonsense\nvolume = 20\n"
              "fullscreen = on\n");
    changed[kVolume] = true;  // a bad line of a changed key is replaced by the good value
    EXPECT_EQ(Rewrite("volume = loud\n", p, changed),
              "volume = 40\nwindow_width = 1024\nfullscreen = on\n");
    std::string fresh = Rewrite("", p, changed);  // a new file explains itself first
    EXPECT_EQ(fresh.rfind("# ", 0), 0u);
    Prefs back;
    std::vector<std::string> complaints;
    // The explaining lines of a new file have to be valid comments, so reading them back must give
    // no complaint.
    Parse(fresh, back, complaints);
    EXPECT_TRUE(complaints.empty());
    EXPECT_EQ(back.value[kWidth], 1024);
    EXPECT_EQ(back.value[kVolume], 40);
    EXPECT_FALSE(back.given[kHeight]) << "only what the player changed is written";
}

TEST_F(PlayersFile, IsFoundUnderXdgConfigHomeElseHome) {
    EXPECT_EQ(PreferencesPath(), file.string());
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored, as XDG says
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(PreferencesPath(), "/home/someone/.config/tessarin/tessarin.conf");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "", 1);
    EXPECT_EQ(PreferencesPath(), "");
}

TEST_F(PlayersFile, ChangesAreWrittenOnceTheyHaveSettledAndAtExit) {
    EXPECT_EQ(LoadTellingStderr(), "");  // no file yet: the defaults, silently
    const std::int64_t ms = 1'000'000;
    for (int i = 0; i < 20; ++i) {  // a drag: a size every 16 ms
        Change(kWidth, 400 + i, i * 16 * ms);
        SaveIfSettled(i * 16 * ms);
    }
    std::int64_t last = 19 * 16 * ms;
    EXPECT_EQ(SaveDueAt(), last + kSettleNs);
    SaveIfSettled(last + kSettleNs - 1);
    EXPECT_FALSE(fs::exists(file)) << "not while the drag may go on";
    SaveIfSettled(last + kSettleNs);
    EXPECT_NE(ReadText(file).find("window_width = 419\n"), std::string::npos);
    EXPECT_EQ(SaveDueAt(), -1);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::others_all, fs::perms::none);

    Change(kFullscreen, 1, last + kSettleNs + ms);  // then the window closes at once
    Flush();
    EXPECT_NE(ReadText(file).find("fullscreen = on\n"), std::string::npos);
    for (const auto& e : fs::directory_iterator(file.parent_path()))  // the lock file stays, as a lock must
        EXPECT_TRUE(e.path().filename() == "tessarin.conf" || e.path().filename() == "tessarin.conf.lck")
            << "no temporary left behind: " << e.path();
}

TEST_F(PlayersFile, ADamagedFileIsUsedAsFarAsItGoesAndItsUnknownLinesKept) {
    Write("window_width = 1000\nwindow_height = 750\nvolume = 300\n\x01\x02 garbage\n"
          "future_key = 7\n");
    EXPECT_EQ(LoadTellingStderr(),
              "tessarin: " + file.string() + ": line 3: volume is 0 to 100, not '300'; skipped\n"
              "tessarin: " + file.string() + ": line 4: not a 'key = value' line; skipped\n");
    EXPECT_EQ(saved.value[kWidth], 1000);
    EXPECT_EQ(saved.value[kVolume], 100);
    Change(kWidth, 1200, 0);
    Flush();
    // Only the window_width line differs. "volume = 300" could not be used, yet it stays as
    // written because volume was not changed.
    EXPECT_EQ(ReadText(file), "window_width = 1200\nwindow_height = 750\nvolume = 300\n"
                              "\x01\x02 garbage\nfuture_key = 7\n");
}

TEST_F(PlayersFile, ManyBadLinesSayTenAndHowManyMore) {
    std::string junk;
    for (int i = 0; i < 500; ++i) junk += "junk\n";
    Write(junk);
    std::string err = LoadTellingStderr();
    // Ten complaints and one closing line that counts the rest: 500 - 10 = 490.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 11);
    EXPECT_NE(err.find("490 more lines skipped"), std::string::npos);
}

TEST_F(PlayersFile, WhatThePlayerOrAnotherGameWroteMeanwhileIsKept) {
    Write("volume = 50\n");
    LoadTellingStderr();
    Write("volume = 60\nwindow_x = 5\n");  // edited by hand while the game runs
    // Saving has to start from the file as it is now. Writing back what Load saw would turn the
    // volume into 50 again and lose window_x.
    Change(kFullscreen, 1, 0);
    Flush();
    EXPECT_EQ(ReadText(file), "volume = 60\nwindow_x = 5\nfullscreen = on\n");
}

TEST_F(PlayersFile, ALinkedFileStaysALinkAndKeepsItsPermissions) {
    fs::path real = dir / "dotfiles" / "tessarin.conf";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "volume = 10\n";
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directories(file.parent_path());
    fs::create_symlink(real, file);
    LoadTellingStderr();
    EXPECT_EQ(saved.value[kVolume], 10);
    Change(kVolume, 20, 0);
    Flush();
    // Renaming a new file over the link's own path would leave a plain file there, so the save has
    // to reach the link's target and keep the mode that the target had.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(ReadText(real), "volume = 20\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A file that cannot be read (here a directory, a pipe that nobody writes, a huge file) is
// neither used nor replaced, and nothing waits on it.
TEST_F(PlayersFile, AFileThatCannotBeReadIsIgnoredAndLeftAlone) {
    for (int kind = 0; kind < 3; ++kind) {
        fs::remove_all(file);
        fs::create_directories(file.parent_path());
        if (kind == 0) fs::create_directories(file);
        // Opening a pipe for reading normally blocks until a writer opens it, so a plain open
        // would hang here instead of failing.
        if (kind == 1) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        }
        // The first line is valid on its own, so a volume of 100 below shows that no part of the
        // oversized file was used. Its 11 bytes and the 100000 make the 100011 checked at the end.
        if (kind == 2) std::ofstream(file) << "volume = 5\n" << std::string(100000, '#');
        std::string err = LoadTellingStderr();
        EXPECT_NE(err.find("cannot read the preferences"), std::string::npos) << kind;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << kind;
        EXPECT_EQ(saved.value[kVolume], 100) << kind;
        Change(kVolume, 70, 0);
        Flush();
        EXPECT_EQ(fs::is_directory(file), kind == 0);
        EXPECT_EQ(fs::is_fifo(file), kind == 1);
        if (kind == 2) {
            EXPECT_EQ(fs::file_size(file), 100011u);
        }
    }
}

TEST_F(PlayersFile, ASaveThatFailsIsOneLineOnStderrOnce) {
    ::setenv("XDG_CONFIG_HOME", "/proc/self/no_such_directory", 1);  // nothing can be made there
    EXPECT_EQ(LoadTellingStderr(), "");
    ::testing::internal::CaptureStderr();
    Change(kVolume, 70, 0);
    Flush();
    // A second value gives Flush something new to save, and this failure has to stay silent.
    Change(kVolume, 80, 0);
    Flush();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot save the preferences"), std::string::npos);
}

// What a window sets key `k` to in round `round`: each round's values differ from the last's.
int Value(Key k, int round) {
    if (k == kWidth) return 400 + round;
    if (k == kFullscreen || k == kSpeakerFilter) return round % 2;
    return round;
}

// Two windows of the game save their changes at the same moment, round after round, each
// changing keys of its own: the lock beside the file lets one read, rewrite and rename at a
// time, so each reads what the other wrote, and no change is lost.
TEST_F(PlayersFile, TwoWindowsSavingAtOnceBothKeepTheirChanges) {
    constexpr int kRounds = 30;
    const Key mine[2][3] = {{kX, kVolume, kFullscreen}, {kY, kWidth, kSpeakerFilter}};
    int go[2][2], done[2][2];
    pid_t pid[2];
    for (int w = 0; w < 2; ++w) {
        ASSERT_EQ(::pipe(go[w]), 0);
        ASSERT_EQ(::pipe(done[w]), 0);
        pid[w] = ::fork();
        if (pid[w] == 0) {  // a window: its file read once at start, then a change per round
            Load();
            char round = 0;
            for (int r = 0; r < kRounds && ::read(go[w][0], &round, 1) == 1; ++r) {
                for (Key k : mine[w]) Change(k, Value(k, round), 0);
                Flush();
                if (::write(done[w][1], &round, 1) != 1) break;
            }
            ::_exit(0);
        }
    }
    int lost = 0;
    for (char round = 1; round <= kRounds; ++round) {
        for (int w = 0; w < 2; ++w) ASSERT_EQ(::write(go[w][1], &round, 1), 1);
        for (int w = 0; w < 2; ++w) {
            char back = 0;
            ASSERT_EQ(::read(done[w][0], &back, 1), 1);
        }
        Prefs now;
        std::vector<std::string> complaints;
        Parse(ReadText(file), now, complaints);
        for (const auto& keys : mine)
            for (Key k : keys) {
                lost += now.value[k] != Value(k, round);
            }
    }
    for (int w = 0; w < 2; ++w) {
        ::close(go[w][1]);
        int status = 0;
        ::waitpid(pid[w], &status, 0);
    }
    std::cout << "two windows: " << kRounds << " rounds, " << 6 * kRounds << " settings, " << lost << " lost\n";
    EXPECT_EQ(lost, 0);
}

// A link by the file's name that another user put there is neither read nor written through:
// the file it leads to may be another player's.
TEST_F(PlayersFile, ALinkOfAnotherUsersIsNeverFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant another user's link";
    fs::path victim = dir / "victim";
    std::ofstream(victim) << "volume = 10\nsomebody else's\n";
    fs::create_directories(file.parent_path());
    fs::create_symlink(victim, file);
    ASSERT_EQ(::lchown(file.c_str(), 65533, 65533), 0);
    std::string err = LoadTellingStderr();
    EXPECT_NE(err.find("a link of another user's"), std::string::npos) << err;
    EXPECT_EQ(saved.value[kVolume], 100);
    Change(kVolume, 20, 0);
    ::testing::internal::CaptureStderr();
    Flush();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(victim), "volume = 10\nsomebody else's\n");
    EXPECT_TRUE(fs::is_symlink(file));
}
