// The O - C models: one list, each entry the model's name (the batch command's --fit value), the
// terms it adds to the linear ephemeris, and the names of the parameters it reports.
//
//   linear          T = T0 + P E
//   quadratic       T = T0 + P E + (dP/dE / 2) E^2                                 (Sterken 2005)
//   lite            T = T0 + P E + dt(t; A, P3, e, omega, T3)     (Irwin 1952, light_time.h)
//   lite+quadratic  both
//   lite2           T = T0 + P E + dt(t; body 1) + dt(t; body 2)
//   apsidal         T = T0 + Ps E' + Ps D(e, omega0 + domega/dE E', i) / 2 pi, primary and
//                   secondary minima together (Gimenez & Garcia-Pelayo 1983,
//                   apsidal_series.h); E' the nominal cycle, whole or half
//
// A new model is one entry in the list (model_catalog.cpp) and, where it brings a new kind of
// term, that term in model_terms.h, its starting values (start_values.cpp) and its priors.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::oc {

enum class OcModel { Linear, Quadratic, Lite, LiteQuadratic, Lite2, Apsidal };

struct OcModelEntry {
  OcModel model;
  const char* name;
  bool quadratic = false;   // a steady period change
  int lightTimeBodies = 0;  // outer bodies, each a light-time orbit
  bool apsidal = false;     // apsidal motion of an eccentric orbit (both kinds of minimum)
};

// Every model, in the order above.
std::span<const OcModelEntry> OcModelEntries();
const OcModelEntry& EntryOf(OcModel model);
const char* OcModelName(OcModel model);
std::optional<OcModel> OcModelFromName(std::string_view name);
// A comma-separated list of names ("linear,quadratic,lite"); nothing when a name is unknown or the
// list is empty. A model named twice is fitted once.
std::optional<std::vector<OcModel>> OcModelsFromList(std::string_view names);

// The names of the parameters a fit of `model` reports, in order: epoch, period, dPdE and
// dPdt_s_per_yr (dP/dt = (dP/dE) / P in seconds per year of 365.25 days),
// lite_amplitude, lite_period, lite_e, lite_omega, lite_periastron (lite2_... for the second
// body), apsidal_e, apsidal_omega0, apsidal_domega_dE, apsidal_U_years, apsidal_inclination (when
// fitted).
std::vector<std::string> ReportedParameterNames(OcModel model, bool fitInclination);

}  // namespace kelvara::oc
