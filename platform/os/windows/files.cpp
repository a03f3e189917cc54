// platform/os/windows/files.cpp — DOS file handles on Win32 handles, binary throughout. Names
// are UTF-8, made whole in the long \\?\ form; the filesystem matches them without case, as
// DOS does. Every handle of the game's shares reading, writing and deleting, so another
// program's reader never blocks a save, and a save waits out another's brief hold.
#include "platform/os/windows/win.h"  // <windows.h> before the headers that need its types

#include <aclapi.h>
#include <bcrypt.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/os/common.h"
#include "platform/os/os.h"

namespace platform {

LockFaults lockFaults;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileRenameInfoEx and its flags, which mingw-w64 10's headers do not name yet.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1, kRenamePosixSemantics = 0x2;
constexpr int kMaxHandles = 20;  // DOS FILES=20
HANDLE hostHandle[kMaxHandles] = {};  // null: free
std::string hostName[kMaxHandles];    // the name a handle was opened by: its lock is checked on it
bool locked[kMaxHandles] = {};

DWORD lastError = 0;
std::string lastWhy;

bool Failed(DWORD error = GetLastError(), std::string why = "") {
    lastError = error;
    lastWhy = std::move(why);
    return false;
}

void Enter() { EnterCall(); }

bool PathOf(std::string_view name, std::wstring& path) {
    if (win::LongPath(name, path)) return true;
    return Failed(name.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
}

// "dir\" of "dir\name"; "" for a name in the current directory.
std::string DirectoryOf(std::string_view path) {
    auto end = path.find_last_of("/\\");
    return end == std::string_view::npos ? "" : std::string(path.substr(0, end + 1));
}

std::string_view BaseOf(std::string_view path) {
    auto end = path.find_last_of("/\\");
    return end == std::string_view::npos ? path : path.substr(end + 1);
}

bool NotThere(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// ---- Handles --------------------------------------------------------------------------------

int NewHandle(HANDLE h, std::string name) {
    for (int i = 5; i < kMaxHandles; ++i)  // 0..4 belong to DOS's standard devices
        if (!hostHandle[i]) {
            hostHandle[i] = h;
            hostName[i] = std::move(name);
            locked[i] = false;
            return i;
        }
    CloseHandle(h);
    Failed(ERROR_TOO_MANY_OPEN_FILES);
    return -1;
}

HANDLE Handle(FileHandle h) { return h >= 0 && h < kMaxHandles ? hostHandle[h] : nullptr; }

bool KeepHandle(HANDLE h, std::string name, FileHandle& handle) {
    if (h == INVALID_HANDLE_VALUE) return Failed();
    int i = NewHandle(h, std::move(name));
    if (i < 0) return false;
    handle = i;
    return true;
}

// Keeps `h` only if it is a file on a disk: DOS cannot open a directory or a device by name.
HANDLE KeepRegular(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Opened never through a link: a name that is one is refused, as O_NOFOLLOW refuses it.
HANDLE OpenNoLink(const std::wstring& path, DWORD access, DWORD disposition, DWORD share = kShareAll) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE && win::IsLink(h)) {
        CloseHandle(h);
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return INVALID_HANDLE_VALUE;
    }
    return KeepRegular(h);
}

HANDLE OpenToRead(const std::wstring& path) {
    return KeepRegular(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string appendDirectory;  // APPEND's: "" for none

// A name the current directory lacks is looked for in the appended directory, by its last part.
HANDLE OpenRegular(std::string_view name, std::string& opened) {
    std::wstring path;
    opened = std::string(name);
    if (!PathOf(name, path)) return SetLastError(lastError), INVALID_HANDLE_VALUE;
    HANDLE h = OpenToRead(path);
    if (h != INVALID_HANDLE_VALUE || !NotThere(GetLastError()) || appendDirectory.empty()) return h;
    opened = appendDirectory + "\\" + std::string(BaseOf(name));
    if (!win::LongPath(opened, path)) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    return OpenToRead(path);
}

// Which file on which volume.
bool Identify(HANDLE h, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION bhi{};
    if (!GetFileInformationByHandle(h, &bhi)) return false;
    info.volume = bhi.dwVolumeSerialNumber;
    info.index = static_cast<std::uint64_t>(bhi.nFileIndexHigh) << 32 | bhi.nFileIndexLow;
    info.attributes = (bhi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kAttrDirectory
                      : GetFileType(h) == FILE_TYPE_DISK                  ? kAttrArchive
                                                                          : kAttrDevice;
    if (bhi.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        info.attributes = static_cast<std::uint16_t>(info.attributes | kAttrReadOnly);
    return true;
}

// What GetAttributes says of the file at `path` that `h` holds: read-only when it is marked
// so, or the player may not write it (its ACL says no).
void Judge(HANDLE h, const std::wstring& path, FileInfo& info) {
    Identify(h, info);
    if (info.attributes != kAttrArchive) return;
    HANDLE w = CreateFileW(path.c_str(), FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
    else if (GetLastError() == ERROR_ACCESS_DENIED)
        info.attributes = static_cast<std::uint16_t>(info.attributes | kAttrReadOnly);
}

// The file a link leads to, whole and readable by the player; "" when it leads nowhere.
std::string FinalName(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::wstring final(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    std::string out;
    if (n == 0 || n >= final.size()) return "";
    final.resize(n);
    return win::Narrow(win::PlainPath(final), out) ? out : "";
}

// ---- Temporaries ----------------------------------------------------------------------------

// A name for CreateUniqueFile, from the system's random bits.
std::string UniqueName() {
    std::uint64_t bits = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof bits, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        bits = static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^ GetTickCount64();
    return os::UniqueName(bits);
}

std::uint64_t Ticks(const FILETIME& t) { return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// A killed save leaves its temporary behind: one of this player's that nobody holds open (a
// live save holds its own, sharing nothing but its rename) and that nobody wrote for a minute
// by the filesystem's clock, which stamped `own` just now, is such a leftover.
void SweepLeftovers(const std::string& dir, HANDLE own, const std::string& ownBase) {
    FILETIME mine{};
    std::wstring pattern;
    if (!GetFileTime(own, nullptr, nullptr, &mine) || !win::LongPath(dir + "~*.TMP", pattern)) return;
    WIN32_FIND_DATAW found;
    HANDLE list = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (list == INVALID_HANDLE_VALUE) return;
    do {
        std::string base, full;
        std::wstring path;
        if (!win::Narrow(found.cFileName, base) || !os::IsUniqueName(base) || base == ownBase ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            Ticks(mine) < Ticks(found.ftLastWriteTime) + 60ull * 10'000'000 || !win::LongPath(dir + base, path))
            continue;
        HANDLE h = CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;  // held: a live save's
        FILE_DISPOSITION_INFO gone{TRUE};
        if (win::OwnedByPlayer(h) && !win::IsLink(h)) SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
        CloseHandle(h);
    } while (FindNextFileW(list, &found));
    FindClose(list);
}

// ---- Locks ----------------------------------------------------------------------------------

enum LockResult { kLockHad, kLockBusy, kLockUnsupported, kLockFailed };

bool CannotLockHere(DWORD e) { return e == ERROR_INVALID_FUNCTION || e == ERROR_NOT_SUPPORTED; }

// One try, without waiting, on the whole file. The suite's faults come as errno values.
LockResult TakeLock(HANDLE h) {
    if (int fault = lockFaults.wholeFile) {
        SetLastError(fault == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : fault == ENOLCK || fault == EOPNOTSUPP ||
                                                                           fault == EINVAL || fault == ENOSYS
                                                                       ? ERROR_NOT_SUPPORTED
                                                                       : ERROR_GEN_FAILURE);
    } else {
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at))
            return kLockHad;
    }
    DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return kLockBusy;
    return CannotLockHere(e) ? kLockUnsupported : kLockFailed;
}

void DropLock(HANDLE h) {
    OVERLAPPED at{};
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
}

// `name` still gives the file `h` holds: no other took its place.
bool NamesFile(HANDLE h, const std::string& name) {
    std::wstring path;
    FileInfo byHandle, byName;
    if (!win::LongPath(name, path) || !Identify(h, byHandle)) return false;
    HANDLE itself = win::OpenItself(path, FILE_READ_ATTRIBUTES);
    if (itself == INVALID_HANDLE_VALUE) return false;
    bool same = Identify(itself, byName) && byName.volume == byHandle.volume && byName.index == byHandle.index;
    CloseHandle(itself);
    return same;
}

// The handle's lock file was removed or replaced while it was locked: its name is opened again.
bool ReopenLock(FileHandle handle) {
    std::wstring path;
    if (!win::LongPath(hostName[handle], path)) return false;
    HANDLE h = OpenNoLink(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(hostHandle[handle]);
    hostHandle[handle] = h;
    return true;
}

// What stands by the lock file's name when it is no lock file of the game's; "" for a file.
std::string WhatStands(const std::wstring& path) {
    HANDLE itself = win::OpenItself(path, FILE_READ_ATTRIBUTES);
    if (itself == INVALID_HANDLE_VALUE) return "";
    FileInfo info;
    std::string what = win::IsLink(itself) ? "a symbolic link"
                       : !Identify(itself, info) ? ""
                       : info.attributes & kAttrDirectory ? "a directory"
                       : info.attributes & kAttrDevice    ? "a device"
                                                          : "";
    CloseHandle(itself);
    return what;
}

HANDLE OpenLock(const std::wstring& path, std::string& what) {
    what = WhatStands(path);
    if (!what.empty()) return INVALID_HANDLE_VALUE;
    HANDLE h = OpenNoLink(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) what = "a file the player may not write";
    return h;
}

// Something planted by the lock's name takes it over: a new lock file is moved over it.
bool ReplaceLock(const std::string& name, const std::wstring& path, const std::string& what) {
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        if (!win::LongPath(DirectoryOf(name) + UniqueName(), temp)) return false;
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        SetLastError(error);
        return false;
    }
    HostNotice(name + " was " + what + ", no lock of the game's; a new one takes its place");
    return true;
}

// ---- Replacing ------------------------------------------------------------------------------

// The file that takes another's place keeps that one's access list (where it has one of its
// own) and its hidden and system marks, as the POSIX host keeps the permission bits.
void TakeOverSecurity(const std::wstring& from, const std::wstring& to) {
    HANDLE old = win::OpenItself(to, READ_CONTROL | FILE_READ_ATTRIBUTES);
    if (old == INVALID_HANDLE_VALUE) return;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BY_HANDLE_FILE_INFORMATION info{};
    bool regular = GetFileInformationByHandle(old, &info) && !win::IsLink(old) &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (regular && GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                   &sd) == ERROR_SUCCESS &&
        GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED)) {
        HANDLE h = CreateFileW(from.c_str(), WRITE_DAC, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, dacl, nullptr);
            CloseHandle(h);
        }
    }
    if (sd) LocalFree(sd);
    CloseHandle(old);
    if (regular && (info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        SetFileAttributesW(from.c_str(), info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

constexpr unsigned kReplacePatienceMs = 5000;  // a save's: an indexer or a scanner lets go sooner

void PauseHost(unsigned ms) { ::Sleep(ms); }

// Swapped in as POSIX renames: the table's readers, this program's own among them, keep the
// old file, and the name gives the new one at once (NTFS on Windows 10 1607 and later).
bool PosixRename(const std::wstring& from, const std::wstring& to) {
    HANDLE h = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, to.data(), info->FileNameLength);
    bool moved = SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()));
    DWORD e = GetLastError();
    if (moved) FlushFileBuffers(h);
    CloseHandle(h);
    SetLastError(e);
    return moved;
}

bool NoPosixRename(DWORD e) {
    return e == ERROR_INVALID_PARAMETER || e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION;
}

// Where Windows has no POSIX rename (an older one, FAT, wine), a file this program holds open
// cannot be replaced: its handles on the file being replaced let go of it first. The game
// never reads such a handle again (the save's reader of the old table only closes it), so it
// is left on the null device, reading nothing.
void LetGoOf(const std::wstring& to) {
    HANDLE itself = win::OpenItself(to, FILE_READ_ATTRIBUTES);
    if (itself == INVALID_HANDLE_VALUE) return;
    FileInfo target, held;
    bool known = Identify(itself, target);
    CloseHandle(itself);
    for (int i = 0; known && i < kMaxHandles; ++i) {
        if (!hostHandle[i] || locked[i] || !Identify(hostHandle[i], held) || held.volume != target.volume ||
            held.index != target.index)
            continue;
        HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (nothing == INVALID_HANDLE_VALUE) continue;
        CloseHandle(hostHandle[i]);
        hostHandle[i] = nothing;
    }
}

// Another program holding the file a moment (an indexer, a scanner, a reader that shares no
// deletion) makes the swap fail with a sharing violation, or a denial that the file's marks
// do not explain: it is tried again, 50 ms apart, up to the save's 5 s.
bool MoveOver(const std::wstring& from, const std::wstring& to) {
    bool posix = true;
    for (unsigned waited = 0;; waited += 50) {
        if (posix && PosixRename(from, to)) return true;
        if (posix && NoPosixRename(GetLastError())) {
            posix = false;
            LetGoOf(to);
        }
        if (!posix && MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DWORD e = GetLastError();
        DWORD marks = GetFileAttributesW(to.c_str());
        bool held = e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION ||
                    (e == ERROR_ACCESS_DENIED && marks != INVALID_FILE_ATTRIBUTES &&
                     !(marks & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)));
        if (!held || waited >= kReplacePatienceMs) return SetLastError(e), false;
        PauseHost(50);
    }
}

// ---- Host locks (the desktop's preferences) ---------------------------------------------------

constexpr int kMaxHostLocks = 4;
HANDLE hostLock[kMaxHostLocks] = {};

}  // namespace

std::string FollowOwnLinks(std::string path) {
    std::wstring wide;
    if (!win::LongPath(path, wide)) return "";
    HANDLE itself = win::OpenItself(wide);
    if (itself == INVALID_HANDLE_VALUE) return "";
    bool link = win::IsLink(itself), own = link && win::OwnedByPlayer(itself);
    CloseHandle(itself);
    if (!link) return path;
    return own ? FinalName(wide) : "";
}

int TakeHostLock(const std::string& lockPath, unsigned waitMs, std::string& why) {
    int slot = 0;
    while (slot < kMaxHostLocks && hostLock[slot]) ++slot;
    if (slot == kMaxHostLocks) return why = "too many locks are held", -1;
    std::wstring path;
    if (!win::LongPath(lockPath, path)) return why = "its name is no UTF-8", -1;
    for (int retakes = 0; retakes < 100; ++retakes) {
        HANDLE h = OpenNoLink(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD e = GetLastError();
            return why = e == ERROR_CANT_ACCESS_FILE ? "it is a symbolic link" : win::ErrorText(e), -1;
        }
        LockResult r = kLockBusy;
        for (unsigned waited = 0; (r = TakeLock(h)) == kLockBusy && waited < waitMs; waited += 50) PauseHost(50);
        if (r != kLockHad) {
            why = r == kLockBusy ? "another program holds it" : r == kLockUnsupported ? "the filesystem cannot lock files"
                                                                                        : win::ErrorText(GetLastError());
            CloseHandle(h);
            return -1;
        }
        if (NamesFile(h, lockPath)) return hostLock[slot] = h, slot;
        CloseHandle(h);  // removed or replaced while it was waited for: the one there is now
    }
    why = "it was replaced again and again";
    return -1;
}

void ReleaseHostLock(int lock) {
    if (lock < 0 || lock >= kMaxHostLocks || !hostLock[lock]) return;
    CloseHandle(hostLock[lock]);
    hostLock[lock] = nullptr;
}

bool OpenFile(std::string_view name, FileHandle& handle) {
    Enter();
    if (tap.look) tap.look(name);
    std::string opened;
    HANDLE h = OpenRegular(name, opened);
    return KeepHandle(h, opened, handle);
}

// Opened or made, then emptied: the file keeps its own access list and marks.
bool CreateOrTruncateFile(std::string_view name, FileHandle& handle) {
    Enter();
    std::wstring path;
    if (!PathOf(name, path)) return false;
    HANDLE h = KeepRegular(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h != INVALID_HANDLE_VALUE && !SetEndOfFile(h)) {
        DWORD e = GetLastError();
        CloseHandle(h);
        return Failed(e);
    }
    return KeepHandle(h, std::string(name), handle);
}

bool SeekFile(FileHandle handle, std::int32_t offset, int method, std::uint32_t& position) {
    Enter();
    HANDLE h = Handle(handle);
    DWORD how = method == 0 ? FILE_BEGIN : method == 1 ? FILE_CURRENT : method == 2 ? FILE_END : MAXDWORD;
    if (!h || how == MAXDWORD) return Failed(ERROR_INVALID_HANDLE);
    LARGE_INTEGER to{}, at{};
    to.QuadPart = offset;
    if (!SetFilePointerEx(h, to, &at, how)) return Failed();
    position = static_cast<std::uint32_t>(at.QuadPart);
    return true;
}

bool ReadFile(FileHandle handle, void* buffer, std::uint16_t count, std::uint16_t& done) {
    Enter();
    HANDLE h = Handle(handle);
    done = 0;
    if (!h) return Failed(ERROR_INVALID_HANDLE);
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        DWORD n = 0;
        if (!::ReadFile(h, out + done, count - done, &n, nullptr)) return Failed();
        if (n == 0) break;  // end of file: DOS reports fewer bytes, not an error
        done = static_cast<std::uint16_t>(done + n);
    }
    return true;
}

// A write of no bytes ends the file where the handle stands, as on DOS.
bool WriteFile(FileHandle handle, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    Enter();
    HANDLE h = Handle(handle);
    done = 0;
    if (!h) return Failed(ERROR_INVALID_HANDLE);
    if (count == 0) return SetEndOfFile(h) || Failed();
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        DWORD n = 0;
        if (!::WriteFile(h, in + done, count - done, &n, nullptr)) return Failed();
        if (n == 0) return Failed(ERROR_DISK_FULL);
        done = static_cast<std::uint16_t>(done + n);
    }
    return true;
}

bool CommitFile(FileHandle handle) {
    Enter();
    HANDLE h = Handle(handle);
    if (!h) return Failed(ERROR_INVALID_HANDLE);
    return FlushFileBuffers(h) || Failed();
}

bool CloseFile(FileHandle handle) {
    Enter();
    HANDLE h = Handle(handle);
    if (!h) return Failed(ERROR_INVALID_HANDLE);
    hostHandle[handle] = nullptr;
    hostName[handle].clear();
    locked[handle] = false;  // the host lets go of a closed file's lock
    return CloseHandle(h) || Failed();
}

bool RenameFile(std::string_view from, std::string_view to) {
    Enter();
    if (tap.replace) tap.replace(from, to);
    std::wstring a, b;
    if (!PathOf(from, a) || !PathOf(to, b)) return false;
    for (int h = 0; h < kMaxHandles; ++h)
        if (hostHandle[h] && locked[h] && !NamesFile(hostHandle[h], hostName[h])) return Failed(ERROR_LOCK_VIOLATION);
    TakeOverSecurity(a, b);
    if (!MoveOver(a, b)) return Failed();
    if (backend.keepFiles && !backend.keepFiles()) return Failed(ERROR_GEN_FAILURE, "the host's store did not keep it");
    return true;
}

bool RemoveFile(std::string_view name) {
    Enter();
    std::wstring path;
    if (!PathOf(name, path)) return false;
    return DeleteFileW(path.c_str()) || Failed();
}

// A link counts as the file it leads to only when it is the player's and leads somewhere; any
// other is read-only, and is the file it names itself.
bool GetFileInfo(std::string_view name, FileInfo& info) {
    Enter();
    if (tap.look) tap.look(name);
    std::wstring path;
    if (!PathOf(name, path)) return false;
    HANDLE itself = win::OpenItself(path);
    if (itself == INVALID_HANDLE_VALUE) return Failed();
    if (!win::IsLink(itself)) {
        Judge(itself, path, info);
        CloseHandle(itself);
        return true;
    }
    HANDLE there = win::OwnedByPlayer(itself)
                       ? CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                       : INVALID_HANDLE_VALUE;
    if (there == INVALID_HANDLE_VALUE) {
        Identify(itself, info);
        info.attributes = static_cast<std::uint16_t>(kAttrArchive | kAttrReadOnly);
    } else {
        Judge(there, path, info);
        CloseHandle(there);
    }
    CloseHandle(itself);
    return true;
}


bool GetHandleInfo(FileHandle handle, FileInfo& info) {
    Enter();
    HANDLE h = Handle(handle);
    if (!h) return Failed(ERROR_INVALID_HANDLE);
    return Identify(h, info) || Failed();
}

bool FindNormalFile(std::string_view name) {
    Enter();
    std::string opened;
    HANDLE h = OpenRegular(name, opened);
    if (h == INVALID_HANDLE_VALUE) return Failed();
    CloseHandle(h);
    return true;
}

bool TrueName(std::string_view name, std::string& trueName) {
    Enter();
    std::wstring path;
    if (!PathOf(name, path)) return false;
    std::string followed = FollowOwnLinks(std::string(name));
    trueName = followed.empty() ? std::string(name) : followed;
    return true;
}

bool CreateUniqueFile(std::string_view directory, std::string& name, FileHandle& handle) {
    Enter();
    std::string dir(directory);
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '\\';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string base = UniqueName();
        std::wstring path;
        if (!PathOf(dir + base, path)) return false;
        // Shared with nobody but its own rename: no sweep takes it while it is written.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
        if (h == INVALID_HANDLE_VALUE) return Failed();
        SweepLeftovers(dir, h, base);
        int i = NewHandle(h, dir + base);
        if (i < 0) {
            DeleteFileW(path.c_str());
            return false;
        }
        handle = i;
        name = dir + base;
        return true;
    }
    return Failed(ERROR_FILE_EXISTS);
}

bool CreateNewFile(std::string_view name, FileHandle& handle) {
    Enter();
    std::wstring path;
    if (!PathOf(name, path)) return false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return KeepHandle(h, std::string(name), handle);
}

// The copy gets the model's own access list from its first moment, where it has one.
bool CreateNewFileLike(std::string_view name, FileHandle model, FileHandle& handle) {
    Enter();
    HANDLE like = Handle(model);
    std::wstring path;
    if (!like) return Failed(ERROR_INVALID_HANDLE);
    if (!PathOf(name, path)) return false;
    PSECURITY_DESCRIPTOR sd = nullptr;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityInfo(like, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &sd) ==
            ERROR_SUCCESS &&
        GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED))
        sa.lpSecurityDescriptor = sd;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD e = GetLastError();
    if (sd) LocalFree(sd);
    SetLastError(e);
    return KeepHandle(h, std::string(name), handle);
}

