// A caller of the engine lists and selects SDI outputs through
// GetMonitorDevice, seeing only the exported headers and libFendrel.so; the
// virtual card driver is found beside the library.
#include <fendrel/MonitorDevice.h>

#include "VirtualSdiCard.h"

#include <gtest/gtest.h>

using namespace corvel;

TEST(ExportedApi, MonitorDevicesOfTheVirtualCard) {
  {
    // No driver installed: no unit.
    std::uint32_t error = 1;
    auto monitor = GetMonitorDevice(&error);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(monitor->GetUnitCount(), 0u);
  }
  testsupport::VirtualSdiCard card(
      "[card]\nmodel = Api Card\nmode = 1080p25 Hp25 1920 1080 1000 25000 r210,v210\n"
      "mode = 2160p25 4k25 3840 2160 1000 25000 v210,r210\n");
  auto monitor = GetMonitorDevice(nullptr);
  ASSERT_EQ(monitor->GetUnitCount(), 1u);
  auto unit = monitor->GetUnit(nullptr, 0);
  EXPECT_EQ(unit->GetName(), "Api Card");
  ASSERT_EQ(unit->GetModeCount(), 3);
  MonitorModeInfo info;
  auto mode = unit->GetMode(nullptr, 2);
  ASSERT_EQ(mode->GetModeInfo(&info), 0);
  EXPECT_EQ(info.width, 3840);
  EXPECT_EQ(info.colorFormat, 0);
  ASSERT_EQ(info.rates.size(), 1u);
  EXPECT_EQ(info.rates[0].name, "2160p25");
  EXPECT_EQ(monitor->Select(mode), rc::OK);
  std::int32_t driver = 0, required = 0;
  EXPECT_EQ(monitor->GetApiVersion(&driver, &required), rc::OK);
  EXPECT_EQ(required, 0x0A090000);
  EXPECT_EQ(monitor->Select({}), rc::INVALID_ARG);
  std::int32_t links = 0;
  EXPECT_EQ(monitor->GetSdiLinkConfig(&links), rc::NOT_PREPARED);
}
