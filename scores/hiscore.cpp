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
constexpr int kMaxRounds = 5;  // saves started over because the lock was removed meanwhile

bool saidUnlocked = false;  // saving without the lock is said once a run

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

// A table being imported (ImportHiscores): what the save puts into the file's table instead of
// this game's results, and what came of it.
const HiscoreTable* importing = nullptr;
Placed importPlaced;

// The table a save writes over the one it read under the lock.
HiscoreTable ToSave(const HiscoreTable& read) {
    if (importing) {
        HiscoreTable t = read;
        importPlaced = PlaceEntries(t, *importing);
        return t;
    }
    return std::memcmp(&read, &lastTable, sizeof read) == 0 ? table : Merged(read);
}

// "dir/" of a true name, where the lock, the temporary and a damaged table's copy go.
std::string DirectoryOf(const std::string& path) {
    auto end = path.find_last_of("/\\");
    return end == std::string::npos ? "" : path.substr(0, end + 1);
}

// The DOS game said nothing when a save failed; the host says why, outside the game's screens.
void NotSaved(const std::string& why) {
    platform::HostNotice(std::string(importing ? "the loaded scores" : "the result") + " could not be saved: " + why);
}

// Why a "hiscore.dat" judged so must be left as it is: marked read-only, a directory by that
// name, a link nobody may follow. "" when it may be replaced; the rename would replace it all
// the same, so it is looked at first.
std::string WhyLeftAlone(const std::string& path, const platform::FileInfo& info) {
    if (info.attributes & platform::kAttrDirectory) return path + " is a directory";
    if (info.attributes & platform::kAttrReadOnly) return path + " is read-only";
    return "";
}

enum Outcome { kRead, kSaved, kNotSaved, kLockLost };  // kRead: so far, so good

// The lock file the handle locks is still the one by its name: nobody removed it meanwhile,
// which would have let another game save beside this one.
bool LockHolds(platform::FileHandle lock, const std::string& lockName) {
    platform::FileInfo held, named;
    return platform::GetHandleInfo(lock, held) && platform::GetFileInfo(lockName, named) &&
           held.volume == named.volume && held.index == named.index;
}

// The table as it was read under the lock: the file it is, its first 2600 bytes, whether it
// held more, and the handle it stays open on until the save is over.
struct ReadTable {
    bool exists = false;
    platform::FileInfo checked;
    HiscoreTable bytes;
    std::uint16_t size = 0;
    bool longer = false;
    platform::FileHandle handle = -1;
};

// The file is looked at, then opened and held against what was looked at: a link or another
// file put in its place between the two is never read, and under a lock that still holds, the
// table counts as read-only then. Gone, or a device that stores nothing, it is empty.
Outcome ReadUnderLock(const std::string& path, platform::FileHandle lock, const std::string& lockName,
                      ReadTable& t, std::string& why) {
    t.exists = platform::GetFileInfo(path, t.checked);
    if (!t.exists && platform::GetExtendedError() != platform::kErrorFileNotFound) {
        why = path + " cannot be looked at: " + platform::LastErrorText();
        return kNotSaved;
    }
    if (!t.exists) return kRead;
    if (!(why = WhyLeftAlone(path, t.checked)).empty()) return kNotSaved;
    if (t.checked.attributes & platform::kAttrDevice) return kRead;
    if (!platform::OpenFile(path, t.handle)) {
        why = path + " cannot be read: " + platform::LastErrorText();
        return kNotSaved;
    }
    platform::FileInfo opened;
    if (!platform::GetHandleInfo(t.handle, opened) || opened.volume != t.checked.volume ||
        opened.index != t.checked.index) {
        if (lock >= 0 && !LockHolds(lock, lockName)) return kLockLost;  // another game's save
        why = path + " was replaced while it was being read; it is left as it is";
        return kNotSaved;
    }
    std::uint8_t more = 0;
    std::uint16_t extra = 0;
    if (!platform::ReadFile(t.handle, &t.bytes, kTableBytes, t.size) ||
        !platform::ReadFile(t.handle, &more, 1, extra)) {
        why = path + " cannot be read: " + platform::LastErrorText();
        return kNotSaved;
    }
    t.longer = extra == 1;
    return kRead;
}

bool WriteWhole(platform::FileHandle handle, const void* bytes, std::uint16_t size) {
    std::uint16_t done = 0;
    bool ok = platform::WriteFile(handle, bytes, size, done) && done == size;
    ok = platform::CommitFile(handle) && ok;
    return platform::CloseFile(handle) && ok;
}