// Read/write where the player may write it; else read-only, which still takes a lock.
bool OpenOrCreateFile(std::string_view name, FileHandle& handle) {
    Enter();
    std::wstring path;
    if (!PathOf(name, path)) return false;
    HANDLE h = OpenNoLink(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) h = OpenNoLink(path, GENERIC_READ, OPEN_EXISTING);
    return KeepHandle(h, std::string(name), handle);
}

bool OpenFileToWrite(std::string_view name, FileHandle& handle) {
    Enter();
    std::wstring path;
    if (!PathOf(name, path)) return false;
    return KeepHandle(OpenNoLink(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING), std::string(name), handle);
}

// Who may take the lock is the file's access list's business, as it is the table's.
bool OpenLockFile(std::string_view name, std::string_view, FileHandle& handle) {
    Enter();
    std::wstring path;
    if (!PathOf(name, path)) return false;
    std::string what, given(name);
    HANDLE h = OpenLock(path, what);
    if (h == INVALID_HANDLE_VALUE && !what.empty()) {
        if (!ReplaceLock(given, path, what)) {
            DWORD e = GetLastError();
            return Failed(e, given + " is " + what + " and cannot be replaced (" + win::ErrorText(e) + ")");
        }
        h = OpenLock(path, what);
    }
    if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError(), what.empty() ? "" : given + " is " + what);
    return KeepHandle(h, given, handle);
}


