// Whether two names reach the same file: compared as files (device and inode, through every
// symbolic link, hard link and "..") rather than as texts, so that "sky.csv", "./sky.csv",
// "/home/me/data/sky.csv" and a link to it are one file, and two copies are two. The batch
// command checks with these that none of its outputs is written over another output or over its
// data file.
#pragma once

#include <filesystem>

namespace kelvara {

// True when both names exist and are the same file. A name that does not exist (yet) is no
// other file, and a name that cannot be examined is taken as a different file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True when saving under `a` and saving under `b` would write one and the same file, also before
// either exists: SameFile for names that exist; otherwise each name's symbolic links are
// followed as a save follows them (to a target that need not exist yet), and the two are the
// same name in the same directory.
bool SameDestination(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kelvara
