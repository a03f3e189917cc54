// platform/speaker.cpp — the PC speaker on channel 2 of the timer: a tone as the PIT makes it
// from its divisor, or silence; each change goes to the backend with its emulated time.
#include "platform/machine.h"

namespace platform {

void SpeakerTone(unsigned hertz) {
    EnterCall();
    if (hertz <= 18) return;
    unsigned divisor = kPitHz / hertz;
    unsigned exact = (kPitHz + divisor / 2) / divisor;  // what the PIT really sounds, rounded
    if (exact == machine.speakerHz) return;
    machine.speakerHz = exact;
    if (backend.speaker) backend.speaker(backend.now(), exact);
}

void SpeakerOff() {
    EnterCall();
    if (machine.speakerHz == 0) return;
    machine.speakerHz = 0;
    if (backend.speaker) backend.speaker(backend.now(), 0);
}

}  // namespace platform
