// platform/os/process.cpp — the process on POSIX: nothing to set up at its start, its CPU time
// for the figures, its terminal, the device that swallows output.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/os/os.h"

namespace platform {

void StartProcess() {}  // the streams are binary, and a terminal is a terminal, already

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool TerminalAttached() {
    if (isatty(STDOUT_FILENO) || isatty(STDERR_FILENO)) return true;
    int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);  // the session's terminal
    if (tty < 0) return false;
    ::close(tty);
    return true;
}

const char* NullDevice() { return "/dev/null"; }

}  // namespace platform
