// tools/manpage.cpp — the manual page's synopsis and option list, made from the program's own
// option table, so that the page, --help and the parser never part:
//   manpage FILE...           writes them between their marks in each FILE
//   manpage --check FILE...   exit 1, with a line saying so, when a FILE holds other lines there
// A page is its program's by its name: tessarin-run.6 is the runner's, any other the game's.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/options.h"

namespace {

// The lines between `.\" NAME:begin` and `.\" NAME:end` replaced by `lines`; false when a mark
// is missing.
bool Replace(std::string& page, const std::string& name, const std::string& lines) {
    std::string begin = ".\\\" " + name + ":begin\n", end = ".\\\" " + name + ":end\n";
    std::size_t from = page.find(begin), to = page.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from) return false;
    from += begin.size();
    page.replace(from, to - from, lines);
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: manpage [--check] FILE...\n");
    return 2;
}

int MakePage(const char* file, bool check) {
    namespace host = platform::host;
    bool runner = std::filesystem::path(file).stem() == "tessarin-run";
    host::Program program = runner ? host::Program::kRunner : host::Program::kGame;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::fprintf(stderr, "manpage: cannot read %s\n", file), 2;
    std::ostringstream text;
    text << in.rdbuf();
    std::string page = text.str(), made = page;
    if (!Replace(made, "synopsis", host::ManualSynopsis(program)) ||
        !Replace(made, "options", host::ManualOptions(program)))
        return std::fprintf(stderr, "manpage: %s lacks the synopsis or the options marks\n", file), 2;
    if (check) {
        if (made == page) return 0;
        std::fprintf(stderr, "manpage: %s is not what the option table makes; run manpage %s\n",
                     file, file);
        return 1;
    }
    std::ofstream out(file, std::ios::binary);
    out << made;
    return out ? 0 : (std::fprintf(stderr, "manpage: cannot write %s\n", file), 2);
}

}  // namespace

int main(int argc, char** argv) {
    bool check = argc >= 2 && std::string(argv[1]) == "--check";
    if (argc < (check ? 3 : 2)) return Usage();
    int worst = 0;
    for (int i = check ? 2 : 1; i < argc; ++i) worst = std::max(worst, MakePage(argv[i], check));
    return worst;
}
