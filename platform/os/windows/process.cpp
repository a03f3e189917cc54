// platform/os/windows/process.cpp — the process on Windows: binary standard streams, the
// shell's console for a windowed program started from one, its CPU time, its console, the null
// device.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/os.h"
#include "platform/os/windows/win.h"

namespace platform {

namespace {

bool HasStream(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

// A windowed program has no console of its own, and no standard streams unless its starter
// gave it some (a pipe, a file). Started from a shell's console, it writes there, so --help and
// --version are read where they were asked for; double-clicked, nothing is attached and no
// console window opens. msvcrt would write a line's end as CR LF and stop a read at 1Ah:
// every stream and every file the C library opens is binary instead.
void StartProcess() {
    bool out = HasStream(STD_OUTPUT_HANDLE), err = HasStream(STD_ERROR_HANDLE);
    if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out) std::freopen("CONOUT$", "w", stdout);
        if (!err) std::freopen("CONOUT$", "w", stderr);
    }
    _fmode = _O_BINARY;
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// A console program always has a console (its own, if its starter had none); a windowed one
// has the shell's where StartProcess attached it.
bool TerminalAttached() { return GetConsoleWindow() != nullptr; }

const char* NullDevice() { return "NUL"; }

}  // namespace platform
