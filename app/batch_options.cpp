/*
 * Turns the words of a kelvara-batch command line into a BatchCommandLine, and builds the help
 * text from the same table that drives the parsing. ParseBatchArguments looks each option up with
 * FindBatchOption, then either stores an output's path through the member pointer in its row or
 * calls the row's Apply function, which checks one value and writes it into the line. Checks that
 * compare options with each other wait until the last word is read, so the options may come in any
 * order. A refusal comes back as a text in `problem`, and the first one ends the parse.
 */
#include "app/batch_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "core/ephemeris_windows.h"
#include "core/local_baseline.h"
#include "core/timing_methods.h"
#include "format/decimal_text.h"
#include "format/number_from_text.h"
#include "import/light_curve_formats.h"
#include "import/sky_coordinates.h"
#include "oc/oc_analysis.h"

namespace kelvara {
namespace {

// Splits "a,b,c" at its commas; an empty text gives no items.
std::vector<std::string> CommaItems(const std::string& list) {
  // Neighbouring or trailing commas give empty items: "1," becomes "1" and "". The callers look
  // each item up, so such a list is refused rather than shortened silently.
  std::vector<std::string> items;
  if (list.empty()) return items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // At the last item `comma` is npos, and npos - start is still larger than what is left, so
    // substr stops at the end of the text. For "1,2" the first pass takes one character from 0,
    // the second takes the rest from 2.
    items.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// A value that names a file or a directory may not be empty ("--minima needs a file name").
bool StoreName(const std::string& value, std::string& name, std::string_view kind,
               std::string_view option, std::string& problem) {
  // An empty path means "not given" in the checks that follow the parse, so storing one here would
  // drop the option without a word. On failure `name` keeps what it had.
  if (value.empty()) {
    problem = std::string(option) + " needs " + std::string(kind) + " name";
    return false;
  }
  name = value;
  return true;
}

// --events: an empty list selects no EventType (as unchecking both boxes does).
bool ApplyEvents(const std::string& list, BatchCommandLine& line, std::string& problem) {
  // Both flags are cleared before the list is read, so the list replaces the default choice
  // instead of adding to it: "2" leaves primary off. A repeated --events likewise starts afresh.
  Selection& selection = line.selection;
  selection.primary = false;
  selection.secondary = false;
  for (const std::string& item : CommaItems(list)) {
    if (item == "1") {
      selection.primary = true;
    } else if (item == "2") {
      selection.secondary = true;
    } else {
      // The message quotes the whole list, not the item that failed, since an empty item would
      // show the user nothing.
      problem = "--events takes a comma list of 1 and 2, not '" + list + "'";
      return false;
    }
  }
  return true;
}

// --methods: the keys of the list's methods (core/timing_methods.h); an empty list runs no method
// (as unchecking the three boxes does).
bool ApplyMethods(const std::string& list, BatchCommandLine& line, std::string& problem) {
  // As with --events, the methods are switched off first, so "kwee" runs that method alone. The
  // keys and the message both come from core/timing_methods.h, so a method added there needs no
  // change here.
  Selection& selection = line.selection;
  selection.SetEveryMethod(false);
  for (const std::string& item : CommaItems(list)) {
    const std::optional<TimingMethod> method = TimingMethodFromKey(item);
    if (!method) {
      problem = "--methods takes a comma list of " + TimingMethodKeys() + ", not '" + list + "'";
      return false;
    }
    selection.SetMethod(*method, true);
  }
  return true;
}

// --shape each|shared: how the model method fits its eclipses' shape (core/model_method.h);
// without it, shared where the windows' exposure or cadence is five minutes or more (10- and
// 30-minute cadences).
bool ApplyShape(const std::string& value, BatchCommandLine& line, std::string& problem) {
  // modelShape is written only when the option is given; without it the selection keeps its
  // initial value, which leaves the choice to the run.
  if (value == "each") {
    line.selection.modelShape = ProfileShapeChoice::Each;
  } else if (value == "shared") {
    line.selection.modelShape = ProfileShapeChoice::Shared;
  } else {
    problem = "--shape takes each or shared, not '" + value + "'";
    return false;
  }
  return true;
}

// --phase E=START,END. START and END are kept as texts, as the phase boxes keep what is typed;
// the command checks that each is a phase (a decimal number from 0 to 1) and reads it by the
// number-from-text rule when the job is made. END is everything after the first comma.
bool ApplyPhase(const std::string& value, BatchCommandLine& line, std::string& problem) {
  // The comma is looked for from the equals sign on. In "1=0.9,0.1" equals is 1 and comma is 5, so
  // the start text is the 5 - 1 - 1 = 3 characters "0.9" and the end text is "0.1".
  const std::size_t equals = value.find('=');
  const std::size_t comma = value.find(',', equals == std::string::npos ? 0 : equals);
  const std::string eventType = value.substr(0, equals);
  // The test has to come before the texts are cut: with a position of npos, the sums below would
  // wrap round and cut the wrong part. The size test refuses "12=...", which would otherwise pass
  // as event 1.
  if (equals == std::string::npos || comma == std::string::npos || eventType.size() != 1 ||
      eventType[0] < '1' || eventType[0] > '4') {
    problem = "--phase takes E=START,END with E from 1 to 4, not '" + value + "'";
    return false;
  }
  // The digit itself is the index, so entries 1 to 4 are used. phaseTyped marks the one event,
  // while phaseGiven says that there was some --phase and makes an import default to phase
  // windows.
  const int e = eventType[0] - '0';
  line.phaseTexts.start[e] = value.substr(equals + 1, comma - equals - 1);
  line.phaseTexts.end[e] = value.substr(comma + 1);
  line.phaseTyped[e] = true;
  line.phaseGiven = true;
  return true;
}

// --ephemeris EPOCH,PERIOD: EPOCH a full Julian date of a primary minimum, PERIOD in days.
bool ApplyEphemeris(const std::string& value, BatchCommandLine& line, std::string& problem) {
  const std::size_t comma = value.find(',');
  // Without a comma both numbers stay empty, so one message covers a missing part and an
  // unreadable one. WholeNumber takes fractions too, as in a period of 1.3.
  const std::optional<double> epoch =
      comma == std::string::npos ? std::nullopt : WholeNumber(value.substr(0, comma));
  const std::optional<double> period =
      comma == std::string::npos ? std::nullopt : WholeNumber(value.substr(comma + 1));
  // IsValid is reached only when both numbers were read, because the || stops at the first missing
  // one; the default-made value is never judged. "52000,1.3" gives the epoch 2452000 and a period
  // of 1.3 days.
  Ephemeris ephemeris;
  // An epoch written without the leading "24" is taken as the full date it stands for.
  if (epoch && period) ephemeris = {FullJulianDate(*epoch), *period};
  if (!epoch || !period || !ephemeris.IsValid()) {
    problem =
        "--ephemeris takes EPOCH,PERIOD (a Julian date and a period of more than 0 days), "
        "not '" +
        value + "'";
    return false;
  }
  line.ephemeris = ephemeris;
  return true;
}

// Keeps the path without opening the file. Its being non-empty is what later allows a call without
// a DATAFILE.
bool ApplyMinima(const std::string& value, BatchCommandLine& line, std::string& problem) {
  return StoreName(value, line.minimaFile, "a file", "--minima", problem);
}

// ParseMinimaColumns explains a refusal in a phrase that starts with its verb ("takes time=,
// ..."), so the option's name is put in front here. Whether --minima was given as well is checked
// after the parse, as it may come later.
bool ApplyMinimaColumns(const std::string& value, BatchCommandLine& line, std::string& problem) {
  std::string why;
  line.minimaColumns = ParseMinimaColumns(value, why);
  if (!line.minimaColumns) {
    problem = "--minima-columns " + why;
    return false;
  }
  return true;
}

// The models' names, as the help and the messages list them.
std::string ModelNames() {
  // The names are read from the model catalogue, so the message for a wrong --fit follows the
  // catalogue when a model is added.
  std::string names;
  for (const oc::OcModelEntry& entry : oc::OcModelEntries()) {
    if (!names.empty()) names += ", ";
    names += entry.name;
  }
  return names;
}

// One unknown name refuses the whole list, so no fit is left out silently. A second --fit replaces
// the models of the first.
bool ApplyFit(const std::string& value, BatchCommandLine& line, std::string& problem) {
  const std::optional<std::vector<oc::OcModel>> models = oc::OcModelsFromList(value);
  if (!models) {
    problem = "--fit takes a comma list of " + ModelNames() + ", not '" + value + "'";
    return false;
  }
  line.fitModels = *models;
  return true;
}

// `errors` stays empty when the option is absent, which OcOptionsProblem needs: it reads an absent
// choice as mcmc, yet refuses a typed --errors that has no --fit beside it.
bool ApplyErrors(const std::string& value, BatchCommandLine& line, std::string& problem) {
  line.errors = oc::ErrorMethodFromName(value);
  if (!line.errors) {
    problem = "--errors takes covariance or mcmc, not '" + value + "'";
    return false;
  }
  return true;
}

// Reads the seed as an unsigned 64-bit integer, for the sampler. It stays unset when not given, so
// that a typed seed with no sampler to use it can be refused.
bool ApplySeed(const std::string& value, BatchCommandLine& line, std::string& problem) {
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
  // from_chars stops at the first character it cannot use, so the end must be compared too: "12x"
  // reads 12 but stops before the x. It takes no leading blank or plus sign, a minus fails for an
  // unsigned type, and a number of 2^64 or more comes back as an error instead of wrapping.
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
    problem = "--seed takes a whole number from 0 to 18446744073709551615, not '" + value + "'";
    return false;
  }
  line.seed = seed;
  return true;
}

// Checks the number alone; that a light-time model is there to use the mass is checked once --fit
// is known.
bool ApplyBinaryMass(const std::string& value, BatchCommandLine& line, std::string& problem) {
  const std::optional<double> mass = WholeNumber(value);
  // Written as !(mass > 0) rather than mass <= 0 so that a NaN, for which both comparisons are
  // false, is refused as well.
  if (!mass || !(*mass > 0.0)) {
    problem =
        "--binary-mass takes the binary's mass, more than 0 solar masses, not '" + value + "'";
    return false;
  }
  line.binaryMass = mass;
  return true;
}

// The range is open at 0 and closed at 90: an orbit seen edge-on is accepted, one seen face-on is
// not. The narrower range for --fit-inclination is checked after the parse.
bool ApplyInclination(const std::string& value, BatchCommandLine& line, std::string& problem) {
  const std::optional<double> degrees = WholeNumber(value);
  if (!degrees || !(*degrees > 0.0 && *degrees <= 90.0)) {
    problem = "--inclination takes degrees above 0 and up to 90, not '" + value + "'";
    return false;
  }
  line.inclination = degrees;
  return true;
}

// Takes no value, so the parser passes an empty text. The starting inclination is not looked at
// here, because --inclination may still follow.
bool ApplyFitInclination(const std::string&, BatchCommandLine& line, std::string&) {
  line.fitInclination = true;
  return true;
}

// The options of an import note that they were given, for the check that --import is there.
void NoteImportOption(const char* name, BatchCommandLine& line) {
  // Keeps the first name alone, so a later message about a missing --import points at the option
  // the user typed first.
  if (line.firstImportOption.empty()) line.firstImportOption = name;
}

// A format set here is what makes the call an import: ParseBatchArguments and MakeWindowChoice
// test importFormat, not the look of the data file's name.
bool ApplyImport(const std::string& value, BatchCommandLine& line, std::string& problem) {
  line.importFormat = LightCurveFormatFromKey(value);
  if (!line.importFormat) {
    problem = "--import takes " + LightCurveFormatKeys() + ", not '" + value + "'";
    return false;
  }
  return true;
}

// The option is noted before its value is read, as in the other import options. The coordinate
// waits in `ra` until PairCoordinates joins it with the declination, which may be typed before or
// after it.
bool ApplyRa(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--ra", line);
  line.ra = RightAscensionDegrees(value);
  if (!line.ra) {
    problem = "--ra takes degrees (0 to 360) or HH:MM:SS.s, not '" + value + "'";
    return false;
  }
  return true;
}

// The counterpart of ApplyRa. An unreadable value leaves `dec` empty and ends the parse, so
// PairCoordinates never mistakes it for one not given.
bool ApplyDec(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--dec", line);
  line.dec = DeclinationDegrees(value);
  if (!line.dec) {
    problem = "--dec takes degrees (-90 to 90) or +-DD:MM:SS, not '" + value + "'";
    return false;
  }
  return true;
}

// A column by its 1-based number or its header name; not empty.
bool StoreColumn(const char* option, const std::string& value, std::string& column,
                 std::string& problem) {
  // An empty column name stands for "not given": ParseBatchArguments tests timeColumn.empty() to
  // see whether the option was used. Whether the column exists is not known until the file is
  // read.
  if (value.empty()) {
    problem = std::string(option) + " needs a column number or name";
    return false;
  }
  column = value;
  return true;
}

// Sets no flag of its own, unlike the two brightness columns: the stored name, never empty, is the
// sign that the option was given.
bool ApplyTimeColumn(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--time-column", line);
  return StoreColumn("--time-column", value, line.import.read.timeColumn, problem);
}

// Magnitude and flux share one column field, with brightnessKind telling which it holds. The flag
// remembers that this option was used, since a --flux-column after it would overwrite both fields
// unseen.
bool ApplyMagColumn(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--mag-column", line);
  line.magnitudeColumnGiven = true;
  line.import.read.brightnessKind = BrightnessKind::Magnitude;
  return StoreColumn("--mag-column", value, line.import.read.brightnessColumn, problem);
}

// The same fields as ApplyMagColumn with the other kind. With both flags set the parser refuses
// the call, so the order of the two options never decides how the column is read.
bool ApplyFluxColumn(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--flux-column", line);
  line.fluxColumnGiven = true;
  line.import.read.brightnessKind = BrightnessKind::Flux;
  return StoreColumn("--flux-column", value, line.import.read.brightnessColumn, problem);
}

// Takes more names than --output-time: btjd and bkjd, which carry a day offset, are offered for a
// column that is read but not for the table that is made. Left empty, the file's own statement
// counts.
bool ApplyTimeStandard(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--time-standard", line);
  line.import.timeStandard = ColumnTimeStandardFromName(value);
  if (!line.import.timeStandard) {
    problem = "--time-standard takes one of " + std::string(ColumnTimeStandardNames) + ", not '" +
              value + "'";
    return false;
  }
  return true;
}

// A decimal number given with an option ("." as the point), finite.
bool StoreNumber(const char* option, const char* what, const std::string& value, double& number,
                 std::string& problem) {
  // The finite test is for texts that read as an infinity or NaN, which would spoil the sums and
  // comparisons made with the number later. `number` is left alone on failure.
  const std::optional<double> read = WholeNumber(value);
  if (!read || !std::isfinite(*read)) {
    problem = std::string(option) + " takes " + what + ", not '" + value + "'";
    return false;
  }
  number = *read;
  return true;
}

// A negative offset is accepted, as "--time-offset -0.5": the parser takes the next word as the
// value even when it starts with a dash.
bool ApplyTimeOffset(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--time-offset", line);
  return StoreNumber("--time-offset", "a number of days", value, line.import.timeOffset, problem);
}

// Read into a local first, so that `from` becomes set only by a number that passed; an empty
// `from` means no lower limit. The number is stored as typed, and turning a full Julian date into
// the file's own scale is left to the import.
bool ApplyFrom(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--from", line);
  double jd = 0.0;
  if (!StoreNumber("--from", "a Julian date", value, jd, problem)) return false;
  line.import.from = jd;
  return true;
}

// The upper limit, handled as in ApplyFrom; either may be given without the other.
bool ApplyTo(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--to", line);
  double jd = 0.0;
  if (!StoreNumber("--to", "a Julian date", value, jd, problem)) return false;
  line.import.to = jd;
  return true;
}

// Needs a flag beside the text, because the later check on whether the format takes --filter must
// also catch an empty value.
bool ApplyFilter(const std::string& value, BatchCommandLine& line, std::string&) {
  NoteImportOption("--filter", line);
  line.filterGiven = true;
  line.import.read.filter = value;
  return true;
}

// Free text, stored as typed, so there is nothing to refuse and the `problem` argument goes
// unused.
bool ApplyObserver(const std::string& value, BatchCommandLine& line, std::string&) {
  NoteImportOption("--observer", line);
  line.import.observer = value;
  return true;
}

// Stored unchecked like the observer. With --targets a name given here is refused later, as the
// targets file names each star.
bool ApplyTarget(const std::string& value, BatchCommandLine& line, std::string&) {
  NoteImportOption("--target", line);
  line.import.target = value;
  return true;
}

// The name is read into a local because outputStandard is not optional: it already holds the
// default, and a bad name must not disturb that.
bool ApplyOutputTime(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--output-time", line);
  const std::optional<TimeStandard> standard = TimeStandardFromName(value);
  if (!standard) {
    problem = "--output-time takes hjd-utc, bjd-tdb or jd-utc, not '" + value + "'";
    return false;
  }
  line.import.outputStandard = *standard;
  return true;
}

// Sets a flag and no more. The search options are put together at the end of the parse, when
// --min-period and --max-period are known whatever their place on the line.
bool ApplyFindEphemeris(const std::string&, BatchCommandLine& line, std::string&) {
  NoteImportOption("--find-ephemeris", line);
  line.findEphemeris = true;
  return true;
}

// A period of the search's range: a number of days above 0.
bool StorePeriod(const char* option, const std::string& value, std::optional<double>& period,
                 std::string& problem) {
  // Two refusals: StoreNumber for a text that is no finite number, then the test for 0 or less.
  // The optional is filled last, so a set period is always above 0.
  double days = 0.0;
  if (!StoreNumber(option, "a period of more than 0 days", value, days, problem)) return false;
  if (!(days > 0.0)) {
    problem = std::string(option) + " takes a period of more than 0 days, not '" + value + "'";
    return false;
  }
  period = days;
  return true;
}

// Compares nothing with --max-period, which may not have been read yet; the order of the two is
// checked when the search options are built.
bool ApplyMinPeriod(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--min-period", line);
  return StorePeriod("--min-period", value, line.minPeriod, problem);
}

// Stored apart from the search's own default, so that a missing limit can be told from one that
// was typed.
bool ApplyMaxPeriod(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--max-period", line);
  return StorePeriod("--max-period", value, line.maxPeriod, problem);
}

// `windows` stays empty unless typed, and the difference matters: MakeWindowChoice then picks by
// whether --phase was given, while a typed "ephemeris" beside --phase is refused.
bool ApplyWindows(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--windows", line);
  if (value == "phase") {
    line.windows = WindowSource::Phase;
  } else if (value == "ephemeris") {
    line.windows = WindowSource::Ephemeris;
  } else {
    problem = "--windows takes phase or ephemeris, not '" + value + "'";
    return false;
  }
  return true;
}

// Both ends are left out, since phases 0 and 1 are the primary minimum itself. The value is kept
// optional so that typing 0.5, the default, still counts as given when phase windows are in use.
bool ApplySecondaryPhase(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--secondary-phase", line);
  const std::optional<double> phase = WholeNumber(value);
  if (!phase || !(*phase > 0.0 && *phase < 1.0)) {
    problem = "--secondary-phase takes a phase between 0 and 1 (0.5 for a circular orbit), not '" +
              value + "'";
    return false;
  }
  line.secondaryPhase = *phase;
  return true;
}

// EclipseDurationsFromText returns a pair, one for each minimum, whether one width or two were
// typed; the unit stays inside EclipseDuration.
bool ApplyEclipseWidth(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--eclipse-width", line);
  const std::optional<std::array<EclipseDuration, 2>> durations = EclipseDurationsFromText(value);
  if (!durations) {
    problem =
        "--eclipse-width takes the eclipses' duration, first to last contact, as a part of the "
        "period (such as 0.06) or in hours (such as 2.2h), one for both or PRIMARY,SECONDARY, "
        "not '" +
        value + "'";
    return false;
  }
  // The pair counts from 0 but eclipseDuration is indexed by event type, 1 for the primary and 2
  // for the secondary. Both are set together, which is why ParseBatchArguments needs to test just
  // entry 1.
  line.eclipseDuration[1] = (*durations)[0];
  line.eclipseDuration[2] = (*durations)[1];
  return true;
}

// "none" is stored as a choice, not as the absence of one: it switches off the default baseline of
// ephemeris windows, and it is the one value also accepted with phase windows.
bool ApplyBaseline(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--baseline", line);
  if (value == "none") {
    line.baseline = BaselineModel::None;
  } else if (value == "linear") {
    line.baseline = BaselineModel::Linear;
  } else if (value == "quadratic") {
    line.baseline = BaselineModel::Quadratic;
  } else {
    problem = "--baseline takes none, linear or quadratic, not '" + value + "'";
    return false;
  }
  return true;
}

// The mask has a default value, so it cannot show whether the option was used; qualityGiven does,
// for the check that the format has quality flags.
bool ApplyQuality(const std::string& value, BatchCommandLine& line, std::string& problem) {
  NoteImportOption("--quality", line);
  line.qualityGiven = true;
  const std::optional<QualityMask> mask = QualityMaskFromName(value);
  if (!mask) {
    problem = "--quality takes default, hard, hardest or none, not '" + value + "'";
    return false;
  }
  line.import.read.quality = *mask;
  return true;
}

// --exposure S: seconds, kept in days.
bool ApplyExposure(const std::string& value, BatchCommandLine& line, std::string& problem) {
  // The value is divided by the 86400 seconds of a day, so 1800 s is kept as 0.0208333 d. Zero is
  // accepted and stands for an exposure that is not known.
  NoteImportOption("--exposure", line);
  double seconds = 0.0;
  if (!StoreNumber("--exposure", "a number of seconds, 0 or more", value, seconds, problem)) {
    return false;
  }
  if (seconds < 0.0) {
    problem = "--exposure takes a number of seconds, 0 or more, not '" + value + "'";
    return false;
  }
  line.import.read.exposure = seconds / 86400.0;
  return true;
}

// A non-empty path here counts as a data file in the later checks and brings in the rules for
// --targets.
bool ApplyTargets(const std::string& value, BatchCommandLine& line, std::string& problem) {
  return StoreName(value, line.targetsFile, "a file", "--targets", problem);
}

// Recorded in givenOptions as "--verbose" even when typed as -v, so the check for a list alone
// finds it under either spelling.
bool ApplyVerbose(const std::string&, BatchCommandLine& line, std::string&) {
  line.verbose = true;
  return true;
}

// A non-empty directory changes the rules for the whole call: several DATAFILEs become allowed,
// and the outputs that make one file per call are refused.
bool ApplyOutputDirectory(const std::string& value, BatchCommandLine& line, std::string& problem) {
  return StoreName(value, line.outputDirectory, "a directory", "--output-dir", problem);
}

// The limit in the message is taken from MaxBatchThreads, the same constant ThreadCountFromText
// checks against, so the two cannot drift apart.
bool ApplyThreads(const std::string& value, BatchCommandLine& line, std::string& problem) {
  const std::optional<int> count = ThreadCountFromText(value);
  if (!count) {
    problem = "--threads takes a whole number from 1 to " + std::to_string(MaxBatchThreads) +
              ", not '" + value + "'";
    return false;
  }
  line.threadCount = *count;
  return true;
}

// Sets a flag for after the run; no check in the parser depends on it.
bool ApplyTimings(const std::string&, BatchCommandLine& line, std::string&) {
  line.showTimings = true;
  return true;
}

// Does not stop the parse: words after it are still read, so an unknown option beside --help is
// reported. What it does skip is the need for a DATAFILE and the checks from OcOptionsProblem on.
bool ApplyHelp(const std::string&, BatchCommandLine& line, std::string&) {
  line.showHelp = true;
  return true;
}

// Treated like --help by the parser: the call then needs no DATAFILE and skips the later checks.
bool ApplyVersion(const std::string&, BatchCommandLine& line, std::string&) {
  line.showVersion = true;
  return true;
}

// The outputs, in the order the job writes them (see BatchOutput).
constexpr BatchOutput kOutputs[] = {
    {"-o", "FILE",
     "write the results file to FILE, replacing it (never the\n"
     "data file; default: standard output)",
     "results", &BatchCommandLine::outputFile, &BatchJob::resultsFile, ".results.csv",
     &BatchCommandLine::outputDirectory},
    {"--report", "FILE",
     "also write the event report to FILE: one line per event and\n"
     "method, with the header\n"
     "night,observer,monthDay,type,method,time,error,bootstrapError,\n"
     "noise,points,flags,timeStandard\n"
     "(bootstrapError: a calibrated error in days for every method,\n"
     "from 50 simulated light curves around the event's Fourier fit;\n"
     "noise: the noise estimated from the data, in magnitudes;\n"
     "timeStandard: the standard of the times, hjd-utc for a\n"
     "data file; an imported light curve's has sector,baseline\n"
     "before it)",
     "report", &BatchCommandLine::reportFile, &BatchJob::reportFile, ".report.csv",
     &BatchCommandLine::reportFile},
    {"--plots", "DIR",
     "also write one PNG light-curve plot per timed event into DIR\n"
     "(made when missing), named event-NNNN-TYPE-nightN.png",
     "plots", &BatchCommandLine::plotsDirectory, &BatchJob::plotsDirectory, "-plots",
     &BatchCommandLine::plotsDirectory, true},
    {"--save-data", "FILE",
     "also write the loaded table as a 16-column data file\n"
     "to FILE",
     "saved table", &BatchCommandLine::saveDataFile, &BatchJob::dataOutputFile, ""},
    {"--oc-list", "FILE",
     "write this run's minima (of the fit's method) and the\n"
     "earlier minima, sorted, with cycle and O-C, as CSV",
     "O-C list", &BatchCommandLine::ocListFile, &BatchJob::ocListFile, ""},
    {"--oc-latex", "FILE",
     "write the same minima as a LaTeX table (time, error,\n"
     "type, cycle, O-C, source)",
     "O-C LaTeX table", &BatchCommandLine::ocLatexFile, &BatchJob::ocLatexFile, ""},
    {"--oc-plot", "FILE.png",
     "draw the O-C diagram (every method, the earlier minima,\n"
     "the fitted ephemeris or model, its elements and\n"
     "residuals) into a PNG image",
     "O-C diagram", &BatchCommandLine::ocPlotFile, &BatchJob::ocPlotFile, ""},
    {"--chain", "FILE",
     "write the chain of the one sampled model as CSV (walker,\n"
     "step, log_posterior and the reported parameters)",
     "chain", &BatchCommandLine::chainFile, &BatchJob::chainFile, ""},
};

// The files a call reads.
constexpr BatchInput kInputs[] = {
    {"", "the data file", "the observations",
     [](const BatchJob& job) {
       // The first data file stands apart from the others in the job, so it is put in front of
       // them. Its path is empty when a minima list is analysed alone, and the other two inputs
       // also give an empty path when unused, so a caller has to expect one.
       std::vector<std::filesystem::path> files = {job.dataFile};
       files.insert(files.end(), job.moreDataFiles.begin(), job.moreDataFiles.end());
       return files;
     }},
    {"--minima", "the --minima list", "the earlier minima",
     [](const BatchJob& job) { return std::vector<std::filesystem::path>{job.minimaFile}; }},
    {"--targets", "the --targets file", "the list of targets",
     [](const BatchJob& job) { return std::vector<std::filesystem::path>{job.targetsFile}; }},
};

// The row of the option table for an output: its name, value and help from kOutputs.
constexpr BatchOption OutputRow(std::string_view option) {
  // Copies the texts and keeps a pointer to the row in kOutputs. `apply` is null here, so the
  // parser must look at `output` before it calls `apply`. An option missing from kOutputs reaches
  // the throw, which a constant expression may not do.
  for (const BatchOutput& output : kOutputs) {
    if (output.option == option) {
      return {output.option, "", output.valueName, output.help, nullptr, &output};
    }
  }
  throw "no such output";  // fails the compilation of the table
}

// The order of the rows is the order of the help. A row has either an Apply function or, through
// OutputRow, an output; an empty value name marks a switch that takes no value. The braces
// {methods} and {formats} in the help are filled in by ExpandedHelp.
constexpr BatchOption kOptions[] = {
    OutputRow("-o"),
    {"--events", "", "LIST",
     "EventTypes to time and write, a comma list of 1 (primary minimum)\n"
     "and 2 (secondary minimum); default 1,2",
     ApplyEvents},
    {"--methods", "", "LIST",
     "methods to run, a comma list of {methods}; default\n"
     "kwee,fourier,si (model only when named)",
     ApplyMethods},
    {"--shape", "", "each|shared",
     "the model method's eclipse shape: fitted to each window,\n"
     "or one shape shared by all windows of an EventType (each\n"
     "keeps its time, depth and baseline); default shared for an\n"
     "exposure or cadence of 5 minutes or more, else each",
     ApplyShape},
    {"--phase", "", "E=START,END",
     "start and end phase of EventType E (1 primary minimum, 2 secondary\n"
     "minimum, 3 first maximum, 4 second maximum); repeatable;\n"
     "defaults 1=0.9,0.1 2=0.4,0.6 3=0.1,0.4 4=0.6,0.9",
     ApplyPhase},
    OutputRow("--report"),
    OutputRow("--plots"),
    {"--ephemeris", "", "EPOCH,PERIOD",
     "the star's linear ephemeris: EPOCH a full Julian date of a\n"
     "primary minimum, PERIOD the orbital period in days; adds\n"
     "the columns cycle and oc (O-C in days) to the report",
     ApplyEphemeris},
    {"--minima", "", "FILE",
     "earlier minima for the O-C analysis: a CSV file with the\n"
     "header time,error,type,timeStandard,source; without a\n"
     "DATAFILE the list alone (its cycles counted from its own\n"
     "spacing without --ephemeris)",
     ApplyMinima},
    {"--minima-columns", "", "SPEC",
     "read --minima as a table of columns (CSV, semicolons,\n"
     "tabs or blanks): SPEC such as time=1,error=3,type=2, each\n"
     "a column number or header name; also errorSeconds=,\n"
     "standard= (a column, or hjd-utc, bjd-tdb, jd-utc),\n"
     "source=, offset=DAYS added to the times; types I/II,\n"
     "p/s, 1/2, prim/sec",
     ApplyMinimaColumns},
    {"--fit", "", "MODEL[,...]",
     "fit O-C models to the Fourier times (else the first\n"
     "method run) and the earlier minima: linear, quadratic,\n"
     "lite (a third body's light time), lite+quadratic, lite2\n"
     "(two bodies), apsidal (apsidal motion, from minima I and\n"
     "II); prints a line name=VALUE with its error for each\n"
     "parameter (epoch=, period=, lite_amplitude=, ...), then\n"
     "chi2dof=, bic=, points=; several models: each, then\n"
     "their BIC side by side",
     ApplyFit},
    {"--errors", "", "METHOD",
     "the models' errors: mcmc (default: the posterior's median\n"
     "and 16th/84th percentiles from an ensemble sampler) or\n"
     "covariance (linear and quadratic: always covariance)",
     ApplyErrors},
    {"--seed", "", "N",
     "the sampler's seed (default 1): the same chain on any\n"
     "number of threads",
     ApplySeed},
    OutputRow("--chain"),
    {"--binary-mass", "", "M",
     "the binary's mass in solar masses: the light-time fits\n"
     "add the least third mass (lite_min_mass=)",
     ApplyBinaryMass},
    {"--inclination", "", "DEG", "apsidal: the orbit's inclination in degrees (default 90)",
     ApplyInclination},
    {"--fit-inclination", "", "",
     "apsidal: fit the inclination from --inclination, within\n"
     "60 to 90 degrees",
     ApplyFitInclination},
    OutputRow("--oc-list"),
    OutputRow("--oc-latex"),
    OutputRow("--oc-plot"),
    {"--import", "", "FORMAT",
     "read DATAFILE as an observer's light curve in FORMAT:\n"
     "{formats}\n"
     "needs --ephemeris, whose EPOCH is then on the\n"
     "--output-time standard, or --find-ephemeris; several\n"
     "DATAFILEs (without --output-dir) are one star's,\n"
     "stitched into one light curve: sorted by time, the same\n"
     "exposure twice left out, each file's brightness counted\n"
     "from its own median",
     ApplyImport},
    {"--ra", "", "RA",
     "the star's J2000 right ascension, degrees or HH:MM:SS.s\n"
     "(with --import; needed to convert times, unless the\n"
     "file gives it)",
     ApplyRa},
    {"--dec", "", "DEC", "the star's J2000 declination, degrees or +-DD:MM:SS", ApplyDec},
    {"--time-column", "", "C",
     "the time column, by 1-based number or header name\n"
     "(default: the format's)",
     ApplyTimeColumn},
    {"--time-standard", "", "S",
     "the time column's standard: jd-utc, hjd-utc, bjd-tdb,\n"
     "btjd (BJD_TDB - 2457000) or bkjd (BJD_TDB - 2454833)\n"
     "(default: as the file states it)",
     ApplyTimeStandard},
    {"--time-offset", "", "X", "days added to the time column's values (default 0)",
     ApplyTimeOffset},
    {"--mag-column", "", "C", "the magnitude column, by number or header name", ApplyMagColumn},
    {"--flux-column", "", "C",
     "the flux column, by number or header name; magnitudes\n"
     "are -2.5 log10(flux / median flux)",
     ApplyFluxColumn},
    {"--filter", "", "F",
     "AAVSO: the filter to take (default: the one with the\n"
     "most rows)",
     ApplyFilter},
    {"--observer", "", "TEXT", "the observer code of column B (default: #OBSCODE)", ApplyObserver},
    {"--target", "", "TEXT", "the star's name (default: the file's)", ApplyTarget},
    {"--from", "", "T",
     "import only times from T on, on the file's own standard:\n"
     "as the file writes them (BTJD for a TESS file), or a\n"
     "full Julian date (T of 1000000 or more)",
     ApplyFrom},
    {"--to", "", "T", "import only times up to T, as --from", ApplyTo},
    {"--output-time", "", "S",
     "the standard of the imported table: hjd-utc (default),\n"
     "bjd-tdb or jd-utc",
     ApplyOutputTime},
    {"--quality", "", "MASK",
     "FITS: the QUALITY bits that leave a row out: default\n"
     "(the cadences the mission marks as bad data), hard (also\n"
     "those it marks as possibly affected), hardest (every bit)\n"
     "or none (docs/space-photometry.md lists the bits)",
     ApplyQuality},
    {"--exposure", "", "S",
     "each point's exposure in seconds, in place of the FITS\n"
     "header's (default: the header's; else 0, not known)",
     ApplyExposure},
    {"--windows", "", "HOW",
     "how an import's event windows are made: ephemeris (a\n"
     "window about every primary and secondary minimum the\n"
     "ephemeris predicts; the default) or phase (the phase\n"
     "windows of --phase, the default when --phase is given)",
     ApplyWindows},
    {"--secondary-phase", "", "X",
     "the phase of the secondary minimum after the primary, for\n"
     "an eccentric orbit (default 0.5)",
     ApplySecondaryPhase},
    {"--eclipse-width", "", "W[,W2]",
     "the eclipses' duration, first to last contact: a part of\n"
     "the period (0.06) or hours with an h suffix (2.2h); one W\n"
     "for both minima or PRIMARY,SECONDARY (default: measured\n"
     "from the light curve folded on the ephemeris)",
     ApplyEclipseWidth},
    {"--baseline", "", "MODEL",
     "the local baseline fitted to each window's out-of-eclipse\n"
     "flanks and taken out before timing: none, linear\n"
     "(the default for windows from the ephemeris) or quadratic",
     ApplyBaseline},
    {"--find-ephemeris", "", "",
     "find the ephemeris from the light curve itself (with\n"
     "--import): the period, the epoch of a primary minimum\n"
     "(the deeper eclipse) on the --output-time standard, both\n"
     "eclipses' phases, depths and widths; printed first as\n"
     "period=, epoch= (each with its error), secondary_phase=,\n"
     "primary_depth=, secondary_depth=, primary_width=,\n"
     "secondary_width= (phase), method=, flags= lines, to\n"
     "standard output when -o is given, else to standard\n"
     "error; the phases and windows are then the found\n"
     "ephemeris's (--phase still sets its EventType's window).\n"
     "With --ephemeris the given one stays the star's, for\n"
     "cycle and oc, and given_period_difference=,\n"
     "given_epoch_oc= lines say how the found one differs",
     ApplyFindEphemeris},
    {"--min-period", "", "DAYS", "the shortest period --find-ephemeris tries (default 0.2)",
     ApplyMinPeriod},
    {"--max-period", "", "DAYS",
     "the longest period --find-ephemeris tries (default 30;\n"
     "at most half the light curve's span)",
     ApplyMaxPeriod},
    OutputRow("--save-data"),
    {"--verbose", "-v", "",
     "also write how many minima were timed to standard error\n"
     "(a run that finds none always says so)",
     ApplyVerbose},
    {"--output-dir", "", "DIR",
     "time every DATAFILE (several may be given, timed in parallel)\n"
     "and write DIR/NAME.results.csv for each, NAME its file name\n"
     "without the extension; --report and --plots then name\n"
     "directories for NAME.report.csv and NAME-plots/",
     ApplyOutputDirectory},
    {"--targets", "", "FILE",
     "with --output-dir and --import: time the targets of FILE,\n"
     "a CSV file whose header names its columns: file (a file\n"
     "or a glob pattern, a relative one taken in FILE's\n"
     "directory; several files of a target are stitched),\n"
     "epoch, period, and optionally star, ra, dec; writes\n"
     "DIR/NAME.results.csv, NAME the star's name made safe for\n"
     "a file name (else the first file's name); a bad row is a\n"
     "message naming its line, and the other targets go on",
     ApplyTargets},
    {"--threads", "", "N",
     "threads to time with (default: KELVARA_THREADS, or as many as\n"
     "the machine runs, one for a small file); the results are the\n"
     "same on any number",
     ApplyThreads},
    {"--timings", "", "",
     "after the run, print the milliseconds of each stage to\n"
     "standard error",
     ApplyTimings},
    {"--help", "-h", "", "show this text", ApplyHelp},
    {"--version", "", "", "show the version", ApplyVersion},
};

// The column at which the options' help starts, after two blanks and the option itself.
constexpr std::size_t HelpColumn = 23;

// The import formats of the help, a line each: "  aavso    AAVSO Extended Format".
std::string FormatLines() {
  std::string lines;
  for (const LightCurveFormatEntry& entry : LightCurveFormats()) {
    if (!lines.empty()) lines += '\n';
    std::string key(entry.key);
    // Pads the key to nine characters, or to one more than its length if that is longer, so at
    // least one blank parts it from the title. "aavso" gets four blanks; a key of ten letters
    // would get one.
    key.resize(std::max<std::size_t>(key.size() + 1, 9), ' ');
    lines += "  " + key + std::string(entry.title);
  }
  return lines;
}

// An option's help with "{methods}" made the keys of the list's methods ("kwee, fourier, si")
// and "{formats}" the lines of the import formats.
std::string ExpandedHelp(std::string_view help) {
  std::string text(help);
  for (const auto& [placeholder, expansion] :
       {std::pair<std::string_view, std::string>{"{methods}", TimingMethodKeys()},
        std::pair<std::string_view, std::string>{"{formats}", FormatLines()}}) {
    // Replaces the first place a mark occurs and leaves a help text without marks as it is. The
    // expansion may itself hold line breaks, so it must happen before BatchHelpText cuts the help
    // into lines.
    const std::size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), expansion);
  }
  return text;
}

