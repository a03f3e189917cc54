// platform/headless/runner.cpp — the script runner: parses a whole script, then plays it into
// the headless PC whenever the game blocks, and writes snapshots, dumps and the speaker log.
#include "platform/headless/runner.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>  // mallopt
#endif
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/headless/headless.h"
#include "platform/headless/png.h"
#include "platform/host/demo.h"
#include "platform/host/keys.h"
#include "platform/os/launcher.h"
#include "platform/os/os.h"

namespace platform::runner {

namespace {

using host::Escaped;
using host::Quoted;

constexpr std::size_t kMaxScriptBytes = 16 * 1024 * 1024;

// ---- Keys: names to the codes a set-1 keyboard sends; the BIOS makes the words -------------

constexpr std::uint8_t kShift = 0x2A, kCtrl = 0x1D, kAlt = 0x38, kNationalKey = 0x56;

KeyEvent Code(std::uint8_t code, std::int16_t typed = kTypedByTable) {
    KeyEvent e;
    e.code = code;
    e.typed = typed;
    return e;
}

void Press(std::vector<KeyEvent>& out, std::uint8_t code, bool grey = false,
           std::int16_t typed = kTypedByTable) {
    if (grey) out.push_back(Code(0xE0));
    out.push_back(Code(code, typed));
    if (grey) out.push_back(Code(0xE0));
    out.push_back(Code(static_cast<std::uint8_t>(code | 0x80)));
}

// A shift key held around a key press.
void WithShift(std::vector<KeyEvent>& out, std::uint8_t shift, std::uint8_t code,
               bool grey = false) {
    out.push_back(Code(shift));
    Press(out, code, grey);
    out.push_back(Code(static_cast<std::uint8_t>(shift | 0x80)));
}

// A character on the BIOS's US layout, Shift held for it where the layout needs it.
bool TypeCharacter(std::vector<KeyEvent>& out, char c) {
    std::uint8_t code;
    bool shift;
    if (!KeyForCharacter(c, code, shift)) return false;
    if (shift) WithShift(out, kShift, code);
    else Press(out, code);
    return true;
}

// The keypad's digit keys by the digit they type with Num Lock on: KP0..KP9, from the key table.
bool KeypadKey(std::string_view name, std::uint8_t& code) {
    const host::Key* k = name.compare(0, 2, "KP") == 0 ? host::KeyByScriptName(name) : nullptr;
    if (!k) return false;
    code = k->code;
    return true;
}

// Alt held while keypad digits are typed: Alt+KP1,KP6,KP0 types character 160 as Alt goes up.
bool AltKeypad(std::string_view list, std::vector<KeyEvent>& out) {
    std::vector<KeyEvent> keys;
    std::size_t at = 0;
    for (;;) {
        std::size_t comma = list.find(',', at);
        std::uint8_t code;
        if (!KeypadKey(list.substr(at, comma == std::string::npos ? comma : comma - at), code))
            return false;
        Press(keys, code);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    out.push_back(Code(kAlt));
    out.insert(out.end(), keys.begin(), keys.end());
    out.push_back(Code(static_cast<std::uint8_t>(kAlt | 0x80)));
    return true;
}

// A key by its name in the key table, Ctrl+Break, Alt with keypad digits or a letter, or a
// character typed.
bool KeyByName(std::string_view name, std::vector<KeyEvent>& out) {
    if (const host::Key* k = host::KeyByScriptName(name)) {
        Press(out, k->code, k->grey);
        return true;
    }
    if (name == "Ctrl+Break") {  // Ctrl with Pause, whose keyboard then sends E0 46 E0 C6
        WithShift(out, kCtrl, 0x46, true);
        return true;
    }
    if (name.compare(0, 6, "Alt+KP") == 0) return AltKeypad(name.substr(4), out);
    if (name.size() == 5 && name.compare(0, 4, "Alt+") == 0) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[4])));
        std::uint8_t code;
        bool shift;
        if (c < 'a' || c > 'z' || !KeyForCharacter(c, code, shift)) return false;
        WithShift(out, kAlt, code);  // Alt with a letter queues 0 and the letter's scan code
        return true;
    }
    return name.size() == 1 && TypeCharacter(out, name[0]);
}

// ---- Parsing: one handler per verb ----------------------------------------------------------

