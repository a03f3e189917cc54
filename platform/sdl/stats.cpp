// platform/sdl/stats.cpp — the figures --stats prints, gathered as the window tells them: what a
// present took, the steps of each fade, how soon a key's picture came, how long the window was
// out of sight and how soon it was drawn again.
#include "platform/sdl/stats.h"

#include <algorithm>
#include <vector>

namespace platform::sdl::stats {

namespace {

constexpr std::int64_t kMs = 1'000'000;

struct Figures {
    std::int64_t (*now)() = nullptr;
    std::uint64_t presents = 0, skippedHidden = 0, skippedLate = 0;
    std::vector<double> presentTimes, wholeTimes, fadeIntervals, keyLatencies, fadeSpans;
    std::int64_t fadeStartAt = 0;  // the present of the run's first step
    std::int64_t hiddenSince = -1, shownAt = -1;  // the window went out of sight; came back
    double hiddenSeconds = 0;
    int hidings = 0;
    std::vector<double> showLatencies;  // from being seen again to the present
    std::vector<int> fades;        // steps presented in each fade
    int runSteps = 0;              // fade steps presented in a row so far
    std::int64_t lastPresentAt = 0;
    bool lastWasFadeStep = false;
    std::int64_t keyAt = -1;
    std::int64_t lastKeyAt = -1;    // the key press before it
    double keyQuiet = 0;            // seconds of quiet before the key at keyAt
    double longestQuiet = -1, longestQuietLatency = 0;  // the key after the longest quiet
};
Figures f;

double Ms(std::int64_t ns) { return static_cast<double>(ns) / kMs; }

void CloseFadeRun() {
    if (f.runSteps >= 32) {
        f.fades.push_back(f.runSteps);
        f.fadeSpans.push_back(Ms(f.lastPresentAt - f.fadeStartAt));
    }
    f.runSteps = 0;
}

// A present caused by a colour-table write alone is a fade step when it follows another
// within a few retraces.
void CountFadeStep(std::int64_t at, bool dacStep) {
    if (dacStep && f.lastWasFadeStep && at - f.lastPresentAt < 50 * kMs) {
        f.fadeIntervals.push_back(Ms(at - f.lastPresentAt));
        ++f.runSteps;
    } else {
        CloseFadeRun();
        if (dacStep) f.runSteps = 1;
        f.fadeStartAt = at;
    }
    f.lastWasFadeStep = dacStep;
    f.lastPresentAt = at;
}

void CountKeyLatency(std::int64_t at) {
    double latency = Ms(at - f.keyAt);
    f.keyLatencies.push_back(latency);
    if (f.keyQuiet > f.longestQuiet) {
        f.longestQuiet = f.keyQuiet;
        f.longestQuietLatency = latency;
    }
    f.keyAt = -1;
}

void PrintFigures(std::FILE* out, const char* what, std::vector<double> v, bool worst) {
    if (v.empty()) {
        std::fprintf(out, "%s: none\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    std::size_t p99 = (v.size() * 99 + 99) / 100 - 1;
    std::fprintf(out, "%s: %zu, median %.3f ms, %s %.3f ms\n", what, v.size(), median,
                 worst ? "worst" : "99th percentile", worst ? v.back() : v[p99]);
}

}  // namespace

void Start(std::int64_t (*now)()) {
    f = Figures{};
    f.now = now;
}

void Presented(std::int64_t start, std::int64_t end, bool whole, const host::Changes& c) {
    f.presentTimes.push_back(Ms(end - start));
    if (whole) f.wholeTimes.push_back(Ms(end - start));
    if (f.shownAt >= 0) f.showLatencies.push_back(Ms(end - f.shownAt));
    f.shownAt = -1;
    ++f.presents;
    bool dacStep = c.ColoursOnly();
    CountFadeStep(end, dacStep);
    if ((c.frame || c.console || c.mode || dacStep) && f.keyAt >= 0) CountKeyLatency(end);
}

void LeftForLater(bool hidden) { ++(hidden ? f.skippedHidden : f.skippedLate); }

void VisibilityChanged(bool visible) {
    if (!f.now) return;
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
    if (!f.now) return;
    std::int64_t at = f.now();
    if (f.keyAt < 0) {
        f.keyAt = at;
        f.keyQuiet = f.lastKeyAt < 0 ? 0 : static_cast<double>(at - f.lastKeyAt) / 1e9;
    }
    f.lastKeyAt = at;
}

void Print(std::FILE* out) {
    CloseFadeRun();
    std::fprintf(out, "frames presented: %llu\n", static_cast<unsigned long long>(f.presents));
    std::fprintf(out, "presents left for later: %llu while hidden, %llu before a deadline\n",
                 static_cast<unsigned long long>(f.skippedHidden),
                 static_cast<unsigned long long>(f.skippedLate));
    std::fprintf(out, "fades: %zu, steps presented (first to last step):", f.fades.size());
    for (std::size_t i = 0; i < f.fades.size(); ++i)
        std::fprintf(out, " %d (%.1f ms)", f.fades[i], f.fadeSpans[i]);
    std::fprintf(out, "\n");
    PrintFigures(out, "present time", f.presentTimes, true);
    PrintFigures(out, "present time, whole picture", f.wholeTimes, true);
    PrintFigures(out, "interval between fade presents", f.fadeIntervals, false);
    PrintFigures(out, "fade, first step to last", f.fadeSpans, true);
    std::fprintf(out, "out of sight: %d times, %.1f s\n", f.hidings, f.hiddenSeconds);
    PrintFigures(out, "seen again to present", f.showLatencies, true);
    PrintFigures(out, "key to present", f.keyLatencies, true);
    if (f.longestQuiet > 0)
        std::fprintf(out, "key to present after the longest quiet (%.0f s): %.3f ms\n",
                     f.longestQuiet, f.longestQuietLatency);
}

}  // namespace platform::sdl::stats
