// An event window for the tests of the timing methods: its times and magnitudes as the methods
// take them (spans of exactly the window's rows), cut out of longer columns whose other cells hold
// NaN, so that a method reading outside its window turns its result into a NaN. In a build with
// the address sanitizer the padding is also poisoned: such a read is reported where it happens.
#pragma once

#include <span>
#include <vector>

namespace kelvara::testsupport {

class PaddedWindow {
 public:
  // The window's rows (time and mag of equal length), with `before` NaN cells ahead of them and
  // `after` behind.
  PaddedWindow(const std::vector<double>& time, const std::vector<double>& mag, int before = 3,
               int after = 3);
  ~PaddedWindow();
  PaddedWindow(const PaddedWindow&) = delete;
  PaddedWindow& operator=(const PaddedWindow&) = delete;

  std::span<const double> time() const { return time_; }
  std::span<const double> mag() const { return mag_; }
  int rows() const { return static_cast<int>(time_.size()); }

 private:
  std::vector<double> timeColumn_;
  std::vector<double> magColumn_;
  std::span<const double> time_;
  std::span<const double> mag_;
  int before_ = 0;
};

}  // namespace kelvara::testsupport
