// tests/mouse_test.cpp — the mouse driver's interface: no driver means no requests and "nothing",
// the buttons' bits, the pointer's nesting visibility, its shape and the areas' limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "input/mouse.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"

using namespace platform;

namespace {

class Mouse : public ::testing::Test {
protected:
    void SetUp() override { headless::Install(); }
};

class NoMouse : public Mouse {
protected:
    void SetUp() override {
        headless::Install();
        SetMouseInstalled(false);
        EXPECT_FALSE(input::MouseInit());
    }
};

// Every driver request is a platform call, and every platform call costs time: a call that
// leaves the clock standing made no request.
template <typename F>
std::int64_t RequestTime(F f) {
    std::int64_t before = headless::Now();
    f();
    return headless::Now() - before;
}

TEST_F(NoMouse, QueriesReadNothingAndMakeNoRequest) {
    EXPECT_EQ(input::mousePresent, 0);
    std::int16_t x = 77, y = 88;
    EXPECT_EQ(RequestTime([&] {
                  input::PointerOn();
                  input::PointerOff();
                  input::ReadPointer(x, y);
                  EXPECT_FALSE(input::LeftButtonDown());
                  EXPECT_FALSE(input::RightButtonDown());
                  input::SetPointerShape(4, 0, input::handPointer);
              }),
              0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    input::PointerOn();
    EXPECT_FALSE(PointerVisible());
}

TEST_F(NoMouse, PointerAreaStillSendsBothRequests) {
    EXPECT_EQ(RequestTime([] { input::SetPointerArea(120, 20, 518, 179); }),
              2 * headless::kCallCostNs);
}

TEST_F(Mouse, InitFindsTheDriverAndLeavesThePointerHidden) {
    EXPECT_TRUE(input::MouseInit());
    EXPECT_EQ(input::mousePresent, 1);
    EXPECT_FALSE(PointerVisible());
    SetMouseInstalled(false);
    EXPECT_FALSE(input::MouseInit());  // the last reset decides
    EXPECT_EQ(input::mousePresent, 0);
}

struct ButtonCase {
    std::uint16_t bits;
    bool left, right;
};

TEST_F(Mouse, ButtonsReadBitsZeroAndOneOnly) {
    input::MouseInit();
    for (ButtonCase c : {ButtonCase{0, false, false}, {1, true, false}, {2, false, true},
                         {3, true, true}, {4, false, false}, {5, true, false}, {6, false, true}}) {
        SetMouseButtons(c.bits);
        EXPECT_EQ(input::LeftButtonDown(), c.left) << "buttons " << c.bits;
        EXPECT_EQ(input::RightButtonDown(), c.right) << "buttons " << c.bits;
    }
}

TEST_F(Mouse, EveryQueryAsksTheDriverAfresh) {
    input::MouseInit();
    SetMouseButtons(1);
    EXPECT_TRUE(input::LeftButtonDown());
    SetMouseButtons(0);
    EXPECT_FALSE(input::LeftButtonDown());
    std::int16_t x, y;
    SetMousePosition(10, 20);
    input::ReadPointer(x, y);
    EXPECT_EQ(x, 20);  // driver units: x doubled
    EXPECT_EQ(y, 20);
    SetMousePosition(11, 21);
    input::ReadPointer(x, y);
    EXPECT_EQ(x, 22);
    EXPECT_EQ(y, 21);
}

TEST_F(Mouse, ShowAndHideNestLikeTheDriversCounter) {
    input::MouseInit();
    input::PointerOn();
    EXPECT_TRUE(PointerVisible());
    input::PointerOn();  // already showing: nothing changes
    EXPECT_TRUE(PointerVisible());
    input::PointerOff();
    EXPECT_FALSE(PointerVisible());
    input::PointerOff();
    input::PointerOn();  // twice hidden, once shown: still hidden
    EXPECT_FALSE(PointerVisible());
    input::PointerOn();
    EXPECT_TRUE(PointerVisible());
}

TEST_F(Mouse, SetPointerShapeLeavesVisibilityAsFound) {
    input::MouseInit();
    input::SetPointerShape(4, 0, input::handPointer);  // at start-up: hidden, and stays so
    EXPECT_FALSE(PointerVisible());
    EXPECT_EQ(machine.hotX, 4);
    EXPECT_EQ(machine.hotY, 0);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(machine.pointerMasks[k], input::handPointer.screenMask[k]);
        EXPECT_EQ(machine.pointerMasks[16 + k], input::handPointer.cursorMask[k]);
    }
    input::PointerOn();
    input::PointerShape blank{};
    input::SetPointerShape(1, 2, blank);
    EXPECT_TRUE(PointerVisible());
    EXPECT_EQ(machine.pointerMasks[0], 0);
    input::PointerOff();  // one hide after the shape change hides it: the count was kept
    EXPECT_FALSE(PointerVisible());
}

TEST_F(Mouse, BoardAreaClampsTo120And518) {
    input::MouseInit();
    input::SetPointerArea(120, 20, 518, 179);
    std::int16_t x, y;
    SetMousePosition(0, 0);
    input::ReadPointer(x, y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(x / 2, 60);  // the board's first column
    SetMousePosition(319, 199);
    input::ReadPointer(x, y);
    EXPECT_EQ(x, 518);
    EXPECT_EQ(y, 179);
    EXPECT_EQ(x / 2, 259);  // its last
}

// The hand drawn out: '.' transparent, K the outline, W the pointer colour.
TEST_F(Mouse, HandPointerIsTheHandWithTheIndexFingerUp) {
    const char* picture[16] = {
        "....KK..........", "...KWWK.........", "...KWWK.........", "...KWWK.........",
        "...KWWK.........", "...KWWKKK.KK....", ".KKKWWKWWKWWKKK.", "KWWKWWKWWKWWKWWK",
        "KWWKWWKWWKWWKWWK", "KWWKWWWWWWWWKWWK", "KWWWWWWWWWWWWWWK", "KWWWWWWWWWWWWWWK",
        "KWWWWWWWWWWWWWWK", ".KWWWWWWWWWWWWK.", "..KKKKKKKKKKKK..", "...KKKKKKKKKKK..",
    };
    for (int row = 0; row < 16; ++row) {
        std::string drawn;
        for (int col = 0; col < 16; ++col) {
            bool screen = input::handPointer.screenMask[row] >> (15 - col) & 1;
            bool cursor = input::handPointer.cursorMask[row] >> (15 - col) & 1;
            EXPECT_FALSE(screen && cursor);
            drawn += screen ? '.' : cursor ? 'W' : 'K';
        }
        EXPECT_EQ(drawn, picture[row]) << "row " << row;
    }
}

}  // namespace
