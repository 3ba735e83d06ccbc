// CDeckLink on the virtual card: enumeration and grouping into monitor units,
// mode choice, frames shown from the caller's memory or the white frame,
// link configuration, API versions and the allocator.
#include "SdiTestSupport.h"

#include "LogCapture.h"
#include "Tools.h"
#include "VirtualSdiCard.h"

#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

namespace {

namespace rc = corvel::rc;
using testsupport::LogCapture;
using testsupport::VirtualSdiCard;
using Units = std::deque<boost::shared_ptr<corvel::IMonitorUnit>>;

// The tests share the one instance GetDeckLinkInstance returns, so it is finalized before and
// after each of them to keep a selection or a device list from reaching the next. A card declared
// in a test body is already destroyed when TearDown runs.
class DeckLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { deckLink()->Finalize(); }
  void TearDown() override {
    deckLink()->Finalize();
    // The gate is static and outlives Finalize; left in place it would refuse blocks in later
    // tests.
    CDeckLink::SetBlockGateForTests(nullptr);
  }
  static CDeckLink* deckLink() { return GetDeckLinkInstance(); }
};

// --- enumeration -----------------------------------------------------------

struct EnumCase {
  const char* name;
  const char* config;  // nullptr: no driver installed
  std::vector<std::string> units;  // "unit name|mode description|..."
  // Lines that must appear in the log; others may appear as well, and an empty list checks
  // nothing.
  std::vector<std::string> logged;
};

class DeckLinkEnumeration : public DeckLinkTest, public ::testing::WithParamInterface<EnumCase> {};

// The card must exist before the listing, and without a config none is made. Units are compared as
// a whole list, so a missing, extra or reordered unit or mode fails the case.
TEST_P(DeckLinkEnumeration, ListsTheSdiUnitsAndTheirModes) {
  const EnumCase& c = GetParam();
  std::unique_ptr<VirtualSdiCard> card;
  if (c.config != nullptr) card = std::make_unique<VirtualSdiCard>(c.config);
  LogCapture log;
  Units units;
  ASSERT_EQ(deckLink()->GetDeviceList(&units), rc::OK);
  std::vector<std::string> got;
  for (const auto& u : units) {
    std::string s = u->GetName();
    for (int i = 0; i < u->GetModeCount(); ++i) {
      s += '|';
      s += sdi_test::Describe(u->GetMode(nullptr, static_cast<std::uint32_t>(i)));
    }
    got.push_back(s);
  }
  EXPECT_EQ(got, c.units);
  for (const std::string& line : c.logged) EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
}

