// platform/headless/runner.h — plays the game headless from a script, in virtual time:
// tessarin --headless --script FILE [--seed N] [--speaker-log FILE] [--max-ms N] [--stats]
//          [--live-ticks]
// FILE is a regular file of at most 16 MiB; anything else, a bad line or a value out of its
// range is refused with one line and exit code 2. --stats prints the real time the game took
// beside its virtual time; --live-ticks lets every tick and retrace edge wake the waiting PC, as
// a PC that polled without pause (the game sees no difference: the same screens, tones and
// boards). In a `key` line, Alt+KP1,KP6,KP0 holds Alt while the keypad's digit keys 1, 6 and 0
// are typed, so the BIOS queues character 160 as Alt goes up (any of KP0..KP9, comma-separated).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// Parses a whole script; on the first bad line returns false with "line N: why" in `error`.
bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error);

// Runs `programMain` under the script; returns (or exits with) the process exit code.
// `readBoard` fills the 16 tiles of the puzzle being played, or returns false when none is.
int Run(int argc, char** argv, int (*programMain)(), bool (*readBoard)(std::uint8_t tiles[16]));

}  // namespace platform::runner
