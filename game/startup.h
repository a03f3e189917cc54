// game/startup.h — the program's main sequence: checks, loading, title screen, shutdown; and
// the table of the data files it needs.
#pragma once
#include <string_view>

namespace game {

// Where each data file sits in dataFiles: a file added to the table moves no other name.
enum DataFile : int {
    kTitleBif, kTitlePal, kMenuBif, kMenuPal, kHoleBif, kBarBif, kDarkPal, kAboutBif, kAboutPal,
    kLevel1Bif, kLevel8Bif = kLevel1Bif + 7,
    kLevel1Pal, kLevel8Pal = kLevel1Pal + 7,
    kSound1Snd, kSound7Snd = kSound1Snd + 6,
    kHiscoreDat,  // the only one the game may start without
    kDataFileCount
};

inline constexpr std::string_view dataFiles[kDataFileCount] = {
    "title.bif",  "title.pal",  "menu.bif",   "menu.pal",   "hole.bif",   "bar.bif",
    "dark.pal",   "about.bif",  "about.pal",  "level1.bif", "level2.bif", "level3.bif",
    "level4.bif", "level5.bif", "level6.bif", "level7.bif", "level8.bif", "level1.pal",
    "level2.pal", "level3.pal", "level4.pal", "level5.pal", "level6.pal", "level7.pal",
    "level8.pal", "sound1.snd", "sound2.snd", "sound3.snd", "sound4.snd", "sound5.snd",
    "sound6.snd", "sound7.snd", "hiscore.dat"};

// Each name where its index says, so a name missed or added out of place stops the build.
static_assert(dataFiles[kTitleBif] == "title.bif" && dataFiles[kTitlePal] == "title.pal");
static_assert(dataFiles[kMenuBif] == "menu.bif" && dataFiles[kMenuPal] == "menu.pal");
static_assert(dataFiles[kHoleBif] == "hole.bif" && dataFiles[kBarBif] == "bar.bif");
static_assert(dataFiles[kDarkPal] == "dark.pal");
static_assert(dataFiles[kAboutBif] == "about.bif" && dataFiles[kAboutPal] == "about.pal");
static_assert(dataFiles[kLevel1Bif] == "level1.bif" && dataFiles[kLevel8Bif] == "level8.bif");
static_assert(dataFiles[kLevel1Pal] == "level1.pal" && dataFiles[kLevel8Pal] == "level8.pal");
static_assert(dataFiles[kSound1Snd] == "sound1.snd" && dataFiles[kSound7Snd] == "sound7.snd");
static_assert(dataFiles[kHiscoreDat] == "hiscore.dat");

int ProgramMain();  // the DOS program from start to exit; returns the exit code (always 0)
void CheckDataFiles();
void ShowTitleScreen();

}  // namespace game
