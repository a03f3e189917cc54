// tests/runner_e2e_test.cpp — the script runner as a program: a script must be a regular file of
// at most 16 MiB, and anything else, a value out of its range or a script's odd bytes get one
// line, escaped, and exit code 2, at once: nothing is read whole, nothing waits on a writer.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <string>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
    int code;
    std::string out, err;
};

// `program` (tessarin-run, or the game with --headless) in `dir` with `args`, `env` before it;
// one that hangs is stopped after 20 s.
Ran Program(const fs::path& dir, const std::string& program, const std::string& args,
            const std::string& env = "") {
    std::string cmd = "cd '" + dir.string() + "' && " + e2e::TemporaryHome(dir) + env + " timeout 20 '" +
                      TESSARIN_BINARY_DIR + "/" + program + "' " + args + " > out.txt 2> err.txt < /dev/null";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, e2e::ReadText(dir / "out.txt"),
            e2e::ReadText(dir / "err.txt")};
}

Ran Runner(const fs::path& dir, const std::string& args) { return Program(dir, "tessarin-run", args); }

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
    std::ofstream(dir / "late.txt") << "idle\ndump late.dump\njump\n";  // checked whole: nothing plays
    struct Case {
        std::string args, line;
    } cases[] = {
        {"--script /dev/zero", "tessarin: script /dev/zero is a character device, not a regular file"},
        {"--script pipe", "tessarin: script " + d + "/pipe is a named pipe, not a regular file"},
        {"--script folder", "tessarin: script " + d + "/folder is a directory, not a regular file"},
        {"--script big", "tessarin: script " + d + "/big is 16777217 bytes, more than a script's 16777216"},
        {"--script missing", "tessarin: script " + d + "/missing cannot be read: No such file or directory"},
        {"--script odd.txt", d + "/odd.txt: line 1: unknown command 'idle\\x00\\x1b[2J'"},
        {"--script late.txt", d + "/late.txt: line 3: unknown command 'jump'"},
        {"--script ok.txt --max-ms 9223372036855",
         "tessarin-run: --max-ms takes milliseconds 0..9223372036854, not '9223372036855'"},
        {"--script ok.txt --max-ms 99999999999999999999",
         "tessarin-run: --max-ms takes milliseconds 0..9223372036854, not '99999999999999999999'"},
        {"--script ok.txt --seed 4294967296", "tessarin-run: --seed takes 0..4294967295, not '4294967296'"},
        {"--script ok.txt --seed -1", "tessarin-run: --seed takes 0..4294967295, not '-1'"},
        {"--script ok.txt --seed ''", "tessarin-run: --seed takes 0..4294967295, not ''"},
    };
    for (const Case& c : cases) {
        Ran r = Runner(dir, c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(r.err, c.line + "\n") << c.args;
    }
    EXPECT_FALSE(fs::exists(dir / "late.dump"));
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

// The game hands a script over to the runner: the same run, to the byte, as the runner's own,
// and the game's refusals still its own. The runner loads no display or sound library.
TEST(RunnerE2E, TheGameHandsAScriptToTheRunnerWhichLoadsNoDisplayLibrary) {
    auto dir = e2e::MakeGameDir("runner_hand_over");
    std::ofstream(dir / "s.txt") << "key Enter\nkey Enter\nidle\nboard\nkey Esc\nidle\n";
    Ran game = Program(dir, "tessarin", "--seed 5 --headless --script s.txt --speaker-log a.log");
    std::string gameLog = e2e::ReadText(dir / "a.log");
    Ran runner = Program(dir, "tessarin-run", "--script s.txt --seed 5 --speaker-log a.log");
    EXPECT_EQ(game.code, 3) << game.err;
    EXPECT_EQ(game.code, runner.code);
    EXPECT_EQ(game.out, runner.out);
    EXPECT_EQ(game.err, runner.err);
    EXPECT_NE(game.err.find("board: "), std::string::npos) << game.err;
    EXPECT_GT(gameLog.size(), 100u);
    EXPECT_EQ(gameLog, e2e::ReadText(dir / "a.log"));

    Ran refused = Program(dir, "tessarin", "--headless --script s.txt --scale 2");
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.err.rfind("tessarin: --scale is an option of the window, not of --headless\nusage: tessarin", 0), 0u)
        << refused.err;
    refused = Runner(dir, "--scale 2");
    EXPECT_EQ(refused.err.rfind("tessarin-run: --scale is an option of the window, not of tessarin-run\nusage: tessarin-run --script FILE", 0), 0u)
        << refused.err;

    // What the dynamic loader would map for it, without running it.
    Ran libraries = Program(dir, "tessarin-run", "", "LD_TRACE_LOADED_OBJECTS=1");
    EXPECT_EQ(libraries.code, 0);
    EXPECT_NE(libraries.out.find("libc.so"), std::string::npos) << libraries.out;
    for (const char* display : {"SDL", "libX", "libxcb", "libGL", "libEGL", "libwayland", "libpulse",
                                "libasound", "libdbus"})
        EXPECT_EQ(libraries.out.find(display), std::string::npos) << display << " in\n" << libraries.out;
}

// A snapshot is the dump's picture through the DAC, every pixel, as a PNG library reads it.
TEST(RunnerE2E, ASnapshotIsThePictureTheDumpHolds) {
    auto dir = e2e::MakeGameDir("runner_snap");
    std::ofstream(dir / "s.txt") << "key Enter\nidle\nsnap s.png\ndump d.bin\n";
    Ran r = Runner(dir, "--script s.txt");
    ASSERT_EQ(r.code, 3) << r.err;
    e2e::Dump dump = e2e::ReadDump(dir / "d.bin");
    ASSERT_TRUE(dump.ok());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "s.png").c_str())) << image.message;
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 200u);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    int wrong = 0, colours = 0;
    std::vector<bool> seen(256);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int c = dump.Pixel(x, y);
            colours += !seen[c];
            seen[c] = true;
            for (int k = 0; k < 3; ++k)
                wrong += rgb[(y * 320 + x) * 3 + k] != dump.Dac(c, k) * 255 / 63;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(colours, 8) << "the menu's picture, not a blank screen";
}
