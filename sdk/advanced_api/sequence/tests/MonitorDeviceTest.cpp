// The monitor-device interfaces over the process-wide SDI output, on the
// virtual card.
#include "SdiTestSupport.h"

#include "LogCapture.h"
#include "VirtualSdiCard.h"

#include <fendrel/MonitorDevice.h>
#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

namespace rc = corvel::rc;
using testsupport::LogCapture;
using testsupport::VirtualSdiCard;

// Exercises the monitor interfaces on a virtual card and checks the results against the state of
// the single output behind GetDeckLinkInstance() and the frames the card recorded. A test selects
// a mode through a monitor, starts the output by calling Initialize on that instance directly,
// pushes frames into it and counts what reached the card's streams. The output outlives each test
// and is shared by every monitor, so it is finalised before and after each one; otherwise a
// selection or a list of cards would leak into the next.
class MonitorDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { GetDeckLinkInstance()->Finalize(); }
  void TearDown() override { GetDeckLinkInstance()->Finalize(); }

  static boost::shared_ptr<corvel::IMonitorMode> Mode(const boost::shared_ptr<corvel::IDevMonitor>& monitor, int width,
                                                      int colour) {
    std::deque<boost::shared_ptr<corvel::IMonitorUnit>> units;
    for (std::uint32_t i = 0; i < monitor->GetUnitCount(); ++i) units.push_back(monitor->GetUnit(nullptr, i));
    return sdi_test::FindMode(units, width, 1080, colour);
  }
  // GetState reports the negated flag, hence the inversion. The flag starts as true, so a call
  // that left it alone would read as nothing selected.
  static bool Selected() {
    bool notSelected = true;
    GetDeckLinkInstance()->GetState(nullptr, &notSelected, nullptr, nullptr, nullptr);
    return !notSelected;
  }
  // Shows one frame of the selected 1920x1080 RGB mode; the card streams it
  // only while the output runs.
  static void ShowFrame() {
    // Four bytes a pixel, 8294400 bytes in all.
    std::vector<unsigned char> frame(1920 * 4 * 1080, 0x22);
    GetDeckLinkInstance()->SetFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), 1);
  }
  // Sums the index entries of all streams, including those of outputs already stopped, so the
  // total only makes sense against an earlier count.
  static std::size_t FramesOut(const VirtualSdiCard& card) {
    std::size_t n = 0;
    for (const auto& s : card.Streams()) n += VirtualSdiCard::ReadIndex(s).size();
    return n;
  }
};

TEST_F(MonitorDeviceTest, WithoutADriverThereAreNoUnitsAndEveryCountEnumerates) {
  LogCapture log;
  // 99 is a marker: the 0 expected below proves that a successful call writes the error as well.
  std::uint32_t error = 99;
  auto monitor = corvel::GetMonitorDevice(&error);
  ASSERT_TRUE(monitor);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(monitor->GetUnitCount(), 0u);
  EXPECT_EQ(monitor->GetUnitCount(), 0u);
  EXPECT_FALSE(monitor->GetUnit(&error, 0));
  EXPECT_EQ(error, static_cast<std::uint32_t>(rc::MONITOR_DEVICE));
  // More than one line shows that finding no driver is not remembered: later calls look again.
  EXPECT_EQ(log.Count("The DeckLink drivers may not be installed."), 3);
}

