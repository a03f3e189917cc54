// rng/random.h — the program's one pseudo-random generator, shared by the shuffle, the waits
// that stir it and the cover screen's pulse.
#pragma once
#include <cstdint>

namespace rng {

int RandomBelow(int n);  // uniform in 0..n-1, without modulo bias
void SeedRandom();       // from the time of day; the only seeding, on the title screen
// `count` draws of RandomBelow(16), the values dropped, as a stirring wait makes them. Each is
// one step of the generator, so the run is one jump, as quick for a million as for one.
void DropDraws16(std::uint64_t count);

// Tests replace the generator with a scripted sequence; nullptr puts it back.
using RandomSource = int (*)(int n);
void SetRandomSource(RandomSource source);
void SetRandomState(std::uint64_t state);  // the unseeded start, for tests

}  // namespace rng
