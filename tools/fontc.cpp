// tools/fontc.cpp — turns the font's readable source (gfx/font.txt) into the 2048-byte table.
// Usage: fontc FONT.txt OUT.inc. A glyph is a line "glyph HH [name]" and eight rows of
// eight '#' (set) or '.' (background). Codes never listed are blank.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fontc FONT.txt OUT.inc\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "fontc: cannot read " << argv[1] << "\n";
        return 1;
    }
    unsigned char table[256][8] = {};
    bool seen[256] = {};
    std::string line;
    int lineNo = 0, code = -1, row = 8;
    auto fail = [&](const std::string& why) {
        std::cerr << argv[1] << ":" << lineNo << ": " << why << "\n";
        std::exit(1);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (row < 8) {
            if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos)
                fail("a glyph row is eight '#' or '.'");
            unsigned char bits = 0;
            for (int c = 0; c < 8; ++c)
                if (line[c] == '#') bits |= static_cast<unsigned char>(0x80 >> c);
            table[code][row++] = bits;
            continue;
        }
        if (line.empty() || line[0] == '#' ) continue;
        std::istringstream words(line);
        std::string word, hex;
        words >> word >> hex;
        if (word != "glyph") fail("expected 'glyph HH'");
        char* end = nullptr;
        long value = std::strtol(hex.c_str(), &end, 16);
        if (hex.empty() || *end || value < 0 || value > 255) fail("glyph code is 00..FF");
        if (seen[value]) fail("glyph defined twice");
        code = static_cast<int>(value);
        seen[code] = true;
        row = 0;
    }
    if (row < 8) fail("last glyph has fewer than eight rows");
    std::ofstream out(argv[2]);
    out << "// Made by tools/fontc from gfx/font.txt; do not edit.\n";
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < 8; ++r) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X,", table[c][r]);
            out << buf;
        }
        out << "\n";
    }
    return out ? 0 : 1;
}
