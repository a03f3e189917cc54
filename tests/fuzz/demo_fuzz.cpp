// tests/fuzz/demo_fuzz.cpp — any file as a demo (a shared link brings one from anybody): read
// whole and checked, or refused with one line; what it accepts holds only what a recording
// writes, and each table it holds encodes back to itself.
#include <string>

#include "fuzz_file.h"
#include "platform/host/demo.h"

namespace demo = platform::host::demo;
using demo::Record;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("fuzz.demo", data, size);
    demo::Demo d;
    std::string why;
    if (!demo::Load("fuzz.demo", d, why)) {
        fuzz::Expect(!why.empty() && why.find('\n') == std::string::npos, "a refusal in one line");
        return 0;
    }
    for (const Record& r : d.records) {
        if (r.kind == Record::kPointer) fuzz::Expect(r.x >= 0 && r.x < 320 && r.y >= 0 && r.y < 200, "a pixel on the screen");
        if (r.kind == Record::kButtons || r.kind == Record::kQuit) fuzz::Expect(r.x >= 0 && r.x < 256, "a byte");
        if (r.kind == Record::kKey)
            fuzz::Expect(r.key.typed >= platform::kTypedNothing && r.key.typed < 256, "a character of the code page");
    }
    std::string again;
    for (const auto& [look, table] : d.tables) {
        if (table == "none") continue;
        fuzz::Expect(demo::DecodeTable(demo::EncodeTable(table), again) && again == table, "a table that encodes back");
    }
    fuzz::Expect(!d.header.hasTable || (demo::DecodeTable(demo::EncodeTable(d.header.table), again) && again == d.header.table),
                 "the starting table encodes back");
    return 0;
}
