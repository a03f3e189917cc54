// scores/hiscore.cpp — the ten best results: ranking, the file "hiscore.dat" and the table screen.
// The file is the table's 2600 bytes as they lie in memory, so any table in that layout loads.
#include "scores/hiscore.h"

#include <bit>
#include <cstring>
#include <string>

#include "gfx/text.h"
#include "input/wait.h"
#include "platform/platform.h"
#include "state/state.h"
#include "ui/name_entry.h"

namespace scores {

// The file's numbers are little-endian and are read and written straight from the table.
static_assert(std::endian::native == std::endian::little);

HiscoreTable table;

namespace {

constexpr std::string_view kFileName = "hiscore.dat";
constexpr std::string_view kTempName = "hiscore.tmp";  // in the same directory, so rename is atomic
constexpr std::uint16_t kTableBytes = sizeof(HiscoreTable);

void ClearTable() { std::memset(&table, 0, sizeof table); }

bool Occupied(int rank) { return table.entry[rank - 1].level != 0; }

// A "hiscore.dat" marked read-only, or a directory by that name, must be left as it is; the
// rename would replace it all the same, so it is looked at first.
bool MayReplace() {
    std::uint16_t attributes = 0;
    if (!platform::GetFileAttributes(kFileName, attributes)) return true;  // no file yet
    return (attributes & (platform::kAttrReadOnly | platform::kAttrDirectory)) == 0;
}

// Ranks r..9 move down one place when r is taken; the old rank 10 is lost.
void InsertEntry(int r, const std::string& name, std::int16_t level, std::int16_t moves) {
    if (Occupied(r) && r <= 9)
        for (int j = 9; j >= r; --j) table.entry[j] = table.entry[j - 1];
    HiscoreEntry& e = table.entry[r - 1];
    std::memset(&e, 0, sizeof e);  // the bytes after the name carry no meaning: zeros
    e.nameLength = static_cast<std::uint8_t>(name.size() < 255 ? name.size() : 255);
    std::memcpy(e.name, name.data(), e.nameLength);
    e.level = level;
    e.moves = moves;
}

// The name padded to 8, the level as it is, the moves right-aligned in 5.
std::string RowText(const HiscoreEntry& e) {
    std::string name(reinterpret_cast<const char*>(e.name), e.nameLength);
    if (name.size() < 8) name.append(8 - name.size(), ' ');
    std::string moves = std::to_string(e.moves);
    if (moves.size() < 5) moves.insert(0, 5 - moves.size(), ' ');
    return std::string(4, ' ') + name + std::string(8, ' ') + std::to_string(e.level) +
           std::string(9, ' ') + moves;
}

}  // namespace

// Any failure over open, read and close leaves an empty table, never a half-read one.
void LoadHiscores() {
    platform::FileHandle handle = 0;
    bool ok = platform::OpenFile(kFileName, handle);
    if (ok) {
        std::uint16_t done = 0;
        ok = platform::ReadFile(handle, &table, kTableBytes, done) && done == kTableBytes;
        ok = platform::CloseFile(handle) && ok;
    }
    if (!ok) ClearTable();
}

// The search stops at the first empty entry; equal moves go below.
int FindRank(std::int16_t moves) {
    int r = 1;
    while (r <= 10 && Occupied(r) && table.entry[r - 1].moves <= moves) ++r;
    return r;
}

void RecordResult(bool solved, std::int16_t moves, std::int16_t level) {
    int r = solved ? FindRank(moves) : 11;
    if (r <= 10) {
        std::string name = ui::EnterName();
        InsertEntry(r, name, level, moves);
        state::drawBusy = 1;
        SaveHiscores();
        state::drawBusy = 0;
    }
    if (state::settings.hiscoreAlways != 0 || r <= 10) {
        ShowHiscores();
        input::WaitAnyInput(true);
    }
}

// The new table goes to a flushed temporary file that is then renamed over the old one, so the
// file on disk is always one whole table, old or new. Failures stay silent: the table in memory
// keeps its entry and reaches the file with the next save that succeeds.
void SaveHiscores() {
    if (!MayReplace()) return;
    platform::FileHandle handle = 0;
    if (!platform::CreateFile(kTempName, handle)) return;
    std::uint16_t done = 0;
    bool ok = platform::WriteFile(handle, &table, kTableBytes, done) && done == kTableBytes;
    ok = platform::CommitFile(handle) && ok;
    ok = platform::CloseFile(handle) && ok;
    ok = ok && platform::RenameFile(kTempName, kFileName);
    if (!ok) platform::DeleteFile(kTempName);
}

// Drawn over whatever the screen shows; an empty entry leaves its row blank. A row wider than
// the screen (a long name from an edited file) is cut at the right edge by DrawText.
void ShowHiscores() {
    gfx::ShadowText(0, 16, "              HiScore Table");
    gfx::ShadowText(0, 32, "      Name        Level       Moves");
    for (int i = 1; i <= 10; ++i)
        if (Occupied(i)) gfx::ShadowText(0, 36 + 12 * i, RowText(table.entry[i - 1]));
}

}  // namespace scores
