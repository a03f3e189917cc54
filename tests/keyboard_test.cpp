// tests/keyboard_test.cpp — the keyboard controller and the BIOS: the word each key makes with
// Shift, Ctrl and Alt, the character the host's layout types, the US layout the script runner
// types on, Pause and Ctrl-Break, and host text in code page 866.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"

using namespace platform;

namespace {

struct Mods {
    bool shift = false, ctrl = false, alt = false;  // alt: the left Alt
};

struct Queued {
    bool queues = false;
    std::uint8_t ch = 0, scan = 0;
    bool enhanced = false;
};

void Post(std::uint8_t code, std::int16_t typed = kTypedNothing) {
    KeyEvent e;
    e.code = code;
    e.typed = typed;
    PostKey(e);
}

// What the BIOS buffer holds after the shift keys go down, then the key (E0 first if grey).
Queued Press(std::uint8_t code, bool grey, Mods m, std::int16_t typed = kTypedNothing,
             std::initializer_list<std::uint8_t> shifts = {}) {
    headless::Install();
    if (m.shift) Post(0x2A);
    if (m.ctrl) Post(0x1D);
    if (m.alt) Post(0x38);
    for (std::uint8_t s : shifts) Post(s);
    if (grey) Post(0xE0);
    Post(code, typed);
    DeliverInterrupts();
    Queued q;
    if (BiosQueueLength() == 0) return q;
    std::uint16_t word = machine.bios[machine.biosHead];
    return {true, static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8),
            machine.biosEnhanced[machine.biosHead]};
}

std::vector<int> ClassicReads() {
    std::vector<int> bytes;
    while (KeyAvailable()) bytes.push_back(ReadKeyByte());
    return bytes;
}

}  // namespace

TEST(Keyboard, BiosWordsForKeysThatTypeNoCharacter) {
    struct Case {
        std::uint8_t code;
        bool grey;
        Mods mods;
        Queued want;
    } cases[] = {
        {0x48, true, {}, {true, 0, 0x48, false}},                   // Up
        {0x3B, false, {}, {true, 0, 0x3B, false}},                  // F1
        {0x3C, false, {true, false, false}, {true, 0, 0x55, false}},   // Shift+F2
        {0x44, false, {false, false, true}, {true, 0, 0x71, false}},   // Alt+F10
        {0x58, false, {}, {true, 0, 0x86, true}},                   // F12: enhanced only
        {0x57, false, {}, {true, 0, 0x85, true}},                   // F11
        {0x1C, false, {}, {true, 13, 0x1C, false}},                 // Enter
        {0x1C, true, {}, {true, 13, 0x1C, false}},                  // keypad Enter
        {0x01, false, {}, {true, 27, 0x01, false}},                 // Esc
        {0x0E, false, {}, {true, 8, 0x0E, false}},                  // Backspace
        {0x0F, false, {true, false, false}, {true, 0, 0x0F, false}},   // Shift+Tab
        {0x1E, false, {false, true, false}, {true, 1, 0x1E, false}},   // Ctrl+A
        {0x2C, false, {false, true, false}, {true, 26, 0x2C, false}},  // Ctrl+Z
        {0x1E, false, {false, false, true}, {true, 0, 0x1E, false}},   // Alt+A
        {0x02, false, {false, false, true}, {true, 0, 0x78, false}},   // Alt+1
        {0x4B, true, {false, true, false}, {true, 0, 0x73, false}},    // Ctrl+Left
        {0x2A, false, {}, {}},                                     // Shift alone
        {0x1D, true, {}, {}},                                      // right Ctrl alone
        {0x28, false, {false, true, false}, {}},                   // Ctrl+' makes nothing
    };
    for (const Case& c : cases) {
        Queued q = Press(c.code, c.grey, c.mods);
        EXPECT_EQ(ReadKeyboardPort(), c.code) << "the make code at port 60h";
        EXPECT_EQ(q.queues, c.want.queues) << int(c.code);
        EXPECT_EQ(q.ch, c.want.ch) << int(c.code);
        EXPECT_EQ(q.scan, c.want.scan) << int(c.code);
        EXPECT_EQ(q.enhanced, c.want.enhanced) << int(c.code);
    }
}

