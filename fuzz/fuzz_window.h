// The event window that the timing-method targets build from the fuzzer's bytes, and the checks
// every method's result must pass. The window's rows lie inside longer columns, as the rows of an
// event window lie in the observation table's columns, and the methods are handed spans of
// exactly the window's rows, as the run driver hands them.
//
// Byte layout of an input (every multi-byte number little-endian, as the machine stores it):
//
//   byte 0       flags. Bit 0 set: raw rows; clear: built rows (below). Bit 1 set: values that
//                are not finite numbers (NaN, infinities, overflowing products) are kept as
//                they come; clear: each is replaced by 0, so the window holds finite numbers
//                only, as a loaded file gives them.
//                Bit 2 set: windows of 1 to 1200 rows; clear: 1 to 100 rows (most observed
//                minima have fewer than 100 rows, and the long windows cost the fit most).
//   bytes 1-2    row count: N = 1 + (this unsigned 16-bit number % 1200, or % 100).
//   byte 3       first row - 1: the window is rows first..first + N - 1 of its columns.
//   built rows:  bytes 4-35 are four doubles: time base, time step, magnitude base, magnitude
//                step; then 3 bytes per row: a signed 8-bit time increment and a signed 16-bit
//                magnitude count, and
//                  time[row] = time base + time step * (sum of the increments up to the row),
//                  mag[row]  = magnitude base + magnitude step * (magnitude count).
//                A negative increment makes the times go backwards, a zero one repeats a time.
//   raw rows:    from byte 4, 16 bytes per row: the time and the magnitude as doubles.
//
// Rows the input holds fewer of than N are taken again from its first row on (cyclically), so
// a short input still makes a long window; an input without a single row makes every row zero.
// A header cut short reads as zeros.
#pragma once

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "methods/timing_result.h"

namespace kelvara::fuzz {

inline constexpr int MaxFuzzWindowRows = 1200;
inline constexpr int ShortWindowRows = 100;

// Ends the run as a finding with the invariant that failed.
[[noreturn]] inline void Violated(const char* what, double a = 0.0, double b = 0.0) {
  std::fprintf(stderr, "invariant violated: %s (%.17g, %.17g)\n", what, a, b);
  std::abort();
}

inline void Check(bool holds, const char* what, double a = 0.0, double b = 0.0) {
  if (!holds) Violated(what, a, b);
}

// Reads the fuzzer's bytes from the front; past the end every byte is 0.
struct ByteReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;

  std::uint8_t Byte() { return pos < size ? data[pos++] : (pos++, std::uint8_t{0}); }
  std::uint16_t U16() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  double Double() {
    std::uint8_t bytes[sizeof(double)];
    for (std::uint8_t& b : bytes) b = Byte();
    double value = 0.0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
};

// One window: time and mag are columns indexed by row (element 0 unused), rows first..last
// hold the window. The cells outside the window are poisoned for the address sanitizer, so that
// a method reading a row of another window (or past the column) is a finding.
struct FuzzWindow {
  bool finiteOnly = true;
  int first = 1;
  int last = 1;
  std::vector<double> time;
  std::vector<double> mag;