// In the expected text c1 stands for a mode offered as r210 and c0 for v210, and a rate of "1001
// 24000" prints as 24000/1001. Connections 5 has bit 0 set and is listed, while 2 has not and is
// skipped. At 3840 and 4096 wide r210 is left out; at 1920 it comes before v210 whatever the
// config's order. Rates of the same size and format join into one mode, and a unit left with no
// mode is not listed.
const EnumCase kEnumCases[] = {
    {"NoDriver", nullptr, {}, {"A DeckLink iterator could not be created.  The DeckLink drivers may not be installed."}},
    {"VersionLines", "api = 11.2.3\n[card]\nmode = 1080p25 Hp25 1920 1080 1000 25000 r210\n",
     {"Virtual SDI Card|1920x1080 c1 10bit a16: 25000/1000 1080p25"},
     {"DeckLinkAPI version: 11.2.3", "Desired     version: 10.9.0", "<CDeckLink::ListDevices><Device[0] Virtual SDI Card>"}},
    {"VersionUnreadable", "api = none\n[card]\nmodel = none\naudio = none\nmode = 1080p25 Hp25 1920 1080 1000 25000 v210\n",
     {"Unknown|1920x1080 c0 10bit a0: 25000/1000 1080p25"},
     {"DeckLinkAPI version: 0.0.0", "<CDeckLink::ListDevices><Device[0] Unknown>"}},
    {"NotSupportSdi",
     "[card]\nmodel = Hdmi Only\nconnections = 2\nmode = 1080p25 Hp25 1920 1080 1000 25000 v210\n"
     "[card]\nmodel = Sdi Too\nconnections = 5\nmode = 1080p25 Hp25 1920 1080 1000 25000 v210\n",
     {"Sdi Too|1920x1080 c0 10bit a16: 25000/1000 1080p25"},
     {"<CDeckLink::GetDeviceList><Device[0] Name=Hdmi Only Not support SDI>"}},
    {"NoOutputInterface", "[card]\nmodel = Mute\nfail = output\nmode = 1080p25 Hp25 1920 1080 1000 25000 v210\n", {},
     {"<CDeckLink::ListDevices><Device[0] Mute>"}},
    {"NoModeIterator", "[card]\nmodel = Blank\nfail = modes\nmode = 1080p25 Hp25 1920 1080 1000 25000 v210\n", {},
     {"<CDeckLink::ListDevices><Device[0] Blank>"}},
    {"NoneOfTheFourSizes",
     "[card]\nmodel = Small\nmode = 720p50 hp50 1280 720 1000 50000 v210,r210\n"
     "mode = 1080p25 Hp25 1920 1080 1000 25000 2vuy,BGRA,ARGB\nmode = 1088p od1x 1920 1088 1000 25000 v210\n",
     {},
     {"<CDeckLink::ListDevices><Device[0] Small>"}},
    {"UhdOnlyAsYCbCrHdRgbFirst",
     "[card]\nmodel = Mixed\naudio = 8\n"
     "mode = 2160p25 4k25 3840 2160 1000 25000 r210,v210\n"
     "mode = 1080p25 Hp25 1920 1080 1000 25000 v210,r210\n"
     "mode = 4kdci25 4d25 4096 2160 1000 25000 v210,r210\n"
     "mode = 2k25 2k25 2048 1080 1000 25000 v210\n",
     {"Mixed|3840x2160 c0 10bit a8: 25000/1000 2160p25|1920x1080 c1 10bit a8: 25000/1000 1080p25"
      "|1920x1080 c0 10bit a8: 25000/1000 1080p25|4096x2160 c0 10bit a8: 25000/1000 4kdci25"
      "|2048x1080 c0 10bit a8: 25000/1000 2k25"},
     {}},
    {"RatesOfOneSizeAndFormatInOneMode",
     "[card]\nmodel = Rates\n"
     "mode = 1080p2398 23ps 1920 1080 1001 24000 r210\n"
     "mode = 1080p24 24ps 1920 1080 1000 24000 r210,v210\n"
     "mode = 2k24 2k24 2048 1080 1000 24000 r210\n"
     "mode = 1080p25 Hp25 1920 1080 1000 25000 r210\n",
     {"Rates|1920x1080 c1 10bit a16: 24000/1001 1080p2398, 24000/1000 1080p24, 25000/1000 1080p25"
      "|1920x1080 c0 10bit a16: 24000/1000 1080p24|2048x1080 c1 10bit a16: 24000/1000 2k24"},
     {}},
};

// Googletest accepts only letters, digits and underscores in these suffixes and needs them unique,
// so the case names must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, DeckLinkEnumeration, ::testing::ValuesIn(kEnumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The message is counted twice for two listings: a failed attempt is not remembered, so a driver
// can be looked for again on the next call.
TEST_F(DeckLinkTest, WithoutADriverEveryListingEnumeratesAgain) {
  LogCapture log;
  Units units;
  EXPECT_EQ(deckLink()->GetDeviceList(&units), rc::OK);
  EXPECT_EQ(deckLink()->GetDeviceList(&units), rc::OK);
  EXPECT_TRUE(units.empty());
  EXPECT_EQ(log.Count("The DeckLink drivers may not be installed."), 2);
  EXPECT_EQ(deckLink()->GetDeviceList(nullptr), rc::INVALID_ARG);
}

// --- output ----------------------------------------------------------------

