// program/main.cpp — the entry point, the one place that knows both the game and the host:
// reads the command line, moves into the game directory and runs the DOS program on the chosen
// backend. The program itself takes no arguments; every option belongs to the launcher.
#include <cstdio>
#include <string>

#include "game/board.h"
#include "game/puzzle.h"
#include "game/startup.h"
#include "platform/headless/runner.h"
#include "platform/host/options.h"
#include "platform/os/launcher.h"
#include "platform/os/os.h"
#ifdef TESSARIN_HAVE_SDL
#include "platform/sdl/sdl.h"
#endif

#ifndef TESSARIN_VERSION
#define TESSARIN_VERSION "0"
#endif

namespace {

bool ReadBoard(std::uint8_t tiles[16]) {
    game::Board board;
    if (!game::CurrentBoard(board)) return false;
    for (int p = 1; p <= 16; ++p) tiles[p - 1] = board[p];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    namespace host = platform::host;
    namespace launcher = platform::launcher;
    platform::StartProcess();
    host::Options options;
    host::Refusal refusal;
    if (!host::ParseOptions(argc, argv, options, refusal)) {
        std::fprintf(stderr, "tessarin: %s\n", refusal.line.c_str());
        if (refusal.usage) host::PrintUsage(stderr);
        return 2;
    }
    if (options.help) return host::PrintHelp(stdout), 0;
    if (options.version) return std::printf("tessarin %s\n", TESSARIN_VERSION), 0;
    std::string failure;
    if (!launcher::EnterGameDirectory(options.dataDir, game::dataFiles, game::kHiscoreDat, &failure)) {
        std::fprintf(stderr, "%s\n", failure.c_str());
#ifdef TESSARIN_HAVE_SDL
        if (!options.headless) platform::sdl::TellPlayer(failure);  // from a menu, nobody reads stderr
#endif
        return 2;
    }
    // Paths given on the command line still mean what they meant where the program started.
    options.script = launcher::FromStartDirectory(options.script);
    options.speakerLog = launcher::FromStartDirectory(options.speakerLog);
    if (options.headless) return platform::runner::Run(options, game::ProgramMain, ReadBoard);
#ifdef TESSARIN_HAVE_SDL
    return platform::sdl::Run(options, game::ProgramMain);
#else
    std::fprintf(stderr, "tessarin: this build has no display backend; use --headless --script FILE\n");
    return 2;
#endif
}
