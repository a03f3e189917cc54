// platform/os/clock.cpp — the host's local time of day, on POSIX, as the DOS clock gives it.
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

}  // namespace platform
