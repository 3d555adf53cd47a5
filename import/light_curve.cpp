#include "import/light_curve.h"

#include "format/text_fields.h"

namespace kelvara {

std::optional<ColumnTimeStandard> StandardNamedBy(const std::string& columnName) {
  std::string name(Trimmed(columnName));
  for (char& c : name) {
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name == "j.d.-2400000") return ColumnTimeStandard{TimeStandard::JdUtc, 2400000.0};
  return ColumnTimeStandardFromName(name);
}

}  // namespace kelvara
