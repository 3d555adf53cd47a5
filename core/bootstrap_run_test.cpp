#include "core/bootstrap_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/correlated_noise.h"
#include "core/timed_rows.h"
#include "io/data_file_reader.h"
#include "methods/fourier_fit.h"
#include "methods/kwee_van_woerden.h"
#include "methods/observation_window.h"
#include "methods/sliding_integrations.h"
#include "testsupport/generated_targets.h"
#include "testsupport/real_eclipses.h"
#include "testsupport/real_timings.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

constexpr double SecondsPerDay = 86400.0;

void Ignore(const Message&) {}

// Reads the data file named in the state.
bool Read(ProgramState& state) {
  return ReadDataFile(state, DataFilePath(state), Ignore);
}

// A generated file of a few nights, read and run with the given selection.
struct LoadedRun {
  TemporaryDirectory directory;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  testsupport::SyntheticFile file;

  explicit LoadedRun(const Selection& selection = Selection{}, int nights = 3) {
    testsupport::ObservingRun run;
    run.nights = nights;
    file = testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run);
    testsupport::WriteTextFile(directory.File("data.csv"), file.text);
    state->dataDirectory = directory.path();
    state->dataFileName = directory.File("data.csv");
    EXPECT_TRUE(Read(*state));
    RunAll(*state, DefaultPhaseWindows(), selection, Ignore);
  }
};

// Every timed event (e, n) of the state's last run.
std::vector<std::pair<int, int>> Events(const ProgramState& state) {
  std::vector<std::pair<int, int>> events;
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!state.lastRunSelection.TimesEventType(e)) continue;
    for (int n = 1; n <= state.windows.windowCount[e]; ++n) events.emplace_back(e, n);
  }
  return events;
}

TEST(ComputeBootstrapErrors, FillsEveryEventAndMethodAndLeavesTheResultsAlone) {
  LoadedRun loaded;
  ProgramState& state = *loaded.state;
  const std::vector<std::pair<int, int>> events = Events(state);
  ASSERT_GE(events.size(), 4u);
  const ResultTables before = state.results;
  std::vector<EventDetails> detailsBefore;
  for (auto [e, n] : events) detailsBefore.push_back(state.eventDetails[e][n]);

  ComputeBootstrapErrors(state);

  EXPECT_TRUE(state.haveBootstrapErrors);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto [e, n] = events[i];
    const EventDetails& d = state.eventDetails[e][n];
    // The file's noise is 0.008 mag, written to 4 decimals; ~30 interior points.
    ASSERT_TRUE(d.haveNoise);
    EXPECT_NEAR(d.noise, 0.008, 0.004);
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      ASSERT_TRUE(d.haveBootstrapError[m]) << e << " " << n << " " << m;
      // Tens of seconds on these noisy minima of ~30 points; the truth lies within a few.
      EXPECT_GT(d.bootstrapError[m] * SecondsPerDay, 1.0);
      EXPECT_LT(d.bootstrapError[m] * SecondsPerDay, 120.0);
      EXPECT_EQ(state.results.time[m][e][n], before.time[m][e][n]);
      EXPECT_EQ(state.results.error[m][e][n], before.error[m][e][n]);
      EXPECT_EQ(d.fellBack[m], detailsBefore[i].fellBack[m]);
    }
    EXPECT_EQ(d.fourierParameters, detailsBefore[i].fourierParameters);
  }
}

TEST(ComputeBootstrapErrors, OnlyTheMethodsTheRunRanAndTheModelFitAlsoWithoutFourier) {
  Selection kweeOnly;
  kweeOnly.fourier = false;
  kweeOnly.slidingIntegrations = false;
  kweeOnly.secondary = false;
  LoadedRun loaded(kweeOnly);
  ProgramState& state = *loaded.state;
  ComputeBootstrapErrors(state);
  ASSERT_GE(state.windows.windowCount[1], 1);
  for (int n = 1; n <= state.windows.windowCount[1]; ++n) {
    const EventDetails& d = state.eventDetails[1][n];
    EXPECT_TRUE(d.haveBootstrapError[Kwee]);
    EXPECT_FALSE(d.haveBootstrapError[Fourier]);
    EXPECT_FALSE(d.haveBootstrapError[SI]);
    // The run kept no Fourier parameters, and the model fit did not store any.
    EXPECT_EQ(d.fourierParameters[8], 0.0);
  }
  // Secondary minima were not timed: nothing computed for them.
  EXPECT_FALSE(state.eventDetails[2][1].haveNoise);
}

