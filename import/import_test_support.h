// What the import tests share: an import into a fresh state with its messages and notes kept, and
// the fixture of the real light curves of the shared data folder (skipped where it is absent).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "import/import_light_curve.h"
#include "testsupport/real_eclipses.h"

namespace kelvara::import_test {

struct Imported {
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  std::vector<std::string> messages;
  std::vector<std::string> notes;
  bool ok = false;
};

inline Imported Import(const std::filesystem::path& path, const ImportSettings& settings) {
  Imported result;
  result.ok = ImportLightCurve(
      *result.state, path, settings, [&](const Message& m) { result.messages.push_back(m.text); },
      &result.notes);
  return result;
}

class RealLightCurveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::RealDataFolder();
    if (!std::filesystem::exists(folder_ / "README.md")) {
      GTEST_SKIP() << "no real light curves in " << folder_;
    }
  }
  std::filesystem::path folder_;
};

}  // namespace kelvara::import_test
