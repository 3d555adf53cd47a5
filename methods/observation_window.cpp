/*
 * Cuts windows out of whole columns as views that share the column's storage, and scans a window's
 * times for order and its magnitudes for the faintest.
 */
#include "methods/observation_window.h"

namespace kelvara {

std::span<const double> WindowSpan(std::span<const double> column, int first, int last) {
  // The first two tests leave last at least 1, so the cast cannot wrap; with six elements last = 5
  // passes and 6 does not.
  if (first < 1 || last < first || static_cast<std::size_t>(last) >= column.size()) return {};
  return column.subspan(static_cast<std::size_t>(first),
                        static_cast<std::size_t>(last - first + 1));
}

namespace window {

bool TimesAscend(std::span<const double> time) {
  // Starting at 1 makes an empty or one-row window ascend, even a lone NaN.
  for (std::size_t i = 1; i < time.size(); ++i) {
    if (!(time[i] >= time[i - 1])) return false;  // also false for a NaN
  }
  return true;
}

std::optional<int> FaintestIndex(std::span<const double> values) {
  double faintest = NoMagnitude;
  std::optional<int> index;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] > faintest) {
      faintest = values[i];
      index = static_cast<int>(i);
    }
  }
  return index;
}

}  // namespace window
}  // namespace kelvara