TEST(Keyboard, CharacterKeysQueueWhatTheHostsLayoutTypes) {
    for (std::uint8_t code : {0x1E, 0x02, 0x39, 0x35, 0x56, 0x37, 0x4E}) {
        EXPECT_TRUE(IsCharacterKey(code, false)) << int(code);
        EXPECT_FALSE(Press(code, false, {}).queues) << "typing nothing, nothing queues";
        EXPECT_FALSE(Press(code, false, {true, false, false}).queues) << int(code);
        Queued q = Press(code, false, {true, false, false}, 0x9F);
        EXPECT_TRUE(q.queues);
        EXPECT_EQ(q.ch, 0x9F) << "the layout's character, Shift or not";
        EXPECT_EQ(q.scan, code);
    }
    EXPECT_TRUE(IsCharacterKey(0x48, false));  // keypad 8: text "8" with Num Lock ...
    Queued q = Press(0x48, false, {});
    EXPECT_TRUE(q.queues);                     // ... else the arrow
    EXPECT_EQ(q.scan, 0x48);
    EXPECT_FALSE(IsCharacterKey(0x48, true));  // the grey arrow types nothing
}

TEST(Keyboard, CtrlAndLeftAltOverruleTheTypedCharacterAndAltGrOnlyWhenNothingIsTyped) {
    constexpr std::uint8_t kQ = 0x10, kRightAlt = 0x38;
    Queued ctrl = Press(kQ, false, {false, true, false}, 'q');
    EXPECT_EQ(ctrl.ch, 17);  // Ctrl+Q
    Queued alt = Press(kQ, false, {false, false, true}, 'q');
    EXPECT_EQ(alt.ch, 0);
    EXPECT_EQ(alt.scan, kQ);
    Queued altGrTyped = Press(kQ, false, {}, '@', {0xE0, kRightAlt});
    EXPECT_EQ(altGrTyped.ch, '@');
    Queued altGrNothing = Press(kQ, false, {}, kTypedNothing, {0xE0, kRightAlt});
    EXPECT_EQ(altGrNothing.ch, 0);  // as with Alt
    EXPECT_EQ(altGrNothing.scan, kQ);
    Queued released = Press(kQ, false, {}, 'q', {0x1D, 0x9D});  // Ctrl down and up again
    EXPECT_EQ(released.ch, 'q');
}

TEST(Keyboard, EveryPrintableCharacterTypesOnTheUsLayoutAndReadsBack) {
    for (int c = 0x20; c < 0x7F; ++c) {
        std::uint8_t code = 0;
        bool shift = false;
        ASSERT_TRUE(KeyForCharacter(static_cast<char>(c), code, shift)) << char(c);
        Queued q = Press(code, false, {shift, false, false}, kTypedByTable);
        EXPECT_EQ(q.ch, c) << char(c);
        EXPECT_EQ(q.scan, code) << char(c);
    }
    std::uint8_t code;
    bool shift;
    EXPECT_FALSE(KeyForCharacter('\t', code, shift));
    EXPECT_FALSE(KeyForCharacter('\0', code, shift));
}

TEST(Keyboard, PauseQueuesNothingAndHoldsNoCtrlWhileCtrlPauseIsCtrlBreak) {
    headless::Install();
    for (std::uint8_t c : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) Post(c);
    headless::TypeScan(0x1E);  // a by the US layout: not Ctrl+A
    EXPECT_EQ(ClassicReads(), std::vector<int>{'a'});
    static int breaks = 0;
    breaks = 0;
    SetIntVector(kBreakVector, [] { ++breaks; });
    for (std::uint8_t c : {0x46, 0xC6}) Post(c);  // Scroll Lock alone
    for (std::uint8_t c : {0xE0, 0x46, 0xE0, 0xC6}) Post(c);  // Pause's E0 46 without Ctrl
    EXPECT_EQ(ClassicReads(), std::vector<int>{});
    EXPECT_EQ(breaks, 0);
    for (std::uint8_t c : {0xE0, 0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0xE0, 0x9D}) Post(c);  // right Ctrl
    EXPECT_EQ(ClassicReads(), std::vector<int>{3});
    EXPECT_EQ(breaks, 1);
}

