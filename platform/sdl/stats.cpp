// platform/sdl/stats.cpp — the figures --stats prints, gathered as the window tells them: what a
// present took, the steps of each fade, how soon a key's picture came, how long the window was
// out of sight and how soon it was drawn again. Nothing is gathered without --stats, and what
// is gathered is bounded: counts, the worst, and a fair sample of each figure for its median.
#include "platform/sdl/stats.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/platform.h"

namespace platform::sdl::stats {

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr int kKept = 2048;        // samples kept of a figure; beyond, a fair sample of them all
constexpr int kFadesListed = 256;  // fades listed one by one; the rest are counted
constexpr std::int64_t kFadeStepGap = 50 * kMs;  // colour writes closer than this: one fade

// One figure: how many, the worst, and a reservoir sample (each value kept with the same
// chance) for the median and the 99th percentile.
struct Figure {
    std::uint64_t count = 0;
    double worst = 0;
    std::uint32_t draw = 1;
    int kept = 0;
    float sample[kKept]{};
};

void Add(Figure& f, double v) {
    ++f.count;
    f.worst = std::max(f.worst, v);
    if (f.kept < kKept) {
        f.sample[f.kept++] = static_cast<float>(v);
        return;
    }
    f.draw = f.draw * 1664525u + 1013904223u;
    std::uint64_t slot = (static_cast<std::uint64_t>(f.draw) * f.count) >> 32;
    if (slot < kKept) f.sample[slot] = static_cast<float>(v);
}

// A run of colour-table writes a few retraces apart: a fade, once it is long enough. Its steps
// are the writes; those presented, the presents that showed one.
struct Fade {
    int written = 0, presented = 0;
    std::int64_t firstAt = 0, lastAt = 0;  // when the first and the last step were seen
    std::int64_t lastGameAt = 0;           // the last step, on the game's clock
};

struct Figures {
    bool on = false;
    std::int64_t (*now)() = nullptr;
    std::uint64_t presents = 0, skippedHidden = 0, skippedLate = 0;
    Figure presentTimes, wholeTimes, fadeIntervals, fadeSpans, showLatencies, keyLatencies;
    std::uint64_t dacWrites = 0;   // the colour table's writes seen so far
    Fade run;                      // the run of writes under way
    bool stepWaiting = false;      // a step seen and not yet presented
    bool closeRun = false;         // the run ends at the next present due
    // What the game showed at the last present due, to tell a new picture from a fade's step.
    std::uint8_t vga[kScreenBytes]{};
    std::uint8_t mode = 0;
    std::uint64_t textVersion = 0;
    std::int64_t lastStepPresentAt = -1;
    Fade fades[kFadesListed];
    std::uint64_t fadeCount = 0, fadesShort = 0;  // all of them; those with steps unpresented
    std::int64_t hiddenSince = -1, shownAt = -1;  // the window went out of sight; came back
    double hiddenSeconds = 0;
    int hidings = 0;
    std::int64_t keyAt = -1;
    std::int64_t lastKeyAt = -1;    // the key press before it
    double keyQuiet = 0;            // seconds of quiet before the key at keyAt
    double longestQuiet = -1, longestQuietLatency = 0;  // the key after the longest quiet
};
Figures f;

double Ms(std::int64_t ns) { return static_cast<double>(ns) / kMs; }

void CloseFadeRun() {
    Fade& r = f.run;
    if (r.written >= 32) {
        if (f.fadeCount < kFadesListed) f.fades[f.fadeCount] = r;
        ++f.fadeCount;
        f.fadesShort += r.presented < r.written;
        Add(f.fadeSpans, Ms(r.lastAt - r.firstAt));
    }
    r = Fade{};
    f.lastStepPresentAt = -1;
}

void CountKeyLatency(std::int64_t at) {
    double latency = Ms(at - f.keyAt);
    Add(f.keyLatencies, latency);
    if (f.keyQuiet > f.longestQuiet) {
        f.longestQuiet = f.keyQuiet;
        f.longestQuietLatency = latency;
    }
    f.keyAt = -1;
}

void PrintFigure(std::FILE* out, const char* what, Figure& v, bool worst) {
    if (v.count == 0) {
        std::fprintf(out, "%s: none\n", what);
        return;
    }
    std::sort(v.sample, v.sample + v.kept);
    int n = v.kept;
    double median = n % 2 ? v.sample[n / 2] : (v.sample[n / 2 - 1] + v.sample[n / 2]) / 2.0;
    int p99 = (n * 99 + 99) / 100 - 1;
    std::fprintf(out, "%s: %llu, median %.3f ms, %s %.3f ms\n", what,
                 static_cast<unsigned long long>(v.count), median, worst ? "worst" : "99th percentile",
                 worst ? v.worst : static_cast<double>(v.sample[p99]));
}

}  // namespace

void Start(std::int64_t (*now)()) {
    f = Figures{};  // every page of the figures written now: they take no more as they fill
    f.on = true;
    f.now = now;
}

