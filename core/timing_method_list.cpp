// The list of timing methods (core/timing_methods.h), apart from the header that every unit
// of the core includes, since a method's entry may name calls of its own core unit
// (core/model_method.h) that include the program state.
#include "core/timing_methods.h"

#include <array>
#include <string>

#include "core/model_method.h"
#include "methods/fourier_fit.h"
#include "methods/kwee_van_woerden.h"
#include "methods/sliding_integrations.h"

namespace kelvara {
namespace {

WindowTiming TimeByKwee(const MethodWindow& window, const MessageSink&,
                        const WindowTimingOptions&) {
  return {KweeVanWoerdenTime(window.time, window.mag)};
}

WindowTiming TimeByFourierFit(const MethodWindow& window, const MessageSink& report,
                              const WindowTimingOptions& limits) {
  const FourierFitResult fit = FourierFitTime(
      window.time, window.mag,
      FourierFitOptions{
          .report = report, .everyRow = limits.everyRow, .fastHarmonics = limits.fastHarmonics});
  return {fit, fit.parameters};
}

// Sliding integrations thin a window of more than 1000 rows evenly to 1000 that span it whole
// (methods/sliding_integrations.h), for every window: what it integrates over keeps its shape.
WindowTiming TimeBySlidingIntegrations(const MethodWindow& window, const MessageSink&,
                                       const WindowTimingOptions& limits) {
  return {SlidingIntegrationsTime(window.time, window.mag, limits.runningSums)};
}

// A Fourier fit evaluates the model and its derivatives at every row in each of its passes: a
// row costs it about twenty times what it costs the other two (measured on windows of about 120
// rows: some 150 microseconds a fit, 8 a Kwee and van Woerden, 4 a sliding integration). The
// model method's nonlinear fit of its profile averaged over each exposure costs some 600
// microseconds on a window of a hundred rows (bench/profile_bench.cpp), eighty times a Kwee
// and van Woerden. It is run only when asked for: it brings its own libraries (Ceres Solver),
// and a data file's default run keeps the classic three methods' report as it was.
constexpr std::array<TimingMethodEntry, TimingMethodCount> List = {{
    {.method = Kwee,
     .key = "kwee",
     .name = "Kwee",
     .plotLetter = "K",
     .colour = {0, 90, 210},
     .inResultsFile = true,
     .time = TimeByKwee},
    {.method = Fourier,
     .key = "fourier",
     .name = "Fourier",
     .plotLetter = "F",
     .colour = {200, 30, 30},
     .inResultsFile = true,
     .rowCost = 20,
     .time = TimeByFourierFit},
    {.method = SI,
     .key = "si",
     .name = "SI",
     .plotLetter = "SI",
     .colour = {0, 140, 60},
     .inResultsFile = true,
     .errorInDays = false,
     .time = TimeBySlidingIntegrations},
    {.method = Model,
     .key = "model",
     .name = "Model",
     .plotLetter = "M",
     .colour = {130, 60, 170},
     .rowCost = 80,
     .time = TimeByModel,
     .runsByDefault = false,
     .ownBootstrap = BootstrapByModel,
     .jointPass = FitSharedModelShapes},
}};

// Each entry stands at its method's number, so that MethodEntry is an index. (That each has its
// call is a test's: the address of a function of another unit is no constant for the
// sanitizers' builds.)
constexpr bool InNumberOrder() {
  for (std::size_t i = 0; i < List.size(); ++i) {
    if (List[i].method != static_cast<int>(i) + 1) return false;
  }
  return true;
}
static_assert(InNumberOrder(), "the list's entries stand in the order of their numbers");

}  // namespace

std::span<const TimingMethodEntry> TimingMethods() {
  return List;
}

const TimingMethodEntry& MethodEntry(TimingMethod method) {
  return List.at(static_cast<std::size_t>(method) - 1);
}

std::string_view TimingMethodKey(TimingMethod method) {
  return MethodEntry(method).key;
}

std::optional<TimingMethod> TimingMethodFromKey(std::string_view key) {
  for (const TimingMethodEntry& entry : List) {
    if (entry.key == key) return entry.method;
  }
  return std::nullopt;
}

std::string TimingMethodKeys() {
  std::string keys;
  for (const TimingMethodEntry& entry : List) {
    if (!keys.empty()) keys += ", ";
    keys += entry.key;
  }
  return keys;
}

std::array<bool, TimingMethodCount + 1> DefaultMethods() {
  std::array<bool, TimingMethodCount + 1> methods{};
  for (const TimingMethodEntry& entry : List) methods[entry.method] = entry.runsByDefault;
  return methods;
}

}  // namespace kelvara
