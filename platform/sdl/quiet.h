// platform/sdl/quiet.h — runs a step with standard error closed off: the display and sound
// libraries under SDL print their own complaints there, and the player gets one line from us.
#pragma once
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>

#include "platform/os/os.h"

namespace platform::sdl {

template <class Step>
auto Quietly(Step step) {
    std::fflush(stderr);
#ifdef O_CLOEXEC
    int keep = dup(2), null = open(NullDevice(), O_WRONLY | O_CLOEXEC);
#else
    int keep = dup(2), null = open(NullDevice(), O_WRONLY);
#endif
    if (null >= 0) dup2(null, 2);
    auto result = step();
    if (keep >= 0) {
        dup2(keep, 2);
        close(keep);
    }
    if (null >= 0) close(null);
    return result;
}

}  // namespace platform::sdl
