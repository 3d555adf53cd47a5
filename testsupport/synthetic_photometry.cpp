#include "testsupport/synthetic_photometry.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvara::testsupport {
namespace {

constexpr double kPi = 3.14159265358979323846;

// splitmix64 (Steele, Lea and Flood 2014): a tiny generator whose output depends on nothing but
// the seed, so a file made today has the same bytes on every machine and library version.
struct Random {
  std::uint64_t state;

  explicit Random(std::uint64_t seed)
      : state(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}

  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in (0, 1): never exactly 0, so that the logarithm below stays finite.
  double Uniform() { return (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53; }

  // Standard normal deviate by the Box-Muller transform (one of the pair is used).
  double Gaussian() {
    const double u1 = Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }
};

// Fixed-point text of `value` with `decimals` digits after the point, independent of locale.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// The value that the text Fixed(value, decimals) stands for, so that what the tests compare
// against is exactly what the file holds.
double Written(double value, int decimals) {
  const std::string text = Fixed(value, decimals);
  double parsed = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), parsed);
  return parsed;
}

std::string TwoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

struct CivilTime {
  int year, month, day, hour, minute;
};

// Gregorian calendar date and time of a Julian date (Meeus, Astronomical Algorithms, ch. 7).
CivilTime CivilFromJulianDate(double julianDate) {
  const double shifted = julianDate + 0.5;
  long z = static_cast<long>(std::floor(shifted));
  double fraction = shifted - static_cast<double>(z);
  long minutes = static_cast<long>(std::floor(fraction * 1440.0 + 0.5));
  if (minutes >= 1440) {  // rounding carried into the next day
    minutes -= 1440;
    ++z;
  }
  const long alpha = static_cast<long>((static_cast<double>(z) - 1867216.25) / 36524.25);
  const long a = z + 1 + alpha - alpha / 4;
  const long b = a + 1524;
  const long c = static_cast<long>((static_cast<double>(b) - 122.1) / 365.25);
  const long d = static_cast<long>(365.25 * static_cast<double>(c));
  const long e = static_cast<long>(static_cast<double>(b - d) / 30.6001);
  CivilTime t{};
  t.day = static_cast<int>(b - d - static_cast<long>(30.6001 * static_cast<double>(e)));
  t.month = static_cast<int>(e < 14 ? e - 1 : e - 13);
  t.year = static_cast<int>(t.month > 2 ? c - 4716 : c - 4715);
  t.hour = static_cast<int>(minutes / 60);
  t.minute = static_cast<int>(minutes % 60);
  return t;
}

// The observer's clock runs this far ahead of universal time (central European summer time).
constexpr double kLocalOffsetDays = 2.0 / 24.0;
// Light-time correction from the Earth to the Sun: hjd = jd + correction (a fixed value is
// realistic enough over a few nights).
constexpr double kHeliocentricCorrection = 0.004123;

std::string LocalTimeText(double hjd) {
  const CivilTime t =
      CivilFromJulianDate(2400000.0 + hjd - kHeliocentricCorrection + kLocalOffsetDays);
  return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

// Observers label a night by the evening's date, so a night past local midnight keeps the date
// on which it began.
std::string MonthDayText(double firstHjdOfNight) {
  const CivilTime t = CivilFromJulianDate(2400000.0 + firstHjdOfNight - kHeliocentricCorrection +
                                          kLocalOffsetDays - 0.5);
  return TwoDigits(t.month) + TwoDigits(t.day);
}

// A one-cell row as a spreadsheet writes it: the text followed by 15 commas.
std::string OneCellRow(const std::string& text) {
  return text + ",,,,,,,,,,,,,,,";
}

// Eclipse profile: depth * (1 - x^2)^1.5 for |x| < 1, x the phase distance over the half-width.
double EclipseDip(double depth, double phaseDistance, double halfWidth) {
  if (phaseDistance >= halfWidth) return 0.0;
  const double x = phaseDistance / halfWidth;
  const double t = 1.0 - x * x;
  return depth * (t * std::sqrt(t));
}

}  // namespace

double BinaryPhase(const EclipsingBinary& star, double hjd) {
  const double cycles = (hjd - star.epoch) / star.period;
  double phase = cycles - std::floor(cycles);
  if (phase >= 1.0) phase = 0.0;
  return phase;
}

