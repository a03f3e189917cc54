// platform/host/keys.cpp — the key table, in the order of the USB usages, and the host's text in
// the game's code page.
#include "platform/host/keys.h"

#include <cstdint>

namespace platform::host {

namespace {

// {set-1 code, E0, USB usage, browser code, script name}
constexpr Key kKeys[] = {
    {0x1E, false, 4, "KeyA", ""},
    {0x30, false, 5, "KeyB", ""},
    {0x2E, false, 6, "KeyC", ""},
    {0x20, false, 7, "KeyD", ""},
    {0x12, false, 8, "KeyE", ""},
    {0x21, false, 9, "KeyF", ""},
    {0x22, false, 10, "KeyG", ""},
    {0x23, false, 11, "KeyH", ""},
    {0x17, false, 12, "KeyI", ""},
    {0x24, false, 13, "KeyJ", ""},
    {0x25, false, 14, "KeyK", ""},
    {0x26, false, 15, "KeyL", ""},
    {0x32, false, 16, "KeyM", ""},
    {0x31, false, 17, "KeyN", ""},
    {0x18, false, 18, "KeyO", ""},
    {0x19, false, 19, "KeyP", ""},
    {0x10, false, 20, "KeyQ", ""},
    {0x13, false, 21, "KeyR", ""},
    {0x1F, false, 22, "KeyS", ""},
    {0x14, false, 23, "KeyT", ""},
    {0x16, false, 24, "KeyU", ""},
    {0x2F, false, 25, "KeyV", ""},
    {0x11, false, 26, "KeyW", ""},
    {0x2D, false, 27, "KeyX", ""},
    {0x15, false, 28, "KeyY", ""},
    {0x2C, false, 29, "KeyZ", ""},
    {0x02, false, 30, "Digit1", ""},
    {0x03, false, 31, "Digit2", ""},
    {0x04, false, 32, "Digit3", ""},
    {0x05, false, 33, "Digit4", ""},
    {0x06, false, 34, "Digit5", ""},
    {0x07, false, 35, "Digit6", ""},
    {0x08, false, 36, "Digit7", ""},
    {0x09, false, 37, "Digit8", ""},
    {0x0A, false, 38, "Digit9", ""},
    {0x0B, false, 39, "Digit0", ""},
    {0x1C, false, 40, "Enter", "Enter"},
    {0x01, false, 41, "Escape", "Esc"},
    {0x0E, false, 42, "Backspace", "Backspace"},
    {0x0F, false, 43, "Tab", "Tab"},
    {0x39, false, 44, "Space", "Space"},
    {0x0C, false, 45, "Minus", ""},
    {0x0D, false, 46, "Equal", ""},
    {0x1A, false, 47, "BracketLeft", ""},
    {0x1B, false, 48, "BracketRight", ""},
    {0x2B, false, 49, "Backslash", ""},
    {0x2B, false, 50, "", ""},
    {0x27, false, 51, "Semicolon", ""},
    {0x28, false, 52, "Quote", ""},
    {0x29, false, 53, "Backquote", ""},
    {0x33, false, 54, "Comma", ""},
    {0x34, false, 55, "Period", ""},
    {0x35, false, 56, "Slash", ""},
    {0x3A, false, 57, "CapsLock", ""},
    {0x3B, false, 58, "F1", "F1"},
    {0x3C, false, 59, "F2", "F2"},
    {0x3D, false, 60, "F3", "F3"},
    {0x3E, false, 61, "F4", "F4"},
    {0x3F, false, 62, "F5", "F5"},
    {0x40, false, 63, "F6", "F6"},
    {0x41, false, 64, "F7", "F7"},
    {0x42, false, 65, "F8", "F8"},
    {0x43, false, 66, "F9", "F9"},
    {0x44, false, 67, "F10", "F10"},
    {0x57, false, 68, "F11", "F11"},
    {0x58, false, 69, "F12", "F12"},
    {0x37, true, 70, "PrintScreen", ""},
    {0x46, false, 71, "ScrollLock", ""},
    {0x52, true, 73, "Insert", "Insert"},
    {0x47, true, 74, "Home", "Home"},
    {0x49, true, 75, "PageUp", "PageUp"},
    {0x53, true, 76, "Delete", "Delete"},
    {0x4F, true, 77, "End", "End"},
    {0x51, true, 78, "PageDown", "PageDown"},
    {0x4D, true, 79, "ArrowRight", "Right"},
    {0x4B, true, 80, "ArrowLeft", "Left"},
    {0x50, true, 81, "ArrowDown", "Down"},
    {0x48, true, 82, "ArrowUp", "Up"},
    {0x45, false, 83, "NumLock", ""},
    {0x35, true, 84, "NumpadDivide", ""},
    {0x37, false, 85, "NumpadMultiply", ""},
    {0x4A, false, 86, "NumpadSubtract", ""},
    {0x4E, false, 87, "NumpadAdd", ""},
    {0x1C, true, 88, "NumpadEnter", ""},
    {0x4F, false, 89, "Numpad1", "KP1"},
    {0x50, false, 90, "Numpad2", "KP2"},
    {0x51, false, 91, "Numpad3", "KP3"},
    {0x4B, false, 92, "Numpad4", "KP4"},
    {0x4C, false, 93, "Numpad5", "KP5"},
    {0x4D, false, 94, "Numpad6", "KP6"},
    {0x47, false, 95, "Numpad7", "KP7"},
    {0x48, false, 96, "Numpad8", "KP8"},
    {0x49, false, 97, "Numpad9", "KP9"},
    {0x52, false, 98, "Numpad0", "KP0"},
    {0x53, false, 99, "NumpadDecimal", ""},
    {0x56, false, 100, "IntlBackslash", ""},
    {0x5D, true, 101, "ContextMenu", ""},
    {0x1D, false, 224, "ControlLeft", ""},
    {0x2A, false, 225, "ShiftLeft", ""},
    {0x38, false, 226, "AltLeft", ""},
    {0x5B, true, 227, "MetaLeft", ""},
    {0x1D, true, 228, "ControlRight", ""},
    {0x36, false, 229, "ShiftRight", ""},
    {0x38, true, 230, "AltRight", ""},
    {0x5C, true, 231, "MetaRight", ""},
    {0x5B, true, 0, "OSLeft", ""},
    {0x5C, true, 0, "OSRight", ""},
};

// Walks the table from the top and hands out the first row that satisfies the predicate, so of two
// rows that both match the earlier one wins. The pointer leads into the constant table itself:
// nobody frees it, and it stays valid for the whole run.
template <class Matches>
const Key* Find(Matches matches) {
    for (const Key& k : kKeys)
        if (matches(k)) return &k;
    return nullptr;
}

}  // namespace

std::span<const Key> Keys() { return kKeys; }

const Key* KeyByUsage(int usage) {
    // OSLeft and OSRight carry usage 0 because they only add a browser name. Without this test a
    // lookup of 0 would come back with OSLeft's row.
    if (usage <= 0) return nullptr;
    // Each usage above 0 stands in one row only, so the order of the table does not matter here.
    // The Pause key's 72 has no row and gives null.
    return Find([&](const Key& k) { return k.usage == usage; });
}

const Key* KeyByDomCode(std::string_view code) {
    // The row with usage 50 has no browser code; an empty string would match it and press the key
    // with make code 2Bh.
    if (code.empty()) return nullptr;
    return Find([&](const Key& k) { return code == k.dom; });
}

const Key* KeyByScriptName(std::string_view name) {
    // An empty name must stop here: the search below reads name[0], and many rows hold "" as their
    // script name.
    if (name.empty()) return nullptr;
    // The first letter before the whole name: a script's every key is looked up here.
    return Find([&](const Key& k) { return k.script && k.script[0] == name[0] && name == k.script; });
}

// Decodes the first character only and ignores whatever follows it, so a caller with a longer text
// has to step through it by itself.
int Utf8ToCp866(std::string_view text) {
    if (text.empty()) return -1;
    // Plain char may be signed, and then a lead byte such as D0h would be negative and pass the
    // test for ASCII below.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::uint32_t cp;
    // The lead byte tells the length: D0h 90h gives 10h << 6 | 10h = 410h, and E2h 84h 96h gives
    // 2116h. Three bytes are as far as the code page's characters need; a longer sequence, one cut
    // short, or a text that starts on a continuation byte gives -1.
    if (b(0) < 0x80) cp = b(0);
    else if ((b(0) & 0xE0) == 0xC0 && text.size() >= 2) cp = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    else if ((b(0) & 0xF0) == 0xE0 && text.size() >= 3)
        cp = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    else return -1;
    // Control characters and DEL match nothing further down either and end as -1, so Enter, Tab or
    // Backspace cannot come out of here as characters.
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
    // The alphabet takes two ranges because code page 866 puts its box-drawing characters between
    // them, at B0h to DFh: 43Fh becomes AFh, and the next letter, 440h, becomes E0h.
    if (cp >= 0x410 && cp <= 0x43F) return static_cast<int>(0x80 + cp - 0x410);  // А..Я, а..п
    if (cp >= 0x440 && cp <= 0x44F) return static_cast<int>(0xE0 + cp - 0x440);  // р..я
    // What is left are single characters outside both ranges. 85h and A5h are the codes the first
    // range gives for 415h and 435h, so these two letters share a code with their plain forms and
    // cannot be told apart afterwards.
    switch (cp) {
        case 0x401: return 0x85;  // Ё as Е: the game's font has code page 437's symbols at F0h
        case 0x451: return 0xA5;  // ё as е
        case 0x404: return 0xF2;  // Є
        case 0x454: return 0xF3;  // є
        case 0x407: return 0xF4;  // Ї
        case 0x457: return 0xF5;  // ї
        case 0x40E: return 0xF6;  // Ў
        case 0x45E: return 0xF7;  // ў
        case 0x2116: return 0xFC;  // № on the Russian layout's 3
        default: return -1;
    }
}

}  // namespace platform::host
