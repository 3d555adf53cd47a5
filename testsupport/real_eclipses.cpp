#include "testsupport/real_eclipses.h"

#include <algorithm>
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

}  // namespace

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

}  // namespace kelvara::testsupport
