// tools/datagen/sounds.cpp — the seven speaker effects, each a list of (hertz, milliseconds) notes;
// a frequency of 0 is a rest, and unused notes stay (0, 0), which take no time.
#include <initializer_list>

#include "tools/datagen/datagen.h"

namespace datagen {
namespace {

struct Note {
    int frequency, duration;
};

// The notes of each effect; glides are written as runs of short steps.
const std::initializer_list<Note> tunes[7] = {
    // sound1, the menu highlight moves: a soft double tick, 20 ms.
    {{1568, 8}, {0, 3}, {2093, 9}},
    // sound2, a menu closes: a rising pair, 75 ms.
    {{784, 30}, {0, 5}, {1175, 40}},
    // sound3, a tile has moved: a quick upward slide, 28 ms, so moves stay brisk.
    {{440, 6}, {523, 6}, {622, 6}, {740, 5}, {880, 5}},
    // sound4, a letter typed or a fixed cell flashing: a bright chirp, 45 ms.
    {{1319, 15}, {1760, 15}, {2637, 15}},
    // sound5, a letter rubbed out: the chirp falling, 45 ms.
    {{2637, 15}, {1760, 15}, {1319, 15}},
    // sound6, the puzzle is solved: a fanfare in C, 1.1 s.
    {{523, 110}, {0, 15}, {659, 110}, {0, 15}, {784, 110}, {0, 15}, {1047, 230}, {0, 60},
     {784, 100}, {0, 15}, {1047, 120}, {1175, 12}, {1319, 12}, {1568, 180}},
    // sound7, the puzzle is given up: a falling sigh, 0.6 s.
    {{440, 130}, {0, 20}, {392, 130}, {0, 20}, {330, 110}, {311, 60}, {294, 60}, {277, 60}},
};

}  // namespace

Effect SoundEffect(int number) {
    Effect effect{};
    int k = 0;
    for (const Note& note : tunes[number - 1]) {
        effect[4 * k] = static_cast<std::uint8_t>(note.frequency & 0xff);
        effect[4 * k + 1] = static_cast<std::uint8_t>(note.frequency >> 8);
        effect[4 * k + 2] = static_cast<std::uint8_t>(note.duration & 0xff);
        effect[4 * k + 3] = static_cast<std::uint8_t>(note.duration >> 8);
        ++k;
    }
    return effect;
}

}  // namespace datagen