TEST_F(DeckLinkTest, InitializeNeedsASelectionAndAFullSizeAndRate) {
  VirtualSdiCard card(sdi_test::kHdCard);
  LogCapture log;
  // Nothing is selected yet, so even a valid size and rate fail, with a different code from the
  // bad arguments below.
  EXPECT_EQ(deckLink()->Initialize(1920, 1080, 24000, 1001), rc::MONITOR_DEVICE);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 1));
  // Each row zeroes one of the four arguments and leaves the others valid, so each check is
  // exercised by itself.
  for (auto [w, h, n, d] : {std::array<std::uint32_t, 4>{0, 1080, 25, 1}, {1920, 0, 25, 1}, {1920, 1080, 0, 1},
                            {1920, 1080, 25, 0}}) {
    EXPECT_EQ(deckLink()->Initialize(w, h, n, d), rc::INVALID_ARG);
  }
  EXPECT_EQ(deckLink()->Initialize(1280, 720, 25, 1), rc::INVALID_ARG);
  EXPECT_TRUE(log.Has("<CDeckLink::Initialize> <Monitor device not selected (1920,1080) 24000/1001>"));
  EXPECT_TRUE(log.Has("<CDeckLink::Select><(1920,1080) RGB 10bit>"));
  // Exactly four: the 1280x720 request returns the same code but is refused later, as an
  // unsupported mode, with its own line.
  EXPECT_EQ(log.Count("<CDeckLink::Initialize> <Invalid parameter"), 4);
  EXPECT_TRUE(log.Has("<CDeckLink::Initialize> <Not supported mode (1280,720) 25/1>"));
}

struct RateCase {
  const char* name;
  const char* settings;  // card lines before the modes
  int width, colour;
  std::uint32_t num, den;
  // The card rate expected in the log, written as the card states it, such as 25000/1000 and not
  // 25/1.
  const char* used;
};

class DeckLinkRate : public DeckLinkTest, public ::testing::WithParamInterface<RateCase> {};

// Initialize returns only success or failure, so the rate it settled on is read from the ModeCheck
// log line. The Running line repeats the rate that was asked for, not the one used.
TEST_P(DeckLinkRate, PicksTheClosestRateOfTheSize) {
  const RateCase& c = GetParam();
  std::string config = sdi_test::kHdCard;
  // The offset skips the config's opening section line, so the extra settings land inside that
  // card's section, ahead of its modes.
  config.insert(std::strlen("[card]\n"), c.settings);
  VirtualSdiCard card(config);
  LogCapture log;
  ASSERT_TRUE(sdi_test::SelectMode(c.width, 1080, c.colour));
  ASSERT_EQ(deckLink()->Initialize(static_cast<std::uint32_t>(c.width), 1080, c.num, c.den), rc::OK);
  const std::string line = std::string("<CDeckLink::ModeCheck><Use frame rate ") + c.used + " for " +
                           std::to_string(c.num) + "/" + std::to_string(c.den) + ">";
  EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
  EXPECT_TRUE(log.Has("<CDeckLink::Initialize> <Running=1 (" + std::to_string(c.width) + ",1080) " +
                      std::to_string(c.num) + "/" + std::to_string(c.den) + ">"));
  deckLink()->DeInitialize();
}

