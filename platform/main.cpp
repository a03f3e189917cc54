// platform/main.cpp — the host's entry point: picks the backend and runs the DOS program on it.
// `--headless --script FILE` plays a script in virtual time; otherwise the desktop window.
#include <cstdio>
#include <cstring>

#include "game/board.h"
#include "game/puzzle.h"
#include "game/startup.h"
#include "platform/headless/runner.h"
#ifdef TESSARIN_HAVE_SDL
#include "platform/sdl/sdl.h"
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
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return platform::runner::Run(argc, argv, game::ProgramMain, ReadBoard);
#ifdef TESSARIN_HAVE_SDL
    return platform::sdl::Run(argc, argv, game::ProgramMain);
#else
    std::fprintf(stderr, "tessarin: this build has no display backend; use --headless --script FILE\n");
    return 2;
#endif
}
