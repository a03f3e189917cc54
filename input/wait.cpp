// input/wait.cpp — the shared wait for any input: it consumes what it waited for, so the
// screen that follows starts with an empty keyboard queue and both buttons up.
#include "input/wait.h"

#include "input/mouse.h"
#include "platform/platform.h"
#include "rng/random.h"

namespace input {

void WaitAnyInput(bool stirRandom) {
    do {
        if (stirRandom) rng::RandomBelow(16);
    } while (!platform::KeyAvailable() && !LeftButtonDown() && !RightButtonDown());
    while (platform::KeyAvailable()) platform::ReadKeyByte();
    while (LeftButtonDown() || RightButtonDown()) {
    }
}

}  // namespace input
