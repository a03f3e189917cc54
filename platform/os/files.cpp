// platform/os/files.cpp — DOS file handles on the host's current directory, on POSIX.
// A name not found as given is matched case-insensitively, as DOS matches every name. Every name
// is taken relative to its directory, held open, so a path of any depth works.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <sys/random.h>  // getentropy; glibc declares it in unistd.h
#endif

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/machine.h"
#include "platform/os/common.h"
#include "platform/os/os.h"

namespace platform {

LockFaults lockFaults;

namespace {

constexpr int kMaxHandles = 20;  // DOS FILES=20
int hostFd[kMaxHandles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::string hostName[kMaxHandles];  // the name a handle was opened by: its lock is checked on it

// How a handle's file is locked: the host's whole-file lock, or, where the filesystem has none
// (NFS without its lock daemon says so too), a record lock over the whole file.
enum LockKind : std::uint8_t { kUnlocked, kWholeFileLock, kRecordLock };
LockKind lockKind[kMaxHandles] = {};

// What the last call that failed ran into; `lastWhy` where the host's errno says too little.
int lastErrno = 0;
std::string lastWhy;

bool Failed(int error = errno, std::string why = "") {
    lastErrno = error;
    lastWhy = std::move(why);
    errno = error;
    return false;
}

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

// ---- Names through their directories --------------------------------------------------------

#if defined(O_PATH) && !defined(__EMSCRIPTEN__)
constexpr int kDirectoryOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no right to list it
#else
constexpr int kDirectoryOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// `directory` opened; where it is too long for one call of the host's (PATH_MAX), part by part.
int OpenDirectory(const std::string& directory) {
    if (directory.size() < PATH_MAX) return ::open(directory.c_str(), kDirectoryOnly);
    int at = AT_FDCWD;
    std::size_t from = 0;
    if (directory[0] == '/') {
        if ((at = ::open("/", kDirectoryOnly)) < 0) return -1;
        from = 1;
    }
    while (from < directory.size()) {
        std::size_t to = directory.size();
        if (to - from >= PATH_MAX) {
            to = directory.rfind('/', from + PATH_MAX - 1);
            if (to == std::string::npos || to <= from) {
                if (at >= 0) ::close(at);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        int next = ::openat(at, directory.substr(from, to - from).c_str(), kDirectoryOnly);
        int error = errno;
        if (at >= 0) ::close(at);
        if (next < 0) {
            errno = error;
            return -1;
        }
        at = next;
        from = to + 1;
    }
    return at;
}

// A directory held open for the calls on the names in it; AT_FDCWD for the current one.
struct Directory {
    int fd = AT_FDCWD;
    Directory() = default;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
        if (fd >= 0) ::close(fd);
    }
};

// A name as the host's calls take it: its directory, held open, and its last part.
struct Place {
    Directory dir;
    std::string base;  // the last part
    std::string path;  // the whole name, as the program gives it and gets it back
};

bool PlaceOf(const std::string& path, Place& place) {
    place.path = path;
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        place.base = path;
        return true;
    }
    place.base = path.substr(slash + 1);
    place.dir.fd = OpenDirectory(slash == 0 ? "/" : path.substr(0, slash));
    return place.dir.fd >= 0;
}

// "" for the current directory, else a directory's name ending in a slash.
bool OpenDirectoryOf(const std::string& dirWithSlash, Directory& dir) {
    if (dirWithSlash.empty()) return true;
    dir.fd = OpenDirectory(dirWithSlash.size() == 1 ? "/" : dirWithSlash.substr(0, dirWithSlash.size() - 1));
    return dir.fd >= 0;
}

// The one entry of the place's directory that matches its last part ignoring case.
void MatchCase(Place& place) {
    int fd = ::openat(place.dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) ::close(fd);
        errno = ENOENT;
        return;
    }
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, place.base.c_str()) == 0) {
            place.path.replace(place.path.size() - place.base.size(), place.base.size(), e->d_name);
            place.base = e->d_name;
            break;
        }
    }
    ::closedir(d);
    errno = ENOENT;
}

