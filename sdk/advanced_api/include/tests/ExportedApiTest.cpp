// A caller of the engine library: only the exported headers, only libFendrel.so.
#include <fendrel/AcquisitionMeta.h>
#include <fendrel/DeliverBuffer.h>
#include <fendrel/Edl.h>
#include <fendrel/HermiteSpline.h>
#include <fendrel/Log.h>
#include <fendrel/Result.h>
#include <fendrel/Time.h>
#include <fendrel/Timecode.h>
#include <fendrel/Umid.h>
#include <fendrel/UtilityHelper.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qm-api-XXXXXX").string();
  // mkdtemp replaces the six X in place and answers a pointer into pattern, so pattern must be
  // writable; the return copies the name into a path before pattern is destroyed.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  return made;
}

}  // namespace

TEST(ExportedApi, LoggerWritesThroughTheLibrary) {
  const auto dir = MakeTempFolder();
  const auto log = dir / "engine.log";
  ASSERT_EQ(StartLogger(log.string().c_str(), 2, "caller header", 1024, 3), 0);
  EXPECT_EQ(GetLogLevel(), 2);
  CRV_LOG(1, "<%s> <%s>", "Caller::Run", "from outside the library");
  CRV_LOG2(3, "<%s> <%d>", "Caller::Trace", 7);
  // The logger is stopped before the file is read back, and the level then reads 0 instead of the
  // 2 given to StartLogger.
  EXPECT_EQ(StopLogger(), 0);
  EXPECT_EQ(GetLogLevel(), 0);

  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[0] [ERROR] <Caller::Run> <from outside the library>"), std::string::npos);
  EXPECT_NE(text.str().find("[2] [INFO_] <Caller::Trace> <7>"), std::string::npos);
  EXPECT_NE(text.str().find("caller header"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(ExportedApi, ValueClassesWorkAcrossTheBoundary) {
  corvel::CTimecode tc(0, corvel::FRAMEMODE_30);
  ASSERT_TRUE(tc.SetString(L"01:00:00:00", false));
  // One hour at 30 frames per second is 60 * 60 * 30 = 108000 frames.
  EXPECT_EQ(tc.GetFrame(), 108000u);
  // Thirty frames more make exactly one second, hence 01:00:01:00 below.
  corvel::CTimecode later(108000 + 30, corvel::FRAMEMODE_30);
  EXPECT_TRUE(tc < later);
  EXPECT_EQ(later.GetString(false, false), L"01:00:01:00");

  corvel::CUmid umid;
  const std::uint8_t bytes[4] = {0x06, 0x0A, 0x2B, 0x34};
  // Four bytes are neither a basic nor an extended UMID, yet they are stored and give two digits
  // each, eight in all.
  EXPECT_EQ(umid.Set(bytes, 4), 4);
  EXPECT_EQ(umid.GetAsString(), L"060A2B34");

  corvel::CResult result;
  EXPECT_EQ(result.SetState(corvel::CResult::RESULT_STATE_COMPLETED), corvel::rc::OK);
  EXPECT_EQ(result.GetState(), corvel::CResult::RESULT_STATE_COMPLETED);
  corvel::CResult copy(result);
  EXPECT_EQ(copy.GetState(), corvel::CResult::RESULT_STATE_COMPLETED);

  CHermiteSpline spline;
  spline.init(4);
  const double xs[3] = {0.0, 0.5, 1.0};
  const double ys[3] = {0.0, 0.25, 1.0};
  spline.setKnots(xs, ys, 3);
  // x = 0.5 is the middle knot, so the curve must pass through its y of 0.25 whatever its shape
  // between the knots.
  EXPECT_DOUBLE_EQ(spline.getVal(0.5), 0.25);
  spline.release();
}
