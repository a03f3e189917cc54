// bench/stir_bench.cpp — the draws a stirring wait owes, made at once: the host time of one
// catch-up (the timer read and the generator's jump) for waits from 50 ms to a day, beside the
// same draws made one by one, goal 0.1 ms each whatever the wait's length; medians and the
// slowest of many rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rng/random.h"

namespace {

constexpr double kGoalUs = 100.0;
constexpr int kRounds = 201;

// A stirring wait's draws for `ms` of waiting: one every 1024 clocks of the 1193182 Hz timer.
std::uint64_t Owed(double ms) { return static_cast<std::uint64_t>(ms * 1193.182 / 1024) + 1; }

double Micros(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Figures {
    double median, slowest;
};

// The catch-up as the wait makes it at its end: the timer read, then the draws.
Figures Jumped(std::uint64_t draws) {
    std::vector<double> us;
    for (int i = 0; i < kRounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        std::uint32_t ticks;
        std::uint16_t clocks;
        platform::ReadTimer(ticks, clocks);
        rng::DropDraws16(draws + (ticks & 1));
        us.push_back(Micros(std::chrono::steady_clock::now() - t0));
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us.back()};
}

double OneByOne(std::uint64_t draws) {
    std::vector<double> us;
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        for (std::uint64_t k = 0; k < draws; ++k) rng::RandomBelow(16);
        us.push_back(Micros(std::chrono::steady_clock::now() - t0));
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

}  // namespace

int main() {
    platform::headless::Install();
    rng::SetRandomState(12345);
    std::printf("%-10s %12s %14s %14s %16s  goal %.1f us\n", "wait", "draws", "jump median",
                "jump slowest", "one by one", kGoalUs);
    bool met = true;
    for (double ms : {50.0, 500.0, 3'000.0, 20'000.0, 3'600'000.0, 86'400'000.0}) {
        std::uint64_t draws = Owed(ms);
        Figures j = Jumped(draws);
        double each = ms <= 3'600'000.0 ? OneByOne(draws) : -1;
        met = met && j.slowest <= kGoalUs;
        char wait[16];
        std::snprintf(wait, sizeof wait, ms < 1000 ? "%.0f ms" : "%.0f s", ms < 1000 ? ms : ms / 1000);
        std::printf("%-10s %12llu %11.3f us %11.3f us ", wait, static_cast<unsigned long long>(draws),
                    j.median, j.slowest);
        if (each >= 0) std::printf("%13.1f us  %.0fx\n", each, each / j.median);
        else std::printf("%16s\n", "-");
    }
    std::printf("%s: every catch-up within %.1f us\n", met ? "met" : "MISSED", kGoalUs);
    return met ? 0 : 1;
}
