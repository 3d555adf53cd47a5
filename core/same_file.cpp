/*
 * Asks the file system whether two paths lead to one file, answering false on any error.
 */
#include "core/same_file.h"

#include <system_error>

namespace kelvara {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

}  // namespace kelvara
