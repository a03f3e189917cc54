// platform/sdl/session.cpp — Windows' WM_QUERYENDSESSION and WM_ENDSESSION, through SDL's
// message hook. They arrive on the game's thread, inside SDL's event pump, so the game cannot be
// waited for there: the query asks it to end at its next wait for the player, and the session's
// end, after which Windows may stop the process at any moment, ends it on the spot unless a DOS
// file is open (the events are not pumped while one is, so that comes after a save, not in it).
#include "platform/sdl/session.h"

#include <SDL.h>

#include "platform/machine.h"

namespace platform::sdl::session {

#ifdef _WIN32

namespace {

constexpr unsigned kQueryEndSession = 0x0011, kEndSession = 0x0016;  // WM_QUERYENDSESSION, WM_ENDSESSION

void SDLCALL OnMessage(void*, void*, unsigned int message, Uint64 wParam, Sint64) {
    if (message == kQueryEndSession) RequestQuit(0, nullptr);
    if (message != kEndSession || wParam == 0) return;  // wParam 0: the end was called off
    RequestQuit(0, nullptr);
    if (!FilesOpen()) HonourQuitRequest();
}

}  // namespace

void CatchSessionEnd() { SDL_SetWindowsMessageHook(OnMessage, nullptr); }

#else

void CatchSessionEnd() {}

#endif

}  // namespace platform::sdl::session
