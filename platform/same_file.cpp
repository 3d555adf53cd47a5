#include "platform/same_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <functional>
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

// What stat says of `name`: found, not there (nor its directory, perhaps), or not to be known.
enum class Lookup { Found, Missing, Refused };

Lookup Examine(const std::filesystem::path& name, struct stat& status) {
  if (stat(name.c_str(), &status) == 0) return Lookup::Found;
  return errno == ENOENT || errno == ENOTDIR ? Lookup::Missing : Lookup::Refused;
}

}  // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

std::size_t FileIdentityHash::operator()(const FileIdentity& identity) const {
  const std::size_t numbers =
      std::hash<std::uint64_t>{}(identity.device * 0x9E3779B97F4A7C15u ^ identity.inode);
  return numbers ^ (std::hash<std::string>{}(identity.name) << 1) ^
         static_cast<std::size_t>(identity.kind);
}

std::optional<FileIdentity> DestinationIdentity(const std::filesystem::path& name) {
  if (name.empty()) return std::nullopt;
  struct stat status {};
  switch (Examine(name, status)) {
    case Lookup::Found:
      return FileIdentity{S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)
                              ? FileIdentity::Kind::File
                              : FileIdentity::Kind::Special,
                          static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino),
                          {}};
    case Lookup::Refused:
      return std::nullopt;
    case Lookup::Missing:
      break;
  }
  const std::filesystem::path saved = SavedName(name);
  const std::string fileName = saved.filename().string();
  switch (Examine(DirectoryOf(saved), status)) {
    case Lookup::Found:
      if (fileName.empty()) return std::nullopt;  // "dir/" of a missing directory is no file
      return FileIdentity{FileIdentity::Kind::NameInDirectory,
                          static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino), fileName};
    case Lookup::Refused:
      return std::nullopt;
    case Lookup::Missing:
      break;
  }
  return FileIdentity{FileIdentity::Kind::Text, 0, 0, saved.lexically_normal().string()};
}

bool SameDestination(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::optional<FileIdentity> identityA = DestinationIdentity(a);
  if (!identityA) return false;
  const std::optional<FileIdentity> identityB = DestinationIdentity(b);
  return identityB && *identityA == *identityB;
}

}  // namespace kelvara
