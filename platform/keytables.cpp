// platform/keytables.cpp — what the BIOS makes of a key: the US layout's characters by make
// code, the words Shift, Ctrl and Alt give with it, the function and movement keys.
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

}  // namespace platform
