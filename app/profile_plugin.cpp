/*
 * Hands out a callable that looks up the plug-in's entry function only when it is called, then
 * returns that function's table, or reports the fault and returns null.
 */
#include "app/profile_plugin.h"

#include <string>
#include <utility>

#include "app/plot_plugin.h"

namespace kelvara {

std::vector<std::filesystem::path> ProfilePluginCandidates(
    const std::filesystem::path& executable) {
  return PluginCandidates(executable, KELVARA_PROFILE_PLUGIN_FILE, KELVARA_PLUGIN_FROM_BINDIR);
}

ProfilePlugin::ProfilePlugin(std::vector<std::filesystem::path> candidates)
    : library_(std::move(candidates)) {}

ProfileFitsSource ProfilePlugin::Fits() {
  // The callable keeps a pointer to this object, so it must not be called once the ProfilePlugin
  // is gone.
  return [this](const MessageSink& report) -> const ProfileEntries* {
    PluginFault fault = PluginFault::None;
    std::string loaderText;
    // The cast is unchecked: the plug-in's function must really have the ProfileEntriesFunction
    // signature.
    const auto entries = reinterpret_cast<ProfileEntriesFunction>(
        library_.Entry(ProfileEntriesEntry, fault, loaderText));
    if (entries == nullptr) {
      // The file name is left out for a missing entry; it is joined on at compile time, so the
      // macro must be a string literal.
      report({PluginFaultMessage(fault, loaderText, "--methods model",
                                 fault == PluginFault::MissingEntry
                                     ? "profile plug-in"
                                     : "profile plug-in " KELVARA_PROFILE_PLUGIN_FILE,
                                 ProfileEntriesEntry)});
      return nullptr;
    }
    return entries();
  };
}

}  // namespace kelvara
