// platform/host/demo.cpp — the demo's recorder and player at the machine's tap, the text format
// both speak, and the results a game placed in its table.
#include "platform/host/demo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform::host::demo {

namespace {

// The number after this prefix on a demo's first line is the format, which Load compares as text
// with kFormat before it reads further.
constexpr std::string_view kMagic = "tessarin demo ";

// A name of the game's (UTF-8, as the DOS calls take it) as the host's file calls take it.
std::filesystem::path HostPath(const std::string& name) {
    // Going through u8string makes the path decode the bytes as UTF-8 whatever narrow encoding the
    // host uses.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
// A table is ten entries, 10 * 260 = 2600. An entry is a length byte, 255 bytes of name, then
// level and moves at two bytes each: 1 + 255 + 2 + 2 = 260.
constexpr std::size_t kTableBytes = 2600, kEntryBytes = 260;

// The running hash goes in and comes out, so several calls in a row hash their pieces as if they
// were one block. The xor comes before the multiplication, which is the FNV-1a order.
std::uint64_t Fnv(std::uint64_t h, const void* data, std::size_t n) {
    auto p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;

// The zero padding matters: ParseHeader and ParseEnd accept a hash only when it is exactly 16
// characters long. The buffer holds those and the terminating zero.
std::string Hex64(std::uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

// The last part of a DOS or host name, as the game names the table: "hiscore.dat" in any case.
bool IsTable(std::string_view name) {
    // Both separators are looked for, because the name may come in DOS or host spelling.
    std::size_t slash = name.find_last_of("/\\");
    std::string_view base = slash == name.npos ? name : name.substr(slash + 1);
    constexpr std::string_view kTable = "hiscore.dat";
    if (base.size() != kTable.size()) return false;
    for (std::size_t i = 0; i < base.size(); ++i)
        if ((base[i] >= 'A' && base[i] <= 'Z' ? base[i] + 32 : base[i]) != kTable[i]) return false;
    return true;
}

std::string HostName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool WriteTable(const std::string& name, bool has, const std::string& bytes) {
    std::error_code ec;
    // remove returns false without an error when there was no file, so a table that is already
    // absent counts as success.
    if (!has) return std::filesystem::remove(HostPath(name), ec) || !ec;
    std::ofstream out(HostPath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// ---- The results: entries a save wrote that the table it read back lacked -----------------

struct Scorer {
    std::string lastRead;  // the table as the game last looked at it
    std::vector<Result> results;
};
Scorer scorer;

// `e` must point at a full 260-byte entry. The length byte is taken as unsigned, so a name of up
// to 255 bytes stays within bytes 1 to 255, just before the level.
Result EntryResult(const char* e) {
    Result r;
    auto len = static_cast<unsigned char>(e[0]);
    r.name.assign(e + 1, len);
    // The low byte comes first and the 16-bit result is signed: 2c 01 gives 300, ff ff gives -1.
    r.level = static_cast<std::int16_t>(static_cast<unsigned char>(e[256]) | static_cast<unsigned char>(e[257]) << 8);
    r.moves = static_cast<std::int16_t>(static_cast<unsigned char>(e[258]) | static_cast<unsigned char>(e[259]) << 8);
    return r;
}

// Entries of `written` beyond those `read` held (each counted once), occupied ones only.
void NoteResults(const std::string& read, const std::string& written) {
    // A shorter save is ignored, which also lets the loop below cut ten full entries without
    // checking the length again.
    if (written.size() < kTableBytes) return;
    std::vector<std::string> before;
    // With no earlier table `read` is empty, so `before` stays empty and each occupied entry
    // written counts as a result.
    for (std::size_t i = 0; i + kEntryBytes <= read.size() && i < kTableBytes; i += kEntryBytes)
        before.push_back(read.substr(i, kEntryBytes));
    for (std::size_t i = 0; i < kTableBytes; i += kEntryBytes) {
        std::string e = written.substr(i, kEntryBytes);
        Result r = EntryResult(e.data());
        // Level 0 marks a slot nobody has filled.
        if (r.level == 0) continue;
        bool had = false;
        for (std::string& b : before)
            if (b == e) {
                // A matched entry is used up, since an empty string cannot equal a 260-byte entry.
                // If the old table held an entry once and the new one holds it twice, one of them
                // is reported. Positions are not compared, so an entry pushed down by an insertion
                // still matches.
                b.clear();
                had = true;
                break;
            }
        if (!had) scorer.results.push_back(r);
    }
}

void ScorerLook(std::string_view name) {
    // ReadTable leaves its output alone when the file cannot be opened, so the previous table has
    // to be cleared by hand or it would pass for the current one.
    if (!ReadTable(HostName(name), scorer.lastRead)) scorer.lastRead.clear();
}

// `from` is the file about to become the table, so this has to run while it still exists under
// that name.
void ScorerReplace(std::string_view from) {
    std::string written;
    if (ReadTable(HostName(from), written)) NoteResults(scorer.lastRead, written);
}

// ---- Writing ------------------------------------------------------------------------------------

struct Recorder {
    std::FILE* file = nullptr;
    bool stopped = false;
    // These hold absolute counts, while the file holds differences. Calls and sleeps are summed
    // separately, so a sleep place between two call places does not change the second one's
    // difference.
    std::uint64_t callPlace = 0, sleepPlace = 0;  // the last place of each kind written
    // The largest value cannot match a real count, so the first input after a reset gets its own
    // place line.
    std::uint64_t placeCalls = UINT64_MAX, placeSleeps = UINT64_MAX;  // the place inputs go to now
    bool placeInSleep = false;
    // Counts looks at the table from 1. PlayLook counts in the same way, and the two must agree
    // for a `t` line to take effect at the right look.
    std::uint64_t looks = 0;
    std::string lastTable;  // the table as last written down (the header's, or a look's)
    bool lastHas = false;
    // The sleep a recording taken over from a demo began in: its end is the demo's, written.
    std::uint64_t writtenSleep = UINT64_MAX;
};
Recorder rec;

void Put(const std::string& line) {
    if (rec.file) std::fwrite(line.data(), 1, line.size(), rec.file);  // unbuffered: one write
}

// The place an input comes in at, written before it when it differs from the last one.
std::string Place() {
    const WaitRule& w = machine.wait;
    // Input during a sleep is placed by the sleep's number, because the call count stands still
    // there and could not tell two sleeps apart. On playback PlaySleep handles the `s` lines and
    // PlayAtCall the `c` lines.
    if (w.sleeping) {
        if (rec.placeInSleep && rec.placeSleeps == w.sleeps) return "";
        rec.placeInSleep = true;
        rec.placeSleeps = w.sleeps;
        std::string s = "s " + std::to_string(w.sleeps - rec.sleepPlace) + "\n";
        rec.sleepPlace = w.sleeps;
        return s;
    }
    // Inputs at calls 100, 100 and 130 write `c 100`, nothing, then `c 30`. After a sleep place a
    // new `c` line is needed even at an unchanged call count, and it then reads `c 0`; otherwise
    // the input would be replayed as part of the sleep.
    if (!rec.placeInSleep && rec.placeCalls == w.calls) return "";
    rec.placeInSleep = false;
    rec.placeCalls = w.calls;
    std::string s = "c " + std::to_string(w.calls - rec.callPlace) + "\n";
    rec.callPlace = w.calls;
    return s;
}

void TapKey(const KeyEvent& e) {
    char s[32];
    // A key that types what the table gives has no third field, `-` stands for a key that types
    // nothing, and a number gives the typed character itself. ParseKey reads the same three forms
    // and RecordLine must write them alike.
    if (e.typed == kTypedByTable) std::snprintf(s, sizeof s, "k %02x\n", e.code);
    else if (e.typed == kTypedNothing) std::snprintf(s, sizeof s, "k %02x -\n", e.code);
    else std::snprintf(s, sizeof s, "k %02x %d\n", e.code, e.typed);
    Put(Place() + s);
}

void TapPointer(int x, int y) { Put(Place() + "m " + std::to_string(x) + " " + std::to_string(y) + "\n"); }
void TapButtons(std::uint16_t b) { Put(Place() + "b " + std::to_string(b) + "\n"); }
void TapQuit(int code) { Put(Place() + "q " + std::to_string(code) + "\n"); }

// A sleep that ended before its deadline: when, so the replay wakes it there too.
void TapSlept(std::int64_t deadline, std::int64_t end) {
    // A sleep that ran to its deadline needs no line, since PlaySleep returns the deadline when it
    // finds no wake record.
    if (end >= deadline || machine.wait.sleeps == rec.writtenSleep) return;
    std::string place;
    // If no input came during this sleep, its `s` line is not written yet, and the wake would have
    // no sleep to belong to. With the last sleep place at 5, a wake in sleep 7 writes `s 2` and
    // then `e` with the time.
    if (!rec.placeInSleep || rec.placeSleeps != machine.wait.sleeps) {
        place = "s " + std::to_string(machine.wait.sleeps - rec.sleepPlace) + "\n";
        rec.sleepPlace = machine.wait.sleeps;
    }
    // The wake closes the place. Without this reset a later input could follow the `e` line
    // directly, where playback expects a new `c` or `s` first.
    rec.placeInSleep = false;
    rec.placeCalls = UINT64_MAX;
    Put(place + "e " + std::to_string(end) + "\n");
}

// The table as this look finds it, written down when another game (or this one) changed it.
void TapLook(std::string_view name) {
    if (!IsTable(name)) return;
    // Looks that find nothing new are counted too, because a `t` line is matched on playback by
    // its look number alone.
    ++rec.looks;
    ScorerLook(name);
    std::string bytes;
    bool has = ReadTable(HostName(name), bytes);
    // Only a change is written. Existence is compared as well as content, so an empty table and a
    // missing one stay distinct.
    if (has == rec.lastHas && bytes == rec.lastTable) return;
    rec.lastHas = has;
    rec.lastTable = bytes;
    // No place line goes before this one: Load keeps tables in a list apart from the inputs, so a
    // `t` line may fall between an `s` line and its keys without splitting them.
    Put("t " + std::to_string(rec.looks) + " " + (has ? EncodeTable(bytes) : "none") + "\n");
}

// The check is on the target name, since the game saves under another name first and then puts
// that file in the table's place.
void TapReplace(std::string_view from, std::string_view to) {
    if (IsTable(to)) ScorerReplace(from);
}

// After the first line these are the six lines that kHeaderLines counts. A line added here must
// also be known to ParseHeader and raise that count, or Load will take it for an event.
std::string HeaderText(const Header& h) {
    return std::string(kMagic) + std::to_string(kFormat) + "\nprogram " + h.program + "\ndata " + Hex64(h.data) +
           "\nclock " + std::to_string(h.clock) + "\ncost " + std::to_string(h.callCost) + "\nticks " +
           (h.liveTicks ? "live" : "deferred") + "\ntable " + (h.hasTable ? EncodeTable(h.table) : "none") + "\n";
}

// One record as the recorder wrote it.
std::string RecordLine(const Record& r) {
    char s[48];
    // ContinueRecording rebuilds the played part of a demo from these lines, so each must match
    // what the tap functions write and what ParseEvent accepts.
    switch (r.kind) {
        case Record::kAtCall: return "c " + std::to_string(r.delta) + "\n";
        case Record::kInSleep: return "s " + std::to_string(r.delta) + "\n";
        case Record::kWoke: return "e " + std::to_string(r.time) + "\n";
        case Record::kPointer: return "m " + std::to_string(r.x) + " " + std::to_string(r.y) + "\n";
        case Record::kButtons: return "b " + std::to_string(r.x) + "\n";
        case Record::kQuit: return "q " + std::to_string(r.x) + "\n";
        case Record::kKey:
            if (r.key.typed == kTypedByTable) std::snprintf(s, sizeof s, "k %02x\n", r.key.code);
            else if (r.key.typed == kTypedNothing) std::snprintf(s, sizeof s, "k %02x -\n", r.key.code);
            else std::snprintf(s, sizeof s, "k %02x %d\n", r.key.code, r.key.typed);
            return s;
    }
    return "";
}

void Percent(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        char s[4];
        // Spaces must be escaped because Words splits lines at them, and `%` because it starts an
        // escape: `A B` becomes `A%20B`. Bytes from 0x7F up are escaped as well, so the line stays
        // plain ASCII.
        if (c > 0x20 && c < 0x7F && c != '%') out += static_cast<char>(c);
        else std::snprintf(s, sizeof s, "%%%02x", c), out += s;
    }
}

// ---- Reading ------------------------------------------------------------------------------------

struct Player {
    // Borrowed, not owned. The demo must outlive playback itself, since Exhausted and
    // ContinueRecording still read it after StopPlaying.
    const Demo* demo = nullptr;
    std::size_t next = 0;
    std::uint64_t callPlace = 0, sleepPlace = 0;
    std::uint64_t looks = 0;
    std::size_t nextTable = 0;
    bool on = false;
    // When false, quit records are still stepped over but do not ask the game to quit.
    bool quits = true;
    std::string divergence;
};
Player play;

// Tells inputs from place and wake records, and so marks where a group of inputs delivered
// together ends.
bool IsInput(Record::Kind k) {
    return k == Record::kKey || k == Record::kPointer || k == Record::kButtons || k == Record::kQuit;
}

void Inject(const Record& r) {
    switch (r.kind) {
        case Record::kKey: PostKey(r.key); break;
        case Record::kPointer: SetMousePosition(r.x, r.y); break;
        case Record::kButtons: SetMouseButtons(static_cast<std::uint16_t>(r.x)); break;
        case Record::kQuit:
            if (play.quits) RequestQuit(r.x, nullptr);
            break;
        default: break;
    }
}

// Delivers the run of inputs at the current position and stops at the next place or wake record.
// The caller must already have stepped past the place record they belong to.
void InjectInputs() {
    const auto& rs = play.demo->records;
    while (play.next < rs.size() && IsInput(rs[play.next].kind)) Inject(rs[play.next++]);
}

void Diverged(const std::string& what) {
    // Only the first departure is kept, as later ones may merely follow from it.
    if (play.divergence.empty()) play.divergence = what;
}

void PlayLook(std::string_view name) {
    if (!IsTable(name)) return;
    ++play.looks;
    const auto& ts = play.demo->tables;
    // Look numbers are compared for equality, so a table is put in place exactly at the look that
    // found it during recording.
    if (play.nextTable < ts.size() && ts[play.nextTable].first == play.looks) {
        const std::string& t = ts[play.nextTable++].second;
        // This happens before the game reads the file and before ScorerLook below, so both see the
        // recorded table. `none` removes the file.
        WriteTable(HostName(name), t != "none", t);
    }
    ScorerLook(name);
}

// Whole unsigned decimal, or false.
bool Number(std::string_view s, std::uint64_t& v) {
    // Nineteen digits stay below 2^64, so the sum below cannot overflow and needs no check at each
    // step. Leading zeros count towards the limit.
    if (s.empty() || s.size() > 19) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

bool SignedNumber(std::string_view s, std::int64_t& v) {
    bool neg = !s.empty() && s[0] == '-';
    std::uint64_t u = 0;
    // A lone `-` leaves an empty string, which Number refuses. Capping the size at INT64_MAX keeps
    // the negation in range, at the price of the single lowest value.
    if (!Number(neg ? s.substr(1) : s, u) || u > INT64_MAX) return false;
    v = neg ? -static_cast<std::int64_t>(u) : static_cast<std::int64_t>(u);
    return true;
}

// The words are views into `line`, so the text behind it must outlive them. Repeated spaces yield
// no empty words, which means an empty field would vanish and change the word count.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> w;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t j = line.find(' ', i);
        if (j == line.npos) j = line.size();
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return w;
}

bool Unpercent(std::string_view s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        unsigned v = 0;
        // Two characters must follow the `%`. In `%4` the sum i + 2 is 2 and so is the size, so it
        // is refused; in `%41` the size is 3 and the two digits are taken.
        if (i + 2 >= s.size() + 0 || std::sscanf(std::string(s.substr(i + 1, 2)).c_str(), "%2x", &v) != 1) return false;
        out += static_cast<char>(v);
        i += 2;
    }
    return true;
}

bool ParseKey(const std::vector<std::string_view>& w, Record& r) {
    if (w.size() < 2 || w.size() > 3 || w[1].size() != 2) return false;
    unsigned code = 0;
    if (std::sscanf(std::string(w[1]).c_str(), "%2x", &code) != 1) return false;
    r.kind = Record::kKey;
    r.key.code = static_cast<std::uint8_t>(code);
    r.key.typed = kTypedByTable;
    if (w.size() == 3) {
        std::uint64_t t = 0;
        // The number form stops at 255, so it is checked before it is narrowed.
        if (w[2] == "-") r.key.typed = kTypedNothing;
        else if (Number(w[2], t) && t < 256) r.key.typed = static_cast<std::int16_t>(t);
        else return false;
    }
    return true;
}

// One line of the stream into `d`, or false.
bool ParseEvent(const std::vector<std::string_view>& w, Demo& d) {
    Record r;
    std::uint64_t a = 0, b = 0;
    std::int64_t t = 0;
    std::string_view v = w[0];
    if (v == "k") {
        if (!ParseKey(w, r)) return false;
    } else if ((v == "c" || v == "s") && w.size() == 2 && Number(w[1], a)) {
        r.kind = v == "c" ? Record::kAtCall : Record::kInSleep;
        r.delta = a;
    } else if (v == "e" && w.size() == 2 && SignedNumber(w[1], t)) {
        r.kind = Record::kWoke;
        r.time = t;
    } else if (v == "m" && w.size() == 3 && Number(w[1], a) && Number(w[2], b) && a < 320 && b < 200) {
        r.kind = Record::kPointer;
        r.x = static_cast<int>(a);
        r.y = static_cast<int>(b);
    } else if ((v == "b" || v == "q") && w.size() == 2 && Number(w[1], a) && a < 256) {
        r.kind = v == "b" ? Record::kButtons : Record::kQuit;
        r.x = static_cast<int>(a);
    } else if (v == "t" && w.size() == 3 && Number(w[1], a)) {
        // Tables go to their own list and return before the push below, so the player sees an
        // unbroken sequence of places, inputs and wakes.
        std::string bytes;
        if (w[2] != "none" && !DecodeTable(w[2], bytes)) return false;
        d.tables.emplace_back(a, w[2] == "none" ? "none" : bytes);
        return true;
    } else {
        return false;
    }
    d.records.push_back(r);
    return true;
}

// The end's lines: results, the screen, the end itself.
bool ParseEnd(const std::vector<std::string_view>& w, Demo& d) {
    std::uint64_t a = 0, b = 0;
    std::int64_t t = 0;
    if (w[0] == "r" && w.size() == 4) {
        Result r;
        std::int64_t level = 0, moves = 0;
        // The numbers come before the name, and the name is one escaped word, so a result always
        // has four words.
        if (!SignedNumber(w[1], level) || !SignedNumber(w[2], moves) || !Unpercent(w[3], r.name)) return false;
        r.level = static_cast<int>(level);
        r.moves = static_cast<int>(moves);
        d.results.push_back(r);
        return true;
    }
    if (w[0] == "screen" && w.size() == 2 && w[1].size() == 16)
        return std::sscanf(std::string(w[1]).c_str(), "%16llx", reinterpret_cast<unsigned long long*>(&d.screen)) == 1;
    if (w[0] == "end" && w.size() == 4 && SignedNumber(w[1], t) && Number(w[2], a) && Number(w[3], b)) {
        // `end` means the game itself finished, with an exit code, the call count and the time.
        // `stop` below has no code and leaves gameEnded false, so CompareEnd does not compare one.
        d.ended = d.gameEnded = true;
        d.endCode = static_cast<int>(t);
        d.endCalls = a;
        d.endTime = static_cast<std::int64_t>(b);
        return true;
    }
    if (w[0] == "stop" && w.size() == 3 && Number(w[1], a) && Number(w[2], b)) {
        d.ended = true;
        d.endCalls = a;
        d.endTime = static_cast<std::int64_t>(b);
        return true;
    }
    return false;
}

// Lines are recognised by their first word, not by their order. `seen` rises only for an accepted
// line, and Load turns to the event lines once it reaches kHeaderLines.
bool ParseHeader(const std::vector<std::string_view>& w, Header& h, int& seen) {
    std::uint64_t a = 0;
    std::string_view v = w[0];
    if (v == "program" && w.size() == 2) h.program = std::string(w[1]);
    else if (v == "data" && w.size() == 2 && w[1].size() == 16)
        std::sscanf(std::string(w[1]).c_str(), "%16llx", reinterpret_cast<unsigned long long*>(&h.data));
    else if (v == "clock" && w.size() == 2 && Number(w[1], a) && a <= 0xFFFFFFFFu) h.clock = static_cast<std::uint32_t>(a);
    else if (v == "cost" && w.size() == 2 && Number(w[1], a) && a > 0 && a < 1'000'000) h.callCost = static_cast<std::int64_t>(a);
    else if (v == "ticks" && w.size() == 2 && (w[1] == "live" || w[1] == "deferred")) h.liveTicks = w[1] == "live";
    else if (v == "table" && w.size() == 2) {
        h.hasTable = w[1] != "none";
        if (h.hasTable && !DecodeTable(w[1], h.table)) return false;
    } else {
        return false;
    }
    ++seen;
    return true;
}

constexpr int kHeaderLines = 6;  // program, data, clock, cost, ticks, table

}  // namespace

// ---- Shared -------------------------------------------------------------------------------------

std::uint64_t DataHash(std::span<const std::string_view> names, std::string_view append) {
    std::uint64_t h = kFnvStart;
    for (std::string_view name : names) {
        std::string bytes;
        bool has = ReadTable(std::string(name), bytes);
        // The append directory is tried only when the name is not found as it stands, so a file in
        // the current directory wins.
        if (!has && !append.empty()) has = ReadTable(std::string(append) + "/" + std::string(name), bytes);
        // A missing file is hashed with the largest size, so it differs from an empty file, whose
        // size is 0.
        std::uint64_t size = has ? bytes.size() : UINT64_MAX;
        // Name and size go in ahead of the content, so bytes that move from the end of one file to
        // the start of the next change the hash.
        h = Fnv(h, name.data(), name.size());
        h = Fnv(h, &size, sizeof size);
        h = Fnv(h, bytes.data(), bytes.size());
    }
    return h;
}

std::uint64_t ScreenHash() {
    // Mode, pixels, palette and text memory are chained in this fixed order. Changing the order or
    // the sizes would make the screen hash of existing demos fail to match.
    std::uint64_t h = Fnv(kFnvStart, &machine.videoMode, 1);
    h = Fnv(h, vga, kScreenBytes);
    h = Fnv(h, machine.dac.data(), machine.dac.size());
    return Fnv(h, machine.text, sizeof machine.text);
}

bool ReadTable(const std::string& name, std::string& bytes) {
    std::ifstream in(HostPath(name), std::ios::binary);
    // `bytes` is untouched on this path, and callers that reuse a string rely on clearing it
    // themselves. Despite the name this reads a whole file of any kind: Load and DataHash use it
    // too.
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string EncodeTable(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t run = 0;
        while (i + run < bytes.size() && bytes[i + run] == 0) ++run;
        // A run of three or more zero bytes becomes its length in brackets, while shorter runs
        // fall through and are written as `00` each. The bytes 05 00 00 00 00 ff give `05(4)ff`.
        if (run >= 3) {
            out += "(" + std::to_string(run) + ")";
            i += run;
            continue;
        }
        auto c = static_cast<unsigned char>(bytes[i++]);
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    // An empty table still needs a word of its own, because Words would drop an empty field and
    // the line would be refused for having too few.
    return out.empty() ? "()" : out;
}

bool DecodeTable(std::string_view text, std::string& bytes) {
    bytes.clear();
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    // Handled apart because Number refuses the empty text between the brackets.
    if (text == "()") return true;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '(') {
            std::size_t close = text.find(')', i);
            std::uint64_t n = 0;
            // The run length is checked before the append, so a damaged count cannot ask for a
            // huge block of memory. The total is checked again at the end.
            if (close == text.npos || !Number(text.substr(i + 1, close - i - 1), n) || n > 65536) return false;
            bytes.append(n, '\0');
            i = close + 1;
            continue;
        }
        // Refuses an odd digit at the end and anything but lower-case hex, which is what
        // EncodeTable writes.
        if (i + 1 >= text.size() || digit(text[i]) < 0 || digit(text[i + 1]) < 0) return false;
        bytes += static_cast<char>(digit(text[i]) << 4 | digit(text[i + 1]));
        i += 2;
    }
    return bytes.size() <= 65536;
}

std::string ResultText(const Result& r) {
    std::string s = "level " + std::to_string(r.level) + ", " + std::to_string(r.moves) + " moves, ";
    Percent(s, r.name);
    return s;
}

const std::vector<Result>& Results() { return scorer.results; }

// Must be called in the directory the game will play in and before it starts, because the data
// files and the table are read by relative name and the clock is taken as it is now.
Header HeaderNow(const Facts& facts, std::int64_t callCost, bool liveTicks) {
    Header h;
    h.program = facts.version;
    h.data = DataHash(facts.dataFiles, AppendDirectory());
    h.clock = machine.timeOfDay;
    h.callCost = callCost;
    h.liveTicks = liveTicks;
    h.hasTable = ReadTable("hiscore.dat", h.table);
    return h;
}

namespace {

namespace fs = std::filesystem;
struct Scratch {
    fs::path dir, left;  // the scratch directory, and the one the game played in before
};
Scratch scratch;

}  // namespace

bool EnterScratch(const Header& header, const Facts& facts, std::string& why) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = ".";
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // create_directory returns false when the name is taken, so the next number is tried. The loop
    // also relies on scratch.dir being empty, which LeaveScratch restores.
    for (int i = 0; i < 100 && scratch.dir.empty(); ++i) {
        fs::path p = base / ("tessarin-demo-" + std::to_string(stamp) + "-" + std::to_string(i));
        if (fs::create_directory(p, ec)) scratch.dir = p;
    }
    if (scratch.dir.empty()) return why = "no scratch directory can be made: " + ec.message(), false;
    for (std::string_view name : facts.dataFiles) {
        fs::path from{std::string(name)};
        // The names are relative, so the copying has to be done before the current directory
        // changes. A data file that does not exist is passed over without an error.
        if (fs::exists(from, ec)) fs::copy_file(from, scratch.dir / from, ec);
        if (ec) return why = "cannot copy " + std::string(name) + ": " + ec.message(), false;
    }
    // Remembered before the change, so LeaveScratch can go back. On a failure from here on
    // scratch.dir stays set, and LeaveScratch can still remove the directory.
    scratch.left = fs::current_path(ec);
    fs::current_path(scratch.dir, ec);
    if (ec) return why = "cannot enter " + scratch.dir.string() + ": " + ec.message(), false;
    // Written after entering, since the name is relative to the scratch directory; the player's
    // own table is not touched.
    if (header.hasTable && !WriteTable("hiscore.dat", true, header.table)) return why = "cannot write the demo's table", false;
    return true;
}

void LeaveScratch() {
    if (scratch.dir.empty()) return;
    std::error_code ec;
    // The process must step out first, as some systems refuse to remove a directory that is in use
    // as the current one.
    fs::current_path(scratch.left.empty() ? scratch.dir.parent_path() : scratch.left, ec);
    fs::remove_all(scratch.dir, ec);
    scratch = Scratch{};
}

// ---- Recording ----------------------------------------------------------------------------------

bool StartRecording(const std::string& file, const Header& h, std::string& why) {
    rec = Recorder{};
    scorer = Scorer{};
    rec.file = std::fopen(file.c_str(), "wb");
    if (!rec.file) {
        why = std::strerror(errno);
        return false;
    }
    std::setvbuf(rec.file, nullptr, _IONBF, 0);  // each event one write: a kill keeps it
    // The header already holds this table, so the first look writes a `t` line only if the file
    // has changed since.
    rec.lastHas = h.hasTable;
    rec.lastTable = h.table;
    Put(HeaderText(h));
    // The tap goes in after the header is written, so no event can come ahead of it. The functions
    // are matched to the fields by position.
    tap = InputTap{TapKey, TapPointer, TapButtons, TapSlept, TapQuit, TapLook, TapReplace};
    return true;
}

bool Recording() { return rec.file && !rec.stopped; }

bool ContinueRecording(const std::string& file, std::string& why) {
    // The demo as far as it has been played: its header, the records that went in, the tables
    // its looks found.
    const Demo& d = *play.demo;
    // The text is put together in memory before the file is opened, and the demo was loaded
    // beforehand, so recording over the demo's own file does not lose what was played.
    std::string kept = HeaderText(d.header);
    for (std::size_t i = 0; i < play.next; ++i) kept += RecordLine(d.records[i]);
    // These may follow the inputs as a block, because a table is found by its look number and not
    // by its place in the file.
    for (std::size_t i = 0; i < play.nextTable; ++i) {
        const auto& [look, table] = d.tables[i];
        kept += "t " + std::to_string(look) + " " + (table == "none" ? table : EncodeTable(table)) + "\n";
    }
    // The scorer is not reset here, unlike in StartRecording: results made during playback belong
    // to the continued demo and are written by StopRecording.
    rec = Recorder{};
    rec.file = std::fopen(file.c_str(), "wb");
    if (!rec.file) return why = std::strerror(errno), false;
    std::setvbuf(rec.file, nullptr, _IONBF, 0);
    Put(kept);
    // The differences written from now on must build on the sums of the lines just copied. With
    // 130 calls played up to the last place, an input at call 150 writes `c 20`.
    rec.callPlace = play.callPlace;
    rec.sleepPlace = play.sleepPlace;
    rec.looks = play.looks;
    bool found = play.nextTable > 0;
    rec.lastHas = found ? d.tables[play.nextTable - 1].second != "none" : d.header.hasTable;
    rec.lastTable = found ? d.tables[play.nextTable - 1].second : d.header.table;
    // PlaySleep has already consumed this sleep's records, including its wake if there was one.
    // TapSlept skips this sleep so that its end is not written a second time.
    if (machine.wait.sleeping && play.sleepPlace == machine.wait.sleeps) rec.writtenSleep = machine.wait.sleeps;
    tap = InputTap{TapKey, TapPointer, TapButtons, TapSlept, TapQuit, TapLook, TapReplace};
    return true;
}

void StopRecording(int code, bool gameEnded) {
    // A second call does nothing, so several ways out of a run may each call this.
    if (!Recording()) return;
    rec.stopped = true;
    tap = InputTap{};
    std::string end;
    for (const Result& r : scorer.results) {
        end += "r " + std::to_string(r.level) + " " + std::to_string(r.moves) + " ";
        Percent(end, r.name);
        end += "\n";
    }
    // The `end` or `stop` line has to be last, because Load refuses any line after it. The screen
    // is hashed here as the game left it.
    end += "screen " + Hex64(ScreenHash()) + "\n" +
           (gameEnded ? "end " + std::to_string(code) + " " : std::string("stop ")) +
           std::to_string(machine.wait.calls) + " " + std::to_string(backend.now()) + "\n";
    Put(end);
    std::fclose(rec.file);
    rec.file = nullptr;
}

// ---- Playing back -------------------------------------------------------------------------------

bool Load(const std::string& file, Demo& d, std::string& why) {
    d = Demo{};
    std::string text;
    if (!ReadTable(file, text)) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (text.size() > (64u << 20)) return why = "is larger than a demo's 64 MiB", false;
    if (text.rfind(kMagic, 0) != 0) return why = "is no demo", false;
    std::size_t nl = text.find('\n');
    std::string format = text.substr(kMagic.size(), nl == text.npos ? text.npos : nl - kMagic.size());
    // Compared as text, so anything left over after the number is refused as well.
    if (format != std::to_string(kFormat))
        return why = "is a demo of another format (" + format.substr(0, 16) + "; this program plays " +
                     std::to_string(kFormat) + ")", false;
    int headerSeen = 0, lineNo = 1;
    for (std::size_t at = nl + 1; nl != text.npos && at < text.size(); ++lineNo) {
        std::size_t end = text.find('\n', at);
        // The demo then loads without an end, which CompareEnd reports, but its inputs can still
        // be played.
        if (end == text.npos) break;  // a last line cut short by a kill: everything before holds
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        std::vector<std::string_view> w = Words(line);
        // Blank lines and lines after the end count as damage.
        bool ok = !w.empty() && !d.ended &&
                  (headerSeen < kHeaderLines ? ParseHeader(w, d.header, headerSeen) : ParseEvent(w, d) || ParseEnd(w, d));
        if (!ok) {
            why = "is damaged at line " + std::to_string(lineNo + 1);
            return false;
        }
    }
    if (headerSeen < kHeaderLines) return why = "is damaged: its header is cut short", false;
    return true;
}

void StartPlaying(const Demo& demo, bool quits) {
    play = Player{};
    // Set after the reset, which would otherwise put it back to true.
    play.quits = quits;
    scorer = Scorer{};
    play.demo = &demo;
    play.on = true;
    // Only the table's taps are filled in, so the inputs the player posts are not recorded.
    tap = InputTap{};
    tap.look = PlayLook;
    tap.replace = TapReplace;
}

bool Playing() { return play.on; }
bool Exhausted() { return !play.demo || play.next >= play.demo->records.size(); }
const std::string& Divergence() { return play.divergence; }

// The position, the demo and any divergence are kept for CompareEnd and ContinueRecording. Looks
// go on feeding the scorer, but no recorded table is put in place any more.
void StopPlaying() {
    play.on = false;
    tap = InputTap{};
    tap.look = ScorerLook;
    tap.replace = TapReplace;
}

void PlayAtCall() {
    // Places inside a sleep are left to PlaySleep.
    if (!play.on || machine.wait.sleeping) return;
    const auto& rs = play.demo->records;
    while (play.next < rs.size() && rs[play.next].kind == Record::kAtCall) {
        // With the last place at 100, a record `c 30` is due at call 130.
        std::uint64_t at = play.callPlace + rs[play.next].delta;
        // Not due yet: nothing is consumed, and a later call tries again.
        if (at > machine.wait.calls) return;
        // The record is left unconsumed, so playback stays at this point and no later input is
        // delivered at a wrong place.
        if (at < machine.wait.calls) return Diverged("call " + std::to_string(at) + " passed without its input");
        play.callPlace = at;
        ++play.next;
        InjectInputs();
    }
}

std::int64_t PlaySleep(std::int64_t deadline, void (*moveClock)(std::int64_t end)) {
    const auto& rs = play.demo ? play.demo->records : std::vector<Record>{};
    if (!play.on || play.next >= rs.size() || rs[play.next].kind != Record::kInSleep) return deadline;
    std::uint64_t at = play.sleepPlace + rs[play.next].delta;
    if (at < machine.wait.sleeps) {
        Diverged("sleep " + std::to_string(at) + " passed without its input");
        return deadline;
    }
    // A later sleep is meant, so this one runs to its deadline and the record waits.
    if (at > machine.wait.sleeps) return deadline;
    play.sleepPlace = at;
    // The wake stands after the inputs but its time is needed before they are delivered, so
    // `after` looks ahead without consuming them.
    std::size_t inputs = ++play.next, after = inputs;
    while (after < rs.size() && IsInput(rs[after].kind)) ++after;
    std::int64_t end = deadline;
    if (after < rs.size() && rs[after].kind == Record::kWoke) {
        end = rs[after].time;
        if (end > deadline) Diverged("sleep " + std::to_string(at) + " woke after its deadline");
        // A sleep cannot outlast the deadline the game set, so a later wake is cut back to it as
        // well as reported.
        if (end > deadline) end = deadline;
    }
    // The clock moves before the inputs go in, so they arrive at the time the sleep ends.
    if (machine.wait.waitingForInput && moveClock) moveClock(end);
    InjectInputs();
    // Steps past the wake already used above, so the next record is a place again. For sleep 7
    // with deadline 2000, the lines `s 2`, `k` and `e 1234` after sleep place 5 deliver the key
    // and return 1234.
    if (play.next < rs.size() && rs[play.next].kind == Record::kWoke) ++play.next;
    return end;
}

std::string CompareEnd(const Demo& d, int code) {
    // Comes first because a replay that has left the demo would differ in its results and screen
    // as well, and those messages would hide the cause.
    if (!play.divergence.empty()) return "the replay left the demo: " + play.divergence;
    if (!d.ended) return "the demo has no end: its recording was cut short";
    // A code of 0 or more means the game ended by itself; a negative one means the replay was
    // given up while input was still left.
    if (!Exhausted())
        return code >= 0 ? "the game ended with " + std::to_string(code) + " before the demo's input did"
                         : "the replay went on long past the demo's end";
    const auto& got = scorer.results;
    // Runs to the end of the longer list, so a missing result and an extra one are both named.
    // Results are compared in the order they were made.
    for (std::size_t i = 0; i < d.results.size() || i < got.size(); ++i) {
        if (i >= got.size()) return "result " + std::to_string(i + 1) + " missing: " + ResultText(d.results[i]);
        if (i >= d.results.size()) return "result " + std::to_string(i + 1) + " not in the demo: " + ResultText(got[i]);
        const Result &a = d.results[i], &b = got[i];
        if (a.level != b.level || a.moves != b.moves || a.name != b.name)
            return "result " + std::to_string(i + 1) + ": " + ResultText(b) + " instead of " + ResultText(a);
    }
    if (ScreenHash() != d.screen) return "the last screen differs (" + Hex64(ScreenHash()) + " instead of " + Hex64(d.screen) + ")";
    // Only an `end` line carries an exit code, so a demo closed with `stop` is judged by its
    // results and screen alone.
    if (d.gameEnded && code != d.endCode) return "the game ended with " + std::to_string(code) + " instead of " + std::to_string(d.endCode);
    return "";
}

}  // namespace platform::host::demo
