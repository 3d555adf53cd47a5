// The eclipse-profile fits (methods/eclipse_profile_fit.h, eclipse_profile_bootstrap.h,
// shared_profile_fit.h) as one table of functions, so that a program can reach them without
// linking them: they need Ceres Solver, whose libraries would add some 3 ms to the start of every
// run (a one-night run's time doubled). The desktop program and the Python module link the fits
// (kelvara::methods_profile) and take LinkedProfileEntries(); the batch command loads the
// plug-in kelvara-profile.so on its first run of the model method and takes the table from its
// one entry, ProfileEntriesEntry.
//
// This header names the fits' types only; no code of theirs is pulled in by including it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "methods/bootstrap_replicates.h"
#include "methods/eclipse_profile_fit.h"
#include "methods/message_sink.h"
#include "methods/shared_profile_fit.h"

namespace kelvara {

struct ProfileEntries {
  // FitEclipseProfile with working storage of its own.
  ProfileFitResult (*fitWindow)(std::span<const double> time, std::span<const double> mag,
                                const ProfileFitOptions& options) = nullptr;
  // ProfileBootstrapError with working storage of its own.
  BootstrapOutcome (*bootstrapWindow)(std::span<const double> time, const ProfileFitResult& fit,
                                      const ProfileFitOptions& options,
                                      std::uint64_t seed) = nullptr;
  // FitSharedProfile.
  SharedProfileResult (*fitShared)(std::span<const EclipseRows> eclipses,
                                   const SharedProfileOptions& options) = nullptr;
};

// The fits linked into this program (only in a program that links kelvara::methods_profile).
const ProfileEntries& LinkedProfileEntries();

// The plug-in's entry: extern "C" const ProfileEntries* kelvara_profile_entries(), the table
// above (methods/profile_plugin.cpp).
inline constexpr char ProfileEntriesEntry[] = "kelvara_profile_entries";
using ProfileEntriesFunction = const ProfileEntries* (*)();

// The fits as a program has them, had on first use: the table, or nullptr after reporting why it
// cannot be had.
using ProfileFitsSource = std::function<const ProfileEntries*(const MessageSink& report)>;

}  // namespace kelvara
