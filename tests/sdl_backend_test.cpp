// tests/sdl_backend_test.cpp — the desktop backend's pieces that need no display: the picture
// rectangle and mouse mapping, the frame through the DAC with the pointer, the text console, key
// translation, code page 866, and the speaker's square wave and its timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "font/font.h"
#include "gfx/text.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/parts.h"

using namespace platform;
using namespace platform::sdl;

namespace {

class SdlBackend : public ::testing::Test {
protected:
    void SetUp() override { headless::Install(); }
};

}  // namespace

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
        {1920, 1080, false, true, {320, 60, 1280, 960}},   // 4 x 320x240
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

TEST_F(SdlBackend, FrameGoesThroughTheDacAtV255Over63) {
    std::vector<std::uint8_t> indices(kScreenBytes, 0);
    indices[0] = 1;
    indices[1] = 2;
    std::uint8_t dac[768] = {};
    std::uint8_t r1 = 63, g1 = 32, b1 = 1, r2 = 21, g2 = 42, b2 = 0;
    dac[3] = r1, dac[4] = g1, dac[5] = b1, dac[6] = r2, dac[7] = g2, dac[8] = b2;
    std::vector<std::uint32_t> out(kScreenBytes);
    ConvertFrame(indices.data(), dac, false, out.data());
    EXPECT_EQ(out[0], 0xFF8104u);  // 63 -> 255, 32 -> 129, 1 -> 4
    EXPECT_EQ(out[1], 0x55AA00u);  // 21 -> 85, 42 -> 170
    EXPECT_EQ(out[2], 0u);
}

TEST_F(SdlBackend, PointerIsDrawnWithItsMasksOnTheColourIndexAtTheHotSpot) {
    std::uint16_t masks[32];
    for (int i = 0; i < 16; ++i) {
        masks[i] = 0x3FFF;       // columns 0, 1 opaque, the rest transparent
        masks[16 + i] = 0x4000;  // column 1 the fill
    }
    MouseReset();
    MouseSetPointerShape(1, 2, masks);
    MouseShowPointer();
    SetMousePosition(100, 50);  // top-left of the shape at (99, 48)
    std::memset(vga, 5, sizeof vga);
    std::uint8_t dac[768] = {};
    for (int i = 0; i < 256; ++i) dac[3 * i] = static_cast<std::uint8_t>(i & 63);
    std::vector<std::uint32_t> out(kScreenBytes);
    ConvertFrame(vga, dac, PointerVisible(), out.data());
    auto red = [&](int x, int y) { return static_cast<int>(out[y * kScreenWidth + x] >> 16); };
    EXPECT_EQ(red(99, 48), DacTo8Bit(0));         // outline: colour 0
    EXPECT_EQ(red(100, 48), DacTo8Bit(255 & 63)); // fill: colour 255
    EXPECT_EQ(red(101, 48), DacTo8Bit(5));        // transparent
    EXPECT_EQ(red(99, 47), DacTo8Bit(5));         // above the shape
    EXPECT_EQ(red(100, 63), DacTo8Bit(255 & 63)); // its last row
    EXPECT_EQ(red(100, 64), DacTo8Bit(5));
    for (int x = 96; x < 120; ++x) EXPECT_EQ(vga[50 * kScreenWidth + x], 5) << "VGA memory untouched";
}

TEST_F(SdlBackend, PointerClipsAtTheScreenEdges) {
    std::uint16_t masks[32] = {};  // all outline
    MouseReset();
    MouseSetPointerShape(0, 0, masks);
    MouseShowPointer();
    SetMousePosition(319, 199);
    std::vector<std::uint8_t> indices(kScreenBytes, 9);
    std::uint8_t dac[768] = {};
    dac[27] = 63;
    std::vector<std::uint32_t> out(kScreenBytes);
    ConvertFrame(indices.data(), dac, true, out.data());
    EXPECT_EQ(out[kScreenBytes - 1], 0u);
    EXPECT_EQ(out[kScreenBytes - 2], 0xFF0000u);
}

TEST(SdlPicture, TextConsoleDrawsTheFontAtDoubleHeightInColourSevenOnZero) {
    static char lines[kTextRows][kTextColumns];
    std::memset(lines, ' ', sizeof lines);
    lines[1][2] = 'A';
    std::uint8_t dac[768] = {};
    dac[21] = dac[22] = dac[23] = 42;  // entry 7
    dac[0] = 1;                        // entry 0 slightly red, to tell the paper apart
    std::vector<std::uint32_t> out(kTextWidth * kTextHeight);
    ConvertText(lines, font::glyphs, dac, out.data());
    std::uint32_t ink = 0xAAAAAAu, paper = 0x040000u;
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
            bool set = font::glyphs[8 * 'A' + gy] & (0x80 >> gx);
            for (int dy = 0; dy < 2; ++dy)
                EXPECT_EQ(out[(16 + 2 * gy + dy) * kTextWidth + 16 + gx], set ? ink : paper);
        }
    EXPECT_EQ(out[0], paper);
}

// ---- Keyboard -----------------------------------------------------------------------------