namespace {

// Whether the game drew a new picture (its pixels, its mode, the console) since the last
// present due, made or not: a picture left for later is new once.
bool DrewNewPicture() {
    bool drawn = machine.videoMode != f.mode || machine.textVersion != f.textVersion ||
                 std::memcmp(vga, f.vga, sizeof vga) != 0;
    if (!drawn) return false;
    f.mode = machine.videoMode;
    f.textVersion = machine.textVersion;
    std::memcpy(f.vga, vga, sizeof vga);
    return true;
}

}  // namespace

// A new picture ends the run: a fade out ends where the next picture's fade in begins. Writes
// seen with it came before it (the fade out's last step, then the picture drawn): they are the
// run's, which ends at the next present due, once this one has been counted.
void Due(std::int64_t at, std::int64_t gameAt, std::uint64_t dacWrites) {
    if (!f.on) return;
    bool newPicture = DrewNewPicture();
    std::uint64_t written = dacWrites - f.dacWrites;
    f.dacWrites = dacWrites;
    if (f.closeRun) CloseFadeRun();
    f.closeRun = false;
    if (written == 0) {
        if (newPicture) CloseFadeRun();
        return;
    }
    if (f.run.written > 0 && gameAt - f.run.lastGameAt >= kFadeStepGap) CloseFadeRun();
    if (f.run.written == 0) f.run.firstAt = at;
    f.run.written += static_cast<int>(written);
    f.run.lastAt = at;
    f.run.lastGameAt = gameAt;
    f.stepWaiting = true;
    f.closeRun = newPicture;
}

void Presented(std::int64_t start, std::int64_t end, bool whole, const host::Changes& c) {
    if (!f.on) return;
    Add(f.presentTimes, Ms(end - start));
    if (whole) Add(f.wholeTimes, Ms(end - start));
    if (f.shownAt >= 0) Add(f.showLatencies, Ms(end - f.shownAt));
    f.shownAt = -1;
    ++f.presents;
    if (f.stepWaiting && start - f.run.lastAt < kFadeStepGap) {  // shown while the run goes on
        ++f.run.presented;
        if (f.lastStepPresentAt >= 0) Add(f.fadeIntervals, Ms(end - f.lastStepPresentAt));
        f.lastStepPresentAt = end;
    }
    f.stepWaiting = false;
    if ((c.frame || c.console || c.mode || c.ColoursOnly()) && f.keyAt >= 0) CountKeyLatency(end);
}

void LeftForLater(bool hidden) {
    if (f.on) ++(hidden ? f.skippedHidden : f.skippedLate);
}

void VisibilityChanged(bool visible) {
    if (!f.on) return;
    std::int64_t t = f.now();
    if (!visible) {
        f.hiddenSince = t;
        ++f.hidings;
        return;
    }
    if (f.hiddenSince >= 0) f.hiddenSeconds += static_cast<double>(t - f.hiddenSince) / 1e9;
    f.hiddenSince = -1;
    f.shownAt = t;
}

void KeyPressed() {
    if (!f.on) return;
    std::int64_t at = f.now();
    if (f.keyAt < 0) {
        f.keyAt = at;
        f.keyQuiet = f.lastKeyAt < 0 ? 0 : static_cast<double>(at - f.lastKeyAt) / 1e9;
    }
    f.lastKeyAt = at;
}

void Print(std::FILE* out) {
    if (!f.on) return;
    CloseFadeRun();
    std::fprintf(out, "frames presented: %llu\n", static_cast<unsigned long long>(f.presents));
    std::fprintf(out, "presents left for later: %llu while hidden, %llu before a deadline\n",
                 static_cast<unsigned long long>(f.skippedHidden),
                 static_cast<unsigned long long>(f.skippedLate));
    std::fprintf(out, "fades: %llu, %llu with steps not presented; steps written/presented "
                 "(first step to last):", static_cast<unsigned long long>(f.fadeCount),
                 static_cast<unsigned long long>(f.fadesShort));
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(f.fadeCount, kFadesListed); ++i)
        std::fprintf(out, " %d/%d (%.1f ms)", f.fades[i].written, f.fades[i].presented,
                     Ms(f.fades[i].lastAt - f.fades[i].firstAt));
    if (f.fadeCount > kFadesListed) std::fprintf(out, " and %llu more",
                                                 static_cast<unsigned long long>(f.fadeCount - kFadesListed));
    std::fprintf(out, "\n");
    PrintFigure(out, "present time", f.presentTimes, true);
    PrintFigure(out, "present time, whole picture", f.wholeTimes, true);
    PrintFigure(out, "interval between fade presents", f.fadeIntervals, false);
    PrintFigure(out, "fade, first step to last", f.fadeSpans, true);
    std::fprintf(out, "out of sight: %d times, %.1f s\n", f.hidings, f.hiddenSeconds);
    PrintFigure(out, "seen again to present", f.showLatencies, true);
    PrintFigure(out, "key to present", f.keyLatencies, true);
    if (f.longestQuiet > 0)
        std::fprintf(out, "key to present after the longest quiet (%.0f s): %.3f ms\n",
                     f.longestQuiet, f.longestQuietLatency);
}

}  // namespace platform::sdl::stats
