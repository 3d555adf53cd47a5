/*
 * Looks a flag up by its exact text in `flags`.
 */
#include "core/found_ephemeris.h"

#include <algorithm>

namespace kelvara {

bool FoundEphemeris::Has(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

}  // namespace kelvara
