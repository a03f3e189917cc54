// program/run.cpp — tessarin-run, the script runner as a program of its own: the DOS program
// played headless from a script in virtual time. It links no display or sound library, so a
// suite's thousands of games pay for their game, not for loading a desktop's.
#include <cstdio>
#include <span>
#include <string>

#include "game/board.h"
#include "game/puzzle.h"
#include "game/startup.h"
#include "platform/headless/runner.h"
#include "platform/host/options.h"
#include "platform/os/launcher.h"
#include "platform/os/os.h"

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
    platform::StartProcess();  // on Windows: binary standard streams, as a line ends on Linux
    constexpr auto kRunner = host::Program::kRunner;
    host::Options options;
    host::Refusal refusal;
    if (!host::ParseOptions(argc, argv, options, refusal, kRunner)) {
        std::fprintf(stderr, "tessarin-run: %s\n", refusal.line.c_str());
        if (refusal.usage) host::PrintUsage(stderr, kRunner);
        return 2;
    }
    if (options.help) return host::PrintHelp(stdout, kRunner), 0;
    if (options.version) return std::printf("tessarin-run %s\n", TESSARIN_VERSION), 0;
    if (!launcher::EnterGameDirectory(options.dataDir, game::dataFiles, game::kHiscoreDat)) return 2;
    // Paths given on the command line still mean what they meant where the program started.
    options.script = launcher::FromStartDirectory(options.script);
    options.speakerLog = launcher::FromStartDirectory(options.speakerLog);
    for (std::string* file : {&options.record, &options.play, &options.verify})
        if (!file->empty()) *file = launcher::FromStartDirectory(*file);
    platform::runner::GameFacts facts{std::span(game::dataFiles).first(game::kHiscoreDat), TESSARIN_VERSION};
    return platform::runner::Run(options, game::ProgramMain, ReadBoard, facts);
}
