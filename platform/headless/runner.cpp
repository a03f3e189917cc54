// platform/headless/runner.cpp — the script runner: parses a whole script, then plays it into
// the headless PC whenever the game blocks, and writes snapshots, dumps and the speaker log.
#include "platform/headless/runner.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/headless/headless.h"
#include "platform/launcher.h"

namespace platform::runner {

namespace {

// ---- Keys: names to the codes a set-1 keyboard sends and the words the BIOS queues ------

struct Special {
    const char* name;
    std::uint8_t scan, ch;
    bool grey, enhancedOnly;
};
const Special kSpecials[] = {
    {"Up", 0x48, 0, true, false},     {"Down", 0x50, 0, true, false},
    {"Left", 0x4B, 0, true, false},   {"Right", 0x4D, 0, true, false},
    {"Enter", 0x1C, 13, false, false}, {"Esc", 0x01, 27, false, false},
    {"Backspace", 0x0E, 8, false, false}, {"Space", 0x39, 32, false, false},
    {"Tab", 0x0F, 9, false, false},   {"Home", 0x47, 0, true, false},
    {"End", 0x4F, 0, true, false},    {"Delete", 0x53, 0, true, false},
    {"Insert", 0x52, 0, true, false}, {"PageUp", 0x49, 0, true, false},
    {"PageDown", 0x51, 0, true, false}, {"F11", 0x57, 0, false, true},
    {"F12", 0x58, 0, false, true},
};
constexpr std::uint8_t kShift = 0x2A, kCtrl = 0x1D, kAlt = 0x38, kNationalKey = 0x56;

// The US layout: each printable character's key, and whether Shift is held for it.
bool CharKey(char c, std::uint8_t& scan, bool& shift) {
    static const char* rows[2][4] = {{"`1234567890-=", "qwertyuiop[]\\", "asdfghjkl;'", "zxcvbnm,./"},
                                     {"~!@#$%^&*()_+", "QWERTYUIOP{}|", "ASDFGHJKL:\"", "ZXCVBNM<>?"}};
    static const std::uint8_t first[4] = {0x29, 0x10, 0x1E, 0x2C};
    if (c == ' ') {
        scan = 0x39;
        shift = false;
        return true;
    }
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 4; ++r)
            if (const char* p = std::strchr(rows[s][r], c); p && c) {
                int i = static_cast<int>(p - rows[s][r]);
                if (r == 0) scan = i == 0 ? 0x29 : static_cast<std::uint8_t>(0x01 + i);
                else if (r == 1 && i == 12) scan = 0x2B;
                else scan = static_cast<std::uint8_t>(first[r] + i);
                shift = s == 1;
                return true;
            }
    return false;
}

KeyEvent Code(std::uint8_t code) {
    KeyEvent e;
    e.code = code;
    return e;
}

KeyEvent Make(std::uint8_t scan, std::uint8_t ch, std::uint8_t biosScan, bool enhanced = false) {
    KeyEvent e = Code(scan);
    e.biosChar = ch;
    e.biosScan = biosScan;
    e.queues = true;
    e.enhancedOnly = enhanced;
    return e;
}

void Press(std::vector<KeyEvent>& out, std::uint8_t scan, std::uint8_t ch, bool grey = false,
           bool enhanced = false) {
    std::uint8_t biosScan = scan;
    if (enhanced) biosScan = scan == 0x57 ? 0x85 : 0x86;
    if (grey) out.push_back(Code(0xE0));
    out.push_back(Make(scan, ch, biosScan, enhanced));
    if (grey) out.push_back(Code(0xE0));
    out.push_back(Code(static_cast<std::uint8_t>(scan | 0x80)));
}

void TypeChar(std::vector<KeyEvent>& out, char c, std::uint8_t scan, bool shift) {
    if (shift) out.push_back(Code(kShift));
    Press(out, scan, static_cast<std::uint8_t>(c));
    if (shift) out.push_back(Code(kShift | 0x80));
}

bool KeyByName(const std::string& name, std::vector<KeyEvent>& out) {
    for (const Special& s : kSpecials)
        if (name == s.name) {
            Press(out, s.scan, s.ch, s.grey, s.enhancedOnly);
            return true;
        }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
        name.find_first_not_of("0123456789", 1) == std::string::npos) {
        int n = std::stoi(name.substr(1));
        if (n < 1 || n > 10) return false;
        Press(out, static_cast<std::uint8_t>(0x3B + n - 1), 0);
        return true;
    }
    if (name == "Ctrl+Break") {
        out.push_back(Code(kCtrl));
        out.push_back(Code(0xE0));
        KeyEvent brk = Code(0x46);
        brk.ctrlBreak = true;
        out.push_back(brk);
        out.push_back(Code(0xE0));
        out.push_back(Code(0xC6));
        out.push_back(Code(kCtrl | 0x80));
        return true;
    }
    std::uint8_t scan;
    bool shift;
    if (name.size() == 5 && name.compare(0, 4, "Alt+") == 0) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[4])));
        if (c < 'a' || c > 'z' || !CharKey(c, scan, shift)) return false;
        out.push_back(Code(kAlt));
        Press(out, scan, 0);  // Alt with a letter queues 0 and the letter's scan code
        out.push_back(Code(kAlt | 0x80));
        return true;
    }
    if (name.size() == 1 && CharKey(name[0], scan, shift)) {
        TypeChar(out, name[0], scan, shift);
        return true;
    }
    return false;
}

