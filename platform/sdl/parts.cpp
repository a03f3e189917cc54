// platform/sdl/parts.cpp — the desktop backend's pure pieces, kept apart from SDL so the suite
// can hold them without a display.
#include "platform/sdl/parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sdl {

// ---- Picture ------------------------------------------------------------------------------

Rect PictureRect(int outW, int outH, bool squarePixels, bool integerScaling) {
    const int unitW = 320, unitH = squarePixels ? 200 : 240;  // the picture's shape
    Rect r;
    int n = std::min(outW / unitW, outH / unitH);
    if (integerScaling && n >= 1) {
        r.w = n * unitW;
        r.h = n * unitH;
    } else if (static_cast<std::int64_t>(outW) * unitH <= static_cast<std::int64_t>(outH) * unitW) {
        r.w = outW;
        r.h = static_cast<int>((static_cast<std::int64_t>(outW) * unitH + unitW / 2) / unitW);
    } else {
        r.h = outH;
        r.w = static_cast<int>((static_cast<std::int64_t>(outH) * unitW + unitH / 2) / unitH);
    }
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}

void OutputToGame(const Rect& picture, double ox, double oy, int& gameX, int& gameY) {
    double gx = std::floor((ox - picture.x) * kScreenWidth / picture.w);
    double gy = std::floor((oy - picture.y) * kScreenHeight / picture.h);
    gameX = static_cast<int>(std::clamp(gx, 0.0, static_cast<double>(kScreenWidth - 1)));
    gameY = static_cast<int>(std::clamp(gy, 0.0, static_cast<double>(kScreenHeight - 1)));
}

int UpscaleFactor(int rectSize, int sourceSize) {
    return std::max(1, (rectSize + sourceSize - 1) / sourceSize);
}

namespace {

void DacToRgb(const std::uint8_t* dac768, std::uint32_t* lut) {
    for (int i = 0; i < 256; ++i)
        lut[i] = static_cast<std::uint32_t>(DacTo8Bit(dac768[3 * i]) << 16 |
                                            DacTo8Bit(dac768[3 * i + 1]) << 8 |
                                            DacTo8Bit(dac768[3 * i + 2]));
}

// The driver's pointer over a copy of the frame: AND with the screen mask, XOR with the cursor
// mask, both on the colour index, clipped at the screen's edges.
void DrawPointer(std::uint8_t* frame) {
    int left = machine.mouseX / 2 - machine.hotX, top = machine.mouseY - machine.hotY;
    for (int row = 0; row < 16; ++row) {
        int y = top + row;
        if (y < 0 || y >= kScreenHeight) continue;
        for (int col = 0; col < 16; ++col) {
            int x = left + col;
            if (x < 0 || x >= kScreenWidth) continue;
            unsigned bit = 0x8000u >> col;
            std::uint8_t& p = frame[y * kScreenWidth + x];
            if (!(machine.pointerMasks[row] & bit)) p = 0;
            if (machine.pointerMasks[16 + row] & bit) p ^= 0xFF;
        }
    }
}

}  // namespace

void ConvertFrame(const std::uint8_t* indices, const std::uint8_t* dac768, bool pointer,
                  std::uint32_t* out) {
    std::uint32_t lut[256];
    DacToRgb(dac768, lut);
    static std::uint8_t frame[kScreenBytes];
    std::memcpy(frame, indices, kScreenBytes);
    if (pointer) DrawPointer(frame);
    for (int i = 0; i < kScreenBytes; ++i) out[i] = lut[frame[i]];
}

void ConvertText(const char (*lines)[kTextColumns], const std::uint8_t* font,
                 const std::uint8_t* dac768, std::uint32_t* out) {
    std::uint32_t lut[256];
    DacToRgb(dac768, lut);
    const std::uint32_t ink = lut[7], paper = lut[0];
    for (int y = 0; y < kTextHeight; ++y) {
        const char* line = lines[y / 16];
        std::uint32_t* row = out + y * kTextWidth;
        for (int c = 0; c < kTextColumns; ++c) {
            std::uint8_t bits = font[8 * static_cast<std::uint8_t>(line[c]) + (y % 16) / 2];
            for (int b = 0; b < 8; ++b) row[8 * c + b] = bits & (0x80 >> b) ? ink : paper;
        }
    }
}

// ---- Keyboard -----------------------------------------------------------------------------