// `name` must be the name in the option table, not an alias, because the parser records the
// table's name whichever was typed.
bool Given(const BatchCommandLine& line, std::string_view name) {
  return std::find(line.givenOptions.begin(), line.givenOptions.end(), name) !=
         line.givenOptions.end();
}

// Whether `models` holds one the sampler fits (not linear or quadratic), and how many.
int SampledModels(const std::vector<oc::OcModel>& models) {
  // Decided by the catalogue entry, not by a list of models here: one with a light-time body or
  // apsidal motion counts. "linear,lite" gives 1, "lite,apsidal" gives 2 and "linear,quadratic"
  // gives 0.
  return static_cast<int>(std::count_if(models.begin(), models.end(), [](oc::OcModel m) {
    const oc::OcModelEntry& entry = oc::EntryOf(m);
    return entry.lightTimeBodies > 0 || entry.apsidal;
  }));
}

// What the O - C options need of each other: each acts, or the command line is refused naming it.
std::string OcOptionsProblem(const BatchCommandLine& line, bool haveDataFile) {
  // The checks run in order and the first that fails gives the message; an empty text means the
  // options fit together. `haveDataFile` is also true for a targets file, which brings its data
  // files with it.
  if (line.minimaColumns && line.minimaFile.empty()) return "--minima-columns needs --minima FILE";
  if (!haveDataFile) {
    // A list alone: the options of a run have nothing to act on.
    for (const char* option : {"-o", "--events", "--methods", "--phase", "--report", "--plots",
                               "--import", "--save-data", "--verbose", "--output-dir"}) {
      // The first option in the order of this list is named, not the first one typed.
      if (Given(line, option)) {
        return std::string(option) +
               " needs a DATAFILE: a --minima list alone gets its O-C analysis only";
      }
    }
    // --import itself was refused just above, so an import option that gets here has no import to
    // act on. The parser makes the same check later for calls that do have a data file.
    if (!line.firstImportOption.empty()) return line.firstImportOption + " needs --import FORMAT";
    // --chain is not among the outputs that make such a call worthwhile, since a chain cannot
    // exist without a fit; alone it gets this message, which asks for --fit among others.
    if (line.fitModels.empty() && line.ocListFile.empty() && line.ocLatexFile.empty() &&
        line.ocPlotFile.empty()) {
      return "a --minima list without a DATAFILE needs --fit, --oc-list, --oc-latex or --oc-plot";
    }
  }
  const bool anyApsidal = std::any_of(line.fitModels.begin(), line.fitModels.end(),
                                      [](oc::OcModel m) { return oc::EntryOf(m).apsidal; });
  const bool anyLightTime =
      std::any_of(line.fitModels.begin(), line.fitModels.end(),
                  [](oc::OcModel m) { return oc::EntryOf(m).lightTimeBodies > 0; });
  const int sampled = SampledModels(line.fitModels);
  // An absent --errors counts as mcmc here, so --seed and --chain work with a sampled model
  // without --errors being typed.
  const bool mcmc = line.errors.value_or(oc::ErrorMethod::Mcmc) == oc::ErrorMethod::Mcmc;
  if (line.errors && line.fitModels.empty()) return "--errors needs --fit";
  // One sampled model is enough for a seed, however many models are fitted beside it. With linear
  // or quadratic alone the count is 0 and the seed would have no effect.
  if (line.seed && (sampled == 0 || !mcmc)) {
    return "--seed is the sampler's: it needs --fit with lite, lite+quadratic, lite2 or apsidal "
           "and --errors mcmc";
  }
  // The chain file holds one model's chain, so exactly one sampled model is needed. "linear,lite"
  // passes, as linear adds nothing to the count; "lite,apsidal" does not.
  if (!line.chainFile.empty() && (sampled != 1 || !mcmc)) {
    return "--chain writes the chain of one sampled model: it needs --fit with one of lite, "
           "lite+quadratic, lite2 or apsidal and --errors mcmc";
  }
  if (line.binaryMass && !anyLightTime) {
    return "--binary-mass is for the light-time models (--fit lite, lite+quadratic or lite2)";
  }
  if ((line.inclination || line.fitInclination) && !anyApsidal) {
    // With both options typed the message names --inclination, which is tested first.
    return std::string(line.inclination ? "--inclination" : "--fit-inclination") +
           " is for --fit apsidal";
  }
  // The fit keeps the inclination within 60 to 90 degrees, so a start of 55 would lie outside its
  // bounds. The upper end needs no test, as ApplyInclination has already refused more than 90, and
  // without --inclination the start is the default 90.
  if (line.fitInclination && line.inclination && *line.inclination < 60.0) {
    return "--fit-inclination starts from an --inclination of 60 to 90 degrees";
  }
  return {};
}

}  // namespace

