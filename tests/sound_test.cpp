// tests/sound_test.cpp — the speaker tunes: what the speaker does note by note and when,
// silence with the same timing, and what a .snd file of any length puts into an effect.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/state.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "sound/sound.h"

using platform::headless::speakerLog;

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSlack = 300'000;  // the platform calls' own cost, well under a millisecond

unsigned Pit(unsigned f) {  // the tone the timer really makes for f
    // The integer division drops the fraction, so the divisor is a whole number and the tone
    // differs slightly from f. The next line divides back and rounds to the nearest hertz. f must
    // not be 0, so the tests write silence as a literal 0.
    unsigned divisor = platform::kPitHz / f;
    return (platform::kPitHz + divisor / 2) / divisor;
}

// Notes past the given list stay 0/0, and such notes take no time and make no sound. The list is
// copied without a bounds check, so it may hold at most the effect's 50 notes.
sound::SoundEffect Effect(std::vector<sound::Note> notes) {
    sound::SoundEffect e{};
    for (std::size_t k = 0; k < notes.size(); ++k) e.notes[k] = notes[k];
    return e;
}

// A moment when the speaker changes, in milliseconds from the start passed to ExpectLog; 0 hertz
// means silence.
struct Change {
    std::int64_t atMs;
    unsigned hertz;
};

// How long the effect held the caller.
std::int64_t Play(const sound::SoundEffect& e) {
    std::int64_t start = platform::headless::Now();
    sound::PlayEffect(e);
    return platform::headless::Now() - start;
}

void ExpectLog(std::int64_t start, const std::vector<Change>& want) {
    // A wrong count returns from this helper at once, which keeps the loop from indexing past the
    // end of the log. The calling test itself goes on.
    ASSERT_EQ(speakerLog.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(speakerLog[i].hertz, want[i].hertz) << "change " << i;
        EXPECT_NEAR(speakerLog[i].atNs - start, want[i].atMs * kMs, kSlack) << "change " << i;
    }
}