double BinaryVMinusC(const EclipsingBinary& star, double hjd) {
  const double phase = BinaryPhase(star, hjd);
  // The tidally distorted stars are faintest seen end-on, at both conjunctions (phases 0, 0.5).
  double vMinusC =
      star.outOfEclipseVMinusC + star.ellipsoidalAmplitude * std::cos(4.0 * kPi * phase);
  const double fromPrimary = std::min(phase, 1.0 - phase);
  const double fromSecondary = std::fabs(phase - 0.5);
  vMinusC += EclipseDip(star.primaryDepth, fromPrimary, star.eclipseHalfWidth);
  vMinusC += EclipseDip(star.secondaryDepth, fromSecondary, star.eclipseHalfWidth);
  return vMinusC;
}

SyntheticFile MakeSyntheticFile(const EclipsingBinary& star, const ObservingRun& run) {
  Random random(run.seed);
  SyntheticFile file;
  const char* lineEnd = "\r\n";

  const int commentLines = std::clamp(run.commentLines, 0, 9);
  for (int line = 1; line <= commentLines; ++line) {
    if (line == 1) {
      file.text += OneCellRow("V1234 Cyg photometry");
    } else if (line == 3 && !run.note.empty()) {
      file.text += OneCellRow("\"" + run.note + "\"");
    } else if (line == 2) {
      file.text +=
          "Night,Obs,MonthDay,Local time,JD,Comp,Check,Var,HJD,Orbit,Phase,V-C,C-K,SD C-K,"
          "mPhase,cPhase";
    } else {
      file.text += OneCellRow("Note " + std::to_string(line));
    }
    file.text += lineEnd;
  }

  const double halfWidthDays = star.eclipseHalfWidth * star.period;
  const int nightCount = run.nights * std::max(run.seasons, 1);
  for (int k = 0; k < nightCount; ++k) {
    const int season = k / run.nights;
    const int nightOfSeason = k % run.nights;
    const double start =
        run.firstNightStart + season * run.seasonSpacing + nightOfSeason * run.nightSpacing;
    const double end = start + run.nightLength;
    const std::string night = std::to_string(k + 1);
    const std::string monthDay = MonthDayText(start);
    double firstWritten = 0.0;
    double lastWritten = 0.0;
    bool any = false;

    for (double t = start; t <= end;
         t += run.cadence * (1.0 + run.cadenceJitter * (2.0 * random.Uniform() - 1.0))) {
      const double hjd = Written(t, 6);
      if (any && hjd <= lastWritten) continue;  // keep a night strictly ascending
      // A phase just below 1 written with five decimals would read "1.00000": it is 0.
      double phase = Written(BinaryPhase(star, hjd), 5);
      if (phase >= 1.0) phase = 0.0;
      const double vMinusC = Written(BinaryVMinusC(star, hjd) + run.noise * random.Gaussian(), 4);
      const double comp = 10.8312 + 0.004 * random.Gaussian();
      const double cMinusK = Written(-0.5417 + 0.005 * random.Gaussian(), 4);
      const double check = comp - cMinusK;
      const double var = comp + vMinusC;
      const double sd = 0.004 + 0.002 * random.Uniform();
      // The cycle count since the epoch; clamped so that a far epoch still fits 16 bits.
      const double orbit =
          std::clamp(std::floor((hjd - star.epoch) / star.period), -32768.0, 32767.0);

      std::string& s = file.text;
      s += night + "," + run.observer + "," + monthDay + "," + LocalTimeText(hjd) + ",";
      s += Fixed(2400000.0 + hjd - kHeliocentricCorrection, 6) + ",";
      s += Fixed(comp, 4) + "," + Fixed(check, 4) + "," + Fixed(var, 4) + ",";
      s += Fixed(hjd, 6) + "," + Fixed(orbit, 0) + "," + Fixed(phase, 5) + ",";
      s += Fixed(vMinusC, 4) + "," + Fixed(cMinusK, 4) + "," + Fixed(sd, 4) + ",";
      s += Fixed(std::floor(phase * 1000.0), 0) + "," + Fixed(std::floor(phase * 100.0), 0);
      s += lineEnd;

      file.rows.push_back({night, run.observer, monthDay, hjd, phase, vMinusC});
      if (!any) firstWritten = hjd;
      lastWritten = hjd;
      any = true;
    }
    if (!any) continue;

    // Every minimum whose whole eclipse was watched this night.
    const double firstCycle = std::floor((firstWritten - star.epoch) / star.period) - 1.0;
    for (double n = firstCycle; star.epoch + n * star.period <= lastWritten + 1.0; n += 1.0) {
      const double primary = star.epoch + n * star.period;
      const double secondary = star.epoch + (n + 0.5) * star.period;
      if (primary - halfWidthDays >= firstWritten && primary + halfWidthDays <= lastWritten) {
        file.primaryMinima.push_back(primary);
      }
      if (secondary - halfWidthDays >= firstWritten && secondary + halfWidthDays <= lastWritten) {
        file.secondaryMinima.push_back(secondary);
      }
    }
  }
  return file;
}

