/*
 * Measures how far the timing methods' minima lie from the reference times of real curves and
 * eclipses. A long curve is read or imported into a ProgramState, run and bootstrapped, in that
 * order, because AddEventTimings then collects its results from the state. A single eclipse skips
 * the state: TimeWindow bootstraps and times its rows directly, and TimeRealEclipse turns the
 * outcome into the same RealTiming records. TimeAllRealData joins the eclipses with the curves
 * that go through a data file; imported curves are timed separately.
 */
#include "testsupport/real_timings.h"

#include <cmath>
#include <memory>

#include "core/bootstrap_run.h"
#include "core/event_flags.h"
#include "core/event_windows.h"
#include "core/run_driver.h"
#include "core/timed_events.h"
#include "import/import_light_curve.h"
#include "io/data_file_reader.h"
#include "methods/observation_window.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara::testsupport {
namespace {

// Drops the messages of reading, importing and timing, so a failed read or import shows only as an
// empty list of timings.
void Ignore(const Message&) {}

// Every event of the state's last run that has a reference minimum of the curve (the nearest to
// its predicted minimum, or to its window's middle), by each method.
void AddEventTimings(const ProgramState& state, const RealLightCurve& curve,
                     const std::string& source, std::vector<RealTiming>& timings) {
  ForEachEventOfTheLastRun(state, [&](int e, int n) {
    const int f = state.windows.firstRow[e][n];
    const int l = state.windows.lastRow[e][n];
    double middle = state.windows.predictedTime[e][n];
    // A predicted time of 0 counts as none, and the window's middle stands in: end rows at 100.2
    // and 100.4 give 100.3.
    if (middle == 0.0) middle = (state.observations.hjd[f] + state.observations.hjd[l]) / 2.0;
    const ReferenceMinimum* reference = curve.NearestReference(e, middle);
    // Leaves only this event's callback; the loop goes on with the next event.
    if (reference == nullptr) return;
    const EventDetails& d = state.eventDetails[e][n];
    ForEachMethodRun(state.lastRunSelection, [&](TimingMethod m) {
      RealTiming t;
      t.source = source;
      t.eventType = e;
      // Both end rows belong to the window: rows 10 to 14 are 5 points.
      t.points = l - f + 1;
      t.method = m;
      t.reference = reference->time;
      t.offset = state.results.time[m][e][n] - reference->time;
      t.referenceError = reference->error;
      t.haveBootstrapError = d.haveBootstrapError[m];
      t.bootstrapError = d.bootstrapError[m];
      t.flags = EventFlagsText(EventFlagsOf(state, e, n, m));
      timings.push_back(t);
    });
  });
}

}  // namespace

double RealTiming::Normalised() const {
  if (!haveBootstrapError) return std::nan("");
  return offset / std::sqrt(bootstrapError * bootstrapError + referenceError * referenceError);
}

std::vector<RealTiming> TimeRealLightCurve(const RealLightCurve& curve) {
  std::vector<RealTiming> timings;
  TemporaryDirectory directory;
  const std::string name = directory.File("curve.csv");
  WriteTextFile(name, DataFileText(curve));
  auto state = std::make_unique<ProgramState>();
  if (!ReadDataFile(*state, name, Ignore)) return timings;
  RunAll(*state, DefaultPhaseWindows(), Selection{}, Ignore);
  // Must come before AddEventTimings, which copies the bootstrap errors out of the event details.
  ComputeBootstrapErrors(*state);
  AddEventTimings(*state, curve, curve.name, timings);
  return timings;
}

// The loaders report absent data by an empty curve name, so such a curve is left out and the list
// may be empty.
std::vector<RealCurveFile> RealCurveFiles() {
  std::vector<RealCurveFile> files;
  const std::filesystem::path folder = RealDataFolder();
  RealCurveFile ekCom{LoadEkComTess(), folder / "EKCom_TESS_S49.txt", "1", "2", true, 2400000.5};
  if (!ekCom.curve.name.empty()) files.push_back(ekCom);
  // The offset restores what the column leaves out: 7100.5 in the file becomes 2457100.5.
  RealCurveFile hd23642{LoadHd23642K2(), folder / "HD23642_K2C4.dat", "BJD-2450000", "mag", false,
                        2450000.0};
  if (!hd23642.curve.name.empty()) files.push_back(hd23642);
  return files;
}