const BatchOption* FindBatchOption(std::string_view name) {
  for (const BatchOption& option : kOptions) {
    // The alias is compared only when there is one, so that an empty name does not match the first
    // row without an alias. The pointer returned is into a static table and stays valid.
    if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
  }
  return nullptr;
}

bool PairCoordinates(BatchCommandLine& line, std::string& problem) {
  // Must run after both options have had their chance to be read. One coordinate without the other
  // is refused, as no direction can be made from it.
  if (line.ra.has_value() != line.dec.has_value()) {
    problem = "--ra and --dec go together";
    return false;
  }
  // With neither given `direction` is left as it was, so the import can still take the coordinates
  // from the file.
  if (line.ra) line.import.direction = SkyDirection{*line.ra, *line.dec};
  return true;
}

std::optional<int> ThreadCountFromText(std::string_view text) {
  // At most four digits keep the sum below at 9999 or less, so it cannot overflow whatever is
  // passed in. Leading zeros count as digits: "0008" is 8, "00008" is refused.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "12" the count goes from 0 to 1, then to 1 * 10 + 2 = 12. Signs, blanks and points were
    // turned away by the line above.
    count = count * 10 + (c - '0');
  }
  if (count < 1 || count > MaxBatchThreads) return std::nullopt;
  return count;
}

