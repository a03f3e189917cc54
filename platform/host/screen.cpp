// platform/host/screen.cpp — what changed on the machine's screen since the last present, and
// the picture converted again where it did.
#include "platform/host/screen.h"

#include <cstring>

#include "font/font.h"

namespace platform::host {

namespace {

// Whether `n` bytes are the same, eight at a time: the page's C library compares byte by byte,
// and this runs at every wait over the whole frame.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t differ = 0;
        for (std::size_t k = 0; k < 64; k += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a + i + k, 8);
            std::memcpy(&y, b + i + k, 8);
            differ |= x ^ y;
        }
        if (differ) return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Row y converted again from `indices`, the colours it uses noted; true when a pixel changed.
bool ConvertRow(ConvertedFrame& f, const std::uint8_t* indices, const std::uint32_t* lut, int y,
                bool newIndices, std::uint32_t* out) {
    const std::uint8_t* from = indices + y * kScreenWidth;
    std::uint32_t* row = out + y * kScreenWidth;
    std::uint32_t differ = 0;
    for (int x = 0; x < kScreenWidth; ++x) {
        std::uint32_t v = lut[from[x]];
        differ |= row[x] ^ v;
        row[x] = v;
    }
    if (newIndices) {
        std::uint64_t* used = f.used[y];
        used[0] = used[1] = used[2] = used[3] = 0;
        for (int x = 0; x < kScreenWidth; ++x) used[from[x] >> 6] |= std::uint64_t{1} << (from[x] & 63);
        std::memcpy(f.indices + y * kScreenWidth, from, kScreenWidth);
    }
    return differ != 0;
}

// The console is converted a line of text at a time, each pixel row then compared with the
// picture it replaces.
void ConvertConsole(Screen& s) {
    std::uint32_t* text = s.consoleLine;
    for (int line = 0; line < kTextHeight; line += kConsoleLineRows) {
        ConvertText(machine.text, font::glyphs, machine.dac.data(), text, line, kConsoleLineRows);
        for (int y = line; y < line + kConsoleLineRows; ++y) {
            std::size_t at = static_cast<std::size_t>(y) * kTextWidth;
            const std::uint32_t* converted = &text[static_cast<std::size_t>(y - line) * kTextWidth];
            if (SameBytes(reinterpret_cast<const std::uint8_t*>(converted),
                          reinterpret_cast<const std::uint8_t*>(&s.pixels[at]), kTextWidth * 4))
                continue;
            std::memcpy(&s.pixels[at], converted, kTextWidth * 4);
            s.stamps[y] = s.conversions;
        }
    }
}

}  // namespace

int UpdateFrame(ConvertedFrame& f, const std::uint8_t* indices, const std::uint8_t* dac768,
                bool pointer, std::uint64_t stamp, std::uint32_t* out) {
    std::uint32_t lut[256];
    DacToRgb(dac768, lut);
    std::uint8_t* frame = f.next;
    std::memcpy(frame, indices, kScreenBytes);
    if (pointer) DrawPointer(frame);
    std::uint64_t changedColours[4] = {};
    for (int i = 0; i < 256; ++i)
        if (!f.valid || lut[i] != f.lut[i]) changedColours[i >> 6] |= std::uint64_t{1} << (i & 63);
    int rows = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        bool newIndices = !f.valid || !SameBytes(frame + y * kScreenWidth, f.indices + y * kScreenWidth,
                                                 kScreenWidth);
        const std::uint64_t* used = f.used[y];
        bool recoloured = (used[0] & changedColours[0]) | (used[1] & changedColours[1]) |
                          (used[2] & changedColours[2]) | (used[3] & changedColours[3]);
        if (!newIndices && !recoloured) continue;
        if (ConvertRow(f, frame, lut, y, newIndices, out) || !f.valid) {
            f.stamps[y] = stamp;
            ++rows;
        }
    }
    std::memcpy(f.lut, lut, sizeof lut);
    f.valid = true;
    return rows;
}

Pointer CurrentPointer() {
    Pointer p;
    p.visible = PointerVisible();
    if (!p.visible) return p;
    p.x = machine.mouseX;
    p.y = machine.mouseY;
    p.hotX = machine.hotX;
    p.hotY = machine.hotY;
    std::memcpy(p.masks, machine.pointerMasks, sizeof p.masks);
    return p;
}

Changes WhatChanged(const Screen& s) {
    Changes c;
    c.graphics = machine.videoMode == 0x13;
    c.frame = c.graphics && !SameBytes(vga, s.vga, sizeof vga);
    c.colours = machine.screenVersion != s.version;
    c.mode = machine.videoMode != s.mode;
    c.console = !c.graphics && machine.textVersion != s.textVersion;
    c.pointer = c.graphics && !(CurrentPointer() == s.pointer);
    c.any = !s.shown || c.frame || c.colours || c.mode || c.console || c.pointer;
    return c;
}

void Convert(Screen& s, const Changes& c) {
    int width = c.graphics ? kScreenWidth : kTextWidth, height = c.graphics ? kScreenHeight : kTextHeight;
    ++s.conversions;
    if (width != s.width || height != s.height) {  // a picture of another size: every row anew
        s.width = width;
        s.height = height;
        std::memset(s.pixels, 0, static_cast<std::size_t>(width) * height * 4);  // what it uses
        for (std::uint64_t& stamp : s.stamps) stamp = s.conversions;
        s.frame.valid = false;
    }
    if (c.graphics) {
        UpdateFrame(s.frame, vga, machine.dac.data(), PointerVisible(), s.conversions, s.pixels);
        std::memcpy(s.stamps, s.frame.stamps, sizeof s.frame.stamps);
        return;
    }
    s.frame.valid = false;  // back in graphics, the frame is converted whole
    ConvertConsole(s);
}

void NoteShown(Screen& s) {
    s.shown = true;
    s.version = machine.screenVersion;
    s.textVersion = machine.textVersion;
    s.mode = machine.videoMode;
    s.pointer = CurrentPointer();
    if (machine.videoMode == 0x13) std::memcpy(s.vga, vga, sizeof vga);
}

void Forget(Screen& s) { s.shown = false; }

}  // namespace platform::host
