// Every method's time of every minimum of the real light curves with reference times, timed as a
// user times them (a long curve through its data file, the run with the default phase windows
// and the bootstrap; a single eclipse as one window), with its bootstrap error and its flags:
// what the real-data tests and kelvara_error_study judge.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/program_state.h"
#include "testsupport/real_eclipses.h"

namespace kelvara::testsupport {

struct RealTiming {
  std::string source;  // the curve's or the eclipse's name
  int eventType = 1;
  int points = 0;
  TimingMethod method = Kwee;
  double reference = 0.0;       // the reference minimum, JD - 2400000 (0 for a single eclipse)
  double offset = 0.0;          // time - reference, days
  double referenceError = 0.0;  // days
  bool haveBootstrapError = false;
  double bootstrapError = 0.0;  // days
  std::string flags;            // as the report writes them

  // offset / sqrt(bootstrapError^2 + referenceError^2); NaN without a bootstrap error.
  double Normalised() const;
};

// Every event of the curve that has a reference minimum, by each method.
std::vector<RealTiming> TimeRealLightCurve(const RealLightCurve& curve);

// A real light curve's file as it is and how `kelvara-batch --import columns` reads it onto
// BJD_TDB (its time and brightness columns, their standard and offset), with the curve's
// reference minima and ephemeris.
struct RealCurveFile {
  RealLightCurve curve;
  std::filesystem::path file;
  std::string timeColumn, brightnessColumn;
  bool flux = false;
  double timeOffset = 0.0;  // days added to the time column for BJD_TDB
};
// EK Com (TESS 600 s) and HD 23642 (K2 long cadence), where the data folder has them.
std::vector<RealCurveFile> RealCurveFiles();

// Every event with a reference minimum of the file imported as it is and timed as the batch
// command times an import (windows from the ephemeris as `choice` says), by each method.
std::vector<RealTiming> TimeImportedRealCurve(const RealCurveFile& file,
                                              const WindowChoice& choice);

// The eclipse as one window, by each method.
std::vector<RealTiming> TimeRealEclipse(const RealEclipse& eclipse);

// One window's times by the three methods, their bootstrap errors and their flags, as the run
// and the bootstrap give them (the window's own rows as the noise rows).
struct WindowTimings {
  std::array<double, TimingMethodCount + 1> time{};
  std::array<bool, TimingMethodCount + 1> haveBootstrapError{};
  std::array<double, TimingMethodCount + 1> bootstrapError{};
  std::array<std::string, TimingMethodCount + 1> flags;
  // The error was widened by the time's distance from the model's centre.
  std::array<bool, TimingMethodCount + 1> widened{};
  double noise = 0.0;           // the noise estimate sigma
  double replicateNoise = 0.0;  // tau
};
WindowTimings TimeWindow(std::span<const double> time, std::span<const double> mag,
                         std::uint64_t seed, const WindowBootstrapOptions& options = {});

// 1.4826 times the median absolute deviation of the values about their median: the standard
// deviation of a normal law, robust to a few wild values. How calibrated normalised errors are
// judged: 1 for errors that are right.
double RobustSpread(std::vector<double> values);

// All real files with reference times: CM Dra 7024 and 7023, the gappy CM Dra, V500 Peg,
// V456 Cyg, EK Com and HD 23642. Empty when the data folder is absent.
std::vector<RealTiming> TimeAllRealData();

}  // namespace kelvara::testsupport
