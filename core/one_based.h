// A fixed-capacity table indexed from 1, as every table of the program state is.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <span>

namespace kelvara {

// Holds cells 1..Capacity, allocated once and never resized. Element 0 exists but is unused, so
// that span() hands the timing methods a column in which row r is element r.
template <typename T, int Capacity>
class OneBased {
 public:
  static constexpr int capacity = Capacity;

  OneBased() : cells_(std::make_unique<T[]>(Capacity + 1)) {}
  OneBased(const OneBased& other) : OneBased() {
    std::copy(other.cells_.get(), other.cells_.get() + Capacity + 1, cells_.get());
  }
  OneBased& operator=(const OneBased& other) {
    if (this != &other) {
      std::copy(other.cells_.get(), other.cells_.get() + Capacity + 1, cells_.get());
    }
    return *this;
  }
  OneBased(OneBased&&) noexcept = default;
  OneBased& operator=(OneBased&&) noexcept = default;

  T& operator[](int i) {
    assert(i >= 1 && i <= Capacity);
    return cells_[static_cast<std::size_t>(i)];
  }
  const T& operator[](int i) const {
    assert(i >= 1 && i <= Capacity);
    return cells_[static_cast<std::size_t>(i)];
  }

  std::span<const T> span() const { return {cells_.get(), static_cast<std::size_t>(Capacity) + 1}; }

 private:
  std::unique_ptr<T[]> cells_;
};

}  // namespace kelvara