// Every byte of `from`, from its start, into `to`, flushed and closed.
bool CopyWhole(platform::FileHandle from, platform::FileHandle to) {
    static std::uint8_t chunk[0x4000];
    std::uint32_t at = 0;
    bool ok = platform::SeekFile(from, 0, 0, at);
    for (std::uint16_t got = 0, done = 0; ok;) {
        ok = platform::ReadFile(from, chunk, sizeof chunk, got);
        if (!ok || got == 0) break;
        ok = platform::WriteFile(to, chunk, got, done) && done == got;
    }
    ok = platform::CommitFile(to) && ok;
    return platform::CloseFile(to) && ok;
}

// A damaged table, shorter or longer than 2600 bytes, may still hold whole entries: the whole
// file goes to the first free name of "hiscore.bad", "hiscore.bad.1", ... before it is
// replaced, with its own permission bits; none is ever overwritten.
bool KeepDamaged(const std::string& dir, platform::FileHandle damaged) {
    for (int k = 0; k < kMaxBadNames; ++k) {
        std::string name = dir + std::string(kBadName) + (k == 0 ? "" : "." + std::to_string(k));
        platform::FileHandle copy = 0;
        std::uint16_t attributes = 0;
        if (platform::CreateNewFileLike(name, damaged, copy)) {
            if (CopyWhole(damaged, copy)) return true;
            platform::RemoveFile(name);
            return false;
        }
        if (!platform::GetAttributes(name, attributes)) return false;  // not taken: unwritable
    }
    return false;
}

// A table that may be written but not replaced (another player's shared one in a directory
// where only owners may rename, as a sticky one) is written where it lies, still under the
// lock, flushed, and only if it is still the file that was read.
bool WriteInPlace(const std::string& path, const platform::FileInfo& checked, const HiscoreTable& saved) {
    platform::FileHandle handle = 0;
    if (!platform::OpenFileToWrite(path, handle)) return false;
    platform::FileInfo opened;
    std::uint16_t done = 0;
    bool ok = platform::GetHandleInfo(handle, opened) && opened.volume == checked.volume &&
              opened.index == checked.index;
    ok = ok && platform::WriteFile(handle, &saved, kTableBytes, done) && done == kTableBytes;
    ok = ok && platform::WriteFile(handle, &saved, 0, done);  // a write of nothing ends the file
    ok = ok && platform::CommitFile(handle);
    return platform::CloseFile(handle) && ok;
}

// The new table goes to a flushed file of a name no other has, renamed over the old one, so
// the file on disk is always one whole table, old or new. A lock file removed meanwhile let
// another game in: the rename refuses, and the save starts over under the lock there is now.
Outcome Replace(const std::string& path, const std::string& dir, platform::FileHandle lock,
                const ReadTable& t, const HiscoreTable& saved, std::string& why) {
    std::string temp;
    platform::FileHandle handle = 0;
    if (!platform::CreateUniqueFile(dir, temp, handle) || !WriteWhole(handle, &saved, kTableBytes)) {
        why = "the new table cannot be written beside " + path + ": " + platform::LastErrorText();
        if (!temp.empty()) platform::RemoveFile(temp);
        return kNotSaved;
    }
    bool damaged = t.handle >= 0 && t.size != 0 && (t.size != kTableBytes || t.longer);
    if (damaged && !KeepDamaged(dir, t.handle)) {
        why = "the damaged " + path + " cannot be kept as " + std::string(kBadName) + ": " +
              platform::LastErrorText();
        platform::RemoveFile(temp);
        return kNotSaved;
    }
    if (platform::RenameFile(temp, path)) return kSaved;
    std::uint16_t error = platform::GetExtendedError();
    why = path + " cannot be replaced: " + platform::LastErrorText();
    platform::RemoveFile(temp);
    if (error == platform::kErrorLockViolation && lock >= 0) return kLockLost;
    return error == platform::kErrorAccessDenied && t.handle >= 0 && WriteInPlace(path, t.checked, saved)
               ? kSaved : kNotSaved;
}

