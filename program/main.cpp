// program/main.cpp — the entry point, the one place that knows both the game and the host:
// reads the command line, moves into the game directory and runs the DOS program on the chosen
// backend. The program itself takes no arguments; every option here belongs to the launcher.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/puzzle.h"
#include "game/startup.h"
#include "platform/headless/runner.h"
#include "platform/launcher.h"
#ifdef TESSARIN_HAVE_SDL
#include "platform/sdl/sdl.h"
#endif

#ifndef TESSARIN_VERSION
// Fallback for a build that defines no version of its own; --version prints it.
#define TESSARIN_VERSION "0"
#endif

namespace {

// Goes to stdout for --help, and to stderr after the message about an unknown option.
const char* kUsage =
    "usage: tessarin [--data-dir DIR] [--fullscreen | --windowed] [--scale N]\n"
    "                [--square-pixels | --no-square-pixels]\n"
    "                [--integer-scaling | --no-integer-scaling] [--volume N]\n"
    "                [--speaker-filter on|off] [--remember] [--stats]\n"
    "       tessarin --headless --script FILE [--seed N] [--speaker-log FILE] [--max-ms N]\n"
    "                [--stats] [--live-ticks] [--data-dir DIR]\n"
    "       tessarin --help | --version\n"
    "\n"
    "Plays the sliding-tile puzzle in a window. The game reads its data files from the\n"
    "current directory; an installed game keeps a directory per player under\n"
    "$XDG_DATA_HOME/tessarin (~/.local/share/tessarin), where \"hiscore.dat\" is kept.\n"
    "The window remembers its size, place and full screen, and the preferences below, in\n"
    "$XDG_CONFIG_HOME/tessarin/tessarin.conf (~/.config/tessarin/tessarin.conf); an option\n"
    "given here holds for this run only.\n"
    "  --data-dir DIR       play in DIR instead\n"
    "  --fullscreen         start full screen (Alt+Enter toggles); --windowed in a window\n"
    "  --scale N            start with a window N times the game's 320x240 picture\n"
    "  --square-pixels      show game pixels square (16:10) instead of the CRT's 4:3\n"
    "  --integer-scaling    every game pixel a block of whole screen pixels, a wide and b\n"
    "                       tall: of the blocks that fit, the largest picture whose b/a lies\n"
    "                       within 1.08-1.32 (the CRT's 1.2), else the b/a nearest 1.2;\n"
    "                       with --square-pixels the largest a = b\n"
    "  --volume N           the speaker's volume, 0 (silent) to 100 (the default)\n"
    "  --speaker-filter on|off\n"
    "                       on (the default): the soft sound of a PC's small speaker;\n"
    "                       off: the raw square wave\n"
    "  --remember           keep the options given here as your preferences\n"
    "  --stats              print presentation and latency figures at exit\n"
    "  --headless           play a script in virtual time, without a window\n";

// Handed to the headless runner as a callback. When the game has no current board it returns false
// and leaves `tiles` untouched.
bool ReadBoard(std::uint8_t tiles[16]) {
    game::Board board;
    if (!game::CurrentBoard(board)) return false;
    // The board counts its squares from 1 and the array from 0, so board[16] lands in tiles[15].
    for (int p = 1; p <= 16; ++p) tiles[p - 1] = board[p];
    return true;
}

// Options that stand alone. A new window option must be added here or in TakesValue, or main
// refuses it before the backend sees it.
bool IsWindowOption(const std::string& a) {
    for (const char* o : {"--fullscreen", "--windowed", "--square-pixels", "--no-square-pixels",
                          "--integer-scaling", "--no-integer-scaling", "--remember", "--stats"})
        if (a == o) return true;
    return false;
}

bool TakesValue(const std::string& a) {  // --seed: the DOS clock, for tests
    return a == "--scale" || a == "--seed" || a == "--volume" || a == "--speaker-filter";
}

}  // namespace

int main(int argc, char** argv) {
    // The program name stays in front, so the backend gets a list shaped like argv and the loops
    // below start at 1.
    std::vector<char*> rest = {argv[0]};
    std::string dataDir;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Acts as soon as it is reached, so an unknown option beside it is never reported and no
        // directory is entered.
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("tessarin %s\n", TESSARIN_VERSION);
            return 0;
        }
        // Taken out of the list, since the directory is settled here; given twice, the last one
        // wins. As the last word, with no DIR after it, it stays in the list, and a windowed run
        // then refuses it as unknown.
        if (a == "--data-dir" && i + 1 < argc) {
            dataDir = argv[++i];
            continue;
        }
        // No `continue`: the flag itself is passed on too. It may stand anywhere, so the window
        // options are checked only after this loop.
        if (a == "--headless") headless = true;
        rest.push_back(argv[i]);
    }
    // A headless run's options are not checked here; they go to the runner as given.
    if (!headless) {
        for (std::size_t i = 1; i < rest.size(); ++i) {
            std::string a = rest[i];
            if (IsWindowOption(a)) continue;
            // The value is skipped without a look at it: in "--scale 3 --stats", i moves from 1 to
            // 2 and the loop goes on at 3. An option with its value missing falls through to the
            // error below.
            if (TakesValue(a) && i + 1 < rest.size()) {
                ++i;
                continue;
            }
            std::fprintf(stderr, "tessarin: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (!platform::launcher::EnterGameDirectory(dataDir, game::dataFiles, game::kHiscoreDat))
        return 2;
    // Paths given on the command line still mean what they meant where the program started.
    std::vector<std::string> kept(rest.begin(), rest.end());
    // Stops one short of the end, so a trailing --script without a file is left as it is.
    for (std::size_t i = 1; i + 1 < kept.size(); ++i)
        if (kept[i] == "--script" || kept[i] == "--speaker-log")
            kept[i + 1] = platform::launcher::FromStartDirectory(kept[i + 1]);
    // Filled only once the paths are rewritten, because assigning to a string may move its buffer.
    // The pointers lead into `kept`, which must not change while the backend runs.
    std::vector<char*> args;
    for (auto& s : kept) args.push_back(s.data());
    args.push_back(nullptr);
    // Leaves out the closing null: "tessarin --headless --script a" makes five pointers and n = 4.
    int n = static_cast<int>(args.size()) - 1;
    if (headless) return platform::runner::Run(n, args.data(), game::ProgramMain, ReadBoard);
#ifdef TESSARIN_HAVE_SDL
    return platform::sdl::Run(n, args.data(), game::ProgramMain);
#else
    std::fprintf(stderr, "tessarin: this build has no display backend; use --headless --script FILE\n");
    return 2;
#endif
}
