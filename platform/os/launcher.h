// platform/os/launcher.h — what the host does before the DOS program starts: choosing the game
// directory the program then treats as its current directory.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform::launcher {

// Makes `path` absolute against the directory the program was started in ("" stays ""), so
// that script, log and snapshot paths given relative to it still mean the same after the
// launcher moves into the game directory.
std::string FromStartDirectory(const std::string& path);

// Moves into the game directory: `dataDir` when given; else the current directory when it
// holds any of the `count` data files, as on DOS, unless it cannot be written (then the player's
// directory, linked to those files, with a line on standard error); else the player's own
// directory under $XDG_DATA_HOME/tessarin, where links lead to the data files beside the
// program that runs.
// Returns false when the directory cannot be used, with its line in `failure`, or without one,
// on standard error.
bool EnterGameDirectory(const std::string& dataDir, const std::string_view* dataFiles, int count,
                        std::string* failure = nullptr);

// The data files beside the program that runs: an install's <prefix>/share/tessarin/data, the
// Debian package's /usr/share/games/tessarin, or a build tree's data; "" when there are none.
std::string ProgramDataDirectory(const std::string_view* dataFiles, int count);

// Replaces this process with `program`, the program of that name beside the one that runs, on
// `args` (its own name first): it gets the process as it stands (the current directory, the
// environment, the open files), so its exit is this one's. Returns only when it could not
// start, having said why on standard error.
void HandOver(const char* program, const std::vector<std::string>& args);

}  // namespace platform::launcher