// A request for 24/1 ends at 24000/1001 (23.976) and 30/1 at 30000/1001 (29.97). With 444 on,
// 59.94 needs dual link and drops to 29.97 on a single one. For 2048 wide at 50 it is the other
// way round: dual link gives 25, while single link or an unknown link value keeps 50.
const RateCase kRateCases[] = {
    {"Exact2398", "", 1920, 1, 24000, 1001, "24000/1001"},
    {"Closest24", "", 1920, 1, 24, 1, "24000/1001"},
    {"Closest30", "", 1920, 0, 30, 1, "30000/1001"},
    {"HighRateSingleLink", "links = single\n", 1920, 1, 60000, 1001, "60000/1001"},
    {"HighRate444SingleLink", "444 = on\nlinks = single\n", 1920, 1, 60000, 1001, "30000/1001"},
    {"HighRate444DualLink", "444 = on\nlinks = dual\n", 1920, 1, 60000, 1001, "60000/1001"},
    {"Wide50DualLink", "links = dual\n", 2048, 0, 50, 1, "25000/1000"},
    {"Wide50SingleLink", "links = single\n", 2048, 0, 50, 1, "50000/1000"},
    {"Wide50UnknownLinks", "links = 77\n", 2048, 0, 50, 1, "50000/1000"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeckLinkRate, ::testing::ValuesIn(kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Seed 0 gives 0, 31, 62 and so on, repeating after 256 bytes. Seeds 0 and 1 differ at every byte,
// so two frames shown in the wrong order cannot compare equal.
std::vector<unsigned char> Pattern(std::size_t size, unsigned seed) {
  std::vector<unsigned char> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<unsigned char>((i * 31 + seed) & 0xFF);
  return v;
}

TEST_F(DeckLinkTest, ShowsTheCallersBufferWithoutACopyAndTheWhiteFrameForAMismatch) {
  VirtualSdiCard card(sdi_test::kHdCard);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 0));
  // v210 packs 48 pixels into 128 bytes and rounds the row up: (1920 + 47) / 48 = 40 groups, 5120
  // bytes a row, 5529600 a frame.
  const std::size_t frameBytes = (1920 + 47) / 48 * 128 * 1080;
  LogCapture log;
  ASSERT_EQ(deckLink()->Initialize(1920, 1080, 25, 1), rc::OK);

  std::vector<std::vector<unsigned char>> shown;
  // The buffer is freed straight after SetFrame and only a copy is kept for the comparison, so the
  // output must be done with the caller's memory by the time the call returns.
  for (unsigned f = 0; f < 2; ++f) {
    auto buffer = std::make_unique<std::vector<unsigned char>>(Pattern(frameBytes, f));
    deckLink()->SetFrame(buffer->data(), static_cast<std::uint32_t>(frameBytes), 0);
    shown.push_back(*buffer);
    buffer.reset();  // free again when SetFrame returns
  }
  std::vector<unsigned char> wrong(frameBytes);
  // Three mismatches in turn: one byte too few, a colour other than the selected 0, and a null
  // pointer. Each shows the white frame.
  deckLink()->SetFrame(wrong.data(), static_cast<std::uint32_t>(frameBytes - 1), 0);
  deckLink()->SetFrame(wrong.data(), static_cast<std::uint32_t>(frameBytes), 1);
  deckLink()->SetFrame(nullptr, static_cast<std::uint32_t>(frameBytes), 0);
  deckLink()->DeInitialize();
  deckLink()->SetFrame(shown[0].data(), static_cast<std::uint32_t>(frameBytes), 0);  // stopped: nothing
  // The white frame's block is the only one the output took itself (and gave
  // back when it stopped): the caller's frames were shown from its memory.
  EXPECT_EQ(log.Count("<CDeckLink::AllocateBuffer>"), 1);
  EXPECT_EQ(log.Count("<CDeckLink::ReleaseBuffer>"), 1);
  EXPECT_EQ(log.Count("<CDeckLink::SetFrame><use white buffer"), 3);

  const auto streams = card.Streams();
  ASSERT_EQ(streams.size(), 1u);
  const std::string bytes = testsupport::ReadFile(streams[0]);
  // Two patterns and three white frames; the call made after DeInitialize adds nothing.
  ASSERT_EQ(bytes.size(), 5 * frameBytes);
  for (std::size_t f = 0; f < 2; ++f) {
    EXPECT_EQ(std::memcmp(bytes.data() + f * frameBytes, shown[f].data(), frameBytes), 0) << f;
  }
  // The search starts behind the two patterns, so finding no other byte means that all three
  // remaining frames are 0xFF throughout.
  EXPECT_EQ(bytes.find_first_not_of('\xFF', 2 * frameBytes), std::string::npos);  // three white frames
  if (testsupport::HaveTool("ffmpeg")) {
    EXPECT_EQ(testsupport::CountStreamFrames(streams[0], 1920, 1080), 5);
    testsupport::Planes10 white;
    // Index 3 is the second white frame, counted from 0. All bits set gives 1023, the top 10-bit
    // code, in every component.
    ASSERT_TRUE(testsupport::DecodeStreamFrame(streams[0], 1920, 1080, 3, &white));
    EXPECT_EQ(white.p0.front(), 1023);
    EXPECT_EQ(white.p1.back(), 1023);
  }
}

TEST_F(DeckLinkTest, RgbFramesGoOutAsR210ThatFfmpegDecodes) {
  QM_REQUIRE_TOOL("ffmpeg");
  VirtualSdiCard card(sdi_test::kHdCard);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 1));
  ASSERT_EQ(deckLink()->Initialize(1920, 1080, 24000, 1001), rc::OK);
  testsupport::Planes10 gbr;
  // i % 877 runs from 0 to 876, so the codes span 64 to 940. One plane rises along the row, one
  // falls and one changes only from row to row, so swapped planes or a wrong row length would
  // show.
  for (int i = 0; i < 1920 * 1080; ++i) {
    gbr.p0.push_back(static_cast<std::uint16_t>(64 + i % 877));
    gbr.p1.push_back(static_cast<std::uint16_t>(940 - i % 877));
    gbr.p2.push_back(static_cast<std::uint16_t>(64 + (i / 1920) % 877));
  }
  std::string packed = testsupport::PackR210(1920, 1080, gbr);
  deckLink()->SetFrame(packed.data(), static_cast<std::uint32_t>(packed.size()), 1);
  // The output is stopped before its stream file is read.
  deckLink()->DeInitialize();
  const auto streams = card.Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].extension(), ".r210");
  testsupport::Planes10 got;
  ASSERT_TRUE(testsupport::DecodeStreamFrame(streams[0], 1920, 1080, 0, &got));
  EXPECT_EQ(got.p0, gbr.p0);
  EXPECT_EQ(got.p1, gbr.p1);
  EXPECT_EQ(got.p2, gbr.p2);
}

