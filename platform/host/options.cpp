// platform/host/options.cpp — the option table, and what is made of it: the parser, the help
// text and the manual page's lines.
#include "platform/host/options.h"

#include <cstring>
#include <vector>

namespace platform::host {

namespace {

// The quotient is rounded down to 9223372036854, so a limit that passes the parser can be
// multiplied by 1'000'000 without overflowing 64 bits.
constexpr std::int64_t kMostMs = INT64_MAX / 1'000'000;  // the runner keeps its limit in ns

using O = Options;
// A row stores its result through one member pointer: text for a string, number for a count or a
// pair of opposites, flag for a plain switch. The order of the rows is the order in the usage
// lines, the help and the manual. Help texts start in lower case and end without a full stop,
// since ManualOptions adds both. The field required only shapes the usage lines; the parser makes
// its own check of what a script run needs.
const Option kOptions[] = {
    {.name = "--data-dir", .value = "DIR", .text = &O::dataDir,
     .help = "play in DIR: read the data files from it and keep the high-score file there"},
    {.name = "--fullscreen", .opposite = "--windowed", .runs = Runs::kWindow, .number = &O::fullscreen,
     .help = "start full screen, or in a window; Alt+Enter switches between the two"},
    {.name = "--scale", .value = "N", .runs = Runs::kWindow, .min = 1, .max = 16, .number = &O::scale,
     .help = "open the window N times the game's 320x240 picture"},
    {.name = "--square-pixels", .opposite = "--no-square-pixels", .runs = Runs::kWindow,
     .number = &O::squarePixels,
     .help = "show the game's pixels square (16:10) instead of in the CRT's 4:3, or not"},
    {.name = "--integer-scaling", .opposite = "--no-integer-scaling", .runs = Runs::kWindow,
     .number = &O::integerScaling,
     .help = "make every game pixel one block of whole screen pixels, a wide and b tall: of the "
             "blocks that fit, the largest picture whose b/a lies within 1.08-1.32 (near the "
             "CRT's 1.2), else the b/a nearest 1.2; with --square-pixels the largest a = b; or not"},
    {.name = "--volume", .value = "N", .runs = Runs::kWindow, .min = 0, .max = 100, .number = &O::volume,
     .help = "the speaker's volume, from 0 (silent) to 100 (the default)"},
    {.name = "--speaker-filter", .value = "on|off", .runs = Runs::kWindow, .min = 0, .max = 1,
     .number = &O::speakerFilter,
     .help = "on (the default): the soft sound of a PC's small speaker; off: the raw square wave"},
    {.name = "--remember", .runs = Runs::kWindow, .flag = &O::remember,
     .help = "keep the window and sound options given with it as your preferences"},
    {.name = "--seed", .value = "N", .min = 0, .max = 0xFFFFFFFF, .number = &O::seed,
     .help = "set the DOS clock that seeds the deal to N instead of the time of day (0 in a "
             "script), so that a run deals the same boards again"},
    {.name = "--stats", .flag = &O::stats,
     .help = "print figures at the end: in a window its presents, fades, latencies and processor "
             "time; in a script the real time it took beside its virtual time"},
    {.name = "--headless", .runs = Runs::kHeadless, .flag = &O::headless,
     .help = "play a script in virtual time, without a window or a sound device, by handing "
             "over to tessarin-run: the test suite's way to play (the script language is "
             "docs/scripts.md in the source tree)",
     .required = true},
    {.name = "--script", .value = "FILE", .runs = Runs::kHeadless, .text = &O::script,
     .help = "the script to play, a plain file of at most 16 MiB", .required = true},
    {.name = "--speaker-log", .value = "FILE", .runs = Runs::kHeadless, .text = &O::speakerLog,
     .help = "write every change of the speaker to FILE, a line 'milliseconds hertz' each"},
    {.name = "--max-ms", .value = "N", .runs = Runs::kHeadless, .min = 0, .max = kMostMs,
     .unit = "milliseconds ", .number = &O::maxMs,
     .help = "end the run with exit code 4 once N ms of virtual time have passed (an hour unless "
             "given)"},
    {.name = "--live-ticks", .runs = Runs::kHeadless, .flag = &O::liveTicks,
     .help = "wake the waiting game at every timer tick and retrace, as a PC that polls without "
             "pause: the screens, the sounds and the boards dealt are the same either way"},
    {.name = "--record", .value = "FILE", .text = &O::record,
     .help = "record the run as a demo into FILE: every key, click and wait as the game took it, "
             "so that it plays back exactly (the window also keeps the last 20 runs by itself)"},
    {.name = "--play", .value = "FILE", .text = &O::play,
     .help = "play the demo in FILE back, with its own high-score table, saving nothing of yours: "
             "in a window in real time (Space pauses, the right arrow doubles the speed, Enter "
             "takes the game over), with --headless in virtual time, printing its results"},
    {.name = "--verify", .value = "FILE", .runs = Runs::kHeadless, .text = &O::verify,
     .help = "play the demo in FILE back in virtual time and exit 0 when it ends with the "
             "results and the last screen it recorded, 1 with the first difference"},
    {.name = "--demos", .runs = Runs::kWindow, .flag = &O::demos,
     .help = "list the runs the window kept as demos in $XDG_STATE_HOME/tessarin/demos "
             "(~/.local/state/tessarin/demos): date, length and the results each placed, and exit"},
    {.name = "--help", .shortName = "-h", .runs = Runs::kAlone, .flag = &O::help,
     .help = "print the usage lines and every option (the game's help the keys too), and exit"},
    {.name = "--version", .runs = Runs::kAlone, .flag = &O::version,
     .help = "print the version and exit"},
};

// PrintHelp writes this text as it stands, without wrapping, so its line breaks are set by hand.
const char* kAbout =
    "Plays the sliding-tile puzzle in a window. The game reads its data files from the\n"
    "current directory, where it can write; an installed game keeps a directory per player under\n"
    "$XDG_DATA_HOME/tessarin (~/.local/share/tessarin), where \"hiscore.dat\" is kept.\n"
    "The window remembers its size, place and full screen, and the window and sound options, in\n"
    "$XDG_CONFIG_HOME/tessarin/tessarin.conf (~/.config/tessarin/tessarin.conf); an option\n"
    "given here holds for this run only.\n";

// The keys a newcomer needs before the game's own pages; How to play is behind "About".
const char* kKeys =
    "\nKeys and mouse (How to play is under \"About\" in the game's menu):\n"
    "  arrows, Enter, Esc  choose in a menu and go back; in a puzzle the arrows slide a tile, Esc\n"
    "                      gives up\n"
    "  the mouse           the left button picks a line, or slides a tile next to the hole; the\n"
    "                      right button goes back, or gives up\n"
    "  F12                 hides the game behind a cover screen; F12 again brings it back\n"
    "  Alt+Enter           full screen, and back to the window\n";

const char* kRunnerAbout =
    "Plays the game from a script in virtual time, without a window or a sound device, and\n"
    "loads no display library: the test suite's way to play (the script language is\n"
    "docs/scripts.md in the source tree). \"tessarin --headless\" hands over to it. It finds the\n"
    "game directory as the game does.\n";

const char* Name(Program program) { return program == Program::kRunner ? "tessarin-run" : "tessarin"; }

// What the program's help and manual show: the runner's page has no window options, and no
// --headless, which it is.
bool Shown(const Option& opt, Program program) {
    // Options that both programs share, those of a script run, and --help and --version pass for
    // the runner. Hiding an option here does not refuse it: that is up to Belongs.
    return program == Program::kGame ||
           (opt.runs != Runs::kWindow && std::strcmp(opt.name, "--headless") != 0);
}

// Only `name` may be null, as the optional spellings in the table are. `a` goes straight to
// strcmp, so a caller whose option may have no value has to test that first, as ManualOptions
// does.
bool Is(const char* a, const char* name) { return name && std::strcmp(a, name) == 0; }

// A whole decimal number min..max: digits only, no sign or space, never past max on the way.
bool Count(const char* text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    // "--volume=" arrives here as an empty text; without this test it would count as 0 and silence
    // the speaker.
    if (*text == 0) return false;
    std::int64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        int digit = *p - '0';
        // Tested before the multiplication, so v cannot overflow even when max is close to
        // INT64_MAX. With max 16, the 6 of "16" compares 1 with (16 - 6) / 10 = 1 and passes; the
        // 7 of "17" compares 1 with 0 and is refused.
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    // The minimum can be judged only after the last digit, since the first digits of a good number
    // may well lie below it. `out` stays untouched on every refusal.
    if (v < min) return false;
    out = v;
    return true;
}

// What an option's value may be, as its messages say it: "1..16", "on or off", "DIR".
std::string Range(const Option& opt) {
    // This has to come before the numeric form: the on|off option is stored as a number from 0 to
    // 1 and would otherwise be described as "0..1".
    if (Is(opt.value, "on|off")) return "on or off";
    if (opt.text) return opt.value;
    return std::string(opt.unit) + std::to_string(opt.min) + ".." + std::to_string(opt.max);
}

// The option's value into `o`, or why not.
bool TakeValue(const Option& opt, const char* text, Options& o, std::string& error) {
    // A text is taken as it is, even an empty one. ParseOptions later tells by emptiness whether a
    // file was named, so "--script=" counts as no script at all.
    if (opt.text) {
        o.*opt.text = text;
        return true;
    }
    std::int64_t v = 0;
    bool onOff = Is(opt.value, "on|off");
    bool ok = onOff ? (Is(text, "on") || Is(text, "off")) : Count(text, opt.min, opt.max, v);
    if (!ok) {
        // For "--scale 17" this reads: --scale takes 1..16, not '17'.
        error = std::string(opt.name) + " takes " + Range(opt) + ", not " + Quoted(text);
        return false;
    }
    o.*opt.number = onOff ? Is(text, "on") : v;
    return true;
}

// An option given where it does not belong: the window's in a script, the runner's without one.
bool Belongs(const Option& opt, const Options& o, Program program, std::string& error) {
    // o.headless has to be final by now, which is why ParseOptions calls this only after reading
    // the whole line. For the runner it is true from the start, so the second refusal can only
    // meet the game. Options for both kinds of run pass either way.
    if (opt.runs == Runs::kWindow && o.headless)
        error = std::string(opt.name) + " is an option of the window, not of " +
                (program == Program::kRunner ? "tessarin-run" : "--headless");
    else if (opt.runs == Runs::kHeadless && !o.headless)
        error = std::string(opt.name) + " goes with --headless";
    // The result rests on `error` being empty on entry; a message left in it from before would
    // refuse an option that belongs.
    return error.empty();
}

// Spellings must match in full; no abbreviation is taken. `opposite` is set afresh for each row,
// so on a match it says whether the negative spelling was the one given, as with "--windowed" for
// --fullscreen.
const Option* Find(std::string_view a, bool& opposite) {
    auto is = [&a](const char* name) { return name && a == name; };
    for (const Option& opt : kOptions) {
        opposite = is(opt.opposite);
        if (is(opt.name) || is(opt.shortName) || opposite) return &opt;
    }
    return nullptr;
}

}  // namespace

// Leaves only printable ASCII, so a message that repeats a user's argument cannot send control
// codes to the terminal. A newline becomes \x0a, and since a backslash is doubled the original
// bytes can still be told from the result.
std::string Escaped(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a negative char shifted right would index in front of `hex`.
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The cut is made before escaping, so 64 bytes of input may take up to 256 characters on the
// screen. Cutting through a multi-byte character does no harm, as each of its bytes is written as
// its own escape. The count at the end is the length of the whole text.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 64;
    if (text.size() <= kShown) return "'" + Escaped(text) + "'";
    return "'" + Escaped(text.substr(0, kShown)) + "'... (" + std::to_string(text.size()) + " bytes)";
}

std::span<const Option> OptionTable() { return kOptions; }

// Works in two passes: the loop stores each value as it comes and notes its row, then the
// combination is judged as a whole. After a refusal `o` may hold part of the line, so it should
// not be used. The caller passes a refusal whose line is still empty, since an empty line is what
// success is read from at the end.
bool ParseOptions(int argc, char** argv, Options& o, Refusal& refusal, Program program) {
    std::string& error = refusal.line;
    // The runner is headless without being told, so Belongs accepts the script options for it and
    // refuses those of the window.
    if (program == Program::kRunner) o.headless = true;
    // Rows are kept for later because an option may stand before the one that makes it valid, as
    // in "--script FILE --headless".
    std::vector<const Option*> given;
    for (int i = 1; i < argc; ++i) {
        // "--scale=3" is "--scale 3", as other programs take it.
        std::string_view word = argv[i];
        const char* joined = nullptr;
        // Split at the first '=' only, so "--script=a=b" names the file "a=b". `joined` points
        // into argv and stays terminated there; it is non-null even for an empty value, which
        // keeps the next word from being taken instead.
        if (std::size_t eq = word.find('='); word.rfind("--", 0) == 0 && eq != word.npos) {
            joined = argv[i] + eq + 1;
            word = word.substr(0, eq);
        }
        bool opposite = false;
        const Option* opt = Find(word, opposite);
        // An option that takes no value refuses one even where it would make sense:
        // "--fullscreen=1" ends here. Only an unknown option asks for the usage lines as well.
        if (!opt || (joined && !opt->value)) {
            error = (opt ? std::string(opt->name) + " takes no value: " : "unknown option ") + Quoted(argv[i]);
            refusal.usage = !opt;
            return false;
        }
        // Returning at once skips the checks of the combination, so "--scale 2 --headless --help"
        // still gets its help. Words before this one have been parsed already, and a mistake among
        // them is reported first.
        if (opt->runs == Runs::kAlone) {  // --help and --version answer whatever else is given
            o.*opt->flag = true;
            return true;
        }
        if (opt->value && !joined && i + 1 == argc) {
            error = std::string(opt->name) + " needs a value: " + Range(*opt);
            return false;
        }
        // The next word is taken whatever it looks like, so "--script --help" plays a file called
        // "--help". The test above made sure that argv has that word.
        if (opt->value && !TakeValue(*opt, joined ? joined : argv[++i], o, error)) return false;
        if (opt->flag) o.*opt->flag = true;
        // Only the pairs of opposites come this way, since a number with a value was stored by
        // TakeValue. A later word overwrites an earlier one: "--fullscreen --windowed" leaves 0.
        if (!opt->value && opt->number) o.*opt->number = opposite ? 0 : 1;
        given.push_back(opt);
    }
    refusal.usage = true;  // from here on, what is refused is the shape of the line
    for (const Option* opt : given)
        if (!Belongs(*opt, o, program, error)) return false;
    // In the game without --headless only --play can count here, as Belongs has refused the other
    // two by now. None at all is then fine: the player plays.
    int plays = !o.script.empty() + !o.play.empty() + !o.verify.empty();
    if (o.headless && plays == 0)
        error = std::string(program == Program::kRunner ? "tessarin-run" : "--headless") +
                " needs --script FILE, --play FILE or --verify FILE";
    else if (plays > 1)
        error = "--script, --play and --verify go one at a time";
    else if (!o.record.empty() && (!o.play.empty() || !o.verify.empty()))
        error = "--record goes with a game played, not with a demo played back";
    return error.empty();
}

// Builds the line for tessarin-run from the game's own, without the program name and without
// --headless, which the runner is by itself.
std::vector<std::string> RunnerArguments(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        bool opposite = false;
        // The whole word is looked up, so "--script=FILE" is not found and goes over in one piece,
        // its value included. Only the form with a separate value needs the step below.
        const Option* opt = Find(argv[i], opposite);
        if (opt && opt->flag == &Options::headless) continue;
        words.emplace_back(argv[i]);
        // The value is copied along with its option so that it is not looked up itself; otherwise
        // a file named "--headless" would be dropped.
        if (opt && opt->value && i + 1 < argc) words.emplace_back(argv[++i]);  // a value as it is
    }
    return words;
}

