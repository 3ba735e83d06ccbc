// The registry, curve and white-balance operations of the RAW development
// interface as the programs call them.
#include "RawdevTestSupport.h"
#include "rawdev/RawDevObject.h"
#include "nrt/XMLParser.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Exercises the interface through its one shared instance: register a curve, query it, derive
// editor curves from it and remove it again, then white-balance arithmetic, then colour decision
// files written and read back. The registry outlives a test, so the first test removes the name it
// added. Return codes are checked on each call, with results going through pointers that start at
// values the call must replace or leave alone.
corvel::IRawDevelopment& Api() { return *CRawDevelopment::GetInstance(); }

}  // namespace

TEST(RawDevInterface, RegistryOperationsForwardToTheLutManager) {
  std::vector<float> curve(65536);
  // The ramp ends at 0.5 instead of 1.0, which makes the registered curve distinguishable from an
  // identity curve in the check of base below.
  for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<float>(i) / 65535.0f * 0.5f;
  EXPECT_EQ(Api().Add1DLut(L"InterfaceHalf", 1, curve.data(), 65536, 0.0f, 1.0f), 0);
  std::int32_t type = -1;
  EXPECT_EQ(Api().GetLutType(L"InterfaceHalf", &type), 0);
  EXPECT_EQ(type, 1);
  std::vector<std::wstring> names;
  EXPECT_EQ(Api().GetLutList(&names), 0);
  EXPECT_NE(std::find(names.begin(), names.end(), L"InterfaceHalf"), names.end());

  // The widget's curves: the edit applied to the registered curve.
  std::array<float, 1024> edit{};
  // Four runs of the ramp 0 to 255, so entry 256 starts again at 0.
  for (int i = 0; i < 1024; ++i) edit[static_cast<std::size_t>(i)] = static_cast<float>(i % 256);
  std::array<std::int32_t, 1024> base{};
  std::array<std::int32_t, 1024> edited{};
  bool done = false;
  EXPECT_EQ(Api().GetLutCurve(L"InterfaceHalf", edit.data(), base.data(), edited.data(), &done), 0);
  EXPECT_TRUE(done);
  // 0.5 x 255 is 127.5, and the tolerance of 1 accepts either rounding.
  EXPECT_NEAR(base[255], 127, 1);  // half of full scale at the top

  EXPECT_EQ(Api().RemoveLut(L"InterfaceHalf"), 0);
  EXPECT_FALSE(rawdev_test::Registered(L"InterfaceHalf"));
  EXPECT_EQ(Api().RemoveLut(L"InterfaceHalf"), 0);  // always 0
  EXPECT_EQ(Api().Reserved(), corvel::rc::FAIL);
  EXPECT_LT(Api().Load1DLut(L"/nonexistent/curve.txt"), 0);
}

TEST(RawDevInterface, WhiteBalanceOperations) {
  std::int32_t kelvin = 0;
  std::int32_t tint = 0;
  // The expected pair fits a move from 3200/10 to 5600/30 carried over to 3200/0: kelvin ends at
  // 5600 and tint at 0 + (30 - 10) = 20.
  EXPECT_EQ(Api().ConvertWhiteBalance(0, 3200, 10, 5600, 30, 7, 3200, 0, &kelvin, &tint), 0);
  EXPECT_EQ(kelvin, 5600);
  EXPECT_EQ(tint, 20);
  float red = 0.0f;
  float blue = 0.0f;
  // Equal source and target leave nothing to correct, hence gains of exactly 1.
  EXPECT_EQ(Api().GetWhiteBalanceGain(7, 4300, 0, 4300, 0, &red, &blue), 0);
  EXPECT_FLOAT_EQ(red, 1.0f);
  EXPECT_FLOAT_EQ(blue, 1.0f);
  // Both result pointers may be null; the call still reports success.
  EXPECT_EQ(Api().GetWhiteBalanceGain(7, 3200, 0, 5600, 0, nullptr, nullptr), 0);
}

TEST(RawDevInterface, AscCdlFilesRoundTripThroughTheInterface) {
  // Once per process, whichever test comes first.
  ASSERT_TRUE(corvel::CXMLParser::IsInitialized() || corvel::CXMLParser::OneTimeInitialize() == 0);
  // The three values differ within each triple, so swapped channels would fail the comparison
  // below.
  corvel::ColorCorrection cdl{{1.2f, 1.0f, 0.8f}, {0.01f, 0.0f, -0.02f}, {1.0f, 1.1f, 0.9f}, 0.75f};
  EXPECT_EQ(Api().ReadAscCdl(nullptr, &cdl, nullptr), corvel::rc::INVALID_ARG);
  EXPECT_EQ(Api().ReadAscCdl(L"/tmp/x.cdl", nullptr, nullptr), corvel::rc::INVALID_ARG);
  EXPECT_EQ(Api().WriteAscCdl(L"/tmp/x.cdl", nullptr, nullptr), corvel::rc::INVALID_ARG);
  testsupport::TempDir dir;
  for (const char* name : {"look.cdl", "look.ccc"}) {
    const auto target = dir / name;
    ASSERT_EQ(Api().WriteAscCdl(target.wstring().c_str(), &cdl, nullptr), corvel::rc::OK) << name;
    // Starts zeroed, so matching values must have come from the file.
    corvel::ColorCorrection back{};
    ASSERT_EQ(Api().ReadAscCdl(target.wstring().c_str(), &back, nullptr), corvel::rc::OK) << name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(back.slope[i], cdl.slope[i]) << name;
      EXPECT_FLOAT_EQ(back.offset[i], cdl.offset[i]) << name;
      EXPECT_FLOAT_EQ(back.power[i], cdl.power[i]) << name;
    }
    EXPECT_FLOAT_EQ(back.saturation, cdl.saturation) << name;
  }
  corvel::ColorCorrection untouched{};
  EXPECT_LT(Api().ReadAscCdl((dir / "missing.cdl").wstring().c_str(), &untouched, nullptr), 0);
  EXPECT_FLOAT_EQ(untouched.saturation, 0.0f);
}
