/*
 * Wraps the one-window fit and its bootstrap as plain functions that give each call fresh working
 * storage, and puts them with the shared fit, whose signature already suits, in one constant table
 * handed out by reference, never copied.
 */
#include "methods/profile_entries.h"

#include "methods/eclipse_profile_bootstrap.h"

namespace kelvara {
namespace {

ProfileFitResult FitWindow(std::span<const double> time, std::span<const double> mag,
                           const ProfileFitOptions& options) {
  ProfileFitWork work;
  return FitEclipseProfile(time, mag, options, work);
}

BootstrapOutcome BootstrapWindow(std::span<const double> time, const ProfileFitResult& fit,
                                 const ProfileFitOptions& options, std::uint64_t seed) {
  ProfileBootstrapWork work;
  return ProfileBootstrapError(time, fit, options, seed, work);
}

constexpr ProfileEntries Linked{
    .fitWindow = FitWindow, .bootstrapWindow = BootstrapWindow, .fitShared = FitSharedProfile};

}  // namespace

const ProfileEntries& LinkedProfileEntries() {
  return Linked;
}

}  // namespace kelvara
