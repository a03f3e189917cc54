// platform/vga.cpp — the VGA: its memory, the video BIOS (modes, the adapter test, the text
// console), the retrace status and the DAC; and the picture a backend shows of them.
#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace platform {

std::uint8_t vga[kScreenBytes];

namespace {

// The retrace the last question fell in, so that the next one, mostly in the same or the next
// retrace, needs no division.
struct RetraceSpan {
    std::int64_t k = 0, start = 0, next = 0;  // retrace k runs from start until next starts
};
RetraceSpan span;

// 70,086 retraces take exactly 1000 s (70.086 Hz): with the whole 1000 s apart from the rest,
// the products stay within 64 bits at any time and every division is by a constant.
constexpr std::int64_t kRetracesPer1000s = 70086, kNsPer1000s = 1'000'000'000'000LL;

std::int64_t RetraceIndexAt(std::int64_t t) {  // the last retrace that started at or before t
    if (t >= span.start && t < span.next) return span.k;
    std::int64_t k;
    if (t >= span.next && span.next != 0 && t < RetraceStart(span.k + 2)) {
        k = span.k + 1;
    } else {
        k = t / kNsPer1000s * kRetracesPer1000s + t % kNsPer1000s * kRetracesPer1000s / kNsPer1000s;
        if (RetraceStart(k + 1) <= t) ++k;  // the starts are rounded down: t may sit on one
    }
    span = {k, RetraceStart(k), RetraceStart(k + 1)};
    return k;
}

bool RetraceAt(std::int64_t t) {
    RetraceIndexAt(t);
    return t < span.start + kRetraceNs;
}

void ClearText() {
    std::memset(machine.text, ' ', sizeof machine.text);
    machine.textRow = 0;
    ++machine.textVersion;
}

// The BIOS writes a line longer than the screen on into the next row; the bottom row full,
// everything scrolls up one.
void TextLine(std::string_view line) {
    do {
        if (machine.textRow == kTextRows) {
            std::memmove(machine.text[0], machine.text[1], sizeof machine.text - kTextColumns);
            std::memset(machine.text[kTextRows - 1], ' ', kTextColumns);
            --machine.textRow;
        }
        std::size_t n = std::min<std::size_t>(line.size(), kTextColumns);
        std::memcpy(machine.text[machine.textRow], line.data(), n);
        ++machine.textRow;
        line.remove_prefix(n);
    } while (!line.empty());
    ++machine.textVersion;
}

}  // namespace

std::int64_t RetraceStart(std::int64_t k) {
    return k / kRetracesPer1000s * kNsPer1000s +
           k % kRetracesPer1000s * kNsPer1000s / kRetracesPer1000s;
}

std::int64_t NextRetraceEdge(std::int64_t t) {
    RetraceIndexAt(t);
    std::int64_t end = span.start + kRetraceNs;
    return t < end ? end : span.next;
}

void SetDefaultDac(std::uint8_t mode) {
    auto& d = machine.dac;
    d.fill(0);
    // Entries 0..63: the EGA colours (rgbRGB bits) that text mode shows through the DAC.
    for (int i = 0; i < 64; ++i) {
        d[3 * i + 0] = static_cast<std::uint8_t>((i & 4 ? 42 : 0) + (i & 32 ? 21 : 0));
        d[3 * i + 1] = static_cast<std::uint8_t>((i & 2 ? 42 : 0) + (i & 16 ? 21 : 0));
        d[3 * i + 2] = static_cast<std::uint8_t>((i & 1 ? 42 : 0) + (i & 8 ? 21 : 0));
    }
    if (mode == 0x13) {  // mode 13h: the 16 CGA colours, a grey ramp, then colour ramps
        static const std::uint8_t cga[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
        std::array<std::uint8_t, 768> ega = d;
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c) d[3 * i + c] = ega[3 * cga[i] + c];
        for (int i = 16; i < 32; ++i)
            for (int c = 0; c < 3; ++c) d[3 * i + c] = static_cast<std::uint8_t>((i - 16) * 4 + 3);
        for (int i = 32; i < 256; ++i) {
            d[3 * i + 0] = static_cast<std::uint8_t>((i * 7) & 63);
            d[3 * i + 1] = static_cast<std::uint8_t>((i * 13) & 63);
            d[3 * i + 2] = static_cast<std::uint8_t>((i * 29) & 63);
        }
    }
    ++machine.screenVersion;
}

