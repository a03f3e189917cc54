// game/startup.cpp — the program's main sequence: console lines, the adapter and data-file
// checks, the graphics mode and hooks, loading behind the dark palette, the title, shutdown.
#include "game/startup.h"

#include <string>

#include "game/menus.h"
#include "game/puzzle.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "input/hooks.h"
#include "input/mouse.h"
#include "input/wait.h"
#include "platform/platform.h"
#include "rng/random.h"
#include "scores/hiscore.h"
#include "sound/sound.h"
#include "state/state.h"
#include "ui/menu.h"

namespace game {

namespace {

void WriteStartLines() {
    platform::ConsoleWriteLine("                      << Tessarin >>");
    platform::ConsoleWriteLine("A sliding-tile puzzle for VGA: slide the fifteen tiles home.");
}

bool AdapterIsVga() {
    if (platform::ReadDisplayCombination() == 0x1A) return true;
    platform::ConsoleWriteLine("VGA adapter required. Sorry.");
    return false;
}

void SetDefaults() {
    state::settings = state::Settings{};
    input::ResetCover();  // no request, no cover; the pulse colour drawn before any seeding
    state::fadeBusy = 0;
    ui::menuDrawn = 0;
    state::drawBusy = 0;
}

// The console fades to black before the graphics mode replaces it.
void EnterGraphicsMode() {
    gfx::ReadPalette(gfx::currentPalette);
    gfx::FadeOut(gfx::currentPalette);
    platform::SetVideoMode(0x13);
}

void InstallMachine() {
    input::InstallBreakHook();
    input::MouseInit();  // again, now in the graphics mode
    input::SetPointerShape(4, 0, input::handPointer);
    input::AllocateCoverStrip();
    input::InstallTickHooks();
}

// Everything that stays for the run, read while nothing drawn can show.
void LoadEverything() {
    state::drawBusy = 1;
    gfx::LoadPalette(gfx::darkPalette, dataFiles[kDarkPal]);
    gfx::WritePalette(gfx::darkPalette);
    sound::SoundEffect* effects[7] = {&sound::sound1, &sound::sound2, &sound::sound3,
                                      &sound::sound4, &sound::sound5, &sound::sound6,
                                      &sound::sound7};
    for (int i = 0; i < 7; ++i) sound::LoadEffect(*effects[i], dataFiles[kSound1Snd + i]);
    scores::LoadHiscores();
    BuildNumberTiles();
    state::drawBusy = 0;
}

void Shutdown() {
    gfx::FadeOut(gfx::currentPalette);
    input::RemoveTickHooks();
    platform::SetVideoMode(0x03);
    gfx::ReadPalette(gfx::currentPalette);  // the text mode's colours
    gfx::WritePalette(gfx::darkPalette);    // so the farewell appears on a dark console
    platform::ConsoleWriteLine("Thanks for using \" Tessarin \"");
    platform::ConsoleWriteLine("Have a nice day!");
    gfx::FadeIn(gfx::currentPalette);
    input::RemoveBreakHook();
}

}  // namespace

void CheckDataFiles() {
    for (int i = 0; i < kHiscoreDat; ++i) {  // all but the table, which may be missing
        if (platform::FindNormalFile(".\\" + std::string(dataFiles[i]))) continue;
        platform::ConsoleWriteLine("File " + std::string(dataFiles[i]) +
                                   " not exist or can't be opened.");
        platform::ConsoleWriteLine("Please, contact with saler to get new program.");
        platform::ExitProcess(0);
    }
}

void ShowTitleScreen() {
    state::drawBusy = 1;
    gfx::ClearScreen();
    gfx::LoadPalette(gfx::currentPalette, dataFiles[kTitlePal]);
    gfx::ShowImageFile(0, 0, dataFiles[kTitleBif], nullptr);
    state::drawBusy = 0;
    gfx::FadeIn(gfx::currentPalette);
    rng::SeedRandom();
    input::WaitAnyInput(true);
    gfx::FadeOut(gfx::currentPalette);
}

int ProgramMain() {
    state::loadBusy = 0;
    input::MouseInit();
    WriteStartLines();
    if (!AdapterIsVga()) return 0;
    CheckDataFiles();
    SetDefaults();
    EnterGraphicsMode();
    InstallMachine();
    LoadEverything();
    ShowTitleScreen();
    ShowMenuScreen();
    RunMainMenu();
    Shutdown();
    return 0;
}

}  // namespace game
