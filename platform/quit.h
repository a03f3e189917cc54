// platform/quit.h — the host asking the program to end: a signal, the window's close, a lost
// display. A request is only noted when it comes; the machine honours it where the game waits
// for the player, never inside a file sequence, so a save under way always completes first.
#pragma once

namespace platform {

// SIGTERM, SIGINT and SIGHUP become a quit request with exit code 0. They are taken by a
// thread of their own, so no call of the game's is ever interrupted (the lock's retries keep
// their pauses); call it before the host starts threads of its own, which then leave them too.
void CatchQuitSignals();
// What wakes the backend's host wait when a signal comes (the desktop's event wait); null for
// none, which the backend sets before it shuts its host side down.
void SetQuitWaker(void (*wake)());

// From the backend's own code: the window closed (code 0), the display went away (code 1 and
// a line for standard error). The higher code wins.
void RequestQuit(int code, const char* message);
bool QuitRequested();

// Where the game waits for the player (an input poll that blocks, a key read, hlt): a pending
// request ends the program here, the PC's own vectors back and the speaker off.
void HonourQuitRequest();

}  // namespace platform
