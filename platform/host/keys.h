// platform/host/keys.h — the PC keyboard's keys, one row each, under every name a host gives
// them: the set-1 make code the keyboard sends (and its E0 prefix), the USB usage that SDL's
// scancodes are, the browser's KeyboardEvent.code, and the name a script calls it by. The
// desktop, the page and the script runner all read this one table.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::host {

struct Key {
    std::uint8_t code = 0;     // set-1 make code
    bool grey = false;         // sent after an E0 prefix
    std::uint16_t usage = 0;   // USB HID usage (keyboard page); 0 where a row only adds a name
    const char* dom = "";      // the browser's code for the key's place; "" where it has none
    const char* script = "";   // a script's name for it; "" where scripts type it as a character
};

// Every row; a key the browser knows by two codes (MetaLeft and the older OSLeft) has a row
// for each. The Pause key is none: it sends no make code of its own (see PressPause).
std::span<const Key> Keys();
const Key* KeyByUsage(int usage);                // null: the PC keyboard has no such key
const Key* KeyByDomCode(std::string_view code);  // null, as above
const Key* KeyByScriptName(std::string_view name);

// A host's text as the game's code page 866: its first character, or -1 outside the code page.
int Utf8ToCp866(std::string_view text);

}  // namespace platform::host