// Each test runs inside its own temporary directory, so the relative names given to Write and
// LoadEffect meet in the same place.
class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Install();
        state::settings.soundOn = 1;
        namespace fs = std::filesystem;
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("tessarin-sound-" + std::to_string(std::rand()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // std::rand is never seeded here, so a name can repeat from run to run. create_directory
        // returns false for a directory that already exists, so any leftover has to go first.
        fs::remove_all(dir);
        ASSERT_TRUE(fs::create_directory(dir));
        fs::current_path(dir);
    }
    void TearDown() override {
        // Step out of the directory before deleting it, because some systems refuse to remove the
        // current directory.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
        state::settings.soundOn = 1;
    }
    void Write(const char* name, const std::vector<std::uint8_t>& bytes) {
        // Binary mode keeps a 0x0A byte from being expanded on Windows. The temporary stream
        // closes at the end of this statement, so the file is complete before LoadEffect opens it.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::path dir, old;
};

// Holds a rest and two sounding notes in direct succession; the durations add up to 100 + 50 + 30
// + 20 = 200 ms.
const sound::SoundEffect kTune = Effect({{440, 100}, {0, 50}, {880, 30}, {660, 20}});

TEST_F(Sound, TuneSoundsEachNoteForItsDurationAndEndsSilent) {
    std::int64_t start = platform::headless::Now();
    std::int64_t took = Play(kTune);
    EXPECT_NEAR(took, 200 * kMs, kSlack);
    // The rest shows as a 0 at 100 ms, while 660 follows 880 with no silence between them. The 46
    // zero notes after the tune add neither time nor entries.
    ExpectLog(start, {{0, Pit(440)}, {100, 0}, {150, Pit(880)}, {180, Pit(660)}, {200, 0}});
    EXPECT_EQ(platform::machine.speakerHz, 0u);
}

TEST_F(Sound, AllZeroEffectPlaysNothingAndTakesNoTime) {
    EXPECT_LT(Play(sound::SoundEffect{}), kSlack);
    EXPECT_TRUE(speakerLog.empty());
}

TEST_F(Sound, SoundOffIsSilentAndTakesExactlyAsLong) {
    std::int64_t on = Play(kTune);
    // The first run filled the log, so it is emptied to let the last check see the muted run
    // alone.
    speakerLog.clear();
    state::settings.soundOn = 0;
    std::int64_t off = Play(kTune);
    // No slack here: muted notes must take the same time on the headless clock to the nanosecond.
    EXPECT_EQ(off, on);
    EXPECT_TRUE(speakerLog.empty());
}

// The setting is read at every note: switched off during the first note, the rest is silent.
TEST_F(Sound, SoundOffTakesEffectAtTheNextNote) {
    // Runs during a note's wait, when the 440 Hz tone has already started. Returning the deadline
    // lets the wait last its full length, hence the silence at 10 ms.
    platform::headless::SetWaitHook([](std::int64_t, std::int64_t deadline, bool) {
        state::settings.soundOn = 0;
        return deadline;
    });
    std::int64_t start = platform::headless::Now();
    Play(Effect({{440, 10}, {880, 10}}));
    ExpectLog(start, {{0, Pit(440)}, {10, 0}});
}

// A frequency the speaker ignores leaves it as it was, sounding or silent.
TEST_F(Sound, FrequenciesUpTo18LeaveTheSpeakerAsItWas) {
    for (std::uint16_t f : {1, 18}) {
        // Installing again empties the log; otherwise the second frequency would find the first
        // one's entries too.
        platform::headless::Install();
        std::int64_t start = platform::headless::Now();
        // The 1000 Hz tone sounds on through the first f, from 10 to 30 ms, until the 0 stops it.
        // The second f, from 40 to 60 ms, leaves the silence alone, so only two changes are
        // logged.
        EXPECT_NEAR(Play(Effect({{1000, 10}, {f, 20}, {0, 10}, {f, 20}})), 60 * kMs, kSlack);
        ExpectLog(start, {{0, Pit(1000)}, {30, 0}});
    }
}

// A note with a frequency but no duration still reaches the speaker and doesn't end the effect:
// both tones are logged at 0 ms.
TEST_F(Sound, ZeroDurationNoteIsRetunedAndPassedAtOnce) {
    std::int64_t start = platform::headless::Now();
    Play(Effect({{1000, 0}, {2000, 10}}));
    ExpectLog(start, {{0, Pit(1000)}, {0, Pit(2000)}, {10, 0}});
}

TEST_F(Sound, FileBytesAreLittleEndianNotes) {
    // Fifty notes of four bytes: frequency low and high, then duration low and high. 0xB8 + 0x01 *
    // 256 is 184 + 256 = 440.
    std::vector<std::uint8_t> bytes(200, 0);
    bytes[0] = 0xB8, bytes[1] = 0x01, bytes[2] = 0x64;  // 440 Hz for 100 ms
    // Bytes 196 to 199 are the last note, index 49. A duration of 0xFFFF also shows that the value
    // is read as unsigned.
    bytes[196] = 0x34, bytes[197] = 0x12, bytes[198] = 0xFF, bytes[199] = 0xFF;
    Write("tune.snd", bytes);
    sound::SoundEffect e = Effect({{5, 5}});
    sound::LoadEffect(e, "tune.snd");
    EXPECT_EQ(e.notes[0].frequency, 440);
    EXPECT_EQ(e.notes[0].duration, 100);
    EXPECT_EQ(e.notes[49].frequency, 0x1234);
    EXPECT_EQ(e.notes[49].duration, 0xFFFF);
}

// The first min(size, 200) bytes of the file replace the effect's; the rest keeps what it held.
TEST_F(Sound, FileOfAnyLengthReplacesOnlyTheBytesItHolds) {
    // 3 ends inside the first note's duration, 101 one byte into the 26th note, and 300 runs past
    // the effect's 200 bytes.
    for (std::size_t size : {0u, 3u, 100u, 101u, 200u, 300u}) {
        std::vector<std::uint8_t> file(size);
        for (std::size_t i = 0; i < size; ++i) file[i] = std::uint8_t(i * 7 + 3);
        Write("tune.snd", file);
        sound::SoundEffect e;
        // A byte-by-byte model of the effect, built with shifts so that it doesn't depend on the
        // host's byte order. With size 3, the first duration 0xB000 gets only its low byte from
        // the file, 2 * 7 + 3 = 0x11, and becomes 0xB011.
        std::uint8_t held[200];
        for (int k = 0; k < 50; ++k) e.notes[k] = {std::uint16_t(0xA000 + k), std::uint16_t(0xB000 + k)};
        for (int i = 0; i < 200; ++i) {
            const sound::Note& n = e.notes[i / 4];
            std::uint16_t w = i % 4 < 2 ? n.frequency : n.duration;
            held[i] = std::uint8_t(w >> (i % 2 * 8));
        }
        for (std::size_t i = 0; i < size && i < 200; ++i) held[i] = file[i];
        sound::LoadEffect(e, "tune.snd");
        for (int k = 0; k < 50; ++k) {
            EXPECT_EQ(e.notes[k].frequency, held[4 * k] | held[4 * k + 1] << 8) << size << " " << k;
            EXPECT_EQ(e.notes[k].duration, held[4 * k + 2] | held[4 * k + 3] << 8) << size << " " << k;
        }
    }
}

// Zeros in the file are data like any other: they overwrite the first 25 notes, while the 500/7
// fill shows where loading stopped.
TEST_F(Sound, HundredByteFileChangesNotes1To25Only) {
    Write("short.snd", std::vector<std::uint8_t>(100, 0));
    sound::SoundEffect e = Effect({});
    for (auto& n : e.notes) n = {500, 7};
    sound::LoadEffect(e, "short.snd");
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(e.notes[k].frequency, k < 25 ? 0 : 500) << k;
        EXPECT_EQ(e.notes[k].duration, k < 25 ? 0 : 7) << k;
    }
}

TEST_F(Sound, MissingFileOrDirectoryLeavesTheEffect) {
    // Some systems let a directory be opened like a file and fail only at the read, so this case
    // differs from a missing file.
    ASSERT_TRUE(std::filesystem::create_directory("folder.snd"));
    for (const char* name : {"absent.snd", "folder.snd", ""}) {
        sound::SoundEffect e = kTune;
        sound::LoadEffect(e, name);
        EXPECT_EQ(std::memcmp(&e, &kTune, sizeof e), 0) << name;
    }
}

}  // namespace
