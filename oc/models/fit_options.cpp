/*
 * Converts an error method to its text name and back, matching names exactly and giving nullopt
 * for an unknown one.
 */
#include "oc/models/fit_options.h"

namespace kelvara::oc {

const char* ErrorMethodName(ErrorMethod method) {
  return method == ErrorMethod::Covariance ? "covariance" : "mcmc";
}

std::optional<ErrorMethod> ErrorMethodFromName(std::string_view name) {
  if (name == "covariance") return ErrorMethod::Covariance;
  if (name == "mcmc") return ErrorMethod::Mcmc;
  return std::nullopt;
}

}  // namespace kelvara::oc
