#pragma once
// The published SplitMix64 generator, bit for bit: the weather cycle's order and hold times
// must be the same for a seed on every build.
#include <cstdint>

namespace tallix {

struct SplitMix64 {
    std::uint64_t state = 0;

    std::uint64_t next() {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // In [0, 1), from the top 53 bits.
    double nextUnit() { return double(next() >> 11) * 0x1.0p-53; }
};

} // namespace tallix
