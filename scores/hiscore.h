// scores/hiscore.h — the ten best results, mirrored byte for byte in "hiscore.dat".
#pragma once
#include <cstdint>

namespace scores {

#pragma pack(push, 1)
struct HiscoreEntry {      // 260 bytes, numbers little-endian
    std::uint8_t nameLength;
    std::uint8_t name[255];
    std::int16_t level;    // 0 marks an empty entry
    std::int16_t moves;
};
#pragma pack(pop)
static_assert(sizeof(HiscoreEntry) == 260);

struct HiscoreTable {
    HiscoreEntry entry[10];  // rank 1 first
};
static_assert(sizeof(HiscoreTable) == 2600);

extern HiscoreTable table;

void LoadHiscores();
int FindRank(std::int16_t moves);  // 1..10, or 11 for no place
void RecordResult(bool solved, std::int16_t moves, std::int16_t level);
void SaveHiscores();  // whole table; the old file stays whole if the save fails
void ShowHiscores();

// A table from elsewhere (another computer's "hiscore.dat") taken into this one.
struct Placed {
    int placed = 0;    // entries placed
    int present = 0;   // entries the table already held, byte for byte
    int unranked = 0;  // entries that rank below the tenth
};
// Each occupied entry of `from` that `into` does not already hold byte for byte (each entry
// of `into` matching one of `from`'s at most) is placed as a new result is: its rank found,
// the rows below it moved down, the old rank 10 lost; rank 1 of `from` first.
Placed PlaceEntries(HiscoreTable& into, const HiscoreTable& from);
// PlaceEntries on the table in "hiscore.dat", read and saved under the lock every save takes;
// false when it was not saved (the host is told why). The table in memory is what was saved.
bool ImportHiscores(const HiscoreTable& from, Placed& placed);

}  // namespace scores