// Width, height and colour go in as what the caller believes and come back as what is selected;
// `changed` tells whether they differed. Each pointer may be null.
TEST_F(DeckLinkTest, GetStateReportsAChangeOnlyWhileSelected) {
  VirtualSdiCard card(sdi_test::kHdCard);
  // Both flags start at the opposite of the expected answer, so a call that wrote nothing would
  // fail.
  bool changed = true, notSelected = false;
  int w = 0, h = 0, colour = 7;
  ASSERT_EQ(deckLink()->GetState(&changed, &notSelected, &w, &h, &colour), rc::OK);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(notSelected);
  ASSERT_TRUE(sdi_test::SelectMode(2048, 1080, 0));
  ASSERT_EQ(deckLink()->Initialize(2048, 1080, 25, 1), rc::OK);
  w = 2048, h = 1080, colour = 0;
  ASSERT_EQ(deckLink()->GetState(&changed, &notSelected, &w, &h, &colour), rc::OK);
  EXPECT_FALSE(changed);
  EXPECT_FALSE(notSelected);
  // A stale width of 1920 against the selected 2048 must raise the flag and be corrected in place.
  w = 1920;
  ASSERT_EQ(deckLink()->GetState(&changed, nullptr, &w, nullptr, nullptr), rc::OK);
  EXPECT_TRUE(changed);
  EXPECT_EQ(w, 2048);
  // Selecting the same mode again still counts as a change, even for a caller that passes no size
  // to compare.
  ASSERT_TRUE(sdi_test::SelectMode(2048, 1080, 0));  // Select unselects first
  ASSERT_EQ(deckLink()->GetState(&changed, nullptr, nullptr, nullptr, nullptr), rc::OK);
  EXPECT_TRUE(changed);
  EXPECT_EQ(deckLink()->GetState(nullptr, nullptr, nullptr, nullptr, nullptr), rc::OK);
}

