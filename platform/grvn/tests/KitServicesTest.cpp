// The kit's services beside reading and writing: the time code calculator
// (checked against libavutil's time code functions), package metadata and
// its KLV text, the engine list of repeatable byte sources, element keys a
// rewriting source keeps, and the writer's metadata made from a file.
#include "grvn/AncPackets.h"
#include "KitTestHelpers.h"
#include "grvn/Driver.h"
#include "grvn/DriverMetadata.h"
#include "grvn/EssenceFormat.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/PackageMetadata.h"
#include "grvn/RandomReader.h"
#include "grvn/RngVector.h"
#include "grvn/TimecodeCalculator.h"
#include "grvn/Writer.h"
#include "grvn/WriterLayout.h"

#include "ReadTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/timecode.h>
}

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using grvntest::failureOf;

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// --- time code calculator -------------------------------------------------------------------

struct RateCase {
  const char* name;
  AVRational rate;
  bool drop;
  // At a high rate this is half the frame rate, for example 25 for 50 frames per second, because
  // two frames share one label.
  std::uint16_t base;  // the calculator's base
  bool highRate;
};

class TimecodeAgainstLibav : public ::testing::TestWithParam<RateCase> {};

TEST_P(TimecodeAgainstLibav, FrameCountsAndLabelsAgree) {
  const RateCase& c = GetParam();
  const auto calc = createTimecodeCalculator(c.base, c.drop, c.highRate);
  AVTimecode tc{};
  // The 24-hour flag makes libavutil wrap at midnight, as the calculator does.
  const int flags = AV_TIMECODE_FLAG_24HOURSMAX | (c.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0);
  ASSERT_EQ(av_timecode_init(&tc, c.rate, flags, 0, nullptr), 0);
  const int fps = static_cast<int>(tc.fps);
  const std::int64_t day = calc->getDayFrameCount();
  // Around minute and ten-minute boundaries (where drop frame skips), across
  // the hour and at the end of the day.
  std::vector<std::int64_t> counts = {0, 1, 2, 3, 4, 5, 29, 30, 59, 60, 1797, 1798, 1799, 1800, 1801, 3595, 3596,
                                      3597, 3600, 17981, 17982, 17983, 35963, 35964, 35965, 107891, 107892,
                                      215783, 215784, day - 2, day - 1};
  // Adds samples spread over the whole day. At 25 frames per second a day has 2160000 frames,
  // which gives 22 more counts.
  for (std::int64_t n = 7; n < day; n += 99991) counts.push_back(n);
  for (std::int64_t n : counts) {
    // Skips fixed boundary counts that a day at this rate would not contain.
    if (n >= day) continue;
    SCOPED_TRACE(n);
    char text[AV_TIMECODE_STR_SIZE];
    av_timecode_make_string(&tc, text, static_cast<int>(n));
    unsigned hh = 0, mm = 0, ss = 0, ff = 0;
    char sep = 0;
    // The separator before the frames is read as a character because libavutil changes it for drop
    // frame time codes.
    ASSERT_EQ(std::sscanf(text, "%u:%u:%u%c%u", &hh, &mm, &ss, &sep, &ff), 5) << text;
    const GRVNTimecode t = calc->getTimecode(n);
    EXPECT_EQ(t.hours, hh);
    EXPECT_EQ(t.minutes, mm);
    EXPECT_EQ(t.seconds, ss);
    // libavutil numbers all frames of the second, while the calculator numbers pairs. Frame 51 at
    // 50 per second is 00:00:01:01 for libavutil, here frame 0 with the field flag set.
    if (c.highRate) {
      EXPECT_EQ(t.frames, ff / 2) << text;
      EXPECT_EQ(t.field, ff % 2 == 1) << text;
    } else {
      EXPECT_EQ(t.frames, ff) << text;
    }
    // The reverse direction must give the count back, including the field at high rates. Below,
    // libavutil does the same from its own label.
    EXPECT_EQ(calc->getFrameCount(t), n);
    AVTimecode from{};
    ASSERT_EQ(av_timecode_init_from_components(&from, c.rate, flags, static_cast<int>(hh), static_cast<int>(mm),
                                               static_cast<int>(ss), static_cast<int>(ff), nullptr),
              0);
    EXPECT_EQ(from.start, n);
    // libavutil's SMPTE 12M word marks the second field the same way: bit 7
    // of the hours byte at 50, of the seconds byte otherwise.
    if (c.highRate) {
      const std::uint32_t smpte = av_timecode_get_smpte(c.rate, c.drop, static_cast<int>(hh), static_cast<int>(mm),
                                                        static_cast<int>(ss), static_cast<int>(ff));
      // Bit 23 is the top bit of the seconds byte and bit 7 that of the hours byte.
      const bool fieldBit = (smpte & (fps == 50 ? (1u << 7) : (1u << 23))) != 0;
      EXPECT_EQ(fieldBit, t.field);
    }
  }
  // The count wraps into the day.
  EXPECT_EQ(calc->getTimecode(day + 5), calc->getTimecode(5));
  // Negative counts wrap backwards, so -1 is the last frame of the day. A plain remainder would
  // stay negative.
  EXPECT_EQ(calc->getTimecode(-1), calc->getTimecode(day - 1));
}

