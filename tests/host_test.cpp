// tests/host_test.cpp — the host layer every real backend shares: the key table under each
// host's names, host text in code page 866, the host's input with its click rule and its pace,
// the screen as the last present showed it, and the option table with the parser and --help.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/host/input.h"
#include "platform/host/keys.h"
#include "platform/host/options.h"
#include "platform/host/screen.h"
#include "platform/machine.h"
#include "platform/platform.h"

using namespace platform;

namespace {

int drains = 0;
void CountDrain() { ++drains; }

// The headless PC with the host layer over it, as a desktop has: virtual time still, so the
// pace can be counted in calls.
void InstallHost() {
    headless::Install();
    drains = 0;
    host::UseHostBackend(backend, CountDrain);
}

}  // namespace

// ---- The key table --------------------------------------------------------------------------

TEST(HostKeys, UsbUsagesFindTheKeysTheirPlacesHaveOnThePc) {
    struct Case {
        int usage;
        std::uint8_t code;
        bool grey;
    } cases[] = {
        {4, 0x1E, false},    // A
        {29, 0x2C, false},   // Z
        {30, 0x02, false},   // 1
        {39, 0x0B, false},   // 0
        {40, 0x1C, false},   // Enter
        {88, 0x1C, true},    // keypad Enter
        {41, 0x01, false},   // Esc
        {82, 0x48, true},    // Up
        {96, 0x48, false},   // keypad 8
        {80, 0x4B, true},    // Left
        {69, 0x58, false},   // F12
        {58, 0x3B, false},   // F1
        {228, 0x1D, true},   // right Ctrl
        {230, 0x38, true},   // right Alt
        {225, 0x2A, false},  // left Shift
        {100, 0x56, false},  // the key beside left Shift on 102-key boards
        {200, 0x00, false},  // nothing on a PC keyboard
    };
    for (const Case& c : cases) {
        const host::Key* k = host::KeyByUsage(c.usage);  // SDL's scancodes
        EXPECT_EQ(k ? k->code : 0, c.code) << c.usage;
        if (k) {
            EXPECT_EQ(k->grey, c.grey) << c.usage;
        }
    }
}

TEST(HostKeys, BrowserCodesFindTheKeysTheirPlacesHaveOnThePc) {
    struct Case {
        const char* code;
        std::uint8_t set1;
        bool grey;
    } cases[] = {
        {"KeyA", 0x1E, false},          {"KeyQ", 0x10, false},         {"KeyZ", 0x2C, false},
        {"Digit1", 0x02, false},        {"Digit9", 0x0A, false},       {"Digit0", 0x0B, false},
        {"F1", 0x3B, false},            {"F10", 0x44, false},          {"F11", 0x57, false},
        {"F12", 0x58, false},           {"Enter", 0x1C, false},        {"NumpadEnter", 0x1C, true},
        {"Escape", 0x01, false},        {"Backspace", 0x0E, false},    {"Space", 0x39, false},
        {"Backquote", 0x29, false},     {"IntlBackslash", 0x56, false}, {"Slash", 0x35, false},
        {"NumpadDivide", 0x35, true},   {"ArrowUp", 0x48, true},       {"ArrowLeft", 0x4B, true},
        {"Numpad8", 0x48, false},       {"Numpad1", 0x4F, false},      {"Numpad0", 0x52, false},
        {"NumpadDecimal", 0x53, false}, {"Delete", 0x53, true},        {"ShiftLeft", 0x2A, false},
        {"ShiftRight", 0x36, false},    {"ControlRight", 0x1D, true},  {"AltRight", 0x38, true},
        {"MetaLeft", 0x5B, true},       {"OSLeft", 0x5B, true},
        // Names the PC keyboard has no key for, or no key names at all.
        {"", 0, false},      {"Key", 0, false},     {"Keya", 0, false},      {"KeyAB", 0, false},
        {"Digit", 0, false}, {"F0", 0, false},      {"F01", 0, false},       {"F13", 0, false},
        {"F1x", 0, false},   {"Numpad", 0, false},  {"Numpad10", 0, false},  {"IntlRo", 0, false},
        {"Fn", 0, false},    {"Unidentified", 0, false},
    };
    for (const Case& c : cases) {
        const host::Key* k = host::KeyByDomCode(c.code);
        EXPECT_EQ(k ? k->code : 0, c.set1) << '"' << c.code << '"';
        if (k) {
            EXPECT_EQ(k->grey, c.grey) << c.code;
        }
    }
}

