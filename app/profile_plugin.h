// The batch command's eclipse-profile fits for the model method (methods/profile_entries.h),
// found and loaded on first use (platform/plugin_library.h): a run that does not time by the
// model method never loads Ceres Solver and its libraries, which would add some 3 ms to every
// start.
#pragma once

#include <filesystem>
#include <vector>

#include "methods/message_sink.h"
#include "methods/profile_entries.h"
#include "platform/plugin_library.h"

namespace kelvara {

// Where the plug-in of the executable at `executable` may lie, in the order they are tried:
// beside the executable (a build tree), then in the install tree's library directory.
std::vector<std::filesystem::path> ProfilePluginCandidates(const std::filesystem::path& executable);

class ProfilePlugin {
 public:
  explicit ProfilePlugin(std::vector<std::filesystem::path> candidates);

  // The fits through the plug-in, loaded on the first call; one that cannot be loaded is
  // reported ("--methods model: the profile plug-in kelvara-profile.so could not be loaded
  // (...)", or "Error!!Out of memory.").
  ProfileFitsSource Fits();

 private:
  PluginLibrary library_;
};

}  // namespace kelvara
