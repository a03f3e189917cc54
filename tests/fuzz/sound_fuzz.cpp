// tests/fuzz/sound_fuzz.cpp — any bytes as a .snd file: the leading bytes replace the
// effect's, the rest stay, and the effect plays to a silent speaker.
#include <cstring>

#include "fuzz_file.h"
#include "state/state.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("fuzz.snd", data, size);
    platform::headless::Install();
    sound::SoundEffect effect, before;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&effect);
    for (int i = 0; i < 200; ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + 7);
    std::memcpy(&before, &effect, sizeof effect);
    sound::LoadEffect(effect, "fuzz.snd");
    std::size_t read = size < 200 ? size : 200;
    fuzz::Expect(std::memcmp(bytes, data, read) == 0, "the file's leading bytes");
    fuzz::Expect(std::memcmp(bytes + read, reinterpret_cast<std::uint8_t*>(&before) + read,
                             200 - read) == 0,
                 "the notes past the file's end as they were");
    state::settings.soundOn = size % 2;
    sound::PlayEffect(effect);
    const auto& log = platform::headless::speakerLog;
    fuzz::Expect(log.empty() || log.back().hertz == 0, "the speaker silent after the effect");
    return 0;
}