// ---- Parsing ------------------------------------------------------------------------------

bool Number(const std::string& word, long min, long max, int& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

bool Button(const std::string& word, int& bit) {
    if (word == "left") bit = 1;
    else if (word == "right") bit = 2;
    else return false;
    return true;
}

// One line (comment and `now` already taken off); false with a reason.
bool ParseLine(const std::string& verb, std::istringstream& rest, const std::string& restText,
               Command& c, std::string& why) {
    std::vector<std::string> args;
    for (std::string w; rest >> w;) args.push_back(w);
    auto arity = [&](std::size_t n) {
        if (args.size() == n) return true;
        why = "'" + verb + "' takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
        return false;
    };
    if (verb == "key") {
        c.kind = Command::Keys;
        if (args.empty()) return why = "'key' needs at least one key name", false;
        for (const std::string& a : args)
            if (!KeyByName(a, c.events)) return why = "unknown key '" + a + "'", false;
        return true;
    }
    if (verb == "type") {
        c.kind = Command::Keys;
        if (restText.empty()) return why = "'type' needs text", false;
        for (char ch : restText) {
            std::uint8_t scan;
            bool shift;
            if (!CharKey(ch, scan, shift)) return why = "cannot type this character", false;
            TypeChar(c.events, ch, scan, shift);
        }
        return true;
    }
    if (verb == "char") {
        c.kind = Command::Keys;
        int n;
        if (!arity(1)) return false;
        if (!Number(args[0], 0, 255, n)) return why = "'char' takes a code 0..255", false;
        Press(c.events, kNationalKey, static_cast<std::uint8_t>(n));
        return true;
    }
    if (verb == "mouse") {
        c.kind = Command::Mouse;
        if (!arity(2)) return false;
        if (!Number(args[0], 0, 319, c.x) || !Number(args[1], 0, 199, c.y))
            return why = "'mouse' takes a pixel X 0..319 and Y 0..199", false;
        return true;
    }
    if (verb == "press" || verb == "release" || verb == "click") {
        c.kind = verb == "press" ? Command::Press : verb == "release" ? Command::Release : Command::Click;
        if (!arity(1)) return false;
        if (!Button(args[0], c.x)) return why = "a button is 'left' or 'right'", false;
        return true;
    }
    if (verb == "wait") {
        c.kind = Command::Wait;
        if (!arity(1)) return false;
        if (!Number(args[0], 0, 1'000'000'000, c.x)) return why = "'wait' takes milliseconds", false;
        return true;
    }
    if (verb == "idle" || verb == "board") {
        c.kind = verb == "idle" ? Command::Idle : Command::Board;
        return arity(0);
    }
    if (verb == "snap" || verb == "dump") {
        c.kind = verb == "snap" ? Command::Snap : Command::Dump;
        if (!arity(1)) return false;
        c.file = args[0];
        return true;
    }
    why = "unknown command '" + verb + "'";
    return false;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string body = line.substr(0, line.find('#'));
        if (body.compare(0, 5, "type ") == 0 || body.compare(0, 9, "now type ") == 0)
            body = line;  // typed text may hold '#'
        std::istringstream words(body);
        std::string verb;
        if (!(words >> verb)) continue;
        Command c;
        c.line = number;
        if (verb == "now") {
            c.now = true;
            if (!(words >> verb)) {
                error = "line " + std::to_string(number) + ": 'now' needs a command";
                return false;
            }
        }
        std::string restText;
        if (verb == "type") {
            std::size_t at = body.find("type") + 4;
            restText = at < body.size() ? body.substr(at + 1) : "";
        }
        std::string why;
        if (!ParseLine(verb, words, restText, c, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        bool input = c.kind == Command::Keys || c.kind == Command::Mouse ||
                     c.kind == Command::Press || c.kind == Command::Release ||
                     c.kind == Command::Click;
        if (c.now && !input) {
            error = "line " + std::to_string(number) + ": 'now' goes with an input command";
            return false;
        }
        commands.push_back(std::move(c));
    }
    return true;
}

namespace {

// ---- Running ------------------------------------------------------------------------------

struct RunState {
    std::vector<Command> commands;
    std::size_t next = 0;
    std::int64_t resumeAt = -1;   // a `wait` or a click's hold ends then
    bool releaseAfterHold = false;
    int heldButton = 0;
    std::string speakerLogFile;
    std::int64_t maxMs = 3'600'000;
    bool (*readBoard)(std::uint8_t tiles[16]) = nullptr;
};
RunState run;

void WriteSpeakerLog() {
    if (run.speakerLogFile.empty()) return;
    std::FILE* f = std::fopen(run.speakerLogFile.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "tessarin: cannot write %s\n", run.speakerLogFile.c_str());
        return;
    }
    for (const auto& c : headless::speakerLog)
        std::fprintf(f, "%lld.%03lld %u\n", static_cast<long long>(c.atNs / 1'000'000),
                     static_cast<long long>(c.atNs / 1000 % 1000), c.hertz);
    std::fclose(f);
}

[[noreturn]] void Finish(int code, const char* message) {
    WriteSpeakerLog();
    if (message) std::fprintf(stderr, "%s\n", message);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // in the middle of the game: no unwinding through it
}

void GameExited(int code) {
    if (run.next < run.commands.size()) {
        std::fprintf(stderr, "the game ended with %zu script commands left over, from line %d\n",
                     run.commands.size() - run.next, run.commands[run.next].line);
    }
    WriteSpeakerLog();
    std::fflush(stderr);
    (void)code;
}

void TimeLimitReached() {
    std::string m = "virtual time limit of " + std::to_string(run.maxMs) + " ms reached";
    Finish(4, m.c_str());
}

bool WritePng(const std::string& file) {
    std::vector<std::uint8_t> rgb(kScreenBytes * 3);
    ScreenToRgb(rgb.data());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, rgb.data() + y * kScreenWidth * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool WriteDump(const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(vga), kScreenBytes);
    out.write(reinterpret_cast<const char*>(machine.dac.data()), 768);
    return static_cast<bool>(out);
}

void Execute(const Command& c, std::int64_t now) {
    switch (c.kind) {
        case Command::Keys:
            for (const KeyEvent& e : c.events) PostKey(e);
            break;
        case Command::Mouse: SetMousePosition(c.x, c.y); break;
        case Command::Press:
            run.heldButton |= c.x;
            SetMouseButtons(static_cast<std::uint16_t>(run.heldButton));
            break;
        case Command::Release:
            run.heldButton &= ~c.x;
            SetMouseButtons(static_cast<std::uint16_t>(run.heldButton));
            break;
        case Command::Click:
            run.heldButton |= c.x;
            SetMouseButtons(static_cast<std::uint16_t>(run.heldButton));
            run.resumeAt = now + 50'000'000;
            run.releaseAfterHold = true;
            break;
        case Command::Wait: run.resumeAt = now + static_cast<std::int64_t>(c.x) * 1'000'000; break;
        case Command::Idle: break;
        case Command::Snap:
            if (!WritePng(launcher::FromStartDirectory(c.file))) std::fprintf(stderr, "line %d: cannot write %s\n", c.line, c.file.c_str());
            break;
        case Command::Dump:
            if (!WriteDump(launcher::FromStartDirectory(c.file))) std::fprintf(stderr, "line %d: cannot write %s\n", c.line, c.file.c_str());
            break;
        case Command::Board: {
            std::uint8_t tiles[16];
            if (run.readBoard && run.readBoard(tiles)) {
                std::string s = "board:";
                for (std::uint8_t t : tiles) s += " " + std::to_string(t);
                std::fprintf(stderr, "%s\n", s.c_str());
            } else {
                std::fprintf(stderr, "board: none\n");
            }
            break;
        }
    }
}

// The game waits for input and has seen every key typed. Under the cover (hlt) it reads no
// keys, nor while it waits for a held button to go up: there it is idle once every key has
// reached the keyboard hook.
bool GameIdle(bool waitingForInput) {
    if (!waitingForInput) return false;
    if (machine.halted) return machine.pendingCount == 0;
    // A held button that the game waits to see let go comes before any key typed meanwhile.
    return !KeysWaiting() || (machine.mouseButtons != 0 && machine.pendingCount == 0);
}

bool WaitsForIdle(const Command& c) {
    return !c.now && (c.kind == Command::Keys || c.kind == Command::Mouse ||
                      c.kind == Command::Press || c.kind == Command::Release ||
                      c.kind == Command::Click || c.kind == Command::Idle);
}

// Called whenever the game blocks: runs every command that may run now.
std::int64_t OnWait(std::int64_t now, std::int64_t deadline, bool waitingForInput) {
    bool acted = false;
    for (;;) {
        if (run.resumeAt >= 0) {
            if (now < run.resumeAt) return acted ? now : std::min(deadline, run.resumeAt);
            run.resumeAt = -1;
            if (run.releaseAfterHold) {
                run.releaseAfterHold = false;
                run.heldButton = 0;
                SetMouseButtons(0);
                acted = true;
            }
            ++run.next;
            continue;
        }
        if (run.next == run.commands.size()) {
            if (!acted && GameIdle(waitingForInput)) {
                std::string m = "script ended at " + std::to_string(now / 1'000'000) +
                                " ms of virtual time";
                Finish(3, m.c_str());
            }
            return acted ? now : deadline;
        }
        const Command& c = run.commands[run.next];
        if (WaitsForIdle(c) && (acted || !GameIdle(waitingForInput))) return acted ? now : deadline;
        Execute(c, now);
        acted = true;
        if (run.resumeAt < 0) ++run.next;
    }
}

void Usage() {
    std::fprintf(stderr,
                 "usage: tessarin --headless --script FILE [--seed N] [--speaker-log FILE] "
                 "[--max-ms N]\n");
}

}  // namespace

int Run(int argc, char** argv, int (*programMain)(), bool (*readBoard)(std::uint8_t tiles[16])) {
    std::string scriptFile;
    std::int64_t seed = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--headless") continue;
        if (a == "--script" && hasValue) scriptFile = argv[++i];
        else if (a == "--speaker-log" && hasValue) run.speakerLogFile = argv[++i];
        else if ((a == "--seed" || a == "--max-ms") && hasValue) {
            char* end = nullptr;
            std::int64_t v = std::strtoll(argv[++i], &end, 10);
            if (*end || v < 0 || (a == "--seed" && v > 0xFFFFFFFFLL)) {
                std::fprintf(stderr, "tessarin: bad value for %s: %s\n", a.c_str(), argv[i]);
                return 2;
            }
            if (a == "--seed") seed = v;
            else run.maxMs = v;
        } else {
            std::fprintf(stderr, "tessarin: unknown or incomplete option '%s'\n", a.c_str());
            Usage();
            return 2;
        }
    }
    if (scriptFile.empty()) {
        Usage();
        return 2;
    }
    std::ifstream in(scriptFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tessarin: cannot read script %s\n", scriptFile.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!ParseScript(text.str(), run.commands, error)) {
        std::fprintf(stderr, "%s: %s\n", scriptFile.c_str(), error.c_str());
        return 2;
    }
    run.readBoard = readBoard;
    headless::Install();
    headless::echoConsole = true;
    SetTimeOfDay(static_cast<std::uint32_t>(seed));
    headless::SetWaitHook(OnWait);
    headless::SetExitHook(GameExited);
    headless::SetTimeLimit(run.maxMs * 1'000'000, TimeLimitReached);
    int code = programMain();
    ExitProcess(code);
}

}  // namespace platform::runner
