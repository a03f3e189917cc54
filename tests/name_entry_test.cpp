// tests/name_entry_test.cpp — the "Your name:" line: which keys type, delete and finish, the
// sounds they make and what the bottom strip shows, on the headless PC.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "font/font.h"
#include "state/state.h"
#include "gfx/text.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "ui/name_entry.h"
#include "screen.h"

using namespace platform;

namespace {

constexpr std::uint8_t kBackground = 7;
constexpr std::uint8_t kStrip = 247;
constexpr unsigned kSound4Hz = 1000, kSound5Hz = 2000;

struct Key {
    std::uint8_t ch;  // 0: a key without a character
    std::uint8_t scan;
    std::uint8_t held = 0;  // the make code of a shift key held with it
};
constexpr Key kEnter{13, 0x1C}, kBackspace{8, 0x0E}, kEsc{27, 0x01}, kSpace{' ', 0x39},
    kUp{0, 72}, kF1{0, 59}, kHome{0, 71}, kAltQ{0, 16, 0x38}, kCtrlBackspace{127, 0x0E},
    kNational{160, 0x28}, kTab{9, 0x0F};

Key Letter(char c) { return {static_cast<std::uint8_t>(c), 0x1E}; }

std::vector<Key> Letters(const std::string& s) {
    std::vector<Key> keys;
    for (char c : s) keys.push_back(Letter(c));
    return keys;
}

void Type(const std::vector<Key>& keys) {
    for (Key k : keys) {
        if (k.ch == 0)
            headless::TypeScan(k.scan, k.held);
        else
            headless::TypeChar(k.ch, k.scan);
    }
}

// What the player types at each wait for a key, one entry per wait.
std::vector<std::vector<Key>> waits;
std::size_t nextWait = 0;
std::vector<std::int64_t> inputWaitTimes;
std::function<void(std::int64_t now)> onAnyWait;

std::int64_t Hook(std::int64_t now, std::int64_t deadline, bool waitingForInput) {
    if (onAnyWait) onAnyWait(now);
    if (waitingForInput) {
        inputWaitTimes.push_back(now);
        if (nextWait < waits.size()) Type(waits[nextWait++]);
    }
    return deadline;
}

[[noreturn]] void OutOfTime() { throw std::runtime_error("the name entry never returned"); }

using screen::Pixel;
using screen::LoadTone;
using screen::ShowsText;

// Under the white, each glyph's copy one pixel down and right is black where the text leaves it.
bool ShowsShadow(int x, int y, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = font::glyphs + 8 * static_cast<std::uint8_t>(text[i]);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                std::uint8_t p = Pixel(x + 1 + 8 * static_cast<int>(i) + c, y + 1 + r);
                if (((glyph[r] << c) & 0x80) && p != 0 && p != 255) return false;
            }
    }
    return true;
}

// The field's pixels hold no white past the name: nothing is left of a deleted character.
bool FieldBlankFrom(int x) {
    for (int y = 187; y <= 196; ++y)
        for (int px = x; px <= 232; ++px)
            if (Pixel(px, y) == 255) return false;
    return true;
}

std::string Sounds() { return screen::TonesPlayed('4', '5'); }

class NameEntry : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Install();
        headless::SetWaitHook(Hook);
        headless::SetTimeLimit(60 * kNsPerSecond, OutOfTime);
        waits.clear();
        nextWait = 0;
        inputWaitTimes.clear();
        onAnyWait = nullptr;
        state::settings.soundOn = 1;
        LoadTone(sound::sound4, kSound4Hz);
        LoadTone(sound::sound5, kSound5Hz);
        std::memset(vga, kBackground, sizeof vga);
    }
};

struct KeyCase {
    const char* name;
    std::vector<std::vector<Key>> waits;
    std::string result;
    const char* sounds;
};

