// Whether two names reach the same file: compared as files (device and inode, through every
// symbolic link, hard link and "..") rather than as texts, so that "sky.csv", "./sky.csv",
// "/home/me/data/sky.csv" and a link to it are one file, and two copies are two. The batch
// command checks with these that none of its outputs is written over another output or over a
// file it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvara {

// True when both names exist and are the same file. A name that does not exist (yet) is no
// other file, and a name that cannot be examined is taken as a different file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// What a save under a name would write, as a key by which many names are compared at once (one
// look at each name, then a table): an existing file by its device and inode; a name not made
// yet by its directory's device and inode and its own name, its symbolic links followed as a save
// follows them (to a target that need not exist yet); a name in a directory that is not made
// either by its text made plain ("out/./a/../r.csv" is "out/r.csv").
struct FileIdentity {
  // An existing regular file or directory, another existing thing (a device, a pipe, a
  // terminal), a name in an existing directory, a name in a directory not made yet.
  enum class Kind { File, Special, NameInDirectory, Text };
  Kind kind = Kind::File;
  std::uint64_t device = 0;  // of the file, or of its directory
  std::uint64_t inode = 0;
  std::string name;  // empty for a File, the file's name, or the whole plain text
  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const;
};

// The identity of what saving under `name` writes; nothing for an empty name or one that cannot
// be examined (access refused), which is then no other file.
std::optional<FileIdentity> DestinationIdentity(const std::filesystem::path& name);

// True when saving under `a` and saving under `b` would write one and the same file, also before
// either exists: their DestinationIdentity is the same.
bool SameDestination(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kelvara
