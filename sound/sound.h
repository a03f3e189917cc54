// sound/sound.h — the seven speaker tunes, each 50 notes read from a .snd file.
#pragma once
#include <cstdint>
#include <string_view>

namespace sound {

struct Note {
    std::uint16_t frequency;  // hertz; 0 is a rest
    std::uint16_t duration;   // milliseconds
};
struct SoundEffect {
    Note notes[50];  // the .snd file's 200 bytes, little-endian
};

extern SoundEffect sound1, sound2, sound3, sound4, sound5, sound6, sound7;

void LoadEffect(SoundEffect& effect, std::string_view name);  // what cannot be read stays as it was
void PlayEffect(const SoundEffect& effect);  // returns when the last note has ended; silent if sound is off

}  // namespace sound