bool Number(std::string_view text, long min, long max, int& out) {
    if (text.empty()) return false;
    std::string word(text);  // a number's word is short: no allocation
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

// A line's words after its verb, and the raw text after it for `type`.
struct Line {
    std::string_view verb;
    const std::vector<std::string_view>& args;
    std::string_view text;
};

bool LineError(std::string& error, int number, const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
}

bool Fail(std::string& why, const std::string& reason) {
    why = reason;
    return false;
}

bool ParseKey(const Line& l, Command& c, std::string& why) {
    if (l.args.empty()) return Fail(why, "'key' needs at least one key name");
    for (std::string_view a : l.args)
        if (!KeyByName(a, c.events)) return Fail(why, "unknown key " + Quoted(a));
    return true;
}

bool ParseType(const Line& l, Command& c, std::string& why) {
    if (l.text.empty()) return Fail(why, "'type' needs text");
    for (char ch : l.text)
        if (!TypeCharacter(c.events, ch)) return Fail(why, "cannot type " + Quoted({&ch, 1}));
    return true;
}

// A character code typed on the 102nd key, as a layout of the game's code page would have it.
bool ParseChar(const Line& l, Command& c, std::string& why) {
    int n;
    if (!Number(l.args[0], 0, 255, n)) return Fail(why, "'char' takes a code 0..255");
    Press(c.events, kNationalKey, false, static_cast<std::int16_t>(n));
    return true;
}

bool ParseMouse(const Line& l, Command& c, std::string& why) {
    if (!Number(l.args[0], 0, 319, c.x) || !Number(l.args[1], 0, 199, c.y))
        return Fail(why, "'mouse' takes a pixel X 0..319 and Y 0..199");
    return true;
}

bool ParseButton(const Line& l, Command& c, std::string& why) {
    if (l.args[0] == "left") c.x = 1;
    else if (l.args[0] == "right") c.x = 2;
    else return Fail(why, "a button is 'left' or 'right'");
    return true;
}

bool ParseWait(const Line& l, Command& c, std::string& why) {
    if (!Number(l.args[0], 0, 1'000'000'000, c.x)) return Fail(why, "'wait' takes milliseconds 0..1000000000");
    return true;
}

bool ParseFile(const Line& l, Command& c, std::string&) {
    c.file = l.args[0];
    return true;
}

bool ParseNothing(const Line&, Command&, std::string&) { return true; }

struct Verb {
    const char* name;
    Command::Kind kind;
    int arity;   // the number of words it takes; -1: any
    bool input;  // `now` may go with it, and it waits for the game to be idle
    bool (*parse)(const Line&, Command&, std::string&);
};
const Verb kVerbs[] = {
    {"key", Command::Keys, -1, true, ParseKey},
    {"type", Command::Keys, -1, true, ParseType},
    {"char", Command::Keys, 1, true, ParseChar},
    {"mouse", Command::Mouse, 2, true, ParseMouse},
    {"press", Command::Press, 1, true, ParseButton},
    {"release", Command::Release, 1, true, ParseButton},
    {"click", Command::Click, 1, true, ParseButton},
    {"wait", Command::Wait, 1, false, ParseWait},
    {"idle", Command::Idle, 0, false, ParseNothing},
    {"board", Command::Board, 0, false, ParseNothing},
    {"snap", Command::Snap, 1, false, ParseFile},
    {"dump", Command::Dump, 1, false, ParseFile},
};

const Verb* FindVerb(std::string_view name) {
    for (const Verb& v : kVerbs)
        if (name == v.name) return &v;
    return nullptr;
}

bool ParseLine(const Verb& verb, const Line& l, Command& c, std::string& why) {
    c.kind = verb.kind;
    std::size_t n = static_cast<std::size_t>(verb.arity);
    if (verb.arity >= 0 && l.args.size() != n)
        return Fail(why, "'" + std::string(l.verb) + "' takes " + std::to_string(n) + " argument" +
                             (n == 1 ? "" : "s"));
    return verb.parse(l, c, why);
}

// The text after `type` and one space, kept whole: it may hold '#'.
std::string_view TypedText(std::string_view line) {
    std::size_t at = line.find("type") + 4;
    return at < line.size() ? line.substr(at + 1) : std::string_view();
}

// The words of a line, apart by white space as the C library counts it.
void SplitWords(std::string_view body, std::vector<std::string_view>& words) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    words.clear();
    for (std::size_t at = body.find_first_not_of(kSpace); at != std::string_view::npos;) {
        std::size_t end = body.find_first_of(kSpace, at);
        words.push_back(body.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? end : body.find_first_not_of(kSpace, end);
    }
}

// One line into `c`: false for a blank or comment line, or a bad one (then `error` says why).
bool ParseOne(std::string_view line, int number, Command& c, std::string& error) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view body = line.substr(0, line.find('#'));
    if (body.substr(0, 5) == "type " || body.substr(0, 9) == "now type ")
        body = line;  // typed text may hold '#'
    thread_local std::vector<std::string_view> words;  // kept: a line's words need no allocation
    SplitWords(body, words);
    if (words.empty()) return false;
    c.kind = Command::Idle;
    c.now = false;
    c.line = number;
    c.events.clear();
    c.x = c.y = 0;
    c.file.clear();
    std::size_t first = 0;
    if (words[0] == "now") {
        c.now = true;
        if (words.size() == 1) return LineError(error, number, "'now' needs a command");
        first = 1;
    }
    std::string_view verb = words[first];
    const Verb* v = FindVerb(verb);
    if (!v) return LineError(error, number, "unknown command " + Quoted(verb));
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    std::string_view typed = verb == "type" ? TypedText(body) : std::string_view();
    std::string why;
    if (!ParseLine(*v, {verb, words, typed}, c, why)) return LineError(error, number, why);
    if (c.now && !v->input) return LineError(error, number, "'now' goes with an input command");
    return true;
}

}  // namespace

std::vector<std::string> Verbs() {
    std::vector<std::string> names;
    for (const Verb& v : kVerbs) names.push_back(v.name);
    return names;
}

bool NextCommand(ScriptCursor& cursor, Command& c, std::string& error) {
    error.clear();
    while (cursor.at < cursor.text.size()) {
        std::size_t end = cursor.text.find('\n', cursor.at);
        if (end == std::string_view::npos) end = cursor.text.size();
        std::string_view line = cursor.text.substr(cursor.at, end - cursor.at);
        cursor.at = end + 1;
        if (ParseOne(line, ++cursor.line, c, error)) return true;
        if (!error.empty()) return false;
    }
    return false;
}

bool CheckScript(std::string_view text, std::size_t& count, std::string& error) {
    ScriptCursor cursor{text};
    Command c;
    count = 0;
    while (NextCommand(cursor, c, error)) ++count;
    return error.empty();
}

bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error) {
    ScriptCursor cursor{text};
    for (Command c; NextCommand(cursor, c, error);) commands.push_back(c);
    return error.empty();
}