TEST(ComputeBootstrapErrors, BelongToTheRunTheyWereComputedFor) {
  LoadedRun loaded;
  ProgramState& state = *loaded.state;
  EXPECT_FALSE(state.haveBootstrapErrors);
  ComputeBootstrapErrors(state);
  ASSERT_TRUE(state.haveBootstrapErrors);

  // Already there: EnsureBootstrapErrors leaves them (a marked value survives).
  state.eventDetails[1][1].bootstrapError[Kwee] = -1.0;
  EnsureBootstrapErrors(state);
  EXPECT_EQ(state.eventDetails[1][1].bootstrapError[Kwee], -1.0);

  // A new run clears the mark; EnsureBootstrapErrors computes them again, with the same bits.
  RunAll(state, DefaultPhaseWindows(), Selection{}, Ignore);
  EXPECT_FALSE(state.haveBootstrapErrors);
  EnsureBootstrapErrors(state);
  EXPECT_TRUE(state.haveBootstrapErrors);
  EXPECT_GT(state.eventDetails[1][1].bootstrapError[Kwee], 0.0);

  // No solution held (as after a further load): nothing is computed.
  auto fresh = std::make_unique<ProgramState>();
  ComputeBootstrapErrors(*fresh);
  EXPECT_FALSE(fresh->haveBootstrapErrors);
}

TEST(ComputeBootstrapErrors, TheSameDataGiveTheSameBitsOnAnyNumberOfThreads) {
  LoadedRun first;
  LoadedRun second;
  LoadedRun third;
  ComputeBootstrapErrors(*first.state, 1);
  // Other work in between leaves the shared working storage of the methods in another state.
  RunAll(*second.state, DefaultPhaseWindows(), Selection{}, Ignore);
  ComputeBootstrapErrors(*second.state, 1);
  // Shared out over three threads, each window's figures are the same to the bit.
  ComputeBootstrapErrors(*third.state, 3);
  for (auto [e, n] : Events(*first.state)) {
    const EventDetails& a = first.state->eventDetails[e][n];
    for (const EventDetails* b :
         {&second.state->eventDetails[e][n], &third.state->eventDetails[e][n]}) {
      EXPECT_EQ(a.haveNoise, b->haveNoise);
      EXPECT_EQ(a.noise, b->noise);
      EXPECT_EQ(a.haveBootstrapError, b->haveBootstrapError);
      EXPECT_EQ(a.bootstrapError, b->bootstrapError);
    }
  }
}

TEST(ComputeBootstrapErrors, EachEventHasTheFiguresOfItsWindowBootstrappedAlone) {
  // The run draws every window's replicates first and times them over threads afterwards; a
  // window bootstrapped alone (as one set by hand is) draws and times them in turn. Both must
  // give the same bits.
  LoadedRun loaded(Selection{}, 4);
  ProgramState& state = *loaded.state;
  ComputeBootstrapErrors(state, 4);
  const std::span<const double> time = state.observations.nightTime.span();
  const std::span<const double> mag = state.observations.vMinusC.span();
  BootstrapWork work;
  for (auto [e, n] : Events(state)) {
    const int f = state.windows.firstRow[e][n];
    const int l = state.windows.lastRow[e][n];
    const FoldedRows folded = FoldedNightRows(state, e, n);
    const WindowBootstrap alone =
        BootstrapWindow(WindowSpan(time, f, l), WindowSpan(mag, f, l), {folded.phase, folded.mag},
                        BootstrapSeed(f, e), state.lastRunSelection, RealTimingMethods(), work);
    EventDetails expected;
    StoreWindowBootstrap(alone, expected);
    const EventDetails& d = state.eventDetails[e][n];
    EXPECT_EQ(d.noise, expected.noise) << e << " " << n;
    EXPECT_EQ(d.curveScatter, expected.curveScatter) << e << " " << n;
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      EXPECT_EQ(d.haveBootstrapError[m], expected.haveBootstrapError[m]) << e << " " << n;
      EXPECT_EQ(d.bootstrapError[m], expected.bootstrapError[m]) << e << " " << n;
      EXPECT_EQ(d.noBootstrapReason[m], expected.noBootstrapReason[m]) << e << " " << n;
    }
  }
}

