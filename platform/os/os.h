// platform/os/os.h — what the operating system gives the backends beside the DOS files: quit
// signals, the time of day, and the DOS files' rules for the host's own files. The machine's own calls into the OS layer are declared where
// the machine needs them (platform.h's files, machine.h's QuitSignalled).
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// SIGTERM, SIGINT and SIGHUP become a quit request with exit code 0 (see RequestQuit). They are
// taken by a thread of their own, so no call of the game's is ever interrupted (the lock's
// retries keep their pauses); call it before the host starts threads of its own, which then
// leave them too.
void CatchQuitSignals();
// What wakes the backend's host wait when a signal comes (the desktop's event wait); null for
// none, which the backend sets before it shuts its host side down.
void SetQuitWaker(void (*wake)());
// From now on such a signal ends the program at once, as it would have without the thread, and
// a child it forks ends with it: for its very end, when nothing is left to save and a message
// box waits for the player.
void EndOnQuitSignals();

std::uint32_t HostTimeOfDay();  // the host's local time as the DOS clock gives it

// For files the host keeps for itself (the desktop's preferences), the rules the game's saves
// keep. A link is followed only when it is the player's or root's: "" for one of anybody
// else's, or one that leads nowhere; a name that is no link gives itself.
std::string FollowOwnLinks(std::string path);
// A lock file made or opened at `lockPath`, never through a link, and locked as a save locks
// its own (a record lock where the filesystem has no whole-file locks), waiting at most
// `waitMs` for another program's; a lock file removed meanwhile is taken again by its name.
// -1 and `why` when none could be had. Closing the descriptor lets it go.
int TakeHostLock(const std::string& lockPath, unsigned waitMs, std::string& why);

}  // namespace platform
