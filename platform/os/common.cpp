// platform/os/common.cpp — the DOS file calls and pieces that are the same on every system,
// beside each system's own files.cpp.
#include "platform/os/common.h"

#include <cstring>

#include "platform/machine.h"
#include "platform/platform.h"

namespace platform {

namespace os {

namespace {

constexpr char kUniqueLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

SharingRetry sharing;

std::string UniqueName(std::uint64_t bits) {
    static std::uint64_t counter = 0;
    bits += counter++ * 0x9E3779B97F4A7C15ull;
    std::string name = "~";
    for (int i = 0; i < 7; ++i, bits /= 36) name += kUniqueLetters[bits % 36];
    return name + ".TMP";
}

bool IsUniqueName(const std::string& base) {
    if (base.size() != 12 || base[0] != '~' || base.compare(8, 4, ".TMP") != 0) return false;
    for (int i = 1; i < 8; ++i)
        if (!std::strchr(kUniqueLetters, base[i]) || base[i] == 0) return false;
    return true;
}

}  // namespace os

bool GetAttributes(std::string_view name, std::uint16_t& attributes) {
    FileInfo info;
    if (!GetFileInfo(name, info)) return false;
    attributes = info.attributes;
    return true;
}

void SetSharingRetry(std::uint16_t retries, std::uint16_t pauseMs) {
    EnterCall();
    os::sharing = {retries, pauseMs};
}

}  // namespace platform
