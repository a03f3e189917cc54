// platform/sdl/flight.cpp — the desktop's flight recorder: a demo of every run in the player's
// state directory, named by when it started, the last 20 kept; and the list of them.
#include "platform/sdl/flight.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/host/options.h"
#include "platform/os/os.h"

namespace platform::sdl::flight {

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kKept = 20;
constexpr const char* kSuffix = ".demo";

std::vector<fs::path> Kept(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && e.path().extension() == kSuffix) files.push_back(e.path());
    std::sort(files.begin(), files.end());  // their names are their dates
    return files;
}

// A name of the date and time the run started, not yet taken: "2027-01-02-13.45.07.demo".
fs::path NewName(const fs::path& dir) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H.%M.%S", &local);
    std::error_code ec;
    fs::path p = dir / (std::string(stamp) + kSuffix);
    for (int i = 2; fs::exists(p, ec); ++i) p = dir / (std::string(stamp) + "-" + std::to_string(i) + kSuffix);
    return p;
}

std::string Length(std::int64_t ns) {
    long long s = ns / 1'000'000'000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

}  // namespace

std::string Directory() {
    std::string home = HostStateHome();
    return home.empty() ? "" : home + "/tessarin/demos";
}

namespace {

// A new file of the flight recorder, the oldest removed beyond the last 20; "" for nowhere to
// keep it (no state directory, or one that cannot be made): quietly none.
std::string NewFile() {
    std::string dir = Directory();
    std::error_code ec;
    if (dir.empty() || (fs::create_directories(dir, ec), ec)) return "";
    std::vector<fs::path> old = Kept(dir);
    for (std::size_t i = 0; i + kKept <= old.size(); ++i) fs::remove(old[i], ec);  // room for this one
    return NewName(dir).string();
}

}  // namespace

void Continue() {
    std::string path = NewFile(), why;
    if (!path.empty() && !host::demo::ContinueRecording(path, why))
        std::fprintf(stderr, "tessarin: cannot record %s: %s\n", host::Escaped(path).c_str(), why.c_str());
}

void Record(const std::string& file, const host::demo::Facts& facts, std::int64_t callCost) {
    std::string path = file.empty() ? NewFile() : file;
    if (path.empty()) return;
    std::string why;
    if (!host::demo::StartRecording(path, host::demo::HeaderNow(facts, callCost, false), why))
        std::fprintf(stderr, "tessarin: cannot record %s: %s\n", host::Escaped(path).c_str(), why.c_str());
}

int List(std::FILE* out) {
    std::string dir = Directory();
    std::vector<fs::path> files = dir.empty() ? std::vector<fs::path>{} : Kept(dir);
    if (files.empty()) std::fprintf(out, "no demos in %s\n", dir.empty() ? "the state directory" : host::Escaped(dir).c_str());
    for (const fs::path& f : files) {
        host::demo::Demo d;
        std::string why;
        std::string name = f.stem().string();
        if (!host::demo::Load(f.string(), d, why)) {
            std::fprintf(out, "%s  %s\n", name.c_str(), why.c_str());
            continue;
        }
        std::int64_t last = d.endTime;
        for (const host::demo::Record& r : d.records)
            if (r.kind == host::demo::Record::kWoke) last = std::max(last, r.time);
        std::string results;
        for (const host::demo::Result& r : d.results) results += (results.empty() ? "" : "; ") + host::demo::ResultText(r);
        std::fprintf(out, "%s  %s%s  %s\n", name.c_str(), Length(last).c_str(), d.ended ? "" : " (cut short)",
                     results.empty() ? "no results" : results.c_str());
    }
    return 0;
}

}  // namespace platform::sdl::flight
