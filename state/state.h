// state/state.h — what several subsystems share: the player's settings for the run, and the
// guard flags by which the main flow tells the timer tick when the cover may not come up.
#pragma once
#include <cstdint>

namespace state {

enum GameMode : std::int16_t { Reveal = 1, Numbers = 2, Picture = 3 };
enum MoveMode : std::uint8_t { Bars = 0, Hole = 1 };

struct Settings {
    std::int16_t level = 1;            // 1..8
    std::int16_t gameMode = Reveal;
    std::uint8_t soundOn = 1;
    std::uint8_t moveMode = Hole;
    std::uint8_t hiscoreAlways = 0;
};

extern Settings settings;  // defaults at start-up; changed only by the Difficulty and Options screens

// Each flag is set and cleared by its owner alone; TimerHook only reads them, at every tick.
extern std::uint8_t drawBusy;        // game flow: building a screen, redrawing cells, saving
extern std::uint8_t fadeBusy;        // FadeOut and FadeIn: one palette write of a fade step
extern std::uint8_t loadBusy;        // LoadImageFile and ShowImageFile: reading and drawing
extern std::uint8_t coverRequested;  // KeyboardHook: flipped by every press of F12
extern std::uint8_t coverShown;      // TimerHook: the cover screen is up

}  // namespace state
