// game/menus.cpp — the menu screen, the main menu loop, Difficulty, Options, About and Quit.
#include "game/menus.h"

#include <string>

#include "game/puzzle.h"
#include "game/startup.h"
#include "gfx/framebuffer.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "input/wait.h"
#include "state/state.h"
#include "ui/menu.h"

namespace game {

namespace {

const ui::MenuItems mainMenu = {" Start", " Difficulty", " Options", " About", " Quit"};
const ui::MenuItems quitMenu = {"    NO!", " ...yes...", "", "", ""};

// Each pass feeds the last choice back as the starting highlight, so repeated steps need no cursor
// movement; only -1 from RunMenu ends the loop.
void DifficultyScreen() {
    std::int16_t& level = state::settings.level;
    ui::MenuItems difficultyMenu = {" +  level", " -  level", "", "", ""};
    int j = 1;
    do {
        difficultyMenu[3] = " Level:" + std::to_string(level);
        j = ui::RunMenu(difficultyMenu, 2, j);
        // Holding the level within 1..8 matters beyond this screen: BuildPlayScreen picks the
        // picture and palette by level - 1.
        if (j == 1 && level < 8) ++level;
        if (j == 2 && level > 1) --level;
    } while (j != -1);
}

// Built anew for every RunMenu call, so the labels show a setting just changed.
ui::MenuItems OptionsMenu() {
    const state::Settings& s = state::settings;
    return {s.soundOn == 1 ? " Sound  ON" : " Sound OFF",
            s.moveMode == state::Hole ? " Move HOLE" : " Move BARS",
            s.hiscoreAlways == 1 ? " Hiscore +" : " Hiscore -",
            " Game    " + std::to_string(s.gameMode), ""};
}

void OptionsScreen() {
    state::Settings& s = state::settings;
    int j = 1;
    do {
        j = ui::RunMenu(OptionsMenu(), 4, j);
        if (j == 1) s.soundOn = s.soundOn == 0 ? 1 : 0;
        if (j == 2) s.moveMode = s.moveMode == state::Hole ? state::Bars : state::Hole;
        if (j == 3) s.hiscoreAlways = s.hiscoreAlways == 0 ? 1 : 0;
        // Cycles 1, 2, 3 and back: 3 % 3 + 1 gives 1, so the mode never becomes 0.
        if (j == 4) s.gameMode = static_cast<std::int16_t>(s.gameMode % 3 + 1);
    } while (j != -1);
}

void AboutScreen() {
    // Must come before LoadPalette, which overwrites the currentPalette that this fade works from.
    gfx::FadeOut(gfx::currentPalette);
    state::drawBusy = 1;
    gfx::LoadPalette(gfx::currentPalette, dataFiles[kAboutPal]);
    gfx::ClearScreen();
    gfx::ShowImageFile(0, 0, dataFiles[kAboutBif], nullptr);
    state::drawBusy = 0;
    gfx::FadeIn(gfx::currentPalette);
    input::WaitAnyInput(false);
    gfx::FadeOut(gfx::currentPalette);
    ShowMenuScreen();
}

}  // namespace

// Does not fade out itself: AboutScreen and RunPuzzle darken the screen before calling it. The
// menu box is drawn before the fade-in, so it appears together with the picture.
void ShowMenuScreen() {
    state::drawBusy = 1;
    gfx::ClearScreen();
    gfx::ShowImageFile(0, 0, dataFiles[kMenuBif], nullptr);
    gfx::LoadPalette(gfx::currentPalette, dataFiles[kMenuPal]);
    ui::DrawMenu(mainMenu, 1);
    state::drawBusy = 0;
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
                // The highlight starts on the refusal; that item or a cancel falls through to the
                // main menu again.
                if (ui::RunMenu(quitMenu, 2, 1) == 2) return;
                break;
            default: break;  // cancelled: the main box is drawn again with Start highlighted
        }
    }
}

}  // namespace game