// A hand-made window of `count` rows: a dip sampled evenly.
testsupport::SyntheticWindow HandWindow(int count) {
  return testsupport::MakeMinimumWindow(count, 0.01, 5);
}

TEST(BootstrapWindow, FewerThanFiveObservationsGetNoError) {
  BootstrapWork work;
  for (int count : {1, 2, 4}) {
    const testsupport::SyntheticWindow w = HandWindow(count);
    const WindowBootstrap b =
        BootstrapWindow(w.timeRows(), w.magRows(), {}, BootstrapSeed(w.first, 1), Selection{},
                        RealTimingMethods(), work);
    EXPECT_FALSE(b.haveNoise) << count;
    for (TimingMethod m : {Kwee, Fourier, SI}) EXPECT_FALSE(b.outcomes[m].haveError) << count;
  }
  const testsupport::SyntheticWindow five = HandWindow(5);
  const WindowBootstrap b =
      BootstrapWindow(five.timeRows(), five.magRows(), {}, BootstrapSeed(five.first, 1),
                      Selection{}, RealTimingMethods(), work);
  EXPECT_TRUE(b.haveNoise);
}

// Records what each method was handed; the Fourier fit is the real one (it is also the model).
struct Recorder {
  std::vector<std::vector<double>> kwee, fourier, si;
  int kweeFallingBack = 0;         // the first this many Kwee calls fall back
  std::vector<double> shiftedMag;  // Kwee's time of these magnitudes is moved by kweeShift
  double kweeShift = 0.0;

  TimingMethodSet Methods() {
    TimingMethodSet set = RealTimingMethods();
    set.timers[Kwee] = [this](const MethodWindow& window, const MessageSink&) {
      const std::span<const double> t = window.time, y = window.mag;
      kwee.emplace_back(y.begin(), y.end());
      TimingResult r = KweeVanWoerdenTime(t, y);
      if (static_cast<int>(kwee.size()) <= kweeFallingBack) r.fellBack = true;
      if (std::equal(y.begin(), y.end(), shiftedMag.begin(), shiftedMag.end())) {
        r.time += kweeShift;
      }
      return WindowTiming{r};
    };
    set.timers[Fourier] = [this](const MethodWindow& window, const MessageSink& report) {
      const std::span<const double> t = window.time, y = window.mag;
      fourier.emplace_back(y.begin(), y.end());
      const FourierFitResult fit = FourierFitTime(t, y, FourierFitOptions{report});
      return WindowTiming{fit, fit.parameters};
    };
    set.timers[SI] = [this](const MethodWindow& window, const MessageSink&) {
      const std::span<const double> t = window.time, y = window.mag;
      si.emplace_back(y.begin(), y.end());
      return WindowTiming{SlidingIntegrationsTime(t, y)};
    };
    return set;
  }
};

