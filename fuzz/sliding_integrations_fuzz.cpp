// Fuzz target: the method of sliding integrations on arbitrary windows of 1 to 1200 rows
// (arbitrary times, unsorted, repeated and equal ones among them, and arbitrary magnitudes). The
// input's byte layout is described in fuzz/fuzz_window.h.
//
// The method is called as the run driver calls it: the window's rows copied into two work
// arrays of 1000 rows (indexed from 1), a window of more than 1000 rows thinned evenly to 1000
// rows that keep its first and last row. A window of more than 1000 rows is also handed to the
// method whole, in arrays of its own size, since the method takes windows of any length.
//
// Invariants: the call ends; it reads no cell past the rows it is given; for a window of finite
// numbers it returns a finite time and a finite error that is not negative, a fallback returns
// error 0 and a time within the window's times.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_window.h"
#include "methods/sliding_integrations.h"

namespace kelvara::fuzz {
namespace {

// The run driver's work arrays hold rows 1..1000.
constexpr int DriverRows = 1000;

// The rows the driver copies for window `w`, into 1-based arrays of DriverRows rows: the whole
// window, or for a longer one DriverRows rows at offsets (j - 1) (rows - 1) / (DriverRows - 1)
// rounded to the nearest row, which run from the first to the last row (as in
// core/run_driver.cpp).
FuzzWindow DriverCopy(const FuzzWindow& w) {
  FuzzWindow copy;
  copy.finiteOnly = w.finiteOnly;
  copy.first = 1;
  copy.time.assign(DriverRows + 1, 0.0);
  copy.mag.assign(DriverRows + 1, 0.0);
  const int rows = w.Rows();
  if (rows <= DriverRows) {
    for (int j = 1; j <= rows; ++j) {
      copy.time[static_cast<std::size_t>(j)] = w.Time(w.first + j - 1);
      copy.mag[static_cast<std::size_t>(j)] = w.Mag(w.first + j - 1);
    }
    copy.last = rows;
    return copy;
  }
  const long long span = rows - 1;
  const long long steps = DriverRows - 1;
  for (int j = 1; j <= DriverRows; ++j) {
    const long long offset = ((j - 1) * span * 2 + steps) / (steps * 2);
    const int row = w.first + static_cast<int>(offset);
    copy.time[static_cast<std::size_t>(j)] = w.Time(row);
    copy.mag[static_cast<std::size_t>(j)] = w.Mag(row);
  }
  copy.last = DriverRows;
  return copy;
}

// The window's rows alone, in 1-based arrays of exactly its size.
FuzzWindow WholeCopy(const FuzzWindow& w) {
  FuzzWindow copy;
  copy.finiteOnly = w.finiteOnly;
  copy.first = 1;
  copy.last = w.Rows();
  copy.time.assign(w.time.begin() + w.first - 1, w.time.begin() + w.last + 1);
  copy.mag.assign(w.mag.begin() + w.first - 1, w.mag.begin() + w.last + 1);
  return copy;
}

void TimeAndCheck(FuzzWindow& w, const FuzzWindow& original) {
  TimingResult result;
  {
    PoisonGuard guard(w);
    result = SlidingIntegrationsTime(std::span<const double>(w.time),
                                     std::span<const double>(w.mag), w.last);
  }
  CheckResult(w, result);
  CheckFallbackTimeInWindow(original, result);
}

}  // namespace
}  // namespace kelvara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvara::fuzz;
  const FuzzWindow w = MakeWindow(data, size, 0);
  FuzzWindow driverCopy = DriverCopy(w);
  TimeAndCheck(driverCopy, w);
  if (w.Rows() > DriverRows) {
    FuzzWindow whole = WholeCopy(w);
    TimeAndCheck(whole, w);
  }
  return 0;
}
