/*
 * Builds a LaTeX table of minima as one string and hands it to the file saver, so composing the
 * table touches no file. The minima are sorted first, since the heading and the mixed-standard
 * check both look at the earliest one. Whether a valid ephemeris is present is decided once, and
 * that choice sets the column specification, the heading and the cells of each row, which must
 * agree in number.
 */
#include "io/minima_latex.h"

#include <algorithm>
#include <cmath>

#include "format/decimal_text.h"
#include "io/minima_list.h"
#include "io/save_file.h"

namespace kelvara {
namespace {

// The decimals that show an error's first two digits, at least four (five without an error).
int DecimalsFor(const std::optional<double>& error) {
  // The negated comparison also catches NaN; zero must stop here because its logarithm is minus
  // infinity, which cannot be cast to int.
  if (!error || !(*error > 0.0) || !std::isfinite(*error)) return 5;
  const int leading = static_cast<int>(std::floor(std::log10(*error)));
  // For 0.00047 the logarithm floors to -4, giving 5 decimals; 0.02 gives 3, raised to 4.
  return std::clamp(1 - leading, 4, 9);
}

std::string StandardHeading(TimeStandard standard) {
  switch (standard) {
    case TimeStandard::JdUtc:
      return "JD";
    case TimeStandard::HjdUtc:
      return "HJD";
    case TimeStandard::BjdTdb:
      return "BJD$_\\mathrm{TDB}$";
  }
  return "JD";
}

// A number as LaTeX sets it in a table: a minus sign in math mode.
std::string Signed(const std::string& text) {
  return !text.empty() && text.front() == '-' ? "$-$" + text.substr(1) : text;
}

}  // namespace

std::string LatexText(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // One pass over the input, so the backslashes and braces added here are not escaped again.
    switch (c) {
      case '#':
      case '$':
      case '%':
      case '&':
      case '_':
      case '{':
      case '}':
        escaped += '\\';
        escaped += c;
        break;
      case '~':
        escaped += "\\textasciitilde{}";
        break;
      case '^':
        escaped += "\\textasciicircum{}";
        break;
      case '\\':
        escaped += "\\textbackslash{}";
        break;
      default:
        // Control characters such as newlines and tabs become spaces. The cast keeps UTF-8 bytes,
        // negative where char is signed, from being taken for them.
        escaped += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return escaped;
}

std::string ComposeMinimaLatexTable(std::span<const TimedMinimum> minima,
                                    const std::optional<Ephemeris>& ephemeris,
                                    const std::string& starName) {
  const std::vector<TimedMinimum> sorted = SortedByTime(minima);
  // An empty list never runs the lambda, so front() is not reached.
  const bool mixed = std::any_of(sorted.begin(), sorted.end(), [&](const TimedMinimum& m) {
    return m.standard != sorted.front().standard;
  });
  const bool withCycles = ephemeris && ephemeris->IsValid();
  std::string text = "\\begin{table}\n\\centering\n\\caption{Times of minimum";
  if (!starName.empty()) text += " of " + LatexText(starName);
  if (mixed) text += " (on several time standards: see the sources)";
  text += ".}\n\\label{tab:minima}\n";
  text += withCycles ? "\\begin{tabular}{rrcrrl}\n" : "\\begin{tabular}{rrcl}\n";
  text += "\\hline\n";
  text += (sorted.empty() ? std::string("JD") : StandardHeading(sorted.front().standard)) +
          " & Error (d) & Type & ";
  if (withCycles) text += "$E$ & $O-C$ (d) & ";
  text += "Source \\\\\n\\hline\n";
  for (const TimedMinimum& minimum : sorted) {
    // Time, error and O - C in a row share this precision.
    const int decimals = DecimalsFor(minimum.error);
    text += FullJulianDateText(minimum.time, decimals) + " & ";
    text += minimum.error ? FixedNumberText(*minimum.error, decimals) : std::string();
    text += " & " + std::string(MinimumTypeName(minimum.type)) + " & ";
    if (withCycles) {
      const std::optional<CycleAndOc> position =
          CycleAndOcOf(*ephemeris, minimum.time, minimum.type);
      if (position) {
        text += Signed(ShortestNumberText(position->cycle)) + " & " +
                Signed(FixedNumberText(position->oc, decimals));
      } else {
        // Separates two empty cells, keeping the source in its column when no cycle can be given.
        text += " & ";
      }
      text += " & ";
    }
    std::string source = minimum.method;
    if (!minimum.source.empty()) source += (source.empty() ? "" : "; ") + minimum.source;
    if (mixed) source = std::string(TimeStandardName(minimum.standard)) + "; " + source;
    text += LatexText(source) + " \\\\\n";
  }
  text += "\\hline\n\\end{tabular}\n\\end{table}\n";
  return text;
}

bool WriteMinimaLatexTable(std::span<const TimedMinimum> minima,
                           const std::optional<Ephemeris>& ephemeris, const std::string& starName,
                           const std::filesystem::path& path, const MessageSink& report) {
  return SaveFileOrReport(path, ComposeMinimaLatexTable(minima, ephemeris, starName), report);
}

}  // namespace kelvara
