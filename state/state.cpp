// state/state.cpp — the run's one Settings record and the guard flags, all clear at start.
#include "state/state.h"

namespace state {

Settings settings;
std::uint8_t drawBusy = 0;
std::uint8_t fadeBusy = 0;
std::uint8_t loadBusy = 0;
std::uint8_t coverRequested = 0;
std::uint8_t coverShown = 0;

}  // namespace state
