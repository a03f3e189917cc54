// game/settings.h — the player's choices for the run, and the game flow's guard flag.
#pragma once
#include <cstdint>

namespace game {

enum GameMode : std::int16_t { Reveal = 1, Numbers = 2, Picture = 3 };
enum MoveMode : std::uint8_t { Bars = 0, Hole = 1 };

struct Settings {
    std::int16_t level = 1;            // 1..8
    std::int16_t gameMode = Reveal;
    std::uint8_t soundOn = 1;
    std::uint8_t moveMode = Hole;
    std::uint8_t hiscoreAlways = 0;
};

extern Settings settings;   // defaults at start-up; changed only by the Difficulty and Options screens
extern std::uint8_t drawBusy;  // 1 while the game flow builds a screen, redraws cells or saves

}  // namespace game
