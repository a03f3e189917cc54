// platform/sdl/events.h — SDL's events into the PC, through the host layer's input calls: keys
// by their place with the text the layout types on them, the mouse over the picture, the
// window's own events; the window's close as a quit request.
#pragma once
#include <SDL.h>

namespace platform::sdl::events {

extern bool inputArrived;  // an event of the player's came since the wait cleared it

void Handle(const SDL_Event& e);
void HandleQueued();  // every event SDL's queue holds, without pumping it again
void Pump();          // one pump of the host's queue, then every event it brought
void Drain();         // the same when the host has something (on X, the connection said so)
void CloseRequested();  // the window's close, or a signal: the game ends at its next wait

}  // namespace platform::sdl::events
