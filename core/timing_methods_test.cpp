#include "core/timing_methods.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/model_method.h"
#include "core/program_state.h"
#include "core/timed_events.h"
#include "methods/eclipse_profile_fit.h"
#include "methods/fourier_fit.h"
#include "methods/kwee_van_woerden.h"
#include "methods/profile_entries.h"
#include "methods/sliding_integrations.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

TEST(TimingMethods, OneEntryPerNumberWithAKeyThatReadsBack) {
  ASSERT_EQ(TimingMethods().size(), static_cast<std::size_t>(TimingMethodCount));
  std::set<std::string_view> keys;
  int number = 0;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    EXPECT_EQ(entry.method, ++number);
    EXPECT_EQ(&MethodEntry(entry.method), &entry);
    EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
    EXPECT_EQ(TimingMethodFromKey(entry.key), entry.method);
    EXPECT_FALSE(entry.name.empty());
    EXPECT_FALSE(entry.plotLetter.empty());
    EXPECT_GE(entry.rowCost, 1);
    EXPECT_NE(entry.time, nullptr) << entry.key;
  }
  EXPECT_FALSE(TimingMethodFromKey("SI"));  // keys are lower case, as users type them
  EXPECT_FALSE(TimingMethodFromKey(""));
}

// The classic three, whose keys the report, the lists and --methods have always used and whose
// names the results file's header carries.
TEST(TimingMethods, TheClassicThreeKeepTheirKeysNamesAndOrder) {
  EXPECT_EQ(TimingMethodKey(Kwee), "kwee");
  EXPECT_EQ(TimingMethodKey(Fourier), "fourier");
  EXPECT_EQ(TimingMethodKey(SI), "si");
  EXPECT_EQ(MethodEntry(Kwee).name, "Kwee");
  EXPECT_EQ(MethodEntry(Fourier).name, "Fourier");
  EXPECT_EQ(MethodEntry(SI).name, "SI");
  EXPECT_TRUE(TimingMethodKeys().starts_with("kwee, fourier, si"));
  EXPECT_FALSE(MethodEntry(SI).errorInDays);  // magnitude times day
  EXPECT_GT(MethodEntry(Fourier).rowCost, MethodEntry(Kwee).rowCost);
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The list's calls are the methods themselves: the same bits as calling them directly.
TEST(TimingMethods, EachEntryTimesAWindowAsItsMethodDoes) {
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(60, 0.004, 7);
  const MessageSink ignore = [](const Message&) {};
  const TimingResult kwee = KweeVanWoerdenTime(w.timeRows(), w.magRows());
  const FourierFitResult fourier = FourierFitTime(w.timeRows(), w.magRows(), {ignore});
  const TimingResult si = SlidingIntegrationsTime(w.timeRows(), w.magRows());
  const MethodWindow window{w.timeRows(), w.magRows()};
  const WindowTiming listKwee = MethodEntry(Kwee).time(window, ignore, {});
  const WindowTiming listFourier = MethodEntry(Fourier).time(window, ignore, {});
  const WindowTiming listSi = MethodEntry(SI).time(window, ignore, {});
  EXPECT_TRUE(SameBits(listKwee.result.time, kwee.time));
  EXPECT_TRUE(SameBits(listKwee.result.error, kwee.error));
  EXPECT_TRUE(SameBits(listFourier.result.time, fourier.time));
  EXPECT_TRUE(SameBits(listFourier.result.error, fourier.error));
  EXPECT_EQ(listFourier.fourierParameters, fourier.parameters);
  EXPECT_TRUE(SameBits(listSi.result.time, si.time));
  EXPECT_TRUE(SameBits(listSi.result.error, si.error));
}

// The model method: the profile fit with the window's exposure, through the program's table of
// the fits; a program without them gets a fallback, never a time.
TEST(TimingMethods, TheModelEntryFitsTheProfileWithTheWindowsExposure) {
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(60, 0.004, 7);
  const MessageSink ignore = [](const Message&) {};
  const double exposure = 120.0 / 86400.0;
  ProfileFitOptions options;
  options.exposure = exposure;
  const TimingResult direct = EclipseProfileTime(w.timeRows(), w.magRows(), options);
  const MethodWindow window{w.timeRows(), w.magRows(), exposure};
  const WindowTiming listModel =
      MethodEntry(Model).time(window, ignore, {.profile = &LinkedProfileEntries()});
  EXPECT_FALSE(listModel.result.fellBack);
  EXPECT_TRUE(SameBits(listModel.result.time, direct.time));
  EXPECT_TRUE(SameBits(listModel.result.error, direct.error));
  EXPECT_NEAR(listModel.result.time, w.trueMinimum, 0.001);
  // Its curve, for the plots: the fit's centre at the window's own times.
  EXPECT_TRUE(listModel.profileCurve.fitted);
  EXPECT_TRUE(SameBits(listModel.profileCurve.values[ProfileCentre], direct.time));
  EXPECT_TRUE(MethodEntry(Model).time(window, ignore, {}).result.fellBack);
  EXPECT_FALSE(MethodEntry(Model).inResultsFile);
  EXPECT_FALSE(MethodEntry(Model).runsByDefault);
  EXPECT_NE(MethodEntry(Model).ownBootstrap, nullptr);
}

// The model method's shape: shared by default from an exposure of five minutes and three
// windows on (10- and 30-minute cadences), each window's own below; as asked otherwise.
TEST(ModelMethod, SharesTheShapeByExposureUnlessTold) {
  struct Case {
    ProfileShapeChoice choice;
    double exposureSeconds;
    int windows;
    bool shares;
  };
  const Case cases[] = {
      {ProfileShapeChoice::Automatic, 1765.5, 28, true},  // Kepler long cadence
      {ProfileShapeChoice::Automatic, 475.0, 20, true},   // a TESS 600-s image's light
      {ProfileShapeChoice::Automatic, 120.0, 20, false},  // TESS 2 minutes
      {ProfileShapeChoice::Automatic, 0.0, 20, false},    // a data file's instantaneous rows
      {ProfileShapeChoice::Automatic, 1800.0, 2, false},  // too few eclipses to share
      {ProfileShapeChoice::Shared, 0.0, 2, true},
      {ProfileShapeChoice::Shared, 1800.0, 1, false},
      {ProfileShapeChoice::Each, 1800.0, 50, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SharesShape(c.choice, c.exposureSeconds / 86400.0, c.windows), c.shares)
        << c.exposureSeconds << " s, " << c.windows << " windows";
  }
}

TEST(Selection, EveryMethodOfTheListCanBeChosenAndClearedByItsNumber) {
  Selection selection;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    EXPECT_EQ(selection.RunsMethod(entry.method), entry.runsByDefault) << entry.key;
  }
  selection.SetEveryMethod(false);
  EXPECT_FALSE(selection.RunsAnyMethod());
  EXPECT_FALSE(selection.kwee || selection.fourier || selection.slidingIntegrations);
  selection.SetMethod(Fourier, true);
  EXPECT_TRUE(selection.fourier);  // the window's check box and the designated field agree
  EXPECT_TRUE(selection.RunsAnyMethod());
  EXPECT_FALSE(selection.RunsMethod(static_cast<TimingMethod>(0)));  // no method, never read
  EXPECT_FALSE(selection.RunsMethod(TimingMethodEnd));
  selection.SetMethod(TimingMethodEnd, true);  // ignored, and no write past the array
  EXPECT_FALSE(selection.RunsMethod(TimingMethodEnd));
  selection.SetEveryMethod(true);
  for (const TimingMethodEntry& entry : TimingMethods())
    EXPECT_TRUE(selection.RunsMethod(entry.method));

  const Selection both =
      BothSelections(Selection{.secondary = false, .kwee = false}, Selection{.fourier = false});
  EXPECT_TRUE(both.primary);
  EXPECT_FALSE(both.secondary);
  EXPECT_FALSE(both.RunsMethod(Kwee));
  EXPECT_FALSE(both.RunsMethod(Fourier));
  EXPECT_TRUE(both.RunsMethod(SI));
}