SyntheticFile MakeLargestSyntheticFile(std::size_t maxRows) {
  ObservingRun run;
  run.nights = 250;
  SyntheticFile file;
  do {
    file = MakeSyntheticFile(EclipsingBinary{}, run);
    --run.nights;
  } while (file.rows.size() > maxRows && run.nights >= 1);
  return file;
}

ObservingRun SurveyObservingRun() {
  ObservingRun run;
  run.nights = 64;
  run.cadence = 0.000625;  // 54 s: a primary window of 0.2 in phase holds about 120 points
  return run;
}

std::string SurveyFileText() {
  const ObservingRun run = SurveyObservingRun();
  return FirstDataRows(MakeSyntheticFile(EclipsingBinary{}, run).text, run.commentLines, 30000);
}

ObservingRun OneNightRun(int k) {
  ObservingRun night;
  night.nights = 1;
  night.seed = static_cast<std::uint32_t>(k);
  night.firstNightStart = 58000.55 + 0.37 * k;  // another part of the orbit each night
  return night;
}

void WriteOneNightFiles(const std::string& directory, int count) {
  for (int k = 1; k <= count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/night-%04d.csv", k);
    WriteTextFile(directory + name, MakeSyntheticFile(EclipsingBinary{}, OneNightRun(k)).text);
  }
}

std::string FirstDataRows(const std::string& text, int commentLines, std::size_t rows) {
  std::size_t end = 0;
  for (std::size_t line = 0; line < rows + static_cast<std::size_t>(commentLines); ++line) {
    const std::size_t next = text.find('\n', end);
    if (next == std::string::npos) return text;
    end = next + 1;
  }
  return text.substr(0, end);
}

EclipsingBinary SampleStar() {
  EclipsingBinary star;
  // A primary minimum 4000 cycles before the one on the first night, so that the orbit numbers
  // of column J run from about 4000.
  star.epoch = 61295.4127 - 4000 * star.period;
  return star;
}

ObservingRun SampleObservingRun() {
  ObservingRun run;
  run.firstNightStart = 61295.330;  // 2026-09-11, 21:49 local time
  run.nights = 5;
  run.nightLength = 0.36;
  run.commentLines = 2;
  run.seed = 2026;
  return run;
}

EclipsingBinary MultiSeasonStar() {
  EclipsingBinary star;
  star.period = 0.3721034;
  star.epoch = 60212.41835;  // 2023-09-28
  return star;
}

ObservingRun MultiSeasonRun(std::uint32_t seed) {
  ObservingRun run;
  run.firstNightStart = 60563.33;  // 2024-09-09, 21:49 local time
  run.nights = 3;
  run.seasons = 3;
  run.seasonSpacing = 365.0;
  run.nightLength = 0.36;
  run.commentLines = 3;
  run.seed = seed;
  // An older ephemeris whose period is 0.34 s short: the O - C grow by some 5.5 minutes a year.
  run.note = "Epoch (HJD): 2460212.4180, Period (d): 0.3720995";
  return run;
}

