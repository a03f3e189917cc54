// platform/files.cpp — DOS file handles on the host's current directory.
// A name not found as given is matched case-insensitively, as DOS matches every name.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr int kMaxHandles = 20;  // DOS FILES=20
int hostFd[kMaxHandles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void Enter() {
    backend.charge();
    DeliverInterrupts();
    machine.pollStreak = 0;
}

// DOS writes ".\name" and "a\b"; the host wants "./name" and "a/b". An empty name is no file.
std::string HostPath(std::string_view name) {
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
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
// open until some other program wrote to it, and the game would hang.
int KeepRegular(int fd) {
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens for reading only a regular file: DOS cannot open a directory or a device by name.
int OpenRegular(std::string_view name) {
    std::string path = Resolve(name);
    if (path.empty()) return -1;
    return KeepRegular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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

bool RenameFile(std::string_view from, std::string_view to) {
    Enter();
    std::string a = Resolve(from), b = Resolve(to);
    return !a.empty() && !b.empty() && ::rename(a.c_str(), b.c_str()) == 0;
}

bool DeleteFile(std::string_view name) {
    Enter();
    std::string path = Resolve(name);
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

// Read-only when the owner may not write it or this player cannot: either way DOS would refuse
// to open it for writing, and a save must then leave it as it is.
bool GetFileAttributes(std::string_view name, std::uint16_t& attributes) {
    Enter();
    std::string path = Resolve(name);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if ((st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)
        attributes = static_cast<std::uint16_t>(attributes | kAttrReadOnly);
    return true;
}

bool FindNormalFile(std::string_view name) {
    Enter();
    int fd = OpenRegular(name);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace platform
