// game/settings.cpp — the run's one Settings record and the game flow's guard flag.
#include "game/settings.h"

namespace game {

Settings settings;
std::uint8_t drawBusy = 0;

}  // namespace game
