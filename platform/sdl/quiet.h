// platform/sdl/quiet.h — runs a step with standard error closed off: the display and sound
// libraries under SDL print their own complaints there, and the player gets one line from us.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform::sdl {

template <class Step>
auto Quietly(Step step) {
    std::fflush(stderr);
    int keep = dup(2), null = open("/dev/null", O_WRONLY | O_CLOEXEC);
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
