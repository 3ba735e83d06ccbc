// The user's edit curve applied to registered LUTs.
#include "RawdevTestSupport.h"

#include "rawdev/LutCurve.h"
#include "platform/os/Text.h"

#include <atomic>
#include <cmath>
#include <thread>

using platform::os::WideToUtf8;

using namespace rawdev_test;

namespace {

// Floats in one plane. A result is four planes in a row: plane 0 for the master, then red, green
// and blue.
constexpr int kPlane = 65536;

// Four rows of 256 points, master first and then one per colour. A point whose value equals its
// index means no change.
std::vector<float> IdentityEdit() {
  std::vector<float> e(1024);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) e[static_cast<std::size_t>(c * 256 + i)] = static_cast<float>(i);
  return e;
}

// The LUT manager is shared and some tests add or remove LUTs, so each test starts from the
// default set. The display buffers start at -1, a value that the clipped output of 0 to 255 cannot
// contain.
class LutCurve : public ::testing::Test {
 protected:
  void SetUp() override { Manager().resetDefault(); }
  std::vector<float> planes_ = std::vector<float>(4u * kPlane, -1.0f);
  std::vector<std::int32_t> base_ = std::vector<std::int32_t>(1024, -1);
  std::vector<std::int32_t> edited_ = std::vector<std::int32_t>(1024, -1);
  float* plane(int c) { return planes_.data() + c * kPlane; }
};

TEST_F(LutCurve, IdentityEditReproducesTheLutPlanes) {
  const auto edit = IdentityEdit();
  // One curve: planes 1-3 are the curve, plane 0 their average (the same).
  CLutCurveTables::Instance().GetLutCurve(L"REC709", edit.data(), planes_.data(), base_.data(), edited_.data());
  const auto rec = Lut(L"REC709");
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < kPlane; ++i) ASSERT_FLOAT_EQ(plane(c)[i], rec->data()[i]) << c << " " << i;
  // Display: point 128 sits at 18 % grey (entry 1504) and equals the base.
  EXPECT_EQ(base_[128], static_cast<std::int32_t>(rec->data()[1504] * 256.0f));
  EXPECT_EQ(base_[255], 255);  // clipped
  EXPECT_EQ(base_, edited_);

  // Three curves.
  std::vector<float> rgb(3u * kPlane);
  // Red rises, green is constant and blue falls, so the planes cannot be mistaken for one another.
  // Their average is (x + 0.5 + 1 - x) / 3 = 0.5 at every entry, which is what plane 0 must show.
  for (int i = 0; i < kPlane; ++i) {
    rgb[static_cast<std::size_t>(i)] = i / 65535.0f;
    rgb[static_cast<std::size_t>(kPlane + i)] = 0.5f;
    rgb[static_cast<std::size_t>(2 * kPlane + i)] = 1.0f - i / 65535.0f;
  }
  Manager().addLutRGB(L"RGB", rgb.data(), kPlane, 0);
  Manager().addLutRange(L"RGB", -0.09290323f, 11.798529f);
  // The two display outputs may be null when only the planes are wanted.
  CLutCurveTables::Instance().GetLutCurve(L"RGB", edit.data(), planes_.data(), nullptr, nullptr);
  for (int i = 0; i < kPlane; i += 13) {
    ASSERT_FLOAT_EQ(plane(1)[i], rgb[static_cast<std::size_t>(i)]);
    ASSERT_FLOAT_EQ(plane(2)[i], 0.5f);
    ASSERT_FLOAT_EQ(plane(3)[i], rgb[static_cast<std::size_t>(2 * kPlane + i)]);
    ASSERT_NEAR(plane(0)[i], 0.5f, 1e-6);
  }
}