TEST_F(DeckLinkTest, LinkConfiguration) {
  // The pointer arithmetic drops the section line of kHdCard, so the link setting and the modes
  // describe one card and not two.
  VirtualSdiCard card(std::string("[card]\nlinks = dual\n") + (sdi_test::kHdCard + std::strlen("[card]\n")));
  int links = -1;
  EXPECT_EQ(deckLink()->GetSdiLinkConfig(nullptr), rc::INVALID_ARG);
  // Without a selection, reading and writing the link setting fail with different codes.
  EXPECT_EQ(deckLink()->GetSdiLinkConfig(&links), rc::NOT_PREPARED);
  EXPECT_EQ(deckLink()->SetSdiLinkConfig(2), rc::NOT_SUPPORTED);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 1));
  ASSERT_EQ(deckLink()->GetSdiLinkConfig(&links), rc::OK);
  EXPECT_EQ(links, 2);
  // Only 1, 2 and 4 links are accepted; the reading after the loop proves that a refused value
  // does not reach the card.
  for (int bad : {0, 3, 5, -1}) EXPECT_EQ(deckLink()->SetSdiLinkConfig(bad), rc::INVALID_ARG) << bad;
  ASSERT_EQ(deckLink()->GetSdiLinkConfig(&links), rc::OK);
  EXPECT_EQ(links, 2);  // untouched
  // From the current 2 the order 4, 1, 2 changes the value at every step, so each reading proves a
  // real write.
  for (int good : {4, 1, 2}) {
    EXPECT_EQ(deckLink()->SetSdiLinkConfig(good), rc::OK);
    ASSERT_EQ(deckLink()->GetSdiLinkConfig(&links), rc::OK);
    EXPECT_EQ(links, good);
  }
}

TEST_F(DeckLinkTest, UnknownOrUnreadableLinkValues) {
  for (const char* value : {"0x1234", "none"}) {
    SCOPED_TRACE(value);
    // The instance must let go of the card from the previous round before a new one takes its
    // place.
    deckLink()->Finalize();
    VirtualSdiCard card(std::string("[card]\nlinks = ") + value + "\n" + (sdi_test::kHdCard + std::strlen("[card]\n")));
    ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 1));
    LogCapture log;
    int links = -1;
    EXPECT_EQ(deckLink()->GetSdiLinkConfig(&links), rc::NOT_SUPPORTED);
    // The value is set to 0 even though the call fails; starting from -1 makes that visible.
    EXPECT_EQ(links, 0);
    // The line is expected only for 0x1234, a value that was read but not recognised. With "none"
    // there is no value to name, so it must be absent.
    EXPECT_EQ(log.Has("SDI Link 1234 (1234) Unknown"), std::string(value) == "0x1234");
  }
}

TEST_F(DeckLinkTest, ApiVersionNeedsASelection) {
  VirtualSdiCard card(std::string("api = 10.11.2\n") + sdi_test::kHdCard);
  int driver = 0, required = 0;
  EXPECT_EQ(deckLink()->GetApiVersion(&driver, &required), rc::NOT_PREPARED);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 1));
  ASSERT_EQ(deckLink()->GetApiVersion(&driver, &required), rc::OK);
  // One byte for each part from the top: 10, 11, 2 becomes 0A 0B 02, and the lowest byte stays 0.
  EXPECT_EQ(driver, 0x0A0B0200);
  EXPECT_EQ(required, 0x0A090000);
}

TEST_F(DeckLinkTest, SelectRefusesModesItDoesNotKnow) {
  VirtualSdiCard card(sdi_test::kHdCard);
  LogCapture log;
  EXPECT_EQ(deckLink()->Select({}), rc::INVALID_ARG);
  // Even a refused empty mode goes through Unselect first, so a failed Select does not keep an
  // earlier selection.
  EXPECT_TRUE(log.Has("<CDeckLink::Unselect> <all clear=0>"));
  // A mode of the right kind whose card is not in the list.
  boost::shared_ptr<corvel::IMonitorMode> foreign(
      new corvel::CMonitorModeDeckLink(0, 1920, 1080, 10, 16, 1, {}, std::make_shared<DeckLinkDeviceInfo>()));
  EXPECT_EQ(deckLink()->Select(foreign), rc::INVALID_ARG);
  // This mode carries no device info at all, unlike the one above, whose info is real but not in
  // the device list.
  boost::shared_ptr<corvel::IMonitorMode> refused(
      new corvel::CMonitorModeDeckLink(1, 1920, 1080, 10, 16, 1, {}, nullptr));
  EXPECT_EQ(deckLink()->Select(refused), rc::INVALID_ARG);
  bool notSelected = false;
  deckLink()->GetState(nullptr, &notSelected, nullptr, nullptr, nullptr);
  EXPECT_TRUE(notSelected);
}

