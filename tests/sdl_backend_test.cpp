// tests/sdl_backend_test.cpp — the desktop backend's pieces that need no display: the picture
// rectangle and mouse mapping, the host's key positions as set-1 codes, the speaker's square
// wave and its timing, and the --stats figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/parts.h"
#include "platform/sdl/stats.h"

#include <SDL.h>
#include <cstring>

using namespace platform;
using namespace platform::sdl;

// ---- Picture ------------------------------------------------------------------------------

TEST(SdlPicture, RectangleIsFourToThreeCentredAndLetterboxed) {
    struct Case {
        int outW, outH;
        bool square, integer;
        Rect want;
    } cases[] = {
        {960, 720, false, false, {0, 0, 960, 720}},
        {1920, 1080, false, false, {240, 0, 1440, 1080}},  // pillars left and right
        {800, 800, false, false, {0, 100, 800, 600}},      // bars above and below
        {1920, 1080, false, true, {320, 40, 1280, 1000}},  // blocks of 4 x 5
        {1920, 1080, true, false, {96, 0, 1728, 1080}},    // 16:10
        {1000, 700, true, true, {20, 50, 960, 600}},    // 3 x 320x200
        {300, 200, false, true, {16, 0, 267, 200}},        // too small for a whole factor: fit
    };
    for (const Case& c : cases) {
        Rect r = PictureRect(c.outW, c.outH, c.square, c.integer);
        EXPECT_EQ(r.x, c.want.x) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.y, c.want.y) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.w, c.want.w) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.h, c.want.h) << c.outW << "x" << c.outH;
    }
}

// Equal pixels: the largest picture whose pixel shape lies near the CRT's 1.2, else the nearest.
TEST(SdlPicture, IntegerScalingMakesEveryGamePixelOneWholeBlock) {
    struct Case {
        int outW, outH;
        bool square;
        int a, b;
    } cases[] = {
        {960, 720, false, 3, 3},     // no shape in 1.08..1.32 fits: 1.0 is nearest
        {1280, 960, false, 3, 4},    // 1.33, just outside the band, is nearer than 1.0
        {1600, 1200, false, 5, 6},   // exactly 4:3
        {1920, 1080, false, 4, 5},
        {3840, 2160, false, 9, 10},  // 1.11 makes a larger picture than 8 x 10's 1.25
        {2560, 1440, false, 6, 7},   // 1.17
        {640, 400, false, 2, 2},
        {320, 200, false, 1, 1},
        {1920, 1080, true, 5, 5},
        {1000, 700, true, 3, 3},
        {319, 1000, false, 0, 0},    // not even one game pixel a pixel
        {1000, 199, true, 0, 0},
        {1 << 30, 1 << 30, false, 59, 64},  // the search stays bounded: 64 rows at most
    };
    for (const Case& c : cases) {
        BlockSize k = PixelBlock(c.outW, c.outH, c.square);
        EXPECT_EQ(k.a, c.a) << c.outW << "x" << c.outH;
        EXPECT_EQ(k.b, c.b) << c.outW << "x" << c.outH;
        if (k.a == 0) continue;
        Rect r = PictureRect(c.outW, c.outH, c.square, true);
        EXPECT_EQ(r.w, 320 * k.a);
        EXPECT_EQ(r.h, 200 * k.b);
        int gx, gy;  // the pointer's mapping is the blocks' own: output pixel 3a-1 is game pixel 2
        OutputToGame(r, r.x + 3.0 * k.a - 0.5, r.y + 2.0 * k.b + 0.5, gx, gy);
        EXPECT_EQ(gx, 2);
        EXPECT_EQ(gy, 2);
    }
}

TEST(SdlPicture, OutputPointsMapToGamePixelsByFloorThenClamp) {
    Rect r = PictureRect(1920, 1080, false, false);  // x 240..1679, game pixel 4.5 x 5.4
    struct Case {
        double ox, oy;
        int gx, gy;
    } cases[] = {
        {240.0, 0.0, 0, 0},          {244.4, 5.3, 0, 0},     {244.6, 5.5, 1, 1},
        {1679.9, 1079.9, 319, 199},  {10.0, -50.0, 0, 0},    {1900.0, 2000.0, 319, 199},
        {240 + 4.5 * 160 + 0.1, 540.1, 160, 100},
    };
    for (const Case& c : cases) {
        int gx = -1, gy = -1;
        OutputToGame(r, c.ox, c.oy, gx, gy);
        EXPECT_EQ(gx, c.gx) << c.ox;
        EXPECT_EQ(gy, c.gy) << c.oy;
    }
}

