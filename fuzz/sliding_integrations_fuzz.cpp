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
#include <utility>
#include <vector>

#include "core/run_driver.h"
#include "fuzz/fuzz_window.h"
#include "methods/sliding_integrations.h"

namespace kelvara::fuzz {
namespace {

// The run driver's work arrays hold rows 1..1000.
constexpr int DriverRows = MaxSlidingPoints;

// The rows the driver copies for window `w` (core/run_driver.h), in its 1-based work arrays
// of DriverRows rows.
FuzzWindow DriverCopy(const FuzzWindow& w) {
  SlidingWorkArrays work;
  FuzzWindow copy;
  copy.finiteOnly = w.finiteOnly;
  copy.first = 1;
  copy.last = CopySlidingWindow(w.time, w.mag, w.first, w.last, work);
  copy.time = std::move(work.times);
  copy.mag = std::move(work.mags);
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