TEST_F(LutCurve, ThroughCurve) {
  const auto edit = IdentityEdit();
  CLutCurveTables::Instance().GetLutCurve(L"_THROUGH_", edit.data(), planes_.data(), base_.data(), edited_.data());
  // 65280 is 255 * 256, the entry of the last control point. Up to there the curve is a straight
  // ramp.
  for (int i = 0; i < 65280; ++i) {
    ASSERT_FLOAT_EQ(plane(0)[i], i / 65536.0f) << i;
    for (int c = 1; c < 4; ++c) ASSERT_NEAR(plane(c)[i], plane(0)[i], 1e-7) << i;
  }
  for (int i = 65280; i < kPlane; ++i) {
    ASSERT_FLOAT_EQ(plane(0)[i], 255.0f / 256.0f) << i;
    // Past the last point the master and the colour row both hold 255/256 while the identity they
    // are measured against goes on rising. Colour minus identity plus master therefore falls, to
    // about 0.9922 at the last entry.
    ASSERT_NEAR(plane(2)[i], 2.0f * 255.0f / 256.0f - i / 65536.0f, 1e-6) << i;
  }
  for (int m = 0; m < 256; ++m) {
    EXPECT_EQ(base_[static_cast<std::size_t>(m)], m);
    // Row 2 is checked here, to show that the colour rows of the display output are filled too.
    EXPECT_EQ(edited_[static_cast<std::size_t>(512 + m)], m);
  }

  // A colour row is a difference from the identity on top of the master row.
  auto lift = IdentityEdit();
  for (int i = 0; i < 256; ++i) lift[static_cast<std::size_t>(i)] = static_cast<float>(i) + 16.0f;  // master +16
  for (int i = 0; i < 256; ++i) lift[static_cast<std::size_t>(256 + i)] = static_cast<float>(i) / 2.0f;  // red half
  CLutCurveTables::Instance().GetThroughCurve(lift.data(), planes_.data(), nullptr, nullptr);
  EXPECT_NEAR(plane(0)[100 * 256], 116.0f / 256.0f, 1e-6);
  // Point 100 is at entry 25600. Red is 50 there, 50 below the identity, on top of a master of
  // 116, which makes 66/256.
  EXPECT_NEAR(plane(1)[100 * 256], 50.0f / 256.0f - 100.0f / 256.0f + 116.0f / 256.0f, 1e-6);
  // The blue row is still the identity, so it follows the master.
  EXPECT_NEAR(plane(3)[100 * 256], 116.0f / 256.0f, 1e-6);
}

TEST_F(LutCurve, CrushedBlacksHoldTheirDeviation) {
  // Master row: 0 below 5, then i + 3. The first positive entry has a
  // deviation of (8 - 5) / 1.5 = 2, held for the points below it too.
  auto edit = IdentityEdit();
  for (int i = 0; i < 256; ++i) edit[static_cast<std::size_t>(i)] = i < 5 ? 0.0f : static_cast<float>(i + 3);
  CLutCurveTables::Instance().GetLutCurve(L"REC709", edit.data(), planes_.data(), base_.data(), edited_.data());
  const auto rec = Lut(L"REC709");
  // The points from 5 up are raised by 3, which is also a deviation of 3 / 1.5 = 2. The whole
  // plane thus moves by one constant, and the colour planes move with the master.
  for (int i = 0; i < kPlane; i += 11) {
    ASSERT_NEAR(plane(0)[i], rec->data()[i] + 2.0f / 256.0f, 1e-6) << i;
    ASSERT_NEAR(plane(2)[i], rec->data()[i] + 2.0f / 256.0f, 1e-6) << i;
  }
  // The display values shift by the same 2 in whole steps and stay clipped to 0 to 255.
  EXPECT_EQ(edited_[0], std::clamp(base_[0] + 2, 0, 255));
  EXPECT_EQ(edited_[100], std::clamp(base_[100] + 2, 0, 255));
}

TEST_F(LutCurve, ControlPointsSitWhereTheRangeSays) {
  // With the range of the built-in curves point 0 sits at entry 526, point
  // 1 at 527, point 254 at 63428 and point 255 at 65535. An edit of point 0
  // alone moves everything below 526 by its deviation and nothing from 527
  // on; an edit of point 255 alone ramps in from 63428 to entry 65535.
  const auto rec = Lut(L"REC709");
  auto edit = IdentityEdit();
  edit[0] = 3.0f;  // master point 0: deviation 2
  CLutCurveTables::Instance().GetLutCurve(L"REC709", edit.data(), planes_.data(), nullptr, nullptr);
  for (int i : {0, 100, 525}) EXPECT_NEAR(plane(0)[i] - rec->data()[i], 2.0f / 256.0f, 1e-7) << i;
  for (int i : {527, 1504, 65535}) EXPECT_NEAR(plane(0)[i], rec->data()[i], 1e-7) << i;

  // Starts again from the identity, so the edit of point 0 does not carry over.
  edit = IdentityEdit();
  edit[255] = 252.0f;  // master point 255: deviation -2
  CLutCurveTables::Instance().GetLutCurve(L"REC709", edit.data(), planes_.data(), nullptr, nullptr);
  EXPECT_NEAR(plane(0)[65535] - rec->data()[65535], -2.0f / 256.0f, 1e-7);
  EXPECT_NEAR(plane(0)[63427], rec->data()[63427], 1e-7);
  // About halfway up the ramp: (64481 - 63428) / 2107 is close to 0.5, so half of the deviation of
  // -2 applies. The wider tolerance covers the small distance from the exact middle.
  EXPECT_NEAR(plane(0)[64481] - rec->data()[64481], -1.0f / 256.0f, 2e-5);
}

