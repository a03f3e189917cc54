// scores/hiscore.cpp — the ten best results: ranking, the file "hiscore.dat" and the table screen.
// The file is the table's 2600 bytes as they lie in memory, so any table in that layout loads;
// games saving into one file at once merge their results under a lock.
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
constexpr std::string_view kLockName = "hiscore.lck";  // beside the table, never renamed
constexpr std::string_view kBadName = "hiscore.bad";   // a damaged table, kept before it is replaced
constexpr std::uint16_t kTableBytes = sizeof(HiscoreTable);
constexpr std::uint16_t kLockRetries = 100, kLockPauseMs = 50;  // another game's save: 5 s at most
constexpr int kMaxPending = 32;
constexpr int kMaxBadNames = 1000;

// The table as this game last read or wrote the file, and the results entered since then,
// oldest first: what a save puts into the file's table when another game changed it meanwhile.
HiscoreTable lastTable;
HiscoreEntry pending[kMaxPending];
int pendingCount = 0;

void ClearTable() { std::memset(&table, 0, sizeof table); }

bool Occupied(const HiscoreTable& t, int rank) { return t.entry[rank - 1].level != 0; }

// The search stops at the first empty entry; equal moves go below.
int FindRankIn(const HiscoreTable& t, std::int16_t moves) {
    int r = 1;
    while (r <= 10 && Occupied(t, r) && t.entry[r - 1].moves <= moves) ++r;
    return r;
}

HiscoreEntry MakeEntry(const std::string& name, std::int16_t level, std::int16_t moves) {
    HiscoreEntry e;
    std::memset(&e, 0, sizeof e);  // the bytes after the name carry no meaning: zeros
    e.nameLength = static_cast<std::uint8_t>(name.size() < 255 ? name.size() : 255);
    std::memcpy(e.name, name.data(), e.nameLength);
    e.level = level;
    e.moves = moves;
    return e;
}

// Ranks r..9 move down one place when r is taken; the old rank 10 is lost.
void InsertEntry(HiscoreTable& t, int r, const HiscoreEntry& e) {
    if (Occupied(t, r) && r <= 9)
        for (int j = 9; j >= r; --j) t.entry[j] = t.entry[j - 1];
    t.entry[r - 1] = e;
}

// A session that enters more results than this while no save succeeds keeps the newest.
void AddPending(const HiscoreEntry& e) {
    if (pendingCount == kMaxPending) {
        for (int i = 1; i < kMaxPending; ++i) pending[i - 1] = pending[i];
        --pendingCount;
    }
    pending[pendingCount++] = e;
}

// Another game saved since this one last read the file: this game's own results go into the
// file's table oldest first, each placed as a new result is; one that no longer ranks is left.
HiscoreTable Merged(const HiscoreTable& file) {
    HiscoreTable t = file;
    for (int i = 0; i < pendingCount; ++i) {
        int r = FindRankIn(t, pending[i].moves);
        if (r <= 10) InsertEntry(t, r, pending[i]);
    }
    return t;
}

// "dir/" of a true name, where the lock, the temporary and a damaged table's copy go.
std::string DirectoryOf(const std::string& path) {
    auto end = path.find_last_of("/\\");
    return end == std::string::npos ? "" : path.substr(0, end + 1);
}

// A "hiscore.dat" marked read-only, a directory by that name, or a link nobody may follow must
// be left as it is; the rename would replace it all the same, so it is looked at first.
bool MayReplace(const std::string& path) {
    std::uint16_t attributes = 0;
    if (!platform::GetFileAttributes(path, attributes)) return true;  // no file yet
    return (attributes & (platform::kAttrReadOnly | platform::kAttrDirectory)) == 0;
}

// The file as it is now, `size` of its first 2600 bytes read. Gone, or a device that stores
// nothing, it is empty; a file that is there but may not be read is no table to replace (false).
bool ReadBack(const std::string& path, HiscoreTable& bytes, std::uint16_t& size) {
    size = 0;
    platform::FileHandle handle = 0;
    if (!platform::OpenFile(path, handle)) {
        std::uint16_t attributes = 0;
        return !platform::GetFileAttributes(path, attributes) || (attributes & platform::kAttrDevice) != 0;
    }
    bool ok = platform::ReadFile(handle, &bytes, kTableBytes, size);
    return platform::CloseFile(handle) && ok;
}

