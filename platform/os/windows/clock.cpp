// platform/os/windows/clock.cpp — the host's clocks on Windows: the local time of day as the
// DOS clock gives it; the performance counter, and sleeps to it on a high-resolution timer.
#include "platform/os/os.h"
#include "platform/os/windows/win.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {

std::uint32_t HostTimeOfDay() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return static_cast<std::uint32_t>(t.wHour << 24 | t.wMinute << 16 | t.wSecond << 8 | t.wMilliseconds / 10);
}

std::int64_t MonotonicNs() {
    static const std::int64_t hertz = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    std::int64_t ticks = c.QuadPart;
    return ticks / hertz * 1'000'000'000 + ticks % hertz * 1'000'000'000 / hertz;
}

// Sleep() counts in the scheduler's ticks (up to 15.6 ms); a high-resolution waitable timer
// (Windows 10 1803 on) wakes within a few dozen microseconds. Where there is none, the old
// kind, and the last stretch below a millisecond yielded away.
void SleepUntilMonotonic(std::int64_t ns) {
    static thread_local HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        return t ? t : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    for (std::int64_t left; (left = ns - MonotonicNs()) > 0;) {
        if (left < 100'000 || !timer) {
            SwitchToThread();
            continue;
        }
        LARGE_INTEGER due{};
        due.QuadPart = -(left / 100);  // relative, in 100 ns
        if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            ::Sleep(static_cast<DWORD>(left / 1'000'000));
            continue;
        }
        WaitForSingleObject(timer, INFINITE);
    }
}

}  // namespace platform
