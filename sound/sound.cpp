// sound/sound.cpp — the seven speaker tunes: read from their .snd files, played note by note
// while the caller waits.
#include "sound/sound.h"

#include "platform/platform.h"
#include "state/state.h"

namespace sound {

SoundEffect sound1, sound2, sound3, sound4, sound5, sound6, sound7;

namespace {

constexpr std::uint16_t kEffectBytes = 200;
static_assert(sizeof(SoundEffect) == kEffectBytes);

// Byte i of the file lands on byte i of the record as the PC laid it out: little-endian words.
void PutByte(SoundEffect& effect, int i, std::uint8_t byte) {
    Note& note = effect.notes[i / 4];
    std::uint16_t& word = (i % 4) < 2 ? note.frequency : note.duration;
    int shift = (i % 2) * 8;
    word = static_cast<std::uint16_t>((word & ~(0xFF << shift)) | (byte << shift));
}

}  // namespace

// Whatever the file holds, up to 200 bytes, replaces the start of the effect; the rest stays.
void LoadEffect(SoundEffect& effect, std::string_view name) {
    platform::FileHandle handle;
    if (!platform::OpenFile(name, handle)) return;
    std::uint8_t bytes[kEffectBytes];
    std::uint16_t done = 0;
    platform::ReadFile(handle, bytes, kEffectBytes, done);  // a short or failed read keeps `done`
    platform::CloseFile(handle);
    for (int i = 0; i < done && i < kEffectBytes; ++i) PutByte(effect, i, bytes[i]);
}

// With the sound off every note is a rest of its own length, so the timing never changes.
void PlayEffect(const SoundEffect& effect) {
    for (const Note& note : effect.notes) {
        if (note.frequency != 0 && state::settings.soundOn)
            platform::SpeakerTone(note.frequency);
        else
            platform::SpeakerOff();
        platform::WaitMs(note.duration);
    }
    platform::SpeakerOff();
}

}  // namespace sound