// ---- platform.h: video ----------------------------------------------------------------------

std::uint8_t ReadDisplayCombination() {
    EnterCall();
    return machine.hasVga ? 0x1A : 0x00;
}

void SetVideoMode(std::uint8_t mode) {
    EnterCall();
    machine.videoMode = mode;
    std::memset(vga, 0, sizeof vga);
    if (mode == 0x03) ClearText();
    SetDefaultDac(mode);
    if (backend.videoMode) backend.videoMode(mode);
}

bool InVerticalRetrace() {
    std::int64_t t = SafePoint();
    bool answer = RetraceAt(t);
    SkipRepeatedRetracePolls(answer == machine.wait.lastRetraceAnswer, t);
    Polled(machine.wait.lastRetraceAnswer, answer, false);
    return answer;  // as it was when asked: the wait after it shows in the next poll
}

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    EnterCall();
    machine.dac[3 * index + 0] = red & 63;
    machine.dac[3 * index + 1] = green & 63;
    machine.dac[3 * index + 2] = blue & 63;
    ++machine.screenVersion;
    ++machine.dacWrites;
}

void WriteDac(const std::uint8_t* bytes768) {
    EnterCall();
    std::array<std::uint8_t, 768> in;
    std::memcpy(in.data(), bytes768, in.size());  // apart from the DAC, so the loop runs wide
    for (int i = 0; i < 768; ++i) machine.dac[i] = in[i] & 63;
    ++machine.screenVersion;
    ++machine.dacWrites;
}

void ReadDac(std::uint8_t* bytes768) {
    EnterCall();
    std::memcpy(bytes768, machine.dac.data(), 768);
}

// Text mode is the terminal: the line shows on the console and goes to the host's output.
void ConsoleWriteLine(std::string_view line) {
    EnterCall();
    TextLine(line);
    if (backend.console) backend.console(line);
}

// ---- What the machine shows -----------------------------------------------------------------

std::uint8_t DacTo8Bit(std::uint8_t v) { return static_cast<std::uint8_t>((v & 63) * 255 / 63); }

void DacToRgb(const std::uint8_t* dac768, std::uint32_t* lut) {
    for (int i = 0; i < 256; ++i)
        lut[i] = static_cast<std::uint32_t>(DacTo8Bit(dac768[3 * i]) << 16 |
                                            DacTo8Bit(dac768[3 * i + 1]) << 8 |
                                            DacTo8Bit(dac768[3 * i + 2]));
}

void ScreenToRgb(std::uint8_t* rgb) {
    for (int i = 0; i < kScreenBytes; ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = DacTo8Bit(machine.dac[3 * vga[i] + c]);
}

void ConvertFrame(const std::uint8_t* indices, const std::uint8_t* dac768, bool pointer,
                  std::uint32_t* out) {
    std::uint32_t lut[256];
    DacToRgb(dac768, lut);
    static std::uint8_t frame[kScreenBytes];
    std::memcpy(frame, indices, kScreenBytes);
    if (pointer) DrawPointer(frame);
    for (int i = 0; i < kScreenBytes; ++i) out[i] = lut[frame[i]];
}

void ConvertText(const char (*lines)[kTextColumns], const unsigned char* font,
                 const std::uint8_t* dac768, std::uint32_t* out, int first, int count) {
    std::uint32_t lut[256];
    DacToRgb(dac768, lut);
    const std::uint32_t ink = lut[7], paper = lut[0];
    for (int y = first; y < first + count; ++y) {
        const char* line = lines[y / 16];
        std::uint32_t* row = out + (y - first) * kTextWidth;
        for (int c = 0; c < kTextColumns; ++c) {
            std::uint8_t bits = font[8 * static_cast<std::uint8_t>(line[c]) + (y % 16) / 2];
            for (int b = 0; b < 8; ++b) row[8 * c + b] = bits & (0x80 >> b) ? ink : paper;
        }
    }
}

}  // namespace platform