// Codes from port 60h as a keyboard sends them: "A" Alt down, "a" Alt up, "+A"/"+a" the right
// Alt, a digit the keypad key with that digit, "S"/"s" Shift down/up, "n" Num Lock, "x" the
// letter X, "e" keypad End's grey twin (E0 4F); the classic reads that follow.
std::vector<int> Typed(const char* keys) {
    static const std::uint8_t keypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    headless::Install();
    bool right = false;
    for (const char* k = keys; *k; ++k) {
        auto press = [](std::uint8_t code) { Post(code), Post(static_cast<std::uint8_t>(code | 0x80)); };
        switch (*k) {
            case '+': right = true; continue;
            case 'A': case 'a':
                if (right) Post(0xE0);
                Post(*k == 'A' ? 0x38 : 0xB8);
                right = false;
                break;
            case 'S': Post(0x2A); break;
            case 's': Post(0xAA); break;
            case 'x': press(0x2D); break;
            case 'n': press(0x45); break;
            case 'e': Post(0xE0), Post(0x4F), Post(0xE0), Post(0xCF); break;
            default: press(keypad[*k - '0']);
        }
    }
    return ClassicReads();
}

TEST(Keyboard, AltWithKeypadDigitsTypesThatCharacterWhenAltGoesUp) {
    struct Case {
        const char* keys;
        std::vector<int> reads;
    } cases[] = {
        {"A160a", {160}},              // a character of the code page, scan code 0
        {"A65a", {'A'}},
        {"A0065a", {'A'}},              // leading zeros
        {"A300a", {44}},                // kept in a byte: 300 mod 256
        {"A256a", {}},                  // 0: nothing
        {"A0a", {}},
        {"Aa", {}},
        {"+A130+a", {130}},             // the right Alt as well
        {"A1S6s0a", {160}},             // Shift comes and goes without harm ...
        {"A1n6n0a", {160}},             // ... and so does Num Lock
        {"A1x6a", {0, 0x2D, 6}},        // Alt+X as ever, and the number starts afresh
        {"A1e6a", {6}},                 // the grey End is no digit, and starts afresh too
        {"A1a2", {1, 0, 0x50}},         // keypad keys without Alt move as ever
        {"A16+A0a+a", {160}},           // queued when the last Alt goes up
    };
    for (const Case& c : cases) EXPECT_EQ(Typed(c.keys), c.reads) << c.keys;
}

TEST(Keyboard, HostKeysLetGoOnceAndAllAtOnce) {
    headless::Install();
    PressKey(0x2A, false, kTypedNothing);  // Shift held ...
    PressKey(0x48, true, kTypedNothing);   // ... and Up
    ReleaseKey(0x48, true);
    ReleaseKey(0x48, true);  // a second release sends nothing
    ReleaseAllKeys();
    ReleaseAllKeys();
    std::vector<int> codes;
    for (int i = 0; i < machine.pendingCount; ++i) {
        int slot = (machine.pendingHead + i) % Machine::kPendingKeys;
        codes.push_back(machine.pendingKeys[slot].code);
    }
    EXPECT_EQ(codes, (std::vector<int>{0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xAA}));
    headless::TypeScan(0x1E);
    EXPECT_EQ(ClassicReads(), (std::vector<int>{0, 0x48, 'a'})) << "Shift is up again";
}


// The machine knows when the game waits on the keyboard alone: a read of the BIOS queue that
// blocks on an empty one (the name line's). A poll that waits is not that.
TEST(Keyboard, AReadThatWaitsOnAnEmptyQueueIsSeenAsSuch) {
    static std::vector<bool> seen;
    seen.clear();
    headless::Install();
    headless::SetWaitHook([](std::int64_t, std::int64_t deadline, bool) {
        seen.push_back(machine.wait.readingKey);
        if (seen.size() == 3) Post(0x1E, 'a'), Post(0x9E);
        return deadline;
    });
    EXPECT_EQ(ReadKeyByte(), 'a');
    ASSERT_GE(seen.size(), 3u);
    for (bool reading : seen) EXPECT_TRUE(reading);
    EXPECT_FALSE(machine.wait.readingKey) << "still set once the key was read";

    seen.clear();
    headless::SetWaitHook([](std::int64_t, std::int64_t deadline, bool) {
        seen.push_back(machine.wait.readingKey);
        if (seen.size() == 3) Post(0x1E, 'a'), Post(0x9E);
        return deadline;
    });
    while (!KeyAvailable()) {
    }
    ASSERT_FALSE(seen.empty());
    for (bool reading : seen) EXPECT_FALSE(reading) << "a poll's wait counted as a read";
    EXPECT_EQ(ReadKeyByte(), 'a');
    headless::SetWaitHook(nullptr);
}
