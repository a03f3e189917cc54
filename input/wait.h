// input/wait.h — the wait for any key or mouse button that the title, About, end-of-puzzle and
// high-score screens share.
#pragma once

namespace input {

// Waits for a key or a button, drawing one RandomBelow(16) before every poll when stirRandom
// is set; then reads away every waiting key and waits until both buttons are up.
void WaitAnyInput(bool stirRandom);

}  // namespace input
