// platform/sdl/audio.cpp — the speaker on SDL audio: a 48 kHz mono square wave whose changes are
// queued with their sample numbers, so an effect's notes last exactly their milliseconds. The
// device is opened at the first tone, and its thread sleeps while nothing sounds.
#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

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
    bool tried = false;          // the sound system was asked for, at the first tone
    bool available = false;      // and a device could be opened then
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
    // The thread's rest: the queue and the wave are the two threads' under `guard` (never SDL's
    // device lock, which the thread holds while it sleeps in the callback).
    std::mutex guard;
    std::condition_variable toneCame;
    bool mayRest = false;   // SDL's own thread calls back (not a sound server's: never stall that)
    bool closing = false;   // the device is being closed: no more rest
};
Speaker speaker;

struct Sound {
    int volume = 100;
    bool filter = true;
};
Sound sound;

// Nothing queued, the wave at rest and the cone still: what follows is silence.
bool Silent() {
    return speaker.count == 0 && !speaker.wave.on && speaker.wave.level == 0 && ConeStill(speaker.cone);
}

void Render(void*, Uint8* stream, int bytes) {
    std::unique_lock<std::mutex> lock(speaker.guard);
    // In silence the thread sleeps here until a tone comes: it wakes for no buffer of nothing.
    // The device plays nothing meanwhile, so the sample count stands still, and the next tone
    // ties the clocks again (Anchor).
    while (speaker.mayRest && !speaker.closing && Silent()) speaker.toneCame.wait(lock);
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

namespace {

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
    // A driver that calls back from a sound server's thread (PipeWire's) must never be held up.
    const char* driver = SDL_GetCurrentAudioDriver();
    speaker.mayRest = driver && std::strcmp(driver, "pipewire") != 0;
    if (speaker.device) SDL_PauseAudioDevice(speaker.device, 0);
    return speaker.device != 0;
}

// The sound system and a device, at the first tone: nothing at start-up waits for them.
bool FirstOpen() {
    speaker.tried = true;
    bool ok = Quietly([] { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }) && OpenDevice();
    if (!ok) {
        std::fprintf(stderr, "tessarin: no sound device (%s); the speaker stays silent\n",
                     SDL_GetError());
        return false;
    }
    speaker.available = true;
    return true;
}

void CloseDevice() {
    {
        std::lock_guard<std::mutex> lock(speaker.guard);
        speaker.closing = true;  // a thread at rest goes on, and SDL can take its lock
    }
    speaker.toneCame.notify_one();
    SDL_CloseAudioDevice(speaker.device);
    speaker.device = 0;
    std::lock_guard<std::mutex> lock(speaker.guard);
    speaker.closing = false;
}

}  // namespace

void SetSound(int volume, bool speakerFilter) { sound = {volume, speakerFilter}; }

void Open(std::int64_t (*now)()) {
    speaker.tried = speaker.available = false;
    speaker.device = 0;
    speaker.now = now;
    speaker.lastTone = now();
}

void Idle(std::int64_t now) {
    if (!speaker.device || now - speaker.lastTone < kIdleNs) return;
    bool silent;
    {
        std::lock_guard<std::mutex> lock(speaker.guard);
        silent = Silent();
    }
    if (silent) CloseDevice();
}

bool Closed() { return !speaker.tried || (speaker.available && !speaker.device); }

std::int64_t IdleDeadline() { return speaker.device ? speaker.lastTone + kIdleNs : INT64_MAX; }

void Tone(std::int64_t at, unsigned hertz) {
    if (!speaker.tried && (hertz == 0 || !FirstOpen())) return;
    if (!speaker.available) return;
    speaker.lastTone = at;
    if (!speaker.device && (hertz == 0 || !OpenDevice())) return;
    std::unique_lock<std::mutex> lock(speaker.guard);
    Anchor(at);
    std::int64_t sample = SampleFor(at, speaker.anchorAt, speaker.anchorSample);
    if (sample < speaker.rendered) sample = speaker.rendered;  // late: at once
    if (speaker.count < Speaker::kQueue) {
        int slot = (speaker.head + speaker.count) % Speaker::kQueue;
        speaker.queue[slot] = {sample, hertz};
        ++speaker.count;
    }
    lock.unlock();
    speaker.toneCame.notify_one();
}

void Close() {
    if (speaker.device) CloseDevice();
}

}  // namespace platform::sdl::audio
