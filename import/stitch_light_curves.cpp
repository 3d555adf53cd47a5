#include "import/stitch_light_curves.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "import/text_table.h"

namespace kelvara {
namespace {

// The median of `values`, or nothing for none.
std::optional<double> MedianOf(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  return Median(std::move(values));
}

// The level a curve's brightness is counted from: the median of its magnitudes, or of its
// positive fluxes (a curve without one keeps its values: the import leaves such rows out).
std::optional<double> LevelOf(const LightCurve& curve) {
  if (!curve.brightnessIsFlux) return MedianOf(curve.brightness);
  std::vector<double> positive;
  positive.reserve(curve.brightness.size());
  for (double value : curve.brightness) {
    if (value > 0.0) positive.push_back(value);
  }
  return MedianOf(std::move(positive));
}

void CountFromOwnLevel(LightCurve& curve) {
  const std::optional<double> level = LevelOf(curve);
  if (!level) return;
  for (double& value : curve.brightness) {
    value = curve.brightnessIsFlux ? value / *level : value - *level;
  }
}

// The days each curve's times are moved by to count from the first curve's reference day, or
// nothing after reporting a file whose standard is not known or not the first's.
std::optional<std::vector<double>> ShiftsToCommonDay(
    const std::vector<LightCurve>& curves, const std::vector<std::filesystem::path>& paths,
    const std::optional<ColumnTimeStandard>& userStandard, const MessageSink& report) {
  std::vector<double> shifts(curves.size(), 0.0);
  if (userStandard) return shifts;
  for (std::size_t k = 0; k < curves.size(); ++k) {
    if (!curves[k].timeStandard) {
      ReportReadFailure(report, paths[k], "", 0, UnknownStandardText(curves[k]));
      return std::nullopt;
    }
    const ColumnTimeStandard& first = *curves[0].timeStandard;
    const ColumnTimeStandard& own = *curves[k].timeStandard;
    if (own.standard != first.standard) {
      ReportReadFailure(report, paths[k], "", 0,
                        std::string("its times are ") + TimeStandardName(own.standard).data() +
                            ", those of " + paths[0].filename().string() + " " +
                            TimeStandardName(first.standard).data() +
                            ": the files of one target must be on one time standard");
      return std::nullopt;
    }
    shifts[k] = own.offset - first.offset;
  }
  return shifts;
}

// A file of magnitudes among files of fluxes, or the other way round, cannot be stitched.
bool BrightnessKindsAgree(const std::vector<LightCurve>& curves,
                          const std::vector<std::filesystem::path>& paths,
                          const MessageSink& report) {
  for (std::size_t k = 1; k < curves.size(); ++k) {
    if (curves[k].brightnessIsFlux == curves[0].brightnessIsFlux) continue;
    const auto kind = [](const LightCurve& curve) {
      return curve.brightnessIsFlux ? std::string("fluxes") : std::string("magnitudes");
    };
    return ReportReadFailure(report, paths[k], "", 0,
                             "it holds " + kind(curves[k]) + ", " + paths[0].filename().string() +
                                 " " + kind(curves[0]) +
                                 ": the files of one target must hold the same brightness");
  }
  return true;
}

// The order of the points of all curves, end to end, by time (equal times in the order of the
// files), without the duplicates; `duplicates` counts those left out.
std::vector<std::uint32_t> TimeOrder(const std::vector<double>& times, long& duplicates) {
  std::vector<std::uint32_t> order(times.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  if (!std::is_sorted(times.begin(), times.end())) {
    std::stable_sort(order.begin(), order.end(),
                     [&times](std::uint32_t a, std::uint32_t b) { return times[a] < times[b]; });
  }
  std::size_t kept = 0;
  for (std::size_t j = 0; j < order.size(); ++j) {
    if (kept > 0 && times[order[j]] - times[order[kept - 1]] < DuplicateTimeTolerance) continue;
    order[kept++] = order[j];
  }
  duplicates = static_cast<long>(order.size() - kept);
  order.resize(kept);
  return order;
}

bool IsIdentity(const std::vector<std::uint32_t>& order, std::size_t total) {
  if (order.size() != total) return false;
  for (std::size_t j = 0; j < order.size(); ++j) {
    if (order[j] != j) return false;
  }
  return true;
}

// One column of every curve end to end (each curve's freed once copied; a curve without the
// column gives `missing` for its `sizes` points).
template <typename T>
std::vector<T> Joined(std::vector<LightCurve>& curves, std::vector<T> LightCurve::*column,
                      const std::vector<std::size_t>& sizes, T missing) {
  std::vector<T> joined;
  joined.reserve(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}));
  for (std::size_t k = 0; k < curves.size(); ++k) {
    std::vector<T>& values = curves[k].*column;
    if (values.size() == sizes[k]) {
      joined.insert(joined.end(), values.begin(), values.end());
    } else {
      joined.insert(joined.end(), sizes[k], missing);
    }
    std::vector<T>().swap(values);
  }
  return joined;
}

// The joined column's values in `order` (the column itself when the order is that of the files).
template <typename T>
std::vector<T> InOrder(std::vector<T> joined, const std::vector<std::uint32_t>& order,
                       bool identity) {
  if (identity) return joined;
  std::vector<T> ordered(order.size());
  for (std::size_t j = 0; j < order.size(); ++j) ordered[j] = joined[order[j]];
  return ordered;
}

// The first of the curves' texts that is not empty.
std::string FirstGiven(const std::vector<LightCurve>& curves, std::string LightCurve::*text) {
  for (const LightCurve& curve : curves) {
    if (!(curve.*text).empty()) return curve.*text;
  }
  return {};
}

// The notes of the stitched curve: each file's own, then how the files were joined.
std::vector<std::string> StitchNotes(const std::vector<LightCurve>& curves,
                                     const std::vector<std::filesystem::path>& paths,
                                     long duplicates) {
  std::vector<std::string> notes;
  for (std::size_t k = 0; k < curves.size(); ++k) {
    for (const std::string& note : curves[k].notes) {
      notes.push_back(paths[k].filename().string() + ": " + note);
    }
  }
  const LightCurve& first = curves[0];
  notes.push_back(std::to_string(curves.size()) + " files stitched in time order, " +
                  (first.brightnessIsFlux
                       ? "each file's " + first.brightnessColumnName + " divided by its own median"
                       : "each file's magnitudes less their own median"));
  if (duplicates > 0) {
    notes.push_back(std::to_string(duplicates) +
                    " rows at the time of a row before them (the same exposure twice) left out");
  }
  std::string names;
  for (std::size_t k = 0; k < curves.size(); ++k) {
    const std::string& name = curves[k].targetName;
    if (name.empty() || name == FirstGiven(curves, &LightCurve::targetName)) continue;
    names += (names.empty() ? "" : ", ") + name + " in " + paths[k].filename().string();
  }
  if (!names.empty()) {
    notes.push_back("the files name other stars too (" + names +
                    "): the first file's name is kept");
  }
  return notes;
}

}  // namespace

