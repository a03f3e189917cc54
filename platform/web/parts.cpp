// platform/web/parts.cpp — the browser backend's pure pieces, kept apart from the page so the
// suite can hold them without a browser.
#include "platform/web/parts.h"

#include <charconv>

namespace platform::web {

bool SeedFromQuery(std::string_view query, std::uint32_t& seed, bool& bad) {
    if (!query.empty() && query[0] == '?') query.remove_prefix(1);
    bool named = false;
    std::string_view value;  // the last one counts, as the browser's own reading of it does
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair != "seed" && pair.substr(0, 5) != "seed=") continue;
        named = true;
        value = pair.substr(pair.size() > 4 ? 5 : 4);
    }
    std::uint32_t v = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    bad = named && (value.empty() || error != std::errc{} || end != value.data() + value.size());
    if (named && !bad) seed = v;
    return named;
}

void ToCanvasPixels(const std::uint32_t* rgb, std::uint32_t* out, int count) {
    for (int i = 0; i < count; ++i) {  // little-endian words: red is the lowest byte
        std::uint32_t p = rgb[i];
        out[i] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
    }
}

Columns ChangedColumns(const std::uint32_t* shown, const std::uint32_t* fresh, int count) {
    int left = 0, right = count;
    while (left < right && shown[left] == fresh[left]) ++left;
    while (right > left && shown[right - 1] == fresh[right - 1]) --right;
    return {left, right};
}

}  // namespace platform::web
