// platform/headless/runner.h — plays the game headless from a script, in virtual time
// (tessarin-run --script FILE; the options are the host's option table). FILE is a
// regular file of at most 16 MiB; anything else or a bad line is refused with one line and
// exit code 2; a script that ran to its end with the game idle ends with 3, the time limit 4.
#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/demo.h"
#include "platform/host/options.h"
#include "platform/machine.h"

namespace platform::runner {

// One parsed script line.
struct Command {
    enum Kind { Keys, Mouse, Press, Release, Click, Wait, Idle, Snap, Dump, Board } kind = Idle;
    bool now = false;          // delivered at once instead of at the game's next idle wait
    int line = 0;
    std::vector<KeyEvent> events;  // what the keyboard controller sees, in order
    int x = 0, y = 0;          // mouse pixel; for buttons x is the button bit; wait: ms
    std::string file;
};

std::vector<std::string> Verbs();  // every verb a script may use, as ParseScript spells it

// A script's text as it is read, a line at a time: it is kept whole, a few bytes a line, and
// each command is parsed again when it is played.
struct ScriptCursor {
    std::string_view text;
    std::size_t at = 0;  // where the next line starts
    int line = 0;        // the number of the line read last
};
// The next command into `c` (its vectors keep their room), blank and comment lines skipped;
// false at the end, or at a bad line with "line N: why" in `error`.
bool NextCommand(ScriptCursor& cursor, Command& c, std::string& error);
// A whole script checked: false at the first bad line, as NextCommand says it; else `count`
// commands.
bool CheckScript(std::string_view text, std::size_t& count, std::string& error);
// A whole script parsed at once (for the tests).
bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error);

// What the runner knows of the game beside its entry point: a demo's header names them.
using GameFacts = host::demo::Facts;

// Runs `programMain` under the script the options name (a path already absolute, or relative
// to the game directory), with their seed, speaker log, limit and ticks, recording it as a
// demo when asked; returns (or exits with) the process exit code. `readBoard` fills the 16
// tiles of the puzzle being played, or returns false when none is.
int Run(const host::Options& options, int (*programMain)(), bool (*readBoard)(std::uint8_t tiles[16]),
        const GameFacts& facts);
// --play and --verify (replay.cpp): the demo played back in virtual time in a scratch directory
// that holds copies of the game directory's data files and the demo's own table.
// Played back, a demo that stops while the game waits (cut short, or a script's end) says the
// board of the puzzle under way there, as a script's `board` does.
int Replay(const host::Options& options, int (*programMain)(), bool (*readBoard)(std::uint8_t tiles[16]),
           const GameFacts& facts);
// --stats: the virtual time played since `startedAt` against the real time it took, on
// standard error.
void PrintPace(std::chrono::steady_clock::time_point startedAt);

}  // namespace platform::runner