TEST(BootstrapWindow, EveryMethodTimesTheSameFiftyReplicates) {
  const testsupport::SyntheticWindow w = HandWindow(40);
  Recorder recorder;
  BootstrapWork work;
  const WindowBootstrap b =
      BootstrapWindow(w.timeRows(), w.magRows(), {}, BootstrapSeed(w.first, 2), Selection{},
                      recorder.Methods(), work);
  ASSERT_TRUE(b.haveModel);
  // The Fourier fit of the data first (it also starts the model); for Kwee and sliding
  // integrations 50 replicates, then the data themselves (their distance from the model's centre).
  const std::vector<double> data(w.magRows().begin(), w.magRows().end());
  ASSERT_EQ(recorder.fourier.size(), 1u + BootstrapReplicateCount);
  ASSERT_EQ(recorder.kwee.size(), 1u + BootstrapReplicateCount);
  ASSERT_EQ(recorder.si.size(), 1u + BootstrapReplicateCount);
  EXPECT_EQ(recorder.fourier[0], data);
  EXPECT_EQ(recorder.kwee[BootstrapReplicateCount], data);
  EXPECT_EQ(recorder.si[BootstrapReplicateCount], data);
  for (int b = 0; b < BootstrapReplicateCount; ++b) {
    EXPECT_EQ(recorder.kwee[b], recorder.fourier[b + 1]) << b;
    EXPECT_EQ(recorder.kwee[b], recorder.si[b]) << b;
  }
  EXPECT_NE(recorder.kwee[0], recorder.kwee[1]);
  // Each replicate scatters about the bootstrap's curve by the replicate noise, and a little
  // more: its own curve is drawn about the fitted one (8 parameters over 40 rows move the
  // values by some sqrt(8 / 40) of the noise).
  double squares = 0.0;
  int count = 0;
  std::array<double, FourierParameterCount + 1> derivatives{};
  for (int r = 0; r < BootstrapReplicateCount; ++r) {
    const std::vector<double>& y = recorder.kwee[static_cast<std::size_t>(r)];
    for (std::size_t k = 0; k < y.size(); ++k) {
      const double d = y[k] - FourierModel(w.timeRows()[k], b.curve, derivatives);
      squares += d * d;
      ++count;
    }
  }
  const double ratio = std::sqrt(squares / count) / b.replicateNoise;
  EXPECT_GT(ratio, 0.95);
  EXPECT_LT(ratio, 1.3);
  // The window is symmetric and covered on both branches: the replicate noise is the mirror
  // estimate about the model, near the window's noise of 0.01 mag (from some 20 pairs of mirror
  // images it scatters by about a fifth; this window's is 1.38 times the noise).
  EXPECT_GT(b.replicateNoise / 0.01, 0.7);
  EXPECT_LT(b.replicateNoise / 0.01, 1.5);
}

// The model's values at the window's rows.
std::vector<double> ModelValues(std::span<const double> time, const FourierParameters& curve) {
  std::vector<double> values;
  std::array<double, FourierParameterCount + 1> derivatives{};
  for (double t : time) values.push_back(FourierModel(t, curve, derivatives));
  return values;
}

TEST(BootstrapWindow, ReplicateNoiseByTheWindowsRowsAndCoverage) {
  // Which estimate the replicates' noise is: the mirror estimate where 12 or more rows are
  // covered on both branches; the model's residual scatter where a branch lies in a gap; the
  // scatter about the even polynomial for a short window's own rows; the neighbour estimate of
  // rows folded from several cycles for a short window.
  const testsupport::SyntheticWindow whole = HandWindow(40);
  const std::span<const double> t = whole.timeRows();
  const std::span<const double> y = whole.magRows();
  // The rows 26..37 of 40 (the egress) left out.
  std::vector<double> gapTime(t.begin(), t.begin() + 25), gapMag(y.begin(), y.begin() + 25);
  gapTime.insert(gapTime.end(), t.begin() + 37, t.end());
  gapMag.insert(gapMag.end(), y.begin() + 37, y.end());
  const testsupport::SyntheticWindow shortWindow = HandWindow(10);
  enum class Source { Mirror, CurveScatter, Polynomial, Neighbours };
  struct Case {
    const char* what;
    std::span<const double> time, mag;
    NoiseRows noiseRows;
    Source source;
  };
  const Case cases[] = {
      {"covered", t, y, {}, Source::Mirror},
      {"egress in a gap", gapTime, gapMag, {}, Source::CurveScatter},
      {"short", shortWindow.timeRows(), shortWindow.magRows(), {}, Source::Polynomial},
      {"short, folded rows",
       shortWindow.timeRows(),
       shortWindow.magRows(),
       {t, y},
       Source::Neighbours},
  };
  BootstrapWork work;
  std::vector<double> scratch;
  for (const Case& c : cases) {
    const WindowBootstrap b = BootstrapWindow(c.time, c.mag, c.noiseRows, BootstrapSeed(1, 1),
                                              Selection{}, RealTimingMethods(), work);
    ASSERT_TRUE(b.haveModel) << c.what;
    const std::vector<double> model = ModelValues(c.time, b.curve);
    const std::optional<double> mirror =
        MirrorNoiseEstimate(c.time, c.mag, model, b.centre, scratch);
    const std::optional<double> polynomial = EvenPolynomialNoise(c.time, c.mag, b.centre);
    switch (c.source) {
      case Source::Mirror:
        ASSERT_TRUE(mirror) << c.what;
        EXPECT_EQ(b.replicateNoise, *mirror) << c.what;
        break;
      case Source::CurveScatter:
        EXPECT_FALSE(mirror) << c.what;
        ASSERT_TRUE(b.haveCurveScatter) << c.what;
        EXPECT_EQ(b.replicateNoise, b.curveScatter) << c.what;
        break;
      case Source::Polynomial:
        EXPECT_FALSE(b.haveCurveScatter) << c.what;
        ASSERT_TRUE(polynomial) << c.what;
        EXPECT_EQ(b.replicateNoise, *polynomial) << c.what;
        break;
      case Source::Neighbours:
        EXPECT_EQ(b.replicateNoise, b.noise) << c.what;
        EXPECT_EQ(b.noise, *NoiseEstimate(t, y, scratch)) << c.what;
        break;
    }
  }
}