// The last two cases count the same 59.94 rate in two ways: as pairs of fields on base 30, and as
// single frames on base 60.
INSTANTIATE_TEST_SUITE_P(
    Rates, TimecodeAgainstLibav,
    ::testing::Values(RateCase{"r23976", {24000, 1001}, false, 24, false}, RateCase{"r24", {24, 1}, false, 24, false},
                      RateCase{"r25", {25, 1}, false, 25, false}, RateCase{"r2997df", {30000, 1001}, true, 30, false},
                      RateCase{"r50field", {50, 1}, false, 25, true},
                      RateCase{"r5994dffield", {60000, 1001}, true, 30, true},
                      RateCase{"r5994dfbase60", {60000, 1001}, true, 60, false}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(TimecodeCalculator, RefusesWhatItCannotCount) {
  EXPECT_EQ(failureOf([] { createTimecodeCalculator(0, false, false); }), "non-zero rounded timecode base");
  // Drop frame counting is refused for base 25; the rate table above uses it with 30 and 60.
  EXPECT_EQ(failureOf([] { createTimecodeCalculator(25, true, false); }), "drop frame timecode base");
  const auto calc = createTimecodeCalculator(25, false, false);
  // In each of these four calls one part is exactly one past its largest value, so an off-by-one
  // in any of the limits is caught.
  EXPECT_EQ(failureOf([&] { calc->getFrameCount({24, 0, 0, 0, false}); }), "valid timecode");
  EXPECT_EQ(failureOf([&] { calc->getFrameCount({0, 60, 0, 0, false}); }), "valid timecode");
  EXPECT_EQ(failureOf([&] { calc->getFrameCount({0, 0, 60, 0, false}); }), "valid timecode");
  EXPECT_EQ(failureOf([&] { calc->getFrameCount({0, 0, 0, 25, false}); }), "valid timecode");
  // One hour is 90000 frames, 4 seconds are 100, and 4 more make 90104. The field flag adds
  // nothing.
  EXPECT_EQ(calc->getFrameCount({1, 0, 4, 4, true}), 90104) << "the field flag counts only at a high rate";
}

// --- engine list ------------------------------------------------------------------------------

TEST(RngVector, EnginesDrawInTurnFromTheirSeeds) {
  util::rng_vector one;
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.engine(0), std::minstd_rand0(1));
  // 16807 x 1 = 16807: (16807 - 1) / 1024 = 16.
  EXPECT_EQ(one.draw(), 16);

  // The generator works modulo 2^31 - 1, so seeds 0 and 2^31 - 1 are both zero to it. The standard
  // replaces such a state by 1, since zero would repeat forever.
  util::rng_vector seeded({0, 2147483647u, 7});
  EXPECT_EQ(seeded.engine(0), std::minstd_rand0(1)) << "seed 0 gives state 1";
  EXPECT_EQ(seeded.engine(1), std::minstd_rand0(1)) << "seed 2^31 - 1 gives state 1";
  std::minstd_rand0 a(1), c(7);
  // The cast keeps the low 8 bits. The second state from seed 1 is 282475249, which gives 275854
  // after the division and 142 as a byte.
  const auto byteOf = [](std::uint64_t state) { return static_cast<std::uint8_t>((state - 1) / 1024); };
  const std::uint8_t expected[] = {byteOf(a()), byteOf(std::minstd_rand0(1)()), byteOf(c())};
  EXPECT_EQ(seeded.draw(), expected[0]);
  EXPECT_EQ(seeded.draw(), expected[1]);
  EXPECT_EQ(seeded.draw(), expected[2]);
  EXPECT_EQ(seeded.cursor(), 0u) << "wraps after the last engine";
  // Engine 0 continues from its own state after the wrap, so this is the second number of the
  // local copy and not the first again.
  EXPECT_EQ(seeded.draw(), byteOf(a()));

  // An empty list of seeds is accepted, and the error comes only with the first draw.
  util::rng_vector none(std::vector<std::uint32_t>{});
  try {
    none.draw();
    ADD_FAILURE() << "no engine drew";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector subscript");
  }
}

// --- package metadata -------------------------------------------------------------------------

Bytes setBytes(const GRVNPackageMetadata& items) {
  Bytes out;
  for (const auto& [tag, value] : items) {
    // An item is one tag byte, a two-byte length with the high byte first, and the value.
    out.push_back(static_cast<std::uint8_t>(tag));
    out.push_back(static_cast<std::uint8_t>(value.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

TEST(PackageMetadata, CreateAndParseRoundTripWithNarrowAndWideText) {
  // Sixteen different bytes make a reordered or shifted UMID visible in the comparison.
  const UMID umid = grvn::makeBasicUMID(0x0F, InstanceUID{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  struct Case {
    std::wstring text;
    bool wide;
  };
  // The first text is plain ASCII and can be narrowed byte by byte below. The second has a
  // character beyond U+FFFF, which takes two 16-bit units in UTF-16.
  for (const Case& c : {Case{L"A001C002 take 3", false}, Case{L"Szene \u00C4 \u20AC \U0001D11E", true}}) {
    SCOPED_TRACE(c.wide);
    Bytes klv;
    if (c.wide) {
      klv = createGRVNPackageKLVMetadata(c.text);
    } else {
      klv = createGRVNPackageKLVMetadata(std::string(c.text.begin(), c.text.end()));
    }
    const KLVKey expectedKey = c.wide ? grvn::kPackageTextWideKey : grvn::kPackageText8Key;
    // The text packet has a 16-byte key and a 4-byte length, so even a short text makes at least
    // 20 bytes.
    ASSERT_GE(klv.size(), 20u);
    EXPECT_TRUE(std::equal(expectedKey.bytes.begin(), expectedKey.bytes.end(), klv.begin()));
    const GRVNPackageMetadata items = createGRVNPackageMetadata(umid, klv);
    GRVNPackageMetadata withOther = items;
    // Tag 0x89 is neither the UMID nor the text packet. The set parser must keep it, and the
    // second parser must hand it out through the list of others.
    withOther.emplace_back(0x89, Bytes{'x'});
    const Bytes set = setBytes(withOther);

    const GRVNPackageMetadata parsed = parseGRVNPackageMetadataSet(set.data(), set.size());
    EXPECT_EQ(parsed, withOther);
    UMID back;
    Bytes backKlv;
    GRVNPackageMetadata others;
    parseGRVNPackageMetadata(parsed, back, backKlv, &others);
    EXPECT_EQ(back, umid);
    EXPECT_EQ(backKlv, klv);
    EXPECT_EQ(others, (GRVNPackageMetadata{{0x89, Bytes{'x'}}}));
    // Parsing returns wide text for both keys, so the narrow packet is compared with the wide
    // original too.
    EXPECT_EQ(parseGRVNPackageKLVMetadata(backKlv), c.text);
  }
  // Empty text gives no packet at all, not a packet of length zero.
  EXPECT_TRUE(createGRVNPackageKLVMetadata(std::wstring()).empty());
  EXPECT_TRUE(createGRVNPackageKLVMetadata(std::string()).empty());
}

TEST(PackageMetadata, HostileInputFailsCleanly) {
  // The item claims 0x20 = 32 value bytes and only two follow. The stub below ends inside the
  // length field itself.
  const Bytes cut = {0x83, 0x00, 0x20, 0x06, 0x0A};
  EXPECT_EQ(failureOf([&] { parseGRVNPackageMetadataSet(cut.data(), cut.size()); }), "complete package metadata item");
  const Bytes stub = {0x83, 0x00};
  EXPECT_EQ(failureOf([&] { parseGRVNPackageMetadataSet(stub.data(), stub.size()); }), "complete package metadata item");
  UMID umid;
  Bytes klv;
  // 31 bytes is one short of a basic UMID. The 64 bytes tried next are accepted and marked as the
  // extended kind.
  EXPECT_EQ(failureOf([&] { parseGRVNPackageMetadata({{0x83, Bytes(31)}}, umid, klv); }), "valid package UMID");
  parseGRVNPackageMetadata({{0x83, Bytes(64, 1)}}, umid, klv);
  EXPECT_EQ(umid.kind, 1u) << "64 bytes: an extended UMID";
  Bytes longPacket = createGRVNPackageKLVMetadata(std::string("abc"));
  // Byte 19 is the last length byte, so the packet claims 64 bytes of text and has 3.
  longPacket[19] = 0x40;  // the length claims more than follows
  EXPECT_EQ(failureOf([&] { parseGRVNPackageKLVMetadata(longPacket); }), "valid package KLV metadata");
  EXPECT_EQ(failureOf([&] { parseGRVNPackageKLVMetadata(Bytes{0x06, 0x0E}); }), "valid package KLV metadata");
  Bytes oddWide = createGRVNPackageKLVMetadata(std::wstring(L"ab"));
  // Length and data both shrink to 3 bytes, so the packet is consistent but ends in half a 16-bit
  // unit. The parser replaces that half with U+FFFD instead of refusing the text.
  oddWide[19] = 3;
  oddWide.pop_back();
  EXPECT_EQ(parseGRVNPackageKLVMetadata(oddWide), L"a\uFFFD");
}

// --- the packetiser's closing step --------------------------------------------------------------

TEST(AncPacketClosing, MakesOnePaddedPacketAndCounts) {
  grvn::AncPacketList out;
  Bytes payload(98, 0xAB);
  // Starting at 255 checks both uses of the counter: the packet carries the old value, and the
  // step after it wraps to 0 without an error.
  std::uint8_t sequence = 255;
  grvn::makeAncPacket(out, payload, 9, 1, 4, sequence);
  ASSERT_EQ(out.size(), 1u);
  // The payload buffer comes back empty, so a caller can start collecting the next packet in it at
  // once.
  EXPECT_TRUE(payload.empty());
  EXPECT_EQ(sequence, 0) << "the sequence byte wraps";
  EXPECT_EQ(out[0].payloadSampleCount, 102);
  ASSERT_EQ(out[0].payload.size(), 104u);
  EXPECT_EQ(out[0].payload[2], 99);
  EXPECT_EQ(out[0].payload[3], 255);
  EXPECT_EQ(out[0].payload[103], 0);
  // With the sequence byte, 255 payload bytes would need a data count of 256, which one byte
  // cannot hold.
  Bytes tooLong(255, 1);
  EXPECT_EQ(failureOf([&] { grvn::makeAncPacket(out, tooLong, 9, 1, 4, sequence); }),
            "valid ANC acquisition metadata packet length");
}

// --- element keys and metadata from a file ----------------------------------------------------

class KeyedSource : public GRVNSource {
 public:
  std::shared_ptr<GRVNDefaultMetadata> metadata = std::make_shared<GRVNDefaultMetadata>();
  std::shared_ptr<GRVNDefaultBuffer> picture = std::make_shared<GRVNDefaultBuffer>();
  std::shared_ptr<GRVNDefaultBuffer> sound = std::make_shared<GRVNDefaultBuffer>();
  std::shared_ptr<GRVNDefaultBuffer> data = std::make_shared<GRVNDefaultBuffer>();
  // Left empty unless a test fills it in; a position with no key leaves the choice to the driver.
  GRVNElementKeys keys;

  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return metadata; }
  // The source never runs out. The number of units is decided by the loop in writeUnits, and the
  // tests set the same number as the duration.
  bool nextEditUnit() override { return true; }
  GRVNElementKeys getElementKeys() override { return keys; }
  std::shared_ptr<GRVNSourceBuffer> getRawPictureBuffer() override { return picture; }
  // All channels share one buffer, so the tests tell channels apart by element key and not by
  // content.
  std::shared_ptr<GRVNSourceBuffer> getSoundBuffer(std::uint32_t) override { return sound; }
  std::shared_ptr<GRVNSourceBuffer> getDataBuffer() override { return data; }
};

// The writer must be attached before the first unit, and finishFile has to follow the last one.
// Driver and stream are local, so the tests open the file only after both have gone out of scope
// here.
void writeUnits(const fs::path& file, const std::shared_ptr<GRVNSource>& source, int units) {
  auto out = std::make_shared<std::ofstream>(file, std::ios::binary | std::ios::trunc);
  auto driver = createGRVNDriver(source, nullptr);
  driver->attachWriter(createGRVNWriter(out));
  for (int i = 0; i < units; ++i) driver->writeEditUnit();
  driver->finishFile();
}

TEST(ElementKeys, ARewritingSourceKeepsItsKeysAndTrackNumbers) {
  testsupport::TempDir dir;
  auto source = std::make_shared<KeyedSource>();
  source->metadata->setEssenceFormat(5);
  source->metadata->setChannelCount(2);
  source->metadata->setDuration(2);
  source->metadata->setANCData(true);
  const KLVKey raw = grvn::makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x06, 0x0E, 0x06, 0x7F, 0x03, 0x15, 0x01,
                             0x7F, 0x00);
  const KLVKey sound0 = grvn::makeGCEssenceElementKey(0x16, 0x02, 0x03, 0x00);
  source->keys.picture = raw;
  source->keys.sound = {sound0};  // the second channel keeps the driver's key
  const Bytes p(64, 7), s(48, 3);
  source->picture->assign(p.data(), p.data() + p.size());
  source->sound->assign(s.data(), s.data() + s.size());
  const fs::path file = dir / "keys.mxf";
  writeUnits(file, source, 2);

  auto reader = createGRVNRandomReader(grvntest::openFile(file), 1);
  auto handler = std::make_shared<grvntest::RecordingHandler>();
  reader->setMetadataHandler(handler);
  reader->setEssenceHandler(handler);
  reader->readMetadata(-1);
  reader->readEssence(0, 1);
  // One edit unit holds the picture, two sound channels and the ancillary data, in this order.
  ASSERT_EQ(handler->elements.size(), 4u);
  EXPECT_EQ(handler->elements[0].key, raw);
  EXPECT_EQ(handler->elements[0].value, p);
  EXPECT_EQ(handler->elements[1].key, sound0);
  // The driver's own numbering gives the second channel element number 2, not 1, and the kept key
  // of the first channel does not disturb it.
  EXPECT_EQ(handler->elements[2].key, grvn::makeGCEssenceElementKey(0x16, 0x02, 0x03, 0x02));
  EXPECT_TRUE(handler->elements[3].data);

  // The file package's tracks are numbered after the keys.
  auto preface = std::dynamic_pointer_cast<Preface>(handler->root);
  ASSERT_TRUE(preface);
  std::vector<std::uint32_t> numbers;
  // Only tracks of source packages are collected, and those numbered 0 are left out because they
  // have no essence element to match.
  for (const auto& package : preface->contentStorage->packages)
    if (std::dynamic_pointer_cast<SourcePackage>(package))
      for (const auto& track : package->tracks)
        if (track->trackNumber && *track->trackNumber != 0) numbers.push_back(*track->trackNumber);
  // A track number is the last four bytes of its element key. The picture key ends in 15 01 7F 00,
  // hence 0x15017F00.
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0x15017F00u, 0x16020300u, 0x16020302u, 0x17010201u}));
}

TEST(MetadataFromFile, AWrittenFileGivesItsMetadataBack) {
  testsupport::TempDir dir;
  auto source = std::make_shared<KeyedSource>();
  // A reference to the object the driver uses, so values filled in during writing can be compared
  // afterwards as well.
  GRVNDefaultMetadata& m = *source->metadata;
  m.setEssenceFormat(0x206);
  m.setEditRate({60000, 1001});
  m.setDropFrame(true);
  m.setDisplaySize({3840, 2160});
  // Stored height differs from display height so that a mix-up of the two sizes cannot go
  // unnoticed.
  m.setStoredSize({3840, 2176});
  m.setProfileAndLevel(0x7A33);
  m.setProfileConstraint(0x10);
  m.setBitRate(400000000);
  m.setStartTimecode(12345);
  m.setOrigin(2);
  m.setDuration(2);
  m.setSourcePackageName(L"A001C002");
  m.setNRTDescriptiveMetadata("<x/>");
  m.setNRTInFile(true);
  m.setANCData(true);
  // Three rates stand for three channels. The channel count is not set separately, yet 3 is
  // expected back below.
  m.setAudioSamplingRates({{48000, 1}, {48000, 1}, {48000, 1}});
  GRVNGOPDescription gop;
  gop.maxGOP = 1;
  gop.closedGOP = true;
  m.setGOPDescription(gop);
  m.setDecodingDelay(3);
  m.setMaxRefFrames(2);
  const Bytes p(64, 7);
  source->picture->assign(p.data(), p.data() + p.size());
  const fs::path file = dir / "model.mxf";
  writeUnits(file, source, 2);

  auto reader = createGRVNRandomReader(grvntest::openFile(file), 1);
  auto handler = std::make_shared<grvntest::RecordingHandler>();
  reader->setMetadataHandler(handler);
  reader->readMetadata(-1);
  auto preface = std::dynamic_pointer_cast<Preface>(handler->root);
  ASSERT_TRUE(preface);
  // The model is rebuilt from the master metadata together with the preface, so nothing but the
  // file's own header reaches it.
  const GRVNDefaultMetadata back(*createGRVNMasterMetadata(preface), preface);
  EXPECT_EQ(back.getEssenceFormat(), 0x206u);
  EXPECT_EQ(back.getEditRate(), (MXFRational{60000, 1001}));
  EXPECT_TRUE(back.isDropFrame());
  EXPECT_EQ(back.getDisplaySize(), (GRVNSize{3840, 2160}));
  EXPECT_EQ(back.getStoredSize(), (GRVNSize{3840, 2176}));
  EXPECT_EQ(back.getProfileAndLevel(), 0x7A33);
  EXPECT_EQ(back.getProfileConstraint(), 0x10);
  EXPECT_EQ(back.getBitRate(), 400000000u);
  EXPECT_EQ(back.getStartTimecode(), 12345);
  EXPECT_EQ(back.getOrigin(), 2);
  EXPECT_EQ(back.getDuration(), 2);
  EXPECT_EQ(back.getSourcePackageName(), L"A001C002");
  EXPECT_EQ(back.getNRTDescriptiveMetadata(), "<x/>");
  EXPECT_TRUE(back.isNRTInFile());
  EXPECT_TRUE(back.hasANCData());
  EXPECT_EQ(back.getChannelCount(), 3u);
  // This test never sets the package UIDs or the creation date. Comparing with the source object
  // shows that the file carries the values held there.
  EXPECT_EQ(back.getMaterialPackageUID(), m.getMaterialPackageUID());
  EXPECT_EQ(back.getFilePackageUID(), m.getFilePackageUID());
  EXPECT_EQ(back.getCreationDate(), m.getCreationDate());
  // The file stores a coding label rather than the format number, so the expected label is worked
  // out from the same metadata by the layout function.
  EXPECT_EQ(back.getPictureEssenceCoding(), grvn::makeEssenceLayout(m, true, true).pictureEssenceCoding);
  EXPECT_TRUE(back.getGOPDescription().closedGOP);
  EXPECT_EQ(back.getDecodingDelay(), 3);
  EXPECT_EQ(back.getMaxRefFrames(), 2);
}

}  // namespace