class NameEntryKeys : public NameEntry, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(NameEntryKeys, TypeDeleteAndFinishWithTheirSounds) {
    const KeyCase& c = GetParam();
    waits = c.waits;
    EXPECT_EQ(ui::EnterName(), c.result);
    EXPECT_EQ(Sounds(), c.sounds);
    EXPECT_TRUE(ShowsText(168, 187, c.result));
    EXPECT_TRUE(ShowsShadow(168, 187, c.result));
    EXPECT_TRUE(FieldBlankFrom(168 + 8 * static_cast<int>(c.result.size()) + 1));
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NameEntryKeys,
    ::testing::Values(
        KeyCase{"EnterOnAnEmptyNameWaitsOn", {{kEnter}, {Letter('A')}, {kEnter}}, "A", "4"},
        KeyCase{"BackspaceToEmptyThenEnterWaitsOn",
                {{Letter('A')}, {kBackspace}, {kEnter}, {Letter('B'), kEnter}}, "B", "454"},
        KeyCase{"BackspaceOnEmptyIsSilent", {{kBackspace}, {Letter('C'), kEnter}}, "C", "4"},
        KeyCase{"SpacesAloneAreAName", {{kSpace, kSpace, kEnter}}, "  ", "44"},
        KeyCase{"NinthCharacterIsIgnoredSilently", {Letters("ABCDEFGHI") + std::vector{kEnter}},
                "ABCDEFGH", "44444444"},
        KeyCase{"AfterBackspaceAFullNameTakesACharacterAgain",
                {Letters("ABCDEFGHI") + std::vector{kBackspace, Letter('J'), kEnter}}, "ABCDEFGJ",
                "4444444454"},
        // An extended key is tested by its scan code in the character's place.
        KeyCase{"UpF1AndHomeTypeTheirScanCodes", {{kUp, kF1, kHome, kEnter}}, "H;G", "444"},
        KeyCase{"AltWithATopRowLetterDoesNothing", {{kAltQ, Letter('Q'), kEnter}}, "Q", "4"},
        KeyCase{"EscAndOtherControlBytesDoNothing", {{kEsc}, {kTab}, {Letter('X'), kEnter}}, "X",
                "4"},
        KeyCase{"ByteOneTwentySevenIsACharacter", {{kCtrlBackspace, kEnter}}, "\x7F", "4"},
        KeyCase{"ByteOneSixtyIsACharacterDrawnWithItsGlyph", {{kNational, kEnter}}, "\xA0", "4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NameEntry, StripShowsThePromptAndLeavesTheRestOfTheScreen) {
    waits = {{Letter('Z'), kEnter}};
    ui::EnterName();
    EXPECT_TRUE(ShowsText(80, 187, "Your name:"));
    EXPECT_TRUE(ShowsShadow(80, 187, "Your name:"));
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            std::uint8_t p = Pixel(x, y);
            if (y < 187) {
                ASSERT_EQ(p, kBackground) << x << "," << y;
            } else if (p != 255 && p != 0) {
                ASSERT_EQ(p, kStrip) << x << "," << y;
            }
        }
    for (int x = 0; x < kScreenWidth; ++x) EXPECT_EQ(Pixel(x, 199), kStrip);
}

std::int64_t LastRetraceStart(std::int64_t t) {
    std::int64_t k = 0;
    while (RetraceStart(k + 1) <= t) ++k;
    return RetraceStart(k);
}

// The prompt comes at once; each echo waits for a retrace to start before it touches the field.
TEST_F(NameEntry, EchoWaitsForTheStartOfTheRetrace) {
    headless::AdvanceTo(RetraceStart(10) + 5'000'000);  // mid-frame
    std::int64_t entered = headless::Now();
    std::int64_t firstSeen = -1;  // the first wait at which the field shows the key
    onAnyWait = [&](std::int64_t now) {
        if (firstSeen < 0 && !inputWaitTimes.empty() && ShowsText(168, 187, "K")) firstSeen = now;
    };
    waits = {{Letter('K')}, {kEnter}};
    ui::EnterName();
    ASSERT_GE(inputWaitTimes.size(), 2u);
    EXPECT_LT(inputWaitTimes[0] - entered, 100'000);  // the strip is drawn without a wait
    ASSERT_GE(firstSeen, 0);
    EXPECT_GE(LastRetraceStart(firstSeen), inputWaitTimes[0] + 5'000'000);  // after sound4's 5 ms
    EXPECT_LT(firstSeen - LastRetraceStart(firstSeen), 100'000);
}

TEST_F(NameEntry, SoundOffTypesSilently) {
    state::settings.soundOn = 0;
    waits = {{Letter('A'), kBackspace, Letter('B'), kEnter}};
    EXPECT_EQ(ui::EnterName(), "B");
    EXPECT_EQ(Sounds(), "");
}

}  // namespace
