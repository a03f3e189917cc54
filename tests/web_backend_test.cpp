// tests/web_backend_test.cpp — the browser backend's pieces that need no browser: the page's key
// codes as the PC's, the address's seed, and the pixels as the canvas takes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/web/parts.h"

using namespace platform;
using namespace platform::web;

// Runs three independent conversions over tables of inputs and expected results: a browser key
// name to a scan code, a query string to a seed, and packed colours to canvas bytes. They are
// called directly with plain values and output parameters, so no platform has to be installed and
// the tests can run in any order. Refused input is in the tables beside the accepted, to pin down
// what the caller then gets.
TEST(WebKeys, PageKeyCodesBecomeTheKeysTheirPlacesHaveOnThePc) {
    struct Case {
        const char* code;
        std::uint8_t set1;
        bool grey;
    } cases[] = {
        {"KeyA", 0x1E, false},          {"KeyQ", 0x10, false},         {"KeyZ", 0x2C, false},
        {"Digit1", 0x02, false},        {"Digit9", 0x0A, false},       {"Digit0", 0x0B, false},
        {"F1", 0x3B, false},            {"F10", 0x44, false},          {"F11", 0x57, false},
        {"F12", 0x58, false},           {"Enter", 0x1C, false},        {"NumpadEnter", 0x1C, true},
        {"Escape", 0x01, false},        {"Backspace", 0x0E, false},    {"Space", 0x39, false},
        {"Backquote", 0x29, false},     {"IntlBackslash", 0x56, false}, {"Slash", 0x35, false},
        {"NumpadDivide", 0x35, true},   {"ArrowUp", 0x48, true},       {"ArrowLeft", 0x4B, true},
        {"Numpad8", 0x48, false},       {"Numpad1", 0x4F, false},      {"Numpad0", 0x52, false},
        {"NumpadDecimal", 0x53, false}, {"Delete", 0x53, true},        {"ShiftLeft", 0x2A, false},
        {"ShiftRight", 0x36, false},    {"ControlRight", 0x1D, true},  {"AltRight", 0x38, true},
        {"MetaLeft", 0x5B, true},       {"OSLeft", 0x5B, true},
        // Names the PC keyboard has no key for, or no key names at all.
        {"", 0, false},      {"Key", 0, false},     {"Keya", 0, false},      {"KeyAB", 0, false},
        {"Digit", 0, false}, {"F0", 0, false},      {"F01", 0, false},       {"F13", 0, false},
        {"F1x", 0, false},   {"Numpad", 0, false},  {"Numpad10", 0, false},  {"IntlRo", 0, false},
        {"Fn", 0, false},    {"Unidentified", 0, false},
    };
    for (const Case& c : cases) {
        HostKeyCode k = DomCodeToSet1(c.code);
        EXPECT_EQ(k.code, c.set1) << '"' << c.code << '"';
        // A code of 0 means no such key, and then grey is left unchecked. For a real key it
        // matters: Slash and NumpadDivide are both 0x35, and grey alone tells them apart.
        if (c.set1) {
            EXPECT_EQ(k.grey, c.grey) << c.code;
        }
    }
}

TEST(WebAddress, OnlySeedNTakesTheDosClockAndABadOneIsSaid) {
    struct Case {
        const char* query;
        // named is the expected return value: a seed parameter is present, even with an unusable
        // value. bad says that the value is not plain decimal digits from 0 to 4294967295.
        bool named, bad;
        std::uint32_t seed;  // 99: left as it was
    } cases[] = {
        {"?seed=4660", true, false, 4660},
        {"seed=0", true, false, 0},
        {"?seed=4294967295", true, false, 4294967295u},
        {"?lang=en&seed=7", true, false, 7},
        {"?seed=1&seed=2", true, false, 2},        // the last one counts
        {"", false, false, 99},
        {"?", false, false, 99},
        {"?seeds=3&myseed=4", false, false, 99},  // not its name
        {"?seed=", true, true, 99},
        {"?seed", true, true, 99},
        {"?seed=-1", true, true, 99},
        {"?seed=+1", true, true, 99},
        {"?seed=4294967296", true, true, 99},     // wider than the DOS clock
        {"?seed=12x", true, true, 99},
        {"?seed=%31", true, true, 99},
        {"?seed=1&seed=x", true, true, 99},
    };
    for (const Case& c : cases) {
        // No accepted seed in the table is 99, so finding 99 afterwards means nothing was stored.
        // That includes "?seed=1&seed=x", where the good first value must not be kept once the
        // last is bad.
        std::uint32_t seed = 99;
        // Starts as the opposite of the expected answer, so a case passes only if the call sets
        // it, even when the answer is false or no seed is named.
        bool bad = !c.bad;
        EXPECT_EQ(SeedFromQuery(c.query, seed, bad), c.named) << c.query;
        EXPECT_EQ(bad, c.bad) << c.query;
        EXPECT_EQ(seed, c.seed) << c.query;
    }
}

TEST(WebPicture, PixelsReachTheCanvasAsRedGreenBlueAndOpaque) {
    // The first colour has three different channels, which reveals a swapped order; black shows
    // that opacity does not come from the colour.
    const std::uint32_t rgb[3] = {0x112233, 0xFFFFFF, 0x000000};
    std::uint32_t out[3];
    ToCanvasPixels(rgb, out, 3);
    std::uint8_t bytes[12];
    // Compares bytes as they lie in memory, the order a canvas reads, and not as whole numbers:
    // 0x112233 must become 11 22 33 FF, which a little-endian machine holds as 0xFF332211.
    std::memcpy(bytes, out, sizeof bytes);
    const std::uint8_t want[12] = {0x11, 0x22, 0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF};
    EXPECT_EQ(std::memcmp(bytes, want, sizeof want), 0);
}
