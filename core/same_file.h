// Whether two names reach the same file: compared as files (device and inode, through every
// symbolic link, hard link and "..") rather than as texts, so that "sky.csv", "./sky.csv" and
// "/home/me/data/sky.csv" are one file and two copies are two.
#pragma once

#include <filesystem>

namespace kelvara {

// True when both names exist and are the same file. A name that does not exist (yet) is no
// other file, and a name that cannot be examined is taken as a different file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kelvara
