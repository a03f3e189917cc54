// platform/sdl/prefs.h — the player's preferences for the window and its sound, remembered
// between runs in $XDG_CONFIG_HOME/tessarin/tessarin.conf as plain `key = value` lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sdl::prefs {

enum Key { kWidth, kHeight, kX, kY, kFullscreen, kAspect, kIntegerScaling, kVolume, kSpeakerFilter,
           kKeyCount };

struct Prefs {
    int value[kKeyCount] = {0, 0, 0, 0, 0, 0, 0, 100, 1};  // by Key; width 0: as large as fits
    bool given[kKeyCount] = {};  // the file (or the player, this run) set it
};

// ---- The file's text: pure, for the suite ---------------------------------------------------

// Reads the lines it knows into `prefs`; a line it cannot use is left out, and why goes into
// `complaints` ("line 3: ..."). Unknown keys and comments are no complaint.
void Parse(const std::string& text, Prefs& prefs, std::vector<std::string>& complaints);

// The text again with the keys in `changed` set to their values in `prefs`: every other line
// kept as it was (unknown keys, comments, lines it could not use), a key it lacks appended.
std::string Rewrite(const std::string& text, const Prefs& prefs, const bool changed[kKeyCount]);

// Ends a run of changes: the file is written once they have settled this long.
constexpr std::int64_t kSettleNs = 500'000'000;

// ---- The player's file ----------------------------------------------------------------------

extern Prefs saved;  // what the file holds, with the changes the player made this run

std::string PreferencesPath();  // "" when the host says nowhere (HostConfigHome)
void Load();                    // at start: reads the file, one line on stderr per bad line
void Change(Key key, int value, std::int64_t now);  // the player's change, saved when settled
void SaveIfSettled(std::int64_t now);
std::int64_t SaveDueAt();  // when a change waits, the time it is written; else -1
void Flush();              // at exit: a change still waiting is written now

}  // namespace platform::sdl::prefs
