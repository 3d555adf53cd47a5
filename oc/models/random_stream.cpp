#include "oc/models/random_stream.h"

#include <cmath>

namespace kelvara::oc {
namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  x += 0x9e3779b97f4a7c15ull;
  std::uint64_t z = x;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

RandomStream::RandomStream(std::uint64_t seed, std::uint64_t index) {
  // The index is mixed in through its own SplitMix64 output, so streams of neighbouring indexes
  // start far apart in the seed sequence.
  std::uint64_t mix = index;
  std::uint64_t x = seed ^ SplitMix64(mix);
  for (std::uint64_t& word : state_) word = SplitMix64(x);
}

std::uint64_t RandomStream::NextBits() {
  const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

double RandomStream::Uniform() {
  return static_cast<double>(NextBits() >> 11) * 0x1.0p-53;
}

std::uint64_t RandomStream::Below(std::uint64_t count) {
  // Rejection of the top partial range keeps every value equally likely.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % count);
  for (;;) {
    const std::uint64_t bits = NextBits();
    if (bits < limit) return bits % count;
  }
}

double RandomStream::Normal() {
  if (haveSpare_) {
    haveSpare_ = false;
    return spareNormal_;
  }
  for (;;) {
    const double u = 2.0 * Uniform() - 1.0;
    const double v = 2.0 * Uniform() - 1.0;
    const double s = u * u + v * v;
    if (s > 0.0 && s < 1.0) {
      const double factor = std::sqrt(-2.0 * std::log(s) / s);
      spareNormal_ = v * factor;
      haveSpare_ = true;
      return u * factor;
    }
  }
}

}  // namespace kelvara::oc