// ---- What is made of the table ----------------------------------------------------------------

namespace {

// kIndent is a column counted from 1, so the text in front of a paragraph is padded to 22
// characters.
constexpr std::size_t kWidth = 92, kIndent = 23;  // --help's lines, and where the paragraphs start

// The options of a usage line, in the table's order: the window's, the runner's, or --help's.
bool OnLine(const Option& opt, Runs line) {
    // An option for both kinds of run stands on the window's line and on the script's, but not on
    // the line of --help and --version.
    return opt.runs == line || (opt.runs == Runs::kBoth && line != Runs::kAlone);
}

// Usage lines pass " | " and give "--fullscreen | --windowed"; the help passes ", " and gives "-h,
// --help". A value follows after a space, as in "--scale N".
std::string Spelled(const Option& opt, const char* between) {
    std::string s = opt.shortName ? std::string(opt.shortName) + between + opt.name : opt.name;
    if (opt.opposite) s += std::string(between) + opt.opposite;
    if (opt.value) s += std::string(" ") + opt.value;
    return s;
}

// The line's words, the required first, each other one in brackets.
std::vector<std::string> LineWords(Runs line, Program program) {
    // Two walks over the table put the required options first, wherever their rows stand; inside
    // each group the table's order holds.
    std::vector<std::string> words;
    for (const Option& opt : kOptions)
        if (OnLine(opt, line) && Shown(opt, program) && opt.required)
            words.push_back(Spelled(opt, " | "));
    for (const Option& opt : kOptions)
        if (OnLine(opt, line) && Shown(opt, program) && !opt.required && line != Runs::kAlone)
            words.push_back("[" + Spelled(opt, " | ") + "]");
    // The last usage line is fixed text, so a new option that stands alone has to be added here,
    // and in ManualSynopsis, by hand.
    if (line == Runs::kAlone) words.push_back("--help | --version");
    return words;
}

// Words after `first`, wrapped at kWidth, each further line indented to `indent`.
std::string Wrapped(std::string first, const std::vector<std::string>& words, std::size_t indent) {
    std::string out, line = std::move(first);
    bool empty = true;  // nothing of the paragraph on the line yet
    for (const std::string& w : words) {
        // A line is broken only once it holds a word, so a word wider than the line stands on a
        // line of its own instead of breaking for ever.
        if (!empty && line.size() + 1 + w.size() > kWidth) {
            out += line + "\n";
            line = std::string(indent, ' ');
            empty = true;
        }
        // No space is added where the line is nothing but its indent, as the padding has already
        // brought it to the right column. "usage: tessarin" has 15 characters against an indent of
        // 16, so it does get the space, and its first word lines up with those on the lines below.
        line += (empty && line.size() == indent ? "" : " ") + w;
        empty = false;
    }
    return out + line + "\n";
}

// Splits at spaces only and drops empty pieces, so doubled spaces vanish. A line break would stay
// inside a word and upset the width that Wrapped counts.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, ' ');
        if (!end) end = p + std::strlen(p);
        if (end > p) words.emplace_back(p, end);
        // Steps over a space but not over the terminator, which is what ends the loop.
        p = *end ? end + 1 : end;
    }
    return words;
}

