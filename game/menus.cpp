// game/menus.cpp — the menu screen, the main menu loop, Difficulty, Options, About and Quit.
#include "game/menus.h"

#include <string>

#include "game/puzzle.h"
#include "game/settings.h"
#include "game/startup.h"
#include "gfx/framebuffer.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "ui/menu.h"

namespace game {

namespace {

constexpr int kMenuBif = 2, kMenuPal = 3, kAboutBif = 7, kAboutPal = 8;

const ui::MenuItems mainMenu = {" Start", " Difficulty", " Options", " About", " Quit"};
const ui::MenuItems quitMenu = {"    NO!", " ...yes...", "", "", ""};

void DifficultyScreen() {
    ui::MenuItems difficultyMenu = {" +  level", " -  level", "", "", ""};
    int j = 1;
    do {
        difficultyMenu[3] = " Level:" + std::to_string(settings.level);
        j = ui::RunMenu(difficultyMenu, 2, j);
        if (j == 1 && settings.level < 8) ++settings.level;
        if (j == 2 && settings.level > 1) --settings.level;
    } while (j != -1);
}

ui::MenuItems OptionsMenu() {
    return {settings.soundOn == 1 ? " Sound  ON" : " Sound OFF",
            settings.moveMode == Hole ? " Move HOLE" : " Move BARS",
            settings.hiscoreAlways == 1 ? " Hiscore +" : " Hiscore -",
            " Game    " + std::to_string(settings.gameMode), ""};
}

void OptionsScreen() {
    int j = 1;
    do {
        j = ui::RunMenu(OptionsMenu(), 4, j);
        if (j == 1) settings.soundOn = settings.soundOn == 0 ? 1 : 0;
        if (j == 2) settings.moveMode = settings.moveMode == Hole ? Bars : Hole;
        if (j == 3) settings.hiscoreAlways = settings.hiscoreAlways == 0 ? 1 : 0;
        if (j == 4) settings.gameMode = static_cast<std::int16_t>(settings.gameMode % 3 + 1);
    } while (j != -1);
}

void AboutScreen() {
    gfx::FadeOut(gfx::currentPalette);
    drawBusy = 1;
    gfx::LoadPalette(gfx::currentPalette, dataFiles[kAboutPal]);
    gfx::ClearScreen();
    gfx::ShowImageFile(0, 0, dataFiles[kAboutBif], nullptr);
    drawBusy = 0;
    gfx::FadeIn(gfx::currentPalette);
    WaitAnyInput(false);
    gfx::FadeOut(gfx::currentPalette);
    ShowMenuScreen();
}

}  // namespace

void ShowMenuScreen() {
    drawBusy = 1;
    gfx::ClearScreen();
    gfx::ShowImageFile(0, 0, dataFiles[kMenuBif], nullptr);
    gfx::LoadPalette(gfx::currentPalette, dataFiles[kMenuPal]);
    ui::DrawMenu(mainMenu, 1);
    drawBusy = 0;
    gfx::FadeIn(gfx::currentPalette);
}

void RunMainMenu() {
    for (;;) {
        switch (ui::RunMenu(mainMenu, 5, 1)) {
            case 1: RunPuzzle(); break;
            case 2: DifficultyScreen(); break;
            case 3: OptionsScreen(); break;
            case 4: AboutScreen(); break;
            case 5:
                if (ui::RunMenu(quitMenu, 2, 1) == 2) return;
                break;
            default: break;  // cancelled: the main box is drawn again with Start highlighted
        }
    }
}

}  // namespace game
