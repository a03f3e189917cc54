// game/startup.cpp — the program's main sequence: console lines, the adapter and data-file
// checks, the graphics mode and hooks, loading behind the dark palette, the title, shutdown.
#include "game/startup.h"

#include <string>

#include "game/menus.h"
#include "game/puzzle.h"
#include "game/random.h"
#include "game/settings.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "input/hooks.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "scores/hiscore.h"
#include "sound/sound.h"
#include "ui/menu.h"

namespace game {

const std::string_view dataFiles[kDataFileCount] = {
    "title.bif",  "title.pal",  "menu.bif",   "menu.pal",   "hole.bif",   "bar.bif",
    "dark.pal",   "about.bif",  "about.pal",  "level1.bif", "level2.bif", "level3.bif",
    "level4.bif", "level5.bif", "level6.bif", "level7.bif", "level8.bif", "level1.pal",
    "level2.pal", "level3.pal", "level4.pal", "level5.pal", "level6.pal", "level7.pal",
    "level8.pal", "sound1.snd", "sound2.snd", "sound3.snd", "sound4.snd", "sound5.snd",
    "sound6.snd", "sound7.snd", "hiscore.dat"};

namespace {

constexpr int kDarkPal = 6, kTitleBif = 0, kTitlePal = 1, kFirstSound = 25;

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
    settings = Settings{};
    input::ResetCover();  // no request, no cover; the pulse colour drawn before any seeding
    gfx::fadeBusy = 0;
    ui::menuDrawn = 0;
    drawBusy = 0;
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
    drawBusy = 1;
    gfx::LoadPalette(gfx::darkPalette, dataFiles[kDarkPal]);
    gfx::WritePalette(gfx::darkPalette);
    sound::SoundEffect* effects[7] = {&sound::sound1, &sound::sound2, &sound::sound3,
                                      &sound::sound4, &sound::sound5, &sound::sound6,
                                      &sound::sound7};
    for (int i = 0; i < 7; ++i) sound::LoadEffect(*effects[i], dataFiles[kFirstSound + i]);
    scores::LoadHiscores();
    BuildNumberTiles();
    drawBusy = 0;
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
    for (int i = 0; i < kDataFileCount - 1; ++i) {
        if (platform::FindNormalFile(".\\" + std::string(dataFiles[i]))) continue;
        platform::ConsoleWriteLine("File " + std::string(dataFiles[i]) +
                                   " not exist or can't be opened.");
        platform::ConsoleWriteLine("Please, contact with saler to get new program.");
        platform::ExitProcess(0);
    }
}

void WaitAnyInput(bool stirRandom) {
    do {
        if (stirRandom) RandomBelow(16);
    } while (!platform::KeyAvailable() && !input::LeftButtonDown() && !input::RightButtonDown());
    while (platform::KeyAvailable()) platform::ReadKeyByte();
    while (input::LeftButtonDown() || input::RightButtonDown()) {
    }
}

void ShowTitleScreen() {
    drawBusy = 1;
    gfx::ClearScreen();
    gfx::LoadPalette(gfx::currentPalette, dataFiles[kTitlePal]);
    gfx::ShowImageFile(0, 0, dataFiles[kTitleBif], nullptr);
    drawBusy = 0;
    gfx::FadeIn(gfx::currentPalette);
    SeedRandom();
    WaitAnyInput(true);
    gfx::FadeOut(gfx::currentPalette);
}

int ProgramMain() {
    gfx::loadBusy = 0;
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