// As on POSIX: the retries pause in the host's time, and a lock had on a lock file that was
// removed or replaced meanwhile keeps nobody out, so the file its name gives now is locked.
bool LockRegion(FileHandle handle, std::uint32_t, std::uint32_t) {
    Enter();
    if (!Handle(handle)) return Failed(ERROR_INVALID_HANDLE);
    for (int attempt = 0, retakes = 0;;) {
        LockResult r = TakeLock(Handle(handle));
        DWORD e = GetLastError();
        if (r == kLockHad && NamesFile(Handle(handle), hostName[handle])) {
            locked[handle] = true;
            break;
        }
        if (r == kLockHad) {
            DropLock(Handle(handle));
            if (++retakes > 100 || !ReopenLock(handle)) return Failed();
            continue;
        }
        if (r == kLockUnsupported)
            return Failed(ERROR_INVALID_FUNCTION, "the filesystem cannot lock files (" + win::ErrorText(e) + ")");
        if (r == kLockFailed) return Failed(e);
        if (attempt++ >= os::sharing.retries) return Failed(ERROR_LOCK_VIOLATION);
        PauseHost(os::sharing.pauseMs);
    }
    unsigned waitMs = unsigned{os::sharing.retries} * os::sharing.pauseMs;
    if (!backend.lockFiles || backend.lockFiles(waitMs)) return true;
    DropLock(Handle(handle));
    locked[handle] = false;
    return Failed(ERROR_GEN_FAILURE, "the host's store was not had within " + std::to_string(waitMs / 1000) + " s");
}