std::optional<LightCurve> StitchLightCurves(std::vector<LightCurve> curves,
                                            const std::vector<std::filesystem::path>& paths,
                                            const std::optional<ColumnTimeStandard>& userStandard,
                                            const MessageSink& report) {
  if (curves.empty() || curves.size() != paths.size()) return std::nullopt;
  if (curves.size() > MaxStitchedFiles) {
    ReportReadFailure(report, paths[0], "", 0,
                      "one target may have at most " + std::to_string(MaxStitchedFiles) +
                          " files, not " + std::to_string(curves.size()));
    return std::nullopt;
  }
  std::size_t total = 0;
  for (const LightCurve& curve : curves) total += curve.time.size();
  if (total > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    ReportReadFailure(report, paths[0], "", 0, "the files hold too many rows for one target");
    return std::nullopt;
  }
  if (!BrightnessKindsAgree(curves, paths, report)) return std::nullopt;
  const std::optional<std::vector<double>> shifts =
      ShiftsToCommonDay(curves, paths, userStandard, report);
  if (!shifts) return std::nullopt;

  // Each file on the common reference day, counted from its own level, numbered where it states
  // no sector, and marked as its file's.
  for (std::size_t k = 0; k < curves.size(); ++k) {
    LightCurve& curve = curves[k];
    if ((*shifts)[k] != 0.0) {
      for (double& t : curve.time) t += (*shifts)[k];
    }
    CountFromOwnLevel(curve);
    if (curve.sectorKey.empty()) curve.sector.assign(curve.time.size(), static_cast<int>(k + 1));
    curve.fileIndex.assign(curve.time.size(), static_cast<std::uint16_t>(k));
  }

  LightCurve stitched;
  const LightCurve& first = curves[0];
  stitched.brightnessIsFlux = first.brightnessIsFlux;
  stitched.timeColumnName = first.timeColumnName;
  stitched.brightnessColumnName = first.brightnessColumnName;
  stitched.timeStandard = userStandard ? std::nullopt : first.timeStandard;
  stitched.standardProblem = first.standardProblem;
  stitched.columnNames = first.columnNames;
  stitched.sectorKey = first.sectorKey;
  stitched.targetName = FirstGiven(curves, &LightCurve::targetName);
  stitched.observer = FirstGiven(curves, &LightCurve::observer);
  stitched.filter = FirstGiven(curves, &LightCurve::filter);
  for (const LightCurve& curve : curves) {
    if (!stitched.direction) stitched.direction = curve.direction;
  }
  stitched.files = paths;

  // The points in time order, then each column put in it, one column at a time.
  std::vector<std::size_t> sizes;
  bool anyComparison = false;
  for (const LightCurve& curve : curves) {
    sizes.push_back(curve.time.size());
    anyComparison = anyComparison || !curve.compMag.empty();
  }
  long duplicates = 0;
  std::vector<double> times = Joined(curves, &LightCurve::time, sizes, 0.0);
  const std::vector<std::uint32_t> order = TimeOrder(times, duplicates);
  const bool identity = IsIdentity(order, times.size());
  stitched.notes = StitchNotes(curves, paths, duplicates);
  stitched.time = InOrder(std::move(times), order, identity);
  stitched.brightness =
      InOrder(Joined(curves, &LightCurve::brightness, sizes, 0.0), order, identity);
  stitched.line = InOrder(Joined(curves, &LightCurve::line, sizes, 0), order, identity);
  stitched.sector = InOrder(Joined(curves, &LightCurve::sector, sizes, 0), order, identity);
  stitched.exposure = InOrder(Joined(curves, &LightCurve::exposure, sizes, 0.0), order, identity);
  stitched.fileIndex =
      InOrder(Joined(curves, &LightCurve::fileIndex, sizes, std::uint16_t{0}), order, identity);
  // AAVSO's comparison and check magnitudes, 0 for the points of a file without them.
  if (anyComparison) {
    stitched.compMag = InOrder(Joined(curves, &LightCurve::compMag, sizes, 0.0), order, identity);
    stitched.checkMag = InOrder(Joined(curves, &LightCurve::checkMag, sizes, 0.0), order, identity);
  }
  return stitched;
}

}  // namespace kelvara
