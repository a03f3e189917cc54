// platform/web/web.h — the browser backend: the game in a canvas of the page, Web Audio for the
// speaker, the page's clock, and the game's own files kept in the browser's IndexedDB.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/demo.h"

namespace platform::web {

// A high-score table the player loaded into the page (its 2600 bytes), taken into the game's
// own before the game starts; what to say of it under the picture ("" for nothing more).
using ImportTable = std::string (*)(const std::uint8_t* bytes);
constexpr int kTableBytes = 2600;

// Runs `programMain` (the DOS program) in the page; the address's ?seed=N seeds the DOS clock.
// The data files lie in /data, packed with the page. A table loaded before the page started
// again goes through `importTable` first. Every visit is recorded as a demo into /visit.demo;
// a page opened from a shared link (page.js leaves its demo in /shared.demo) plays that first,
// as fast as the page can (or, asked to watch, in real time), then hands the game over.
// Returns the exit code.
int Run(int (*programMain)(), ImportTable importTable, const host::demo::Facts& facts);

}  // namespace platform::web
