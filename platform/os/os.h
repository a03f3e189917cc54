// platform/os/os.h — what the operating system gives the backends beside the DOS files: quit
// signals, and the time of day. The machine's own calls into the OS layer are declared where
// the machine needs them (platform.h's files, machine.h's QuitSignalled).
#pragma once
#include <cstdint>

namespace platform {

// SIGTERM, SIGINT and SIGHUP become a quit request with exit code 0 (see RequestQuit). They are
// taken by a thread of their own, so no call of the game's is ever interrupted (the lock's
// retries keep their pauses); call it before the host starts threads of its own, which then
// leave them too.
void CatchQuitSignals();
// What wakes the backend's host wait when a signal comes (the desktop's event wait); null for
// none, which the backend sets before it shuts its host side down.
void SetQuitWaker(void (*wake)());

std::uint32_t HostTimeOfDay();  // the host's local time as the DOS clock gives it

}  // namespace platform
