// platform/sdl/prefs.cpp — the preferences file: read once at start, written whole to a new
// file renamed over the old one whenever the player's changes have settled, and at exit, under
// a lock beside it, so that windows saving at once each keep their changes.
#include "platform/sdl/prefs.h"

#include "platform/os/os.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace platform::sdl::prefs {

Prefs saved;

namespace {

// ---- What the keys mean ---------------------------------------------------------------------

enum Kind { kNumber, kSwitch, kShape };

struct KeyInfo {
    const char* name;
    Kind kind;
    int min, max;
};
const KeyInfo kKeys[kKeyCount] = {
    {"window_width", kNumber, 320, 16384},  {"window_height", kNumber, 200, 16384},
    {"window_x", kNumber, -32768, 32767},   {"window_y", kNumber, -32768, 32767},
    {"fullscreen", kSwitch, 0, 1},          {"aspect", kShape, 0, 1},
    {"integer_scaling", kSwitch, 0, 1},     {"volume", kNumber, 0, 100},
    {"speaker_filter", kSwitch, 0, 1},
};

const char* kHeader =
    "# tessarin's window and sound, as you left them: key = value, one a line.\n"
    "# window_width, window_height, window_x, window_y: the window (in screen pixels)\n"
    "# fullscreen, integer_scaling, speaker_filter: on or off; aspect: 4:3 or square;\n"
    "# volume: 0 to 100. Options given on the command line hold for their run only.\n";

std::string Trim(const std::string& s) {
    std::size_t from = s.find_first_not_of(" \t\r"), to = s.find_last_not_of(" \t\r");
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

bool ValueOf(const KeyInfo& k, const std::string& text, int& value) {
    if (k.kind == kSwitch) {
        for (const char* on : {"on", "yes", "true", "1"})
            if (text == on) return value = 1, true;
        for (const char* off : {"off", "no", "false", "0"})
            if (text == off) return value = 0, true;
        return false;
    }
    if (k.kind == kShape) {
        if (text == "4:3") return value = 0, true;
        if (text == "square") return value = 1, true;
        return false;
    }
    if (text.empty() || text.size() > 7) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end || v < k.min || v > k.max) return false;
    value = static_cast<int>(v);
    return true;
}

std::string TextOf(Key key, int value) {
    const KeyInfo& k = kKeys[key];
    if (k.kind == kSwitch) return value ? "on" : "off";
    if (k.kind == kShape) return value ? "square" : "4:3";
    return std::to_string(value);
}

std::string Wanted(const KeyInfo& k) {
    if (k.kind == kSwitch) return "on or off";
    if (k.kind == kShape) return "4:3 or square";
    return std::to_string(k.min) + " to " + std::to_string(k.max);
}

// A line split into its key and value: 1 a key = value line, 0 a comment or blank, -1 neither.
int Split(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') return 0;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return -1;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    if (key.empty()) return -1;
    for (unsigned char c : key)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return -1;
    return 1;
}

int Find(const std::string& key) {
    for (int i = 0; i < kKeyCount; ++i)
        if (key == kKeys[i].name) return i;
    return -1;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace

void Parse(const std::string& text, Prefs& prefs, std::vector<std::string>& complaints) {
    std::vector<std::string> lines = Lines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string key, value, where = "line " + std::to_string(n + 1) + ": ";
        int kind = Split(lines[n], key, value);
        if (kind < 0) {
            complaints.push_back(where + "not a 'key = value' line");
            continue;
        }
        int i = kind == 1 ? Find(key) : -1;
        if (i < 0) continue;  // a comment, or a key of another version: kept, not used
        int v = 0;
        if (!ValueOf(kKeys[i], value, v)) {
            complaints.push_back(where + key + " is " + Wanted(kKeys[i]) + ", not '" + value + "'");
            continue;
        }
        prefs.value[i] = v;
        prefs.given[i] = true;
    }
}

std::string Rewrite(const std::string& text, const Prefs& prefs, const bool changed[kKeyCount]) {
    std::string out = text.empty() ? kHeader : "";
    bool written[kKeyCount] = {};
    auto keyLine = [&](int i) {
        return std::string(kKeys[i].name) + " = " + TextOf(static_cast<Key>(i), prefs.value[i]) + "\n";
    };
    for (const std::string& line : Lines(text)) {
        std::string key, value;
        int i = Split(line, key, value) == 1 ? Find(key) : -1;
        if (i >= 0 && changed[i]) {
            if (!written[i]) out += keyLine(i);  // a key given twice: the new value once
            written[i] = true;
            continue;
        }
        out += line + "\n";
    }
    for (int i = 0; i < kKeyCount; ++i)
        if (changed[i] && !written[i]) out += keyLine(i);
    return out;
}

// ---- The file -------------------------------------------------------------------------------

namespace {

constexpr std::size_t kMostBytes = 64 * 1024;  // far beyond any such file: anything larger is not ours
constexpr int kMostComplaints = 10;
constexpr unsigned kLockWaitMs = 2000;  // another window's save takes a moment, never this long

struct State {
    std::string path;
    bool usable = false;  // read (or missing) at start, so it may be written
    bool changed[kKeyCount] = {};
    std::int64_t dueAt = -1;
    bool saidWriteFailed = false;
};
State state;

// The file the preferences live in: the name itself, or where the player's own links lead (a
// dotfiles folder). A link of anybody else's is followed by no read and no write: the file it
// leads to may be another player's.
enum Target { kTarget, kLeadsNowhere, kOthersLink };
Target TargetOf(const std::string& path, std::string& target) {
    target = path;
    platform::HostLink link = platform::LinkOwner(path);
    if (link == platform::HostLink::kNone) return kTarget;
    if (link == platform::HostLink::kOthers) return kOthersLink;
    target = platform::FollowOwnLinks(path);
    return target.empty() ? kLeadsNowhere : kTarget;
}

const char* WhyNot(Target t) {
    return t == kOthersLink ? "a link of another user's" : "a link that leads nowhere or to another user's link";
}

// Read again under the lock before it is written, so that what the player edited meanwhile, or
// another window saved, stays; only this window's changes go in. A lock that cannot be had is
// no reason to lose them: the file is written all the same.
void Save() {
    bool any = false;
    for (bool c : state.changed) any = any || c;
    state.dueAt = -1;
    if (!any || !state.usable) return;
    std::string target, text, why;
    Target t = TargetOf(state.path, target);
    bool ok = t == kTarget;
    if (!ok) why = WhyNot(t);
    int lock = -1;
    if (ok) {
        platform::MakeHostDirectories(target);
        std::string lockWhy;
        lock = platform::TakeHostLock(target + ".lck", kLockWaitMs, lockWhy);
    }
    ok = ok && platform::ReadHostFile(target, kMostBytes, text, why) != platform::HostRead::kUnreadable &&
         platform::ReplaceHostFile(target, Rewrite(text, saved, state.changed), why);
    if (lock >= 0) platform::ReleaseHostLock(lock);
    if (ok) {
        for (bool& c : state.changed) c = false;
    } else if (!state.saidWriteFailed) {
        state.saidWriteFailed = true;
        std::fprintf(stderr, "tessarin: cannot save the preferences in %s: %s\n", state.path.c_str(),
                     why.c_str());
    }
}

}  // namespace

std::string PreferencesPath() {
    std::string home = platform::HostConfigHome();
    return home.empty() ? "" : home + "/tessarin/tessarin.conf";
}

void Load() {
    state = State{};
    saved = Prefs{};
    state.path = PreferencesPath();
    if (state.path.empty()) return;
    std::string target, text, why;
    Target t = TargetOf(state.path, target);
    using platform::HostRead;
    HostRead r = t == kOthersLink ? HostRead::kUnreadable : t == kLeadsNowhere ? HostRead::kMissing
                                                                            : platform::ReadHostFile(target, kMostBytes, text, why);
    if (t == kOthersLink) why = WhyNot(t);
    if (r == HostRead::kUnreadable) {
        std::fprintf(stderr, "tessarin: cannot read the preferences in %s (%s); they are left as "
                     "they are and not used\n", state.path.c_str(), why.c_str());
        return;
    }
    state.usable = true;
    std::vector<std::string> complaints;
    Parse(text, saved, complaints);
    for (std::size_t i = 0; i < complaints.size() && i < kMostComplaints; ++i)
        std::fprintf(stderr, "tessarin: %s: %s; skipped\n", state.path.c_str(), complaints[i].c_str());
    if (complaints.size() > kMostComplaints)
        std::fprintf(stderr, "tessarin: %s: %zu more lines skipped\n", state.path.c_str(),
                     complaints.size() - kMostComplaints);
}

void Change(Key key, int value, std::int64_t now) {
    saved.value[key] = value;
    saved.given[key] = true;
    state.changed[key] = true;
    state.dueAt = now + kSettleNs;  // each change of a drag puts the write off again
}

void SaveIfSettled(std::int64_t now) {
    if (state.dueAt >= 0 && now >= state.dueAt) Save();
}

std::int64_t SaveDueAt() { return state.dueAt; }

void Flush() { Save(); }

}  // namespace platform::sdl::prefs
