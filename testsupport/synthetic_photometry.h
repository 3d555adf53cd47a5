// A small deterministic generator of realistic photometry files in Kelvara's 16-column format,
// for tests, benchmarks and the shipped example: an eclipsing binary observed over several
// nights, with noise, correct phases and comment lines. The same options and seed always give
// the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvara::testsupport {

// The star. Times are hjd with the leading "24" removed (days).
struct EclipsingBinary {
  double epoch = 58000.3217;   // a time of primary minimum
  double period = 0.3721;      // days
  double primaryDepth = 0.75;  // magnitudes below the out-of-eclipse level
  double secondaryDepth = 0.28;
  double eclipseHalfWidth = 0.085;     // half the eclipse duration, in phase
  double outOfEclipseVMinusC = 0.42;   // V-C between eclipses
  double ellipsoidalAmplitude = 0.02;  // half-amplitude of the cos(4 pi phase) term
};

// V-C of the star at `hjd`, without noise (larger is fainter).
double BinaryVMinusC(const EclipsingBinary& star, double hjd);
// Orbital phase at `hjd`, in [0, 1), 0 at primary minimum.
double BinaryPhase(const EclipsingBinary& star, double hjd);

// How the star was observed.
struct ObservingRun {
  double firstNightStart = 58000.55;  // hjd of the first night's first observation
  int nights = 4;
  double nightSpacing = 1.0;   // days from one night's start to the next
  double nightLength = 0.30;   // days
  double cadence = 0.0025;     // days between observations (about 3.6 minutes)
  double cadenceJitter = 0.2;  // each step varies by up to this fraction of the cadence
  double noise = 0.008;        // standard deviation of V-C, magnitudes
  int commentLines = 2;        // 0..9 leading comment lines (a one-cell title row, a header row)
  std::uint32_t seed = 1;
  std::string observer = "3";
  // Several observing seasons: `nights` nights in each, the seasons' first nights
  // `seasonSpacing` days apart; the nights are numbered on through the seasons.
  int seasons = 1;
  double seasonSpacing = 365.25;
  // A comment line (the third; needs commentLines >= 3) that states this text, such as the
  // star's ephemeris "Epoch (HJD): 2458000.3217, Period (d): 0.3721"; empty: none.
  std::string note;
};

struct SyntheticRow {
  std::string night, observer, monthDay;
  double hjd = 0.0, phase = 0.0, vMinusC = 0.0;
};

struct SyntheticFile {
  std::string text;  // the whole file, CR LF line ends
  std::vector<SyntheticRow> rows;
  // True times of minimum (hjd scale) that lie inside a night's observations.
  std::vector<double> primaryMinima;
  std::vector<double> secondaryMinima;
};

SyntheticFile MakeSyntheticFile(const EclipsingBinary& star, const ObservingRun& run);

// The default star and observing run with as many nights as give at most `maxRows` data rows
// (some 250 nights for the program's 30000 rows): the largest file the benchmarks load.
SyntheticFile MakeLargestSyntheticFile(std::size_t maxRows);

// A season of dense survey photometry: 64 nights at a 54-second cadence, whose event windows
// hold about 120 observations each. Its first 30000 data rows (SurveyFileText) are the file of
// the speed measurements (bench/): some 77 windows of about 120 observations.
ObservingRun SurveyObservingRun();
std::string SurveyFileText();

// The night `k` (from 1) of a survey of one-night files: the default star observed for one night,
// each night on another part of the orbit and with its own noise; about 120 rows with one or two
// minima.
ObservingRun OneNightRun(int k);

// Writes night-0001.csv ... into the existing `directory`: the `count` files of OneNightRun(1)
// to OneNightRun(count), as the many-file measurements (bench/) and the cluster test
// (scripts/test-slurm) time them.
void WriteOneNightFiles(const std::string& directory, int count);

// The first `rows` data lines of a generated file's text, with its comment lines.
std::string FirstDataRows(const std::string& text, int commentLines, std::size_t rows);

// The star and the observing run of the shipped example examples/sample_observations.csv (five
// nights from 11 September 2026, two comment lines): MakeSyntheticFile(SampleStar(),
// SampleObservingRun()).text is that file byte for byte (kelvara_make_sample writes it).
EclipsingBinary SampleStar();
ObservingRun SampleObservingRun();

// The multi-season example examples/multi_season_observations.csv (three seasons of three
// nights, 2024 to 2026, with an ephemeris comment line), written by
// kelvara_make_sample --multi-season. The true period is MultiSeasonStar().period; the comment's
// ephemeris is an older, slightly wrong one, so the O - C drift.
EclipsingBinary MultiSeasonStar();
ObservingRun MultiSeasonRun(std::uint32_t seed = 2024);

// Earlier minima of the multi-season star, as a minima list (header time,error,type,
// timeStandard,source): `count` minima from the ten years before the example's first night,
// with Gaussian errors of 0.0002 to 0.0015 d, on hjd-utc. The file examples/sample_minima.csv
// (kelvara_make_sample --minima).
std::string MultiSeasonMinimaList(int count = 24, std::uint32_t seed = 7);

// One observed minimum for the timing methods: rows 1..last of `time` and `mag` (element 0
// unused) on a night-relative scale, covering the eclipse of the given depth centred on
// `trueMinimum`, with `count` observations and Gaussian noise of `noise` magnitudes.
struct SyntheticWindow {
  std::vector<double> time;  // size count + 1, element 0 unused
  std::vector<double> mag;
  int first = 1;
  int last = 0;
  double trueMinimum = 0.0;

  // Rows first..last, as the timing methods take them.
  std::span<const double> timeRows() const { return Rows(time); }
  std::span<const double> magRows() const { return Rows(mag); }

 private:
  std::span<const double> Rows(const std::vector<double>& column) const {
    return std::span<const double>(column).subspan(static_cast<std::size_t>(first),
                                                   static_cast<std::size_t>(last - first + 1));
  }
};

SyntheticWindow MakeMinimumWindow(int count, double noise, std::uint32_t seed, double depth = 0.75);

// The primary minimum of `star` sampled `count` times evenly over halfSpan days either side of
// it, the sampling shifted off the minimum by a random part of a step and each time jittered by
// up to a fifth of a step, with Gaussian noise of `noise` magnitudes. The true minimum lies at
// 0.52137 (night-relative days).
SyntheticWindow MakeSampledMinimum(const EclipsingBinary& star, double halfSpan, int count,
                                   double noise, std::uint64_t seed);

// A W UMa-like contact system: wide, nearly equal minima on a continuously varying curve
// (P = 0.3 d).
EclipsingBinary ContactBinary();

// A detached system with narrow eclipses (P = 2.46 d, eclipses of about 3.5 hours, 0.1 mag
// deep), as a space mission's long cadence of 20 to 30 minutes samples them with a few points in
// each eclipse.
EclipsingBinary NarrowEclipseBinary();

// Writes `text` to `path` byte for byte.
void WriteTextFile(const std::string& path, const std::string& text);

// The bytes of the file `path` (empty if it cannot be read).
std::string ReadBytes(const std::string& path);

// The lines of a text whose lines end in CR LF, without their ends; a last piece without CR LF
// is a line too.
std::vector<std::string> CrLfLines(const std::string& text);

// A fresh empty directory under the system's temporary directory, removed with its contents when
// the object goes out of scope.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kelvara::testsupport
