// input/mouse.h — the mouse driver's interface; without a driver every query reads "nothing".
#pragma once
#include <cstdint>

namespace input {

struct PointerShape {
    std::uint16_t screenMask[16];
    std::uint16_t cursorMask[16];
};

extern const PointerShape handPointer;  // a hand with the index finger up; hot spot (4, 0)
extern std::uint8_t mousePresent;

bool MouseInit();
void PointerOn();
void PointerOff();
void ReadPointer(std::int16_t& x, std::int16_t& y);  // driver units: x is doubled
bool LeftButtonDown();
bool RightButtonDown();
void SetPointerArea(std::int16_t xMin, std::int16_t yMin, std::int16_t xMax, std::int16_t yMax);
void SetPointerShape(std::int16_t hotX, std::int16_t hotY, const PointerShape& shape);

}  // namespace input
