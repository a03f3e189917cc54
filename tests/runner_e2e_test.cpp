// tests/runner_e2e_test.cpp — the script runner as a program: a script must be a regular file of
// at most 16 MiB, and anything else, a value out of its range or a script's odd bytes get one
// line, escaped, and exit code 2, at once: nothing is read whole, nothing waits on a writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
    int code;
    std::string err;
};

// The runner in `dir` with `args` after --headless; a runner that hangs is stopped after 20 s.
Ran Runner(const fs::path& dir, const std::string& args) {
    std::string cmd = "cd '" + dir.string() + "' && " + e2e::TemporaryHome(dir) + "timeout 20 '" +
                      TESSARIN_BINARY_DIR + "/tessarin' --headless " + args + " > out.txt 2> err.txt < /dev/null";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, e2e::ReadText(dir / "err.txt")};
}

void Sized(const fs::path& file, std::uintmax_t bytes, char fill) {
    std::ofstream(file, std::ios::binary) << std::string(bytes, fill);
}

}  // namespace

TEST(RunnerE2E, RefusesWhatIsNoScriptWithOneLineAndExitCodeTwo) {
    auto dir = e2e::MakeGameDir("runner_refusals");
    const std::string d = dir.string();
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // no writer ever comes
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "big").close();
    fs::resize_file(dir / "big", 16 * 1024 * 1024 + 1);  // sparse: the runner must not read it
    std::ofstream(dir / "odd.txt", std::ios::binary) << std::string("idle\0\x1b[2J\n", 10);
    std::ofstream(dir / "ok.txt") << "idle\n";
    struct Case {
        std::string args, line;
    } cases[] = {
        {"--script /dev/zero", "tessarin: script /dev/zero is a character device, not a regular file"},
        {"--script pipe", "tessarin: script " + d + "/pipe is a named pipe, not a regular file"},
        {"--script folder", "tessarin: script " + d + "/folder is a directory, not a regular file"},
        {"--script big", "tessarin: script " + d + "/big is 16777217 bytes, more than a script's 16777216"},
        {"--script missing", "tessarin: script " + d + "/missing cannot be read: No such file or directory"},
        {"--script odd.txt", d + "/odd.txt: line 1: unknown command 'idle\\x00\\x1b[2J'"},
        {"--script ok.txt --max-ms 9223372036855",
         "tessarin: --max-ms takes milliseconds 0..9223372036854, not '9223372036855'"},
        {"--script ok.txt --max-ms 99999999999999999999",
         "tessarin: --max-ms takes milliseconds 0..9223372036854, not '99999999999999999999'"},
        {"--script ok.txt --seed 4294967296", "tessarin: --seed takes 0..4294967295, not '4294967296'"},
        {"--script ok.txt --seed -1", "tessarin: --seed takes 0..4294967295, not '-1'"},
        {"--script ok.txt --seed ''", "tessarin: --seed takes 0..4294967295, not ''"},
    };
    for (const Case& c : cases) {
        Ran r = Runner(dir, c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(r.err, c.line + "\n") << c.args;
    }
}

// The largest script and the longest time limit there are still run.
TEST(RunnerE2E, TakesAScriptOfSixteenMebibytesAndTheLongestLimit) {
    auto dir = e2e::MakeGameDir("runner_limits");
    Sized(dir / "full.txt", 16 * 1024 * 1024, '\n');
    std::ofstream(dir / "ok.txt") << "idle\n";
    for (const char* args : {"--script full.txt", "--script ok.txt --max-ms 9223372036854 --seed 4294967295"}) {
        Ran r = Runner(dir, args);
        EXPECT_EQ(r.code, 3) << args << ": " << r.err;  // the script ran to its end at the title
        EXPECT_NE(r.err.find("script ended at"), std::string::npos) << args;
    }
}

// A speaker log that cannot be opened, written or closed (a full disk) is one line and exit
// code 2, as a bad option is, whatever end the script would have had.
TEST(RunnerE2E, ASpeakerLogThatCannotBeWrittenIsOneLineAndExitCodeTwo) {
    auto dir = e2e::MakeGameDir("runner_speaker_log");
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "menu.txt") << "key Enter\nidle\nkey Down\nidle\n";  // the menu's sounds
    std::ofstream(dir / "quit.txt") << "key Enter\nidle\nkey Down\nidle\nkey Down\nidle\nkey Down\nidle\nkey Down\n"
                                       "idle\nkey Enter\nidle\nkey Down\nidle\nkey Enter\n";  // the game ends: 0
    struct Case {
        std::string args, line;
    } cases[] = {
        {"--script menu.txt --speaker-log /dev/full", "tessarin: cannot write /dev/full: No space left on device"},
        {"--script quit.txt --speaker-log /dev/full", "tessarin: cannot write /dev/full: No space left on device"},
        {"--script menu.txt --speaker-log folder", "tessarin: cannot write " + dir.string() + "/folder: Is a directory"},
    };
    for (const Case& c : cases) {
        Ran r = Runner(dir, c.args);
        EXPECT_EQ(r.code, 2) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.line + "\n"), std::string::npos) << c.args << ": " << r.err;
    }
    Ran r = Runner(dir, "--script quit.txt --speaker-log quit.log");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(fs::file_size(dir / "quit.log"), 0u);
}
