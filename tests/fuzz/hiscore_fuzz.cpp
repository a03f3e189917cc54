// tests/fuzz/hiscore_fuzz.cpp — any bytes as "hiscore.dat": the table is the file's first
// 2600 bytes or empty, it draws, ranks and saves back as exactly those 2600 bytes, and a
// damaged file is kept as "hiscore.bad" before it is replaced.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_file.h"
#include "scores/hiscore.h"

namespace {

std::vector<std::uint8_t> FileBytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A rank is never below an occupied entry with fewer or equal moves.
void CheckRank(std::int16_t moves) {
    int r = scores::FindRank(moves);
    fuzz::Expect(r >= 1 && r <= 11, "a rank of 1 to 11");
    for (int i = 0; i < r - 1; ++i) {
        const auto& e = scores::table.entry[i];
        fuzz::Expect(e.level != 0 && e.moves <= moves, "the ranks above taken and no worse");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("hiscore.dat", data, size);
    platform::headless::Install();
    std::memset(&scores::table, 0xA5, sizeof scores::table);
    scores::LoadHiscores();
    std::uint8_t want[2600] = {};
    if (size >= 2600) std::memcpy(want, data, 2600);
    fuzz::Expect(std::memcmp(&scores::table, want, 2600) == 0, "the first 2600 bytes, or an empty table");
    scores::ShowHiscores();
    for (std::int16_t moves : {-32768, -1, 0, 1, 100, 32767}) CheckRank(moves);
    scores::SaveHiscores();
    std::vector<std::uint8_t> saved = FileBytes("hiscore.dat");
    fuzz::Expect(saved.size() == 2600 && std::memcmp(saved.data(), want, 2600) == 0,
                 "the table saved whole, byte for byte");
    std::vector<std::uint8_t> kept = FileBytes("hiscore.bad");
    bool damaged = size > 0 && size != 2600;  // a longer table is kept whole too
    fuzz::Expect(kept.size() == (damaged ? size : 0) && (kept.empty() || std::memcmp(kept.data(), data, size) == 0),
                 "a damaged table kept as it was, and nothing else");
    ::unlink("hiscore.bad");  // the next damaged input is kept under the same name
    return 0;
}
