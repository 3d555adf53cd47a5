// The light curve as the period search takes it: spans of times, brightness and errors, and what
// the brightness is.
#pragma once

#include <span>

namespace kelvara::period {

enum class BrightnessKind { Flux, Magnitude };

// The light curve: times in days (any origin), brightness, and optionally its errors (empty: not
// known). Points whose time or brightness is not a finite number, or whose error is given and not
// a positive finite number, are left out; the order of the points does not matter.
struct LightCurveSpans {
  std::span<const double> time;
  std::span<const double> brightness;  // flux, or magnitudes (larger is fainter)
  std::span<const double> error;
  BrightnessKind kind = BrightnessKind::Flux;
};

}  // namespace kelvara::period