TEST_F(MonitorDeviceTest, UnitsModesAndIndexes) {
  VirtualSdiCard card(std::string(sdi_test::kHdCard) + "[card]\nmodel = Second\nmode = 2k24 2k24 2048 1080 1000 24000 v210\n");
  auto monitor = corvel::GetMonitorDevice(nullptr);
  ASSERT_EQ(monitor->GetUnitCount(), 2u);
  std::uint32_t error = 99;
  auto unit = monitor->GetUnit(&error, 0);
  ASSERT_TRUE(unit);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(unit->GetName(), "Test SDI HD");
  EXPECT_EQ(monitor->GetUnit(nullptr, 1)->GetName(), "Second");
  EXPECT_FALSE(monitor->GetUnit(&error, 2));
  EXPECT_EQ(error, static_cast<std::uint32_t>(rc::MONITOR_DEVICE));
  // Five modes make index 4 the last valid one and 5 the first refused.
  ASSERT_EQ(unit->GetModeCount(), 5);
  error = 99;
  EXPECT_TRUE(unit->GetMode(&error, 4));
  EXPECT_EQ(error, 0u);
  EXPECT_FALSE(unit->GetMode(&error, 5));
  EXPECT_EQ(error, static_cast<std::uint32_t>(rc::MONITOR_DEVICE));
  EXPECT_FALSE(unit->GetMode(nullptr, 5));

  auto mode = unit->GetMode(nullptr, 0);
  EXPECT_EQ(sdi_test::Describe(mode),
            "1920x1080 c1 10bit a16: 24000/1001 1080p2398, 25000/1000 1080p25, 30000/1001 1080p2997, 60000/1001 1080p5994");
  EXPECT_EQ(mode->GetStatus(), 0);
  corvel::MonitorModeInfo info;
  EXPECT_EQ(mode->GetModeInfo(&info), 0);
  // Each call adds the mode's four rates to the same structure, so the second set starts at index
  // 4. A caller reusing the structure must clear the rates first.
  EXPECT_EQ(mode->GetModeInfo(&info), 0);
  EXPECT_EQ(info.rates.size(), 8u);  // appended, not replaced
  EXPECT_EQ(info.rates[4].name, "1080p2398");
  EXPECT_EQ(mode->GetModeInfo(nullptr), -1);
}

TEST_F(MonitorDeviceTest, SelectTable) {
  VirtualSdiCard card(sdi_test::kHdCard);
  auto monitor = corvel::GetMonitorDevice(nullptr);
  auto rgb = Mode(monitor, 1920, 1);
  auto yuv = Mode(monitor, 2048, 0);
  ASSERT_TRUE(rgb && yuv);

  // Select(empty) with nothing current: refused, nothing changes.
  EXPECT_EQ(monitor->Select({}), rc::INVALID_ARG);
  EXPECT_FALSE(Selected());

  // A mode whose status is not 0 is refused before the output is touched.
  ASSERT_EQ(monitor->Select(rgb), rc::OK);
  ASSERT_EQ(GetDeckLinkInstance()->Initialize(1920, 1080, 25, 1), rc::OK);
  boost::shared_ptr<corvel::IMonitorMode> refused(new corvel::CMonitorModeDeckLink(5, 1920, 1080, 10, 16, 1, {}, nullptr));
  EXPECT_EQ(monitor->Select(refused), rc::INVALID_ARG);
  EXPECT_TRUE(Selected());
  ShowFrame();
  // The frame still arrives, so the refused selection left both the running output and the
  // selected mode in place.
  EXPECT_EQ(FramesOut(card), 1u);

  // Selecting the current mode again: 0, the output keeps running.
  ASSERT_EQ(monitor->Select(rgb), rc::OK);
  ASSERT_EQ(monitor->Select(rgb), rc::OK);
  // This start opens a second stream. The first holds one frame and this one gets two, one on
  // either side of the repeated Select, which makes three in all.
  ASSERT_EQ(GetDeckLinkInstance()->Initialize(1920, 1080, 25, 1), rc::OK);
  ShowFrame();
  EXPECT_EQ(monitor->Select(rgb), rc::OK);
  ShowFrame();
  ASSERT_EQ(card.Streams().size(), 2u);
  EXPECT_EQ(VirtualSdiCard::ReadIndex(card.Streams().back()).size(), 2u);  // the same output ran on
  EXPECT_EQ(FramesOut(card), 3u);

  // Another mode: the output stops and the selection reports a change.
  EXPECT_EQ(monitor->Select(yuv), rc::OK);
  bool changed = false;
  // Filled with the old mode's values, so 2048 and 0 below can only have come from GetState.
  int w = 1920, h = 1080, colour = 1;
  GetDeckLinkInstance()->GetState(&changed, nullptr, &w, &h, &colour);
  EXPECT_TRUE(changed);
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(colour, 0);
  ShowFrame();
  EXPECT_EQ(FramesOut(card), 3u);

  // Select(empty) with a current mode: output stopped, nothing selected.
  EXPECT_EQ(monitor->Select({}), rc::INVALID_ARG);
  // The return code is the same with or without a current mode; only the state shows that this
  // call dropped the selection.
  EXPECT_FALSE(Selected());
  EXPECT_EQ(monitor->Select({}), rc::INVALID_ARG);
}