TEST_F(DeckLinkTest, AllocatorCallsAndInterfaces) {
  LogCapture log;
  // Starting from a non-null value shows that the call wrote the pointer itself.
  void* p = reinterpret_cast<void*>(1);
  ASSERT_EQ(deckLink()->AllocateBuffer(4096 * 3, &p), S_OK);
  ASSERT_NE(p, nullptr);
  // Blocks start on a 4096-byte boundary; the fill that follows touches all three pages of the
  // request.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4096, 0u);
  std::memset(p, 0xAB, 4096 * 3);
  EXPECT_EQ(deckLink()->ReleaseBuffer(p), S_OK);
  EXPECT_EQ(deckLink()->Commit(), S_OK);
  EXPECT_EQ(deckLink()->Decommit(), S_OK);
  EXPECT_TRUE(log.Has("<CDeckLink::ReleaseBuffer><"));
  EXPECT_TRUE(log.Has("<CDeckLink::Commit><>"));
  EXPECT_TRUE(log.Has("<CDeckLink::Decommit><>"));
  void* out = reinterpret_cast<void*>(1);
  // As COM requires, a refused interface also clears the out pointer.
  EXPECT_EQ(deckLink()->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Both calls return 1: the count does not move, so Release does not end the life of the shared
  // instance.
  EXPECT_EQ(deckLink()->AddRef(), 1u);
  EXPECT_EQ(deckLink()->Release(), 1u);
}

// Mend: a block AllocateBuffer cannot take is reported as a failure with a
// null block, so the card fails the frame instead of writing through null.
TEST_F(DeckLinkTest, AFailedAllocationIsReportedAndTheFrameFails) {
  CDeckLink::SetBlockGateForTests([](std::uint32_t) { return false; });
  void* p = reinterpret_cast<void*>(1);
  // 0x8007000E is the Windows code E_OUTOFMEMORY.
  EXPECT_EQ(deckLink()->AllocateBuffer(1000, &p), static_cast<HRESULT>(0x8007000Eu));
  EXPECT_EQ(p, nullptr);

  VirtualSdiCard card(sdi_test::kHdCard);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 1));
  LogCapture log;
  // Starting needs a block for the white frame, so the closed gate already fails Initialize,
  // before any caller's frame. Selecting the mode above needed no block.
  EXPECT_EQ(deckLink()->Initialize(1920, 1080, 25, 1), rc::MONITOR_DEVICE);
  EXPECT_TRUE(log.Has("<CDeckLink::StartRunning><Failed CreateVideoFrame (1920,1080)>"));
  EXPECT_TRUE(log.Has("<CDeckLink::Initialize> <Running=0 (1920,1080) 25/1>"));
  std::vector<unsigned char> frame(1920 * 4 * 1080);
  deckLink()->SetFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), 1);  // not running: nothing
  EXPECT_TRUE(card.Streams().empty());
}

TEST_F(DeckLinkTest, AFrameTheCardCannotMakeShowsTheWhiteFrame) {
  std::string config = sdi_test::kHdCard;
  config.insert(std::strlen("[card]\n"), "fail = frame@2\n");  // the white frame is the first
  VirtualSdiCard card(config);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 1));
  LogCapture log;
  ASSERT_EQ(deckLink()->Initialize(1920, 1080, 25, 1), rc::OK);
  std::vector<unsigned char> frame(1920 * 4 * 1080, 0x11);
  deckLink()->SetFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), 1);
  deckLink()->SetFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), 1);
  // Both calls fail, so the injected failure holds from the second frame on and not for that one
  // alone.
  EXPECT_EQ(log.Count("failed to alocate>"), 2);
  deckLink()->DeInitialize();
  const std::string bytes = testsupport::ReadFile(card.Streams().at(0));
  ASSERT_EQ(bytes.size(), 2 * frame.size());
  // The caller's frames were filled with 0x11, so a stream of nothing but 0xFF can come only from
  // the white frame.
  EXPECT_EQ(bytes.find_first_not_of('\xFF'), std::string::npos);
}

