// platform/os/common.h — what the OS layer's DOS files share on every system (common.cpp):
// the names of the save's temporaries, and how long a lock another program holds is waited
// for.
#pragma once
#include <cstdint>
#include <string>

namespace platform::os {

// CreateUniqueFile's names: "~", seven letters or digits, ".TMP", from the host's random
// `bits` with a counter of this process's mixed in, so no two of one run are the same.
std::string UniqueName(std::uint64_t bits);
bool IsUniqueName(const std::string& base);

// SetSharingRetry's: tries and the host's pause between them (DOS's own defaults, about).
struct SharingRetry {
    std::uint16_t retries = 3, pauseMs = 1;
};
extern SharingRetry sharing;

}  // namespace platform::os
