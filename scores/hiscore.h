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

}  // namespace scores