namespace {

// ---- Running ------------------------------------------------------------------------------

struct RunState {
    std::string script;         // the script's text, checked whole before the game starts
    ScriptCursor cursor;        // the commands are read from it as they are played
    Command next;               // the command to run next, when `haveNext`
    bool haveNext = false;
    std::size_t commandsLeft = 0;
    std::int64_t resumeAt = -1;   // a `wait` or a click's hold ends then
    bool releaseAfterHold = false;
    int heldButton = 0;
    std::string speakerLogFile;
    std::int64_t maxMs = 3'600'000;
    bool stats = false;  // the game's real and virtual time go to standard error at its end
    bool liveTicks = false;  // every tick and retrace edge wakes the PC: the rule off
    std::chrono::steady_clock::time_point startedAt;
    bool (*readBoard)(std::uint8_t tiles[16]) = nullptr;
};
RunState run;

// The speaker log, written as the speaker changes (stdio's buffer is all it holds).
struct SpeakerLog {
    std::FILE* file = nullptr;
    int error = 0;        // why it could not be opened or written, once it could not
    bool closed = false;
};
SpeakerLog speakerLog;

void OpenSpeakerLog() {
    if (run.speakerLogFile.empty()) return;
    speakerLog.file = std::fopen(run.speakerLogFile.c_str(), "wb");
    if (!speakerLog.file) speakerLog.error = errno;
}

void LogSpeaker(const headless::SpeakerChange& c) {
    if (!speakerLog.file || speakerLog.error) return;
    if (std::fprintf(speakerLog.file, "%lld.%03lld %u\n", static_cast<long long>(c.atNs / 1'000'000),
                     static_cast<long long>(c.atNs / 1000 % 1000), c.hertz) < 0)
        speakerLog.error = errno;
}

// The log closed, or one line on why it is not there: a log that cannot be opened, written or
// closed (a full disk) fails the run as a bad option does.
bool CloseSpeakerLog() {
    if (run.speakerLogFile.empty() || speakerLog.closed) return true;
    speakerLog.closed = true;
    if (speakerLog.file && std::fclose(speakerLog.file) != 0 && !speakerLog.error)
        speakerLog.error = errno;
    speakerLog.file = nullptr;
    if (speakerLog.error)
        std::fprintf(stderr, "tessarin: cannot write %s: %s\n", Escaped(run.speakerLogFile).c_str(),
                     std::strerror(speakerLog.error));
    return speakerLog.error == 0;
}

// The command to run next, read from the script once the one before has run; null at its end.
const Command* NextToRun() {
    if (!run.haveNext) {
        std::string error;  // none: the script was checked whole
        run.haveNext = NextCommand(run.cursor, run.next, error);
    }
    return run.haveNext ? &run.next : nullptr;
}

void CommandDone() {
    run.haveNext = false;
    --run.commandsLeft;
}

// From the game's start to its end: the real time it took, and the virtual time it played.
void PrintStats() {
    if (run.stats) PrintPace(run.startedAt);
}

[[noreturn]] void Finish(int code, const char* message) {
    host::demo::StopRecording(code, false);  // the game did not end: the recording stops
    PrintStats();
    if (!CloseSpeakerLog()) code = 2;
    if (message) std::fprintf(stderr, "%s\n", message);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // in the middle of the game: no unwinding through it
}

void GameExited(int code) {
    host::demo::StopRecording(code);
    if (run.commandsLeft > 0 && !QuitRequested()) {  // a quit may come at any line
        std::fprintf(stderr, "the game ended with %zu script commands left over, from line %d\n",
                     run.commandsLeft, NextToRun()->line);
    }
    PrintStats();
    if (!CloseSpeakerLog()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(2);
    }
    std::fflush(stderr);
}

void TimeLimitReached() {
    std::string m = "virtual time limit of " + std::to_string(run.maxMs) + " ms reached";
    Finish(4, m.c_str());
}

bool WritePng(const std::string& file) {
    std::vector<std::uint8_t> rgb(kScreenBytes * 3);
    ScreenToRgb(rgb.data());
    return WriteRgbPng(file, rgb.data(), kScreenWidth, kScreenHeight);
}

bool WriteDump(const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(vga), kScreenBytes);
    out.write(reinterpret_cast<const char*>(machine.dac.data()), 768);
    return static_cast<bool>(out);
}

