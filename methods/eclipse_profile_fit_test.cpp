#include "methods/eclipse_profile_fit.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(EclipseProfileFit, Placeholder) { SUCCEED(); }

}  // namespace
}  // namespace kelvara
