// tests/e2e.h — end-to-end helpers: a fresh game directory with the generated data files, and
// the program run headless on a script there, its console, messages and speaker log captured.
#pragma once
#ifdef _WIN32
#include "platform/os/windows/win.h"  // <windows.h>, lean, without min and max
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
extern "C" char** environ;
#endif

namespace e2e {

namespace fs = std::filesystem;

#ifdef _WIN32
inline int Pid() { return static_cast<int>(GetCurrentProcessId()); }
#else
inline int Pid() { return static_cast<int>(::getpid()); }
#endif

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
                   ("tessarin_e2e_" + name + "_" + std::to_string(Pid()));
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
    double processMs = 0;  // from its start to its end, as its parent waits for it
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

#ifdef _WIN32
// One word of a command line as the C runtime splits it again: quoted, with the backslashes
// before a quote doubled.
inline std::wstring Quoted(const std::string& word) {
    std::wstring w = fs::path(word).wstring(), out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : w) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, L'\\');
    return out + L"\"";
}

// Runs `words` (the program first) in `dir` and waits at most `seconds` for it, its output in
// stdout.txt and stderr.txt there, nothing on its input; its environment is this one's with a
// home of the run's own (%LOCALAPPDATA% and %APPDATA% too, so no test touches the prefix's).
// Its exit code, 124 when it had to be stopped, -1 when it could not start.
inline int Spawn(const fs::path& dir, const std::vector<std::string>& words, unsigned seconds = 600) {
    fs::path home = fs::absolute(dir / "home");
    std::vector<std::wstring> ours = {L"HOME=" + home.wstring(), L"XDG_DATA_HOME=" + (home / ".local/share").wstring(),
                                      L"XDG_CONFIG_HOME=" + (home / ".config").wstring(),
                                      L"XDG_STATE_HOME=" + (home / ".local/state").wstring(),
                                      L"LOCALAPPDATA=" + (home / "AppData" / "Local").wstring(),
                                      L"APPDATA=" + (home / "AppData" / "Roaming").wstring()};
    std::wstring block;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* e = env; *e; e += std::wcslen(e) + 1) {
        bool replaced = false;
        for (const std::wstring& o : ours)
            replaced = replaced || _wcsnicmp(e, o.c_str(), o.find(L'=') + 1) == 0;
        if (!replaced) block.append(e).push_back(L'\0');
    }
    FreeEnvironmentStringsW(env);
    for (const std::wstring& o : ours) block.append(o).push_back(L'\0');
    block.push_back(L'\0');
    std::wstring line;
    for (const std::string& w : words) line += (line.empty() ? L"" : L" ") + Quoted(w);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    auto open = [&](const wchar_t* name, DWORD access, DWORD how) {
        return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    // Only these three handles go to the child: tests start programs from several threads,
    // and a file another thread has open just then must not live on in this one's child.
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
    si.StartupInfo.hStdOutput = open((fs::absolute(dir) / "stdout.txt").wstring().c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    si.StartupInfo.hStdError = open((fs::absolute(dir) / "stderr.txt").wstring().c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE inherited[] = {si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput, si.StartupInfo.hStdError};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributes(size);
    si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    bool listed = InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size) &&
                  UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                            sizeof inherited, nullptr, nullptr);
    PROCESS_INFORMATION pi{};
    int code = -1;
    // Wine now and then refuses to start a process while many start at once (an internal
    // error, 1359): nothing ran, so it is tried again. A console program (the runner) gets no
    // console of its own: one would outlive it a moment, holding the folder it was started in.
    bool started = false;
    for (int attempt = 0; listed && !started && attempt < 10; ++attempt) {
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT,
                                 block.data(), fs::absolute(dir).wstring().c_str(), &si.StartupInfo, &pi);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
        if (!started) Sleep(100);
    }
    if (started) {
        DWORD exit = 0;
        if (WaitForSingleObject(pi.hProcess, seconds * 1000) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 124);
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        GetExitCodeProcess(pi.hProcess, &exit);
        code = static_cast<int>(exit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {  // said where the test looks, as a shell would say it
        std::string why = "e2e: cannot start " + words[0] + ": Windows error " + std::to_string(GetLastError()) + "\n";
        DWORD n = 0;
        WriteFile(si.StartupInfo.hStdError, why.data(), static_cast<DWORD>(why.size()), &n, nullptr);
    }
    if (listed) DeleteProcThreadAttributeList(si.lpAttributeList);
    for (HANDLE h : inherited) CloseHandle(h);
    return code;
}
#else
// The environment of a run in `dir`: this one's, with a home of the run's own (see TemporaryHome).
inline std::vector<std::string> RunEnvironment(const fs::path& dir) {
    std::string home = (dir / "home").string();
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                                    "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_STATE_HOME=" + home + "/.local/state"};
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        bool ours = false;
        for (const char* name : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME="})
            ours = ours || v.rfind(name, 0) == 0;
        if (!ours) env.emplace_back(v);
    }
    return env;
}

// Runs `words` (the program first) in `dir`, straight, with no shell between, its output in
// stdout.txt and stderr.txt there; its exit code (128 + a signal), and its time from its start
// to its end as its parent waits for it in `ms`.
inline int Spawn(const fs::path& dir, std::vector<std::string> words, double& ms) {
    std::vector<std::string> env = RunEnvironment(dir);
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    auto start = std::chrono::steady_clock::now();
    int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    int code = -1;
    if (failed == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&files);
    return code;
}

#endif

// Runs tessarin-run in `dir` with `script`; `extra` (words apart by spaces) is added to its
// options. Started straight, with no shell between: a suite's games cost their game.
inline Run RunScript(const fs::path& dir, const std::string& script, const std::string& extra = "") {
    std::ofstream(dir / "script.txt") << script;
    Run r;
#ifdef _WIN32
    std::vector<std::string> words = {fs::absolute(fs::path(TESSARIN_BINARY_DIR) / "tessarin-run.exe").string(),
                                      "--script", "script.txt", "--speaker-log", "speaker.log"};
#else
    std::vector<std::string> words = {std::string(TESSARIN_BINARY_DIR) + "/tessarin-run", "--script",
                                      "script.txt", "--speaker-log", "speaker.log"};
#endif
    std::istringstream more(extra);
    for (std::string w; more >> w;) words.push_back(w);
#ifdef _WIN32
    r.exitCode = Spawn(dir, words);
#else
    r.exitCode = Spawn(dir, words, r.processMs);
#endif
    r.out = ReadText(dir / "stdout.txt");
    r.err = ReadText(dir / "stderr.txt");
    std::istringstream log(ReadText(dir / "speaker.log"));
    for (SpeakerChange c; log >> c.ms >> c.hertz;) r.speaker.push_back(c);
    return r;
}

#ifndef _WIN32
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

#endif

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

#ifndef _WIN32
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
#endif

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