TEST(SdlPicture, UpscaleFactorIsTheSmallestWholeOneReachingTheRectangle) {
    EXPECT_EQ(UpscaleFactor(960, 320), 3);
    EXPECT_EQ(UpscaleFactor(720, 200), 4);  // rows of 3.6: blown up to 4, scaled down evenly
    EXPECT_EQ(UpscaleFactor(200, 320), 1);
    EXPECT_EQ(UpscaleFactor(1080, 200), 6);
}

// ---- Speaker ------------------------------------------------------------------------------

namespace {

// Half-periods between sign changes, in samples, after the ramp.
std::vector<int> Crossings(const std::vector<std::int16_t>& s, int from) {
    std::vector<int> at;
    for (std::size_t i = from + 1; i < s.size(); ++i)
        if ((s[i - 1] > 0) != (s[i] > 0) && s[i] != 0 && s[i - 1] != 0) at.push_back(static_cast<int>(i));
    return at;
}

}  // namespace

TEST(SdlSpeaker, SquareWaveHasThePitsFrequency) {
    for (unsigned hz : {440u, 1000u, 3000u, 100u}) {
        SquareWave w;
        Retune(w, hz);
        std::vector<std::int16_t> s(kAudioRate);
        RenderWave(w, s.data(), static_cast<int>(s.size()));
        std::vector<int> c = Crossings(s, kRampSamples);
        double pit = static_cast<double>(kPitHz) / DivisorFor(hz);
        double measured = (c.size() - 1) / 2.0 * kAudioRate / (c.back() - c.front());
        EXPECT_NEAR(measured, pit, pit * 0.002) << hz;
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), kAmplitude);
    }
}

TEST(SdlSpeaker, RampsAtOnAndOffAndKeepsThePhaseAcrossRetunes) {
    SquareWave w;
    Retune(w, 500);
    std::vector<std::int16_t> s(2000);
    RenderWave(w, s.data(), 1000);
    EXPECT_LT(std::abs(s[0]), kAmplitude / 10);  // no step at the start
    EXPECT_EQ(std::abs(s[kRampSamples + 5]), kAmplitude);
    std::uint64_t before = w.phase;
    std::uint32_t oldDivisor = w.divisor;
    Retune(w, 1000);
    EXPECT_EQ(w.phase, before * w.divisor / oldDivisor) << "the same place in the cycle";
    EXPECT_EQ(w.level, kRampSamples) << "a retune does not ramp";
    Retune(w, 0);
    RenderWave(w, s.data() + 1000, 1000);
    for (int i = 1000; i < 1000 + kRampSamples; ++i) EXPECT_LE(std::abs(s[i]), kAmplitude);
    EXPECT_LT(std::abs(s[1000 + kRampSamples - 2]), kAmplitude / 10);  // ramped down
    for (int i = 1000 + kRampSamples; i < 2000; ++i) EXPECT_EQ(s[i], 0);
}

