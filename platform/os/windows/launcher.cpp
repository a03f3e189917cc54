// platform/os/windows/launcher.cpp — the game directory on Windows: where the DOS program
// finds its data files and keeps "hiscore.dat". A program started anywhere else plays in the
// player's own directory, %LOCALAPPDATA%\tessarin, reading the data files beside the .exe in
// place through DOS's APPEND: Windows links need rights a player rarely has, and a copy would
// go stale with the next version. A folder of data files that cannot be written is left for the
// player's own directory, as on Linux.
#include "platform/os/launcher.h"

#include "platform/os/windows/win.h"  // <windows.h> before the headers that need its types

#include <knownfolders.h>

#include <cstdio>
#include <vector>
#include <cstdlib>

#include "platform/machine.h"

namespace platform::launcher {

namespace {

std::string startDirectory;  // where the program was started, before it moved

std::string Join(const std::string& dir, std::string_view name) {
    if (dir.empty() || dir.back() == '\\' || dir.back() == '/') return dir + std::string(name);
    return dir + "\\" + std::string(name);
}

bool IsAbsolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'));
}

bool Exists(const std::string& path) {
    std::wstring wide;
    return win::LongPath(path, wide) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HoldsDataFile(const std::string& dir, const std::string_view* dataFiles, int count) {
    for (int i = 0; i < count; ++i)
        if (Exists(Join(dir, dataFiles[i]))) return true;
    return false;
}

// A file made and gone again: what the save would do there.
bool Writable(const std::string& dir) {
    std::wstring probe;
    if (!win::LongPath(Join(dir, "~tessarin-" + std::to_string(GetCurrentProcessId()) + ".tmp"), probe)) return false;
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string CurrentDirectory() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring dir(n, L'\0');
    n = GetCurrentDirectoryW(n, dir.data());
    dir.resize(n);
    std::string out;
    return win::Narrow(win::PlainPath(dir), out) ? out : "";
}

std::string ProgramDirectory() {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return "";
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    std::string out;
    if (!win::Narrow(win::PlainPath(exe), out)) return "";
    auto slash = out.find_last_of("\\/");
    return slash == std::string::npos ? "" : out.substr(0, slash);
}

bool Enter(const std::string& dir, std::string& failure) {
    std::wstring wide;
    if (win::LongPath(dir, wide) && SetCurrentDirectoryW(win::PlainPath(wide).c_str())) return true;
    DWORD e = wide.empty() ? ERROR_INVALID_NAME : GetLastError();
    failure = "tessarin: cannot use the game directory " + dir + ": " + win::ErrorText(e);
    return false;
}

// The folder and those above it that are missing (a %LOCALAPPDATA% of a test's, or a new
// profile's).
bool MakeDirectory(const std::string& dir) {
    std::wstring wide;
    if (!win::LongPath(dir, wide)) return false;
    for (std::size_t at = wide.find(L'\\', 7); at != std::wstring::npos; at = wide.find(L'\\', at + 1))
        CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);  // \\?\C:\ is never made
    CreateDirectoryW(wide.c_str(), nullptr);
    DWORD a = GetFileAttributesW(wide.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string FromStartDirectory(const std::string& path) {
    if (path.empty() || IsAbsolute(path)) return path;
    return Join(startDirectory, path);
}

std::string ProgramDataDirectory(const std::string_view* dataFiles, int count) {
    std::string bin = ProgramDirectory();
    if (bin.empty()) return "";
    std::string data = Join(bin, "data");
    return HoldsDataFile(data, dataFiles, count) ? data : "";
}

namespace {

// The player's own directory, made if it is missing; "" with `failure` when there is none.
std::string PlayerDirectory(std::string& failure) {
    std::string local = win::EnvironmentFolder(L"LOCALAPPDATA", FOLDERID_LocalAppData);
    if (local.empty()) {
        failure = "tessarin: Windows names no local application data folder for the game directory";
        return "";
    }
    std::string player = Join(local, "tessarin");
    if (!MakeDirectory(player)) {
        failure = "tessarin: cannot make the game directory " + player;
        return "";
    }
    return player;
}

// Plays in the player's own directory, the data files of `data` read in place.
bool PlayAppended(const std::string& player, const std::string& data, std::string& failure) {
    if (!Enter(player, failure)) return false;
    SetAppendDirectory(data);
    return true;
}

// As on POSIX: a directory of data files that cannot be written would keep no score, so the
// player's own plays them, unless that cannot be had either (then here, as on DOS).
bool LeaveUnwritable(std::string& failure) {
    if (Writable(".")) return true;
    std::string ignored, player = PlayerDirectory(ignored);
    if (player.empty() || !Writable(player)) return true;
    std::fprintf(stderr, "tessarin: %s cannot be written, so no score would be kept there: playing in %s\n",
                 startDirectory.c_str(), player.c_str());
    return PlayAppended(player, startDirectory, failure);
}

}  // namespace

bool EnterGameDirectory(const std::string& dataDir, const std::string_view* dataFiles, int count,
                        std::string* failure) {
    std::string why;
    startDirectory = CurrentDirectory();
    bool entered = [&] {
        if (!dataDir.empty()) return Enter(FromStartDirectory(dataDir), why);
        if (HoldsDataFile(".", dataFiles, count)) return LeaveUnwritable(why);
        std::string data = ProgramDataDirectory(dataFiles, count);
        if (data.empty()) return true;  // nothing to read: the program says what is missing
        std::string player = PlayerDirectory(why);
        return !player.empty() && PlayAppended(player, data, why);
    }();
    if (failure) *failure = why;
    else if (!entered) std::fprintf(stderr, "%s\n", why.c_str());
    return entered;
}

namespace {

// One word of a command line as the C runtime splits it again: quoted, with the backslashes
// before a quote doubled.
std::wstring QuotedWord(const std::wstring& word) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, L'\\');
    return out + L"\"";
}

}  // namespace

// Windows replaces no process: the runner is started on this one's console (none, when this
// one has none: no console window of its own either) and standard streams, in a job that ends
// it should this one be ended, waited for, and its exit code is this one's. Ctrl+C is the
// runner's to answer.
void HandOver(const char* program, const std::vector<std::string>& args) {
    std::string path = ProgramDirectory() + "\\" + program + ".exe";
    std::wstring exe, line, word;
    bool ok = win::Wide(path, exe);
    for (const std::string& a : args) {
        ok = ok && win::Wide(a, word);
        line += (line.empty() ? L"" : L" ") + QuotedWord(word);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::fflush(stdout);
    std::fflush(stderr);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    DWORD flags = CREATE_SUSPENDED | (GetConsoleWindow() ? 0 : DETACHED_PROCESS);
    if (!ok || !CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "tessarin: cannot start %s: Windows error %lu\n", path.c_str(), GetLastError());
        if (job) CloseHandle(job);
        return;
    }
    if (job) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    SetConsoleCtrlHandler(nullptr, TRUE);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    std::exit(static_cast<int>(code));
}

}  // namespace platform::launcher