TEST(BootstrapWindow, ReplicatesThatFellBackAreLeftOut) {
  const testsupport::SyntheticWindow w = HandWindow(40);
  BootstrapWork work;
  for (int fallingBack : {25, 26}) {
    Recorder recorder;
    recorder.kweeFallingBack = fallingBack;
    Selection kweeOnly;
    kweeOnly.fourier = false;
    kweeOnly.slidingIntegrations = false;
    const WindowBootstrap b =
        BootstrapWindow(w.timeRows(), w.magRows(), {}, BootstrapSeed(w.first, 1), kweeOnly,
                        recorder.Methods(), work);
    EXPECT_EQ(b.outcomes[Kwee].kept, BootstrapReplicateCount - fallingBack);
    EXPECT_EQ(b.outcomes[Kwee].haveError, fallingBack == 25);
  }
}

TEST(BootstrapWindow, ATimeFarFromTheModelsCentreHasItsErrorWidenedByTheDistance) {
  // Kwee's time of the data themselves moved by a given shift (its replicates untouched): within
  // 3 bootstrap errors of the model's centre the error is the replicates' spread; beyond, it is
  // sqrt(b^2 + d^2), d the distance of the moved time from the model's centre.
  const testsupport::SyntheticWindow w = HandWindow(40);
  const std::vector<double> data(w.magRows().begin(), w.magRows().end());
  Selection kweeOnly;
  kweeOnly.fourier = false;
  kweeOnly.slidingIntegrations = false;
  BootstrapWork work;
  const auto bootstrap = [&](double shift) {
    Recorder recorder;
    recorder.shiftedMag = data;
    recorder.kweeShift = shift;
    return BootstrapWindow(w.timeRows(), w.magRows(), {}, BootstrapSeed(w.first, 1), kweeOnly,
                           recorder.Methods(), work);
  };
  const WindowBootstrap plain = bootstrap(0.0);
  ASSERT_TRUE(plain.outcomes[Kwee].haveError);
  const double spread = plain.outcomes[Kwee].error;
  const double own = KweeVanWoerdenTime(w.timeRows(), w.magRows()).time;
  ASSERT_LE(std::fabs(own - plain.centre), ModelDistanceRatio * spread);
  EXPECT_FALSE(plain.outcomes[Kwee].widened);

  struct Case {
    double distance;  // of the moved time from the model's centre, in spreads
    bool widened;
  };
  const Case cases[] = {{2.9, false}, {-2.9, false}, {3.1, true}, {-10.0, true}, {40.0, true}};
  for (const Case& c : cases) {
    const double distance = c.distance * spread;
    const WindowBootstrap b = bootstrap(distance - (own - plain.centre));
    ASSERT_TRUE(b.outcomes[Kwee].haveError) << c.distance;
    EXPECT_EQ(b.outcomes[Kwee].widened, c.widened) << c.distance;
    const double expected = c.widened ? std::sqrt(spread * spread + distance * distance) : spread;
    EXPECT_NEAR(b.outcomes[Kwee].error / expected, 1.0, 1e-9) << c.distance;
  }
}

