// platform/os/launcher.cpp — the game directory: where the DOS program finds its data files and
// keeps "hiscore.dat". A program started anywhere else gives each player a directory of their
// own, linked to the data of whichever program runs.
#include "platform/os/launcher.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform::launcher {

namespace fs = std::filesystem;

namespace {

std::string startDirectory;  // where the program was started, before it moved

}  // namespace

std::string FromStartDirectory(const std::string& path) {
    if (path.empty() || fs::path(path).is_absolute()) return path;
    return (fs::path(startDirectory) / path).string();
}

namespace {

bool HoldsDataFile(const fs::path& dir, const std::string_view* dataFiles, int count) {
    std::error_code ec;
    for (int i = 0; i < count; ++i)
        if (fs::exists(dir / std::string(dataFiles[i]), ec)) return true;
    return false;
}

fs::path ProgramDirectory() {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = 0;
    return fs::path(exe).parent_path();
}

fs::path PlayerDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return fs::path(xdg) / "tessarin";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "tessarin";
}

// The launcher only ever makes links named as the file they lead to; such a link, or one that
// leads nowhere, it may point anew. A file the player put there, or a link of the player's
// to a file of another name, is never touched.
bool IsOurLink(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    return !ec && (target.filename() == link.filename() || !fs::exists(link, ec));
}

// Points `link` at `target`: made beside it and renamed over it, so that a game starting at
// the same moment never finds the name missing.
void PointLink(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    fs::path fresh = link;
    fresh += ".new" + std::to_string(::getpid());
    fs::remove(fresh, ec);
    fs::create_symlink(target, fresh, ec);
    if (!ec) fs::rename(fresh, link, ec);
    if (ec) fs::remove(fresh, ec);
}

// Every data file of the program that runs gets a link in the player's directory: a missing
// one is made, one of ours that leads elsewhere (a moved or upgraded install) is mended.
bool LinkDataFiles(const fs::path& from, const fs::path& to, const std::string_view* dataFiles, int count,
                   std::string& failure) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (!fs::is_directory(to, ec)) {
        failure = "tessarin: cannot make the game directory " + to.string();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        fs::path source = from / std::string(dataFiles[i]), link = to / std::string(dataFiles[i]);
        if (!fs::exists(source, ec)) continue;
        fs::file_status status = fs::symlink_status(link, ec);
        if (!fs::exists(status)) fs::create_symlink(source, link, ec);
        else if (fs::is_symlink(status) && fs::read_symlink(link, ec) != source && IsOurLink(link))
            PointLink(source, link);
    }
    return true;
}

bool Enter(const fs::path& dir, std::string& failure) {
    std::error_code ec;
    fs::current_path(dir, ec);
    if (!ec) return true;
    failure = "tessarin: cannot use the game directory " + dir.string() + ": " + ec.message();
    return false;
}

}  // namespace

std::string ProgramDataDirectory(const std::string_view* dataFiles, int count) {
    fs::path bin = ProgramDirectory();
    if (bin.empty()) return "";
    for (const fs::path& dir : {bin.parent_path() / "share" / "tessarin" / "data",
                                bin.parent_path() / "share" / "games" / "tessarin", bin / "data"})
        if (HoldsDataFile(dir, dataFiles, count)) return dir.string();
    return "";
}

namespace {

// A directory with the data files that cannot be written (a package's, a read-only copy) would
// show a name entered and keep nothing: the player's own directory, linked to these files,
// keeps the scores instead. Where that cannot be had, the game plays here, as on DOS.
bool LeaveUnwritable(const std::string_view* dataFiles, int count, std::string& failure) {
    std::error_code ec;
    fs::path here = startDirectory, player = PlayerDirectory();
    if (::access(".", W_OK) == 0 || fs::equivalent(here, player, ec)) return true;
    fs::create_directories(player, ec);
    if (::access(player.c_str(), W_OK) != 0) return true;
    std::fprintf(stderr,
                 "tessarin: %s cannot be written, so no score would be kept there: playing in %s\n",
                 here.c_str(), player.c_str());
    return LinkDataFiles(here, player, dataFiles, count, failure) && Enter(player, failure);
}

}  // namespace

bool EnterGameDirectory(const std::string& dataDir, const std::string_view* dataFiles, int count,
                        std::string* failure) {
    std::error_code ec;
    std::string why;
    startDirectory = fs::current_path(ec).string();
    bool entered = [&] {
        if (!dataDir.empty()) return Enter(FromStartDirectory(dataDir), why);
        if (HoldsDataFile(".", dataFiles, count)) return LeaveUnwritable(dataFiles, count, why);
        std::string data = ProgramDataDirectory(dataFiles, count);
        if (data.empty()) return true;  // nothing to link: the program says what is missing
        fs::path player = PlayerDirectory();
        return LinkDataFiles(data, player, dataFiles, count, why) && Enter(player, why);
    }();
    if (failure) *failure = why;
    else if (!entered) std::fprintf(stderr, "%s\n", why.c_str());
    return entered;
}

void HandOver(const char* program, const std::vector<std::string>& args) {
    std::string path = (ProgramDirectory() / program).string();
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    std::fprintf(stderr, "tessarin: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace platform::launcher
