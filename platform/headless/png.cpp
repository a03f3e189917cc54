// platform/headless/png.cpp — a PNG file from RGB rows: the signature, the header, the rows in
// a zlib stream of stored deflate blocks (each row led by filter type 0), the end; each chunk
// with its CRC-32, the stream with its Adler-32.
#include "platform/headless/png.h"

#include <array>
#include <cstdio>
#include <vector>

namespace platform::runner {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Big32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: its length, its type and data, and the CRC of the two.
void Chunk(Bytes& out, const char type[4], const Bytes& data) {
    Big32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Big32(out, Crc32(out.data() + from, out.size() - from));
}

// The zlib stream of `raw` in stored blocks of at most 65535 bytes.
Bytes Stored(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;  // Adler-32
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    Big32(z, b << 16 | a);
    return z;
}

}  // namespace

bool WriteRgbPng(const std::string& file, const std::uint8_t* rgb, int width, int height) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes png(kSignature, kSignature + 8), header;
    Big32(header, static_cast<std::uint32_t>(width));
    Big32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive, no interlace
    Chunk(png, "IHDR", header);
    Bytes rows;
    std::size_t stride = static_cast<std::size_t>(width) * 3;
    rows.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);  // no filter
        rows.insert(rows.end(), rgb + y * stride, rgb + (y + 1) * stride);
    }
    Chunk(png, "IDAT", Stored(rows));
    Chunk(png, "IEND", {});
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace platform::runner
