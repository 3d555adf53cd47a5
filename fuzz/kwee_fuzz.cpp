// Fuzz target: the Kwee and van Woerden method on arbitrary windows of 1 to 1200 rows (arbitrary
// times, unsorted, repeated and equal ones among them, and arbitrary magnitudes), called as the
// run driver calls it: with the whole nightTime and vMinusC columns of the observation table and
// the window's first and last row. The input's byte layout is described in fuzz/fuzz_window.h.
//
// Invariants: the call ends; it reads no row outside the window; for a window of finite
// numbers it returns a finite time and a finite error that is not negative, a fallback returns
// error 0 and a time within the window's times; the work grid's end points are the window's
// first and last observation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_window.h"
#include "methods/kwee_van_woerden.h"

namespace kelvara::fuzz {
namespace {

// The observation table's columns hold rows 1..30000.
constexpr int ColumnRows = 30000;

void CheckGridEnds(const FuzzWindow& w) {
  const int steps = 2 * KweeGridHalfCount(w.Rows());
  Check(steps >= 0 && steps <= MaxKweeGridIndex, "the grid fits its capacity", steps);
  // Compared bit for bit through equality or both NaN: copies without interpolation.
  const auto same = [](double a, double b) { return a == b || (a != a && b != b); };
  Check(same(GridTime[0], w.Time(w.first)), "grid starts at the first observation", GridTime[0]);
  Check(same(GridMag[0], w.Mag(w.first)), "grid starts at the first magnitude", GridMag[0]);
  Check(same(GridTime[steps], w.Time(w.last)), "grid ends at the last observation");
  Check(same(GridMag[steps], w.Mag(w.last)), "grid ends at the last magnitude");
}

}  // namespace
}  // namespace kelvara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvara;
  using namespace kelvara::fuzz;
  FuzzWindow w = MakeWindow(data, size, ColumnRows);
  TimingResult result;
  {
    PoisonGuard guard(w);
    result = KweeVanWoerdenTime(std::span<const double>(w.time), std::span<const double>(w.mag),
                                w.first, w.last);
  }
  CheckResult(w, result);
  CheckFallbackTimeInWindow(w, result);
  CheckGridEnds(w);
  return 0;
}
