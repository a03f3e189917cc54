// tests/e2e.h — end-to-end helpers: a fresh game directory with the generated data files, and
// the program run headless on a script there, its console, messages and speaker log captured.
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" char** environ;

namespace e2e {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::string s = ReadText(file);
    return {s.begin(), s.end()};
}

// Directories this test process made; removed when it ends unless TESSARIN_KEEP_E2E is set.
inline std::vector<fs::path>& MadeDirs() {
    static std::vector<fs::path> dirs;
    static bool once = (std::atexit([] {
        if (std::getenv("TESSARIN_KEEP_E2E")) return;
        std::error_code ec;
        for (const auto& d : MadeDirs()) fs::remove_all(d, ec);
    }), true);
    (void)once;
    return dirs;
}

// A new, empty directory under the system's temporary directory, named after the test and
// this process, so that tests running side by side never share one.
inline fs::path MakeEmptyDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() /
                   ("tessarin_e2e_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    static std::mutex guard;  // tests may make directories from several threads
    std::lock_guard<std::mutex> lock(guard);
    MadeDirs().push_back(dir);
    return dir;
}

// A directory holding a copy of every generated data file.
inline fs::path MakeGameDir(const std::string& name) {
    fs::path dir = MakeEmptyDir(name);
    for (const auto& entry : fs::directory_iterator(fs::path(TESSARIN_BINARY_DIR) / "data"))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
    return dir;
}

struct SpeakerChange {
    double ms;
    unsigned hertz;
};

struct Run {
    int exitCode = -1;
    std::string out;  // the console lines
    std::string err;  // the runner's messages and `board` lines
    std::vector<SpeakerChange> speaker;
    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

// A home of the run's own under `dir` (made only if the program goes there), so that no test
// reads or writes a real player's files.
inline std::string TemporaryHome(const fs::path& dir) {
    std::string home = (dir / "home").string();
    return "HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' XDG_CONFIG_HOME='" + home +
           "/.config' XDG_STATE_HOME='" + home + "/.local/state' ";
}

// A file of the save's temporary naming ("~", seven letters or digits, ".TMP") left in `dir`.
inline bool HoldsTemporary(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() == 12 && n[0] == '~' && n.compare(8, 4, ".TMP") == 0) return true;
    }
    return false;
}

// Runs `tessarin --headless --script` in `dir` with `script`; `extra` is added to the command.
inline Run RunScript(const fs::path& dir, const std::string& script, const std::string& extra = "") {
    std::ofstream(dir / "script.txt") << script;
    std::string cmd = "cd '" + dir.string() + "' && " + TemporaryHome(dir) + "'" + TESSARIN_BINARY_DIR +
                      "/tessarin' --headless --script script.txt --speaker-log speaker.log " +
                      extra + " > stdout.txt 2> stderr.txt < /dev/null";
    int status = std::system(cmd.c_str());
    Run r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadText(dir / "stdout.txt");
    r.err = ReadText(dir / "stderr.txt");
    std::istringstream log(ReadText(dir / "speaker.log"));
    for (SpeakerChange c; log >> c.ms >> c.hertz;) r.speaker.push_back(c);
    return r;
}

// ---- Processes that run beside the test ----------------------------------------------------

// Starts `command` in the shell without waiting for it; an `exec` in it makes the pid its own.
inline pid_t Start(const std::string& command) {
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    return pid;
}

// Its exit code once it has ended (128 + the signal that killed it).
inline int Finish(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits, looking every 10 ms, until `ready` holds or `seconds` have passed.
template <typename Ready>
bool Within(double seconds, Ready ready) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The process whose parent is `parent` (a program under its tracer), or -1.
inline pid_t ChildOf(pid_t parent) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::string stat = ReadText(e.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) return static_cast<pid_t>(std::stoi(e.path().filename()));
    }
    return -1;
}

// A `dump`: the 64000 frame-buffer bytes, then the 768 DAC bytes.
struct Dump {
    std::vector<std::uint8_t> bytes;
    bool ok() const { return bytes.size() == 64000 + 768; }
    std::uint8_t Pixel(int x, int y) const { return bytes[y * 320 + x]; }
    std::uint8_t Dac(int index, int component) const { return bytes[64000 + 3 * index + component]; }
};

inline Dump ReadDump(const fs::path& file) { return {ReadBytes(file)}; }

// The tiles of the `board` line in the runner's messages (the last one), cell 1 first.
inline std::vector<int> LastBoard(const std::string& err) {
    std::vector<int> tiles;
    auto at = err.rfind("board:");
    if (at == std::string::npos) return tiles;
    std::istringstream in(err.substr(at + 6));
    for (int t; tiles.size() < 16 && in >> t;) tiles.push_back(t);
    return tiles;
}

}  // namespace e2e