Set1 ScancodeToSet1(int sc) {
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

namespace {

void Queue(KeyEvent& e, std::uint8_t ch, std::uint8_t scan, bool enhancedOnly = false) {
    e.queues = true;
    e.biosChar = ch;
    e.biosScan = scan;
    e.enhancedOnly = enhancedOnly;
}

// The letter on a set-1 key, or 0.
char LetterOf(std::uint8_t code) {
    static const char* rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const std::uint8_t first[3] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        int i = code - first[r];
        if (i >= 0 && i < static_cast<int>(std::strlen(rows[r]))) return rows[r][i];
    }
    return 0;
}

bool CharacterKey(Set1 k) {
    if (k.grey) return k.code == 0x35;  // grey slash
    std::uint8_t c = k.code;
    return (c >= 0x02 && c <= 0x0D) || (c >= 0x10 && c <= 0x1B) || (c >= 0x1E && c <= 0x29) ||
           (c >= 0x2B && c <= 0x35) || c == 0x37 || c == 0x39 || c == 0x4A || c == 0x4E ||
           c == 0x56 || (c >= 0x47 && c <= 0x53);  // the keypad types digits with Num Lock
}

void FunctionKey(std::uint8_t code, Mods m, KeyEvent& e) {
    if (code == 0x57 || code == 0x58) {  // F11, F12: only the enhanced read returns them
        int i = code - 0x57;
        int scan = m.alt ? 0x8B : m.ctrl ? 0x89 : m.shift ? 0x87 : 0x85;
        Queue(e, 0, static_cast<std::uint8_t>(scan + i), true);
        return;
    }
    int i = code - 0x3B;
    int scan = m.alt ? 0x68 : m.ctrl ? 0x5E : m.shift ? 0x54 : 0x3B;
    Queue(e, 0, static_cast<std::uint8_t>(scan + i));
}

void NavigationKey(std::uint8_t code, Mods m, KeyEvent& e) {
    if (m.alt) return Queue(e, 0, static_cast<std::uint8_t>(code + 0x50), true);
    if (m.ctrl) {
        switch (code) {
            case 0x4B: return Queue(e, 0, 0x73);
            case 0x4D: return Queue(e, 0, 0x74);
            case 0x4F: return Queue(e, 0, 0x75);
            case 0x51: return Queue(e, 0, 0x76);
            case 0x47: return Queue(e, 0, 0x77);
            case 0x49: return Queue(e, 0, 0x84);
            case 0x48: return Queue(e, 0, 0x8D, true);
            case 0x50: return Queue(e, 0, 0x91, true);
            case 0x52: return Queue(e, 0, 0x92, true);
            case 0x53: return Queue(e, 0, 0x93, true);
            default: return;
        }
    }
    Queue(e, 0, code);
}

// Ctrl with a character key: the control codes the BIOS makes.
void ControlCharacter(std::uint8_t code, KeyEvent& e) {
    if (char l = LetterOf(code)) return Queue(e, static_cast<std::uint8_t>(l - 'a' + 1), code);
    switch (code) {
        case 0x1A: return Queue(e, 0x1B, code);
        case 0x2B: return Queue(e, 0x1C, code);
        case 0x1B: return Queue(e, 0x1D, code);
        case 0x07: return Queue(e, 0x1E, code);
        case 0x0C: return Queue(e, 0x1F, code);
        case 0x03: return Queue(e, 0x00, code);
        case 0x39: return Queue(e, 0x20, code);
        default: return;
    }
}

// Alt with a character key: 0 and a scan code, for letters and the digit row.
void AltCharacter(std::uint8_t code, KeyEvent& e) {
    if (LetterOf(code)) return Queue(e, 0, code);
    if (code >= 0x02 && code <= 0x0D) return Queue(e, 0, static_cast<std::uint8_t>(0x78 + code - 2));
    if (code == 0x39) Queue(e, 0x20, code);
}

}  // namespace

bool BiosBytesForKey(Set1 k, Mods m, KeyEvent& e) {
    e = KeyEvent{};
    e.code = k.code;
    std::uint8_t c = k.code;
    bool keypad = !k.grey && c >= 0x47 && c <= 0x53 && c != 0x4A && c != 0x4E;
    if (CharacterKey(k) && !m.ctrl && !m.alt) {
        if (keypad && c != 0x4C) Queue(e, 0, c);  // Num Lock off: no text follows, a movement key
        return true;
    }
    if (CharacterKey(k) && !keypad) {
        if (m.alt) AltCharacter(c, e);
        else ControlCharacter(c, e);
        return false;
    }
    if ((c >= 0x3B && c <= 0x44) || c == 0x57 || c == 0x58) FunctionKey(c, m, e);
    else if (keypad || (k.grey && c >= 0x47 && c <= 0x53)) NavigationKey(c, m, e);
    else if (c == 0x01) Queue(e, m.alt ? 0 : 27, c, m.alt);
    else if (c == 0x0E) Queue(e, m.alt ? 0 : m.ctrl ? 127 : 8, c, m.alt);
    else if (c == 0x0F && !m.ctrl && !m.alt) Queue(e, m.shift ? 0 : 9, c);
    else if (c == 0x1C) Queue(e, m.alt ? 0 : m.ctrl ? 10 : 13, m.alt ? (k.grey ? 0xA6 : 0x1C) : c, m.alt);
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
        case 0x401: return 0xF0;  // Ё
        case 0x451: return 0xF1;  // ё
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

// ---- Speaker ------------------------------------------------------------------------------

std::uint32_t DivisorFor(unsigned hertz) {
    if (hertz == 0) return 0;
    return (kPitHz + hertz / 2) / hertz;
}

void Retune(SquareWave& w, unsigned hertz) {
    if (hertz == 0) {
        w.on = false;
        return;
    }
    std::uint32_t d = DivisorFor(hertz);
    if (w.level > 0 && w.divisor != 0) w.phase = w.phase * d / w.divisor;  // same place in the cycle
    else w.phase = 0;
    w.divisor = d;
    w.on = true;
}

void RenderWave(SquareWave& w, std::int16_t* out, int count) {
    const std::uint64_t period = static_cast<std::uint64_t>(w.divisor) * kAudioRate;
    for (int i = 0; i < count; ++i) {
        if (w.on && w.level < kRampSamples) ++w.level;
        else if (!w.on && w.level > 0) --w.level;
        if (w.level == 0 || period == 0) {
            out[i] = 0;
            continue;
        }
        int v = w.phase < period / 2 ? kAmplitude : -kAmplitude;
        out[i] = static_cast<std::int16_t>(v * w.level / kRampSamples);
        w.phase += kPitHz;
        while (w.phase >= period) w.phase -= period;
    }
}

}  // namespace platform::sdl