void CannotWrite(const Command& c) {
    std::fprintf(stderr, "line %d: cannot write %s\n", c.line, Escaped(c.file).c_str());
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
            if (!WritePng(launcher::FromStartDirectory(c.file))) CannotWrite(c);
            break;
        case Command::Dump:
            if (!WriteDump(launcher::FromStartDirectory(c.file))) CannotWrite(c);
            break;
        case Command::Board: {
            std::uint8_t tiles[16];
            if (run.readBoard && run.readBoard(tiles)) {
                std::string s = "board:";
                for (std::uint8_t t : tiles) {
                    s += ' ';  // GCC 12 warns falsely (-Wrestrict) of " " + std::to_string(t)
                    s += std::to_string(t);
                }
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
    if (machine.wait.halted) return machine.pendingCount == 0;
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
            CommandDone();
            continue;
        }
        const Command* next = NextToRun();
        if (!next) {
            if (!acted && GameIdle(waitingForInput)) {
                std::string m = "script ended at " + std::to_string(now / 1'000'000) +
                                " ms of virtual time";
                Finish(3, m.c_str());
            }
            return acted ? now : deadline;
        }
        if (WaitsForIdle(*next) && (acted || !GameIdle(waitingForInput))) return acted ? now : deadline;
        Execute(*next, now);
        acted = true;
        if (run.resumeAt < 0) CommandDone();
    }
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
#ifdef S_ISSOCK  // Windows has none
    if (S_ISSOCK(mode)) return "a socket";
#endif
    return "no regular file";
}

#ifdef _WIN32
constexpr int kScriptOpenFlags = O_RDONLY | O_BINARY;  // the C library's text mode would eat CRs
#else
constexpr int kScriptOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

