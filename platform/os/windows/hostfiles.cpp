// platform/os/windows/hostfiles.cpp — the host's own files on Windows (the desktop's
// preferences): %APPDATA%, whose links lead to them, and their reads and atomic writes.
#include "platform/os/os.h"
#include "platform/os/windows/win.h"

#include <knownfolders.h>

namespace platform {

// A player's %APPDATA% as the environment gives it (a test's, a portable setup's), else the
// known folder.
std::string HostConfigHome() { return win::EnvironmentFolder(L"APPDATA", FOLDERID_RoamingAppData); }
// State stays on this machine: the local folder does not roam with the player's profile, as the
// roaming one above can.
std::string HostStateHome() { return win::EnvironmentFolder(L"LOCALAPPDATA", FOLDERID_LocalAppData); }

// The handle is on the name itself, so a link is judged by its own owner, not its target's. kNone
// also stands for a name that is missing or cannot be opened.
HostLink LinkOwner(const std::string& path) {
    std::wstring wide;
    if (!win::LongPath(path, wide)) return HostLink::kNone;
    HANDLE itself = win::OpenItself(wide);
    if (itself == INVALID_HANDLE_VALUE) return HostLink::kNone;
    HostLink link = !win::IsLink(itself) ? HostLink::kNone : win::OwnedByPlayer(itself) ? HostLink::kOwn : HostLink::kOthers;
    CloseHandle(itself);
    return link;
}

HostRead ReadHostFile(const std::string& path, std::size_t most, std::string& text, std::string& why) {
    std::wstring wide;
    if (!win::LongPath(path, wide)) return why = "its name is no UTF-8", HostRead::kUnreadable;
    // Sharing everything, deletion too, lets another program replace the file during the read;
    // this handle stays on the file it opened.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        why = win::ErrorText(e);
        // A missing file, or a missing folder on the way to it, is kMissing; any other failure,
        // such as a refused access, is kUnreadable. `why` is filled in for both.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? HostRead::kMissing : HostRead::kUnreadable;
    }
    std::string tooLarge = "larger than " + std::to_string(most / 1024) + " KB";
    LARGE_INTEGER size{};
    HostRead result = HostRead::kUnreadable;
    // A pipe or a console is turned away before the first read, which could wait on it without
    // end.
    if (GetFileType(h) != FILE_TYPE_DISK) why = "not a plain file";
    else if (!GetFileSizeEx(h, &size)) why = win::ErrorText(GetLastError());
    else if (static_cast<std::uint64_t>(size.QuadPart) > most) why = tooLarge;
    else result = HostRead::kRead;
    char buffer[4096];
    // The limit is checked again at each block, since a file shared for writing can grow after its
    // size was taken.
    for (DWORD n = 0; result == HostRead::kRead;) {
        if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            why = win::ErrorText(GetLastError());
            result = HostRead::kUnreadable;
        } else if (n == 0) {
            break;
        } else if (text.size() + n > most) {
            why = tooLarge;
            result = HostRead::kUnreadable;
        } else {
            text.append(buffer, n);
        }
    }
    CloseHandle(h);
    if (result != HostRead::kRead) text.clear();
    return result;
}

// The new folders inherit %APPDATA%'s access list, which is the player's alone.
void MakeHostDirectories(const std::string& file) {
    // For C:\a\b\c.ini the search starts past the drive's slash and makes C:\a, then C:\a\b; the
    // last part is taken for the file and never made. A folder that already exists only makes the
    // call fail, which is ignored.
    for (std::size_t at = file.find_first_of("/\\", 3); at != std::string::npos; at = file.find_first_of("/\\", at + 1)) {
        std::wstring dir;
        if (win::LongPath(file.substr(0, at), dir)) CreateDirectoryW(dir.c_str(), nullptr);
    }
}

// The text goes to a new file beside the target and is moved over it only once written and
// flushed, so a failed write leaves the old file as it was. The same folder keeps the move on one
// volume: MoveFileExW is not given leave to copy.
bool ReplaceHostFile(const std::string& target, const std::string& text, std::string& why) {
    std::size_t slash = target.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    std::wstring to, temp;
    if (!win::LongPath(target, to)) return why = "its name is no UTF-8", false;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned k = 0; k < 100 && h == INVALID_HANDLE_VALUE; ++k) {
        // For C:\a\b.ini in process 1234 the first name tried is C:\a\.b.ini.1234-0, the next ends
        // in -1.
        std::string name = dir + "." + base + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(k);
        if (!win::LongPath(name, temp)) return why = "its name is no UTF-8", false;
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another number; a missing folder or a refused access
        // would fail the same way each time.
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) return why = win::ErrorText(GetLastError()), false;
    DWORD n = 0;
    bool ok = (text.empty() || (::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
                                n == text.size())) &&
              FlushFileBuffers(h);
    DWORD e = GetLastError();
    CloseHandle(h);
    ok = ok && MoveFileExW(temp.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        if (e == ERROR_SUCCESS) e = GetLastError();
        why = win::ErrorText(e);
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
