/*
 * Small helpers for light curves read from files: they translate mask names and column headers
 * into typed values, find a median and trace a point to its file. Mask names are looked up through
 * the same switch that writes them, so the two directions cannot disagree. None of them keeps
 * state between calls.
 */
#include "import/light_curve.h"

#include <algorithm>

#include "format/text_fields.h"

namespace kelvara {

const char* QualityMaskName(QualityMask mask) {
  switch (mask) {
    case QualityMask::Default:
      return "default";
    case QualityMask::Hard:
      return "hard";
    case QualityMask::Hardest:
      return "hardest";
    case QualityMask::None:
      return "none";
  }
  return "";
}

std::optional<QualityMask> QualityMaskFromName(const std::string& name) {
  for (QualityMask mask : QualityMasks) {
    if (name == QualityMaskName(mask)) return mask;
  }
  return std::nullopt;
}

std::optional<ColumnTimeStandard> StandardNamedBy(const std::string& columnName) {
  std::string name(Trimmed(columnName));
  for (char& c : name) {
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name == "j.d.-2400000") return ColumnTimeStandard{TimeStandard::JdUtc, 2400000.0};
  return ColumnTimeStandardFromName(name);
}

double Median(std::vector<double> values) {
  const std::size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2 == 1) return *middle;
  const double upper = *middle;
  // nth_element leaves nothing larger before middle, so the other middle value is the largest
  // there: for 4, 1, 3, 2 upper is 3, lower is 2 and the result 2.5.
  const double lower = *std::max_element(values.begin(), middle);
  return 0.5 * (lower + upper);
}

const std::filesystem::path& FileOfPoint(const LightCurve& curve, std::size_t i,
                                         const std::filesystem::path& path) {
  // A single file's fileIndex is empty, so its points fall through to path; the returned reference
  // lives no longer than curve or path.
  if (i < curve.fileIndex.size()) return curve.files[curve.fileIndex[i]];
  return path;
}

std::string UnknownStandardText(const LightCurve& curve) {
  return "the time standard of column " + curve.timeColumnName + " is not known" +
         (curve.standardProblem.empty() ? "" : " (" + curve.standardProblem + ")") + ": give it (" +
         ColumnTimeStandardNames + ")";
}

}  // namespace kelvara
