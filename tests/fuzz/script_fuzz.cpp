// tests/fuzz/script_fuzz.cpp — any text as a script: parsed whole or refused with a line
// number, and every command it accepts within the ranges the runner plays.
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "platform/headless/runner.h"

using platform::runner::Command;

namespace {

// The field x is read by kind: a column for Mouse, a button number for Press, Release and Click, a
// length for Wait. The first check that fails aborts the run.
void CheckCommand(const Command& c, int lines) {
    fuzz::Expect(c.line >= 1 && c.line <= lines, "a command on a line of the script");
    switch (c.kind) {
        case Command::Keys: fuzz::Expect(!c.events.empty(), "a key command with keys"); break;
        case Command::Mouse:
            fuzz::Expect(c.x >= 0 && c.x <= 319 && c.y >= 0 && c.y <= 199, "a pixel on the screen");
            break;
        case Command::Press:
        case Command::Release:
        case Command::Click: fuzz::Expect(c.x == 1 || c.x == 2, "the left or the right button"); break;
        case Command::Wait: fuzz::Expect(c.x >= 0, "a wait of no negative length"); break;
        case Command::Snap:
        case Command::Dump: fuzz::Expect(!c.file.empty(), "a file to write"); break;
        // Any other kind has only its line number checked.
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Command> commands;
    std::string error;
    // Counting starts at 1 because text without a newline is still one line; "a\nb" gives 2, and
    // so does "a\n", whose last line is empty.
    int lines = 1;
    for (char ch : text) lines += ch == '\n';
    if (platform::runner::ParseScript(text, commands, error)) {
        for (const Command& c : commands) CheckCommand(c, lines);
    } else {
        // An empty or shorter error compares unequal, so a refusal without a message fails here
        // too.
        fuzz::Expect(error.compare(0, 5, "line ") == 0, "a refusal that names its line");
    }
    return 0;
}