// Roff: a hyphen in an option's name is a minus, written \-.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The macros alternate two fonts over their arguments: .BR sets "on" and "off" bold with the bar
// in roman, .IR sets the value in italics. `close` brings its own leading space, so that the
// bracket becomes a separate argument and comes out in roman.
std::string RoffValue(const Option& opt, const char* close) {
    if (Is(opt.value, "on|off")) return std::string(".BR on | off") + close + "\n";
    return ".IR " + std::string(opt.value) + close + "\n";
}

// The usage line's required words in bold, a value in italics; then the rest in brackets.
std::string ManualLine(Runs line, Program program) {
    // `bold` gathers the program's name and the required options until one of them takes a value,
    // then goes out as a single .B line. For the game's script run that is the name, --headless
    // and --script together, followed by FILE in italics.
    std::string out, bold = Roff(Name(program));
    for (const Option& opt : kOptions) {
        if (!OnLine(opt, line) || !Shown(opt, program) || !opt.required) continue;
        bold += " " + Roff(opt.name);
        if (!opt.value) continue;
        out += ".B " + bold + "\n.I " + std::string(opt.value) + "\n";
        bold.clear();
    }
    // Still filled when no required option took a value, as on the window's line, where it holds
    // the program's name alone.
    if (!bold.empty()) out += ".B " + bold + "\n";
    for (const Option& opt : kOptions) {
        if (!OnLine(opt, line) || !Shown(opt, program) || opt.required) continue;
        std::string name = Roff(opt.name);
        // The quotes make " | " one argument, which keeps its spaces and falls to the roman font
        // between the two bold names.
        if (opt.opposite) out += ".RB [ " + name + " \" | \" " + Roff(opt.opposite) + " ]\n";
        else if (opt.value) out += ".RB [ " + name + "\n" + RoffValue(opt, " ]");
        else out += ".RB [ " + name + " ]\n";
    }
    return out;
}

}  // namespace

