// platform/keyboard.cpp — the keyboard controller (codes typed, port 60h), the BIOS's 09h
// handler with its shift state and 16-word buffer, the INT 16h reads, and the host's keys.
#include "platform/machine.h"

namespace platform {

namespace {

void BiosPush(std::uint16_t word, bool enhanced) {
    int next = (machine.biosTail + 1) % Machine::kBiosSlots;
    if (next == machine.biosHead) return;  // full: the BIOS beeps and drops the key
    machine.bios[machine.biosTail] = word;
    machine.biosEnhanced[machine.biosTail] = enhanced;
    machine.biosTail = next;
}

// The classic INT 16h read skips words that only the enhanced services return.
void SkipEnhancedOnly() {
    while (machine.biosHead != machine.biosTail && machine.biosEnhanced[machine.biosHead])
        machine.biosHead = (machine.biosHead + 1) % Machine::kBiosSlots;
}

bool BiosWordWaiting() {
    SkipEnhancedOnly();
    return machine.biosHead != machine.biosTail;
}

// Shift, Ctrl and Alt going down or up; false for any other key. E0 2A and E0 36 are the
// shifts a keyboard fakes around some grey keys: the BIOS ignores them.
bool ShiftKey(std::uint8_t code, bool grey, bool down) {
    switch (code) {
        case 0x2A: if (!grey) machine.leftShift = down; return true;
        case 0x36: if (!grey) machine.rightShift = down; return true;
        case 0x1D: (grey ? machine.rightCtrl : machine.leftCtrl) = down; return true;
        case 0x38: (grey ? machine.rightAlt : machine.leftAlt) = down; return true;
        default: return false;
    }
}

bool CtrlHeld() { return machine.leftCtrl || machine.rightCtrl; }
bool AltHeld() { return machine.leftAlt || machine.rightAlt; }

// The digit a keypad key types with Num Lock on; -1 for any other key (the grey keys too).
int KeypadDigit(std::uint8_t code, bool grey) {
    static const int digits[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0};  // 47h..52h
    return !grey && code >= 0x47 && code <= 0x52 ? digits[code - 0x47] : -1;
}

// Caps Lock, Num Lock and Scroll Lock: the BIOS takes them with the shift keys.
bool LockKey(std::uint8_t code, bool grey) {
    return !grey && (code == 0x3A || code == 0x45 || code == 0x46);
}

// Alt with digits on the keypad types the character of that decimal number, kept in a byte as
// the BIOS keeps it: each digit goes into the number while Alt is held, any other key but the
// shift and lock keys starts it afresh, and when the last Alt goes up the number is queued
// with scan code 0 (nothing for 0). True when the key was such a digit.
bool AltNumberDigit(std::uint8_t code, bool grey) {
    if (!AltHeld()) return false;
    int digit = KeypadDigit(code, grey);
    if (digit < 0) {
        if (!LockKey(code, grey)) machine.altNumber = 0;
        return false;
    }
    machine.altNumber = static_cast<std::uint8_t>(machine.altNumber * 10 + digit);
    return true;
}

void AltReleased() {
    if (AltHeld() || machine.altNumber == 0) return;
    BiosPush(machine.altNumber, false);
    machine.altNumber = 0;
}

// One code from port 60h. Ctrl-Break is Ctrl with the grey 46h of the Pause key; Pause itself
// (E1 1D 45) would hold a PC still, and here lets it run on.
void BiosKey(std::uint8_t code, std::int16_t typed) {
    if (machine.pauseCodesLeft > 0) {
        --machine.pauseCodesLeft;
        return;
    }
    if (code == 0xE1) {
        machine.pauseCodesLeft = 2;
        return;
    }
    if (code == 0xE0) {
        machine.greyPrefix = true;
        return;
    }
    bool grey = machine.greyPrefix, down = (code & 0x80) == 0;
    machine.greyPrefix = false;
    code &= 0x7F;
    if (ShiftKey(code, grey, down)) {
        if (code == 0x38 && !down) AltReleased();
        return;
    }
    if (!down || AltNumberDigit(code, grey)) return;
    if (grey && code == 0x46 && CtrlHeld()) {
        CallInterrupt(machine.vectors[kBreakVector]);
        BiosPush(3, false);
        return;
    }
    BiosWord w = WordForKey(code, grey, typed);
    if (w.queues) BiosPush(static_cast<std::uint16_t>(w.scan << 8 | w.ch), w.enhanced);
}

}  // namespace

void LatchNextKey() {
    machine.currentKey = machine.pendingKeys[machine.pendingHead];
    machine.pendingHead = (machine.pendingHead + 1) % Machine::kPendingKeys;
    --machine.pendingCount;
    machine.port60 = machine.currentKey.code;
}

void BiosKeyboardHandler() {
    BiosKey(machine.port60, machine.currentKey.typed);
    EndOfInterrupt();
}

// ---- platform.h: keyboard -------------------------------------------------------------------

bool KeyAvailable() {
    SafePoint();
    bool answer = machine.pendingScan >= 0 || BiosWordWaiting();
    Polled(machine.wait.lastKeyAnswer, answer, true);
    return answer;
}

std::uint8_t ReadKeyByte() {
    EnterCall();
    if (machine.pendingScan >= 0) {
        auto scan = static_cast<std::uint8_t>(machine.pendingScan);
        machine.pendingScan = -1;
        return scan;
    }
    while (!BiosWordWaiting()) {
        machine.wait.readingKey = true;
        Block(true);
    }
    machine.wait.readingKey = false;
    std::uint16_t word = machine.bios[machine.biosHead];
    machine.biosHead = (machine.biosHead + 1) % Machine::kBiosSlots;
    auto ch = static_cast<std::uint8_t>(word & 0xFF);
    if (ch == 0) machine.pendingScan = word >> 8;
    return ch;
}

std::uint8_t ReadKeyboardPort() { return machine.port60; }

// ---- Host input -----------------------------------------------------------------------------

void PostKey(const KeyEvent& event) {
    if (tap.key) tap.key(event);
    if (machine.pendingCount == Machine::kPendingKeys) return;  // the controller overruns
    KeyEvent e = event;
    e.at = backend.now();
    int slot = (machine.pendingHead + machine.pendingCount) % Machine::kPendingKeys;
    machine.pendingKeys[slot] = e;
    ++machine.pendingCount;
}

void PressKey(std::uint8_t code, bool grey, std::int16_t typed) {
    if (grey) PostKey({0, 0xE0, kTypedNothing});
    PostKey({0, code, typed});
    machine.keyDown[grey][code & 0x7F] = true;
}

void ReleaseKey(std::uint8_t code, bool grey) {
    bool& down = machine.keyDown[grey][code & 0x7F];
    if (!down) return;
    down = false;
    if (grey) PostKey({0, 0xE0, kTypedNothing});
    PostKey({0, static_cast<std::uint8_t>(code | 0x80), kTypedNothing});
}

// Pause sends E1 1D 45 E1 9D C5 at once, on its press; with Ctrl held it is Break, E0 46 E0 C6.
void PressPause(bool ctrl) {
    static const std::uint8_t pause[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    static const std::uint8_t ctrlBreak[] = {0xE0, 0x46, 0xE0, 0xC6};
    if (ctrl) {
        for (std::uint8_t c : ctrlBreak) PostKey({0, c, kTypedNothing});
        return;
    }
    for (std::uint8_t c : pause) PostKey({0, c, kTypedNothing});
}

void ReleaseAllKeys() {
    for (int grey = 0; grey < 2; ++grey)
        for (int code = 0; code < 128; ++code)
            ReleaseKey(static_cast<std::uint8_t>(code), grey != 0);
}

// ---- What the machine shows -----------------------------------------------------------------

int BiosQueueLength() {
    return (machine.biosTail - machine.biosHead + Machine::kBiosSlots) % Machine::kBiosSlots;
}

bool KeysWaiting() {
    if (machine.pendingCount > 0 || machine.pendingScan >= 0) return true;
    for (int i = machine.biosHead; i != machine.biosTail; i = (i + 1) % Machine::kBiosSlots)
        if (!machine.biosEnhanced[i]) return true;
    return false;
}

}  // namespace platform