namespace {

// A note of `hertz` for `onSamples`, then silence, through the loudspeaker.
std::vector<std::int16_t> Heard(Loudspeaker speaker, unsigned hertz, int onSamples, int total) {
    SquareWave w;
    Retune(w, hertz);
    std::vector<std::int16_t> s(total);
    RenderWave(w, s.data(), onSamples);
    Retune(w, 0);
    RenderWave(w, s.data() + onSamples, total - onSamples);
    ThroughSpeaker(speaker, s.data(), total);
    return s;
}

int Peak(const std::vector<std::int16_t>& s) {
    int peak = 0;
    for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

}  // namespace

TEST(SdlSpeaker, VolumeIsAShareOfTheRawWavesAmplitude) {
    EXPECT_EQ(Peak(Heard({100, false}, 440, 4800, 9600)), kAmplitude);
    EXPECT_EQ(Peak(Heard({50, false}, 440, 4800, 9600)), kAmplitude / 2);
    EXPECT_EQ(Peak(Heard({0, false}, 440, 4800, 9600)), 0);
    EXPECT_EQ(Peak(Heard({0, true}, 440, 4800, 9600)), 0);
    std::vector<std::int16_t> full = Heard({100, false}, 440, 4800, 9600);
    std::vector<std::int16_t> half = Heard({50, false}, 440, 4800, 9600);
    for (std::size_t i = 0; i < full.size(); ++i) ASSERT_EQ(half[i], full[i] / 2) << i;
}

// The small speaker softens the edges and lets no plateau stand, but the note still starts on
// its sample and is silent again a few milliseconds after its end: no tone moves.
TEST(SdlSpeaker, TheSmallSpeakerSoftensTheWaveButMovesNoNote) {
    std::vector<std::int16_t> raw = Heard({100, false}, 440, 4800, 9600);
    std::vector<std::int16_t> soft = Heard({100, true}, 440, 4800, 9600);
    auto steepest = [](const std::vector<std::int16_t>& s) {
        int most = 0;
        for (std::size_t i = 1; i < s.size(); ++i) most = std::max(most, std::abs(s[i] - s[i - 1]));
        return most;
    };
    EXPECT_EQ(steepest(raw), 2 * kAmplitude);
    EXPECT_LT(steepest(soft), kAmplitude);  // the edges take several samples
    EXPECT_GT(Peak(soft), kAmplitude * 8 / 10);  // about as loud
    EXPECT_LT(Peak(soft), 32767);
    auto first = [](const std::vector<std::int16_t>& s) {
        return std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }) - s.begin();
    };
    EXPECT_EQ(first(soft), first(raw)) << "it starts with the note";
    int lastSound = 0;
    for (int i = 0; i < 9600; ++i)
        if (soft[i] != 0) lastSound = i;
    EXPECT_GT(lastSound, 4800);
    EXPECT_LT(lastSound, 4800 + 48 * 20) << "silent within 20 ms of the note's end";

    std::vector<std::int16_t> low = Heard({100, true}, 20, 48000, 48000);  // 20 Hz: 1200-sample halves
    EXPECT_LT(std::abs(low[1199]), Peak(low) / 5) << "the cone lets no bass plateau stand";
}

TEST(SdlSpeaker, ChangesLandOnTheSampleOfTheirEmulatedTime) {
    // A 100 ms note starting 5 ms after the anchor: exactly 4800 samples long.
    std::int64_t start = audio::SampleFor(5'000'000, 0, 1024);
    std::int64_t end = audio::SampleFor(105'000'000, 0, 1024);
    EXPECT_EQ(start, 1024 + 240);
    EXPECT_EQ(end - start, 4800);
    // Hours into a run the arithmetic neither wraps nor drifts.
    std::int64_t hours = 1000LL * 3600 * 1'000'000'000;
    EXPECT_EQ(audio::SampleFor(hours + 1'000'000, hours, 7), 7 + 48);
    EXPECT_EQ(audio::SampleFor(hours, 0, 0), 1000LL * 3600 * 48000);
}

// ---- Scaling ------------------------------------------------------------------------------

namespace {

// The picture as SDL's software renderer makes it in two steps: the frame blown up by whole
// factors into a target texture, nearest neighbour, then copied smoothly into the rectangle.
std::vector<std::uint32_t> TwoStep(const std::vector<std::uint32_t>& frame, int sw, int sh,
                                   const Rect& r, int ow, int oh) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_Texture* src = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, sw, sh);
    SDL_SetTextureScaleMode(src, SDL_ScaleModeNearest);
    SDL_UpdateTexture(src, nullptr, frame.data(), sw * 4);
    int kx = UpscaleFactor(r.w, sw), ky = UpscaleFactor(r.h, sh);
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_Texture* up = nullptr;
    if (kx * sw != r.w || ky * sh != r.h) {
        up = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               kx * sw, ky * sh);
        SDL_SetTextureScaleMode(up, SDL_ScaleModeLinear);
        SDL_SetRenderTarget(renderer, up);
        SDL_RenderCopy(renderer, src, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, up ? up : src, nullptr, &dst);
    SDL_RenderPresent(renderer);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * r.w],
                    static_cast<std::uint8_t*>(surface->pixels) + (r.y + y) * surface->pitch + r.x * 4,
                    static_cast<std::size_t>(r.w) * 4);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return out;
}

}  // namespace

