// platform/os/clock.cpp — the host's clocks on POSIX: the local time of day as the DOS clock
// gives it, and the monotonic clock the desktop's waits sleep on.
#include <time.h>

#include <cerrno>
#include <ctime>

#include "platform/os/os.h"

namespace platform {

// INT 21h AH=2Ch: hours, minutes, seconds, hundredths.
std::uint32_t HostTimeOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    return static_cast<std::uint32_t>(local.tm_hour << 24 | local.tm_min << 16 | local.tm_sec << 8 |
                                      static_cast<int>(ts.tv_nsec / 10'000'000));
}

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntilMonotonic(std::int64_t ns) {
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace platform
