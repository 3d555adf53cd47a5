/*
 * Finds the program's plug-in files and loads the first candidate that opens, under a lock so that
 * concurrent callers share one handle. A failed load leaves the handle null, so the next call
 * tries all candidates again; after a success, calls only look up names.
 */
#include "platform/plugin_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

namespace kelvara {

std::filesystem::path RunningExecutable() {
  std::error_code unknown;
  // With the error code argument a failure gives an empty path instead of an exception.
  return std::filesystem::read_symlink("/proc/self/exe", unknown);
}

std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& executable,
                                                    std::string_view file,
                                                    std::string_view installedDirectory) {
  const std::filesystem::path directory = executable.parent_path();
  return {directory / file, (directory / installedDirectory / file).lexically_normal()};
}

bool LoaderLackedMemory(std::string_view loaderText) {
  // The loader's own phrases for a failed mmap and for its failed allocations, and the system's
  // text of ENOMEM that it appends to others.
  static constexpr std::array<std::string_view, 3> phrases = {
      "failed to map segment", "cannot map zero-fill pages", "cannot allocate memory"};
  // The phrases are in lower case, so the text must be too.
  std::string lower(loaderText);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
    return lower.find(phrase) != std::string::npos;
  });
}

PluginLibrary::PluginLibrary(std::vector<std::filesystem::path> candidates)
    : candidates_(std::move(candidates)) {}

void* PluginLibrary::Entry(const char* name, PluginFault& fault, std::string& loaderText) {
  const std::lock_guard<std::mutex> lock(mutex_);
  fault = PluginFault::None;
  if (handle_ == nullptr) {
    loaderText.clear();
    bool lackedMemory = false;
    for (const std::filesystem::path& candidate : candidates_) {
      // RTLD_NOW makes an unresolved function symbol fail here, not at its first use; RTLD_LOCAL
      // keeps the plug-in's symbols from libraries loaded later.
      handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_ != nullptr) break;
      // Read before the next attempt, which would replace the message. Text from a failed
      // candidate remains even if a later one loads, so callers should go by `fault`.
      const std::string text = dlerror();
      lackedMemory = lackedMemory || LoaderLackedMemory(text);
      if (!loaderText.empty()) loaderText += "; ";
      loaderText += text;
    }
    if (handle_ == nullptr) {
      // One candidate short of memory decides the fault, even if the others were simply absent.
      fault = lackedMemory ? PluginFault::LackedMemory : PluginFault::NotLoaded;
      return nullptr;
    }
  }
  void* const entry = dlsym(handle_, name);
  if (entry == nullptr) fault = PluginFault::MissingEntry;
  return entry;
}

}  // namespace kelvara