// Each host's name finds one key: no usage, browser code or script name is in two rows (the
// rows that only add a browser's older name carry no usage).
TEST(HostKeys, EveryNameOfEveryHostIsInOneRowOnly) {
    std::set<int> usages;
    std::set<std::string> doms, scripts;
    for (const host::Key& k : host::Keys()) {
        EXPECT_NE(k.code, 0) << k.dom;
        EXPECT_TRUE(!k.usage || usages.insert(k.usage).second) << k.usage;
        EXPECT_TRUE(!*k.dom || doms.insert(k.dom).second) << k.dom;
        EXPECT_TRUE(!*k.script || scripts.insert(k.script).second) << k.script;
        EXPECT_TRUE(!*k.script || host::KeyByScriptName(k.script) == &k) << k.script;
    }
    EXPECT_EQ(host::KeyByScriptName(""), nullptr);
    EXPECT_EQ(host::KeyByScriptName("up"), nullptr) << "names are spelled as the table has them";
}

TEST(HostKeys, HostTextTurnsIntoCodePage866) {
    struct Case {
        const char* utf8;
        int cp866;
    } cases[] = {
        {"a", 'a'},          {"Z", 'Z'},           {" ", ' '},          {"~", '~'},
        {"\xD0\x90", 0x80},  // А
        {"\xD0\xAF", 0x9F},  // Я
        {"\xD0\xB0", 0xA0},  // а
        {"\xD0\xBF", 0xAF},  // п
        {"\xD1\x80", 0xE0},  // р
        {"\xD1\x8F", 0xEF},  // я
        {"\xD0\x81", 0x85},  // Ё as Е: F0h draws as a symbol in the game's font
        {"\xD1\x91", 0xA5},  // ё as е
        {"\xE2\x84\x96", 0xFC},  // №
        {"\xC3\xA9", -1},        // é: not in the code page
        {"\xE2\x82\xAC", -1},    // €
        {"\xF0\x9F\x98\x80", -1},  // an emoji
        {"", -1},
        {"\x7F", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(host::Utf8ToCp866(c.utf8), c.cp866) << c.utf8;
}

// ---- The host's input -----------------------------------------------------------------------

// A click the host hands over whole (press and release in one go) lasts until the game has
// read the buttons or waited, and at least host::kShortestPress: a host that holds the game up
// after the press loses no click, while a game busy waiting elsewhere still misses it.
TEST(HostInput, AClickLastsUntilTheGameHasHadItsChanceToSeeIt) {
    struct Case {
        const char* what;
        std::int64_t heldUpNs;  // the host runs the game again this late after the click
        bool waitsFirst;        // the game waits 100 ms without reading the buttons
        std::uint16_t seen;     // what its first read then finds
    } cases[] = {
        {"read at once", 0, false, 1},
        {"held up 60 ms", 60'000'000, false, 1},
        {"held up 900 ms", 900'000'000, false, 1},
        {"held up past the longest unseen press", host::kLongestUnseenPress + 1, false, 0},
        {"busy waiting", 0, true, 0},
    };
    for (const Case& c : cases) {
        InstallHost();
        MouseReset();
        host::Button(1, true);
        host::Button(1, false);
        headless::AdvanceTo(headless::Now() + c.heldUpNs);
        if (c.waitsFirst) WaitMs(100);
        std::int16_t x, y;
        std::uint16_t b = 99;
        MouseGetState(x, y, b);
        EXPECT_EQ(b, c.seen) << c.what;
        headless::AdvanceTo(headless::Now() + host::kShortestPress);
        MouseGetState(x, y, b);
        EXPECT_EQ(b, 0) << c.what << ": the release comes once the press has been seen";
    }
}

// A busy game hears of the host's events once a millisecond, however often it calls the PC,
// and not at all while a DOS file is open: a load or a save runs to its end first.
TEST(HostInput, EventsAreDrainedOnceAMillisecondAndNeverWhileAFileIsOpen) {
    InstallHost();
    for (int i = 0; i < 10'000; ++i) GetIntVector(kTimerVector);  // 10 ms of calls, 1 us each
    EXPECT_GE(drains, 9);
    EXPECT_LE(drains, 11);
    FileHandle f;
    ASSERT_TRUE(CreateOrTruncateFile("host_test.tmp", f));
    int before = drains;
    for (int i = 0; i < 10'000; ++i) GetIntVector(kTimerVector);
    EXPECT_EQ(drains, before) << "drained while a file was open";
    CloseFile(f);
    RemoveFile("host_test.tmp");
    for (int i = 0; i < 2'000; ++i) GetIntVector(kTimerVector);
    EXPECT_GT(drains, before);
}

// The pointer reaches the driver when its game pixel changes, or when the game has moved the
// driver's pointer since (a reset); the same pixel again changes nothing on the screen.
TEST(HostInput, PointerReachesTheDriverOnlyWhenItsPixelChanges) {
    InstallHost();
    MouseReset();
    host::PointerAt(10, 20);
    EXPECT_EQ(machine.mouseX, 20);
    EXPECT_EQ(machine.mouseY, 20);
    std::uint64_t version = machine.screenVersion;
    host::PointerAt(10, 20);
    EXPECT_EQ(machine.screenVersion, version);
    MouseReset();  // the driver's pointer back in the middle
    host::PointerAt(10, 20);
    EXPECT_EQ(machine.mouseX, 20) << "after a reset the same pixel goes to the driver again";
}

// Keys go in by their place with what the layout types; a key that is no character key types
// nothing whatever text comes with it, and losing the focus lets every key and button go.
TEST(HostInput, KeysTypeWhatTheLayoutTypesAndGoUpWhenTheFocusGoes) {
    InstallHost();
    host::KeyDown(*host::KeyByDomCode("KeyQ"), "\xD0\xB9");  // й on a Russian layout
    host::KeyDown(*host::KeyByDomCode("ArrowUp"), "x");
    host::Button(1, true);
    std::uint8_t first = ReadKeyByte();
    std::uint8_t second = ReadKeyByte(), scan = ReadKeyByte();
    EXPECT_EQ(first, 0xA9);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(scan, 0x48);
    host::FocusLost();
    std::int16_t x, y;
    std::uint16_t buttons = 9;
    MouseGetState(x, y, buttons);
    EXPECT_EQ(buttons, 0);
    EXPECT_FALSE(machine.keyDown[0][0x10] || machine.keyDown[1][0x48]);
}

// Text with no key under it types what a PC's keyboard would: the US key for an ASCII
// character (Shift around it where needed, and let go after), Alt and the keypad's digits for
// the rest of code page 866, Enter and Backspace for their control characters.
TEST(HostInput, TextWithNoKeyTypesAsAPcKeyboardWould) {
    struct Case {
        const char* text;
        std::vector<std::uint16_t> words;  // the BIOS words queued, scan code high
    } cases[] = {
        {"aZ", {0x1E61, 0x2C5A}},
        {"~ 1", {0x297E, 0x3920, 0x0231}},
        {"\xD0\x90\xD1\x8F", {0x0080, 0x00EF}},  // А я: no key of their own, scan code 0
        {"\xD0\x81", {0x0085}},                    // Ё as Е, as the desktop's text
        {"\n\b", {0x1C0D, 0x0E08}},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80\t", {}},   // €, an emoji, a tab: nothing
        {"W\xC3", {0x1157}},                       // a character cut short types nothing
    };
    for (const Case& c : cases) {
        InstallHost();
        host::TypeText(c.text);
        DeliverInterrupts();
        std::vector<std::uint16_t> words;
        for (int i = machine.biosHead; i != machine.biosTail; i = (i + 1) % Machine::kBiosSlots)
            words.push_back(machine.bios[i]);
        EXPECT_EQ(words, c.words) << c.text;
        for (int code = 0; code < 128; ++code)
            EXPECT_FALSE(machine.keyDown[0][code]) << c.text << ": key " << code << " left down";
    }
}

// ---- The screen since the last present --------------------------------------------------------

// Kept between presents, the converted frame matches a whole conversion after every kind of
// change, and only the rows whose pixels changed take the new stamp.
TEST(HostScreen, UpdatedFrameMatchesAWholeConversionAndStampsOnlyChangedRows) {
    headless::Install();
    std::vector<std::uint8_t> indices(kScreenBytes, 3);
    for (int x = 0; x < kScreenWidth; ++x) indices[96 * kScreenWidth + x] = 240;  // one row of 240
    std::uint8_t dac[768];
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<std::uint8_t>(i * 7 & 63);
    std::uint16_t masks[32] = {};  // all outline
    MouseReset();
    MouseSetPointerShape(0, 0, masks);
    SetMousePosition(10, 150);
    static host::ConvertedFrame frame;
    frame.valid = false;
    std::vector<std::uint32_t> kept(kScreenBytes, 0xDEADu), whole(kScreenBytes);
    struct Step {
        const char* what;
        void (*change)(std::vector<std::uint8_t>&, std::uint8_t*);
        bool pointer;
        std::vector<int> rows;  // the rows that change, once the first step has stamped all
    } steps[] = {
        {"first", [](auto&, auto*) {}, false, {}},
        {"nothing", [](auto&, auto*) {}, false, {}},
        {"a colour one row uses", [](auto&, std::uint8_t* d) { d[3 * 240] ^= 1; }, false, {96}},
        {"a colour no row uses", [](auto&, std::uint8_t* d) { d[3 * 77 + 2] ^= 5; }, false, {}},
        {"a pixel", [](std::vector<std::uint8_t>& v, auto*) { v[5 * kScreenWidth + 9] = 4; }, false, {5}},
        {"a pixel to a colour that looks the same", [](std::vector<std::uint8_t>& v, std::uint8_t* d) {
             std::memcpy(d + 3 * 9, d + 3 * 3, 3);
             v[7 * kScreenWidth] = 9;
         }, false, {}},
        {"the pointer shown", [](auto&, auto*) {}, true, {150, 151, 152, 153, 154, 155, 156, 157,
                                                         158, 159, 160, 161, 162, 163, 164, 165}},
        {"the pointer hidden", [](auto&, auto*) {}, false, {150, 151, 152, 153, 154, 155, 156, 157,
                                                          158, 159, 160, 161, 162, 163, 164, 165}},
    };
    std::uint64_t stamp = 0;
    for (const Step& s : steps) {
        s.change(indices, dac);
        if (s.pointer && !PointerVisible()) MouseShowPointer();
        if (!s.pointer && PointerVisible()) MouseHidePointer();
        std::uint64_t before[kScreenHeight];
        std::memcpy(before, frame.stamps, sizeof before);
        bool first = !frame.valid;
        int rows = host::UpdateFrame(frame, indices.data(), dac, PointerVisible(), ++stamp, kept.data());
        ConvertFrame(indices.data(), dac, PointerVisible(), whole.data());
        EXPECT_EQ(kept, whole) << s.what;
        if (first) {
            EXPECT_EQ(rows, kScreenHeight) << s.what;
            continue;
        }
        std::vector<int> stamped;
        for (int y = 0; y < kScreenHeight; ++y)
            if (frame.stamps[y] != before[y]) {
                stamped.push_back(y);
                EXPECT_EQ(frame.stamps[y], stamp);
            }
        EXPECT_EQ(stamped, s.rows) << s.what;
        EXPECT_EQ(rows, static_cast<int>(s.rows.size())) << s.what;
    }
}

// What changed is told once, in the present's words: a fade's step is the colour table alone;
// a pointer that moves is the pointer; a mode change converts every row of the new size anew.
TEST(HostScreen, ChangesAreToldOnceAndAModeChangeTakesEveryRowAnew) {
    headless::Install();
    static host::Screen screen;
    screen = host::Screen{};
    SetVideoMode(0x13);
    host::Changes c = host::WhatChanged(screen);
    EXPECT_TRUE(c.any && c.graphics && c.mode);
    host::Convert(screen, c);
    EXPECT_EQ(screen.width, kScreenWidth);
    EXPECT_EQ(screen.height, kScreenHeight);
    host::NoteShown(screen);
    EXPECT_FALSE(host::WhatChanged(screen).any);
    SetDacEntry(5, 1, 2, 3);
    c = host::WhatChanged(screen);
    EXPECT_TRUE(c.any && c.ColoursOnly() && !c.frame);
    host::NoteShown(screen);
    vga[100] = 7;
    c = host::WhatChanged(screen);
    EXPECT_TRUE(c.frame && !c.colours);
    host::NoteShown(screen);
    MouseReset();
    MouseShowPointer();
    host::NoteShown(screen);
    SetMousePosition(50, 50);
    c = host::WhatChanged(screen);
    EXPECT_TRUE(c.pointer && !c.ColoursOnly());
    host::NoteShown(screen);
    std::uint64_t before = screen.conversions;
    SetVideoMode(0x03);
    c = host::WhatChanged(screen);
    host::Convert(screen, c);
    EXPECT_EQ(screen.width, kTextWidth);
    for (int y = 0; y < kTextHeight; ++y) ASSERT_GT(screen.stamps[y], before) << "row " << y;
    host::NoteShown(screen);
    host::Forget(screen);
    EXPECT_TRUE(host::WhatChanged(screen).any) << "a host that lost its picture shows it again";
}

// ---- The option table -----------------------------------------------------------------------

namespace {

std::string Help(host::Program program = host::Program::kGame) {
    // A file, not open_memstream, which Windows lacks; one a test, as tests run side by side.
    std::string file = (std::filesystem::temp_directory_path() /
                        (std::string("tessarin-help-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                           .string();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    host::PrintHelp(out, program);
    std::fclose(out);
    std::string s;
    {
        std::ifstream in(file, std::ios::binary);
        s.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(file);
    return s;
}

struct Parsed {
    bool ok;
    host::Options options;
    std::string error;
    bool usage;
};

Parsed Parse(std::vector<std::string> words, host::Program program = host::Program::kGame) {
    words.insert(words.begin(), "tessarin");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    Parsed p;
    host::Refusal refusal;
    p.ok = host::ParseOptions(static_cast<int>(argv.size()), argv.data(), p.options, refusal, program);
    p.error = refusal.line;
    p.usage = refusal.usage;
    return p;
}

// The words that put an option of the table in its place: the runner's after --headless.
std::vector<std::string> InItsMode(const host::Option& o, std::vector<std::string> words) {
    if (std::strcmp(o.name, "--verify") == 0) {  // a game of its own: no script beside it
        words.insert(words.begin(), "--headless");
        return words;
    }
    if (o.runs == host::Runs::kHeadless && std::strcmp(o.name, "--headless") != 0 &&
        std::strcmp(o.name, "--script") != 0)
        words.insert(words.begin(), {"--headless", "--script", "x"});
    if (std::strcmp(o.name, "--headless") == 0) words.insert(words.end(), {"--script", "x"});
    if (std::strcmp(o.name, "--script") == 0) words.insert(words.begin(), "--headless");
    return words;
}

}  // namespace

// --help names every option the parser takes, its opposite and its value, and the parser takes
// each as --help names it: a value at either end of its range, and refuses one past it with a
// line that names the option and the range.
TEST(HostOptions, HelpNamesEveryOptionAndTheParserTakesEachAsItSays) {
    std::string help = Help();
    for (const host::Option& o : host::OptionTable()) {
        std::string spelled = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        std::string listed = o.opposite    ? std::string(o.name) + ", " + o.opposite
                             : o.shortName ? std::string(o.shortName) + ", " + spelled
                                           : "  " + spelled;
        EXPECT_NE(help.find(listed), std::string::npos) << listed;
        std::vector<std::vector<std::string>> good, bad;
        if (!o.value) good.push_back({o.name});
        if (o.shortName) good.push_back({o.shortName});
        if (o.opposite) good.push_back({o.opposite});
        if (o.text) good.push_back({o.name, "somewhere"});
        if (o.value && std::strcmp(o.value, "on|off") == 0) {
            good.push_back({o.name, "on"});
            good.push_back({o.name, "off"});
            bad.push_back({o.name, "maybe"});
        } else if (o.number && o.value) {
            good.push_back({o.name, std::to_string(o.min)});
            good.push_back({o.name, std::to_string(o.max)});
            bad.push_back({o.name, std::to_string(o.max + 1)});
            if (o.min > 0) bad.push_back({o.name, std::to_string(o.min - 1)});
        }
        for (const auto& words : good) {
            Parsed p = Parse(InItsMode(o, words));
            EXPECT_TRUE(p.ok) << words[0] << ": " << p.error;
        }
        for (const auto& words : bad) {
            Parsed p = Parse(InItsMode(o, words));
            EXPECT_FALSE(p.ok) << words[0] << " " << words[1];
            EXPECT_EQ(p.error.rfind(std::string(o.name) + " takes ", 0), 0u) << p.error;
        }
    }
}

TEST(HostOptions, WhatTheParserRefusesIsSaidInOneLineNamingTheOption) {
    struct Case {
        std::vector<std::string> words;
        std::string error;
        bool usage;  // the usage lines follow: the words were no option at all
    } cases[] = {
        {{"--sideways"}, "unknown option '--sideways'", true},
        {{"--scale"}, "--scale needs a value: 1..16", false},
        {{"--volume"}, "--volume needs a value: 0..100", false},
        {{"--speaker-filter"}, "--speaker-filter needs a value: on or off", false},
        {{"--data-dir"}, "--data-dir needs a value: DIR", false},
        {{"--volume", "200"}, "--volume takes 0..100, not '200'", false},
        {{"--volume=200"}, "--volume takes 0..100, not '200'", false},
        {{"--stats=1"}, "--stats takes no value: '--stats=1'", false},
        {{"--sideways=1"}, "unknown option '--sideways=1'", true},
        {{"--scale", "0"}, "--scale takes 1..16, not '0'", false},
        {{"--scale", "-1"}, "--scale takes 1..16, not '-1'", false},
        {{"--speaker-filter", "loud"}, "--speaker-filter takes on or off, not 'loud'", false},
        {{"--headless"}, "--headless needs --script FILE, --play FILE or --verify FILE", true},
        {{"--headless", "--script", "a", "--play", "b"}, "--script, --play and --verify go one at a time", true},
        {{"--headless", "--verify", "a", "--record", "b"},
         "--record goes with a game played, not with a demo played back", true},
        {{"--script", "a.txt"}, "--script goes with --headless", true},
        {{"--headless", "--script", "a", "--scale", "2"},
         "--scale is an option of the window, not of --headless", true},
        {{"--headless", "--script", "a", "--max-ms", "x"},
         "--max-ms takes milliseconds 0..9223372036854, not 'x'", false},
        {{"--bad\x1b[2J"}, "unknown option '--bad\\x1b[2J'", true},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.words);
        EXPECT_FALSE(p.ok) << c.words[0];
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.usage, c.usage) << c.error;
    }
}

// The runner takes the script's options with --headless implied, and shows no other; the game
// hands it every word of its own but --headless, a value that reads like it included.
TEST(HostOptions, TheRunnerTakesTheScriptsOptionsAloneAndTheGameHandsThemOver) {
    constexpr auto kRunner = host::Program::kRunner;
    Parsed p = Parse({"--script", "s.txt", "--seed", "3", "--stats"}, kRunner);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.headless && p.options.stats);
    EXPECT_EQ(p.options.script, "s.txt");
    EXPECT_TRUE(Parse({"--headless", "--script", "s.txt"}, kRunner).ok) << "said twice, still one run";
    EXPECT_EQ(Parse({"--seed", "3"}, kRunner).error, "tessarin-run needs --script FILE, --play FILE or --verify FILE");
    EXPECT_EQ(Parse({"--script", "s", "--scale", "2"}, kRunner).error,
              "--scale is an option of the window, not of tessarin-run");
    std::string help = Help(kRunner);
    EXPECT_EQ(help.rfind("usage: tessarin-run --script FILE [--data-dir DIR]", 0), 0u) << help;
    for (const char* hidden : {"--scale", "--fullscreen", "--volume", "--headless"}) {
        EXPECT_EQ(help.find(std::string("\n  ") + hidden), std::string::npos) << hidden;
        EXPECT_EQ(help.find(std::string("[") + hidden), std::string::npos) << hidden;
    }
    for (const char* shown : {"--speaker-log FILE", "--max-ms N", "--live-ticks", "--version"})
        EXPECT_NE(help.find(shown), std::string::npos) << shown;

    std::vector<std::string> words = {"tessarin", "--seed", "5", "--headless", "--script", "--headless",
                                      "--stats"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    EXPECT_EQ(host::RunnerArguments(static_cast<int>(argv.size()), argv.data()),
              (std::vector<std::string>{"--seed", "5", "--script", "--headless", "--stats"}));
}

TEST(HostOptions, ValuesLandInTheirPlacesAndTheRestStayUnsaid) {
    Parsed p = Parse({"--windowed", "--scale", "3", "--speaker-filter", "off", "--seed", "7"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.fullscreen, 0);
    EXPECT_EQ(p.options.scale, 3);
    EXPECT_EQ(p.options.speakerFilter, 0);
    EXPECT_EQ(p.options.seed, 7);
    EXPECT_EQ(p.options.volume, -1) << "left to the player's preferences";
    EXPECT_EQ(p.options.squarePixels, -1);
    p = Parse({"--headless", "--script", "s.txt", "--speaker-log", "l", "--live-ticks", "--stats"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.script, "s.txt");
    EXPECT_EQ(p.options.speakerLog, "l");
    EXPECT_TRUE(p.options.liveTicks && p.options.stats && p.options.headless);
    EXPECT_EQ(p.options.maxMs, -1);
    p = Parse({"--data-dir", "d", "--help", "--sideways"});
    EXPECT_TRUE(p.ok && p.options.help) << "--help answers whatever comes after it";
    p = Parse({"-h"});
    EXPECT_TRUE(p.ok && p.options.help) << "-h is --help";
    p = Parse({"--scale=3", "--data-dir=a=b", "--speaker-filter=off"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.scale, 3);
    EXPECT_EQ(p.options.dataDir, "a=b");
    EXPECT_EQ(p.options.speakerFilter, 0);
}

// Before any page of the game, --help tells a newcomer the keys and where How to play is.
TEST(HostOptions, HelpEndsWithTheKeysAndWhereHowToPlayIs) {
    std::string help = Help();
    std::size_t keys = help.find("\nKeys and mouse (How to play is under \"About\"");
    ASSERT_NE(keys, std::string::npos) << help;
    for (const char* key : {"arrows, Enter, Esc", "the mouse", "F12", "Alt+Enter"})
        EXPECT_NE(help.find(key, keys), std::string::npos) << key;
    EXPECT_NE(help.find("  -h, --help"), std::string::npos);
    // The manual's section of keys names the same keys and the same page.
    std::ifstream page(std::string(TESSARIN_SOURCE_DIR) + "/docs/tessarin.6");
    std::string manual((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    std::size_t from = manual.find(".SH KEYS AND MOUSE"), to = manual.find(".SH", from + 1);
    ASSERT_NE(from, std::string::npos);
    std::string section = manual.substr(from, to - from);
    for (const char* key : {"Arrow keys", "Enter", "Esc", "F12", "Alt+Enter", "About"})
        EXPECT_NE(section.find(key), std::string::npos) << key;
}
