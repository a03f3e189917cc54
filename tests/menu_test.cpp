// tests/menu_test.cpp — the menu box: what it paints, how keys and clicks move and choose,
// the sounds it makes and the results it returns, on the headless PC.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/state.h"
#include "input/mouse.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "ui/menu.h"
#include "screen.h"

using namespace platform;

namespace {

constexpr std::uint8_t kBackground = 7;
constexpr unsigned kSound1Hz = 1000, kSound2Hz = 2000;

// What the player does each time the menu waits for input, one step per wait. A step taken
// while a button is held waits until the menu has seen the buttons as they are.
struct Step {
    std::function<void()> act;
    bool whileHeld = false;
};
std::vector<Step> steps;
std::size_t nextStep = 0;
int inputWaits = 0;

std::int64_t Hook(std::int64_t, std::int64_t deadline, bool waitingForInput) {
    if (waitingForInput) {
        ++inputWaits;
        // A quiet game polls on and blocks again; the next step waits until it has read the keys.
        if (nextStep < steps.size() && !KeysWaiting() &&
            (!steps[nextStep].whileHeld || machine.wait.lastMouseAnswer == machine.mouseButtons))
            steps[nextStep++].act();
    }
    return deadline;
}

[[noreturn]] void OutOfTime() { throw std::runtime_error("the menu never returned"); }

// Every line a row of full blocks, so each pixel of a line is known: line i plain covers
// (100..100+8n-1, 30+16i..37+16i) in colour 0.
const ui::MenuItems blocks = {"\xDB\xDB\xDB", "\xDB\xDB\xDB\xDB", "\xDB\xDB", "\xDB\xDB\xDB\xDB\xDB",
                              "\xDB"};

std::int64_t NextRetraceStart(std::int64_t t) {
    std::int64_t k = 0;
    while (RetraceStart(k) <= t) ++k;
    return RetraceStart(k);
}

using screen::Pixel;
using screen::LoadTone;

bool HighlightOn(int i) { return Pixel(99, 29 + 16 * i) == 255; }
bool PlainOn(int i) { return Pixel(107, 37 + 16 * i) == 0; }  // the shadow corner of the first block

std::string Highlighted() {
    std::string lines;
    for (int i = 1; i <= 5; ++i)
        if (HighlightOn(i)) lines += static_cast<char>('0' + i);
    return lines;
}

std::string Sounds() { return screen::TonesPlayed('1', '2'); }

struct Key {
    std::uint8_t ch;  // 0: a key without a character
    std::uint8_t scan;
};
constexpr Key kDown{0, 80}, kUp{0, 72}, kEnter{13, 0x1C}, kEsc{27, 0x01}, kP{'P', 0x19},
    kH{'H', 0x23}, kX{'x', 0x2D};

void Type(const std::vector<Key>& keys) {
    for (Key k : keys) {
        if (k.ch == 0)
            headless::TypeScan(k.scan);
        else
            headless::TypeChar(k.ch, k.scan);
    }
}

Step Keys(std::vector<Key> keys) {
    return {[keys] { Type(keys); }};
}

// A press at pixel row y; the release comes at the next wait (while the menu follows the pointer).
void Press(int y, std::uint16_t buttons) {
    steps.push_back({[y, buttons] {
        SetMousePosition(150, y);
        SetMouseButtons(buttons);
    }});
    steps.push_back({[] { SetMouseButtons(0); }, true});
}

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Install();
        headless::SetWaitHook(Hook);
        headless::SetTimeLimit(60 * kNsPerSecond, OutOfTime);
        steps.clear();
        nextStep = 0;
        inputWaits = 0;
        ui::menuDrawn = 0;
        state::settings.soundOn = 1;
        input::MouseInit();
        LoadTone(sound::sound1, kSound1Hz);
        LoadTone(sound::sound2, kSound2Hz);
        std::memset(vga, kBackground, sizeof vga);
    }
};

