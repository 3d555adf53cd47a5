/*
 * Checks SameFile on real files in a temporary directory, pairing one file with other names for it
 * and with names that must not match.
 */
#include "core/same_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;
using testsupport::WriteTextFile;

TEST(SameFileTest, ComparesFilesNotNames) {
  TemporaryDirectory directory;
  const std::string data = directory.File("sky.csv");
  WriteTextFile(data, "observations\r\n");
  // Given the same bytes as the original, so that a comparison by content would fail the test.
  WriteTextFile(directory.File("copy.csv"), "observations\r\n");
  // Has to exist, because "sub/.." is resolved by passing through it.
  std::filesystem::create_directory(directory.File("sub"));
  std::filesystem::create_symlink(data, directory.File("link.csv"));
  std::filesystem::create_hard_link(data, directory.File("hard.csv"));

  struct Case {
    std::string other;
    bool same;
    const char* why;
  };
  const Case cases[] = {
      {data, true, "the very name"},
      {directory.File("sub/../sky.csv"), true, "a detour through a subdirectory"},
      {directory.File("./sky.csv"), true, "a \"./\" in the name"},
      {directory.File("link.csv"), true, "a symbolic link to it"},
      {directory.File("hard.csv"), true, "a hard link to it"},
      {directory.File("copy.csv"), false, "a copy with the same bytes"},
      {directory.File("new.csv"), false, "a name that does not exist yet"},
      {"", false, "no name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(data, c.other), c.same) << c.why;
    // The reversed call puts the empty and the missing name in the first argument too.
    EXPECT_EQ(SameFile(c.other, data), c.same) << c.why << " (reversed)";
  }
}

}  // namespace
}  // namespace kelvara
