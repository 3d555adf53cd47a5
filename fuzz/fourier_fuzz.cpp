// Fuzz target: the Fourier fit on arbitrary windows of 1 to 1200 rows (arbitrary times,
// unsorted, repeated and equal ones among them, and arbitrary magnitudes), called as the run
// driver calls it: with the window's rows of the nightTime and vMinusC columns and a message
// sink. The input's byte layout is described in fuzz/fuzz_window.h.
//
// Invariants: the call ends; it reads no row outside the window; the only messages are the
// solver's "Singular matrix 1" and "Singular matrix 2"; it makes at most 501 passes; for a window
// of finite numbers it returns a finite time and a finite error that is not negative, and a
// fallback returns the start centre (the time of the earliest faintest observation, or 0 when
// no magnitude exceeds -99) with error 0 and says why it fell back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fuzz/fuzz_window.h"
#include "methods/fourier_fit.h"
#include "methods/observation_window.h"

namespace kelvara::fuzz {
namespace {

// The observation table's columns hold rows 1..30000.
constexpr int ColumnRows = 30000;

void CheckMessage(const Message& message) {
  Check(message.text == "Singular matrix 1" || message.text == "Singular matrix 2",
        "the fit shows only the solver's singular-matrix messages");
}

}  // namespace
}  // namespace kelvara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvara;
  using namespace kelvara::fuzz;
  FuzzWindow w = MakeWindow(data, size, ColumnRows);

  FourierFitResult result;
  std::optional<int> faintest;
  {
    PoisonGuard guard(w);
    result = FourierFitTime(w.TimeRows(), w.MagRows(), {CheckMessage});
    faintest = window::FaintestIndex(w.MagRows());
  }
  Check(result.summary.passes >= 1 && result.summary.passes <= MaxFourierPasses + 1,
        "at most 501 passes", result.summary.passes);
  Check(result.fellBack == (result.summary.fallback != FallbackReason::None),
        "a fallback, and only a fallback, has a reason");
  CheckResult(w, result);
  if (result.fellBack && AllFinite(w)) {
    const double startCentre = faintest ? w.Time(w.first + *faintest) : 0.0;
    Check(result.time == startCentre, "a fallback returns the start centre", result.time,
          startCentre);
  }
  return 0;
}
