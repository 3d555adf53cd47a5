#include "oc/list_ephemeris.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "format/decimal_text.h"
#include "oc/oc_analysis.h"

namespace kelvara {
namespace {

// Minima of one type closer than this are one minimum timed twice.
constexpr double SameMinimumDays = 0.02;
// The farthest a counted minimum may lie from its cycle, and the most its times may scatter about
// the count's ephemeris (rms), in cycles.
constexpr double CountTolerance = 0.2;
constexpr double CloseScatter = 0.06;

struct Timed {
  double time;
  double offset;  // 0 for a primary minimum, 0.5 for a secondary
};

// A count of the cycles: the period it ends with and the scatter of the times about it.
struct Count {
  double period = 0.0;
  double rms = 0.0;  // days
};

// Counts the cycles of `minima` (sorted by time) from the first with the starting period; nothing
// when one minimum falls too far from any cycle. After each minimum the period is fitted anew
// (unweighted least squares of the times, from the first, on the cycles: running sums).
std::optional<Count> CountCycles(const std::vector<Timed>& minima, double startPeriod) {
  const double origin = minima.front().time;
  double epoch = -startPeriod * minima.front().offset;  // relative to the first minimum's time
  double period = startPeriod;
  double n = 1.0, sc = minima.front().offset, st = 0.0, scc = sc * sc, sct = 0.0;
  std::vector<double> cycles = {minima.front().offset};
  for (std::size_t i = 1; i < minima.size(); ++i) {
    const double time = minima[i].time - origin;
    const double position = (time - epoch) / period - minima[i].offset;
    const double whole = std::nearbyint(position);
    if (!(std::fabs(position - whole) <= CountTolerance)) return std::nullopt;
    const double cycle = whole + minima[i].offset;
    cycles.push_back(cycle);
    n += 1.0;
    sc += cycle;
    st += time;
    scc += cycle * cycle;
    sct += cycle * time;
    const double sxx = scc - sc * sc / n;
    const double sxy = sct - sc * st / n;
    if (sxx > 0.0 && sxy / sxx > 0.0) {
      period = sxy / sxx;
      epoch = (st - period * sc) / n;
    }
  }
  double squares = 0.0;
  for (std::size_t i = 0; i < minima.size(); ++i) {
    const double residual = minima[i].time - origin - (epoch + period * cycles[i]);
    squares += residual * residual;
  }
  return Count{period, std::sqrt(squares / n)};
}

// The divisors k tried: a shortest spacing of more cycles leaves the count to the user.
constexpr int MostDivisor = 1000;

}  // namespace

std::optional<ListEphemeris> EphemerisFromSpacing(std::span<const TimedMinimum> given) {
  std::vector<Timed> minima;
  std::vector<double> primaries, secondaries;
  for (const TimedMinimum& m : given) {
    if (!std::isfinite(m.time)) continue;
    const bool primary = m.type == MinimumType::Primary;
    minima.push_back({m.time, primary ? 0.0 : 0.5});
    (primary ? primaries : secondaries).push_back(m.time);
  }
  std::sort(minima.begin(), minima.end(),
            [](const Timed& a, const Timed& b) { return a.time < b.time; });
  // The shortest spacing of one type, minima timed twice left aside.
  const auto shortest = [](std::vector<double> times) {
    std::sort(times.begin(), times.end());
    double best = INFINITY;
    for (std::size_t i = 1; i < times.size(); ++i) {
      const double spacing = times[i] - times[i - 1];
      if (spacing >= SameMinimumDays) best = std::min(best, spacing);
    }
    return best;
  };
  const double spacing = shortest(primaries.size() >= 2 ? primaries : secondaries);
  if (!std::isfinite(spacing)) return std::nullopt;
  // Minima timed twice count once, at the first time.
  std::vector<Timed> distinct;
  for (const Timed& m : minima) {
    const bool repeat = std::any_of(distinct.begin(), distinct.end(), [&](const Timed& d) {
      return d.offset == m.offset && m.time - d.time < SameMinimumDays;
    });
    if (!repeat) distinct.push_back(m);
  }
  // The least divisor whose count holds with the times close to their cycles: a false period
  // that a sparse list meets within the tolerance by chance leaves the times scattered over its
  // cycles (some 0.12 cycles rms for a count within 0.2), the true one that of the O - C.
  for (int k = 1; k <= MostDivisor && spacing / k >= SameMinimumDays; ++k) {
    const std::optional<Count> count = CountCycles(distinct, spacing / k);
    if (!count || !(count->rms <= CloseScatter * count->period)) continue;
    ListEphemeris found;
    const Timed& first = distinct.front();
    found.ephemeris.epoch = FullJulianDate(first.time - count->period * first.offset);
    found.ephemeris.period = count->period;
    for (const TimedMinimum& m : given) {
      if (m.time == first.time) {
        found.ephemeris.standard = m.standard;
        break;
      }
    }
    return found;
  }
  return std::nullopt;
}

std::string ListEphemerisNote(const ListEphemeris& found, const std::string& howToGiveOne) {
  return "the cycles are counted from the list's first minimum, epoch " +
         FullJulianDateShortestText(ReducedJulianDate(found.ephemeris.epoch)) +
         ", with a period of " + ShortestNumberText(found.ephemeris.period) +
         " d from the minima's spacing (" + howToGiveOne + " to count them otherwise)";
}

std::string ListEphemerisProblem(const std::string& howToGiveOne) {
  return "the minima do not fall on one period that their spacing gives, or too few are of one "
         "type to find it: " +
         howToGiveOne + " to count their cycles";
}

}  // namespace kelvara
