// platform/host/options.h — the command line, in one table: the parser, `--help` and the
// manual page's synopsis and option list (tools/manpage.cpp) all come from it. The DOS program
// itself takes no arguments; every option belongs to the launcher, the window or the runner.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

// What the command line asks for; -1 where it leaves a value to the player's preferences or
// the default.
struct Options {
    bool help = false, version = false;
    bool headless = false;  // play a script in virtual time instead of a window
    std::string dataDir;
    // The window and its sound. A switch is 1 for its name, 0 for its opposite.
    std::int64_t fullscreen = -1, squarePixels = -1, integerScaling = -1;
    std::int64_t scale = -1, volume = -1, speakerFilter = -1;
    bool remember = false;
    bool stats = false;
    std::int64_t seed = -1;  // the DOS clock; -1: the host's time of day (headless: 0)
    // The script runner.
    std::string script, speakerLog;
    std::int64_t maxMs = -1;  // -1: an hour
    bool liveTicks = false;
    // Demos (docs/demos.md): the run recorded into a file; a demo played back, or verified.
    std::string record, play, verify;
    bool demos = false;  // list the desktop's own recordings
};

enum class Runs { kAlone, kWindow, kHeadless, kBoth };  // kAlone: --help and --version

struct Option {
    const char* name;               // "--scale"
    const char* shortName = nullptr;  // "-h": the same option, as users of other programs type it
    const char* opposite = nullptr;  // "--windowed": the same switch, off
    const char* value = nullptr;    // what follows it ("N", "DIR", "on|off"); null: nothing
    Runs runs = Runs::kBoth;
    std::int64_t min = 0, max = 0;  // a number's range
    const char* unit = "";          // said in a range's message: "milliseconds "
    // Where it goes: a number (a switch, on|off), a flag, or a text.
    std::int64_t Options::*number = nullptr;
    bool Options::*flag = nullptr;
    std::string Options::*text = nullptr;
    const char* help = "";          // one paragraph, for --help and the manual alike
    bool required = false;          // in its usage line without brackets: --headless --script
};
std::span<const Option> OptionTable();

// The two programs the table serves: the game, and the runner (tessarin-run), which takes the
// script options alone, --headless implied.
enum class Program { kGame, kRunner };

// Why a command line was refused: one line naming the option (an unknown one, a missing or bad
// value with its range, one that goes with the other mode), and whether the usage lines help.
struct Refusal {
    std::string line;
    bool usage = false;
};
bool ParseOptions(int argc, char** argv, Options& options, Refusal& refusal,
                  Program program = Program::kGame);
// The game's words for the runner: every word but --headless, which the runner implies.
std::vector<std::string> RunnerArguments(int argc, char** argv);

// The usage lines and every option with its paragraph; the usage lines alone.
void PrintHelp(std::FILE* out, Program program = Program::kGame);
void PrintUsage(std::FILE* out, Program program = Program::kGame);

// A word from the command line or a script, fit for a terminal: printable ASCII as it is, a
// backslash doubled, any other byte as \xNN; Quoted puts it in quotes, a long one cut.
std::string Escaped(std::string_view text);
std::string Quoted(std::string_view text);

// The same, in the manual page's roff: the synopsis lines and the option list.
std::string ManualSynopsis(Program program = Program::kGame);
std::string ManualOptions(Program program = Program::kGame);

}  // namespace platform::host