// Under the lock no other save runs on this table: the file read here is the one replaced.
Outcome SaveLocked(const std::string& path, const std::string& dir, platform::FileHandle lock,
                   const std::string& lockName) {
    std::string now, why;
    if (!platform::TrueName(kFileName, now)) {
        NotSaved(std::string(kFileName) + ": " + platform::LastErrorText());
        return kNotSaved;
    }
    if (now != path) return kLockLost;  // the player's link was moved meanwhile: again
    ReadTable t;
    Outcome outcome = ReadUnderLock(path, lock, lockName, t, why);
    if (outcome == kRead) {
        HiscoreTable read;
        if (t.size == kTableBytes) read = t.bytes;
        else std::memset(&read, 0, sizeof read);
        HiscoreTable saved = ToSave(read);
        bool unchanged = importing && importPlaced.placed == 0;  // nothing new: the file stays
        outcome = unchanged ? kSaved : Replace(path, dir, lock, t, saved, why);
        if (outcome == kSaved) {
            table = saved;
            lastTable = saved;
            pendingCount = 0;
        }
    }
    if (t.handle >= 0) platform::CloseFile(t.handle);
    if (outcome == kNotSaved) NotSaved(why);
    return outcome;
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
    saidUnlocked = false;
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
// have the lock, or fails later, changes no file, and the host says why. The table in memory
// keeps its entries and they reach the file with the next save that succeeds. Where the host
// cannot lock the file at all, or something that is no lock file stands by its name and cannot
// be replaced, the table is saved without the lock: once said, that is better than none.
namespace {

// True when the table was saved.
bool SaveTable() {
    for (int round = 0; round < kMaxRounds; ++round) {
        std::string path, why;
        platform::FileInfo info;
        if (!platform::TrueName(kFileName, path)) return NotSaved(std::string(kFileName) + ": " + platform::LastErrorText()), false;
        if (platform::GetFileInfo(path, info) && !(why = WhyLeftAlone(path, info)).empty()) return NotSaved(why), false;
        std::string dir = DirectoryOf(path), lockName = dir + std::string(kLockName);
        platform::FileHandle lock = -1;
        bool opened = platform::OpenLockFile(lockName, path, lock);
        platform::SetSharingRetry(kLockRetries, kLockPauseMs);
        if (opened && !platform::LockRegion(lock, 0, 1)) {
            std::uint16_t error = platform::GetExtendedError();
            why = error == platform::kErrorLockViolation ? "another game held " + lockName + " for 5 s"
                                                         : lockName + " cannot be locked: " + platform::LastErrorText();
            platform::CloseFile(lock);
            if (error != platform::kErrorInvalidFunction) return NotSaved(why), false;
            lock = -1;
        } else if (!opened) {
            why = platform::LastErrorText();
        }
        if (lock < 0 && !saidUnlocked) {
            saidUnlocked = true;
            platform::HostNotice("the high scores are saved without their lock: " + why);
        }
        Outcome outcome = SaveLocked(path, dir, lock, lockName);
        if (lock >= 0) {
            platform::UnlockRegion(lock, 0, 1);
            platform::CloseFile(lock);
        }
        if (outcome != kLockLost) return outcome == kSaved;
    }
    NotSaved("its lock file was removed again and again while it was saved");
    return false;
}

}  // namespace

void SaveHiscores() { SaveTable(); }

Placed PlaceEntries(HiscoreTable& into, const HiscoreTable& from) {
    Placed p;
    bool matched[10] = {};
    const HiscoreTable held = into;
    for (const HiscoreEntry& e : from.entry) {
        if (e.level == 0) continue;  // an empty entry, whatever else it holds
        int same = 0;
        while (same < 10 && (matched[same] || std::memcmp(&held.entry[same], &e, sizeof e) != 0)) ++same;
        if (same < 10) {
            matched[same] = true;
            ++p.present;
            continue;
        }
        int r = FindRankIn(into, e.moves);
        if (r > 10) {
            ++p.unranked;
            continue;
        }
        InsertEntry(into, r, e);
        ++p.placed;
    }
    return p;
}

bool ImportHiscores(const HiscoreTable& from, Placed& placed) {
    importing = &from;
    importPlaced = Placed{};
    bool saved = SaveTable();
    importing = nullptr;
    placed = importPlaced;
    return saved;
}

// Drawn over whatever the screen shows; an empty entry leaves its row blank. A row wider than
// the screen (a long name from an edited file) is cut at the right edge by DrawString.
void ShowHiscores() {
    gfx::ShadowText(0, 16, "              HiScore Table");
    gfx::ShadowText(0, 32, "      Name        Level       Moves");
    for (int i = 1; i <= 10; ++i)
        if (Occupied(table, i)) gfx::ShadowText(0, 36 + 12 * i, RowText(table.entry[i - 1]));
}

}  // namespace scores
