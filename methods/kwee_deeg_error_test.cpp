#include "methods/kwee_deeg_error.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(KweeDeegError, Placeholder) { SUCCEED(); }

}  // namespace
}  // namespace kelvara