TEST_F(DeckLinkTest, InjectedCardFailuresStopTheStart) {
  // "@2" lets the first request through, because selecting the mode needs it, and fails the one
  // made by Initialize. The other two are not needed for selecting and fail at once. In the logged
  // results 80004002 is E_NOINTERFACE and 80004005 is E_FAIL.
  struct Case {
    const char* fail;
    const char* line;
  } cases[] = {
      {"output@2", "<CDeckLink::Initialize> <Could not obtain the IDeckLinkOutput interface - result = 80004002>"},
      {"modes@2", "<CDeckLink::ModeCheck> <Could not obtain the video output display mode iterator - result = 80004005>"},
      {"enable", "<CDeckLink::StartRunning><Failed EnableVideoOutput>"},
      {"frame", "<CDeckLink::StartRunning><Failed CreateVideoFrame (1920,1080)>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    deckLink()->Finalize();
    std::string config = sdi_test::kHdCard;
    config.insert(std::strlen("[card]\n"), std::string("fail = ") + c.fail + "\n");
    VirtualSdiCard card(config);
    ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 1));
    LogCapture log;
    EXPECT_LT(deckLink()->Initialize(1920, 1080, 25, 1), 0);
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
    // Starts as true so that the answer must be written: a failed start keeps the selection, and
    // the caller can try again.
    bool notSelected = true;
    deckLink()->GetState(nullptr, &notSelected, nullptr, nullptr, nullptr);
    EXPECT_FALSE(notSelected);
  }
}

// Players' threads show frames and ask for the state while the output starts
// and stops.
class DeckLinkThreaded : public DeckLinkTest {};

// Two threads call SetFrame and GetState without pause while this one stops and starts the output
// five times. The test fixes no number of frames, only that what reached the card is whole.
TEST_F(DeckLinkThreaded, FramesStateAndRestarts) {
  VirtualSdiCard card(sdi_test::kHdCard);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 0));
  ASSERT_EQ(deckLink()->Initialize(1920, 1080, 25, 1), rc::OK);
  const std::size_t frameBytes = 5120 * 1080;
  std::atomic<bool> stop{false};
  std::vector<std::thread> players;
  for (int t = 0; t < 2; ++t) {
    players.emplace_back([&, t] {
      // Each thread has its own buffer, which lives until its loop ends, so no call can see freed
      // memory.
      std::vector<unsigned char> buffer(frameBytes, static_cast<unsigned char>(t));
      while (!stop) {
        deckLink()->SetFrame(buffer.data(), static_cast<std::uint32_t>(frameBytes), 0);
        int w = 1920, h = 1080, colour = 0;
        bool changed = false;
        deckLink()->GetState(&changed, nullptr, &w, &h, &colour);
      }
    });
  }
  for (int i = 0; i < 5; ++i) {
    deckLink()->DeInitialize();
    EXPECT_EQ(deckLink()->Initialize(1920, 1080, 25, 1), rc::OK);
  }
  // The restarts can all end before a player thread got a frame in: keep
  // the players going until the card has shown one (within the suites'
  // bound).
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kWorkWait;
  while (card.Streams().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  // The players must be joined before the last DeInitialize, so that no frame can arrive while the
  // streams are measured.
  for (auto& p : players) p.join();
  deckLink()->DeInitialize();
  // One stream per start that showed a frame, each holding whole frames.
  const auto streams = card.Streams();
  ASSERT_FALSE(streams.empty());
  // The first start and five restarts allow six streams at most; a start that showed no frame
  // leaves none, so there may be fewer.
  EXPECT_LE(streams.size(), 6u);
  for (const auto& s : streams) {
    // The index has one entry for each frame, so a file of any other size would hold a torn or
    // unrecorded frame.
    EXPECT_EQ(std::filesystem::file_size(s), VirtualSdiCard::ReadIndex(s).size() * frameBytes);
  }
}

}  // namespace