TEST(SdlPicture, OnePassScalingGivesTheTwoStepPictureExactly) {
    struct Case {
        int ow, oh, sw, sh;
    } cases[] = {{960, 720, 320, 200}, {320, 240, 320, 200}, {1920, 1440, 320, 200},
                 {1280, 1024, 320, 200}, {1000, 700, 320, 200}, {3840, 2160, 320, 200},
                 {701, 333, 320, 200}, {960, 720, 640, 400}, {1920, 1080, 640, 400}};
    std::uint32_t seed = 12345;
    for (const Case& c : cases) {
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(c.sw) * c.sh);
        for (auto& p : frame) p = 0xFF000000u | ((seed = seed * 1103515245u + 12345u) >> 8);
        Rect r = PictureRect(c.ow, c.oh, false, false);
        std::vector<std::uint32_t> want = TwoStep(frame, c.sw, c.sh, r, c.ow, c.oh);
        AxisMap cols, rows;
        MapAxis(c.sw, r.w, cols);
        MapAxis(c.sh, r.h, rows);
        std::vector<std::uint32_t> got(want.size());
        ScaleRows(frame.data(), cols, rows, 0, r.h, got.data(), r.w);
        std::size_t differ = 0, first = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if ((got[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF) && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << c.ow << "x" << c.oh << " from " << c.sw << "x" << c.sh
                              << ", first at " << first % r.w << "," << first / r.w << ": "
                              << std::hex << got[first] << " for " << want[first];
    }
}

// ---- The figures ----------------------------------------------------------------------------

namespace {

std::int64_t statsClock = 0, gameClock = 0;  // the host's, and the game's, held back while it waits for a present
std::int64_t StatsNow() { return statsClock; }

// Through a file, as Windows has no open_memstream.
std::string PrintedStats() {
    std::string file = (std::filesystem::temp_directory_path() / "tessarin-stats-test").string();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    stats::Print(out);
    std::fclose(out);
    std::ifstream in(file, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(file);
    return s;
}

// A new picture, then its fade in: 64 colour writes a retrace apart on the game's clock; the
// presents `dropped` says are left for later (-1: the picture's own). The presents `slow` says
// take 55 ms of the host's time, which the game's clock does not count.
void Fade(std::uint64_t& writes, bool (*dropped)(int step), bool (*slow)(int step) = [](int) { return false; }) {
    ++platform::vga[writes % platform::kScreenBytes];
    for (int step = -1; step < 64; ++step) {
        if (step >= 0) {
            statsClock += 14'268'000 + (slow(step) ? 55'000'000 : 0);
            gameClock += 14'268'000;
        }
        stats::Due(statsClock, gameClock, step < 0 ? writes : ++writes);
        if (dropped(step)) stats::LeftForLater(false);
        else stats::Presented(statsClock, statsClock + 500'000, true, {});
    }
    statsClock += 1'000'000'000;  // quiet before what comes next
    gameClock += 1'000'000'000;
}

}  // namespace

// Every fade is reported with its steps written and presented, one whose presents were dropped
// (a resize in the middle) as such; a long run's figures keep their counts and worst in bounded
// memory; without --stats nothing is gathered.
TEST(SdlStats, EveryFadeIsReportedWithItsStepsAndTheFiguresStayBounded) {
    stats::Presented(0, 1'000'000, true, {});
    EXPECT_EQ(PrintedStats(), "") << "nothing is gathered, nor printed, without --stats";
    std::uint64_t writes = 0;
    stats::Start(StatsNow);
    Fade(writes, [](int) { return false; });
    Fade(writes, [](int step) { return step >= 20 && step < 24; });
    Fade(writes, [](int step) { return step % 2 == 1; });  // two writes a present
    Fade(writes, [](int step) { return step < 3; });  // the picture shown with the fourth step
    Fade(writes, [](int) { return false; }, [](int step) { return step == 1 || step == 2; });
    for (int i = 0; i < 100000; ++i) {
        statsClock += 60'000'000;
        stats::Presented(statsClock, statsClock + (i == 500 ? 9'000'000 : 1'000'000), false, {});
    }
    std::string printed = PrintedStats();
    EXPECT_NE(printed.find("fades: 5, 3 with steps not presented; steps written/presented (first "
                           "step to last): 64/64 (898.9 ms) 64/60 (898.9 ms) 64/32 (898.9 ms) 64/61 "
                           "(898.9 ms) 64/64 (1008.9 ms)\n"),
              std::string::npos) << printed;
    EXPECT_NE(printed.find("present time: 100285, median 1.000 ms, worst 9.000 ms\n"),
              std::string::npos) << printed;
    EXPECT_NE(printed.find("frames presented: 100285\n"), std::string::npos) << printed;
}