TEST(BootstrapWindow, AReplicateOfTheDataThemselvesIsTimedAsTheRunTimesThem) {
  // The replicates go through the run's own call: handed the observed magnitudes it gives the
  // run's results bit for bit, also for a window of more than 1000 rows, which the
  // sliding-integrations method thins.
  testsupport::ObservingRun run;
  run.nights = 2;         // the second night holds a primary and a secondary minimum
  run.cadence = 0.00005;  // windows of some 1500 rows
  auto state = std::make_unique<ProgramState>();
  TemporaryDirectory directory;
  testsupport::WriteTextFile(
      directory.File("long.csv"),
      testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text);
  state->dataDirectory = directory.path();
  state->dataFileName = directory.File("long.csv");
  ASSERT_TRUE(Read(*state));
  RunAll(*state, DefaultPhaseWindows(), Selection{}, Ignore);
  const std::vector<std::pair<int, int>> events = Events(*state);
  ASSERT_FALSE(events.empty());
  for (auto [e, n] : events) {
    const int f = state->windows.firstRow[e][n];
    const int l = state->windows.lastRow[e][n];
    EXPECT_GT(l - f + 1, 1000);
    const double base = NightBaseDay(state->observations, f);
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      const TimingResult r =
          TimeEventWindow(RealTimingMethods(), m,
                          WindowSpan(state->observations.nightTime.span(), f, l),
                          WindowSpan(state->observations.vMinusC.span(), f, l), {Ignore})
              .result;
      EXPECT_EQ(base + r.time, state->results.time[m][e][n]) << m;
      EXPECT_EQ(r.error, state->results.error[m][e][n]) << m;
    }
  }
}

// ---- Calibration ------------------------------------------------------------------------------

TEST(BootstrapCalibration, NormalisedTimeErrorsHaveUnitSpreadForEveryMethod) {
  // Windows with known true minima, 200 of each class: for each method z = (T - true) /
  // bootstrap error; a calibrated error gives a robust spread (1.4826 times the median absolute
  // deviation) of 1. Noise spread evenly in its logarithm over the range given, the sampling
  // shifted and jittered at random. The robust spread of n values itself scatters by some
  // 1.16 / sqrt(n) of it (0.15 at 60 windows, 0.08 at 200, 0.04 at 1000), so the class figures
  // below come from 1000 windows (kelvara_error_study --calibration 1000; Kwee, Fourier, SI):
  // detached dense 0.97, 0.95, 0.98; W UMa dense 0.97, 1.00, 0.96; detached sparse (8 to 30
  // points) 1.01, 0.87, 1.04, of which 8 to 11 points 0.98, 0.87, 1.02; W UMa sparse 0.95, 0.88,
  // 1.08; detached long cadence 0.97, 0.96, 1.11. Every class and method is held to 0.8..1.25
  // (these 200 windows: 0.83 to 1.17).
  const testsupport::EclipsingBinary detached;
  const testsupport::EclipsingBinary contact = testsupport::ContactBinary();
  const testsupport::EclipsingBinary narrow = testsupport::NarrowEclipseBinary();
  const double detachedSpan = 1.1 * detached.eclipseHalfWidth * detached.period;
  const double contactSpan = 0.12 * contact.period;
  const double narrowSpan = 0.1 * narrow.period;  // 0.49 day: 24 to 35 rows at 30 to 20 min
  struct Class {
    const char* name;
    testsupport::EclipsingBinary star;
    double halfSpan;
    int minCount, maxCount;
    double minNoise, maxNoise;
    double lowest;  // the lowest robust spread allowed for Kwee and the Fourier fit
  };
  const Class classes[] = {
      {"detached dense", detached, detachedSpan, 30, 110, 0.003, 0.03, 0.8},
      {"W UMa dense", contact, contactSpan, 30, 110, 0.003, 0.03, 0.8},
      {"detached sparse", detached, detachedSpan, 8, 30, 0.003, 0.03, 0.8},
      {"detached 8-11", detached, detachedSpan, 8, 11, 0.003, 0.03, 0.8},
      {"W UMa sparse", contact, contactSpan, 8, 30, 0.003, 0.03, 0.8},
      {"detached long cadence", narrow, narrowSpan, 24, 35, 0.0005, 0.005, 0.8},
  };
  const char* names[] = {"", "Kwee", "Fourier", "sliding integrations"};
  for (const Class& c : classes) {
    NormalDeviates pick(2026);
    std::vector<double> z[TimingMethodCount + 1];
    int missing[TimingMethodCount + 1] = {};
    const int windows = 200;
    for (int i = 0; i < windows; ++i) {
      const int count =
          c.minCount + static_cast<int>(pick.Uniform() * (c.maxCount - c.minCount + 1 - 1e-9));
      const double noise = c.minNoise * std::pow(c.maxNoise / c.minNoise, pick.Uniform());
      const testsupport::SyntheticWindow w =
          testsupport::MakeSampledMinimum(c.star, c.halfSpan, count, noise, 5000 + i);
      const testsupport::WindowTimings t =
          testsupport::TimeWindow(w.timeRows(), w.magRows(), BootstrapSeed(i + 1, 1));
      for (TimingMethod m : {Kwee, Fourier, SI}) {
        if (!t.haveBootstrapError[m] || !(t.bootstrapError[m] > 0.0)) {
          ++missing[m];
          continue;
        }
        z[m].push_back((t.time[m] - w.trueMinimum) / t.bootstrapError[m]);
      }
    }
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      const double rsd = testsupport::RobustSpread(z[m]);
      std::printf("%-22s %-21s rsd %.3f, %zu windows (%d without)\n", c.name, names[m], rsd,
                  z[m].size(), missing[m]);
      EXPECT_GE(rsd, m == SI ? 0.8 : c.lowest) << c.name << " " << names[m];
      EXPECT_LE(rsd, 1.25) << c.name << " " << names[m];
      EXPECT_EQ(missing[m], 0) << c.name << " " << names[m];
    }
  }
}

