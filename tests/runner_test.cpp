// tests/runner_test.cpp — the script runner's parser: every command, the key names and what
// the keyboard controller and BIOS see for them, bad lines reported with their number, and the
// script language's document held to the parser.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/headless/headless.h"
#include "platform/host/keys.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"

using platform::runner::Command;
using platform::runner::ParseScript;

namespace {

// A failed parse is recorded without stopping the test, so the caller goes on with whatever
// commands were stored. The parser's message is printed with the failure.
std::vector<Command> Parse(const std::string& text) {
    std::vector<Command> commands;
    std::string error;
    EXPECT_TRUE(ParseScript(text, commands, error)) << error;
    return commands;
}

std::string Error(const std::string& text) {
    std::vector<Command> commands;
    std::string error;
    EXPECT_FALSE(ParseScript(text, commands, error));
    return error;
}

// The bytes the game's classic keyboard reads get from a key line.
std::vector<int> BiosBytes(const std::string& line) {
    platform::headless::Install();
    std::vector<Command> commands = Parse(line);
    // Only the first command's events are posted, so the line must parse to at least one command.
    for (const auto& e : commands[0].events) platform::PostKey(e);
    // Reading until no key is left catches surplus bytes as well as missing ones. A key that the
    // classic reads skip leaves this empty.
    std::vector<int> bytes;
    while (platform::KeyAvailable()) bytes.push_back(platform::ReadKeyByte());
    return bytes;
}

}  // namespace

TEST(Runner, ParsesEveryCommandAndSkipsCommentsAndBlankLines) {
    // The thirteen commands are checked by index: 0 is the first key line, 4 mouse, 7 click, 8
    // wait, 10 snap and 12 board.
    auto c = Parse("# a comment\n\nkey Up Enter\nnow key Right\ntype Hi #1\nchar 160\n"
                   "mouse 10 20\npress left\nrelease right\nclick left\nwait 250\nidle\n"
                   "snap a.png\ndump b.bin\nboard  # trailing comment\n");
    // This must stop the test on a mismatch, as the checks below index up to 12.
    ASSERT_EQ(c.size(), 13u);
    EXPECT_EQ(c[0].kind, Command::Keys);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_FALSE(c[0].now);
    EXPECT_TRUE(c[1].now);
    EXPECT_EQ(c[4].kind, Command::Mouse);
    EXPECT_EQ(c[4].x, 10);
    EXPECT_EQ(c[4].y, 20);
    EXPECT_EQ(c[7].kind, Command::Click);
    EXPECT_EQ(c[8].kind, Command::Wait);
    // A wait keeps its milliseconds in x, the field that holds the column for a mouse command.
    EXPECT_EQ(c[8].x, 250);
    EXPECT_EQ(c[10].file, "a.png");
    EXPECT_EQ(c[12].kind, Command::Board);
}

// Keys without a character take two reads, a 0 and then the scan code, so Up gives 0, 72. Digits
// typed on the keypad under Alt make one byte from their decimal value: 1, 6, 0 gives 160, and 6,
// 5 gives 65, which is 'A'.
TEST(Runner, KeysReadAsTheBiosGivesThem) {
    struct Case {
        const char* line;
        std::vector<int> bytes;
    } cases[] = {
        {"key Up Down Left Right", {0, 72, 0, 80, 0, 75, 0, 77}},
        {"key Enter Esc Backspace Space Tab", {13, 27, 8, 32, 9}},
        {"key F1 F10 Home End Delete", {0, 59, 0, 68, 0, 71, 0, 79, 0, 83}},
        {"key a A ; 7", {'a', 'A', ';', '7'}},
        {"key Alt+q", {0, 16}},
        {"key Alt+KP1,KP6,KP0 Alt+KP6,KP5", {160, 'A'}},  // Alt held while the keypad types
        {"key Alt+KP9", {9}},
        {"key F11 F12", {}},  // only the enhanced reads return them
        {"key Ctrl+Break", {3}},
        {"type Hi, #1!", {'H', 'i', ',', ' ', '#', '1', '!'}},
        {"char 160", {160}},
        {"char 255", {255}},
    };
    for (const Case& c : cases) EXPECT_EQ(BiosBytes(c.line), c.bytes) << c.line;
}

