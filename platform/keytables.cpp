// platform/keytables.cpp — what the BIOS makes of a key: the US layout's characters by make
// code, the words Shift, Ctrl and Alt give with it, the function and movement keys; and the
// host's text in the game's code page 866; the host's key positions as the PC's codes. Every
// backend and the script runner go through here.
#include "platform/machine.h"

namespace platform {

namespace {

// The main block of the US layout by make code, without and with Shift; 0: no character.
constexpr int kLayoutCodes = 0x3A;
constexpr char kPlain[kLayoutCodes + 1] =
    "\0\0001234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./\0\0\0 ";
constexpr char kShifted[kLayoutCodes + 1] =
    "\0\0!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0\0\0 ";
static_assert(kPlain[0x02] == '1' && kPlain[0x0D] == '=' && kPlain[0x10] == 'q' &&
              kPlain[0x1E] == 'a' && kPlain[0x29] == '`' && kPlain[0x2B] == '\\' &&
              kPlain[0x35] == '/' && kPlain[0x39] == ' ');
static_assert(kShifted[0x02] == '!' && kShifted[0x29] == '~' && kShifted[0x35] == '?');

struct Mods {
    bool shift = false, ctrl = false, alt = false;
};

BiosWord Word(std::uint8_t ch, std::uint8_t scan, bool enhanced = false) {
    return {true, ch, scan, enhanced};
}

char LetterOn(std::uint8_t code) {
    char c = code < kLayoutCodes ? kPlain[code] : 0;
    return c >= 'a' && c <= 'z' ? c : 0;
}

// The keypad's digit keys, which type a digit with Num Lock on and move without it.
bool Keypad(std::uint8_t code, bool grey) {
    return !grey && code >= 0x47 && code <= 0x53 && code != 0x4A && code != 0x4E;
}

BiosWord FunctionKey(std::uint8_t code, Mods m) {
    if (code == 0x57 || code == 0x58) {  // F11, F12: only the enhanced read returns them
        int scan = m.alt ? 0x8B : m.ctrl ? 0x89 : m.shift ? 0x87 : 0x85;
        return Word(0, static_cast<std::uint8_t>(scan + code - 0x57), true);
    }
    int scan = m.alt ? 0x68 : m.ctrl ? 0x5E : m.shift ? 0x54 : 0x3B;
    return Word(0, static_cast<std::uint8_t>(scan + code - 0x3B));
}

BiosWord CtrlMovement(std::uint8_t code) {
    switch (code) {
        case 0x4B: return Word(0, 0x73);
        case 0x4D: return Word(0, 0x74);
        case 0x4F: return Word(0, 0x75);
        case 0x51: return Word(0, 0x76);
        case 0x47: return Word(0, 0x77);
        case 0x49: return Word(0, 0x84);
        case 0x48: return Word(0, 0x8D, true);
        case 0x50: return Word(0, 0x91, true);
        case 0x52: return Word(0, 0x92, true);
        case 0x53: return Word(0, 0x93, true);
        default: return {};
    }
}

BiosWord MovementKey(std::uint8_t code, Mods m) {
    if (m.alt) return Word(0, static_cast<std::uint8_t>(code + 0x50), true);
    if (m.ctrl) return CtrlMovement(code);
    return Word(0, code);
}

// Ctrl with a character key: the control codes the BIOS makes.
BiosWord ControlCharacter(std::uint8_t code) {
    if (char l = LetterOn(code)) return Word(static_cast<std::uint8_t>(l - 'a' + 1), code);
    switch (code) {
        case 0x1A: return Word(0x1B, code);
        case 0x2B: return Word(0x1C, code);
        case 0x1B: return Word(0x1D, code);
        case 0x07: return Word(0x1E, code);
        case 0x0C: return Word(0x1F, code);
        case 0x03: return Word(0x00, code);
        case 0x39: return Word(0x20, code);
        default: return {};
    }
}

// Alt with a character key: 0 and a scan code, for letters and the digit row.
BiosWord AltCharacter(std::uint8_t code) {
    if (LetterOn(code)) return Word(0, code);
    if (code >= 0x02 && code <= 0x0D) return Word(0, static_cast<std::uint8_t>(0x78 + code - 2));
    if (code == 0x39) return Word(0x20, code);
    return {};
}

// Enter, Esc, Backspace and Tab: characters of their own, changed by Ctrl and Alt.
BiosWord EditingKey(std::uint8_t code, bool grey, Mods m) {
    switch (code) {
        case 0x01: return Word(m.alt ? 0 : 27, code, m.alt);
        case 0x0E: return Word(m.alt ? 0 : m.ctrl ? 127 : 8, code, m.alt);
        case 0x0F:
            if (m.ctrl || m.alt) return {};
            return Word(m.shift ? 0 : 9, code);
        case 0x1C:
            return Word(m.alt ? 0 : m.ctrl ? 10 : 13, m.alt ? (grey ? 0xA6 : 0x1C) : code, m.alt);
        default: return {};
    }
}

// The word from the BIOS's tables alone, for a key whose typed character does not decide.
// A character key without Ctrl or Alt types nothing here: the keypad then moves, as without
// Num Lock, and any other key queues nothing.
BiosWord TableWord(std::uint8_t code, bool grey, Mods m) {
    bool keypad = Keypad(code, grey);
    if (IsCharacterKey(code, grey) && !m.ctrl && !m.alt)
        return keypad && code != 0x4C ? Word(0, code) : BiosWord{};
    if (IsCharacterKey(code, grey) && !keypad)
        return m.alt ? AltCharacter(code) : ControlCharacter(code);
    if ((code >= 0x3B && code <= 0x44) || code == 0x57 || code == 0x58) return FunctionKey(code, m);
    if (keypad || (grey && code >= 0x47 && code <= 0x53)) return MovementKey(code, m);
    return EditingKey(code, grey, m);
}

// The US layout's character, when the key has one.
bool LayoutCharacter(std::uint8_t code, bool grey, bool shift, std::uint8_t& ch) {
    if (grey || code >= kLayoutCodes || kPlain[code] == 0) return false;
    ch = static_cast<std::uint8_t>(shift ? kShifted[code] : kPlain[code]);
    return true;
}

}  // namespace

bool IsCharacterKey(std::uint8_t code, bool grey) {
    if (grey) return code == 0x35;  // grey slash
    std::uint8_t c = code;
    return (c >= 0x02 && c <= 0x0D) || (c >= 0x10 && c <= 0x1B) || (c >= 0x1E && c <= 0x29) ||
           (c >= 0x2B && c <= 0x35) || c == 0x37 || c == 0x39 || c == 0x4A || c == 0x4E ||
           c == 0x56 || (c >= 0x47 && c <= 0x53);  // the keypad types digits with Num Lock
}

// The typed character decides unless Ctrl or the left Alt is held; the right Alt (AltGr on
// many layouts) only when the layout types nothing with it.
BiosWord WordForKey(std::uint8_t code, bool grey, std::int16_t typed) {
    Mods m{machine.leftShift || machine.rightShift, machine.leftCtrl || machine.rightCtrl,
           machine.leftAlt || machine.rightAlt};
    bool textDecides = !m.ctrl && !machine.leftAlt;
    if (textDecides && typed >= 0) return Word(static_cast<std::uint8_t>(typed), code);
    std::uint8_t ch = 0;
    if (textDecides && !m.alt && typed == kTypedByTable && LayoutCharacter(code, grey, m.shift, ch))
        return Word(ch, code);
    return TableWord(code, grey, m);
}

// The one table from a host key's place to the PC's code, for every backend.
HostKeyCode UsbKeyToSet1(int sc) {
    // USB usages 4..29 are the letters a..z; 30..39 the digits 1..9, 0.
    static const std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= 4 && sc <= 29) return {letters[sc - 4], false};
    if (sc >= 30 && sc <= 39) return {static_cast<std::uint8_t>(0x02 + sc - 30), false};
    if (sc >= 58 && sc <= 67) return {static_cast<std::uint8_t>(0x3B + sc - 58), false};  // F1..F10
    struct Entry {
        int sc;
        std::uint8_t code;
        bool grey;
    };
    static const Entry table[] = {
        {40, 0x1C, false}, {41, 0x01, false}, {42, 0x0E, false}, {43, 0x0F, false},
        {44, 0x39, false}, {45, 0x0C, false}, {46, 0x0D, false}, {47, 0x1A, false},
        {48, 0x1B, false}, {49, 0x2B, false}, {50, 0x2B, false}, {51, 0x27, false},
        {52, 0x28, false}, {53, 0x29, false}, {54, 0x33, false}, {55, 0x34, false},
        {56, 0x35, false}, {57, 0x3A, false}, {68, 0x57, false}, {69, 0x58, false},
        {70, 0x37, true},  {71, 0x46, false}, {73, 0x52, true},  {74, 0x47, true},
        {75, 0x49, true},  {76, 0x53, true},  {77, 0x4F, true},  {78, 0x51, true},
        {79, 0x4D, true},  {80, 0x4B, true},  {81, 0x50, true},  {82, 0x48, true},
        {83, 0x45, false}, {84, 0x35, true},  {85, 0x37, false}, {86, 0x4A, false},
        {87, 0x4E, false}, {88, 0x1C, true},  {89, 0x4F, false}, {90, 0x50, false},
        {91, 0x51, false}, {92, 0x4B, false}, {93, 0x4C, false}, {94, 0x4D, false},
        {95, 0x47, false}, {96, 0x48, false}, {97, 0x49, false}, {98, 0x52, false},
        {99, 0x53, false}, {100, 0x56, false}, {101, 0x5D, true}, {224, 0x1D, false},
        {225, 0x2A, false}, {226, 0x38, false}, {227, 0x5B, true}, {228, 0x1D, true},
        {229, 0x36, false}, {230, 0x38, true},  {231, 0x5C, true},
    };
    for (const Entry& e : table)
        if (e.sc == sc) return {e.code, e.grey};
    return {};
}

bool KeyForCharacter(char c, std::uint8_t& code, bool& shift) {
    if (c == 0) return false;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < kLayoutCodes; ++k)
            if ((s ? kShifted : kPlain)[k] == c) {
                code = static_cast<std::uint8_t>(k);
                shift = s == 1;
                return true;
            }
    return false;
}

int Utf8ToCp866(std::string_view text) {
    if (text.empty()) return -1;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::uint32_t cp;
    if (b(0) < 0x80) cp = b(0);
    else if ((b(0) & 0xE0) == 0xC0 && text.size() >= 2) cp = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    else if ((b(0) & 0xF0) == 0xE0 && text.size() >= 3)
        cp = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    else return -1;
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
    if (cp >= 0x410 && cp <= 0x43F) return static_cast<int>(0x80 + cp - 0x410);  // А..Я, а..п
    if (cp >= 0x440 && cp <= 0x44F) return static_cast<int>(0xE0 + cp - 0x440);  // р..я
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

}  // namespace platform