std::string MultiSeasonMinimaList(int count, std::uint32_t seed) {
  const EclipsingBinary star = MultiSeasonStar();
  Random random(seed);
  std::string text = "time,error,type,timeStandard,source\r\n";
  const double first = MultiSeasonRun().firstNightStart - 3652.5;
  for (int i = 0; i < count; ++i) {
    // Spread over ten years, one in four a secondary minimum.
    const double around = first + 3652.5 * (i + 0.5 * random.Uniform()) / count;
    double cycle = std::floor((around - star.epoch) / star.period);
    const bool secondary = i % 4 == 3;
    if (secondary) cycle += 0.5;
    const double error = 0.0002 + 0.0013 * random.Uniform();
    const double time = star.epoch + star.period * cycle + error * random.Gaussian();
    text += Fixed(2400000.0 + time, 5) + "," + Fixed(error, 5) + "," + (secondary ? "II" : "I") +
            ",hjd-utc,";
    text += i % 3 == 0 ? "BAV Mitt." : (i % 3 == 1 ? "IBVS" : "OEJV");
    text += "\r\n";
  }
  return text;
}

SyntheticWindow MakeMinimumWindow(int count, double noise, std::uint32_t seed, double depth) {
  EclipsingBinary star;
  star.primaryDepth = depth;
  Random random(seed);

  SyntheticWindow window;
  window.trueMinimum = 0.4371234;  // night-relative days; deliberately off the sampling grid
  window.first = 1;
  window.last = std::max(count, 0);
  window.time.assign(static_cast<std::size_t>(window.last) + 1, 0.0);
  window.mag.assign(static_cast<std::size_t>(window.last) + 1, 0.0);
  if (count <= 0) return window;

  // Sample from a little before first contact to a little after last contact.
  const double span = 1.1 * star.eclipseHalfWidth * star.period;
  const double step = count > 1 ? 2.0 * span / (count - 1) : 0.0;
  for (int i = 1; i <= count; ++i) {
    // A grid shifted by 0.37 of a step, so that no point falls on the minimum, with a small
    // jitter (well under half a step, so the times stay ascending).
    const double jitter = 0.2 * (2.0 * random.Uniform() - 1.0);
    const double t = window.trueMinimum - span + (i - 1 + 0.37 + jitter) * step;
    window.time[static_cast<std::size_t>(i)] = t;
    window.mag[static_cast<std::size_t>(i)] =
        BinaryVMinusC(star, star.epoch + (t - window.trueMinimum)) + noise * random.Gaussian();
  }
  return window;
}

SyntheticWindow MakeSampledMinimum(const EclipsingBinary& star, double halfSpan, int count,
                                   double noise, std::uint64_t seed) {
  // Random(s + 1) runs one draw behind Random(s): the seed is scrambled first, so that windows
  // of consecutive seeds are unrelated.
  Random scramble(seed);
  Random random(scramble.Next());
  SyntheticWindow window;
  window.trueMinimum = 0.52137;
  window.last = std::max(count, 0);
  window.time.assign(static_cast<std::size_t>(window.last) + 1, 0.0);
  window.mag.assign(static_cast<std::size_t>(window.last) + 1, 0.0);
  if (count <= 0) return window;
  const double step = count > 1 ? 2.0 * halfSpan / (count - 1) : 0.0;
  const double shift = random.Uniform() - 0.5;
  for (int i = 1; i <= count; ++i) {
    const double jitter = 0.2 * (2.0 * random.Uniform() - 1.0);
    const double t = window.trueMinimum - halfSpan + (i - 1 + shift + jitter) * step;
    window.time[static_cast<std::size_t>(i)] = t;
    window.mag[static_cast<std::size_t>(i)] =
        BinaryVMinusC(star, star.epoch + (t - window.trueMinimum)) + noise * random.Gaussian();
  }
  return window;
}

EclipsingBinary ContactBinary() {
  EclipsingBinary star;
  star.period = 0.3;
  star.primaryDepth = 0.45;
  star.secondaryDepth = 0.4;
  star.eclipseHalfWidth = 0.22;
  star.ellipsoidalAmplitude = 0.12;
  return star;
}

EclipsingBinary NarrowEclipseBinary() {
  EclipsingBinary star;
  star.period = 2.4611;
  star.primaryDepth = 0.1;
  star.secondaryDepth = 0.09;
  star.eclipseHalfWidth = 0.03;
  star.ellipsoidalAmplitude = 0.0;
  star.outOfEclipseVMinusC = 0.0;
  return star;
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TemporaryDirectory::TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kelvara-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  // A test may have left a mode-000 file or directory behind; make it removable first.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kelvara::testsupport
