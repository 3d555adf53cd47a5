// The plug-in kelvara-profile.so (methods/profile_entries.h): the eclipse-profile fits with Ceres
// Solver inside it, their symbols kept to themselves, one entry seen from outside.
#include "methods/profile_entries.h"

extern "C" __attribute__((visibility("default"))) const kelvara::ProfileEntries*
kelvara_profile_entries() {
  return &kelvara::LinkedProfileEntries();
}
