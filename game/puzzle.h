// game/puzzle.h — one puzzle from Start to the menu again, and the tiles it shows.
#pragma once
#include "gfx/framebuffer.h"

namespace game {

extern gfx::ImageBlock numberTile[17];   // 1..15 number tiles, 16 the hole; [0] unused
extern gfx::ImageBlock pictureTile[17];  // the level picture's pieces, for one puzzle

void BuildNumberTiles();  // once at start-up, drawing on the dark screen
void RunPuzzle();

}  // namespace game
