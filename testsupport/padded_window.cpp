/*
 * Builds two columns with NaN padding around the window's rows and hands out spans over the rows
 * alone. The constructor fills the columns, sets the spans and poisons the padding last; the
 * destructor lifts the poison again.
 */
#include "testsupport/padded_window.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cassert>
#include <limits>

namespace kelvara::testsupport {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Marks the cells of `column` outside the window's `rows` cells from `before` as not to be
// touched, or lifts the mark. Does nothing without the address sanitizer.
void PoisonPadding(std::vector<double>& column, int before, int rows, bool poison) {
  double* const start = column.data();
  double* const behind = start + before + rows;
  const std::size_t aheadBytes = static_cast<std::size_t>(before) * sizeof(double);
  // With 3 cells ahead, 10 rows and 3 behind, the column has 16 cells and `behind` is cell 13,
  // which leaves 3 cells or 24 bytes.
  const std::size_t behindBytes =
      static_cast<std::size_t>(column.data() + column.size() - behind) * sizeof(double);
  if (poison) {
    ASAN_POISON_MEMORY_REGION(start, aheadBytes);
    ASAN_POISON_MEMORY_REGION(behind, behindBytes);
  } else {
    ASAN_UNPOISON_MEMORY_REGION(start, aheadBytes);
    ASAN_UNPOISON_MEMORY_REGION(behind, behindBytes);
  }
}

}  // namespace

PaddedWindow::PaddedWindow(const std::vector<double>& time, const std::vector<double>& mag,
                           int before, int after)
    : before_(before) {
  assert(time.size() == mag.size() && before >= 0 && after >= 0);
  const std::size_t cells = time.size() + static_cast<std::size_t>(before + after);
  timeColumn_.assign(cells, NaN);
  magColumn_.assign(cells, NaN);
  std::copy(time.begin(), time.end(), timeColumn_.begin() + before);
  std::copy(mag.begin(), mag.end(), magColumn_.begin() + before);
  // Set after the columns have their final size, since a reallocation would leave the spans
  // dangling.
  time_ =
      std::span<const double>(timeColumn_).subspan(static_cast<std::size_t>(before), time.size());
  mag_ = std::span<const double>(magColumn_).subspan(static_cast<std::size_t>(before), mag.size());
  // Needs time_, from which rows() is computed, and must follow the NaN fill, which writes to the
  // padding.
  PoisonPadding(timeColumn_, before_, rows(), true);
  PoisonPadding(magColumn_, before_, rows(), true);
}

PaddedWindow::~PaddedWindow() {
  // Runs before the vectors are destroyed, so their memory goes back to the allocator without
  // marks that would trip its next user.
  PoisonPadding(timeColumn_, before_, rows(), false);
  PoisonPadding(magColumn_, before_, rows(), false);
}

}  // namespace kelvara::testsupport
