// platform/web/web.h — the browser backend: the game in a canvas of the page, Web Audio for the
// speaker, the page's clock, and the game's own files kept in the browser's IndexedDB.
#pragma once

namespace platform::web {

// Runs `programMain` (the DOS program) in the page; the address's ?seed=N seeds the DOS clock.
// The data files lie in /data, packed with the page. Returns the exit code.
int Run(int (*programMain)());

}  // namespace platform::web
