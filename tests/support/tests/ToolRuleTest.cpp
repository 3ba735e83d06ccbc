// Independent tools are not optional in CI: a test that needs a missing tool
// skips on a developer machine and fails with CI=true, naming the tool.
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets (or, with null, removes) an environment variable for the life of
// the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

TEST(ToolRule, AMissingToolFailsTheTestInCiAndNamesIt) {
  testsupport::TempDir empty;
  ScopedEnv path("PATH", empty.path().c_str());
  {
    ScopedEnv ci("CI", "true");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(testsupport::HaveTool("ffprobe")), "'ffprobe' is not on PATH");
  }
  {
    ScopedEnv ci("CI", nullptr);
    EXPECT_FALSE(testsupport::HaveTool("ffprobe"));  // no failure: the caller skips
  }
  {
    ScopedEnv ci("CI", "false");
    EXPECT_FALSE(testsupport::HaveTool("ffprobe"));
  }
}

TEST(ToolRule, APresentToolIsFoundInCi) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "ffprobe", "");
  ScopedEnv path("PATH", (std::string("/nowhere:") + dir.path().string()).c_str());
  ScopedEnv ci("CI", "true");
  EXPECT_TRUE(testsupport::HaveTool("ffprobe"));
}

#ifdef QM_FFPROBE_TEST_PROGRAM
// A test program's test that checks its output with ffprobe, run with a PATH
// that has no ffprobe: with CI=true it fails and its output names the tool;
// without it the test is skipped and the program passes.
TEST(ToolRule, ATestThatNeedsFfprobeFailsInCiWithoutIt) {
  testsupport::TempDir empty;
  const std::string run = std::string("'") + QM_FFPROBE_TEST_PROGRAM +
                          "' --gtest_filter=ReadFixture.EighteenMebibyteElement 2>&1";
  const std::string path = "PATH='" + empty.path().string() + "' ";
  const auto [ciStatus, ciOutput] = testsupport::Run("(CI=true " + path + run + ")");
  EXPECT_NE(ciStatus, 0) << ciOutput;
  EXPECT_NE(ciOutput.find("the independent tool 'ffprobe' is not on PATH"), std::string::npos) << ciOutput;
  EXPECT_NE(ciOutput.find("[  FAILED  ] ReadFixture.EighteenMebibyteElement"), std::string::npos) << ciOutput;

  const auto [status, output] = testsupport::Run("(env -u CI " + path + run + ")");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  SKIPPED ] ReadFixture.EighteenMebibyteElement"), std::string::npos) << output;
}
#endif

}  // namespace
