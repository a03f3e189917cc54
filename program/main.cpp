// program/main.cpp — the entry point, the one place that knows both the game and the host:
// reads the command line, moves into the game directory and runs the DOS program in a window.
// A script is tessarin-run's (run.cpp), which loads no display library: --headless hands over
// to it. The program itself takes no arguments; every option belongs to the launcher.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "game/startup.h"
#include "platform/host/options.h"
#include "platform/os/launcher.h"
#include "platform/os/os.h"
#ifdef TESSARIN_HAVE_SDL
#include "platform/sdl/flight.h"
#include "platform/sdl/sdl.h"
#endif

#ifndef TESSARIN_VERSION
// Fallback for a build that defines no version of its own; --version prints it.
#define TESSARIN_VERSION "0"
#endif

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
#ifdef TESSARIN_HAVE_SDL
    if (options.demos) return platform::sdl::flight::List(stdout);
#endif
    if (options.headless) {
        std::vector<std::string> args = host::RunnerArguments(argc, argv);
        args.insert(args.begin(), "tessarin-run");
        launcher::HandOver("tessarin-run", args);
        return 1;  // an install without its runner
    }
    for (std::string* file : {&options.record, &options.play})
        if (!file->empty()) *file = launcher::FromStartDirectory(*file);
    std::string failure;
    if (!launcher::EnterGameDirectory(options.dataDir, game::dataFiles, game::kHiscoreDat, &failure)) {
        std::fprintf(stderr, "%s\n", failure.c_str());
#ifdef TESSARIN_HAVE_SDL
        platform::sdl::TellPlayer(failure);  // from a menu, nobody reads stderr
#endif
        return 2;
    }
#ifdef TESSARIN_HAVE_SDL
    platform::host::demo::Facts facts{std::span(game::dataFiles).first(game::kHiscoreDat), TESSARIN_VERSION};
    return platform::sdl::Run(options, game::ProgramMain, facts);
#else
    std::fprintf(stderr, "tessarin: this build has no display backend; use tessarin-run --script FILE\n");
    return 2;
#endif
}
