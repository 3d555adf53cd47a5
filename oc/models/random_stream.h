// A reproducible stream of random numbers: xoshiro256** (Blackman & Vigna 2021, ACM Trans. Math.
// Softw. 47, 36), seeded through SplitMix64 (Steele, Lea & Flood 2014), with uniform doubles made
// from the top 53 bits and normal deviates by the Marsaglia & Bray (1964) polar method. Each
// stream is a plain value: the same seed gives the same numbers on any machine and any number of
// threads, since no stream is shared.
#pragma once

#include <cstdint>

namespace kelvara::oc {

class RandomStream {
 public:
  // The stream `index` of the family `seed` (walkers, generated lists): independent streams for
  // different indexes.
  explicit RandomStream(std::uint64_t seed, std::uint64_t index = 0);

  std::uint64_t NextBits();
  // Uniform in [0, 1).
  double Uniform();
  // Uniform in [low, high).
  double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
  // An integer uniform in [0, count), count > 0.
  std::uint64_t Below(std::uint64_t count);
  // Standard normal deviate.
  double Normal();

 private:
  std::uint64_t state_[4];
  double spareNormal_ = 0.0;
  bool haveSpare_ = false;
};

}  // namespace kelvara::oc
