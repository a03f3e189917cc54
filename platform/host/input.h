// platform/host/input.h — every live host's input on its way into the PC, after the host's own
// rules: a key by its row of the key table with what the layout types on it, the Pause key, the
// pointer over a game pixel, a button whose click lasts until the game has read it, and the
// keyboard and pointer taken away. The desktop and the page call only these; they feed the
// machine's input calls (machine.h), so a recorder of host input listens here. Also the pace
// at which a busy game sees the host's events.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/host/keys.h"
#include "platform/machine.h"

namespace platform::host {

// ---- The pace: a busy game still sees input, a millisecond at most after the host had it ----
constexpr std::int64_t kEventPace = 1'000'000;
// Makes `b` the machine's backend on a host's clock: at every call into the PC a release held
// back comes in when due, and `drainEvents` (the backend's: every queued host event handled)
// runs when kEventPace has passed since the host's queue was last drained, but never while a
// DOS file is open: what the events bring (a close, a lost display) waits for the game's next
// wait for the player, after the load or the save.
void UseHostBackend(Backend b, void (*drainEvents)());
void DrainEvents();    // drains now, from the backend's own waits
void EventsDrained();  // the backend's own wait took the host's queue: the pace starts again

// The deadline of a backend's wait, shortened to when a release held back is due; the release
// is taken in first when it already is.
std::int64_t WaitDeadline(std::int64_t deadline);

// ---- Keys -----------------------------------------------------------------------------------
// `text` is what the host's layout types on the key, "" for nothing: a character key's BIOS
// word then comes from it (in code page 866; anything else types nothing).
void KeyDown(const Key& key, std::string_view text);
void KeyUp(const Key& key);
void PausePressed(bool ctrl);  // with Ctrl held it is Ctrl-Break
// Text a host types with no key under it (a phone's own keyboard), each character as a PC's
// keyboard types it: on the US layout's key for it, with Shift where the layout needs it; the
// rest of code page 866 with Alt held while the keypad types its number, which the BIOS queues
// with no scan code; "\n" and "\b" as Enter and Backspace. Anything else types nothing.
void TypeText(std::string_view text);
// The host took the keyboard and the pointer away (the window lost the focus): no key and no
// button may stay held for ever.
void FocusLost();

// ---- Mouse ----------------------------------------------------------------------------------
// The pointer over game pixel (x, y); the driver hears of it only when that pixel changes, or
// when the game moved the driver's pointer elsewhere since.
void PointerAt(int gameX, int gameY);
// A host may deliver a press and its release together: every press lasts kShortestPress on the
// PC, since the game reads a button several times before it acts, and until the game has read
// the buttons or gone on to wait since (a host that held the game up must not lose a click the
// game had no time to look for), but no longer than kLongestUnseenPress. A game busy
// elsewhere, waiting out its fade, still misses a short click, as on a PC.
constexpr std::int64_t kShortestPress = 50'000'000;
constexpr std::int64_t kLongestUnseenPress = 1'000'000'000;
void Button(std::uint16_t bit, bool down);  // 1 left, 2 right, 4 middle
void TakeHeldRelease();  // a release held back comes in, when it is due (at every call)
std::int64_t HeldReleaseDueAt();  // -1 when none is held back

// ---- A demo played back in real time -----------------------------------------------------------
// While a demo feeds the PC (host/demo.h) the host's input is the player's controls, never the
// game's: Space pauses, the right arrow doubles the speed (and back), Enter takes the game over.
// The backend paces the demo by these; once taken over, the host's input is the game's again.
struct Playback {
    bool paused = false;
    int speed = 1;
    bool takeOver = false;  // asked for: the backend hands over at its next wait
};
extern Playback playback;

}  // namespace platform::host
