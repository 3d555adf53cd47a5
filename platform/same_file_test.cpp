#include "platform/same_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

// A directory with a file "results.csv", a copy of it, a link to it, a second (hard) name of
// it, a subdirectory "sub" and a link "linked" to the directory itself.
class SameFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteTextFile(dir.File("results.csv"), "results");
    testsupport::WriteTextFile(dir.File("copy.csv"), "results");
    std::filesystem::create_directory(dir.File("sub"));
    std::error_code error;
    std::filesystem::create_symlink("results.csv", dir.File("link.csv"), error);
    std::filesystem::create_directory_symlink(dir.path(), dir.File("linked"), error);
    std::filesystem::create_symlink("later.csv", dir.File("dangling.csv"), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    ASSERT_EQ(link(dir.File("results.csv").c_str(), dir.File("hard.csv").c_str()), 0);
  }
  TemporaryDirectory dir;
};

TEST_F(SameFileTest, ComparesFilesNotNames) {
  struct Case {
    const char* a;
    const char* b;
    bool sameFile;
    bool sameDestination;
  };
  const Case cases[] = {
      {"results.csv", "results.csv", true, true},
      {"results.csv", "./results.csv", true, true},
      {"results.csv", "sub/../results.csv", true, true},
      {"results.csv", "link.csv", true, true},
      {"results.csv", "linked/results.csv", true, true},
      {"results.csv", "hard.csv", true, true},
      {"results.csv", "copy.csv", false, false},
      {"results.csv", "sub/results.csv", false, false},
      // Names of files that are not made yet.
      {"later.csv", "later.csv", false, true},
      {"later.csv", "./sub/../later.csv", false, true},
      {"later.csv", "linked/later.csv", false, true},
      {"later.csv", "dangling.csv", false, true},
      {"later.csv", "sub/later.csv", false, false},
      {"later.csv", "other.csv", false, false},
      {"later.csv", "missing/later.csv", false, false},
      // A directory not made yet either (--output-dir makes it): the names as plain texts.
      {"missing/later.csv", "missing/./sub/../later.csv", false, true},
      {"missing/later.csv", "missing/other.csv", false, false},
      {"results.csv", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " and " + c.b);
    const std::filesystem::path a = dir.File(c.a);
    const std::filesystem::path b =
        *c.b == 0 ? std::filesystem::path() : std::filesystem::path(dir.File(c.b));
    EXPECT_EQ(SameFile(a, b), c.sameFile);
    EXPECT_EQ(SameFile(b, a), c.sameFile);
    EXPECT_EQ(SameDestination(a, b), c.sameDestination);
    EXPECT_EQ(SameDestination(b, a), c.sameDestination);
  }
}

}  // namespace
}  // namespace kelvara
