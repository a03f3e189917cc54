// platform/sdl/audio.h — the speaker on SDL audio: tone changes stamped with the emulated clock,
// applied at their exact sample a fixed latency later.
#pragma once
#include <cstdint>

namespace platform::sdl::audio {

void SetSound(int volume, bool speakerFilter);  // before Open: 0..100, the small speaker's cone
// The speaker on the clock `now`. The sound system and its device are asked for at the first
// tone; when they cannot be had, one line on standard error, and the game runs silent.
void Open(std::int64_t (*now)());
void Tone(std::int64_t at, unsigned hertz);  // 0 = off; hertz as the PIT makes it
void Idle(std::int64_t now);  // after a while of silence the device is let go, so nothing wakes
bool Closed();  // not opened yet, or let go after silence: the next tone opens it, which takes a while
std::int64_t IdleDeadline();  // when Idle could let it go; kNever-like INT64_MAX when closed
void Close();

// The sample a tone change stamped `at` lands on, given the anchor that ties the two clocks.
std::int64_t SampleFor(std::int64_t at, std::int64_t anchorAt, std::int64_t anchorSample);

}  // namespace platform::sdl::audio
