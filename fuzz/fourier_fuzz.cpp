// Fuzz target: the Fourier fit on arbitrary windows of 1 to 1200 rows (arbitrary times,
// unsorted, repeated and equal ones among them, and arbitrary magnitudes), called as the run
// driver calls it: LISTA filled with 1..8 first, then the whole nightTime and vMinusC columns of
// the observation table with the window's first and last row, a message sink and the details
// record. The input's byte layout is described in fuzz/fuzz_window.h.
//
// Invariants: the call ends; it reads no row outside the window; the only messages are the
// solver's "Singular matrix 1" and "Singular matrix 2"; it makes at most 501 passes; LISTA is
// left as 1..8; for a window of finite numbers it returns a finite time and a finite error that
// is not negative, and a fallback returns the start centre (the time of the earliest faintest
// observation, or 0 when no magnitude exceeds -99) with error 0.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_window.h"
#include "methods/fourier_fit.h"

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
  for (int k = 1; k <= FourierParameterCount; ++k) LISTA[k] = k;

  TimingResult result;
  FourierFitDetails details;
  int faintest = 0;
  {
    PoisonGuard guard(w);
    const std::span<const double> time(w.time);
    const std::span<const double> mag(w.mag);
    result = FourierFitTime(time, mag, w.first, w.last, CheckMessage, &details);
    faintest = FaintestObservation(mag, w.first, w.last);
  }
  Check(details.passes >= 1 && details.passes <= MaxFourierPasses + 1, "at most 501 passes",
        details.passes);
  for (int k = 1; k <= FourierParameterCount; ++k) Check(LISTA[k] == k, "LISTA is left as 1..8");
  CheckResult(w, result);
  if (result.fellBack && AllFinite(w)) {
    const double startCentre = faintest != 0 ? w.Time(faintest) : 0.0;
    Check(result.time == startCentre, "a fallback returns the start centre", result.time,
          startCentre);
  }
  return 0;
}
