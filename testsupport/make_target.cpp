// Writes a generated eclipsing binary as a mission's light-curve files, with its truth:
//   kelvara_make_target DIR [--mission tess|kepler|k2] [--sectors 14,15,41] [--cadence SECONDS]
//                       [--quarters N] [--short-cadence] [--seed N] [--name NAME]
//                       [--period DAYS] [--epoch BJD] [--spots AMPLITUDE] [--noise WHITE]
// makes DIR/NAME-s0014.fits ... (TESS, one file a sector; Kepler NAME-q01.fits ..., one a quarter
// of 93 days; K2 NAME-c04.fits) and DIR/NAME-truth.csv (every eclipse's time of minimum, type,
// cycle and coverage; testsupport/mission_fits_files.h), and prints the files' names and the
// --ephemeris of the star to standard output. The defaults: TESS sectors 1,2,3 at 120 s, seed 1,
// the generator's default star (P = 2.4611357 d), spots of 0.4 per cent, white noise of 1 part in
// a thousand. The same arguments always write the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/decimal_text.h"
#include "format/number_from_text.h"
#include "testsupport/binary_light_curve.h"
#include "testsupport/mission_fits_files.h"

namespace {

using namespace kelvara::testsupport;

// The message goes to standard error because standard output carries the list of files; main
// returns the 2 as its exit code.
int Usage() {
  std::fprintf(stderr,
               "usage: kelvara_make_target DIR [--mission tess|kepler|k2] [--sectors LIST] "
               "[--cadence SECONDS] [--quarters N] [--short-cadence] [--seed N] [--name NAME] "
               "[--period DAYS] [--epoch BJD] [--spots AMPLITUDE] [--noise WHITE]\n");
  return 2;
}

// The settings of one call. `sectors` and `cadenceSeconds` matter only for TESS, `quarters` only
// for Kepler, and `shortCadence` for Kepler and K2; SamplingOf ignores the others without a
// message.
struct Request {
  std::filesystem::path directory;
  Mission mission = Mission::Tess;
  std::vector<int> sectors = {1, 2, 3};
  double cadenceSeconds = 120.0;
  int quarters = 1;
  bool shortCadence = false;
  std::uint64_t seed = 1;
  std::string name = "target";
  BinaryStar star;
  Variability variability;
};

// Takes one number off the front of the list at each turn: "14,15,41" gives 14, 15 and 41. An
// empty list is refused, so a list that is returned has a first element, which main relies on.
std::optional<std::vector<int>> Numbers(std::string_view list) {
  std::vector<int> numbers;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::optional<double> number = kelvara::WholeNumber(list.substr(0, comma));
    // The range is checked before the cast, since converting a double too large for int is
    // undefined. Comparing with the cast value then refuses fractions such as 14.5.
    if (!number || *number < 0 || *number > 1e6 || *number != static_cast<int>(*number)) {
      return std::nullopt;
    }
    numbers.push_back(static_cast<int>(*number));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  if (numbers.empty()) return std::nullopt;
  return numbers;
}

std::optional<Request> ReadRequest(int argc, char* argv[]) {
  // The directory must come first; an option in its place is refused, not taken as a directory's
  // name.
  if (argc < 2 || argv[1][0] == '-') return std::nullopt;
  Request request;
  request.directory = argv[1];
  // Set before the options are read, so that --spots and --noise replace them. No option changes
  // the evolution time.
  request.variability.spots.amplitude = 0.004;
  request.variability.spots.evolutionTime = 20.0;
  request.variability.noise.white = 0.001;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    // The one option without a value, so it is handled before the next argument is taken as one.
    if (option == "--short-cadence") {
      request.shortCadence = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    // Tried on every value, but a failure matters only further down: missions, sector lists and
    // names need not be numbers.
    const std::optional<double> number = kelvara::WholeNumber(value);
    if (option == "--mission") {
      if (value == "tess")
        request.mission = Mission::Tess;
      else if (value == "kepler")
        request.mission = Mission::Kepler;
      else if (value == "k2")
        request.mission = Mission::K2;
      else
        return std::nullopt;
    } else if (option == "--sectors") {
      const std::optional<std::vector<int>> sectors = Numbers(value);
      if (!sectors) return std::nullopt;
      request.sectors = *sectors;
    } else if (option == "--name" && !value.empty()) {
      request.name = value;
    } else if (!number) {
      // The branches for text options must stay above this one and the numeric ones below it,
      // where *number is read without another check. An empty --name also ends in a refusal, as no
      // later branch accepts that option.
      return std::nullopt;
    } else if (option == "--cadence" && *number > 0) {
      request.cadenceSeconds = *number;
    } else if (option == "--quarters" && *number >= 1 && *number <= 17) {
      request.quarters = static_cast<int>(*number);
    } else if (option == "--seed" && *number >= 0) {
      request.seed = static_cast<std::uint64_t>(*number);
    } else if (option == "--period" && *number > 0) {
      request.star.period = *number;
    } else if (option == "--epoch") {
      request.star.epoch = *number;
    } else if (option == "--spots" && *number >= 0) {
      request.variability.spots.amplitude = *number;
    } else if (option == "--noise" && *number >= 0) {
      request.variability.noise.white = *number;
    } else {
      return std::nullopt;
    }
  }
  return request;
}

Sampling SamplingOf(const Request& request) {
  if (request.mission == Mission::Tess) {
    TessObserving observing;
    observing.sectors = request.sectors;
    observing.cadenceSeconds = request.cadenceSeconds;
    observing.seed = request.seed;
    return TessSampling(observing);
  }
  KeplerObserving observing;
  observing.k2 = request.mission == Mission::K2;
  // Kepler's span is one day short of its whole quarters: 92 days for one, 371 for four. K2 has a
  // fixed span, whatever --quarters says.
  observing.days = observing.k2 ? 80.0 : 93.0 * request.quarters - 1.0;
  observing.shortCadence = request.shortCadence;
  observing.seed = request.seed;
  return KeplerSampling(observing);
}

// "-s0014", "-q01", "-c04".
std::string SegmentSuffix(Mission mission, int segment) {
  char text[16];
  // The numbers are padded with zeros to a least width, not cut to it. Numbers allows sectors up
  // to 1000000, and "-s1000000" still fits the buffer.
  std::snprintf(text, sizeof text,
                mission == Mission::Tess     ? "-s%04d"
                : mission == Mission::Kepler ? "-q%02d"
                                             : "-c%02d",
                segment);
  return text;
}

}  // namespace