  int Rows() const { return last - first + 1; }
  double Time(int row) const { return time[static_cast<std::size_t>(row)]; }
  double Mag(int row) const { return mag[static_cast<std::size_t>(row)]; }
  // The window's rows, as the methods take them.
  std::span<const double> TimeRows() const {
    return std::span<const double>(time).subspan(static_cast<std::size_t>(first),
                                                 static_cast<std::size_t>(Rows()));
  }
  std::span<const double> MagRows() const {
    return std::span<const double>(mag).subspan(static_cast<std::size_t>(first),
                                                static_cast<std::size_t>(Rows()));
  }
};

// Marks the cells of `column` outside first..last as not to be touched (or lifts the mark).
inline void PoisonOutside(std::vector<double>& column, int first, int last, bool poison) {
  double* const cells = column.data();
  const std::size_t before = static_cast<std::size_t>(first) * sizeof(double);
  const std::size_t after = (column.size() - static_cast<std::size_t>(last) - 1) * sizeof(double);
  if (poison) {
    ASAN_POISON_MEMORY_REGION(cells, before);
    ASAN_POISON_MEMORY_REGION(cells + last + 1, after);
  } else {
    ASAN_UNPOISON_MEMORY_REGION(cells, before);
    ASAN_UNPOISON_MEMORY_REGION(cells + last + 1, after);
  }
}

// Poisons a window's columns outside the window for as long as it lives.
struct PoisonGuard {
  FuzzWindow& window;
  explicit PoisonGuard(FuzzWindow& w) : window(w) {
    PoisonOutside(window.time, window.first, window.last, true);
    PoisonOutside(window.mag, window.first, window.last, true);
  }
  ~PoisonGuard() {
    PoisonOutside(window.time, window.first, window.last, false);
    PoisonOutside(window.mag, window.first, window.last, false);
  }
  PoisonGuard(const PoisonGuard&) = delete;
  PoisonGuard& operator=(const PoisonGuard&) = delete;
};

// Builds the window of an input (see the layout above) in columns of `columnRows` + 1 cells.
inline FuzzWindow MakeWindow(const std::uint8_t* data, std::size_t size, int columnRows) {
  ByteReader in{data, size};
  const std::uint8_t flags = in.Byte();
  const bool raw = (flags & 1) != 0;
  FuzzWindow w;
  w.finiteOnly = (flags & 2) == 0;
  const int rows = 1 + in.U16() % ((flags & 4) != 0 ? MaxFuzzWindowRows : ShortWindowRows);
  w.first = 1 + in.Byte();
  w.last = w.first + rows - 1;
  const int cells = std::max(columnRows, w.last) + 1;
  w.time.assign(static_cast<std::size_t>(cells), 0.0);
  w.mag.assign(static_cast<std::size_t>(cells), 0.0);

  const auto keep = [&](double value) {
    return w.finiteOnly && !std::isfinite(value) ? 0.0 : value;
  };
  double timeBase = 0.0, timeStep = 0.0, magBase = 0.0, magStep = 0.0;
  std::size_t rowBytes = 16;
  if (!raw) {
    timeBase = keep(in.Double());
    timeStep = keep(in.Double());
    magBase = keep(in.Double());
    magStep = keep(in.Double());
    rowBytes = 3;
  }
  const std::size_t rowStart = std::min(in.pos, size);
  const std::size_t rowsHeld = (size - rowStart) / rowBytes;

  long long increments = 0;  // at most 1200 * 128 in magnitude: exact in a double
  for (int j = 0; j < rows; ++j) {
    const int row = w.first + j;
    const std::size_t cell = static_cast<std::size_t>(row);
    if (rowsHeld == 0) {
      w.time[cell] = raw ? 0.0 : timeBase;
      w.mag[cell] = raw ? 0.0 : magBase;
      continue;
    }
    ByteReader r{data + rowStart + (static_cast<std::size_t>(j) % rowsHeld) * rowBytes, rowBytes};
    if (raw) {
      w.time[cell] = keep(r.Double());
      w.mag[cell] = keep(r.Double());
    } else {
      increments += static_cast<std::int8_t>(r.Byte());
      const double count = static_cast<double>(r.I16());
      w.time[cell] = keep(timeBase + timeStep * static_cast<double>(increments));
      w.mag[cell] = keep(magBase + magStep * count);
    }
  }
  return w;
}

// Every window's times all finite (a loaded file's number fields always are, but the night's
// base day can turn an extreme hjd into an infinite nightTime).
inline bool AllFinite(const FuzzWindow& w) {
  for (int r = w.first; r <= w.last; ++r) {
    if (!std::isfinite(w.Time(r)) || !std::isfinite(w.Mag(r))) return false;
  }
  return true;
}

// What every method must hand back for a window of finite numbers: a finite time and a finite,
// non-negative error; a fallback (TimingResult::fellBack) comes with error 0. With values that
// are not finite only the end of the call (no crash, no hang, no fault) is checked.
inline void CheckResult(const FuzzWindow& w, const TimingResult& result) {
  if (!AllFinite(w)) return;
  Check(std::isfinite(result.time), "time is a finite number", result.time);
  Check(std::isfinite(result.error), "error is a finite number", result.error);
  Check(result.error >= 0.0, "error is not negative", result.error);
  if (result.fellBack) Check(result.error == 0.0, "a fallback has error 0", result.error);
}

// The smallest and largest time of rows first..last.
inline void TimeRange(const FuzzWindow& w, int first, int last, double& lo, double& hi) {
  lo = w.Time(first);
  hi = w.Time(first);
  for (int r = first + 1; r <= last; ++r) {
    lo = std::min(lo, w.Time(r));
    hi = std::max(hi, w.Time(r));
  }
}

// A fallback time is a time the window has: between its earliest and latest time, allowing
// for the rounding of the grid's steps.
inline void CheckFallbackTimeInWindow(const FuzzWindow& w, const TimingResult& result) {
  if (!result.fellBack || !AllFinite(w)) return;
  double lo = 0.0, hi = 0.0;
  TimeRange(w, w.first, w.last, lo, hi);
  const double slack = 1e-12 * std::max(std::fabs(lo), std::fabs(hi)) + 1e-300;
  Check(result.time >= lo - slack && result.time <= hi + slack,
        "a fallback time lies within the window's times", result.time, hi - lo);
}

}  // namespace kelvara::fuzz