// Settles which event windows the run uses, for the parser's checks and for callers outside this
// unit. It expects a line whose options are already read, since one option changes the default of
// another.
WindowChoice MakeWindowChoice(const BatchCommandLine& line) {
  WindowChoice choice;
  // A data file that is not an import keeps the default choice; the window options belong to
  // --import and are refused without it.
  if (!line.importFormat) return choice;
  // A typed --windows wins; otherwise a --phase anywhere on the line means phase windows, and
  // without either the windows come from the ephemeris.
  choice.source =
      line.windows.value_or(line.phaseGiven ? WindowSource::Phase : WindowSource::Ephemeris);
  // Phase windows take none of the settings below, so they are left at their defaults and not
  // filled with values that would have no effect.
  if (choice.source != WindowSource::Ephemeris) return choice;
  // The defaults are filled in here and not in the parser, so the command line still shows what
  // was typed. An empty duration is passed on as it is and means that the width is to be measured.
  choice.secondaryPhase = line.secondaryPhase.value_or(0.5);
  choice.duration = line.eclipseDuration;
  choice.baseline = line.baseline.value_or(DefaultBaselineModel);
  return choice;
}

// Like the two functions below, a view of a constant table with static lifetime: it may be kept,
// and nothing is copied.
std::span<const BatchOption> BatchOptions() {
  return kOptions;
}