struct KeyCase {
    const char* name;
    int count, start;
    std::vector<std::vector<Key>> waits;  // the keys typed at each wait
    int result;
    const char* sounds;
    const char* highlighted;  // the line left highlighted
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MenuKeys : public Menu, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeys, MoveClampAndChooseWithTheirSounds) {
    const KeyCase& c = GetParam();
    for (const auto& keys : c.waits) steps.push_back(Keys(keys));
    EXPECT_EQ(ui::RunMenu(blocks, c.count, c.start), c.result);
    EXPECT_EQ(Sounds(), c.sounds);
    EXPECT_EQ(Highlighted(), c.highlighted);
    EXPECT_FALSE(PointerVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeys,
    ::testing::Values(
        KeyCase{"DownTwiceThenEnter", 5, 1, {{kDown}, {kDown}, {kEnter}}, 3, "112", "3"},
        KeyCase{"DownOnTheLastLineStaysAndStillSounds", 2, 2, {{kDown}, {kEnter}}, 2, "12", "2"},
        KeyCase{"UpOnLineOneStaysAndStillSounds", 5, 1, {{kUp}, {kEnter}}, 1, "12", "1"},
        KeyCase{"EscCancelsWithTheConfirmSound", 4, 3, {{kUp}, {kEsc}}, -1, "12", "2"},
        KeyCase{"PAndHActLikeDownAndUp", 5, 2, {{kP}, {kP}, {kH}, {kEnter}}, 3, "1112", "3"},
        KeyCase{"OtherKeysChangeNothing", 3, 2, {{kX}, {kEnter}}, 2, "2", "2"},
        // Every byte waiting is read; only the last counts, so typed-ahead keys never pile up.
        KeyCase{"SeveralKeysCountAsTheLastByte", 5, 3, {{kDown, kDown, kUp}, {kEnter, kDown}, {kEsc}},
                -1, "112", "3"},
        KeyCase{"DownAfterDownCountsOnce", 5, 1, {{kDown, kDown}, {kEnter}}, 2, "12", "2"},
        KeyCase{"StartOutsideTheCountStartsOnLineOne", 2, 7, {{kEnter}}, 1, "2", "1"},
        KeyCase{"StartBelowOneStartsOnLineOne", 3, 0, {{kEnter}}, 1, "2", "1"},
        // Only five lines exist, so a count above five can never pick a sixth.
        KeyCase{"CountAboveFiveStopsAtLineFive", 9, 5, {{kDown}, {kEnter}}, 5, "12", "5"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClickCase {
    const char* name;
    int count, start, y;
    std::uint16_t buttons;
    int result;
    const char* highlighted;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class MenuClicks : public Menu, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(MenuClicks, PickTheLineUnderThePointer) {
    const ClickCase& c = GetParam();
    Press(c.y, c.buttons);
    EXPECT_EQ(ui::RunMenu(blocks, c.count, c.start), c.result);
    EXPECT_EQ(Sounds(), "2");  // a click moves without sound1
    EXPECT_EQ(Highlighted(), c.highlighted);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, MenuClicks,
    ::testing::Values(ClickCase{"LeftOnLineOneTop", 5, 3, 45, 1, 1, "1"},
                      ClickCase{"LeftOnLineOneBottom", 5, 3, 60, 1, 1, "1"},
                      ClickCase{"LeftOnLineTwoTop", 5, 1, 61, 1, 2, "2"},
                      ClickCase{"LeftOnLineFive", 5, 1, 120, 1, 5, "5"},
                      ClickCase{"LeftOnTheBoxBottomIsLineFive", 5, 1, 130, 1, 5, "5"},
                      ClickCase{"AboveTheBoxIsHeldToLineOne", 5, 4, 10, 1, 1, "1"},
                      ClickCase{"BelowTheLastSelectableLinePicksIt", 2, 1, 110, 1, 2, "2"},
                      ClickCase{"RightMovesTheHighlightAndCancels", 5, 1, 94, 2, -1, "4"},
                      ClickCase{"RightBelowTheCountIsClamped", 2, 1, 100, 2, -1, "2"},
                      ClickCase{"BothButtonsCancel", 5, 1, 62, 3, -1, "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menu, ClickTakesThePointerWhereTheButtonIsReleased) {
    steps.push_back({[] {
        SetMousePosition(150, 46);
        SetMouseButtons(1);
    }});
    steps.push_back({[] { SetMousePosition(150, 95); }, true});
    steps.push_back({[] { SetMouseButtons(0); }, true});
    EXPECT_EQ(ui::RunMenu(blocks, 5, 1), 4);
    EXPECT_EQ(Highlighted(), "4");
}

TEST_F(Menu, PointerShowsOnlyWhileWaitingAndStaysInTheBox) {
    bool shownWhileWaiting = false;
    steps.push_back({[&] {
        shownWhileWaiting = PointerVisible();
        Type({kEnter});
    }});
    ui::RunMenu(blocks, 5, 1);
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_FALSE(PointerVisible());
    SetMousePosition(0, 199);  // the area stays in force after the menu
    std::int16_t x = 0, y = 0;
    std::uint16_t buttons = 0;
    MouseGetState(x, y, buttons);
    EXPECT_EQ(x, 198);
    EXPECT_EQ(y, 130);
}

TEST_F(Menu, WithoutAMouseTheKeysStillWork) {
    SetMouseInstalled(false);
    input::MouseInit();
    steps.push_back(Keys({kDown}));
    steps.push_back(Keys({kEnter}));
    EXPECT_EQ(ui::RunMenu(blocks, 3, 1), 2);
}

TEST_F(Menu, CountZeroReturnsAtOnceAndDrawsNoLine) {
    EXPECT_EQ(ui::RunMenu(blocks, 0, 1), -2);
    EXPECT_EQ(inputWaits, 0);
    EXPECT_TRUE(headless::speakerLog.empty());
    for (int y = 45; y <= 130; ++y)
        for (int x = 99; x <= 200; ++x) ASSERT_EQ(Pixel(x, y), 230) << x << "," << y;
    EXPECT_EQ(Pixel(98, 45), kBackground);
    EXPECT_EQ(Pixel(201, 130), kBackground);
}

TEST_F(Menu, CountZeroAfterDrawMenuLeavesTheBoxAndTheFlag) {
    ui::DrawMenu(blocks, 1);
    std::vector<std::uint8_t> before(vga, vga + kScreenBytes);
    EXPECT_EQ(ui::RunMenu(blocks, 0, 1), -2);
    EXPECT_EQ(std::vector<std::uint8_t>(vga, vga + kScreenBytes), before);
    // The flag survives, so the next menu still skips its first painting.
    vga[120 * kScreenWidth + 190] = 9;
    steps.push_back(Keys({kEnter}));
    ui::RunMenu(blocks, 5, 1);
    EXPECT_EQ(Pixel(190, 120), 9);
}

TEST_F(Menu, DrawMenuPaintsTheBoxAndTheLinesAfterTheRetrace) {
    headless::AdvanceTo(RetraceStart(10) + 5'000'000);  // mid-frame, far from the retrace
    ui::DrawMenu(blocks, 2);
    EXPECT_GE(headless::Now(), RetraceStart(11));
    EXPECT_EQ(Pixel(98, 45), kBackground);
    EXPECT_EQ(Pixel(99, 45), 230);
    EXPECT_EQ(Pixel(200, 130), 230);
    EXPECT_EQ(Pixel(201, 130), kBackground);
    EXPECT_EQ(Pixel(99, 131), kBackground);
    // Line 1 plain: three blocks in colour 0 at (100, 46), nothing of 255.
    for (int y = 45; y <= 55; ++y)
        for (int x = 99; x <= 130; ++x) {
            bool block = x >= 100 && x <= 123 && y >= 46 && y <= 53;
            ASSERT_EQ(Pixel(x, y), block ? 0 : 230) << x << "," << y;
        }
    // Line 2 highlighted: four blocks of 255 at (99, 61) over their shadow at (100, 62).
    for (int y = 60; y <= 71; ++y)
        for (int x = 98; x <= 140; ++x) {
            bool white = x >= 99 && x <= 130 && y >= 61 && y <= 68;
            bool shadow = x >= 100 && x <= 131 && y >= 62 && y <= 69;
            std::uint8_t want = x < 99 ? kBackground : white ? 255 : shadow ? 0 : 230;
            ASSERT_EQ(Pixel(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(Highlighted(), "2");
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(PlainOn(i)) << i;
}

TEST_F(Menu, DrawMenuWithNoLineNumberHighlightsNothing) {
    for (int highlighted : {0, 6, -1}) {
        ui::DrawMenu(blocks, highlighted);
        EXPECT_EQ(Highlighted(), "") << highlighted;
        for (int i = 1; i <= 5; ++i) EXPECT_TRUE(PlainOn(i)) << i;
    }
}

TEST_F(Menu, AfterDrawMenuTheFirstInputWaitFindsTheScreenUntouched) {
    ui::DrawMenu(blocks, 1);
    vga[120 * kScreenWidth + 190] = 9;  // a mark that filling the box again would wipe
    std::vector<std::uint8_t> before(vga, vga + kScreenBytes), atWait;
    headless::AdvanceTo(headless::Now() + 5'000'000);
    std::int64_t entered = headless::Now();
    std::int64_t waitedAt = 0;
    steps.push_back({[&] {
        atWait.assign(vga, vga + kScreenBytes);
        waitedAt = headless::Now();
        Type({kDown});
    }});
    steps.push_back({[&] {
        EXPECT_EQ(Highlighted(), "2");  // from the second pass on, the lines are painted again
        Type({kEnter});
    }});
    // The lines are not painted again, so a line the caller lengthened shows only after input.
    ui::MenuItems longer = blocks;
    longer[4] = std::string(8, '\xDB');
    EXPECT_EQ(ui::RunMenu(longer, 5, 1), 2);
    EXPECT_TRUE(atWait == before);
    EXPECT_EQ(Pixel(100 + 8 * 7, 110), 0);
    // Even with the painting spared, the menu waited for the retrace before its first look.
    EXPECT_GE(waitedAt, NextRetraceStart(entered));
}

TEST_F(Menu, WithoutDrawMenuTheBoxIsClearedAndEveryLinePainted) {
    vga[120 * kScreenWidth + 190] = 9;
    bool markGone = false;
    std::string highlighted;
    bool allLines = true;
    steps.push_back({[&] {
        markGone = Pixel(190, 120) == 230;
        highlighted = Highlighted();
        for (int i = 1; i <= 5; ++i) allLines = allLines && PlainOn(i);
        Type({kEsc});
    }});
    EXPECT_EQ(ui::RunMenu(blocks, 4, 3), -1);
    EXPECT_TRUE(markGone);
    EXPECT_EQ(highlighted, "3");
    EXPECT_TRUE(allLines);
}

TEST_F(Menu, MovingOffALineClearsItsHighlightWithTheBoxColour) {
    steps.push_back(Keys({kDown}));
    steps.push_back(Keys({kEnter}));
    ui::RunMenu(blocks, 5, 1);
    // Line 1 is plain again: three blocks at (100, 46), the rest of its strip box colour.
    for (int y = 45; y <= 54; ++y)
        for (int x = 99; x <= 124; ++x) {
            bool block = x >= 100 && x <= 123 && y >= 46 && y <= 53;
            ASSERT_EQ(Pixel(x, y), block ? 0 : 230) << x << "," << y;
        }
}

// A line longer than the box runs on over the background and stops at the screen's edge; the
// strip that clears its highlight stops there too and never spills into the next rows.
TEST_F(Menu, LongLinesRunToTheScreenEdgeAndNoFurther) {
    ui::MenuItems items = {std::string(255, '\xDB'), "\xDB", "", "", ""};
    steps.push_back(Keys({kDown}));
    steps.push_back(Keys({kEnter}));
    EXPECT_EQ(ui::RunMenu(items, 2, 1), 2);
    for (int y = 45; y <= 54; ++y) {
        for (int x = 0; x <= 98; ++x) ASSERT_EQ(Pixel(x, y), kBackground) << x << "," << y;
        bool blockRow = y >= 46 && y <= 53;
        ASSERT_EQ(Pixel(319, y), blockRow ? 0 : 230) << y;
        ASSERT_EQ(Pixel(250, y), blockRow ? 0 : 230) << y;
    }
    EXPECT_EQ(Pixel(250, 44), kBackground);
    EXPECT_EQ(Pixel(250, 55), kBackground);
}

TEST_F(Menu, SoundOffKeepsTheMenuSilent) {
    state::settings.soundOn = 0;
    steps.push_back(Keys({kDown}));
    steps.push_back(Keys({kEnter}));
    EXPECT_EQ(ui::RunMenu(blocks, 5, 1), 2);
    EXPECT_EQ(Sounds(), "");
}

}  // namespace
