/*
 * Keeps one table of the O - C models and answers from it lookups by model, by name and by
 * comma-separated list. The names of a model's reported parameters are put together from the same
 * table's flags, so they follow its entries.
 */
#include "oc/models/model_catalog.h"

#include <algorithm>
#include <array>

namespace kelvara::oc {
namespace {

// The entries must stand in the order of the OcModel values, because EntryOf uses the value as the
// index.
constexpr std::array<OcModelEntry, 6> Entries = {{
    {OcModel::Linear, "linear", false, 0, false},
    {OcModel::Quadratic, "quadratic", true, 0, false},
    {OcModel::Lite, "lite", false, 1, false},
    {OcModel::LiteQuadratic, "lite+quadratic", true, 1, false},
    {OcModel::Lite2, "lite2", false, 2, false},
    {OcModel::Apsidal, "apsidal", false, 0, true},
}};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::span<const OcModelEntry> OcModelEntries() {
  return Entries;
}

const OcModelEntry& EntryOf(OcModel model) {
  return Entries[static_cast<std::size_t>(model)];
}

const char* OcModelName(OcModel model) {
  return EntryOf(model).name;
}

std::optional<OcModel> OcModelFromName(std::string_view name) {
  // Only the blanks around the name are dropped; case counts, and an empty name matches nothing.
  name = Trimmed(name);
  for (const OcModelEntry& entry : Entries) {
    if (name == entry.name) return entry.model;
  }
  return std::nullopt;
}

// One unknown or empty item, such as after a trailing comma, rejects the whole list. Repeats are
// dropped and first appearances keep their order: "lite, linear,lite" gives Lite, Linear.
std::optional<std::vector<OcModel>> OcModelsFromList(std::string_view names) {
  std::vector<OcModel> models;
  for (;;) {
    const std::size_t comma = names.find(',');
    // Without a comma the count is npos, and substr then takes all the rest.
    const std::optional<OcModel> model = OcModelFromName(names.substr(0, comma));
    if (!model) return std::nullopt;
    if (std::find(models.begin(), models.end(), *model) == models.end()) models.push_back(*model);
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  return models;
}

std::vector<std::string> ReportedParameterNames(OcModel model, bool fitInclination) {
  const OcModelEntry& entry = EntryOf(model);
  std::vector<std::string> names = {"epoch", "period"};
  if (entry.quadratic) {
    names.push_back("dPdE");
    names.push_back("dPdt_s_per_yr");
  }
  for (int body = 0; body < entry.lightTimeBodies; ++body) {
    // The first body carries no number, so lite2 reports lite_amplitude and lite2_amplitude.
    const std::string prefix = body == 0 ? "lite_" : "lite" + std::to_string(body + 1) + "_";
    for (const char* element : {"amplitude", "period", "e", "omega", "periastron"}) {
      names.push_back(prefix + element);
    }
  }
  if (entry.apsidal) {
    for (const char* element :
         {"apsidal_e", "apsidal_omega0", "apsidal_domega_dE", "apsidal_U_years"}) {
      names.emplace_back(element);
    }
    // The flag has no effect on models without the apsidal term.
    if (fitInclination) names.emplace_back("apsidal_inclination");
  }
  return names;
}

}  // namespace kelvara::oc
