// platform/sdl/audio.cpp — the speaker on SDL audio: a 48 kHz mono square wave whose changes are
// queued with their sample numbers, so an effect's notes last exactly their milliseconds.
#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/sdl/parts.h"
#include "platform/sdl/quiet.h"

namespace platform::sdl::audio {

namespace {

constexpr int kBufferSamples = 480;              // 10 ms per callback
constexpr int kLatency = 2 * kBufferSamples;     // a change sounds this long after it is made

struct Change {
    std::int64_t sample;
    unsigned hertz;
};

constexpr std::int64_t kIdleNs = 2'000'000'000;  // silence this long closes the device

struct Speaker {
    bool available = false;      // a device could be opened at start
    SDL_AudioDeviceID device = 0;
    std::int64_t lastTone = 0;
    std::int64_t (*now)() = nullptr;
    SquareWave wave;
    Loudspeaker cone;           // its volume and filter chosen at start
    std::int64_t rendered = 0;  // samples handed to the device so far
    static constexpr int kQueue = 512;
    Change queue[kQueue];
    int head = 0, count = 0;
    std::int64_t anchorAt = 0, anchorSample = -1;
};
Speaker speaker;

struct Sound {
    int volume = 100;
    bool filter = true;
};
Sound sound;

void Render(void*, Uint8* stream, int bytes) {
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    int n = bytes / 2, done = 0;
    while (done < n) {
        while (speaker.count > 0 && speaker.queue[speaker.head].sample <= speaker.rendered + done) {
            Retune(speaker.wave, speaker.queue[speaker.head].hertz);
            speaker.head = (speaker.head + 1) % Speaker::kQueue;
            --speaker.count;
        }
        int until = n;
        if (speaker.count > 0)
            until = static_cast<int>(std::min<std::int64_t>(n, speaker.queue[speaker.head].sample -
                                                                   speaker.rendered));
        RenderWave(speaker.wave, out + done, until - done);
        done = until;
    }
    ThroughSpeaker(speaker.cone, out, n);
    speaker.rendered += n;
}

// Ties the emulated clock to the sample count again, but only while nothing sounds or waits,
// and only when the two clocks have drifted out of the window one latency gives.
void Anchor(std::int64_t at) {
    bool idle = speaker.count == 0 && !speaker.wave.on && speaker.wave.level == 0;
    std::int64_t lead = speaker.anchorSample < 0 ? -1
                        : SampleFor(at, speaker.anchorAt, speaker.anchorSample) - speaker.rendered;
    if (speaker.anchorSample >= 0 && (!idle || (lead >= kBufferSamples / 2 &&
                                                lead <= kLatency + kBufferSamples)))
        return;
    speaker.anchorAt = at;
    speaker.anchorSample = speaker.rendered + kLatency;
}

}  // namespace

std::int64_t SampleFor(std::int64_t at, std::int64_t anchorAt, std::int64_t anchorSample) {
    __int128 ns = at - anchorAt;  // 128 bits: no run is long enough to wrap it
    return anchorSample + static_cast<std::int64_t>((ns * kAudioRate + 500'000'000) / 1'000'000'000);
}

// Opens the device; the sample count starts again from 0 and the next tone re-anchors.
bool OpenDevice() {
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = Render;
    speaker.wave = SquareWave{};
    speaker.cone = Loudspeaker{sound.volume, sound.filter};
    speaker.rendered = 0;
    speaker.count = 0;
    speaker.anchorSample = -1;
    speaker.device = Quietly([&] { return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); });
    if (speaker.device) SDL_PauseAudioDevice(speaker.device, 0);
    return speaker.device != 0;
}

void SetSound(int volume, bool speakerFilter) { sound = {volume, speakerFilter}; }

bool Open(std::int64_t (*now)()) {
    speaker = Speaker{};
    speaker.now = now;
    bool ok = Quietly([] { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }) && OpenDevice();
    if (!ok) {
        std::fprintf(stderr, "tessarin: no sound device (%s); the speaker stays silent\n",
                     SDL_GetError());
        return false;
    }
    speaker.available = true;
    speaker.lastTone = now();
    return true;
}

void Idle(std::int64_t now) {
    if (!speaker.device || now - speaker.lastTone < kIdleNs) return;
    SDL_LockAudioDevice(speaker.device);
    bool silent = speaker.count == 0 && !speaker.wave.on && speaker.wave.level == 0;
    SDL_UnlockAudioDevice(speaker.device);
    if (!silent) return;
    SDL_CloseAudioDevice(speaker.device);
    speaker.device = 0;
}

bool Closed() { return speaker.available && !speaker.device; }

std::int64_t IdleDeadline() { return speaker.device ? speaker.lastTone + kIdleNs : INT64_MAX; }

void Tone(std::int64_t at, unsigned hertz) {
    if (!speaker.available) return;
    speaker.lastTone = at;
    if (!speaker.device && (hertz == 0 || !OpenDevice())) return;
    SDL_LockAudioDevice(speaker.device);
    Anchor(at);
    std::int64_t sample = SampleFor(at, speaker.anchorAt, speaker.anchorSample);
    if (sample < speaker.rendered) sample = speaker.rendered;  // late: at once
    if (speaker.count < Speaker::kQueue) {
        int slot = (speaker.head + speaker.count) % Speaker::kQueue;
        speaker.queue[slot] = {sample, hertz};
        ++speaker.count;
    }
    SDL_UnlockAudioDevice(speaker.device);
}

void Close() {
    if (speaker.device) SDL_CloseAudioDevice(speaker.device);
    speaker.device = 0;
}

}  // namespace platform::sdl::audio
