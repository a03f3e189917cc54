// rng/random.cpp — the program's one pseudo-random generator: PCG32 (XSH RR, 64-bit state),
// small, fast and of well-studied quality; draws below n are exactly uniform.
#include "rng/random.h"

#include "platform/platform.h"

namespace rng {

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;  // odd: the full 2^64 period
constexpr std::uint64_t kUnseededState = 0x853C49E6748FEA9BULL;

std::uint64_t generator = kUnseededState;  // the cover's pulse draws from here before seeding
RandomSource source = nullptr;

std::uint32_t Next() {
    std::uint64_t old = generator;
    generator = old * kMultiplier + kIncrement;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    auto rot = static_cast<std::uint32_t>(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

}  // namespace

int RandomBelow(int n) {
    if (source) return source(n);
    if (n <= 1) return 0;
    auto bound = static_cast<std::uint32_t>(n);
    // Draws below 2^32 mod n would favour the small values; throw them back. That many lie
    // below n, so only a draw below n needs the division that counts them.
    for (;;) {
        std::uint32_t r = Next();
        if (r >= bound || r >= (0u - bound) % bound) return static_cast<int>(r % bound);
    }
}

// 16 divides 2^32, so no draw below 16 is ever thrown back: one step each. Steps of the
// linear congruential state compose into one multiply and add, squared as the count halves.
void DropDraws16(std::uint64_t count) {
    if (source) {  // a scripted sequence cannot be jumped
        for (; count > 0; --count) source(16);
        return;
    }
    std::uint64_t multiply = 1, add = 0, stepMultiply = kMultiplier, stepAdd = kIncrement;
    for (; count > 0; count >>= 1) {
        if (count & 1) {
            multiply *= stepMultiply;
            add = add * stepMultiply + stepAdd;
        }
        stepAdd *= stepMultiply + 1;
        stepMultiply *= stepMultiply;
    }
    generator = generator * multiply + add;
}

void SeedRandom() {
    generator = 0;
    Next();
    generator += platform::TimeOfDay();
    Next();
}

void SetRandomSource(RandomSource s) { source = s; }

void SetRandomState(std::uint64_t s) { generator = s; }

}  // namespace rng