TEST(SdlKeys, ScancodesBecomeSetOneCodesByPosition) {
    struct Case {
        int sdl;
        std::uint8_t code;
        bool grey;
    } cases[] = {
        {4, 0x1E, false},    // A
        {29, 0x2C, false},   // Z
        {30, 0x02, false},   // 1
        {39, 0x0B, false},   // 0
        {40, 0x1C, false},   // Enter
        {88, 0x1C, true},    // keypad Enter
        {41, 0x01, false},   // Esc
        {82, 0x48, true},    // Up
        {96, 0x48, false},   // keypad 8
        {80, 0x4B, true},    // Left
        {69, 0x58, false},   // F12
        {58, 0x3B, false},   // F1
        {228, 0x1D, true},   // right Ctrl
        {230, 0x38, true},   // right Alt
        {225, 0x2A, false},  // left Shift
        {100, 0x56, false},  // the key beside left Shift on 102-key boards
        {200, 0x00, false},  // nothing on a PC keyboard
    };
    for (const Case& c : cases) {
        Set1 k = ScancodeToSet1(c.sdl);
        EXPECT_EQ(k.code, c.code) << c.sdl;
        EXPECT_EQ(k.grey, c.grey) << c.sdl;
    }
}

TEST(SdlKeys, BiosBytesForKeysThatTypeNoCharacter) {
    struct Case {
        Set1 key;
        Mods mods;
        bool queues;
        std::uint8_t ch, scan;
        bool enhanced;
    } cases[] = {
        {{0x48, true}, {}, true, 0, 0x48, false},                  // Up
        {{0x3B, false}, {}, true, 0, 0x3B, false},                 // F1
        {{0x3C, false}, {true, false, false}, true, 0, 0x55, false},  // Shift+F2
        {{0x44, false}, {false, false, true}, true, 0, 0x71, false},  // Alt+F10
        {{0x58, false}, {}, true, 0, 0x86, true},                  // F12: enhanced only
        {{0x57, false}, {}, true, 0, 0x85, true},                  // F11
        {{0x1C, false}, {}, true, 13, 0x1C, false},                // Enter
        {{0x1C, true}, {}, true, 13, 0x1C, false},                 // keypad Enter
        {{0x01, false}, {}, true, 27, 0x01, false},                // Esc
        {{0x0E, false}, {}, true, 8, 0x0E, false},                 // Backspace
        {{0x0F, false}, {true, false, false}, true, 0, 0x0F, false},  // Shift+Tab
        {{0x1E, false}, {false, true, false}, true, 1, 0x1E, false},  // Ctrl+A
        {{0x2C, false}, {false, true, false}, true, 26, 0x2C, false}, // Ctrl+Z
        {{0x1E, false}, {false, false, true}, true, 0, 0x1E, false},  // Alt+A
        {{0x02, false}, {false, false, true}, true, 0, 0x78, false},  // Alt+1
        {{0x4B, true}, {false, true, false}, true, 0, 0x73, false},   // Ctrl+Left
        {{0x2A, false}, {}, false, 0, 0, false},                   // Shift alone
        {{0x1D, true}, {}, false, 0, 0, false},                    // right Ctrl alone
        {{0x28, false}, {false, true, false}, false, 0, 0, false}, // Ctrl+' makes nothing
    };
    for (const Case& c : cases) {
        KeyEvent e;
        EXPECT_FALSE(BiosBytesForKey(c.key, c.mods, e)) << int(c.key.code);
        EXPECT_EQ(e.code, c.key.code);
        EXPECT_EQ(e.queues, c.queues) << int(c.key.code);
        EXPECT_EQ(e.biosChar, c.ch) << int(c.key.code);
        EXPECT_EQ(e.biosScan, c.scan) << int(c.key.code);
        EXPECT_EQ(e.enhancedOnly, c.enhanced) << int(c.key.code);
    }
}

TEST(SdlKeys, CharacterKeysWaitForTheHostsText) {
    for (std::uint8_t code : {0x1E, 0x02, 0x39, 0x35, 0x56, 0x37, 0x4E}) {
        KeyEvent e;
        EXPECT_TRUE(BiosBytesForKey({code, false}, {}, e)) << int(code);
        EXPECT_TRUE(BiosBytesForKey({code, false}, {true, false, false}, e)) << int(code);
        EXPECT_FALSE(e.queues) << "without text, nothing queues";
    }
    KeyEvent e;
    EXPECT_TRUE(BiosBytesForKey({0x48, false}, {}, e));  // keypad 8: text "8" with Num Lock
    EXPECT_TRUE(e.queues);                               // else the arrow
}

TEST(SdlKeys, TextTurnsIntoCodePage866) {
    struct Case {
        const char* utf8;
        int cp866;
    } cases[] = {
        {"a", 'a'},          {"Z", 'Z'},           {" ", ' '},          {"~", '~'},
        {"\xD0\x90", 0x80},  // А
        {"\xD0\xAF", 0x9F},  // Я
        {"\xD0\xB0", 0xA0},  // а
        {"\xD0\xBF", 0xAF},  // п
        {"\xD1\x80", 0xE0},  // р
        {"\xD1\x8F", 0xEF},  // я
        {"\xD0\x81", 0xF0},  // Ё
        {"\xD1\x91", 0xF1},  // ё
        {"\xE2\x84\x96", 0xFC},  // №
        {"\xC3\xA9", -1},        // é: not in the code page
        {"\xE2\x82\xAC", -1},    // €
        {"\xF0\x9F\x98\x80", -1},  // an emoji
        {"", -1},
        {"\x7F", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCp866(c.utf8), c.cp866) << c.utf8;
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
