// game/startup.h — the program's main sequence: checks, loading, title screen, shutdown.
#pragma once
#include <string_view>

namespace game {

constexpr int kDataFileCount = 33;
extern const std::string_view dataFiles[kDataFileCount];  // index 32 is "hiscore.dat"

int ProgramMain();  // the DOS program from start to exit; returns the exit code (always 0)
void CheckDataFiles();
void ShowTitleScreen();
void WaitAnyInput(bool stirRandom);

}  // namespace game