bool UnlockRegion(FileHandle handle, std::uint32_t, std::uint32_t) {
    Enter();
    HANDLE h = Handle(handle);
    if (!h) return Failed(ERROR_INVALID_HANDLE);
    if (backend.unlockFiles) backend.unlockFiles();
    if (locked[handle]) DropLock(h);
    locked[handle] = false;
    return true;
}

std::uint16_t GetExtendedError() {
    switch (lastError) {
        case 0: return 0;
        case ERROR_FILE_NOT_FOUND: return kErrorFileNotFound;
        case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: case ERROR_DIRECTORY:
            return kErrorPathNotFound;
        case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_WRITE_PROTECT: case ERROR_CANT_ACCESS_FILE:
            return kErrorAccessDenied;
        case ERROR_LOCK_VIOLATION: return kErrorLockViolation;
        case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return kErrorDiskFull;
        case ERROR_INVALID_FUNCTION: case ERROR_NOT_SUPPORTED: return kErrorInvalidFunction;
        default: return kErrorGeneralFailure;
    }
}

std::string LastErrorText() {
    if (!lastWhy.empty()) return lastWhy;
    if (lastError == ERROR_CANT_ACCESS_FILE) return "it is a symbolic link or a junction";
    return win::ErrorText(lastError);
}

void SetAppendDirectory(std::string_view directory) { appendDirectory = directory; }
std::string_view AppendDirectory() { return appendDirectory; }

bool FilesOpen() {
    for (HANDLE h : hostHandle)
        if (h) return true;
    return false;
}

}  // namespace platform