TEST_F(LutCurve, NarrowAndOddRangesStayInsideTheTables) {
  const std::vector<float> ramp = [] {
    std::vector<float> v(kPlane);
    for (int i = 0; i < kPlane; ++i) v[static_cast<std::size_t>(i)] = i / 65535.0f;
    return v;
  }();
  // Covers a normal range, one almost without width, one with none, one with its ends exchanged,
  // one far above the usual values and one that is not a number. Each must still give finite
  // planes.
  struct Range {
    const wchar_t* name;
    float lo, hi;
  } ranges[] = {
      {L"Narrow", 0.0f, 1.0f}, {L"Tiny", 0.1f, 0.1001f}, {L"Flat", 0.5f, 0.5f},
      {L"Reversed", 5.0f, -1.0f}, {L"Far", 1000.0f, 2000.0f}, {L"Nan", std::nanf(""), 1.0f},
  };
  auto edit = IdentityEdit();
  // Jumps up and down between neighbours and reaches 299, beyond the 255 of the display rows.
  for (int i = 0; i < 1024; ++i) edit[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 300);
  for (const Range& r : ranges) {
    ASSERT_EQ(Manager().add1DLut(r.name, 0, ramp.data(), kPlane, r.lo, r.hi), 0);
    // Refilled for each range, so an entry that is not written fails the isfinite check instead of
    // passing on an older result.
    std::fill(planes_.begin(), planes_.end(), std::nanf(""));
    CLutCurveTables::Instance().GetLutCurve(r.name, edit.data(), planes_.data(), base_.data(), edited_.data());
    for (int i = 0; i < 4 * kPlane; ++i) ASSERT_TRUE(std::isfinite(planes_[static_cast<std::size_t>(i)])) << WideToUtf8(r.name) << " " << i;
    for (int i = 0; i < 1024; ++i) {
      ASSERT_GE(base_[static_cast<std::size_t>(i)], 0);
      ASSERT_LE(edited_[static_cast<std::size_t>(i)], 255);
    }
  }

  // A 3D LUT has no curve to edit: the identity is used, nothing is read
  // past its table.
  const std::vector<float> cube(2 * 2 * 2 * 4, 0.25f);
  Manager().addLut(CLutManager::Table::Lut, L"Small3D", cube.data(), 2, 4, 0);
  CLutCurveTables::Instance().GetLutCurve(L"Small3D", IdentityEdit().data(), planes_.data(), nullptr, nullptr);
  EXPECT_FLOAT_EQ(plane(1)[256 * 10], 10.0f / 256.0f);

  // Without "DEFAULT" an unknown name has no base either.
  Manager().removeLut(L"DEFAULT");
  CLutCurveTables::Instance().GetLutCurve(L"Unknown", IdentityEdit().data(), planes_.data(), nullptr, nullptr);
  EXPECT_FLOAT_EQ(plane(0)[256 * 10], 10.0f / 256.0f);
}

TEST_F(LutCurve, OutputTableForm) {
  bool done = false;
  const auto edit = IdentityEdit();
  EXPECT_EQ(CLutCurveTables::Instance().GetLutCurveToOutput(L"Gamma2.4", edit.data(), base_.data(), edited_.data(), &done), 0);
  EXPECT_TRUE(done);
  const auto g = Lut(L"Gamma2.4");
  // This form writes to a table owned by the curve object in place of a caller's buffer, with the
  // same four planes: this is entry 5000 of plane 3.
  EXPECT_FLOAT_EQ(CLutCurveTables::Instance().OutputTable()[3 * kPlane + 5000], g->data()[5000]);
}

// Does not use the fixture, so it resets the manager itself, before any thread starts.
TEST(LutCurveThreaded, CallersAreSerialised) {
  Manager().resetDefault();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The
    // counter is shared and therefore atomic.
    threads.emplace_back([t, &wrong] {
      auto edit = IdentityEdit();
      // Each thread lifts the master by its own amount, so a result made from another thread's
      // edit shows up as a wrong value.
      for (int i = 0; i < 256; ++i) edit[static_cast<std::size_t>(i)] = static_cast<float>(i + 3 * t);
      std::vector<float> planes(4u * kPlane);
      const auto rec = Lut(L"REC709");
      for (int round = 0; round < 10; ++round) {
        CLutCurveTables::Instance().GetLutCurve(L"REC709", edit.data(), planes.data(), nullptr, nullptr);
        // A lift of 3t is a deviation of 3t / 1.5: thread 3 expects 9 / 1.5 = 6, so 6/256 above
        // the LUT.
        const float want = rec->data()[30000] + (3.0f * t / 1.5f) / 256.0f;
        if (std::fabs(planes[30000] - want) > 1e-6f) ++wrong;
      }
    });
  }
  // The joins must come before the counter is read, and a thread object destroyed without one
  // would end the program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