// The one loop over the timed events: EventType 1's windows, then EventType 2's, of the selected
// EventTypes only, and no more than the identification texts hold.
TEST(ForEachTimedEvent, ResultsFileOrderSelectedEventTypesAtMostMaxIdentifiedWindows) {
  auto state = std::make_unique<ProgramState>();
  state->windows.windowCount[1] = 2;
  state->windows.windowCount[2] = MaxIdentifiedWindows + 5;
  state->windows.windowCount[3] = 4;  // a maximum: detected, never timed
  std::vector<std::pair<int, int>> visited;
  ForEachTimedEvent(*state, Selection{}, [&](int e, int n) { visited.emplace_back(e, n); });
  ASSERT_EQ(visited.size(), 2u + MaxIdentifiedWindows);
  EXPECT_EQ(visited[0], std::pair(1, 1));
  EXPECT_EQ(visited[1], std::pair(1, 2));
  EXPECT_EQ(visited[2], std::pair(2, 1));
  EXPECT_EQ(visited.back(), std::pair(2, MaxIdentifiedWindows));

  visited.clear();
  ForEachTimedEvent(*state, Selection{.primary = false},
                    [&](int e, int n) { visited.emplace_back(e, n); });
  EXPECT_EQ(visited.size(), static_cast<std::size_t>(MaxIdentifiedWindows));
  EXPECT_EQ(visited.front(), std::pair(2, 1));

  visited.clear();
  ForEachEventOfTheLastRun(*state, [&](int e, int n) { visited.emplace_back(e, n); });
  EXPECT_TRUE(visited.empty()) << "no run, no events";
  state->haveRun = state->haveSolution = true;
  state->lastRunSelection = Selection{.secondary = false};
  ForEachEventOfTheLastRun(*state, [&](int e, int n) { visited.emplace_back(e, n); });
  EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}}));
}

TEST(ForEachMethodRun, TheListsOrderAndOnlyTheMethodsRun) {
  std::vector<TimingMethod> visited;
  ForEachMethodRun(Selection{.fourier = false}, [&](TimingMethod m) { visited.push_back(m); });
  ASSERT_GE(visited.size(), 2u);
  EXPECT_EQ(visited[0], Kwee);
  EXPECT_EQ(visited[1], SI);
}

}  // namespace
}  // namespace kelvara