// Exit codes: 2 for arguments that cannot be used, 1 for a directory or file that cannot be
// written, 0 when done.
int main(int argc, char* argv[]) {
  const std::optional<Request> request = ReadRequest(argc, argv);
  if (!request) return Usage();
  std::error_code error;
  // A directory that already exists is no error, so a second call can write into the same one.
  std::filesystem::create_directories(request->directory, error);
  if (error) {
    std::fprintf(stderr, "kelvara_make_target: %s: %s\n", request->directory.c_str(),
                 error.message().c_str());
    return 1;
  }
  const BinaryModel model(request->star);
  const BinaryLightCurve curve =
      MakeBinaryLightCurve(model, request->variability, SamplingOf(*request), request->seed);
  // An empty curve is answered like a wrong argument, before any file is planned or written.
  if (curve.size() == 0) return Usage();
  // The first sector as listed, not the lowest: "15,14" starts from 15. For K2 the 4 goes with the
  // campaign 4 position set below.
  const int firstSegment = request->mission == Mission::Tess ? request->sectors.front()
                           : request->mission == Mission::K2 ? 4
                                                             : 1;
  MissionTarget target;
  target.mission = request->mission;
  target.object = request->name;
  target.raDegrees = 56.84;  // the Pleiades: in the K2 campaign 4 field, and TESS's sky
  target.decDegrees = 24.11;
  for (MissionFile& file : PlanMissionFiles(curve, request->mission, firstSegment)) {
    // The path is put together here because the plan is made without the directory or the star's
    // name.
    file.path = request->directory /
                (request->name + SegmentSuffix(request->mission, file.segment) + ".fits");
    std::string problem;
    // The first failure ends the program: files already written stay and have been printed, but
    // the truth file is not made.
    if (!WriteMissionFile(file, curve, target, problem)) {
      std::fprintf(stderr, "kelvara_make_target: %s\n", problem.c_str());
      return 1;
    }
    std::printf("%s\n", file.path.c_str());
  }
  const std::filesystem::path truth = request->directory / (request->name + "-truth.csv");
  // Binary mode keeps line ends the same on every platform. The unnamed stream closes at the end
  // of this statement, before the file's name is printed.
  std::ofstream(truth, std::ios::binary) << TruthCsv(model, curve);
  std::printf("%s\n--ephemeris %s,%s\n", truth.c_str(),
              kelvara::ShortestNumberText(request->star.epoch).c_str(),
              kelvara::ShortestNumberText(request->star.period).c_str());
  return 0;
}
