// platform/os/files.cpp — DOS file handles on the host's current directory, on POSIX.
// A name not found as given is matched case-insensitively, as DOS matches every name.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr int kMaxHandles = 20;  // DOS FILES=20
int hostFd[kMaxHandles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void Enter() { EnterCall(); }

// DOS writes ".\name" and "a\b"; the host wants "./name" and "a/b". A name that begins with a
// slash is a host path already (TrueName gives them) and is taken as it is. An empty name is no
// file.
std::string HostPath(std::string_view name) {
    std::string path(name);
    if (!path.empty() && path[0] == '/') return path;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// "dir/" of "dir/name"; "" for a name in the current directory.
std::string DirectoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string DirectoryOrDot(const std::string& path) {
    std::string dir = DirectoryOf(path);
    return dir.empty() ? "." : dir;
}

// The path as given if it exists, else the one directory entry that matches it ignoring case.
std::string Resolve(std::string_view name) {
    std::string path = HostPath(name);
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
    std::string dir = ".", base = path;
    if (auto slash = path.rfind('/'); slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) return path;
    std::string found = path;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, base.c_str()) == 0) {
            found = (dir == "." && path.find('/') == std::string::npos) ? e->d_name
                                                                        : dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

int NewHandle(int fd) {
    for (int h = 5; h < kMaxHandles; ++h)  // 0..4 belong to DOS's standard devices
        if (hostFd[h] < 0) {
            hostFd[h] = fd;
            return h;
        }
    ::close(fd);
    return -1;
}

int Fd(FileHandle h) { return h >= 0 && h < kMaxHandles ? hostFd[h] : -1; }

// Keeps `fd` only if it is a regular file, then lets its reads and writes block as usual.
// It was opened without blocking: a named pipe by a data file's name would otherwise hold the
// open until some other program wrote to it, and the game would hang. O_NONBLOCK is the only
// status flag the files are opened with, so clearing all of them clears just that.
int KeepRegular(int fd) {
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string appendDirectory;  // APPEND's: "" for none

// Opens for reading only a regular file: DOS cannot open a directory or a device by name. A name
// the current directory lacks is looked for in the appended directory, by its last part.
// The name as given is tried first: only a name that is not there is looked for ignoring case.
int OpenRegular(std::string_view name) {
    std::string path = HostPath(name);
    if (path.empty()) return -1;
    int fd = KeepRegular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd < 0 && errno == ENOENT) {
        path = Resolve(name);
        fd = KeepRegular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    if (fd >= 0 || errno != ENOENT || appendDirectory.empty()) return fd;
    std::string appended = Resolve(appendDirectory + "/" + path.substr(path.rfind('/') + 1));
    return KeepRegular(::open(appended.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

// A link is followed only when it belongs to this player or to root: one that anybody else
// planted, one that leads nowhere, or a chain of more than eight, gives "". A name that is no
// link gives itself.
std::string FollowOwnLinks(std::string path) {
    for (int hop = 0; hop <= 8; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return "";
        if (!S_ISLNK(st.st_mode)) return path;
        if (st.st_uid != ::geteuid() && st.st_uid != 0) return "";
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return "";
        target[n] = 0;
        path = target[0] == '/' ? std::string(target) : DirectoryOf(path) + target;
    }
    return "";
}

// The path from the root, or "" when the current directory cannot be named.
std::string Absolute(const std::string& path) {
    if (path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return "";
    std::string base = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    return std::string(cwd) + (cwd[1] ? "/" : "") + base;
}

// CreateUniqueFile's names: "~", seven letters or digits, ".TMP".
constexpr char kUniqueLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsUniqueName(const std::string& base) {
    if (base.size() != 12 || base[0] != '~' || base.compare(8, 4, ".TMP") != 0) return false;
    for (int i = 1; i < 8; ++i)
        if (!std::strchr(kUniqueLetters, base[i]) || base[i] == 0) return false;
    return true;
}

std::string UniqueName() {
    static std::uint64_t counter = 0;
    std::uint64_t bits = 0;
    if (::getentropy(&bits, sizeof bits) != 0)  // no entropy: the process and the moment differ
        bits = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(std::clock());
    bits += counter++ * 0x9E3779B97F4A7C15ull;
    std::string name = "~";
    for (int i = 0; i < 7; ++i, bits /= 36) name += kUniqueLetters[bits % 36];
    return name + ".TMP";
}

// A killed save leaves its temporary file behind: one of this player's, a plain file nobody
// has touched for a minute, is such a leftover. Anything else of that name stays.
void SweepLeftovers(const std::string& dir) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    std::time_t now = std::time(nullptr);
    while (dirent* e = ::readdir(d)) {
        if (!IsUniqueName(e->d_name)) continue;
        std::string path = dir + e->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            now - st.st_mtime > 60)
            ::unlink(path.c_str());
    }
    ::closedir(d);
}

mode_t CreationMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file that takes another's place keeps that one's permission bits and, where the player
// may give it, its group, so a table shared by a group stays the group's. A unique file that
// replaces nothing becomes an ordinary new file.
void TakeOverMode(const std::string& from, const std::string& to) {
    int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat self, old;
    if (::fstat(fd, &self) == 0 && S_ISREG(self.st_mode)) {
        if (::lstat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
            // A group the player is not in refuses: the file then stays in the player's own.
            if (old.st_gid != self.st_gid) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            ::fchmod(fd, old.st_mode & 0777);
        } else if (IsUniqueName(from.substr(from.rfind('/') + 1))) {
            ::fchmod(fd, CreationMode());
        }
    }
    ::close(fd);
}

// The directory's new entry reaches the disk, so a power cut cannot bring back the old file.
void FlushDirectory(const std::string& path) {
    int fd = ::open(DirectoryOrDot(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Opens `path` new or as it stands, never through a link, and keeps it only as a plain file.
bool NewHandleFor(const std::string& path, int flags, mode_t mode, FileHandle& handle) {
    if (path.empty()) return false;
    int fd = KeepRegular(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (fd < 0) return false;
    handle = NewHandle(fd);
    return handle >= 0;
}

std::uint16_t sharingRetries = 3, sharingPauseMs = 1;  // DOS's own defaults, about

void PauseHost(unsigned ms) {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

bool OpenFile(std::string_view name, FileHandle& handle) {
    Enter();
    int fd = OpenRegular(name);
    if (fd < 0) return false;
    handle = NewHandle(fd);
    return handle >= 0;
}

bool CreateFile(std::string_view name, FileHandle& handle) {
    Enter();
    std::string path = Resolve(name);
    if (path.empty()) return false;
    int fd = KeepRegular(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644));
    if (fd < 0) return false;
    handle = NewHandle(fd);
    return handle >= 0;
}

bool SeekFile(FileHandle handle, std::int32_t offset, int method, std::uint32_t& position) {
    Enter();
    int fd = Fd(handle);
    int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : -1;
    if (fd < 0 || whence < 0) return false;
    off_t p = ::lseek(fd, offset, whence);
    if (p < 0) return false;
    position = static_cast<std::uint32_t>(p);
    return true;
}

bool ReadFile(FileHandle handle, void* buffer, std::uint16_t count, std::uint16_t& done) {
    Enter();
    int fd = Fd(handle);
    done = 0;
    if (fd < 0) return false;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(fd, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // end of file: DOS reports fewer bytes, not an error
        done = static_cast<std::uint16_t>(done + n);
    }
    return true;
}

bool WriteFile(FileHandle handle, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    Enter();
    int fd = Fd(handle);
    done = 0;
    if (fd < 0) return false;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(fd, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done = static_cast<std::uint16_t>(done + n);
    }
    return true;
}

bool CommitFile(FileHandle handle) {
    Enter();
    int fd = Fd(handle);
    return fd >= 0 && ::fsync(fd) == 0;
}

bool CloseFile(FileHandle handle) {
    Enter();
    int fd = Fd(handle);
    if (fd < 0) return false;
    hostFd[handle] = -1;
    return ::close(fd) == 0;
}

// A host that keeps the files in a store of its own has them only once the store does: there
// a rename the store did not take fails, and the next save puts it right.
bool RenameFile(std::string_view from, std::string_view to) {
    Enter();
    std::string a = Resolve(from), b = Resolve(to);
    if (a.empty() || b.empty()) return false;
    TakeOverMode(a, b);
    if (::rename(a.c_str(), b.c_str()) != 0) return false;
    FlushDirectory(b);  // the rename has happened whatever the flush says
    return !backend.keepFiles || backend.keepFiles();
}

bool DeleteFile(std::string_view name) {
    Enter();
    std::string path = Resolve(name);
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

// Read-only when the owner may not write it or this player cannot, or cannot replace it in its
// directory: either way a save must leave it as it is. A link counts as the file it leads to
// only when it is the player's or root's and leads somewhere; any other is read-only.
bool GetFileAttributes(std::string_view name, std::uint16_t& attributes) {
    Enter();
    std::string path = Resolve(name);
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        path = FollowOwnLinks(path);
        if (path.empty() || ::stat(path.c_str(), &st) != 0) {
            attributes = kAttrArchive | kAttrReadOnly;
            return true;
        }
    }
    attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : S_ISREG(st.st_mode) ? kAttrArchive : kAttrDevice;
    if ((st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0 ||
        ::access(DirectoryOrDot(path).c_str(), W_OK | X_OK) != 0)
        attributes = static_cast<std::uint16_t>(attributes | kAttrReadOnly);
    return true;
}

// A regular file the game may read, as opening it would find; looked at, not opened, where the
// name is there as given.
bool FindNormalFile(std::string_view name) {
    Enter();
    std::string path = HostPath(name);
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
    int fd = OpenRegular(name);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The name as given if it is no link, or is one nobody may follow (GetFileAttributes then
// says read-only); else the file the player's own links lead to. Always from the root.
bool TrueName(std::string_view name, std::string& trueName) {
    Enter();
    std::string path = Resolve(name);
    if (path.empty() || (path = Absolute(path)).empty()) return false;
    std::string followed = FollowOwnLinks(path);
    trueName = followed.empty() ? path : followed;
    return true;
}

bool CreateUniqueFile(std::string_view directory, std::string& name, FileHandle& handle) {
    Enter();
    std::string dir = HostPath(directory);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    SweepLeftovers(dir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = dir + UniqueName();
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        handle = NewHandle(fd);
        if (handle < 0) {
            ::unlink(path.c_str());
            return false;
        }
        name = path;
        return true;
    }
    return false;
}

bool CreateNewFile(std::string_view name, FileHandle& handle) {
    Enter();
    return NewHandleFor(Resolve(name), O_WRONLY | O_CREAT | O_EXCL, 0666, handle);
}

// Read/write where the player may write it; else read-only, which still takes a lock.
bool OpenOrCreateFile(std::string_view name, FileHandle& handle) {
    Enter();
    std::string path = Resolve(name);
    if (NewHandleFor(path, O_RDWR | O_CREAT, 0666, handle)) return true;
    return errno == EACCES && NewHandleFor(path, O_RDONLY, 0, handle);
}

void SetSharingRetry(std::uint16_t retries, std::uint16_t pauseMs) {
    Enter();
    sharingRetries = retries;
    sharingPauseMs = pauseMs;
}

// The retries pause in the host's time: the program holding the lock lives there, not in the
// emulated PC's, so a game on virtual time waits as long as a game on a clock does. A host
// store's lock goes with the file's, and what the store holds is read back under it, so the
// files read next are those the other programs left.
bool LockRegion(FileHandle handle, std::uint32_t, std::uint32_t) {
    Enter();
    int fd = Fd(handle);
    if (fd < 0) return false;
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (attempt >= sharingRetries) return false;
        PauseHost(sharingPauseMs);
    }
    unsigned waitMs = unsigned{sharingRetries} * sharingPauseMs;  // the same patience for the store
    if (!backend.lockFiles || backend.lockFiles(waitMs)) return true;
    ::flock(fd, LOCK_UN);
    return false;
}

bool UnlockRegion(FileHandle handle, std::uint32_t, std::uint32_t) {
    Enter();
    int fd = Fd(handle);
    if (fd < 0) return false;
    if (backend.unlockFiles) backend.unlockFiles();
    return ::flock(fd, LOCK_UN) == 0;
}

void SetAppendDirectory(std::string_view directory) { appendDirectory = HostPath(directory); }

bool FilesOpen() {
    for (int fd : hostFd)
        if (fd >= 0) return true;
    return false;
}

}  // namespace platform
