// tests/web_backend_test.cpp — the browser backend's pieces that need no browser: the page's key
// codes as the PC's, the address's seed, and the pixels as the canvas takes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/web/parts.h"

using namespace platform;
using namespace platform::web;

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

// What a present puts: from the first pixel that changed to the last, none when none did.
TEST(WebPicture, ChangedColumnsSpanTheFirstToTheLastChange) {
    const std::uint32_t shown[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        std::uint32_t fresh[6];
        int left, right;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, 0, 0},  // nothing: an empty span wherever it sits
        {{9, 2, 3, 4, 5, 6}, 0, 1},
        {{1, 2, 3, 4, 5, 9}, 5, 6},
        {{1, 9, 3, 4, 9, 6}, 1, 5},  // the same pixels between two changes go with them
        {{9, 9, 9, 9, 9, 9}, 0, 6},
    };
    for (const Case& c : cases) {
        Columns got = ChangedColumns(shown, c.fresh, 6);
        EXPECT_EQ(got.right - got.left, c.right - c.left);
        if (c.right > c.left) {
            EXPECT_EQ(got.left, c.left);
        }
    }
}
