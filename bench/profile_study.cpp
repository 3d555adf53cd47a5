// Measurements behind the eclipse-profile method (not a test): its times and bootstrap errors
// against the classic methods' on generated windows at space missions' cadences and on sparse
// ground photometry, on the real light curves of the shared data folder, and Deeg's error of
// the Kwee time.
//
//   kelvara_profile_study --generated N   N generated windows of each observing case
//   kelvara_profile_study --real          the real light curves against their references
//   kelvara_profile_study --deeg          Deeg's error on the CM Dra eclipses
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "methods/bootstrap_replicates.h"
#include "methods/eclipse_profile_bootstrap.h"
#include "methods/eclipse_profile_fit.h"
#include "methods/kwee_deeg_error.h"
#include "methods/kwee_van_woerden.h"
#include "methods/shared_profile_fit.h"
#include "testsupport/exposed_eclipses.h"
#include "testsupport/profile_timings.h"
#include "testsupport/real_eclipses.h"
#include "testsupport/real_timings.h"

namespace kelvara {
namespace {

using testsupport::ProfileSlot;
using testsupport::TimeByAllMethods;
using testsupport::TimedSlotCount;

// Every time in this program is in days; the tables show seconds, so an offset of 0.0001 d prints
// as 8.64 s.
constexpr double SecondsPerDay = 86400.0;
// Indexed by timing slot, which counts from 1 to TimedSlotCount, so the empty text only fills
// place 0. The order must follow the slots, with a name for each one.
const char* const SlotNames[] = {"", "kwee", "fourier", "si", "profile"};

// Offsets from the truth and normalised offsets of one method over many windows.
struct Tally {
  // One entry for each window that did not fall back. Windows are not identified here, only their
  // offsets kept.
  std::vector<double> offset;      // seconds
  // Can be shorter than `offset`: a window without a positive error adds nothing here.
  std::vector<double> normalised;  // offset / bootstrap error
  // Windows left out of all the other figures, so the rms and the median describe only the times
  // the method really found.
  int fellBack = 0;
  // Windows whose offset counts but whose error was absent, zero, negative or NaN.
  int noBootstrap = 0;

