// A shared library of the program's own, loaded (dlopen) only when a run first needs what it
// holds, so that the libraries it brings stay out of the start of every other run: the batch
// command's drawings (the windowing toolkit, plots/batch_plots.h) and its O - C model fits (Ceres
// Solver with glog, SuiteSparse and BLAS, oc/models/fit_plugin.h). Such a plug-in lies beside
// the executable in the build tree and in the install tree's private library directory
// (<libdir>/<multiarch>/kelvara/); each entry is a function looked up by its name.
//
// A new plug-in: a MODULE library built from its folder's code with its own symbols kept to
// itself (the linker's --exclude-libs,ALL) and its entries declared extern "C" in a header of
// that folder, its file name and directory given to the loader's caller at build time, and a
// PluginLibrary made for it where the program starts (the batch command's main).
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// The running program's own executable file (empty when the system does not say).
std::filesystem::path RunningExecutable();

// Where the plug-in `file` of the executable at `executable` may lie, in the order they are
// tried: beside the executable (a build tree), then in `installedDirectory` (relative to the
// executable's directory: the install tree's private library directory).
std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& executable,
                                                    std::string_view file,
                                                    std::string_view installedDirectory);

// Whether the system loader's text for a library it could not load tells of memory it could not
// have (a segment it could not map, pages or tables it could not allocate), as under a limit on
// the process's address space, rather than of a missing or broken file.
bool LoaderLackedMemory(std::string_view loaderText);

// Why an entry could not be had.
enum class PluginFault {
  None,
  NotLoaded,     // no candidate could be loaded (PluginLibrary::loaderText says why)
  LackedMemory,  // a candidate is there but could not be mapped for want of memory
  MissingEntry,  // the library has no entry of that name
};

class PluginLibrary {
 public:
  explicit PluginLibrary(std::vector<std::filesystem::path> candidates);
  // The library, once loaded, stays loaded until the program ends: what it brings (a windowing
  // toolkit's process-wide state) is not made to be unloaded.
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // The entry `name`, loading the library on the first call (from any thread); nullptr with
  // `fault` set when it cannot be had, and `loaderText` the loader's reasons, one a candidate.
  void* Entry(const char* name, PluginFault& fault, std::string& loaderText);

 private:
  std::vector<std::filesystem::path> candidates_;
  std::mutex mutex_;  // guards handle_
  void* handle_ = nullptr;
};

}  // namespace kelvara
