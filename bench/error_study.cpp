// Measurements behind the bootstrap errors and the flags (not a test): the real light curves of
// the shared data folder against their reference times, and generated minima against their true
// times. See the README's bootstrap section for the figures.
//
//   kelvara_error_study --write-data DIR   the long real light curves as Kelvara data files
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/bootstrap_run.h"
#include "core/data_file_reader.h"
#include "core/event_flags.h"
#include "core/run_driver.h"

#include "testsupport/real_eclipses.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

int WriteData(const std::string& directory) {
  for (const testsupport::RealLightCurve& curve :
       {testsupport::LoadHd23642K2(), testsupport::LoadEkComTess()}) {
    if (curve.name.empty()) return 1;
    const std::string name = directory + "/" + curve.observer + ".csv";
    testsupport::WriteTextFile(name, testsupport::DataFileText(curve));
    std::printf("%s: %zu rows, %s\n", curve.name.c_str(), curve.time.size(), name.c_str());
  }
  return 0;
}

constexpr double SecondsPerDay = 86400.0;
const char* const MethodNames[] = {"", "kwee", "fourier", "si"};

void Ignore(const Message&) {}

// Every event and method of a long curve run as a user runs it (default phase windows), against
// its reference minimum.
void RealCurve(const testsupport::RealLightCurve& curve) {
  testsupport::TemporaryDirectory directory;
  const std::string name = directory.File("curve.csv");
  testsupport::WriteTextFile(name, testsupport::DataFileText(curve));
  auto state = std::make_unique<ProgramState>();
  if (!ReadDataFile(*state, name, Ignore)) return;
  RunAll(*state, DefaultPhaseWindows(), Selection{}, Ignore);
  ComputeBootstrapErrors(*state);
  for (int e = 1; e <= 2; ++e) {
    for (int n = 1; n <= state->windows.windowCount[e]; ++n) {
      const int f = state->windows.firstRow[e][n], l = state->windows.lastRow[e][n];
      const double middle = (state->observations.hjd[f] + state->observations.hjd[l]) / 2.0;
      const testsupport::ReferenceMinimum* reference = curve.NearestReference(e, middle);
      if (reference == nullptr) continue;
      const EventDetails& d = state->eventDetails[e][n];
      const double cycle = std::nearbyint((reference->time - curve.epoch) / curve.period * 2.0) / 2.0;
      for (TimingMethod m : {Kwee, Fourier, SI}) {
        const double offset = state->results.time[m][e][n] - reference->time;
        const double b = d.haveBootstrapError[m] ? d.bootstrapError[m] : std::nan("");
        const double z = offset / std::sqrt(b * b + reference->error * reference->error);
        std::printf("%-14s %d %7.1f %3d %-8s %+9.1f s  b %8.1f s  z %+7.2f  noise %.5f  %s\n",
                    curve.name.c_str(), e, cycle, l - f + 1, MethodNames[m],
                    offset * SecondsPerDay, b * SecondsPerDay, z, d.noise,
                    EventFlagsText(EventFlagsOf(*state, e, n, m)).c_str());
      }
    }
  }
}

int Real() {
  for (const testsupport::RealLightCurve& curve :
       {testsupport::LoadHd23642K2(), testsupport::LoadEkComTess()}) {
    if (curve.name.empty()) return 1;
    RealCurve(curve);
  }
  return 0;
}

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) return kelvara::WriteData(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--real") == 0) return kelvara::Real();
  std::fprintf(stderr, "usage: kelvara_error_study --write-data DIR\n");
  return 2;
}