// The order of the rows carries meaning, being the order in which the job writes its outputs.
std::span<const BatchOutput> BatchOutputs() {
  return kOutputs;
}

// Each row turns a job into the paths it reads, so that an output can be compared with the inputs
// before it replaces one of them.
std::span<const BatchInput> BatchInputs() {
  return kInputs;
}

// Lays the option table out in two columns, the option on the left and its help from HelpColumn
// on. The text before and after the options is fixed; the rest follows the table.
std::string BatchHelpText() {
  std::string text(BatchUsageLine);
  text +=
      "\n\n"
      "Times the primary and secondary minima of an eclipsing binary in one photometry file and\n"
      "writes the results file (one line per minimum) to standard output or to FILE.\n"
      "\n"
      "Options (the defaults are those of the Kelvara window):\n";
  for (const BatchOption& option : kOptions) {
    std::string head = "  ";
    if (!option.alias.empty()) {
      head += option.alias;
      head += ", ";
    }
    head += option.name;
    if (!option.valueName.empty()) {
      head += ' ';
      head += option.valueName;
    }
    // An option too long for its column stands on a line of its own, above its help.
    const bool headAlone = head.size() + 2 > HelpColumn;
    // The option needs two blanks after it within the 23 columns, so 21 characters is the longest
    // that shares a line. "  --events LIST" has 15 and does; "  --ephemeris EPOCH,PERIOD" has 26
    // and stands alone.
    if (headAlone) text += head + '\n';
    const std::string help = ExpandedHelp(option.help);
    std::size_t start = 0;
    // Walks the help line by line. The view cut out in each pass points into `help`, so that
    // string has to live until the loop ends.
    while (start <= help.size()) {
      const std::size_t end = help.find('\n', start);
      const std::string_view helpLine = std::string_view(help).substr(start, end - start);
      if (start == 0 && !headAlone) {
        text += head;
        // Sharing the line means the head has at most 21 characters, so this difference is at
        // least 2 and cannot go below zero, which for an unsigned size would be a huge count.
        text.append(HelpColumn - head.size(), ' ');
      } else {
        text.append(HelpColumn, ' ');
      }
      text += helpLine;
      text += '\n';
      // The last line has no line break after it, so `end` is npos; leaving here keeps npos + 1
      // from wrapping round to 0 and starting the help again.
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  text +=
      "\n"
      "Messages go to standard error, as \"kelvara-batch: FILE:LINE: TEXT\" where they concern a\n"
      "file (with --output-dir every message names its DATAFILE). Exit status: 0 success, 1 the\n"
      "data file (or the light curve, or the --minima list; with --output-dir any data file)\n"
      "could not be loaded, the results file (or the report, a plot, the O-C list or the saved\n"
      "data file) could not be written or would replace a file the call reads (a data file,\n"
      "the --minima list), or the ephemeris could not be fitted, 2 a bad command line (also a\n"
      "phase that is not a decimal number from 0 to 1, two outputs that name one file, or an\n"
      "option the import's format does not take).\n";
  return text;
}

// Works in two parts: a pass over the words that fills `line`, then the checks between options. An
// empty result comes with the reason in `problem`; the text should be empty on entry, since one
// message below is built by appending to it.
std::optional<BatchCommandLine> ParseBatchArguments(const std::vector<std::string>& arguments,
                                                    std::string& problem) {
  BatchCommandLine line;
  bool haveDataFile = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The empty test protects the look at the first character. After "--" each word is a file
    // name, which is how a file whose name begins with a dash can be given.
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      // dataFile keeps the first name for a call with one file, while dataFiles holds the full
      // list in the order typed, the first one included.
      if (!haveDataFile) line.dataFile = argument;
      line.dataFiles.push_back(argument);
      haveDataFile = true;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }

    // "-o FILE", "--name VALUE" or "--name=VALUE"; an option without a value takes no "=".
    std::string name = argument;
    std::optional<std::string> value;
    // Only names with two dashes are split at "=", so "-o=x" is looked up whole and refused as
    // unknown. The first "=" is the one that counts: "--phase=1=0.9,0.1" gives the name --phase
    // and the value "1=0.9,0.1".
    if (argument.rfind("--", 0) == 0) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    }
    const BatchOption* option = FindBatchOption(name);
    // A switch given with "=" is reported as unknown too, because there is nowhere to put its
    // value.
    if (option == nullptr || (option->valueName.empty() && value)) {
      problem = "unknown option '" + argument + "'";
      return std::nullopt;
    }
    if (!option->valueName.empty() && !value) {
      if (i + 1 >= arguments.size()) {
        problem = "option '" + name + "' needs a value";
        return std::nullopt;
      }
      // The next word is taken as the value whatever it looks like, which lets negative numbers
      // through. Moving `i` on keeps that word from being read again as an option or a data file.
      value = arguments[++i];
    }
    // Outputs need no function of their own: the row's member pointer says which path of the line
    // to fill. This branch must come first, as `apply` is null in these rows.
    if (option->output != nullptr) {
      const BatchOutput& output = *option->output;
      if (!StoreName(*value, line.*output.typed, output.isDirectory ? "a directory" : "a file",
                     name, problem)) {
        return std::nullopt;
      }
    } else if (!option->apply(value.value_or(std::string()), line, problem)) {
      return std::nullopt;
    }
    // Recorded after the value was accepted, under the table's name, which is the spelling that
    // Given looks for.
    line.givenOptions.emplace_back(option->name);
    line.optionArguments.push_back(argument);
    // Keeps the words as they were typed: "--fit lite" is stored as two entries, "--fit=lite" as
    // one that already holds its value.
    if (value && argument.find('=') == std::string::npos) line.optionArguments.push_back(*value);
  }
  // A --minima list may be given alone: its O - C analysis without a data file.
  if (!haveDataFile && line.targetsFile.empty() && !line.showHelp && !line.showVersion &&
      line.minimaFile.empty()) {
    // A targets file, a minima list, --help and --version can each stand in for the DATAFILE, so
    // the message is for a call with none of them.
    problem = "no DATAFILE given";
    return std::nullopt;
  }
  // Several files of an import without --output-dir are one target's.
  if (line.dataFiles.size() > 1 && line.outputDirectory.empty() && !line.importFormat) {
    problem = "only one DATAFILE may be given ('" + line.dataFiles[0] + "', then '" +
              line.dataFiles[1] + "'), or --output-dir for several (or --import for one star's)";
    return std::nullopt;
  }
  // -o names one file while --output-dir makes a name for each DATAFILE, so together they would
  // leave it unclear where the results go.
  if (!line.outputDirectory.empty() && !line.outputFile.empty()) {
    problem = "-o and --output-dir cannot be given together";
    return std::nullopt;
  }
  // The O - C analysis is one star's, its list, diagram and fitted elements one file each; a
  // saved data file is one file too: the outputs without a name per DATAFILE.
  if (!line.outputDirectory.empty()) {
    std::vector<std::string_view> oneStar = {"--minima", "--fit"};
    bool given = !line.minimaFile.empty() || !line.fitModels.empty();
    for (const BatchOutput& output : kOutputs) {
      // An output with a suffix gets its own name for each DATAFILE and may go with --output-dir.
      // The others have one name for the whole call, and their names are collected for the message
      // whether typed or not.
      if (!output.perFileSuffix.empty()) continue;
      oneStar.push_back(output.option);
      given = given || !(line.*output.typed).empty();
    }
    if (given) {
      for (std::size_t i = 0; i < oneStar.size(); ++i) {
        // Puts commas between the names and "and" before the last: "--minima, --fit, --save-data,
        // --oc-list, --oc-latex, --oc-plot and --chain".
        problem += i == 0 ? "" : i + 1 == oneStar.size() ? " and " : ", ";
        problem += oneStar[i];
      }
      problem += " are for one DATAFILE, not --output-dir";
      return std::nullopt;
    }
  }
  // Leaves before the remaining checks, so asking for help works on a line that is still
  // incomplete, for example one with --import but no ephemeris.
  if (line.showHelp || line.showVersion) return line;
  // The result goes straight into `problem`, which is thereby emptied when the options agree.
  if (problem = OcOptionsProblem(line, haveDataFile || !line.targetsFile.empty());
      !problem.empty()) {
    return std::nullopt;
  }
  if (!line.targetsFile.empty()) {
    // The targets file gives each target its files, ephemeris, coordinates and name.
    if (line.outputDirectory.empty() || !line.importFormat) {
      problem = "--targets needs --output-dir DIR and --import FORMAT";
      return std::nullopt;
    }
    // These would compete with what the file says for each target, and one position or ephemeris
    // cannot hold for several stars, so they are refused rather than ranked.
    if (haveDataFile || line.ephemeris || line.ra || line.dec || !line.import.target.empty()) {
      problem =
          "--targets names each target's files, ephemeris, coordinates and star: not with "
          "DATAFILE, --ephemeris, --ra, --dec or --target";
      return std::nullopt;
    }
  }
  // Runs after the loop because --import may follow its own options; during the loop the first
  // such option was merely noted.
  if (!line.importFormat && !line.firstImportOption.empty()) {
    problem = line.firstImportOption + " needs --import FORMAT";
    return std::nullopt;
  }
  // An import has to have an ephemeris from somewhere: typed, found in the light curve, or, with
  // --targets, given in the file for each star.
  if (line.importFormat && !line.ephemeris && !line.findEphemeris && line.targetsFile.empty()) {
    problem = "--import needs --ephemeris EPOCH,PERIOD or --find-ephemeris";
    return std::nullopt;
  }
  if ((line.minPeriod || line.maxPeriod) && !line.findEphemeris) {
    problem =
        std::string(line.minPeriod ? "--min-period" : "--max-period") + " needs --find-ephemeris";
    return std::nullopt;
  }
  if (line.findEphemeris) {
    // The defaults come from PeriodSearchOptions itself, so a single typed limit is compared with
    // the default of the other: --min-period 40 is refused against the default longest period of
    // 30 days.
    period::PeriodSearchOptions search;
    search.minPeriod = line.minPeriod.value_or(search.minPeriod);
    search.maxPeriod = line.maxPeriod.value_or(search.maxPeriod);
    // Equal limits are refused too, as they leave no range to search. The message shows both
    // numbers, since one of them may be a default the user never typed.
    if (!(search.minPeriod < search.maxPeriod)) {
      problem = "--min-period must be less than --max-period (" +
                ShortestNumberText(search.minPeriod) + " and " +
                ShortestNumberText(search.maxPeriod) + " days)";
      return std::nullopt;
    }
    search.keepCurves = false;  // the batch command draws neither
    search.threads = 0;         // the job's (MakeBatchJob)
    // Set only when a search was asked for, and complete by then, so the import can take its
    // presence as the request.
    line.import.findEphemeris = search;
  }
  if (line.magnitudeColumnGiven && line.fluxColumnGiven) {
    problem = "--mag-column and --flux-column exclude each other";
    return std::nullopt;
  }
  // A column option the format does not read is refused rather than left without effect.
  if (line.importFormat) {
    // The entries must stand in the order of kColumnOptions, and be as many, because the loop
    // pairs the two by index. A row added there without one here would read past the end of this
    // array.
    const bool given[] = {!line.import.read.timeColumn.empty(), line.magnitudeColumnGiven,
                          line.fluxColumnGiven, line.filterGiven, line.qualityGiven};
    for (std::size_t i = 0; i < std::size(kColumnOptions); ++i) {
      if (!given[i]) continue;
      // An empty text means that the format takes the option. `problem` is assigned each time, so
      // it is empty again when the loop ends without a refusal.
      problem = ColumnOptionProblem(*line.importFormat, kColumnOptions[i]);
      if (!problem.empty()) return std::nullopt;
    }
  }
  if (!PairCoordinates(line, problem)) return std::nullopt;
  // The window options choose among windows from the ephemeris.
  const WindowChoice windows = MakeWindowChoice(line);
  // Only a typed "ephemeris" clashes with --phase; without --windows the phase option has already
  // turned the windows into phase windows.
  if (line.windows == WindowSource::Ephemeris && line.phaseGiven) {
    problem = "--phase sets phase windows: it cannot go with --windows ephemeris";
    return std::nullopt;
  }
  if (windows.source == WindowSource::Phase) {
    // Picks the first option in use that phase windows cannot honour, and null when there is none.
    // It looks at what was typed, not at defaults, and lets "--baseline none" pass because phase
    // windows have no such baseline anyway.
    const char* needsEphemeris = line.secondaryPhase       ? "--secondary-phase"
                                 : line.eclipseDuration[1] ? "--eclipse-width"
                                 : line.baseline && *line.baseline != BaselineModel::None
                                     ? "--baseline"
                                     : nullptr;
    if (needsEphemeris != nullptr) {
      problem = std::string(needsEphemeris) +
                " is for windows from the ephemeris, not phase windows (--windows phase or "
                "--phase)";
      return std::nullopt;
    }
  }
  return line;
}

}  // namespace kelvara