// Nothing but a regular file up to 16 MiB: a device or a pipe is refused from its kind alone,
// before it is opened (a pipe would wait for a writer, a device never end), and the file is
// looked at again once open, in case another took its place. `why` says what it is instead.
bool ReadScript(const std::string& file, std::string& text, std::string& why) {
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = std::string("is ") + KindOf(st.st_mode) + ", not a regular file";
        return false;
    }
    int fd = ::open(file.c_str(), kScriptOpenFlags);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    why = !S_ISREG(st.st_mode) ? std::string("is ") + KindOf(st.st_mode) + ", not a regular file"
          : static_cast<std::uint64_t>(st.st_size) > kMaxScriptBytes
              ? "is " + std::to_string(st.st_size) + " bytes, more than a script's 16777216"
              : "";
    if (!why.empty()) {
        ::close(fd);
        return false;
    }
    // Room for the size it has and one byte more, so a file that grew since is seen to; it may
    // grow to one byte past the limit, where it is too long.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    ssize_t n = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() > kMaxScriptBytes) break;
            text.resize(std::min<std::size_t>(text.size() * 2, kMaxScriptBytes + 1));
        }
        n = ::read(fd, &text[got], text.size() - got);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (n < 0) why = std::string("cannot be read: ") + std::strerror(errno);
    else if (got > kMaxScriptBytes) why = "grew past a script's 16777216 bytes while it was read";
    ::close(fd);
    text.resize(got);
    return why.empty();
}

// --record: the demo's header from how this run starts, in the game directory.
bool StartRecording(const host::Options& options, const GameFacts& facts) {
    host::demo::Header h = host::demo::HeaderNow(facts, headless::kCallCostNs, options.liveTicks);
    std::string why;
    if (host::demo::StartRecording(options.record, h, why)) return true;
    std::fprintf(stderr, "tessarin: cannot record %s: %s\n", Escaped(options.record).c_str(), why.c_str());
    return false;
}

}  // namespace

void PrintPace(std::chrono::steady_clock::time_point startedAt) {
    double real = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startedAt).count();
    double virt = static_cast<double>(headless::Now()) / 1e6;
    std::fprintf(stderr, "headless: %.0f ms of virtual time in %.3f ms real time, %.0fx real time\n",
                 virt, real, real > 0 ? virt / real : 0.0);
}

int Run(const host::Options& options, int (*programMain)(), bool (*readBoard)(std::uint8_t tiles[16]),
        const GameFacts& facts) {
    if (!options.play.empty() || !options.verify.empty()) return Replay(options, programMain, readBoard, facts);
    const std::string& scriptFile = options.script;
    run.speakerLogFile = options.speakerLog;
    if (options.maxMs >= 0) run.maxMs = options.maxMs;
    run.stats = options.stats;
    run.liveTicks = options.liveTicks;
    std::string error;
    if (!ReadScript(scriptFile, run.script, error)) {
        std::fprintf(stderr, "tessarin: script %s %s\n", Escaped(scriptFile).c_str(), error.c_str());
        return 2;
    }
    if (!CheckScript(run.script, run.commandsLeft, error)) {
        std::fprintf(stderr, "%s: %s\n", Escaped(scriptFile).c_str(), error.c_str());
        return 2;
    }
    run.cursor = ScriptCursor{run.script};
    run.readBoard = readBoard;
    HoldQuitSignals();
#ifdef __GLIBC__
    // The game takes and gives back a 64 KB block for every picture it loads: the heap keeps
    // the pages, so each new block is not faulted in again.
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
    headless::Install();
    SetTickDeferral(!run.liveTicks);
    headless::echoConsole = true;
    SetTimeOfDay(static_cast<std::uint32_t>(options.seed < 0 ? 0 : options.seed));
    headless::SetWaitHook(OnWait);
    headless::SetExitHook(GameExited);
    OpenSpeakerLog();
    headless::SetSpeakerHook(LogSpeaker);  // nothing kept: written as it comes, or not at all
    headless::SetTimeLimit(run.maxMs * 1'000'000, TimeLimitReached);
    if (!options.record.empty() && !StartRecording(options, facts)) return 2;
    run.startedAt = std::chrono::steady_clock::now();
    int code = programMain();
    ExitProcess(code);
}

}  // namespace platform::runner
