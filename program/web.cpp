// program/web.cpp — the entry point of the page: the DOS program on the browser's backend. The
// page takes no options but the address's ?seed=N, which the backend reads; a high-score table
// the player loads is placed into the game's by the game's own ranking.
#include <cstring>
#include <span>
#include <string>

#include "game/startup.h"
#include "platform/web/web.h"
#include "scores/hiscore.h"

namespace {

std::string Entries(int n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

std::string ImportTable(const std::uint8_t* bytes) {
    static_assert(sizeof(scores::HiscoreTable) == platform::web::kTableBytes);
    scores::HiscoreTable loaded;
    std::memcpy(&loaded, bytes, sizeof loaded);
    scores::Placed p;
    if (!scores::ImportHiscores(loaded, p)) return "";  // the save said why
    int all = p.placed + p.present + p.unranked;
    if (all == 0) return "it holds no entries; the table is as it was";
    std::string line = std::to_string(p.placed) + " of its " + Entries(all) + " placed in the table";
    if (p.present) line += ", " + std::to_string(p.present) + " already there";
    if (p.unranked) line += ", " + std::to_string(p.unranked) + " below the tenth";
    return line;
}

}  // namespace

#ifndef TESSARIN_VERSION
#define TESSARIN_VERSION "0"
#endif

int main() {
    platform::host::demo::Facts facts{std::span(game::dataFiles).first(game::kHiscoreDat), TESSARIN_VERSION};
    return platform::web::Run(game::ProgramMain, ImportTable, facts);
}
