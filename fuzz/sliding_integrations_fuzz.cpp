// Fuzz target: the method of sliding integrations on arbitrary windows of 1 to 1200 rows
// (arbitrary times, unsorted, repeated and equal ones among them, and arbitrary magnitudes),
// called as the run driver calls it: with the window's rows of the nightTime and vMinusC
// columns. A window of more than 1000 rows is thinned by the method itself to 1000 rows that keep
// its first and last row. The input's byte layout is described in fuzz/fuzz_window.h.
//
// Invariants: the call ends; it reads no row outside the window; for a window of finite
// numbers it returns a finite time and a finite error that is not negative, a fallback returns
// error 0 and a time within the window's times and says why it fell back; the thinned rows of a
// long window are rows of the window in row order, its first and last among them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_window.h"
#include "methods/sliding_integrations.h"
#include "methods/sliding_integrations_internal.h"

namespace kelvara::fuzz {
namespace {

// The observation table's columns hold rows 1..30000.
constexpr int ColumnRows = 30000;

void CheckSummary(const TimingResult& result) {
  Check(result.fellBack == (result.summary.fallback != FallbackReason::None),
        "a fallback, and only a fallback, has a reason");
}

// The thinned rows: all rows of a window of up to 1000 rows, else 1000 rows from first to last
// whose times are those of rows of the window (compared bit for bit, NaN with NaN).
void CheckThinning(const FuzzWindow& w) {
  std::array<double, detail::MaxSlidingRows> times;
  std::array<double, detail::MaxSlidingRows> mags;
  const int count = detail::ThinSlidingWindow(w.TimeRows(), w.MagRows(), times, mags);
  const int expected = w.Rows() < detail::MaxSlidingRows ? w.Rows() : detail::MaxSlidingRows;
  Check(count == expected, "the thinned window holds min(N, 1000) rows", count);
  const auto same = [](double a, double b) { return a == b || (a != a && b != b); };
  Check(same(times[0], w.Time(w.first)) && same(mags[0], w.Mag(w.first)),
        "thinning keeps the first row");
  const std::size_t last = static_cast<std::size_t>(count) - 1;
  Check(same(times[last], w.Time(w.last)) && same(mags[last], w.Mag(w.last)),
        "thinning keeps the last row");
  int row = w.first;
  for (int j = 0; j < count; ++j) {
    const std::size_t i = static_cast<std::size_t>(j);
    while (row <= w.last && !(same(times[i], w.Time(row)) && same(mags[i], w.Mag(row)))) ++row;
    Check(row <= w.last, "every thinned row is a row of the window, in row order", j);
    ++row;
  }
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
    result = SlidingIntegrationsTime(w.TimeRows(), w.MagRows());
    CheckThinning(w);
  }
  CheckResult(w, result);
  CheckFallbackTimeInWindow(w, result);
  CheckSummary(result);
  return 0;
}
