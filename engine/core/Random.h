#pragma once
// The one source of random draws (particles, the exit dialog's pair, ...), seeded at boot
// so that a run with the same seed draws the same numbers.

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 1) : gen_(seed) {}
    void reseed(uint64_t seed) { gen_.seed(seed); }
    // Uniform in [0, 1).
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(gen_); }
    // Uniform in [-1, 1].
    float signedUnit() { return static_cast<float>(unit() * 2.0 - 1.0); }
    // Uniform integer in [lo, hi].
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }

private:
    std::mt19937_64 gen_;
};

}  // namespace engine
