#include "testsupport/real_eclipses.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace kelvara::testsupport {
namespace {

constexpr double SecondsPerDay = 86400.0;

using Points = std::vector<std::pair<double, double>>;  // (time, magnitude)

RealEclipse MakeEclipse(std::string name, Points points, double baseDay, double reference,
                        double referenceError) {
  std::sort(points.begin(), points.end());
  RealEclipse eclipse;
  eclipse.name = std::move(name);
  eclipse.time = {0.0};
  eclipse.mag = {0.0};
  for (const auto& [t, m] : points) {
    eclipse.time.push_back(t);
    eclipse.mag.push_back(m);
  }
  eclipse.baseDay = baseDay;
  eclipse.reference = reference;
  eclipse.referenceError = referenceError;
  return eclipse;
}

// A TESS light curve: BJD - 2400000 and normalised flux, as days since `baseDay` and magnitudes
// -2.5 log10(flux).
Points ReadFluxCurve(const std::filesystem::path& path, double baseDay) {
  Points points;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double bjd = 0.0, flux = 0.0;
    if (fields >> bjd >> flux && flux > 0.0) {
      points.emplace_back(bjd - baseDay, -2.5 * std::log10(flux));
    }
  }
  return points;
}

// An AAVSO extended-format file: DATE-OBS (UTC, "YYYY-MM-DD hh:mm:ss.sss") and MAG, as days
// since midnight UTC of `day` and magnitudes.
Points ReadAavso(const std::filesystem::path& path, std::chrono::year_month_day day) {
  Points points;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, date, mag;
    std::getline(fields, name, ',');
    std::getline(fields, date, ',');
    std::getline(fields, mag, ',');
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0.0;
    if (std::sscanf(date.c_str(), "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s) != 6) continue;
    const auto days = std::chrono::sys_days(std::chrono::year_month_day(
                          std::chrono::year(y), std::chrono::month(mo), std::chrono::day(d))) -
                      std::chrono::sys_days(day);
    points.emplace_back(days.count() + (h * 3600 + mi * 60 + s) / SecondsPerDay, std::stod(mag));
  }
  return points;
}

double Utc(int h, int m, int s) {
  return (h * 3600 + m * 60 + s) / SecondsPerDay;
}

// Kelvara's fixed-point text of `value` with `decimals` decimals, whatever the locale.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

double PhaseOf(double time, double epoch, double period) {
  const double cycles = (time - epoch) / period;
  double phase = cycles - std::floor(cycles);
  if (phase >= 1.0) phase = 0.0;
  return phase;
}

}  // namespace

const ReferenceMinimum* RealLightCurve::NearestReference(int eventType, double at) const {
  const ReferenceMinimum* nearest = nullptr;
  for (const ReferenceMinimum& r : references) {
    if (r.eventType != eventType || std::fabs(r.time - at) > period / 4.0) continue;
    if (nearest == nullptr || std::fabs(r.time - at) < std::fabs(nearest->time - at)) nearest = &r;
  }
  return nearest;
}

std::filesystem::path RealDataFolder() {
  const char* folder = std::getenv("KELVARA_REALDATA");
  if (folder != nullptr && *folder != '\0') return folder;
  return std::filesystem::path(KELVARA_SOURCE_DIR) / ".." / "shared" / "realdata";
}

std::vector<RealEclipse> LoadRealEclipses() {
  const std::filesystem::path folder = RealDataFolder();
  if (!std::filesystem::exists(folder / "README.md")) return {};
  using std::chrono::August;
  using std::chrono::July;
  using std::chrono::year;
  std::vector<RealEclipse> eclipses;
  // CM Dra, TESS 2-minute cadence: 58739.9291169 +- 0.0000125 BJD - 2400000 (Deeg 2021,
  // Galaxies 9, 1, Table 1).
  eclipses.push_back(MakeEclipse("CM Dra epoch 7024",
                                 ReadFluxCurve(folder / "CMDra7024.lc", 58739.0), 58739.0,
                                 0.9291169, 0.0000125));
  // V456 Cyg, ground-based: about 21:57:23 UTC +- 10 s (reflection method). The window is the
  // eclipse: the rows up to 22:52 UTC (the night runs on to 23:40 out of eclipse).
  {
    Points points =
        ReadAavso(folder / "V456_Cyg_2461251_2026-07-29_G.aavso.txt", year(2026) / July / 29);
    std::erase_if(points, [](const auto& p) { return p.first > Utc(22, 52, 0); });
    eclipses.push_back(
        MakeEclipse("V456 Cyg", std::move(points), 0.0, Utc(21, 57, 23), 10 / SecondsPerDay));
  }
  // V500 Peg, ground-based, rows not in time order, a 24-minute gap: about 22:14:01 UTC +- 9 s.
  eclipses.push_back(MakeEclipse(
      "V500 Peg",
      ReadAavso(folder / "V500_Peg_2461261_2026-08-08_G.aavso.txt", year(2026) / August / 8), 0.0,
      Utc(22, 14, 1), 9 / SecondsPerDay));
  return eclipses;
}