bool WriteWhole(platform::FileHandle handle, const void* bytes, std::uint16_t size) {
    std::uint16_t done = 0;
    bool ok = platform::WriteFile(handle, bytes, size, done) && done == size;
    ok = platform::CommitFile(handle) && ok;
    return platform::CloseFile(handle) && ok;
}

// A damaged table may still hold whole entries: its bytes go to the first free name of
// "hiscore.bad", "hiscore.bad.1", ... before the file is replaced; none is ever overwritten.
bool KeepDamaged(const std::string& dir, const HiscoreTable& bytes, std::uint16_t size) {
    for (int k = 0; k < kMaxBadNames; ++k) {
        std::string name = dir + std::string(kBadName) + (k == 0 ? "" : "." + std::to_string(k));
        platform::FileHandle handle = 0;
        std::uint16_t attributes = 0;
        if (platform::CreateNewFile(name, handle)) {
            if (WriteWhole(handle, &bytes, size)) return true;
            platform::DeleteFile(name);
            return false;
        }
        if (!platform::GetFileAttributes(name, attributes)) return false;  // not taken: unwritable
    }
    return false;
}

// Under the lock no other save runs on this table: the file read here is the one replaced. The
// new table goes to a flushed file of a name no other has, renamed over the old one, so the
// file on disk is always one whole table, old or new.
void SaveLocked(const std::string& path, const std::string& dir) {
    HiscoreTable bytes, now;
    std::uint16_t size = 0;
    if (!ReadBack(path, bytes, size)) return;
    if (size == kTableBytes) now = bytes;
    else std::memset(&now, 0, sizeof now);
    HiscoreTable saved = std::memcmp(&now, &lastTable, sizeof now) == 0 ? table : Merged(now);
    std::string temp;
    platform::FileHandle handle = 0;
    if (!platform::CreateUniqueFile(dir, temp, handle)) return;
    bool ok = WriteWhole(handle, &saved, kTableBytes);
    ok = ok && (size == 0 || size == kTableBytes || KeepDamaged(dir, bytes, size));
    if (!ok || !platform::RenameFile(temp, path)) {
        platform::DeleteFile(temp);
        return;
    }
    table = saved;
    lastTable = saved;
    pendingCount = 0;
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
    lastTable = table;
    pendingCount = 0;
}

int FindRank(std::int16_t moves) { return FindRankIn(table, moves); }

void RecordResult(bool solved, std::int16_t moves, std::int16_t level) {
    int r = solved ? FindRank(moves) : 11;
    if (r <= 10) {
        HiscoreEntry e = MakeEntry(ui::EnterName(), level, moves);
        InsertEntry(table, r, e);
        AddPending(e);
        state::drawBusy = 1;
        SaveHiscores();
        state::drawBusy = 0;
    }
    if (state::settings.hiscoreAlways != 0 || r <= 10) {
        ShowHiscores();
        input::WaitAnyInput(true);
    }
}

// Saves into one table wait for each other on its lock file, at most 5 s; a save that cannot
// have the lock, or fails later, changes no file. Failures stay silent: the table in memory
// keeps its entries and they reach the file with the next save that succeeds.
void SaveHiscores() {
    std::string path;
    if (!platform::TrueName(kFileName, path) || !MayReplace(path)) return;
    std::string dir = DirectoryOf(path);
    platform::FileHandle lock = 0;
    if (!platform::OpenOrCreateFile(dir + std::string(kLockName), lock)) return;
    platform::SetSharingRetry(kLockRetries, kLockPauseMs);
    if (platform::LockRegion(lock, 0, 1)) {
        SaveLocked(path, dir);
        platform::UnlockRegion(lock, 0, 1);
    }
    platform::CloseFile(lock);
}

// Drawn over whatever the screen shows; an empty entry leaves its row blank. A row wider than
// the screen (a long name from an edited file) is cut at the right edge by DrawText.
void ShowHiscores() {
    gfx::ShadowText(0, 16, "              HiScore Table");
    gfx::ShadowText(0, 32, "      Name        Level       Moves");
    for (int i = 1; i <= 10; ++i)
        if (Occupied(table, i)) gfx::ShadowText(0, 36 + 12 * i, RowText(table.entry[i - 1]));
}

}  // namespace scores
