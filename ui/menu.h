// ui/menu.h — the five-line menu box every choice outside a puzzle goes through.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace ui {

using MenuItems = std::array<std::string, 5>;  // lines 1..5, each up to 255 characters

extern std::uint8_t menuDrawn;  // DrawMenu painted the box; RunMenu need not paint it again

void DrawMenu(MenuItems items, int highlighted);
int RunMenu(MenuItems items, int count, int start);  // line 1..count, -1 cancelled, -2 none

}  // namespace ui