// The game's lines: the window, the script, --help; the runner's: the script, --help.
std::vector<Runs> Lines(Program program) {
    if (program == Program::kRunner) return {Runs::kHeadless, Runs::kAlone};
    return {Runs::kWindow, Runs::kHeadless, Runs::kAlone};
}

void PrintUsage(std::FILE* out, Program program) {
    std::string text, first = std::string("usage: ") + Name(program);
    for (Runs line : Lines(program)) {
        text += Wrapped(first, LineWords(line, program), first.size() + 1);
        // Seven spaces are as wide as "usage: ", so the program's name stands in the same column
        // on every usage line.
        first = std::string(7, ' ') + Name(program);
    }
    std::fputs(text.c_str(), out);
}

void PrintHelp(std::FILE* out, Program program) {
    PrintUsage(out, program);
    std::string text = std::string("\n") + (program == Program::kRunner ? kRunnerAbout : kAbout);
    for (const Option& opt : kOptions) {
        if (!Shown(opt, program)) continue;
        std::string head = "  " + Spelled(opt, ", ");
        // A head longer than 22 characters gets a line of its own and its text starts on the next:
        // "  --fullscreen, --windowed" has 26. "  --scale N" has 11 and is padded, with its text
        // beside it.
        if (head.size() + 1 > kIndent) {
            text += head + "\n";
            head = std::string(kIndent - 1, ' ');
        }
        head.resize(kIndent - 1, ' ');
        text += Wrapped(head, Words(opt.help), kIndent - 1);
    }
    std::fputs((program == Program::kGame ? text + kKeys : text).c_str(), out);
}

