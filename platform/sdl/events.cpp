// platform/sdl/events.cpp — SDL's events into the PC. A key's make code waits for the text SDL
// sends after it, so the BIOS word comes from what the layout types; Alt+Enter is the window's;
// Pause is sent as the PC's keyboard sends it; the mouse goes to the game pixel under it.
#include "platform/sdl/events.h"

#include "platform/host/input.h"
#include "platform/sdl/present.h"
#include "platform/sdl/stats.h"
#include "platform/sdl/window.h"
#include "platform/sdl/xwait.h"

namespace platform::sdl::events {

bool inputArrived = false;

namespace {

struct Keyboard {
    bool swallowed[SDL_NUM_SCANCODES]{};  // Alt+Enter: its release is the window's too
    const host::Key* pending = nullptr;   // a make waiting for the character its text brings
    char text[8] = "";
};
Keyboard keys;

// The key held back for its text goes in, with what the layout typed or with nothing typed.
void FlushPendingKey() {
    if (!keys.pending) return;
    host::KeyDown(*keys.pending, keys.text);
    keys.pending = nullptr;
}

void KeyDown(const SDL_KeyboardEvent& k) {
    FlushPendingKey();
    SDL_Scancode sc = k.keysym.scancode;
    Uint16 mod = k.keysym.mod;
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
        if (!k.repeat) window::ToggleFullscreen();
        keys.swallowed[sc] = true;
        return;
    }
    if (keys.swallowed[sc]) return;
    if (sc == SDL_SCANCODE_PAUSE) {
        if (!k.repeat) host::PausePressed(mod & KMOD_CTRL);  // Ctrl+Pause is Ctrl-Break
        return;
    }
    const host::Key* key = host::KeyByUsage(sc);  // SDL's scancodes are the USB usages
    if (!key) return;
    if (!k.repeat) stats::KeyPressed();
    if (!IsCharacterKey(key->code, key->grey)) return host::KeyDown(*key, "");
    keys.pending = key;  // the BIOS word waits for what the host's layout types
    keys.text[0] = 0;
}

void TextInput(const char* text) {
    if (!keys.pending) return;  // text without a key of its own: nothing the BIOS would queue
    SDL_strlcpy(keys.text, text, sizeof keys.text);
    FlushPendingKey();
}

void KeyUp(const SDL_KeyboardEvent& k) {
    FlushPendingKey();
    SDL_Scancode sc = k.keysym.scancode;
    if (keys.swallowed[sc]) {
        keys.swallowed[sc] = false;
        return;
    }
    if (const host::Key* key = host::KeyByUsage(sc)) host::KeyUp(*key);
}

void MouseAt(int windowX, int windowY) {
    int gx, gy;
    present::WindowToGame(windowX, windowY, gx, gy);
    host::PointerAt(gx, gy);
}

void MouseButton(const SDL_MouseButtonEvent& b, bool down) {
    std::uint16_t bit = b.button == SDL_BUTTON_LEFT ? 1 : b.button == SDL_BUTTON_RIGHT ? 2
                        : b.button == SDL_BUTTON_MIDDLE ? 4 : 0;
    MouseAt(b.x, b.y);
    host::Button(bit, down);
}

void WindowEvent(const SDL_WindowEvent& e) {
    if (e.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        FlushPendingKey();
        host::FocusLost();  // the PC must not think a key or a button is held for ever
        inputArrived = true;
    } else if (e.event == SDL_WINDOWEVENT_CLOSE) {
        CloseRequested();
    } else {
        window::WindowEvent(e);  // shown, hidden, resized, exposed, moved
    }
}

}  // namespace

void Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: CloseRequested(); break;
        case SDL_KEYDOWN: KeyDown(e.key); inputArrived = true; break;
        case SDL_KEYUP: KeyUp(e.key); inputArrived = true; break;
        case SDL_TEXTINPUT: TextInput(e.text.text); inputArrived = true; break;
        case SDL_MOUSEMOTION: MouseAt(e.motion.x, e.motion.y); inputArrived = true; break;
        case SDL_MOUSEBUTTONDOWN: MouseButton(e.button, true); inputArrived = true; break;
        case SDL_MOUSEBUTTONUP: MouseButton(e.button, false); inputArrived = true; break;
        case SDL_WINDOWEVENT: WindowEvent(e.window); break;
        case SDL_SYSWMEVENT:
            window::SystemEvent(e.syswm.msg);
            break;
        default: break;
    }
}

void HandleQueued() {
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
    FlushPendingKey();  // a key's text arrives in the same batch as the key, or not at all
}

void Pump() {
    SDL_PumpEvents();
    HandleQueued();
    window::DoWhatIsDue();
}

// On X only when the connection has something: the pump would ask the socket for nothing.
// SDL's own queue (an event another thread put there) is looked at either way.
void Drain() {
    if (!xwait::Active() || xwait::Pending() || window::PumpDue()) return Pump();
    HandleQueued();
    window::DoWhatIsDue();
}

// Closing the window ends the game where it next waits for the player, so a save under way
// completes first; the machine then ends the program through the backend's exit.
void CloseRequested() {
    RequestQuit(0, nullptr);
    inputArrived = true;
}

}  // namespace platform::sdl::events