TEST(Runner, BadLinesAreReportedWithTheirNumber) {
    using namespace std::string_literals;
    struct Case {
        // These are strings, not char pointers, because one script holds a NUL. Built from a plain
        // literal it would end at "idle", which parses without an error.
        std::string script, error;
    } cases[] = {
        {"idle\njump 3\n", "line 2: unknown command 'jump'"},
        {"key Up Sideways\n", "line 1: unknown key 'Sideways'"},
        {"\n\nkey\n", "line 3: 'key' needs at least one key name"},
        {"mouse 320 10\n", "line 1: 'mouse' takes a pixel X 0..319 and Y 0..199"},
        {"click middle\n", "line 1: a button is 'left' or 'right'"},
        {"wait soon\n", "line 1: 'wait' takes milliseconds 0..1000000000"},
        {"char 256\n", "line 1: 'char' takes a code 0..255"},
        {"now idle\n", "line 1: 'now' goes with an input command"},
        {"snap\n", "line 1: 'snap' takes 1 argument"},
        {"key F13\n", "line 1: unknown key 'F13'"},
        {"key Alt+KP1,\n", "line 1: unknown key 'Alt+KP1,'"},
        {"key Alt+KP1,2\n", "line 1: unknown key 'Alt+KP1,2'"},
        {"key Alt+KP10\n", "line 1: unknown key 'Alt+KP10'"},
        {"key F99999999999\n", "line 1: unknown key 'F99999999999'"},
        {"wait 1000000001\n", "line 1: 'wait' takes milliseconds 0..1000000000"},
        {"mouse 10 99999999999999999999\n", "line 1: 'mouse' takes a pixel X 0..319 and Y 0..199"},
        // What a script holds reaches the terminal escaped: a NUL cuts nothing, no control
        // character gets through.
        {"idle\0jump\n"s, "line 1: unknown command 'idle\\x00jump'"},
        {"key \x1b[2J\\\n", "line 1: unknown key '\\x1b[2J\\\\'"},
        {"idle\ntype caf\xc3\xa9\n", "line 2: cannot type '\\xc3'"},
        {"key " + std::string(100, 'x') + "\n", "line 1: unknown key '" + std::string(64, 'x') + "'... (100 bytes)"},
    };
    // The whole message is compared, so wording, line number, escapes and the cut of a 100-byte
    // name to 64 are all fixed here.
    for (const Case& c : cases) EXPECT_EQ(Error(c.script), c.error) << c.script;
}

// docs/scripts.md names every verb and every key name the runner takes, and every example in
// it (each ```script block) parses.
TEST(Runner, TheScriptLanguagesDocumentNamesEveryVerbAndKeyAndItsExamplesParse) {
    std::ifstream in(TESSARIN_SOURCE_DIR "/docs/scripts.md");
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    ASSERT_FALSE(doc.empty());
    // These forms are listed by hand. Verbs and key names are added from the program's own tables,
    // so a new one fails here until the document names it.
    std::vector<std::string> names = {"Ctrl+Break", "Alt+x", "Alt+KP1,KP6,KP0", "now"};
    for (const std::string& verb : platform::runner::Verbs()) names.push_back(verb);
    for (const platform::host::Key& k : platform::host::Keys())
        if (*k.script) names.push_back(k.script);
    // The backquotes are part of the search, so `F10` in the document does not count as naming
    // `F1`.
    for (const std::string& name : names)
        EXPECT_NE(doc.find("`" + name + "`"), std::string::npos) << "`" << name << "` is not in it";
    int examples = 0;
    for (std::size_t at = doc.find("```script\n"); at != std::string::npos;
         at = doc.find("```script\n", at + 1)) {
        // The opening fence with its newline is 10 characters long, so the example starts there
        // and runs to the next fence.
        std::size_t from = at + 10, to = doc.find("```", from);
        ASSERT_NE(to, std::string::npos);
        std::vector<Command> commands = Parse(doc.substr(from, to - from));
        // A block of nothing but comments would parse, so an empty result is checked separately.
        EXPECT_FALSE(commands.empty()) << "an example with no command";
        ++examples;
    }
    // Without a minimum, a document whose blocks were tagged differently would pass with no
    // example tried.
    EXPECT_GE(examples, 2);
}