std::string ManualSynopsis(Program program) {
    std::string out;
    for (Runs line : Lines(program))
        if (line != Runs::kAlone) out += ManualLine(line, program) + ".br\n";
    // Both names come from this fixed line, which is why the loop leaves out the kAlone line. The
    // .br requests keep the forms from running together into one paragraph.
    return out + ".B " + Roff(Name(program)) + "\n.BR \\-\\-help \" | \" \\-\\-version\n";
}

std::string ManualOptions(Program program) {
    std::string out;
    for (const Option& opt : kOptions) {
        if (!Shown(opt, program)) continue;
        std::string name = Roff(opt.name);
        out += ".TP\n";
        // The on|off case has to come before that of other values: its words are typed literally
        // and are set in roman, while a placeholder such as N is set in italics by .BI.
        if (opt.opposite) out += ".BR " + name + " \", \" " + Roff(opt.opposite) + "\n";
        else if (opt.shortName) out += ".BR " + Roff(opt.shortName) + " \", \" " + name + "\n";
        else if (opt.value && Is(opt.value, "on|off")) out += ".BR " + name + " \" on|off\"\n";
        else if (opt.value) out += ".BI " + name + " \" " + std::string(opt.value) + "\"\n";
        else out += ".B " + name + "\n";
        std::string help = opt.help;
        // Turns the table's lower-case start into a sentence for the manual, and the line below
        // adds the full stop; --help prints the same text unchanged. Only a to z are touched, so a
        // help text may start with any other character.
        help[0] = static_cast<char>(help[0] >= 'a' && help[0] <= 'z' ? help[0] - 'a' + 'A' : help[0]);
        out += Roff(help) + ".\n";
    }
    return out;
}

}  // namespace platform::host
