#include "core/event_flags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/bootstrap_run.h"
#include "methods/bootstrap_replicates.h"
#include "testsupport/real_timings.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

bool HasFlag(const std::string& flags, const std::string& name) {
  std::string padded = ";" + flags + ";";
  return padded.find(";" + name + ";") != std::string::npos;
}

struct Window {
  std::vector<double> time, mag;
};

Window FromSynthetic(const testsupport::SyntheticWindow& w, double until = INFINITY) {
  Window window;
  for (int i = w.first; i <= w.last; ++i) {
    if (w.time[i] > until) break;
    window.time.push_back(w.time[i]);
    window.mag.push_back(w.mag[i]);
  }
  return window;
}

// A box-shaped eclipse, 0.3 mag deep with vertical sides, over 60 rows: no cosine series of five
// harmonics follows its corners.
Window BoxEclipse() {
  Window window;
  NormalDeviates g(3);
  for (int k = 0; k < 60; ++k) {
    const double x = -1.0 + 2.0 * k / 59.0;
    window.time.push_back(0.5 + 0.05 * x);
    window.mag.push_back((std::fabs(x) < 0.3 ? 0.3 : 0.0) + 0.001 * g.Next());
  }
  return window;
}

TEST(EventFlags, SmallWindowsMadeToTriggerEachFlag) {
  const testsupport::EclipsingBinary detached;
  const double detachedSpan = 1.1 * detached.eclipseHalfWidth * detached.period;
  const testsupport::SyntheticWindow full =
      testsupport::MakeSampledMinimum(detached, detachedSpan, 40, 0.003, 11);
  struct Case {
    const char* what;
    Window window;
    const char* flag;
    bool kwee, fourier, si;  // which methods' times carry it
  };
  const Case cases[] = {
      // Four rows: no noise estimate, no bootstrap error.
      {"four rows",
       FromSynthetic(testsupport::MakeSampledMinimum(detached, detachedSpan, 4, 0.003, 2)),
       "no-bootstrap", true, true, true},
      // A contact binary's minimum in 9 rows on which the Kwee walk swings to its move limit
      // (found among the generated windows: seed 35).
      {"swinging walk",
       FromSynthetic(
           testsupport::MakeSampledMinimum(testsupport::ContactBinary(), 0.12 * 0.3, 9, 0.01, 35)),
       "walk-limit", true, false, false},
      {"box eclipse", BoxEclipse(), "poor-fit", true, true, true},
      // The observations end 6 minutes after the minimum: the egress is missing.
      {"cut after the minimum", FromSynthetic(full, full.trueMinimum + 0.004), "partial", true,
       true, true},
  };
  for (const Case& c : cases) {
    const testsupport::WindowTimings t =
        testsupport::TimeWindow(c.window.time, c.window.mag, BootstrapSeed(1, 1));
    const bool expected[] = {false, c.kwee, c.fourier, c.si};
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      EXPECT_EQ(HasFlag(t.flags[m], c.flag), expected[m])
          << c.what << " method " << m << ": " << t.flags[m];
    }
  }
  // The whole eclipse: Kwee's and the sliding integrations' times carry no flag.
  const testsupport::WindowTimings clean =
      testsupport::TimeWindow(full.timeRows(), full.magRows(), BootstrapSeed(1, 1));
  EXPECT_EQ(clean.flags[Kwee], "");
  EXPECT_EQ(clean.flags[SI], "");
}

// Hand-made evidence at the thresholds: an eclipse of half-width 0.01 day at half depth timed at
// 0.5, observations every 0.004 day from 0.46 to 0.54.
struct HandEvidence {
  std::vector<double> time;
  EventDetails details;
  EventEvidence evidence;

  HandEvidence() {
    for (int k = 0; k <= 20; ++k) time.push_back(0.46 + 0.004 * k);
    details.haveNoise = true;
    details.noise = 0.001;
    details.eclipseHalfWidth = 0.01;
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      details.haveBootstrapError[m] = true;
      details.bootstrapError[m] = 0.0001;
    }
    evidence.windowTime = time;
    evidence.haveBootstrap = true;
    evidence.details = &details;
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      evidence.time[m] = 0.5;
      evidence.error[m] = 0.0001;
    }
  }
  std::string Flags(TimingMethod m) const { return EventFlagsText(DecideEventFlags(evidence, m)); }
};