std::vector<RealTiming> TimeImportedRealCurve(const RealCurveFile& file,
                                              const WindowChoice& choice) {
  std::vector<RealTiming> timings;
  ImportSettings settings;
  settings.format = LightCurveFormat::Columns;
  settings.read.timeColumn = file.timeColumn;
  settings.read.brightnessColumn = file.brightnessColumn;
  settings.read.brightnessKind = file.flux ? BrightnessKind::Flux : BrightnessKind::Magnitude;
  settings.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, 0.0};
  settings.timeOffset = file.timeOffset;
  settings.outputStandard = TimeStandard::BjdTdb;
  // The offset turns the file's times into full Julian dates, while the curve keeps its epoch as
  // JD - 2400000, so the epoch is converted to match.
  settings.ephemeris =
      Ephemeris{FullJulianDate(file.curve.epoch), file.curve.period, TimeStandard::BjdTdb};
  auto state = std::make_unique<ProgramState>();
  if (!ImportLightCurve(*state, file.file, settings, Ignore)) return timings;
  RunAll(*state, DefaultPhaseWindows(), choice, Selection{}, Ignore);
  ComputeBootstrapErrors(*state);
  // The suffix keeps these timings apart from those of the same curve timed through its data file.
  AddEventTimings(*state, file.curve, file.curve.name + " imported", timings);
  return timings;
}

WindowTimings TimeWindow(std::span<const double> time, std::span<const double> mag,
                         std::uint64_t seed, const WindowBootstrapOptions& options) {
  WindowTimings timings;
  // One set of methods serves both the bootstrap and the plain timing below, so the same limits
  // hold for both.
  const TimingMethodSet methods = RealTimingMethods(options.limits);
  BootstrapWork work;
  const WindowBootstrap b =
      BootstrapWindow(time, mag, {}, seed, Selection{}, methods, work, options);
  EventDetails details;
  StoreWindowBootstrap(b, details);
  timings.noise = b.noise;
  timings.replicateNoise = b.replicateNoise;
  EventEvidence evidence;
  evidence.windowTime = time;
  evidence.haveBootstrap = true;
  // Evidence only points at the details, so what the loop below still writes into them is seen
  // when the flags are decided.
  evidence.details = &details;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    const TimingMethod m = entry.method;
    const TimingResult r = TimeEventWindow(methods, m, time, mag, Ignore).result;
    details.fellBack[m] = r.fellBack;
    details.walkLimitReached[m] = r.summary.walkLimitReached;
    evidence.time[m] = r.time;
    evidence.error[m] = r.error;
  }
  // A second pass, because the flags of a method are decided from evidence that holds the times
  // and errors of all the methods.
  for (const TimingMethodEntry& entry : TimingMethods()) {
    const TimingMethod m = entry.method;
    timings.time[m] = evidence.time[m];
    timings.haveBootstrapError[m] = details.haveBootstrapError[m];
    timings.bootstrapError[m] = details.bootstrapError[m];
    timings.widened[m] = b.outcomes[m].widened;
    timings.flags[m] = EventFlagsText(DecideEventFlags(evidence, m));
  }
  return timings;
}

// The fixed seed makes the result repeatable. The offset is taken on the eclipse's own time scale,
// and the event type and reference keep their defaults of 1 and 0.
std::vector<RealTiming> TimeRealEclipse(const RealEclipse& eclipse) {
  std::vector<RealTiming> timings;
  const WindowTimings w = TimeWindow(eclipse.timeRows(), eclipse.magRows(), BootstrapSeed(1, 1));
  ForEachMethodRun(Selection{}, [&](TimingMethod m) {
    RealTiming t;
    t.source = eclipse.name;
    t.points = eclipse.rows();
    t.method = m;
    t.offset = w.time[m] - eclipse.reference;
    t.referenceError = eclipse.referenceError;
    t.haveBootstrapError = w.haveBootstrapError[m];
    t.bootstrapError = w.bootstrapError[m];
    t.flags = w.flags[m];
    timings.push_back(t);
  });
  return timings;
}

// For 1, 2, 3, 4, 100 the median is 3, the deviations are 2, 1, 0, 1, 97 and their median is 1, so
// the result is NormalMadScale itself, however wild the 100. The first median works on a copy,
// which leaves the values intact for the deviations.
double RobustSpread(std::vector<double> values) {
  std::vector<double> copy = values;
  const double median = MedianOf(copy);
  for (double& v : values) v = std::fabs(v - median);
  return NormalMadScale * MedianOf(values);
}

std::vector<RealTiming> TimeAllRealData() {
  std::vector<RealTiming> all;
  std::vector<RealEclipse> eclipses = LoadRealEclipses();
  for (RealEclipse& e : LoadHardRealEclipses()) eclipses.push_back(std::move(e));
  for (const RealEclipse& e : eclipses) {
    for (RealTiming& t : TimeRealEclipse(e)) all.push_back(std::move(t));
  }
  for (const RealLightCurve& curve : {LoadEkComTess(), LoadHd23642K2()}) {
    // An absent curve has no name and is passed over before a data file is written for it.
    if (curve.name.empty()) continue;
    for (RealTiming& t : TimeRealLightCurve(curve)) all.push_back(std::move(t));
  }
  return all;
}

}  // namespace kelvara::testsupport