std::vector<RealEclipse> LoadHardRealEclipses() {
  const std::filesystem::path folder = RealDataFolder();
  if (!std::filesystem::exists(folder / "README.md")) return {};
  std::vector<RealEclipse> eclipses;
  // CM Dra epoch 7023: 58738.6607358 +- 0.0000191 (Deeg 2021, Figs. 3-4); the observations end
  // soon after the minimum.
  eclipses.push_back(MakeEclipse("CM Dra epoch 7023",
                                 ReadFluxCurve(folder / "CMDra7023.lc", 58738.0), 58738.0,
                                 0.6607358, 0.0000191));
  // The epoch-7024 eclipse with 7 points removed: the reference of epoch 7024.
  eclipses.push_back(MakeEclipse("CM Dra 7024 gappy",
                                 ReadFluxCurve(folder / "testirreg.lc", 58739.0), 58739.0,
                                 0.9291169, 0.0000125));
  return eclipses;
}

RealLightCurve LoadHd23642K2() {
  RealLightCurve curve;
  const std::filesystem::path path = RealDataFolder() / "HD23642_K2C4.dat";
  std::ifstream in(path);
  if (!in) return curve;
  curve.name = "HD 23642 (K2)";
  curve.observer = "K2";
  // Linear ephemeris (BJD_TDB): T0 = 2457119.52217 +- 0.00006, P = 2.4611357 +- 0.0000005 d,
  // circular orbit, so the secondary minimum lies at phase 0.5.
  curve.epoch = 57119.52217;
  curve.period = 2.4611357;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double bjd = 0.0, mag = 0.0, magError = 0.0, phase = 0.0;
    int flag = 0;
    if (!(fields >> bjd >> mag >> magError >> flag >> phase)) continue;
    if (flag == -1) continue;  // a bad point
    curve.time.push_back(bjd + 50000.0);
    curve.mag.push_back(mag);
  }
  if (curve.time.empty()) return curve;
  const double first = std::floor((curve.time.front() - curve.epoch) / curve.period) - 1.0;
  const double last = std::ceil((curve.time.back() - curve.epoch) / curve.period) + 1.0;
  for (double cycle = first; cycle <= last; cycle += 1.0) {
    // The error of the predicted time from those of T0 and P.
    const double error = std::sqrt(0.00006 * 0.00006 + cycle * 0.0000005 * cycle * 0.0000005);
    curve.references.push_back({1, curve.epoch + cycle * curve.period, error});
    curve.references.push_back({2, curve.epoch + (cycle + 0.5) * curve.period, error});
  }
  return curve;
}

RealLightCurve LoadEkComTess() {
  RealLightCurve curve;
  const std::filesystem::path path = RealDataFolder() / "EKCom_TESS_S49.txt";
  std::ifstream in(path);
  if (!in) return curve;
  curve.name = "EK Com (TESS)";
  curve.observer = "TESS";
  std::vector<double> flux;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double time = 0.0, f = 0.0, fluxError = 0.0;
    if (!(fields >> time >> f >> fluxError) || !(f > 0.0)) continue;
    curve.time.push_back(time + 0.5);  // BJD - 2400000.5 to BJD - 2400000
    flux.push_back(f);
  }
  if (flux.empty()) return curve;
  std::vector<double> sorted = flux;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (double f : flux) curve.mag.push_back(-2.5 * std::log10(f / median));
  // The minima of the model fit to the same data (BJD_TDB - 2400000), errors 7 to 14 s; 10 s is
  // taken for each.
  const double primaries[] = {59640.5156617, 59640.7823343, 59641.0489843, 59641.3156846,
                              59641.5823063, 59641.8490316, 59642.1156449, 59642.3822800,
                              59642.6490162, 59642.9157623};
  const double secondaries[] = {59640.6490754, 59640.9158703, 59641.1825319, 59641.4492120,
                                59641.7159002, 59641.9825975, 59642.2493532, 59642.5159861,
                                59642.7827779, 59643.0494451};
  const double error = 10.0 / SecondsPerDay;
  for (double t : primaries) curve.references.push_back({1, t, error});
  for (double t : secondaries) curve.references.push_back({2, t, error});
  // The ephemeris of the phases: the first and the last primary, nine cycles apart.
  curve.epoch = primaries[0];
  curve.period = (primaries[9] - primaries[0]) / 9.0;
  return curve;
}

std::string DataFileText(const RealLightCurve& curve) {
  std::string text = "Real light curve " + curve.name + ",,,,,,,,,,,,,,,\r\n";
  text +=
      "Night,Obs,MonthDay,Local time,JD,Comp,Check,Var,HJD,Orbit,Phase,V-C,C-K,SD C-K,mPhase,"
      "cPhase\r\n";
  int night = 0;
  for (std::size_t r = 0; r < curve.time.size(); ++r) {
    if (r == 0 || curve.time[r] - curve.time[r - 1] > 0.4) ++night;
    const double t = curve.time[r];
    const double phase = PhaseOf(t, curve.epoch, curve.period);
    const double orbit = std::floor((t - curve.epoch) / curve.period);
    text += std::to_string(night) + "," + curve.observer + ",,," + Fixed(2400000.0 + t, 6) +
            ",0,0," + Fixed(curve.mag[r], 6) + "," + Fixed(t, 6) + "," + Fixed(orbit, 0) + "," +
            Fixed(phase, 6) + "," + Fixed(curve.mag[r], 6) + ",0,0," +
            Fixed(std::floor(phase * 1000.0), 0) + "," + Fixed(std::floor(phase * 100.0), 0) +
            "\r\n";
  }
  return text;
}

}  // namespace kelvara::testsupport
