// game/menus.h — the menu screen, the main menu loop and the settings screens.
#pragma once

namespace game {

void ShowMenuScreen();  // builds the menu screen in the dark and fades it in
void RunMainMenu();     // returns when Quit is confirmed

}  // namespace game
