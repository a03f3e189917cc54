// platform/os/os.h — what the operating system gives the backends beside the DOS files: the
// process's start, quit signals, the clocks, and the DOS files' rules for the host's own files.
// The machine's own calls into the OS layer are declared where the machine needs them
// (platform.h's files, machine.h's QuitSignalled). POSIX and Windows each implement all of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// SIGTERM, SIGINT and SIGHUP become a quit request with exit code 0 (see RequestQuit). They are
// taken by a thread of their own, so no call of the game's is ever interrupted (the lock's
// retries keep their pauses); call it before the host starts threads of its own, which then
// leave them too.
void CatchQuitSignals();
// The same for a backend that never sleeps (the runner): the signals are only held pending,
// where the game's next wait for the player finds them; no thread watches, and none wakes.
void HoldQuitSignals();
// What wakes the backend's host wait when a signal comes (the desktop's event wait); null for
// none, which the backend sets before it shuts its host side down.
void SetQuitWaker(void (*wake)());
// From now on such a signal ends the program at once, as it would have without the thread, and
// a child it forks ends with it: for its very end, when nothing is left to save and a message
// box waits for the player.
void EndOnQuitSignals();

// What the program needs of its process before anything else (first thing in main): on
// Windows, binary standard streams, so a line ends as on Linux, and for the windowed program
// the console of the shell it was started from where it has none of its own.
void StartProcess();
double ProcessCpuSeconds();  // user and system time the process has used (--stats)
// A terminal (on Windows, a console) shows what the program writes: not so when it was started
// from a desktop's menu or by a double-click.
bool TerminalAttached();
const char* NullDevice();    // where output nobody reads goes: /dev/null, NUL

std::uint32_t HostTimeOfDay();  // the host's local time as the DOS clock gives it
// The host's monotonic clock in nanoseconds, and a sleep until a moment of it, to the
// microsecond where the host can (the event waits count in milliseconds).
std::int64_t MonotonicNs();
void SleepUntilMonotonic(std::int64_t ns);

// For files the host keeps for itself (the desktop's preferences), the rules the game's saves
// keep. A link is followed only when it is the player's or root's: "" for one of anybody
// else's, or one that leads nowhere; a name that is no link gives itself.
std::string FollowOwnLinks(std::string path);
// A lock file made or opened at `lockPath`, never through a link, and locked as a save locks
// its own (a record lock where the filesystem has no whole-file locks), waiting at most
// `waitMs` for another program's; a lock file removed meanwhile is taken again by its name.
// -1 and `why` when none could be had. ReleaseHostLock lets it go.
int TakeHostLock(const std::string& lockPath, unsigned waitMs, std::string& why);
void ReleaseHostLock(int lock);

// Where the host keeps a player's settings: $XDG_CONFIG_HOME, else ~/.config (absolute only);
// %APPDATA% on Windows. "" when nothing says.
std::string HostConfigHome();
// Where the host keeps what a program leaves of its runs: $XDG_STATE_HOME, else ~/.local/state
// (absolute only); %LOCALAPPDATA% on Windows. "" when nothing says.
std::string HostStateHome();
// Whose link `path` is: no link at all, the player's or root's own, or anybody else's.
enum class HostLink { kNone, kOwn, kOthers };
HostLink LinkOwner(const std::string& path);
// The whole of a plain file of at most `most` bytes, never waiting on a pipe; `why` says what
// kept it unread.
enum class HostRead { kRead, kMissing, kUnreadable };
HostRead ReadHostFile(const std::string& path, std::size_t most, std::string& text, std::string& why);
// The directories down to `file`'s made, the player's alone where they are new.
void MakeHostDirectories(const std::string& file);
// `text` written to a new file of a name no other has beside `target` (no link), flushed and
// renamed over it with the bits of the file it replaces, so a crash leaves the old file or the
// new, never half of one.
bool ReplaceHostFile(const std::string& target, const std::string& text, std::string& why);

}  // namespace platform
