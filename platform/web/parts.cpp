// platform/web/parts.cpp — the browser backend's pure pieces, kept apart from the page so the
// suite can hold them without a browser.
#include "platform/web/parts.h"

#include <charconv>

namespace platform::web {

namespace {

// The browser names each key by its place; these are the USB usages behind the names that are
// not a run of letters, digits or function keys.
struct Named {
    std::string_view code;
    int usage;
};
constexpr Named kNamed[] = {
    {"Enter", 40},         {"Escape", 41},         {"Backspace", 42},     {"Tab", 43},
    {"Space", 44},         {"Minus", 45},          {"Equal", 46},         {"BracketLeft", 47},
    {"BracketRight", 48},  {"Backslash", 49},      {"Semicolon", 51},     {"Quote", 52},
    {"Backquote", 53},     {"Comma", 54},          {"Period", 55},        {"Slash", 56},
    {"CapsLock", 57},      {"PrintScreen", 70},    {"ScrollLock", 71},    {"Insert", 73},
    {"Home", 74},          {"PageUp", 75},         {"Delete", 76},        {"End", 77},
    {"PageDown", 78},      {"ArrowRight", 79},     {"ArrowLeft", 80},     {"ArrowDown", 81},
    {"ArrowUp", 82},       {"NumLock", 83},        {"NumpadDivide", 84},  {"NumpadMultiply", 85},
    {"NumpadSubtract", 86}, {"NumpadAdd", 87},     {"NumpadEnter", 88},   {"Numpad0", 98},
    {"NumpadDecimal", 99}, {"IntlBackslash", 100}, {"ContextMenu", 101},  {"ControlLeft", 224},
    {"ShiftLeft", 225},    {"AltLeft", 226},       {"MetaLeft", 227},     {"OSLeft", 227},
    {"ControlRight", 228}, {"ShiftRight", 229},    {"AltRight", 230},     {"MetaRight", 231},
    {"OSRight", 231},
};

// A key number after its name: 1 to 99, no leading zero; -1 for anything else.
int KeyNumber(std::string_view s) {
    if (s.empty() || s.size() > 2 || s[0] == '0') return -1;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// "KeyA".."KeyZ", "Digit1".."Digit0", "F1".."F12" and "Numpad1".."Numpad9" are runs of usages.
int RunUsage(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return 4 + (code[3] - 'A');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? 39 : 30 + (code[5] - '1');
    if (code[0] == 'F' && KeyNumber(code.substr(1)) >= 1 && KeyNumber(code.substr(1)) <= 12)
        return 58 + KeyNumber(code.substr(1)) - 1;
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && KeyNumber(code.substr(6)) >= 1)
        return 89 + KeyNumber(code.substr(6)) - 1;
    return 0;
}

}  // namespace

HostKeyCode DomCodeToSet1(std::string_view code) {
    if (code.empty()) return {};
    int usage = RunUsage(code);
    for (const Named& k : kNamed)
        if (usage == 0 && k.code == code) usage = k.usage;
    return usage == 0 ? HostKeyCode{} : UsbKeyToSet1(usage);
}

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

}  // namespace platform::web
