// platform/host/screen.h — what a host shows of the machine, kept between presents: the picture
// converted through the DAC (the frame with the driver's pointer over it, or the text console),
// each row stamped with the conversion that last changed it, and what the last present showed.
// A backend asks once what changed, converts only the rows that did, and scales or uploads the
// rows whose stamps it does not hold yet.
#pragma once
#include <cstdint>

#include "platform/machine.h"

namespace platform::host {

// The driver's pointer as it shows over the picture.
struct Pointer {
    bool visible = false;
    std::int16_t x = 0, y = 0, hotX = 0, hotY = 0;
    std::uint16_t masks[32]{};
    bool operator==(const Pointer&) const = default;
};
Pointer CurrentPointer();

// What differs from what the last present showed.
struct Changes {
    bool any = false;
    bool graphics = false;  // mode 13h, the frame; else the text console
    bool frame = false;     // the frame's colour indices
    bool console = false;   // the console's text
    bool mode = false;      // the video mode
    bool pointer = false;   // shown, hidden, moved or reshaped, over the frame
    bool colours = false;   // a DAC write, or a mode or pointer change (the screen's version)
    // A change of the colour table alone: a fade's step.
    bool ColoursOnly() const { return colours && !pointer && !mode; }
};

// A frame converted as ConvertFrame does and kept between conversions: only the rows whose
// colour indices changed, or that use a DAC entry that changed, are converted again. A row's
// stamp becomes `stamp` when its pixels change, so who holds a copy knows which rows to take.
struct ConvertedFrame {
    bool valid = false;  // false: every row is converted and stamped
    std::uint8_t indices[kScreenBytes];     // what each row was converted from, the pointer in
    std::uint32_t lut[256];
    std::uint64_t used[kScreenHeight][4];   // the colours each row uses, a bit each
    std::uint64_t stamps[kScreenHeight];
    std::uint8_t next[kScreenBytes];        // this conversion's indices, the pointer drawn in
};
int UpdateFrame(ConvertedFrame& frame, const std::uint8_t* indices, const std::uint8_t* dac768,
                bool pointer, std::uint64_t stamp, std::uint32_t* out);  // rows that changed

constexpr int kConsoleLineRows = 16;  // the pixel rows of a line of text

struct Screen {
    // What the last present showed.
    bool shown = false;  // false: the next present shows everything
    std::uint64_t version = 0, textVersion = 0;
    std::uint8_t mode = 0;
    std::uint8_t vga[kScreenBytes]{};
    Pointer pointer;
    // The picture, width x height 0xRRGGBB pixels: 320x200, or the console's 640x400.
    int width = 0, height = 0;
    std::uint32_t pixels[kTextWidth * kTextHeight]{};
    std::uint64_t stamps[kTextHeight]{};  // the conversion that last changed each row
    std::uint64_t conversions = 0;
    ConvertedFrame frame;
    std::uint32_t consoleLine[kTextWidth * kConsoleLineRows]{};  // a line of text converted, to compare
};

Changes WhatChanged(const Screen& screen);
// The picture brought up to date with what the machine shows; the rows whose pixels changed
// take a new stamp (all of them when the mode changed the picture's size).
void Convert(Screen& screen, const Changes& changes);
void NoteShown(Screen& screen);  // the present went out: this is what the host shows now
void Forget(Screen& screen);     // the host lost what it showed: the next present shows all

}  // namespace platform::host
