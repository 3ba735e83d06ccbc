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

TEST(ToolRule, AMissingToolFailsTheTestInCiAndNamesIt) {
  testsupport::TempDir empty;
  testsupport::ScopedEnv path("PATH", empty.path().c_str());
  {
    testsupport::ScopedEnv ci("CI", "true");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(testsupport::HaveTool("ffprobe")), "'ffprobe' is not on PATH");
  }
  {
    testsupport::ScopedEnv ci("CI", std::nullopt);
    EXPECT_FALSE(testsupport::HaveTool("ffprobe"));  // no failure: the caller skips
  }
  {
    testsupport::ScopedEnv ci("CI", "false");
    EXPECT_FALSE(testsupport::HaveTool("ffprobe"));
  }
}

TEST(ToolRule, APresentToolIsFoundInCi) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "ffprobe", "");
  testsupport::ScopedEnv path("PATH", (std::string("/nowhere:") + dir.path().string()).c_str());
  testsupport::ScopedEnv ci("CI", "true");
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
