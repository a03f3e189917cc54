// input/wait.h — the wait for any key or mouse button that the title, About, end-of-puzzle and
// high-score screens share, and the generator's stirring while it waits.
#pragma once

namespace input {

// Waits for a key or a button; then reads away every waiting key and waits until both buttons
// are up. With stirRandom it draws one RandomBelow(16) before its first test and one at every
// poll a PC polling without pause would make, counted by the PC's clock (one every 1024 timer
// clocks, about 1165 a second), however often this PC really polled or slept.
void WaitAnyInput(bool stirRandom);

// The timer hook's first step: the draws a stirring wait owes up to this tick, so that what the
// tick draws itself (the cover's pulse) keeps its place in the one sequence. Under the cover
// the wait stands still and owes nothing.
void StirToTick();
// The cover, as it goes: the time it stood over the wait owes nothing.
void SkipStirring();

}  // namespace input
