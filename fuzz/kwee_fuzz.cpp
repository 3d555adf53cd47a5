// Fuzz target: the Kwee and van Woerden method on arbitrary windows of 1 to 1200 rows (arbitrary
// times, unsorted, repeated and equal ones among them, and arbitrary magnitudes), called as the
// run driver calls it: with the window's rows of the nightTime and vMinusC columns. The input's
// byte layout is described in fuzz/fuzz_window.h.
//
// Invariants: the call ends; it reads no row outside the window; for a window of finite
// numbers it returns a finite time and a finite error that is not negative, a fallback returns
// error 0 and a time within the window's times and says why it fell back, a walk that ended at
// its move limit is no fallback; the work grid's end points are the window's first and last
// observation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_window.h"
#include "methods/kwee_van_woerden.h"
#include "methods/kwee_van_woerden_internal.h"

namespace kelvara::fuzz {
namespace {

// The observation table's columns hold rows 1..30000.
constexpr int ColumnRows = 30000;

void CheckGridEnds(const FuzzWindow& w, const detail::KweeGrid& grid) {
  const int steps = 2 * grid.n;
  Check(steps == 2 * detail::KweeGridHalfCount(w.Rows()), "the grid has 2n + 1 points", steps);
  Check(steps >= 2 && steps <= detail::MaxKweeGridIndex, "the grid fits its capacity", steps);
  // Compared bit for bit through equality or both NaN: copies without interpolation.
  const auto same = [](double a, double b) { return a == b || (a != a && b != b); };
  Check(same(grid.time[0], w.Time(w.first)), "grid starts at the first observation", grid.time[0]);
  Check(same(grid.mag[0], w.Mag(w.first)), "grid starts at the first magnitude", grid.mag[0]);
  Check(same(grid.time[steps], w.Time(w.last)), "grid ends at the last observation");
  Check(same(grid.mag[steps], w.Mag(w.last)), "grid ends at the last magnitude");
}

void CheckSummary(const TimingResult& result) {
  Check(result.fellBack == (result.summary.fallback != FallbackReason::None),
        "a fallback, and only a fallback, has a reason");
  Check(result.summary.moves >= 0, "the walk's moves are not negative", result.summary.moves);
  if (result.summary.walkLimitReached) Check(!result.fellBack, "a walk limit is no fallback");
}

}  // namespace
}  // namespace kelvara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvara;
  using namespace kelvara::fuzz;
  FuzzWindow w = MakeWindow(data, size, ColumnRows);
  TimingResult result;
  detail::KweeGrid grid;
  {
    PoisonGuard guard(w);
    result = KweeVanWoerdenTime(w.TimeRows(), w.MagRows());
    detail::ResampleWindow(w.TimeRows(), w.MagRows(), grid);
  }
  CheckResult(w, result);
  CheckFallbackTimeInWindow(w, result);
  CheckSummary(result);
  CheckGridEnds(w, grid);
  return 0;
}