TEST(EventFlags, ThresholdsOfTheBootstrapsFlags) {
  {
    HandEvidence h;
    EXPECT_EQ(h.Flags(Kwee), "");
    // poor-fit: the model's scatter above 3 times the noise marks every method; the Fourier
    // method's own curve marks its time alone.
    h.details.haveCurveScatter = true;
    h.details.curveScatter = 0.003;
    EXPECT_EQ(h.Flags(Kwee), "");
    h.details.curveScatter = 0.00301;
    EXPECT_EQ(h.Flags(Kwee), "poor-fit");
    EXPECT_EQ(h.Flags(SI), "poor-fit");
    h.details.haveCurveScatter = false;
    h.details.haveMethodCurveScatter = true;
    h.details.methodCurveScatter = 0.01;
    EXPECT_EQ(h.Flags(Kwee), "");
    EXPECT_EQ(h.Flags(Fourier), "poor-fit");
  }
  {
    // walk-limit belongs to the Kwee time alone; no-bootstrap needs the bootstrap to have run.
    HandEvidence h;
    h.details.walkLimitReached[Kwee] = true;
    h.details.walkLimitReached[Fourier] = true;
    EXPECT_EQ(h.Flags(Kwee), "walk-limit");
    EXPECT_EQ(h.Flags(Fourier), "");
    h.details.haveBootstrapError[SI] = false;
    EXPECT_EQ(h.Flags(SI), "no-bootstrap");
    h.evidence.haveBootstrap = false;
    EXPECT_EQ(h.Flags(SI), "");
  }
  struct Case {
    const char* what;
    double time;  // the time found
    bool partial;
  };
  // Branches of 1.5 half-widths (0.015 day) hold 3 observations each about 0.5; the window ends
  // 4 half-widths away.
  const Case cases[] = {
      {"centred", 0.5, false},
      // 0.53: the later branch holds 0.534 and 0.538 (two), the window reaches 1.0 half-width.
      {"near the end, two on the branch", 0.53, false},
      {"a branch of one", 0.5341, true},
      {"the window ends within a half-width", 0.5305, true},
      {"no number", std::nan(""), true},
  };
  for (const Case& c : cases) {
    HandEvidence h;
    h.evidence.time.fill(c.time);
    EXPECT_EQ(HasFlag(h.Flags(Kwee), "partial"), c.partial) << c.what;
  }
  // No half-width measured: nothing to judge the branches by.
  HandEvidence h;
  h.details.eclipseHalfWidth = 0.0;
  h.evidence.time.fill(0.539);
  EXPECT_EQ(h.Flags(Kwee), "");
}

TEST(EventFlags, CoverageCountsTheObservationsOnEachBranch) {
  const std::vector<double> time = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5};
  const BranchCoverage c = CoverageAbout(time, 0.22, 0.1);  // branches of 0.15
  EXPECT_EQ(c.before, 2);                                   // 0.1 and 0.2
  EXPECT_EQ(c.after, 1);                                    // 0.3
  EXPECT_DOUBLE_EQ(c.reachBefore, 2.2);
  EXPECT_DOUBLE_EQ(c.reachAfter, 2.8);
}

TEST(EventFlags, EveryFlagAndReasonHasAText) {
  std::vector<std::string> names;
  for (EventFlag flag : AllEventFlags) names.emplace_back(EventFlagName(flag));
  EXPECT_EQ(names, (std::vector<std::string>{"fallback", "no-error", "disagree", "no-bootstrap",
                                             "walk-limit", "poor-fit", "partial", "outside",
                                             "short-flanks", "edited"}));
  for (NoBootstrapReason reason :
       {NoBootstrapReason::TooFewObservations, NoBootstrapReason::NoNoiseEstimate,
        NoBootstrapReason::NoModel, NoBootstrapReason::TooFewReplicates,
        NoBootstrapReason::NotComputed}) {
    EXPECT_FALSE(NoBootstrapReasonText(reason).empty());
  }
}

}  // namespace
}  // namespace kelvara
