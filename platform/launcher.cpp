// platform/launcher.cpp — the game directory: where the DOS program finds its data files and
// keeps "hiscore.dat". An installed program gives each player a directory of their own.
#include "platform/launcher.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform::launcher {

namespace fs = std::filesystem;

// Set by EnterGameDirectory before it changes the working directory; until then it is empty, and a
// relative path stays relative.
std::string startDirectory;

// Keeps a relative path meaning what it meant at launch, after the working directory has moved:
// from /home/a, "x/y" becomes "/home/a/x/y".
std::string FromStartDirectory(const std::string& path) {
    if (path.empty() || fs::path(path).is_absolute()) return path;
    return (fs::path(startDirectory) / path).string();
}

std::string InstalledDataDirectory() {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = 0;
    // Two steps up from the executable: /usr/bin/tessarin gives /usr/share/tessarin/data.
    fs::path data = fs::path(exe).parent_path().parent_path() / "share" / "tessarin" / "data";
    std::error_code ec;
    return fs::is_directory(data, ec) ? data.string() : "";
}

namespace {

// One file found is enough; a lookup that fails counts as not found.
bool HoldsDataFile(const fs::path& dir, const std::string_view* dataFiles, int count) {
    std::error_code ec;
    for (int i = 0; i < count; ++i)
        if (fs::exists(dir / std::string(dataFiles[i]), ec)) return true;
    return false;
}

fs::path PlayerDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, and HOME decides instead.
    if (xdg && *xdg == '/') return fs::path(xdg) / "tessarin";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "tessarin";
}

// Links every installed data file the player's directory lacks; never replaces or deletes.
bool LinkDataFiles(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    // The result is tested, not the error code, so a directory that was already there passes.
    if (!fs::is_directory(to, ec)) {
        std::fprintf(stderr, "tessarin: cannot make the game directory %s\n", to.c_str());
        return false;
    }
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        fs::path target = to / entry.path().filename();
        // symlink_status does not follow links, so even a dangling link counts as present and is
        // left alone.
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        fs::create_symlink(entry.path(), target, ec);
    }
    return true;
}

bool Enter(const fs::path& dir) {
    std::error_code ec;
    fs::current_path(dir, ec);
    if (!ec) return true;
    std::fprintf(stderr, "tessarin: cannot use the game directory %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return false;
}

}  // namespace

// The first match wins: the directory asked for, the current one if it holds a data file, then the
// player's own, which is linked up before it is entered.
bool EnterGameDirectory(const std::string& dataDir, const std::string_view* dataFiles, int count) {
    std::error_code ec;
    startDirectory = fs::current_path(ec).string();
    if (!dataDir.empty()) return Enter(FromStartDirectory(dataDir));
    if (HoldsDataFile(".", dataFiles, count)) return true;
    std::string installed = InstalledDataDirectory();
    if (installed.empty()) return true;  // a build tree: the program says what is missing
    fs::path player = PlayerDirectory();
    return LinkDataFiles(installed, player) && Enter(player);
}

}  // namespace platform::launcher
