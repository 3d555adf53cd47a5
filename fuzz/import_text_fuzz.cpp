// Fuzz target: the text readers of observers' light curves on arbitrary bytes.
//
// The first byte of an input picks the reader (AAVSO Extended Format, an AstroImageJ table,
// plain columns); the rest is written as a file into a private temporary directory and read
// with the default choices, as the import dialog reads a file before the user has chosen
// anything.
//
// Invariants:
// - a read that fails reports at least one message, and every message is non-empty;
// - a read that succeeds returns as many times as brightnesses and file lines, each line
//   number between 1 and the file's line count, the comparison and check magnitudes either
//   absent or one per point, and column names that include the chosen time and brightness
//   columns' names where the file has a header.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/aavso_reader.h"
#include "import/aij_reader.h"
#include "import/columns_reader.h"
#include "import/light_curve.h"

namespace kelvara::fuzz {
namespace {

// Several thousand lines: every per-line step of the readers, more only repeats them.
constexpr std::size_t MaxInputBytes = 1 << 18;

[[noreturn]] void Violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "invariant violated: %s %s\n", what, detail.c_str());
  std::abort();
}

void Check(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) Violated(what, detail);
}

const std::filesystem::path& TheDirectory() {
  static const std::filesystem::path directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Violated("cannot make a temporary directory");
    return std::filesystem::path(pattern);
  }();
  return directory;
}

void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Violated("cannot write the input file", path.string());
  if (size > 0 && std::fwrite(data, 1, size, file) != size) Violated("short write");
  if (std::fclose(file) != 0) Violated("cannot close the input file");
}

void CheckLightCurve(const LightCurve& curve, std::size_t lineCount) {
  const std::size_t points = curve.time.size();
  Check(curve.brightness.size() == points, "one brightness per time");
  Check(curve.line.size() == points, "one file line per time");
  for (const int line : curve.line) {
    Check(line >= 1 && static_cast<std::size_t>(line) <= lineCount, "a line of the file",
          std::to_string(line));
  }
  Check(curve.compMag.empty() || curve.compMag.size() == points, "comparison magnitudes");
  Check(curve.checkMag.empty() || curve.checkMag.size() == points, "check magnitudes");
  if (!curve.columnNames.empty()) {
    for (const std::string* name : {&curve.timeColumnName, &curve.brightnessColumnName}) {
      if (name->empty() || name->starts_with("column ")) continue;
      Check(std::find(curve.columnNames.begin(), curve.columnNames.end(), *name) !=
                curve.columnNames.end(),
            "a chosen column is one of the file's", *name);
    }
  }
}

}  // namespace
}  // namespace kelvara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvara;
  using namespace kelvara::fuzz;
  if (size == 0) return 0;
  const std::uint8_t format = data[0] % 3;
  const std::uint8_t* const text = data + 1;
  const std::size_t length = std::min(size - 1, MaxInputBytes);
  const std::filesystem::path file = TheDirectory() / "light-curve.txt";
  WriteFile(file, text, length);
  // Lines as a reader counts them: one more than the line ends, for a last line without one.
  const std::size_t lineCount = 1 + static_cast<std::size_t>(std::count(text, text + length, '\n'));

  std::vector<std::string> messages;
  const MessageSink report = [&](const Message& message) { messages.push_back(message.text); };
  const ReadChoices choices;
  std::optional<LightCurve> curve;
  switch (format) {
    case 0:
      curve = ReadAavsoFile(file, choices, report);
      break;
    case 1:
      curve = ReadAijFile(file, choices, report);
      break;
    default:
      curve = ReadColumnsFile(file, choices, report);
      break;
  }
  for (const std::string& message : messages) Check(!message.empty(), "an empty message");
  if (curve) {
    CheckLightCurve(*curve, lineCount);
  } else {
    Check(!messages.empty(), "a failed read says why");
  }
  return 0;
}