// Every real file with reference times (CM Dra 7024 and 7023, the gappy CM Dra, V500 Peg,
// V456 Cyg, EK Com from TESS, HD 23642 from K2), each timed as a user times it: at least 98 % of
// all methods' times lie within 3 of their bootstrap errors (combined with the reference's error)
// of the reference, none beyond 5, every one beyond 3 carries a flag, and on EK Com each method's
// median bootstrap error is at most 2.5 times the scatter of its times about the references.
// Measured: 235 of 237 within 3 (99.2 %; HD 23642: Kwee 55, Fourier 54, SI 54 of 55, the two
// beyond 3 flagged partial: egress or ingress in a thruster gap), the largest 4.21 (HD 23642's
// 17-point primary, Fourier); EK Com median errors 7.0, 6.6 and 8.9 s against scatters of 7.8,
// 8.3 and 10.3 s. Skipped without the data folder.
TEST(BootstrapCalibration, RealFilesLieWithinTheirBootstrapErrors) {
  const std::vector<testsupport::RealTiming> all = testsupport::TimeAllRealData();
  if (all.empty()) GTEST_SKIP() << "no real eclipse data in " << testsupport::RealDataFolder();
  const char* names[] = {"", "Kwee", "Fourier", "sliding integrations"};
  int within3 = 0;
  for (const testsupport::RealTiming& t : all) {
    ASSERT_TRUE(t.haveBootstrapError) << t.source << " " << names[t.method];
    const double z = std::fabs(t.Normalised());
    if (z <= 3.0) ++within3;
    EXPECT_LE(z, 5.0) << t.source << " " << names[t.method] << " " << t.points << " rows";
    if (z > 3.0) {
      EXPECT_FALSE(t.flags.empty()) << t.source << " " << names[t.method] << " z " << z;
    }
  }
  std::printf("%d of %zu times within 3 bootstrap errors of their references\n", within3,
              all.size());
  EXPECT_GE(within3, 0.98 * static_cast<double>(all.size()));

  for (TimingMethod m : {Kwee, Fourier, SI}) {
    std::vector<double> errors;
    double squares = 0.0;
    for (const testsupport::RealTiming& t : all) {
      if (t.source != "EK Com (TESS)" || t.method != m) continue;
      errors.push_back(t.bootstrapError);
      squares += t.offset * t.offset;
    }
    ASSERT_EQ(errors.size(), 19u) << names[m];
    std::vector<double> sorted = errors;
    const double median = MedianOf(sorted);
    const double scatter = std::sqrt(squares / static_cast<double>(errors.size()));
    std::printf(
        "EK Com %-21s median bootstrap error %5.1f s, scatter about the references %5.1f s\n",
        names[m], median * SecondsPerDay, scatter * SecondsPerDay);
    EXPECT_LE(median, 2.5 * scatter) << names[m];
  }
}

