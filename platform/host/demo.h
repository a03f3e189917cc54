// platform/host/demo.h — demos: the input the emulated PC received, each at its place in the
// game's flow, written down as it comes and played back exactly, on any host (the format and
// why it is exact: docs/demos.md). The recorder and the player listen at the machine's tap
// (machine.h), after the host's own rules, so a demo needs no host to play.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace platform::host::demo {

constexpr int kFormat = 1;  // the format's version: a demo of another is refused

// What a demo starts from.
struct Header {
    std::string program;        // the version of the program that recorded it
    std::uint64_t data = 0;     // DataHash of the data files it was played with
    std::uint32_t clock = 0;    // the DOS clock at start
    std::int64_t callCost = 0;  // what a call costs on the clock (every host: the runner's)
    bool liveTicks = false;     // every tick woke the waiting PC (the runner's --live-ticks)
    bool hasTable = false;      // "hiscore.dat" was there at the start, holding `table`
    std::string table;
};

// What a recording's header takes from the program beside the machine.
struct Facts {
    std::span<const std::string_view> dataFiles;  // the data files, "hiscore.dat" not among them
    const char* version = "";
};
// The header for a run that starts now, in the game directory: the machine reset, its DOS clock
// set.
// The data files are looked for where the game finds them: the current directory, then APPEND's.
Header HeaderNow(const Facts& facts, std::int64_t callCost, bool liveTicks);

// A demo plays in a directory of its own under the host's temporary one, holding copies of the
// game directory's data files and the demo's starting table: nothing of the player's is read or
// written. EnterScratch makes it and moves into it; LeaveScratch goes back and removes it.
bool EnterScratch(const Header& header, const Facts& facts, std::string& why);
void LeaveScratch();

// One result the game placed in the table: an entry a save wrote that the table it read back
// did not hold.
struct Result {
    int level = 0, moves = 0;
    std::string name;  // the game's bytes, code page 866
};

// One line of a demo's input stream.
struct Record {
    enum Kind { kAtCall, kInSleep, kWoke, kKey, kPointer, kButtons, kQuit } kind = kKey;
    std::uint64_t delta = 0;   // kAtCall, kInSleep: calls or sleeps since that kind's last place
    std::int64_t time = 0;     // kWoke: when the sleep ended, before its deadline
    KeyEvent key{};            // kKey
    int x = 0, y = 0;          // kPointer: the pixel; kButtons: x the buttons; kQuit: x the code
};

struct Demo {
    Header header;
    std::vector<Record> records;
    std::vector<std::pair<std::uint64_t, std::string>> tables;  // a look's number, the table it found
    bool ended = false;        // the end was written: the rest holds
    bool gameEnded = false;    // the game ended itself there ("end"); else the recording stopped
                               // while it waited ("stop": a script's end, a time limit)
    int endCode = 0;
    std::uint64_t endCalls = 0;
    std::int64_t endTime = 0;
    std::vector<Result> results;
    std::uint64_t screen = 0;  // ScreenHash at the end
};

// A hash of the data files, in their order, each found by its name in the current directory
// or in `append` (DOS's APPEND, where a host keeps them apart): their bytes decide the game's
// pictures and, through the notes' lengths, its timing. A missing file hashes as missing.
std::uint64_t DataHash(std::span<const std::string_view> names, std::string_view append);
std::uint64_t ScreenHash();  // the mode, VGA memory, the DAC and the text console
bool ReadTable(const std::string& name, std::string& bytes);  // false: no such file
std::string EncodeTable(std::string_view bytes);  // hex, a run of zeros as (N)
bool DecodeTable(std::string_view text, std::string& bytes);
std::string ResultText(const Result& r);  // "level 3, 120 moves, Anna"

// ---- Recording --------------------------------------------------------------------------------
// From power-on on (after ResetMachine): the header, then every event with a plain write, so a
// crash or a kill keeps everything up to it. False, with why, if the file cannot be made.
bool StartRecording(const std::string& file, const Header& header, std::string& why);
// The end: the results, the last screen's hash and the end line: the game ended itself with
// `code`, or (gameEnded false) the recording stops while it waits. Only the first call writes.
void StopRecording(int code, bool gameEnded = true);
bool Recording();
// Recording goes on where the demo being played has been played to: the new file holds its
// header and the input that went in, then this run's own from here, so it replays from
// power-on. Called as the player takes over.
bool ContinueRecording(const std::string& file, std::string& why);

// ---- Playing back ----------------------------------------------------------------------------
// The whole file read and checked; false with one line of why (damaged, another format).
bool Load(const std::string& file, Demo& demo, std::string& why);
// From power-on on: the demo's input goes in at its places. The scratch directory's table must
// already be the header's. Without `quits` a request to end in the demo (a window closed, a
// signal) is passed over, so the replay ends where it came and the player has the game there
// (the page, where nothing ends the program).
void StartPlaying(const Demo& demo, bool quits = true);
void PlayAtCall();  // at every call into the PC, before its interrupts (backend.atCall)
// In a backend's sleep: the input that came in it goes in, and the time it ends is given (its
// deadline, or the moment it woke early). In a wait for the player the input came as the sleep
// ended (a host moves its clock to the input's arrival, and the wait ends there), so
// `moveClock` takes the clock to the end first; in any other wait it comes at once.
std::int64_t PlaySleep(std::int64_t deadline, void (*moveClock)(std::int64_t end));
bool Playing();       // the demo still feeds the PC
bool Exhausted();     // every record has gone in
// The first place where the replay left the demo's flow ("" while it follows it).
const std::string& Divergence();
void StopPlaying();  // the player's own input from here on (taking over)
// The results the game placed in the table so far, recording or playing.
const std::vector<Result>& Results();
// "" when the replay's end matches the demo's: results, last screen, exit code; else the first
// difference, in one line.
std::string CompareEnd(const Demo& demo, int code);

}  // namespace platform::host::demo
