#include "oc/list_ephemeris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kelvara {
namespace {

constexpr double Period = 0.8123456;
constexpr double Epoch = 55000.3127;  // reduced

// Minima at the given cycles (whole: primary, + 0.5: secondary) of the true ephemeris, with an
// O - C of `amplitude` sin(2 pi E / 400) (a light-time wave) and timed twice where asked.
std::vector<TimedMinimum> MinimaAt(const std::vector<double>& cycles, double amplitude = 0.0) {
  std::vector<TimedMinimum> minima;
  for (const double cycle : cycles) {
    TimedMinimum m;
    m.time = Epoch + Period * cycle + amplitude * std::sin(2.0 * std::numbers::pi * cycle / 400.0);
    m.type = cycle == std::floor(cycle) ? MinimumType::Primary : MinimumType::Secondary;
    minima.push_back(m);
  }
  return minima;
}

// Lists of ten minima or so: a list of a handful spread over thousands of cycles can fit a false
// period by chance (its refitted period absorbing the far minima), as no count can tell.
TEST(ListEphemeris, CountsTheCyclesOfSpacedAndDisturbedLists) {
  const struct {
    const char* what;
    std::vector<double> cycles;
    double amplitude;
  } cases[] = {
      {"consecutive cycles", {0, 1, 2, 5, 9, 30, 200, 1000}, 0.0},
      {"no two minima one cycle apart", {0, 3, 8, 15, 28, 101, 1505, 4007}, 0.0},
      {"a light-time wave of 0.02 d", {0, 2, 7, 50, 120, 333, 800, 1600, 2400}, 0.02},
      {"secondary minima, the primaries 11 cycles apart",
       {0.5, 1, 4.5, 12, 23, 37.5, 51, 300.5, 302, 777, 2000},
       0.0},
      {"timed twice", {0, 0, 1, 7, 7, 90, 400}, 0.0},
      {"a secondary first", {10.5, 11.5, 13, 20, 27, 41.5, 62, 700, 701.5, 1300}, 0.0},
  };
  for (const auto& c : cases) {
    const std::vector<TimedMinimum> minima = MinimaAt(c.cycles, c.amplitude);
    const std::optional<ListEphemeris> found = EphemerisFromSpacing(minima);
    ASSERT_TRUE(found) << c.what;
    EXPECT_NEAR(found->ephemeris.period, Period, c.amplitude > 0.0 ? 1e-5 : 1e-9) << c.what;
    // The first minimum (a primary, or a secondary half a period after the epoch) is the epoch.
    const TimedMinimum& first = minima.front();
    const double epoch = first.time - (first.type == MinimumType::Secondary ? 0.5 * Period : 0.0);
    EXPECT_NEAR(found->ephemeris.epoch, FullJulianDate(epoch), 1e-6) << c.what;
    for (const TimedMinimum& m : minima) {
      const std::optional<CycleAndOc> at = CycleAndOcOf(found->ephemeris, m.time, m.type);
      ASSERT_TRUE(at) << c.what;
      const double truth = std::round((m.time - epoch) / Period * 2.0) / 2.0;
      EXPECT_EQ(at->cycle, truth) << c.what << " at " << m.time;
    }
  }
}

TEST(ListEphemeris, ListsThatCannotBeCounted) {
  // One minimum of a type; two minima too close to be two (30 minutes); minima that no period
  // their spacing gives can hold (a spacing of 1000.3 periods is no whole number of 0.02 d).
  EXPECT_FALSE(EphemerisFromSpacing(MinimaAt({0})));
  EXPECT_FALSE(EphemerisFromSpacing(MinimaAt({0.5, 3})));
  std::vector<TimedMinimum> close = MinimaAt({0, 0});
  close[1].time += 0.01;
  EXPECT_FALSE(EphemerisFromSpacing(close));
  const std::string note = ListEphemerisNote(*EphemerisFromSpacing(MinimaAt({0, 1})), "give X");
  EXPECT_EQ(note.rfind("the cycles are counted from the list's first minimum, epoch 2455000.3127, "
                       "with a period of 0.8123456",
                       0),
            0u)
      << note;
  EXPECT_TRUE(note.ends_with(" d from the minima's spacing (give X to count them otherwise)"));
}

}  // namespace
}  // namespace kelvara