WindowChoice LightCurveWindows() {
  WindowChoice choice;
  choice.source = WindowSource::Ephemeris;
  choice.baseline = BaselineModel::Linear;
  return choice;
}

// A light curve's windows (from the ephemeris, their baseline taken out, their replicates in
// turns and with the harmonics by recurrence) give the same times and bootstrap errors, to the
// bit, on one thread and on several.
TEST(ComputeBootstrapErrors, ALightCurvesFiguresOnAnyNumberOfThreads) {
  testsupport::TargetRecipe recipe;
  recipe.star.period = 1.7;
  recipe.variability.noise = {0.002, 0.0002, 0.05};
  recipe.variability.spots = {0.004, 1.75, 1.0, 10.0};
  recipe.tess.cadenceSeconds = 600.0;
  const testsupport::GeneratedTarget target = testsupport::MakeTessTarget(recipe);
  std::string reports[2];
  for (int i = 0; i < 2; ++i) {
    auto state = std::make_unique<ProgramState>();
    ASSERT_TRUE(testsupport::ImportGeneratedCurve(*state, target.lightCurve, target.star));
    testsupport::RunTarget(*state, LightCurveWindows(), i == 0 ? 1 : 4);
    // The bootstrap's figures of every event, and the run's times, as the report takes them.
    for (int e = 1; e <= 2; ++e) {
      for (int n = 1; n <= state->windows.windowCount[e]; ++n) {
        const EventDetails& d = state->eventDetails[e][n];
        for (TimingMethod m : {Kwee, Fourier, SI}) {
          reports[i] += std::to_string(std::bit_cast<std::uint64_t>(state->results.time[m][e][n])) +
                        " " + std::to_string(std::bit_cast<std::uint64_t>(d.bootstrapError[m])) +
                        "\n";
        }
      }
    }
  }
  EXPECT_GT(std::count(reports[0].begin(), reports[0].end(), '\n'), 60);
  EXPECT_EQ(reports[0], reports[1]);
}

// A light curve's window bootstrapped alone (as one set by hand is: its replicates drawn and
// timed in turn, with the light curve's options) has the figures the run gave it over threads,
// to the bit: both take the faster replicates the same way.
TEST(ComputeBootstrapErrors, ALightCurvesWindowBootstrappedAloneHasTheRunsFigures) {
  testsupport::TargetRecipe recipe;
  recipe.star.period = 1.7;
  recipe.variability.noise = {0.002, 0.0002, 0.05};
  recipe.tess.cadenceSeconds = 120.0;
  recipe.tess.sectors = {14};
  const testsupport::GeneratedTarget target = testsupport::MakeTessTarget(recipe);
  auto state = std::make_unique<ProgramState>();
  ASSERT_TRUE(testsupport::ImportGeneratedCurve(*state, target.lightCurve, target.star));
  testsupport::RunTarget(*state, LightCurveWindows(), 4);
  const TimingMethodSet timing = RealTimingMethods(TimingLimitsOf(*state));
  BootstrapWork work;
  int compared = 0;
  for (auto [e, n] : Events(*state)) {
    if (compared == 6) break;
    const int f = state->windows.firstRow[e][n];
    const int l = state->windows.lastRow[e][n];
    TimedRows rows;
    MakeTimedRows(*state, e, n, f, l, rows);
    const FoldedRows folded = FoldedNightRows(*state, e, n);
    const WindowBootstrapOptions options =
        BootstrapOptionsOf(*state, rows, CurveCorrelationFactor(*state, e));
    ASSERT_TRUE(options.fastReplicates);
    const WindowBootstrap alone = BootstrapWindow(rows.time, rows.mag, {folded.phase, folded.mag},
                                                  EventBootstrapSeed(*state, e, n, f),
                                                  state->lastRunSelection, timing, work, options);
    EventDetails expected;
    StoreWindowBootstrap(alone, expected);
    const EventDetails& d = state->eventDetails[e][n];
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      EXPECT_TRUE(d.haveBootstrapError[m]) << e << " " << n;
      EXPECT_EQ(d.bootstrapError[m], expected.bootstrapError[m]) << e << " " << n << " " << m;
    }
    ++compared;
  }
  EXPECT_EQ(compared, 6);
}

}  // namespace
}  // namespace kelvara