// The name as given if it is there, else the one entry that matches it ignoring case; as given
// when neither is there (a file about to be made).
bool Locate(std::string_view name, Place& place) {
    std::string path = HostPath(name);
    if (path.empty()) return Failed(ENOENT);
    if (!PlaceOf(path, place)) return Failed();
    struct stat st;
    if (::fstatat(place.dir.fd, place.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        MatchCase(place);
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// ---- Handles --------------------------------------------------------------------------------

int NewHandle(int fd, const std::string& name) {
    for (int h = 5; h < kMaxHandles; ++h)  // 0..4 belong to DOS's standard devices
        if (hostFd[h] < 0) {
            hostFd[h] = fd;
            hostName[h] = name;
            lockKind[h] = kUnlocked;
            return h;
        }
    ::close(fd);
    Failed(EMFILE);
    return -1;
}

int Fd(FileHandle h) { return h >= 0 && h < kMaxHandles ? hostFd[h] : -1; }

bool KeepHandle(int fd, const std::string& name, FileHandle& handle) {
    if (fd < 0) return Failed();
    int h = NewHandle(fd, name);
    if (h < 0) return false;
    handle = h;
    return true;
}

// Keeps `fd` only if it is a regular file, then lets its reads and writes block as usual.
// It was opened without blocking: a named pipe by a data file's name would otherwise hold the
// open until some other program wrote to it, and the game would hang. O_NONBLOCK is the only
// status flag the files are opened with, so clearing all of them clears just that.
int KeepRegular(int fd) {
    if (fd < 0) return -1;
    struct stat st;
    bool looked = ::fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        int error = looked && S_ISDIR(st.st_mode) ? EISDIR : EACCES;  // DOS: access denied
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int OpenIn(const Place& place, int flags, mode_t mode = 0) {
    return ::openat(place.dir.fd, place.base.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
}

std::string appendDirectory;  // APPEND's: "" for none

// Opens for reading only a regular file: DOS cannot open a directory or a device by name. A name
// the current directory lacks is looked for in the appended directory, by its last part.
// The name as given is tried first: only a name that is not there is looked for ignoring case.
int OpenRegular(std::string_view name, std::string& opened) {
    Place place;
    std::string path = HostPath(name);
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (!PlaceOf(path, place)) return -1;
    int fd = KeepRegular(OpenIn(place, O_RDONLY));
    if (fd < 0 && errno == ENOENT) {
        MatchCase(place);
        fd = KeepRegular(OpenIn(place, O_RDONLY));
    }
    opened = place.path;
    if (fd >= 0 || errno != ENOENT || appendDirectory.empty()) return fd;
    Place appended;
    if (!PlaceOf(appendDirectory + "/" + place.base, appended)) return -1;
    fd = KeepRegular(OpenIn(appended, O_RDONLY));
    if (fd < 0 && errno == ENOENT) {
        MatchCase(appended);
        fd = KeepRegular(OpenIn(appended, O_RDONLY));
    }
    opened = appended.path;
    return fd;
}

// ---- Links ----------------------------------------------------------------------------------

// What GetAttributes says of the file `st` describes at `place`: read-only when the owner
// may not write it or this player cannot, or cannot replace it in its directory.
void Judge(const Place& place, const struct stat& st, FileInfo& info) {
    info.volume = static_cast<std::uint64_t>(st.st_dev);
    info.index = static_cast<std::uint64_t>(st.st_ino);
    info.attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : S_ISREG(st.st_mode) ? kAttrArchive : kAttrDevice;
    if ((st.st_mode & S_IWUSR) == 0 || ::faccessat(place.dir.fd, place.base.c_str(), W_OK, 0) != 0 ||
        ::faccessat(place.dir.fd, ".", W_OK | X_OK, 0) != 0)
        info.attributes = static_cast<std::uint16_t>(info.attributes | kAttrReadOnly);
}

// ---- Temporaries ----------------------------------------------------------------------------

// A name for CreateUniqueFile, from the host's random bits.
std::string UniqueName() {
    std::uint64_t bits = 0;
    if (::getentropy(&bits, sizeof bits) != 0)  // no entropy: the process and the moment differ
        bits = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(std::clock());
    return os::UniqueName(bits);
}

mode_t CreationMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ---- Locks ----------------------------------------------------------------------------------

enum LockResult { kLockHad, kLockBusy, kLockUnsupported, kLockFailed };

bool CannotLockHere(int e) { return e == ENOLCK || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS; }

int WholeFileLock(int fd, int operation) {
    if (lockFaults.wholeFile) return errno = lockFaults.wholeFile, -1;
    return ::flock(fd, operation);
}

// A lock over the whole file, as the open file's own where the host has them, so that it goes
// with the handle as a whole-file lock does, not with the process.
int RecordLock(int fd, short type) {
    if (lockFaults.record) return errno = lockFaults.record, -1;
    struct flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    int r = ::fcntl(fd, F_OFD_SETLK, &range);
    if (r == 0 || errno != EINVAL) return r;  // EINVAL: a host without them, the process's own then
#endif
    return ::fcntl(fd, F_SETLK, &range);
}

// One try, without waiting; `kind` says how it was had.
LockResult TakeLock(int fd, bool exclusive, LockKind& kind) {
    errno = 0;
    if (WholeFileLock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
        kind = kWholeFileLock;
        return kLockHad;
    }
    if (errno == EWOULDBLOCK || errno == EINTR) return kLockBusy;
    if (!CannotLockHere(errno)) return kLockFailed;
    errno = 0;
    if (RecordLock(fd, exclusive ? F_WRLCK : F_RDLCK) == 0) {
        kind = kRecordLock;
        return kLockHad;
    }
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return kLockBusy;
    return CannotLockHere(errno) ? kLockUnsupported : kLockFailed;
}

void DropLock(int fd, LockKind kind) {
    if (kind == kWholeFileLock) {
        ::flock(fd, LOCK_UN);
    } else if (kind == kRecordLock) {
        struct flock range{};
        range.l_type = F_UNLCK;
        range.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
        if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return;
#endif
        ::fcntl(fd, F_SETLK, &range);
    }
}

// The handle's name still gives the file the handle holds: no other took its place.
bool NamesItsFile(FileHandle handle) {
    Place place;
    struct stat byHandle, byName;
    return ::fstat(Fd(handle), &byHandle) == 0 && PlaceOf(hostName[handle], place) &&
           ::fstatat(place.dir.fd, place.base.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(byHandle, byName);
}

// Who may write the guarded file may take its lock, and nobody else: a lock file others could
// only read would let any reader hold up every save.
mode_t LockMode(std::string_view guarded) {
    mode_t writers = CreationMode();  // no file yet: as a new one will be
    Place place;
    struct stat st;
    if (PlaceOf(HostPath(guarded), place) && ::fstatat(place.dir.fd, place.base.c_str(), &st, 0) == 0 &&
        S_ISREG(st.st_mode))
        writers = st.st_mode;
    mode_t mode = 0600;
    if (writers & S_IWGRP) mode |= 0060;
    if (writers & S_IWOTH) mode |= 0006;
    return mode;
}

// Another user's lock file is a lock of the game's where that user may write the table too.
bool SharesTheTable(const struct stat& lock, std::string_view guarded) {
    Place place;
    struct stat st;
    if (!PlaceOf(HostPath(guarded), place) || ::fstatat(place.dir.fd, place.base.c_str(), &st, 0) != 0)
        return true;  // no table yet: nothing says otherwise
    return lock.st_uid == st.st_uid || (st.st_mode & S_IWOTH) ||
           ((st.st_mode & S_IWGRP) && lock.st_gid == st.st_gid);
}

// The lock file as it stands, or made new; -1 with `what` it is instead when it is there but no
// lock file of the game's ("" when it could not be opened for another reason).
int OpenLock(const Place& place, std::string_view guarded, mode_t mode, std::string& what) {
    what.clear();
    for (int tries = 0; tries < 3; ++tries) {
        int fd = OpenIn(place, O_RDWR | O_NOFOLLOW);
        if (fd < 0 && errno != ENOENT) {
            what = errno == ELOOP ? "a symbolic link" : errno == EISDIR ? "a directory"
                   : errno == EACCES ? "a file the player may not write" : "";
            return -1;
        }
        if (fd < 0) {
            fd = OpenIn(place, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
            if (fd < 0 && errno == EEXIST) continue;  // another game made it meanwhile
            if (fd < 0) return -1;
            ::fchmod(fd, mode);  // past the umask: the table's writers
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_uid != ::geteuid() && !SharesTheTable(st, guarded))) {
            what = S_ISFIFO(st.st_mode) ? "a named pipe" : !S_ISREG(st.st_mode) ? "a device"
                   : "another user's file";
            ::close(fd);
            return -1;
        }
        if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode) ::fchmod(fd, mode);
        ::fcntl(fd, F_SETFL, 0);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Something planted by the lock's name takes it over: a new lock file is renamed over it.
bool ReplaceLock(const Place& place, mode_t mode, const std::string& what) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = UniqueName();
        fd = ::openat(place.dir.fd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    ::close(fd);
    if (::renameat(place.dir.fd, temp.c_str(), place.dir.fd, place.base.c_str()) != 0) {
        int error = errno;
        ::unlinkat(place.dir.fd, temp.c_str(), 0);
        errno = error;
        return false;
    }
    HostNotice(place.path + " was " + what + ", no lock of the game's; a new one takes its place");
    return true;
}

// The handle's lock file was removed or replaced while it was locked: its name is opened again,
// made new with the same bits where it is gone.
bool ReopenLock(FileHandle handle) {
    Place place;
    struct stat old;
    if (::fstat(Fd(handle), &old) != 0 || !PlaceOf(hostName[handle], place)) return false;
    int fd = OpenIn(place, O_RDWR | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) fd = OpenIn(place, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, old.st_mode & 0777);
    if ((fd = KeepRegular(fd)) < 0) return false;
    ::fchmod(fd, old.st_mode & 0777);
    ::close(hostFd[handle]);
    hostFd[handle] = fd;
    return true;
}

// ---- Leftovers ------------------------------------------------------------------------------

// A killed save leaves its temporary file behind: one of this player's, a plain file that no
// live program holds (a save holds its own while it writes it) and that nobody has touched for
// a minute by the clock that stamped `own`, made just now, is such a leftover. The
// filesystem's clock, not the host's: a game whose clock runs ahead takes no live one. Anything
// else of that name stays.
void SweepLeftovers(int dir, int ownFd, const std::string& own) {
    struct stat mine;
    if (::fstat(ownFd, &mine) != 0) return;
    int listFd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    while (dirent* e = ::readdir(d)) {
        if (!os::IsUniqueName(e->d_name) || own == e->d_name) continue;
        struct stat st;
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || mine.st_mtime - st.st_mtime <= 60)
            continue;
        int fd = ::openat(dir, e->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held;
        LockKind kind = kUnlocked;
        LockResult r = ::fstat(fd, &held) == 0 && SameFile(held, st) ? TakeLock(fd, true, kind) : kLockBusy;
        if (r == kLockHad || r == kLockUnsupported) ::unlinkat(dir, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// ---- Replacing ------------------------------------------------------------------------------

// The file that takes another's place keeps that one's permission bits and, where the player
// may give it, its group, so a table shared by a group stays the group's. A unique file that
// replaces nothing becomes an ordinary new file.
void TakeOverMode(const Place& from, const Place& to) {
    int fd = OpenIn(from, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat self, old;
    if (::fstat(fd, &self) == 0 && S_ISREG(self.st_mode)) {
        if (::fstatat(to.dir.fd, to.base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
            // A group the player is not in refuses: the file then stays in the player's own.
            if (old.st_gid != self.st_gid) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            ::fchmod(fd, old.st_mode & 0777);
        } else if (os::IsUniqueName(from.base)) {
            ::fchmod(fd, CreationMode());
        }
    }
    ::close(fd);
}

// The directory's new entry reaches the disk, so a power cut cannot bring back the old file.
void FlushDirectory(const Place& place) {
    int fd = ::openat(place.dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}


void PauseHost(unsigned ms) {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

// A chain of more than eight links gives "" too.
std::string FollowOwnLinks(std::string path) {
    for (int hop = 0; hop <= 8; ++hop) {
        Place place;
        struct stat st;
        if (!PlaceOf(path, place) || ::fstatat(place.dir.fd, place.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return "";
        if (!S_ISLNK(st.st_mode)) return path;
        if (st.st_uid != ::geteuid() && st.st_uid != 0) return "";
        char target[PATH_MAX];
        ssize_t n = ::readlinkat(place.dir.fd, place.base.c_str(), target, sizeof target - 1);
        if (n <= 0) return "";
        target[n] = 0;
        path = target[0] == '/' ? std::string(target) : DirectoryOf(path) + target;
    }
    return "";
}

int TakeHostLock(const std::string& lockPath, unsigned waitMs, std::string& why) {
    for (int retakes = 0; retakes < 100; ++retakes) {
        Place place;
        if (!PlaceOf(lockPath, place)) return why = std::strerror(errno), -1;
        int fd = KeepRegular(OpenIn(place, O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
        if (fd < 0) return why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno), -1;
        LockKind kind = kUnlocked;
        LockResult r = kLockBusy;
        for (unsigned waited = 0; (r = TakeLock(fd, true, kind)) == kLockBusy && waited < waitMs; waited += 50)
            PauseHost(50);
        if (r != kLockHad) {
            why = r == kLockBusy ? "another program holds it" : r == kLockUnsupported ? "the filesystem cannot lock files"
                                                                                        : std::strerror(errno);
            ::close(fd);
            return -1;
        }
        struct stat byHandle, byName;
        if (::fstat(fd, &byHandle) == 0 &&
            ::fstatat(place.dir.fd, place.base.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(byHandle, byName))
            return fd;
        ::close(fd);  // removed or replaced while it was waited for: the one there is now
    }
    why = "it was replaced again and again";
    return -1;
}

void ReleaseHostLock(int lock) { ::close(lock); }

bool OpenFile(std::string_view name, FileHandle& handle) {
    Enter();
    if (tap.look) tap.look(name);
    std::string opened;
    int fd = OpenRegular(name, opened);
    return KeepHandle(fd, opened, handle);
}

bool CreateOrTruncateFile(std::string_view name, FileHandle& handle) {
    Enter();
    Place place;
    if (!Locate(name, place)) return false;
    int fd = KeepRegular(OpenIn(place, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    return KeepHandle(fd, place.path, handle);
}

bool SeekFile(FileHandle handle, std::int32_t offset, int method, std::uint32_t& position) {
    Enter();
    int fd = Fd(handle);
    int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : -1;
    if (fd < 0 || whence < 0) return Failed(EBADF);
    off_t p = ::lseek(fd, offset, whence);
    if (p < 0) return Failed();
    position = static_cast<std::uint32_t>(p);
    return true;
}

bool ReadFile(FileHandle handle, void* buffer, std::uint16_t count, std::uint16_t& done) {
    Enter();
    int fd = Fd(handle);
    done = 0;
    if (fd < 0) return Failed(EBADF);
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(fd, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed();
        if (n == 0) break;  // end of file: DOS reports fewer bytes, not an error
        done = static_cast<std::uint16_t>(done + n);
    }
    return true;
}

// A write of no bytes ends the file where the handle stands, as on DOS.
bool WriteFile(FileHandle handle, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    Enter();
    int fd = Fd(handle);
    done = 0;
    if (fd < 0) return Failed(EBADF);
    if (count == 0) {
        off_t at = ::lseek(fd, 0, SEEK_CUR);
        return (at >= 0 && ::ftruncate(fd, at) == 0) || Failed();
    }
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(fd, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Failed(n == 0 ? ENOSPC : errno);
        done = static_cast<std::uint16_t>(done + n);
    }
    return true;
}

bool CommitFile(FileHandle handle) {
    Enter();
    int fd = Fd(handle);
    if (fd < 0) return Failed(EBADF);
    return ::fsync(fd) == 0 || Failed();
}

bool CloseFile(FileHandle handle) {
    Enter();
    int fd = Fd(handle);
    if (fd < 0) return Failed(EBADF);
    hostFd[handle] = -1;
    hostName[handle].clear();
    lockKind[handle] = kUnlocked;  // the host lets go of a closed file's lock
    return ::close(fd) == 0 || Failed();
}

// A host that keeps the files in a store of its own has them only once the store does: there
// a rename the store did not take fails, and the next save puts it right. The locks are looked
// at last thing before the rename, so that no call of the program's comes in between.
bool RenameFile(std::string_view from, std::string_view to) {
    Enter();
    if (tap.replace) tap.replace(from, to);
    Place a, b;
    if (!Locate(from, a) || !Locate(to, b)) return false;
    for (int h = 0; h < kMaxHandles; ++h)
        if (hostFd[h] >= 0 && lockKind[h] != kUnlocked && !NamesItsFile(h)) return Failed(EWOULDBLOCK);
    TakeOverMode(a, b);
    if (::renameat(a.dir.fd, a.base.c_str(), b.dir.fd, b.base.c_str()) != 0) return Failed();
    FlushDirectory(b);  // the rename has happened whatever the flush says
    if (backend.keepFiles && !backend.keepFiles()) return Failed(EIO, "the browser did not store it");
    return true;
}

bool RemoveFile(std::string_view name) {
    Enter();
    Place place;
    if (!Locate(name, place)) return false;
    return ::unlinkat(place.dir.fd, place.base.c_str(), 0) == 0 || Failed();
}

// A link counts as the file it leads to only when it is the player's or root's and leads
// somewhere; any other is read-only, and is the file it names itself.
bool GetFileInfo(std::string_view name, FileInfo& info) {
    Enter();
    if (tap.look) tap.look(name);
    Place place;
    struct stat st;
    if (!Locate(name, place)) return false;
    if (::fstatat(place.dir.fd, place.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Failed();
    if (S_ISLNK(st.st_mode)) {
        std::string followed = FollowOwnLinks(place.path);
        Place target;
        struct stat there;
        if (followed.empty() || !PlaceOf(followed, target) ||
            ::fstatat(target.dir.fd, target.base.c_str(), &there, 0) != 0) {
            info = {static_cast<std::uint16_t>(kAttrArchive | kAttrReadOnly),
                    static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
            return true;
        }
        Judge(target, there, info);
        return true;
    }
    Judge(place, st, info);
    return true;
}


bool GetHandleInfo(FileHandle handle, FileInfo& info) {
    Enter();
    int fd = Fd(handle);
    struct stat st;
    if (fd < 0) return Failed(EBADF);
    if (::fstat(fd, &st) != 0) return Failed();
    info.volume = static_cast<std::uint64_t>(st.st_dev);
    info.index = static_cast<std::uint64_t>(st.st_ino);
    info.attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : S_ISREG(st.st_mode) ? kAttrArchive : kAttrDevice;
    if ((st.st_mode & S_IWUSR) == 0) info.attributes = static_cast<std::uint16_t>(info.attributes | kAttrReadOnly);
    return true;
}

// A regular file the game may read, as opening it would find; looked at, not opened, where the
// name is there as given.
bool FindNormalFile(std::string_view name) {
    Enter();
    Place place;
    struct stat st;
    std::string path = HostPath(name);
    if (!path.empty() && PlaceOf(path, place) && ::fstatat(place.dir.fd, place.base.c_str(), &st, 0) == 0)
        return S_ISREG(st.st_mode) && ::faccessat(place.dir.fd, place.base.c_str(), R_OK, 0) == 0;
    std::string opened;
    int fd = OpenRegular(name, opened);
    if (fd < 0) return Failed();
    ::close(fd);
    return true;
}

// The name as given if it is no link, or is one nobody may follow (GetAttributes then
// says read-only); else the file the player's own links lead to.
bool TrueName(std::string_view name, std::string& trueName) {
    Enter();
    Place place;
    if (!Locate(name, place)) return false;
    std::string followed = FollowOwnLinks(place.path);
    trueName = followed.empty() ? place.path : followed;
    return true;
}

bool CreateUniqueFile(std::string_view directory, std::string& name, FileHandle& handle) {
    Enter();
    std::string dir = HostPath(directory);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    Directory d;
    if (!OpenDirectoryOf(dir, d)) return Failed();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string base = UniqueName();
        int fd = ::openat(d.fd, base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return Failed();
        LockKind kind = kUnlocked;
        TakeLock(fd, true, kind);  // held while it is open: no sweep takes a live save's file
        SweepLeftovers(d.fd, fd, base);
        int h = NewHandle(fd, dir + base);
        if (h < 0) {
            ::unlinkat(d.fd, base.c_str(), 0);
            return false;
        }
        handle = h;
        name = dir + base;
        return true;
    }
    return Failed(EEXIST);
}

bool CreateNewFile(std::string_view name, FileHandle& handle) {
    Enter();
    Place place;
    if (!Locate(name, place)) return false;
    int fd = KeepRegular(OpenIn(place, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
    return KeepHandle(fd, place.path, handle);
}

// Made private, then given the model's bits: nobody may open it in between.
bool CreateNewFileLike(std::string_view name, FileHandle model, FileHandle& handle) {
    Enter();
    Place place;
    struct stat like, self;
    if (Fd(model) < 0) return Failed(EBADF);
    if (::fstat(Fd(model), &like) != 0) return Failed();
    if (!Locate(name, place)) return false;
    int fd = KeepRegular(OpenIn(place, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, like.st_mode & 0700));
    if (fd < 0) return Failed();
    if (::fstat(fd, &self) == 0 && self.st_gid != like.st_gid)
        (void)!::fchown(fd, static_cast<uid_t>(-1), like.st_gid);  // a group the player is not in refuses
    ::fchmod(fd, like.st_mode & 0777);
    return KeepHandle(fd, place.path, handle);
}

// Read/write where the player may write it; else read-only, which still takes a lock.
bool OpenOrCreateFile(std::string_view name, FileHandle& handle) {
    Enter();
    Place place;
    if (!Locate(name, place)) return false;
    int fd = KeepRegular(OpenIn(place, O_RDWR | O_CREAT | O_NOFOLLOW, 0666));
    if (fd < 0 && errno == EACCES) fd = KeepRegular(OpenIn(place, O_RDONLY | O_NOFOLLOW));
    return KeepHandle(fd, place.path, handle);
}

bool OpenFileToWrite(std::string_view name, FileHandle& handle) {
    Enter();
    Place place;
    if (!Locate(name, place)) return false;
    int fd = KeepRegular(OpenIn(place, O_RDWR | O_NOFOLLOW));
    return KeepHandle(fd, place.path, handle);
}

bool OpenLockFile(std::string_view name, std::string_view guarded, FileHandle& handle) {
    Enter();
    Place place;
    if (!Locate(name, place)) return false;
    mode_t mode = LockMode(guarded);
    std::string what;
    int fd = OpenLock(place, guarded, mode, what);
    if (fd < 0 && !what.empty()) {
        if (!ReplaceLock(place, mode, what))
            return Failed(errno, place.path + " is " + what + " and cannot be replaced (" + std::strerror(errno) + ")");
        fd = OpenLock(place, guarded, mode, what);
    }
    if (fd < 0) return Failed(errno, what.empty() ? "" : place.path + " is " + what);
    return KeepHandle(fd, place.path, handle);
}


// The retries pause in the host's time: the program holding the lock lives there, not in the
// emulated PC's, so a game on virtual time waits as long as a game on a clock does. A lock had
// on a lock file that was removed or replaced meanwhile keeps nobody out: the file its name
// gives now is locked instead. A host store's lock goes with the file's, and what the store
// holds is read back under it, so the files read next are those the other programs left.
bool LockRegion(FileHandle handle, std::uint32_t, std::uint32_t) {
    Enter();
    if (Fd(handle) < 0) return Failed(EBADF);
    for (int attempt = 0, retakes = 0;;) {
        LockKind kind = kUnlocked;
        LockResult r = TakeLock(Fd(handle), true, kind);
        if (r == kLockHad && NamesItsFile(handle)) {
            lockKind[handle] = kind;
            break;
        }
        if (r == kLockHad) {
            DropLock(Fd(handle), kind);
            if (++retakes > 100 || !ReopenLock(handle)) return Failed();
            continue;
        }
        if (r == kLockUnsupported)
            return Failed(ENOLCK, std::string("the filesystem cannot lock files (") + std::strerror(errno) + ")");
        if (r == kLockFailed) return Failed();
        if (attempt++ >= os::sharing.retries) return Failed(EWOULDBLOCK);
        PauseHost(os::sharing.pauseMs);
    }
    unsigned waitMs = unsigned{os::sharing.retries} * os::sharing.pauseMs;  // the same patience for the store
    if (!backend.lockFiles || backend.lockFiles(waitMs)) return true;
    DropLock(Fd(handle), lockKind[handle]);
    lockKind[handle] = kUnlocked;
    return Failed(EIO, "the browser's store was not had within " + std::to_string(waitMs / 1000) + " s");
}

bool UnlockRegion(FileHandle handle, std::uint32_t, std::uint32_t) {
    Enter();
    int fd = Fd(handle);
    if (fd < 0) return Failed(EBADF);
    if (backend.unlockFiles) backend.unlockFiles();
    DropLock(fd, lockKind[handle]);
    lockKind[handle] = kUnlocked;
    return true;
}

std::uint16_t GetExtendedError() {
    switch (lastErrno) {
        case 0: return 0;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES: case EPERM: case EROFS: case ELOOP: case EISDIR: case ETXTBSY: return kErrorAccessDenied;
        case EWOULDBLOCK: return kErrorLockViolation;
        case ENOSPC: case EDQUOT: case EFBIG: return kErrorDiskFull;
        case ENOLCK: return kErrorInvalidFunction;
        default: return kErrorGeneralFailure;
    }
}

std::string LastErrorText() { return lastWhy.empty() ? std::strerror(lastErrno) : lastWhy; }

void SetAppendDirectory(std::string_view directory) { appendDirectory = HostPath(directory); }
std::string_view AppendDirectory() { return appendDirectory; }

bool FilesOpen() {
    for (int fd : hostFd)
        if (fd >= 0) return true;
    return false;
}

}  // namespace platform
