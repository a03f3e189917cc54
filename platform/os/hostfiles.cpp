// platform/os/hostfiles.cpp — the host's own files on POSIX (the desktop's preferences): where
// they live, whose links lead to them, and their reads and atomic writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/os.h"

namespace platform {

namespace {

// A write may take only part of the text, so `done` carries on from where the last one stopped. An
// interrupted call is tried again, and success also needs the fsync.
bool WriteFd(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// A base directory of the player's: the environment's `variable` where it holds a whole path,
// else `underHome` in a whole HOME; "" when neither does.
std::string BaseDirectory(const char* variable, const char* underHome) {
    const char* xdg = std::getenv(variable);
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + underHome;
    return "";
}

}  // namespace

std::string HostConfigHome() { return BaseDirectory("XDG_CONFIG_HOME", "/.config"); }
std::string HostStateHome() { return BaseDirectory("XDG_STATE_HOME", "/.local/state"); }

HostLink LinkOwner(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, not at what it leads to. A path that cannot be examined
    // counts as no link.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return HostLink::kNone;
    return st.st_uid == ::geteuid() || st.st_uid == 0 ? HostLink::kOwn : HostLink::kOthers;
}

HostRead ReadHostFile(const std::string& path, std::size_t most, std::string& text, std::string& why) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe, which the
    // S_ISREG test then turns down.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return errno == ENOENT ? HostRead::kMissing : HostRead::kUnreadable;
    }
    std::string tooLarge = "larger than " + std::to_string(most / 1024) + " KB";
    struct stat st;
    HostRead result = HostRead::kUnreadable;
    if (::fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = "not a plain file";
    else if (static_cast<std::size_t>(st.st_size) > most) why = tooLarge;
    else result = HostRead::kRead;
    char buffer[4096];
    for (ssize_t n; result == HostRead::kRead && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        // The file may have grown since fstat, so the limit is checked again before each append.
        // What `text` held on entry counts too, so callers pass it empty.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > most) {
            why = n < 0 ? std::strerror(errno) : tooLarge;
            result = HostRead::kUnreadable;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (result != HostRead::kRead) text.clear();
    return result;
}

void MakeHostDirectories(const std::string& file) {
    // For "/a/b/f" this makes "/a", then "/a/b". The search starts at 1 to pass over the root, and
    // mkdir's failures, such as a directory already there, are ignored.
    for (std::size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1))
        ::mkdir(file.substr(0, at).c_str(), 0700);
}

bool ReplaceHostFile(const std::string& target, const std::string& text, std::string& why) {
    std::string dir = target.substr(0, target.rfind('/'));
    std::string base = target.substr(target.rfind('/') + 1);
    // For "/a/prefs" this is "/a/.prefs.XXXXXX": the same directory, since rename cannot cross
    // filesystems. mkostemp fills in the X's in place.
    std::string temp = dir + "/." + base + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return why = std::strerror(errno), false;
    // The umask can only be read by setting it, so it is put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st;
    // A new file gets the usual bits: with a umask of 022, 0666 becomes 0644.
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0666 & ~mask;
    bool ok = ::fchmod(fd, mode) == 0 && WriteFd(fd, text);
    // close comes first in the test so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // Taken before unlink, which may change errno.
        why = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);  // the rename itself survives a power cut
        ::close(d);
    }
    return true;
}

}  // namespace platform