TEST_F(MonitorDeviceTest, LinkAndVersionCallsForward) {
  // The pointer skips the section heading that kHdCard starts with, so the links line joins that
  // card's own keys instead of forming a separate card.
  VirtualSdiCard card(std::string("api = 10.9.1\n[card]\nlinks = quad\n") + (sdi_test::kHdCard + std::strlen("[card]\n")));
  auto monitor = corvel::GetMonitorDevice(nullptr);
  int links = 0, driver = 0, required = 0;
  // Both queries need a selected mode, even though the monitor already exists.
  EXPECT_EQ(monitor->GetSdiLinkConfig(&links), rc::NOT_PREPARED);
  EXPECT_EQ(monitor->GetApiVersion(&driver, &required), rc::NOT_PREPARED);
  ASSERT_EQ(monitor->Select(Mode(monitor, 1920, 1)), rc::OK);
  ASSERT_EQ(monitor->GetSdiLinkConfig(&links), rc::OK);
  EXPECT_EQ(links, 4);
  EXPECT_EQ(monitor->SetSdiLinkConfig(3), rc::INVALID_ARG);
  EXPECT_EQ(monitor->SetSdiLinkConfig(1), rc::OK);
  ASSERT_EQ(monitor->GetSdiLinkConfig(&links), rc::OK);
  EXPECT_EQ(links, 1);
  ASSERT_EQ(monitor->GetApiVersion(&driver, &required), rc::OK);
  // One byte for each part of the version, highest first: 10.9.1 gives 0A, 09, 01 and a final 00.
  EXPECT_EQ(driver, 0x0A090100);
  EXPECT_EQ(required, 0x0A090000);
}

// Destroying any monitor, or refreshing it, finalises the shared output: a
// running output stops, the selection goes, the cards are listed afresh, and
// a mode kept from before is stale.
TEST_F(MonitorDeviceTest, RefreshAndDestructionFinaliseTheSharedOutput) {
  VirtualSdiCard card(sdi_test::kHdCard);
  for (const bool refresh : {true, false}) {
    SCOPED_TRACE(refresh ? "Refresh" : "destruction");
    GetDeckLinkInstance()->Finalize();
    auto monitor = corvel::GetMonitorDevice(nullptr);
    // The mode is selected through this second monitor and the first one is refreshed or
    // destroyed, which shows that the effect reaches beyond the object it is called on.
    auto other = corvel::GetMonitorDevice(nullptr);
    auto mode = Mode(monitor, 1920, 1);
    ASSERT_EQ(other->Select(mode), rc::OK);
    ASSERT_EQ(GetDeckLinkInstance()->Initialize(1920, 1080, 25, 1), rc::OK);
    // Both passes use the same card and its streams add up, so frames are counted from here.
    const std::size_t before = FramesOut(card);
    ShowFrame();
    ASSERT_EQ(FramesOut(card), before + 1);

    // Captured only from here, so the finalising and listing done during setup cannot satisfy the
    // log checks below.
    LogCapture log;
    if (refresh) {
      EXPECT_EQ(monitor->Refresh(), rc::OK);
    } else {
      monitor.reset();
    }
    EXPECT_FALSE(Selected());
    ShowFrame();
    EXPECT_EQ(FramesOut(card), before + 1);
    // The stale mode's card is no longer listed.
    EXPECT_EQ(corvel::GetMonitorDevice(nullptr)->Select(mode), rc::INVALID_ARG);
    EXPECT_FALSE(Selected());
    if (!refresh) {
      // Finalising is not the end of the output: a new monitor lists the card again.
      auto again = corvel::GetMonitorDevice(nullptr);
      EXPECT_EQ(again->GetUnitCount(), 1u);
    }
    EXPECT_TRUE(log.Has("<CDeckLink::Finalize>"));
    EXPECT_TRUE(log.Has("<CDeckLink::ListDevices><Device[0] Test SDI HD>"));
  }
}

}  // namespace
