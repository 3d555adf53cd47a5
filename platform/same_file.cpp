#include "platform/same_file.h"

#include <system_error>

namespace kelvara {
namespace {

// The name a save under `name` writes: the name itself, or where it is a symbolic link, what the
// link (and a link it names, and so on) points to, whether or not that exists.
std::filesystem::path SavedName(std::filesystem::path name) {
  // As many links as the system follows in one name before it gives up (ELOOP).
  constexpr int MaxLinks = 40;
  for (int followed = 0; followed < MaxLinks; ++followed) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(name, error))) break;
    const std::filesystem::path target = std::filesystem::read_symlink(name, error);
    if (error) break;
    name = target.is_absolute() ? target : name.parent_path() / target;
  }
  return name;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& name) {
  const std::filesystem::path parent = name.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

bool SameDestination(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  if (SameFile(a, b)) return true;
  const std::filesystem::path savedA = SavedName(a);
  const std::filesystem::path savedB = SavedName(b);
  return !savedA.filename().empty() && savedA.filename() == savedB.filename() &&
         SameFile(DirectoryOf(savedA), DirectoryOf(savedB));
}

}  // namespace kelvara