  // Sorts one window into its place: fallen back, offset only, or offset with a normalised offset.
  // Offset and error must be in the same unit, days, as their ratio is taken. An offset of 0.0001
  // d with an error of 0.00005 d stores 8.64 s and 2.0.
  void Add(double offsetDays, bool fellBackHere, bool haveError, double error) {
    if (fellBackHere) {
      ++fellBack;
      return;
    }
    offset.push_back(offsetDays * SecondsPerDay);
    // A NaN error fails this comparison too, so callers may pass one on and it is counted in
    // `noBootstrap`.
    if (haveError && error > 0.0) {
      normalised.push_back(offsetDays / error);
    } else {
      ++noBootstrap;
    }
  }
  // Taken about zero, not about the mean offset, so a constant bias of a method shows up here as
  // well as its scatter. NaN, printed as such, when no window was timed.
  double Rms() const {
    double sum = 0.0;
    for (double o : offset) sum += o * o;
    return offset.empty() ? NAN : std::sqrt(sum / static_cast<double>(offset.size()));
  }
  // Far less moved by a few wild windows than the rms; a large gap between the two points to
  // outliers.
  double MedianAbsolute() const {
    std::vector<double> a;
    for (double o : offset) a.push_back(std::fabs(o));
    return a.empty() ? NAN : MedianOf(a);
  }
  // Fraction of the normalised offsets whose size is strictly greater than `beyond`. For 1, -4 and
  // 6, Share(3.0) is 2/3 and Share(5.0) is 1/3. Windows without an error are not in the
  // denominator.
  double Share(double beyond) const {
    int n = 0;
    for (double z : normalised) n += std::fabs(z) > beyond ? 1 : 0;
    return normalised.empty() ? NAN
                              : static_cast<double>(n) / static_cast<double>(normalised.size());
  }
  double Spread() const { return normalised.empty() ? NAN : testsupport::RobustSpread(normalised); }
};

// The column widths here must stay equal to those in PrintTally, or the headings no longer stand
// over their figures.
void PrintHeader() {
  std::printf("%-8s %5s %9s %9s %8s %7s %7s %7s %5s\n", "method", "n", "rms_s", "median_s",
              "spread", ">3", ">5", "fellbk", "noBS");
}

// The windows given to a tally number n + fellbk; those under noBS are already part of n. Names of
// more than 8 characters would push the row out of line.
void PrintTally(const char* name, const Tally& t) {
  std::printf("%-8s %5zu %9.2f %9.2f %8.3f %7.4f %7.4f %7d %5d\n", name, t.offset.size(), t.Rms(),
              t.MedianAbsolute(), t.Spread(), t.Share(3.0), t.Share(5.0), t.fellBack,
              t.noBootstrap);
}

// For each observing case, times the same windows in every way under study and prints one table.
// The generator knows the true minimum, so an offset is the error of the time itself. The windows
// are kept until the end of the case because the shared fit needs them all at once.
void Generated(int count) {
  struct Case {
    const char* name;
    testsupport::WindowObserving observing;
  };
  const Case cases[] = {
      {"dense 2-min", testsupport::DenseSpaceObserving()},
      {"10-min", testsupport::TenMinuteObserving()},
      {"30-min", testsupport::LongCadenceObserving()},
      {"sparse ground", testsupport::SparseGroundObserving()},
  };
  const testsupport::DetachedBinary star;
  for (const Case& c : cases) {
    ProfileFitOptions options;
    options.exposure = c.observing.exposure;
    // One place more than there are slots, since slots count from 1; place 0 stays empty.
    std::array<Tally, TimedSlotCount + 1> tallies;
    // This tally and the next judge the same profile times as tallies[ProfileSlot]. Their rms and
    // median therefore agree with that row, and only the columns built on the error can differ.
    Tally ownError;      // the profile fit's covariance error
    Tally ownBootstrap;  // its own parametric bootstrap
    struct Variant {
      const char* name;
      ProfileFitOptions options;
    };
    std::vector<Variant> variants;
    {
      // One options object is changed step by step and copied at each push_back, so the order
      // matters: b0G has degree 0 and the default terms, b0 turns kurtosis off, b1 raises the
      // degree to 1 with kurtosis still off, and b1GC turns both kurtosis and the correction on.
      ProfileFitOptions o;
      o.baselineDegree = 0;
      variants.push_back({"b0G", o});
      o.terms.kurtosis = false;
      variants.push_back({"b0", o});
      o.baselineDegree = 1;
      variants.push_back({"b1", o});
      o.terms.kurtosis = true;
      o.terms.correction = true;
      variants.push_back({"b1GC", o});
    }
    // Both run parallel to `variants`: the same index means the same variant, once with the
    // covariance error and once with the bootstrap error.
    std::vector<Tally> variantTallies(variants.size()), variantOwn(variants.size());
    int rows = 0;
    std::vector<testsupport::SyntheticWindow> all;
    for (int i = 0; i < count; ++i) {
      // Window numbers start at 1000 here and at 5000 in Deeg(), so up to N = 4000 the two modes
      // ask for different ones. Each case uses the same numbers.
      all.push_back(testsupport::MakeExposedEclipse(star, c.observing, 1000 + i));
      // This reference holds only until the next push_back, which may move the windows; it is not
      // used beyond this pass of the loop.
      const testsupport::SyntheticWindow& w = all.back();
      rows += w.last;
      const testsupport::AllMethodTimes times =
          TimeByAllMethods(w.timeRows(), w.magRows(), options, BootstrapSeed(1, 1));
      for (int s = 1; s <= TimedSlotCount; ++s) {
        tallies[s].Add(times.time[s] - w.trueMinimum, times.fellBack[s],
                       times.haveBootstrapError[s], times.bootstrapError[s]);
      }
      ownError.Add(times.time[ProfileSlot] - w.trueMinimum, times.fellBack[ProfileSlot], true,
                   times.profileError);
      // The flag from the bootstrap decides whether the error is used; the covariance error above
      // has no such flag, so only its value is tested.
      ownBootstrap.Add(times.time[ProfileSlot] - w.trueMinimum, times.fellBack[ProfileSlot],
                       times.haveOwnBootstrapError, times.ownBootstrapError);
      for (std::size_t v = 0; v < variants.size(); ++v) {
        // The variants carry no exposure, so it is set here on a copy. The same options must go to
        // the fit and to its bootstrap, so that the replicates are fitted with the same model.
        ProfileFitOptions o = variants[v].options;
        o.exposure = c.observing.exposure;
        ProfileFitWork work;
        const ProfileFitResult fit = FitEclipseProfile(w.timeRows(), w.magRows(), o, work);
        // The profile's own parametric bootstrap: replicates of its fitted curve plus noise of
        // its residual scatter.
        ProfileBootstrapWork bootstrapWork;
        const BootstrapOutcome own =
            ProfileBootstrapError(w.timeRows(), fit, o, BootstrapSeed(1, 1), bootstrapWork);
        variantTallies[v].Add(fit.timing.time - w.trueMinimum, fit.timing.fellBack, true,
                              fit.timing.error);
        variantOwn[v].Add(fit.timing.time - w.trueMinimum, fit.timing.fellBack, own.haveError,
                          own.error);
      }
    }
    // Days times 1440 give minutes and magnitudes times 1000 give mmag: an exposure of 1/48 d
    // prints as 30.0 min.
    std::printf("\n%s: %d windows of %.0f rows, exposure %.1f min, noise %.1f mmag\n", c.name,
                count, static_cast<double>(rows) / count, c.observing.exposure * 1440.0,
                c.observing.noise * 1000.0);
    PrintHeader();
    for (int s = 1; s <= TimedSlotCount; ++s) PrintTally(SlotNames[s], tallies[s]);
    PrintTally("prof-cov", ownError);
    PrintTally("prof-own", ownBootstrap);
    // All windows of the case with one shared shape: covariance errors, and each eclipse's
    // bootstrap against the shared template.
    for (bool perEclipseDepth : {true, false}) {
      SharedProfileOptions shared;
      shared.exposure = c.observing.exposure;
      shared.depthPerEclipse = perEclipseDepth;
      // Filled in the order of `all`, so fit.eclipses[i] below belongs to all[i] and its true
      // minimum.
      std::vector<EclipseRows> rowsOf;
      for (const testsupport::SyntheticWindow& w : all)
        rowsOf.push_back({w.timeRows(), w.magRows()});
      // The clock covers the shared fit alone, once; the bootstraps below come after it is read.
      const auto begin = std::chrono::steady_clock::now();
      const SharedProfileResult fit = FitSharedProfile(rowsOf, shared);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
              .count();
      Tally cov, boot;
      // Built from the finished fit, so it can only be made after it and must be made anew for
      // each setting of perEclipseDepth.
      const ProfileFitOptions held = HeldShapeOptions(shared, fit);
      for (std::size_t i = 0; i < all.size(); ++i) {
        const ProfileFitResult& r = fit.eclipses[i];
        cov.Add(r.timing.time - all[i].trueMinimum, r.timing.fellBack, true, r.timing.error);
        ProfileBootstrapWork work;
        const BootstrapOutcome b =
            ProfileBootstrapError(all[i].timeRows(), r, held, BootstrapSeed(1, 1), work);
        boot.Add(r.timing.time - all[i].trueMinimum, r.timing.fellBack, b.haveError, b.error);
      }
      // The shape holds logarithms, hence the exponentials: a stored width of -2.303 prints as D
      // 0.1000 d.
      std::printf("shared%s: %d eclipses in %.1f ms, %d iterations, D %.4f d, Gamma %.3f\n",
                  perEclipseDepth ? "" : " (one depth)", fit.fitted, ms, fit.iterations,
                  std::exp(fit.shape[ProfileLogWidth]), std::exp(fit.shape[ProfileLogKurtosis]));
      PrintTally("shar-cov", cov);
      PrintTally("shar-own", boot);
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
      // The joined name is a temporary that lives until the call returns, long enough for
      // PrintTally to print it.
      PrintTally((std::string(variants[v].name) + "-cov").c_str(), variantTallies[v]);
      PrintTally((std::string(variants[v].name) + "-own").c_str(), variantOwn[v]);
    }
  }
}

// The real light curves: windows centred on the reference minima.
void Real() {
  struct Curve {
    testsupport::RealLightCurve curve;
    // All three in days; the exposure goes to the fits, the other two to the choice of windows.
    double exposure, halfWidth, maxStep;
    int minSide;
  };
  std::vector<Curve> curves;
  curves.push_back({testsupport::LoadHd23642K2(), 29.4 / 1440.0, 0.2, 0.065, 4});
  curves.push_back({testsupport::LoadEkComTess(), 600.0 / 86400.0, 0.06, 0.02, 4});
  for (const Curve& c : curves) {
    // A curve with an empty name is passed over, and the study goes on with the next.
    if (c.curve.name.empty()) continue;
    ProfileFitOptions options;
    options.exposure = c.exposure;
    // 1 stands for primaries and 2 for secondaries; the number also enters the bootstrap seed.
    for (int e : {1, 2}) {
      const std::vector<testsupport::EclipseWindow> windows =
          WindowsAboutReferences(c.curve, e, c.halfWidth, c.minSide, c.maxStep);
      std::array<Tally, TimedSlotCount + 1> tallies;
      for (const testsupport::EclipseWindow& w : windows) {
        const testsupport::AllMethodTimes times =
            TimeByAllMethods(w.time, w.mag, options, BootstrapSeed(1, e));
        for (int s = 1; s <= TimedSlotCount; ++s) {
          const double b = times.bootstrapError[s];
          // The reference minimum has an error of its own, so the two are added in quadrature:
          // 0.0003 d and 0.0004 d give 0.0005 d, and an offset of 0.001 d then counts as 2.0. The
          // flag is needed as well, because this root can be positive from the reference error
          // alone.
          tallies[s].Add(times.time[s] - w.reference, times.fellBack[s],
                         times.haveBootstrapError[s],
                         std::sqrt(b * b + w.referenceError * w.referenceError));
        }
      }
      std::printf("\n%s, %s: %zu windows of +-%.3f d\n", c.curve.name.c_str(),
                  e == 1 ? "primaries" : "secondaries", windows.size(), c.halfWidth);
      PrintHeader();
      for (int s = 1; s <= TimedSlotCount; ++s) PrintTally(SlotNames[s], tallies[s]);
      // The same windows with one shared shape, each eclipse's bootstrap against it.
      SharedProfileOptions shared;
      shared.exposure = c.exposure;
      std::vector<EclipseRows> rowsOf;
      for (const testsupport::EclipseWindow& w : windows) rowsOf.push_back({w.time, w.mag});
      const SharedProfileResult fit = FitSharedProfile(rowsOf, shared);
      const ProfileFitOptions held = HeldShapeOptions(shared, fit);
      // The same windows timed by the shared shape and by a fit of each window alone, both with
      // the profile's own bootstrap, so the two rows show what sharing the shape changes.
      Tally sharedTally, eachOwn;
      for (std::size_t i = 0; i < windows.size(); ++i) {
        const testsupport::EclipseWindow& w = windows[i];
        const ProfileFitResult& r = fit.eclipses[i];
        ProfileBootstrapWork work;
        const BootstrapOutcome b =
            ProfileBootstrapError(w.time, r, held, BootstrapSeed(1, e), work);
        sharedTally.Add(r.timing.time - w.reference, r.timing.fellBack, b.haveError,
                        std::sqrt(b.error * b.error + w.referenceError * w.referenceError));
        ProfileFitWork fitWork;
        const ProfileFitResult each = FitEclipseProfile(w.time, w.mag, options, fitWork);
        const BootstrapOutcome o =
            ProfileBootstrapError(w.time, each, options, BootstrapSeed(1, e), work);
        eachOwn.Add(each.timing.time - w.reference, each.timing.fellBack, o.haveError,
                    std::sqrt(o.error * o.error + w.referenceError * w.referenceError));
      }
      PrintTally("prof-own", eachOwn);
      PrintTally("shared", sharedTally);
    }
  }
  // The CM Dra eclipses of the folder (TESS 2-minute cadence): against Deeg 2021.
  std::vector<testsupport::RealEclipse> eclipses = testsupport::LoadRealEclipses();
  // The loaded list is used only in this loop, so its elements can be moved out of it instead of
  // copied.
  for (testsupport::RealEclipse& e : testsupport::LoadHardRealEclipses()) {
    eclipses.push_back(std::move(e));
  }
  std::printf("\nsingle eclipses (offsets in s, bootstrap errors in s)\n");
  for (const testsupport::RealEclipse& e : eclipses) {
    ProfileFitOptions options;
    // rfind from position 0 matches only at the start of the name. Those eclipses get 2 minutes,
    // about 0.00139 d; the others are fitted with an exposure of zero.
    options.exposure = e.name.rfind("CM Dra", 0) == 0 ? 2.0 / 1440.0 : 0.0;
    const testsupport::AllMethodTimes times =
        TimeByAllMethods(e.timeRows(), e.magRows(), options, BootstrapSeed(1, 1));
    std::printf("%-20s", e.name.c_str());
    for (int s = 1; s <= TimedSlotCount; ++s) {
      // Printed for each slot whatever its flags say: unlike the tallies, this line does not leave
      // out times that fell back.
      std::printf(" %s %+7.2f (%5.2f)", SlotNames[s], (times.time[s] - e.reference) * SecondsPerDay,
                  times.bootstrapError[s] * SecondsPerDay);
    }
    std::printf("\n");
    // Variants of the fit's terms.
    for (int variant = 0; variant < 4; ++variant) {
      ProfileFitOptions o = options;
      // Together with the lines below: variant 0 has degree 0, variant 1 degree 2, variant 2
      // degree 1 with the correction, and variant 3 degree 1 with the correction and the quartic
      // term. The degree 1 that variant 1 gets here is replaced by 2 further down.
      o.baselineDegree = variant == 0 ? 0 : 1;
      o.terms.correction = variant >= 2;
      o.terms.quartic = variant >= 3;
      if (variant == 1) o.baselineDegree = 2;
      ProfileFitWork work;
      const ProfileFitResult fit = FitEclipseProfile(e.timeRows(), e.magRows(), o, work);
      std::printf("    variant %d: %+7.2f (cov %5.2f) Gamma %.2f\n", variant,
                  (fit.timing.time - e.reference) * SecondsPerDay, fit.timing.error * SecondsPerDay,
                  std::exp(fit.values[ProfileLogKurtosis]));
    }
  }
}

// Compares two errors of one and the same Kwee time, the classic one and Deeg's, first eclipse by
// eclipse on real data, then as tallies on generated windows where the truth is known.
void Deeg() {
  std::vector<testsupport::RealEclipse> eclipses = testsupport::LoadRealEclipses();
  for (testsupport::RealEclipse& e : testsupport::LoadHardRealEclipses()) {
    eclipses.push_back(std::move(e));
  }
  std::vector<double> scratch;
  for (const testsupport::RealEclipse& e : eclipses) {
    const TimingResult k = KweeVanWoerdenTime(e.timeRows(), e.magRows());
    // A window that yields no noise estimate goes on with NaN, which the line below prints as it
    // is.
    const double noise = NoiseEstimate(e.timeRows(), e.magRows(), scratch).value_or(NAN);
    const KweeDeegError d = KweeDeegErrorOf(e.timeRows(), e.magRows(), noise);
    std::printf(
        "%-20s N %3d  T-ref %+7.2f s  classic %7.2f s  Deeg %7.2f s  (noise %.5f, P %d, "
        "N_r %d)\n",
        e.name.c_str(), e.rows(), (k.time - e.reference) * SecondsPerDay, k.error * SecondsPerDay,
        d.error * SecondsPerDay, noise, d.pairs, d.reflected);
  }
  // The classic and Deeg's errors against the truth on generated windows, Deeg's from the true
  // noise and from the window's noise estimate.
  const testsupport::DetachedBinary star;
  // Each std::pair deduces its name as a plain const char*, so the three have one type, as a
  // braced list in a loop requires, and the name can go straight to printf.
  for (const auto& [name, observing] :
       {std::pair{"dense 2-min", testsupport::DenseSpaceObserving()},
        std::pair{"10-min", testsupport::TenMinuteObserving()},
        std::pair{"sparse ground", testsupport::SparseGroundObserving()}}) {
    // All three receive the same offsets and fallbacks, so n, rms and median agree between the
    // rows; the comparison lies in spread, >3, >5 and noBS.
    Tally classic, deegTrue, deegEstimated;
    // The heading printed below states this 400 in its text; change both together.
    for (int i = 0; i < 400; ++i) {
      const testsupport::SyntheticWindow w =
          testsupport::MakeExposedEclipse(star, observing, 5000 + i);
      const TimingResult k = KweeVanWoerdenTime(w.timeRows(), w.magRows());
      const double offset = k.time - w.trueMinimum;
      classic.Add(offset, k.fellBack, true, k.error);
      deegTrue.Add(offset, k.fellBack, true,
                   KweeDeegErrorOf(w.timeRows(), w.magRows(), observing.noise).error);
      // Uses only what a real observer has, the window itself; set against the row from the true
      // noise, it shows what estimating the noise costs.
      const double noise = NoiseEstimate(w.timeRows(), w.magRows(), scratch).value_or(NAN);
      deegEstimated.Add(offset, k.fellBack, true,
                        KweeDeegErrorOf(w.timeRows(), w.magRows(), noise).error);
    }
    std::printf("\n%s: Kwee's errors on 400 generated windows\n", name);
    PrintHeader();
    PrintTally("classic", classic);
    PrintTally("deeg", deegTrue);
    PrintTally("deeg-est", deegEstimated);
  }
}

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
  // The argument count is tested first, so argv[1] is read only when it exists. A finished study
  // returns 0; any other command line falls through to the usage text and returns 2.
  if (argc == 3 && std::strcmp(argv[1], "--generated") == 0) {
    kelvara::Generated(std::atoi(argv[2]));
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--real") == 0) {
    kelvara::Real();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--deeg") == 0) {
    kelvara::Deeg();
    return 0;
  }
  std::fprintf(stderr, "usage: kelvara_profile_study --generated N | --real | --deeg\n");
  return 2;
}
