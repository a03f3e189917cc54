// platform/host/input.cpp — the host's input into the PC: the pace of its events, keys by their
// place, the pointer, and the click that lasts until the game has read it.
#include "platform/host/input.h"

#include <string>

#include "platform/host/demo.h"

namespace platform::host {

namespace {

struct Pace {
    void (*drainEvents)() = nullptr;
    std::int64_t lastDrain = 0;
};
Pace pace;

// The host's buttons, and the release held back while a press is too short or unseen.
struct Buttons {
    std::uint16_t held = 0;      // as the host has them
    bool releaseHeldBack = false;
    std::int64_t pressedAt = 0;
    std::uint64_t chancesAtPress = 0;  // the machine's buttonChances when the press came
};
Buttons buttons;

// Where the pointer last went, and what the driver made of it, until the game moves it itself.
struct Pointer {
    int gameX = -1, gameY = -1;
    std::int16_t driverX = -1, driverY = -1;
};
Pointer pointer;

std::int64_t ReleaseDueAt() {
    bool seen = machine.wait.buttonChances != buttons.chancesAtPress;
    return buttons.pressedAt + (seen ? kShortestPress : kLongestUnseenPress);
}

void AtCall() {
    if (demo::Playing()) demo::PlayAtCall();
    TakeHeldRelease();
    if (!pace.drainEvents || FilesOpen()) return;
    if (backend.now() - pace.lastDrain >= kEventPace) DrainEvents();
}

// The player's controls while a demo plays.
void PlayerKey(const Key& key) {
    if (key.code == 0x39 && !key.grey) playback.paused = !playback.paused;
    if (key.code == 0x4D && key.grey) playback.speed = playback.speed == 1 ? 2 : 1;
    if (key.code == 0x1C) playback.takeOver = true;
}

}  // namespace

Playback playback;

void UseHostBackend(Backend b, void (*drainEvents)()) {
    pace = Pace{drainEvents, 0};
    buttons = Buttons{};
    pointer = Pointer{};
    b.atCall = AtCall;
    UseBackend(b);
}

void DrainEvents() {
    if (pace.drainEvents) pace.drainEvents();
    EventsDrained();
}

void EventsDrained() { pace.lastDrain = backend.now(); }

std::int64_t WaitDeadline(std::int64_t deadline) {
    TakeHeldRelease();
    std::int64_t due = HeldReleaseDueAt();
    return due >= 0 && due < deadline ? due : deadline;
}

// ---- Keys -----------------------------------------------------------------------------------

void KeyDown(const Key& key, std::string_view text) {
    if (demo::Playing()) return PlayerKey(key);
    std::int16_t typed = kTypedNothing;
    if (IsCharacterKey(key.code, key.grey)) {
        int ch = Utf8ToCp866(text);  // outside the game's code page: the key types nothing
        if (ch >= 0) typed = static_cast<std::int16_t>(ch);
    }
    PressKey(key.code, key.grey, typed);
}

void KeyUp(const Key& key) {
    if (!demo::Playing()) ReleaseKey(key.code, key.grey);
}

void PausePressed(bool ctrl) {
    if (!demo::Playing()) PressPause(ctrl);
}

namespace {

constexpr std::uint8_t kLeftShift = 0x2A, kLeftAlt = 0x38, kEnter = 0x1C, kBackspace = 0x0E;

void Tap(std::uint8_t code, std::int16_t typed) {
    PressKey(code, false, typed);
    ReleaseKey(code, false);
}

// Alt, the number's digits on the keypad, Alt up: the BIOS queues the character then.
void TypeByNumber(int ch) {
    PressKey(kLeftAlt, false, kTypedNothing);
    std::string digits = std::to_string(ch);
    for (char d : digits) Tap(KeyByScriptName(std::string("KP") + d)->code, kTypedNothing);
    ReleaseKey(kLeftAlt, false);
}

// The bytes of the UTF-8 character `text` starts with (1 for a byte that starts none).
std::size_t CharacterLength(std::string_view text) {
    auto b = static_cast<unsigned char>(text[0]);
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return n <= text.size() ? n : text.size();
}

}  // namespace

void TypeText(std::string_view text) {
    while (!text.empty()) {
        std::size_t n = CharacterLength(text);
        std::string_view one = text.substr(0, n);
        text.remove_prefix(n);
        std::uint8_t code = 0;
        bool shift = false;
        if (one == "\n" || one == "\r") {
            Tap(kEnter, kTypedByTable);
        } else if (one == "\b") {
            Tap(kBackspace, kTypedByTable);
        } else if (int ch = Utf8ToCp866(one); ch >= 0x80) {
            TypeByNumber(ch);
        } else if (ch >= 0 && KeyForCharacter(static_cast<char>(ch), code, shift)) {
            if (shift) PressKey(kLeftShift, false, kTypedNothing);
            Tap(code, static_cast<std::int16_t>(ch));
            if (shift) ReleaseKey(kLeftShift, false);
        }
    }
}

void FocusLost() {
    if (demo::Playing()) return;
    ReleaseAllKeys();
    buttons.releaseHeldBack = false;
    if (buttons.held) SetMouseButtons(buttons.held = 0);
}

// ---- Mouse ----------------------------------------------------------------------------------

void PointerAt(int gameX, int gameY) {
    if (demo::Playing()) return;
    if (gameX == pointer.gameX && gameY == pointer.gameY && machine.mouseX == pointer.driverX &&
        machine.mouseY == pointer.driverY)
        return;
    pointer.gameX = gameX;
    pointer.gameY = gameY;
    SetMousePosition(gameX, gameY);
    pointer.driverX = machine.mouseX;
    pointer.driverY = machine.mouseY;
}

// A release that comes too soon after its press waits; so does any change after it, until
// the press has lasted.
void Button(std::uint16_t bit, bool down) {
    if (demo::Playing()) return;
    auto& b = buttons;
    b.held = static_cast<std::uint16_t>(down ? b.held | bit : b.held & ~bit);
    std::int64_t now = backend.now();
    if (down) {
        b.pressedAt = now;
        b.chancesAtPress = machine.wait.buttonChances;
    }
    if (!down && (b.releaseHeldBack || now < ReleaseDueAt()))
        b.releaseHeldBack = true;
    else if (!b.releaseHeldBack)
        SetMouseButtons(b.held);
}

void TakeHeldRelease() {
    if (!buttons.releaseHeldBack || backend.now() < ReleaseDueAt()) return;
    buttons.releaseHeldBack = false;
    SetMouseButtons(buttons.held);
}

std::int64_t HeldReleaseDueAt() { return buttons.releaseHeldBack ? ReleaseDueAt() : -1; }

}  // namespace platform::host
