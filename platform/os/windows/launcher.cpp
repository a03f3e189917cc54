// platform/os/windows/launcher.cpp — the game directory on Windows: where the DOS program
// finds its data files and keeps "hiscore.dat". A program started anywhere else plays in the
// player's own directory, %LOCALAPPDATA%\tessarin, reading the data files beside the .exe in
// place through DOS's APPEND: Windows links need rights a player rarely has, and a copy would
// go stale with the next version.
#include "platform/os/launcher.h"

#include "platform/os/windows/win.h"  // <windows.h> before the headers that need its types

#include <knownfolders.h>

#include <cstdio>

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

bool Enter(const std::string& dir) {
    std::wstring wide;
    if (win::LongPath(dir, wide) && SetCurrentDirectoryW(win::PlainPath(wide).c_str())) return true;
    DWORD e = wide.empty() ? ERROR_INVALID_NAME : GetLastError();
    std::fprintf(stderr, "tessarin: cannot use the game directory %s: %s\n", dir.c_str(), win::ErrorText(e).c_str());
    return false;
}

bool MakeDirectory(const std::string& dir) {
    std::wstring wide;
    if (!win::LongPath(dir, wide)) return false;
    if (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        DWORD a = GetFileAttributesW(wide.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }
    return false;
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

// As on POSIX: the directory given; else the current one when it holds a data file and can be
// written (a directory of the game's as DOS had it); else the player's own.
bool EnterGameDirectory(const std::string& dataDir, const std::string_view* dataFiles, int count) {
    startDirectory = CurrentDirectory();
    if (!dataDir.empty()) return Enter(FromStartDirectory(dataDir));
    if (HoldsDataFile(".", dataFiles, count) && Writable(".")) return true;
    std::string data = ProgramDataDirectory(dataFiles, count);
    if (data.empty()) return true;  // nothing to read: the program says what is missing
    std::string local = win::EnvironmentFolder(L"LOCALAPPDATA", FOLDERID_LocalAppData);
    if (local.empty()) {
        std::fprintf(stderr, "tessarin: Windows names no local application data folder for the game directory\n");
        return false;
    }
    std::string player = Join(local, "tessarin");
    if (!MakeDirectory(player)) {
        std::fprintf(stderr, "tessarin: cannot make the game directory %s\n", player.c_str());
        return false;
    }
    if (!Enter(player)) return false;
    SetAppendDirectory(data);
    return true;
}

}  // namespace platform::launcher
