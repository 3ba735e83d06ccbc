// The trim: GRVNK90Source and CNodeTrim on MXF clips the kit writes (camera
// RAW clips with their RAW picture keys, 12M time stamps and per-frame
// acquisition metadata; recording-codec clips with and without index; a
// long-GOP index with temporal and key-frame offsets). The new files are
// checked by the kit's reader, CMxfMeta, the K90 RAW frame reader, the NRT
// reader, ffprobe, mediainfo, xmllint and libavutil's time codes.
#include "pipeline/K90RawMxfSource.h"
#include "pipeline/NodeTrim.h"

#include "mxf/K90RawReader.h"
#include "mxf/MxfMeta.h"
#include "nrt/NrtMeta.h"
#include "nrt/XMLParser.h"

#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/KLV.h"
#include "grvn/KLVWriter.h"
#include "grvn/MasterMetadata.h"
#include "grvn/PackageMetadata.h"
#include "grvn/RandomReader.h"
#include "grvn/ValueTypes.h"

#include "LogCapture.h"
#include "MxfFixture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"

#include <fendrel/ResultCodes.h>
#include <fendrel/TranscodeParam.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/timecode.h>
}

#include <boost/any.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

namespace {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using testsupport::Bytes;
using testsupport::KitClip;

// Starts the XML parser's platform layer once before the first test runs. googletest calls the
// SetUp of a registered environment ahead of the tests, so the sidecar and embedded-document
// checks can parse straight away.
class XmlPlatformForTrim : public ::testing::Environment {
 public:
  void SetUp() override {
    // The guard keeps the one-time call from running twice when other code in the same test
    // program has started the platform already.
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  }
};
// A namespace-scope initializer registers the environment before main reaches RUN_ALL_TESTS, which
// is when googletest collects them. googletest takes ownership of the object, so nothing here
// deletes it.
const auto* const kXmlPlatform = ::testing::AddGlobalTestEnvironment(new XmlPlatformForTrim);

constexpr std::uint32_t kStart = 86400;  // 01:00:00:00 at 24 frames per second
constexpr std::uint32_t kSeed = 11;
constexpr std::uint32_t kChannels = 2;

// Runs f and returns the condition text of the assertion it trips, which lets a test compare the
// exact check that fired. An f that returns normally gives a readable marker that no expected text
// matches, and exceptions of other types pass through to googletest.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const util::assertion_failure& e) {
    return e.condition();
  }
  return "(no failure)";
}

Bytes readBytes(const fs::path& p) {
  const std::string s = testsupport::ReadFile(p);
  return Bytes(s.begin(), s.end());
}

// The ANC element of a frame: a camera unit set whose ISO counts the frame
// and a lens unit set.
Bytes AncOf(int frame) {
  auto camera = CameraUnitMetadata::create();
  // The ISO identifies the frame: frame 100 carries 200, so a test can tell from the metadata
  // alone which source frame a trimmed unit came from. The cast limits the usable frame numbers to
  // what fits in 16 bits.
  camera->setISOSensitivity(static_cast<std::uint16_t>(100 + frame));
  camera->setCaptureFrameRate(MXFRational{24, 1});
  auto lens = LensUnitMetadata::create();
  lens->setLensAttributes("Lens 35mm");
  return testsupport::EncodeAncElement({camera, lens});
}

// A camera RAW clip as the camera writes it, with 12M stamps from 01:00:00:00.
KitClip RawClip(int frames, MXFRational rate = {24, 1}) {
  KitClip clip = testsupport::K90Clip(frames, kChannels, kStart, kSeed);
  clip.pictureKey = testsupport::kK90RawPictureKey;
  // The time stamps still start at kStart whatever the rate, because the rate is changed after
  // K90Clip has built the clip.
  clip.metadata->setEditRate(rate);
  clip.metadata->setSourcePackageName(L"A001C002");
  clip.data = AncOf;
  const UMID umid = clip.metadata->getMaterialPackageUID();
  // The lambda holds its own copy of the UMID instead of a reference to the local clip, which is
  // gone once the function has returned.
  clip.packageMetadata = [umid](int n) {
    // The text repeats with a period of three, so neighbouring frames differ and a shift by one
    // unit shows up in a comparison. Frame 100 gets "take 1" and frame 101 "take 2".
    return createGRVNPackageMetadata(umid, createGRVNPackageKLVMetadata(std::string("take ") + std::to_string(n % 3)));
  };
  return clip;
}

// ---- reading the files back ----------------------------------------------------------------------

struct Unit {
  std::vector<std::pair<KLVKey, Bytes>> elements;  // essence elements in file order
  Bytes systemPack;
  Bytes packageSet;
};

// Collects what the kit's random reader reports through its callbacks. Open fills the header
// fields and Read fills one Unit at a time. The object is both the owner of the reader and its
// handler, so it has to live in a shared_ptr and needs Close to be released.
class UnitReader : public GRVNDefaultHandler {
 public:
  explicit UnitReader(const fs::path& file)
      : reader_(createGRVNRandomReader(std::make_shared<std::ifstream>(file, std::ios::binary), 1)) {}

  // The handlers are set before readMetadata because the preface, the XML and the index segments
  // arrive as callbacks during the reads. The master metadata is built last, from the preface that
  // model() has stored by then. The caller passes the shared_ptr that owns this object, which the
  // reader then keeps.
  std::shared_ptr<GRVNMasterMetadata> Open(std::shared_ptr<UnitReader> self) {
    reader_->setMetadataHandler(self);
    reader_->setEssenceHandler(self);
    reader_->setSDTICPSystemHandler(self);
    reader_->setIndexHandler(self);
    reader_->readMetadata(-1);
    reader_->prepareEssence(0, 0);
    return createGRVNMasterMetadata(preface);
  }
  // Withdraws the handlers (the reader holds them, and they hold the reader).
  void Close() {
    reader_->setMetadataHandler(nullptr);
    reader_->setEssenceHandler(nullptr);
    reader_->setSDTICPSystemHandler(nullptr);
    reader_->setIndexHandler(nullptr);
  }
  Unit Read(std::int64_t unit) {
    // Clearing first means an element missing from this unit shows as empty instead of keeping the
    // bytes of the unit read before.
    current_ = Unit{};
    reader_->readEssence(0, unit);
    return current_;
  }
  // Content packages up to the end of the essence.
  std::int64_t Count() {
    std::int64_t n = 0;
    try {
      // Counts the units that read without a failure, starting at 0; the first assertion failure
      // ends the loop. A unit that cannot be read in the middle of a file therefore shortens the
      // count as well, which makes this a check of the content and not of the declared duration.
      for (;; ++n) reader_->readEssence(0, n);
    } catch (const util::assertion_failure&) {
    }
    return n;
  }

  void model(const std::shared_ptr<MetadataRoot>& root) override { preface = std::dynamic_pointer_cast<Preface>(root); }
  void xmlMetadata(const std::uint8_t* d, std::size_t n) override { xml.assign(reinterpret_cast<const char*>(d), n); }
  void indexSegment(const MXFIndexTableSegment& s) override { segments.push_back(s); }
  bool filter(const KLVKey&) override { return true; }
  void element(const KLVKey& k, const std::uint8_t* d, std::size_t n) override {
    current_.elements.emplace_back(k, Bytes(d, d + n));
  }
  void dataElement(const std::uint8_t* d, std::size_t n) override {
    // This callback brings no key, so a fixed one is filled in to keep the element in file order
    // with the others. Comparing keys says nothing about data elements for that reason; their
    // bytes have to be compared.
    current_.elements.emplace_back(grvn::makeGCEssenceElementKey(0x17, 0x01, 0x02, 0x01), Bytes(d, d + n));
  }
  // Byte 14 of the key tells the two system elements apart: 0x01 is the system pack with the time
  // stamp, and another value is stored as the package metadata set.
  void systemElement(const KLVKey& k, const std::uint8_t* d, std::size_t n) override {
    (k[14] == 0x01 ? current_.systemPack : current_.packageSet) = Bytes(d, d + n);
  }

  std::shared_ptr<Preface> preface;
  std::string xml;
  std::vector<MXFIndexTableSegment> segments;

 private:
  std::shared_ptr<GRVNRandomReader> reader_;
  Unit current_;
};

// Opens a file for the length of a scope. The reader and its handler hold each other, so without
// the Close in the destructor neither would be freed.
struct OpenedFile {
  std::shared_ptr<UnitReader> reader;
  std::shared_ptr<GRVNMasterMetadata> master;
  explicit OpenedFile(const fs::path& file) : reader(std::make_shared<UnitReader>(file)) {
    master = reader->Open(reader);
  }
  ~OpenedFile() { reader->Close(); }
  // A copy would share the reader, and the first of the two to be destroyed would withdraw the
  // handlers while the other still needs them.
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
};

// Bytes 1 to 4 of a unit's user time stamp (bytes 40 to 56 of the pack).
Bytes StampOf(const Unit& u) { return u.systemPack.size() >= 57 ? Bytes(u.systemPack.begin() + 40, u.systemPack.begin() + 45) : Bytes{}; }

// Builds the expected five stamp bytes: 0x81, then the BCD word from its lowest byte to its
// highest. A word of 0x01000404 gives 81 04 04 00 01.
Bytes Stamp24(std::uint32_t frames) {
  const std::uint32_t w = testsupport::Bcd24(frames);
  return {0x81, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w >> 16),
          static_cast<std::uint8_t>(w >> 24)};
}

// ---- running the node ------------------------------------------------------------------------------

struct TrimJob {
  // The clip and the property come before the node because members are destroyed in reverse order:
  // the node goes first, while the objects it was given pointers to still exist.
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
  CNodeTrim node;

  TrimJob(const fs::path& input, const fs::path& output, std::uint32_t first, std::uint32_t count,
          std::uint32_t clipFrames, corvel::ParamTrim param = {}) {
    clip.path = input.wstring();
    clip.durationFrames = clipFrames;
    property.clip = &clip;
    property.startFrame = first;
    property.frameCount = count;
    // The parameter has to sit in the any as a ParamTrim; a different type would leave the node at
    // its defaults. The any is a local, so the pointer is good for the call alone.
    const boost::any p = param;
    node.SetTrimParam(&p);
    node.SetOutputPath(output.wstring());
  }
  // Initialize and the frames [0, frames) (all of them by default); the
  // first non-zero result ends it.
  corvel::RESULT Run(std::int64_t frames = -1) {
    corvel::RESULT r = node.Initialize(&property);
    if (r != 0) return r;
    // A count of zero or more stops the job early: Run(1) processes frame 0 and leaves the output
    // unfinished. Finalize is left to the test, which can look at the node before it.
    const std::uint64_t n = frames < 0 ? property.frameCount : static_cast<std::uint64_t>(frames);
    for (std::uint64_t f = 0; f < n; ++f)
      if ((r = node.Process(&f)) != 0) return r;
    return 0;
  }
};

// googletest builds a new fixture for each test, so each one gets its own temporary directory and
// the file names may repeat between tests.
class Trim : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  fs::path Write(const std::string& name, const KitClip& clip) {
    const fs::path file = dir_ / name;
    testsupport::WriteKitMxf(file, clip);
    return file;
  }
};

// ---- camera RAW clips -----------------------------------------------------------------------------

TEST_F(Trim, RawRangeFromFrameHundred) {
  // Takes frames 100 to 123 out of 150. The new start is 86400 + 100 = 86500 frames, which at 24
  // per second is 3604 seconds and 4 frames, or 01:00:04:04.
  constexpr int kFrames = 150, kFirst = 100, kCount = 24;
  const KitClip source = RawClip(kFrames);
  const fs::path input = Write("A001C002.mxf", source);
  const fs::path output = dir_ / "A001C002_trim.mxf";
  // Created before the job so that messages from Initialize, Process and Finalize are all caught;
  // a normal trim is expected to log nothing.
  testsupport::LogCapture log;
  TrimJob job(input, output, kFirst, kCount, kFrames);
  ASSERT_EQ(job.Run(), 0);
  ASSERT_EQ(job.node.Finalize(), 0);
  EXPECT_TRUE(log.Messages().empty()) << log.Text();

  // Header metadata of the new file.
  OpenedFile out(output);
  EXPECT_EQ(out.master->getDuration(), kCount);
  EXPECT_EQ(out.master->getEditRate(), (MXFRational{24, 1}));
  EXPECT_EQ(out.master->getStartTimecode(), kStart + kFirst) << "01:00:04:04";
  EXPECT_EQ(out.master->getEssenceFormat(), 5u);
  EXPECT_NE(out.master->getMaterialPackageUID(), source.metadata->getMaterialPackageUID()) << "a new UMID for a part";
  EXPECT_EQ(out.reader->Count(), kCount);

  // Every edit unit: the source's keys and bytes, its time stamp and package metadata.
  OpenedFile in(input);
  // Unit i of the new file is held against unit 100 + i of the source. The element counts are
  // asserted first, since the loop below indexes both lists with the same e.
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const Unit a = out.reader->Read(i), b = in.reader->Read(kFirst + i);
    ASSERT_EQ(a.elements.size(), b.elements.size());
    for (std::size_t e = 0; e < a.elements.size(); ++e) {
      EXPECT_EQ(a.elements[e].first, b.elements[e].first) << "the source's element key";
      EXPECT_TRUE(a.elements[e].second == b.elements[e].second) << "element " << e;
    }
    // The stamp is checked against a computed value and not against the source's bytes, so an
    // error shared by both files would still be noticed.
    EXPECT_EQ(StampOf(a), Stamp24(kStart + kFirst + i));
    EXPECT_EQ(a.packageSet, b.packageSet);
  }
  // Pins the key itself; the loop above proves no more than that both files agree.
  EXPECT_EQ(out.reader->Read(0).elements.front().first, testsupport::kK90RawPictureKey);

  // Our readers take it for the source's kind of clip and read every frame.
  CMxfMeta meta;
  EXPECT_EQ(meta.ReadMeta(output.wstring(), 0), 5u);
  ASSERT_TRUE(meta.m_cameraMeta);
  // AncOf(100) wrote 200, so reading 200 back shows that the first unit carries the metadata of
  // source frame 100 and not of frame 0.
  EXPECT_EQ(meta.m_cameraMeta->getISOSensitivity(), 100 + kFirst) << "acquisition metadata per edit unit";
  // The smallest clip the RAW reader accepts: a path, a duration and a start frame, with no chunks
  // and no position table. Each "value, 0" return stores the answer and then yields the result
  // code 0. The constants of the test can be used in this local class because they are constexpr.
  class ReaderClip : public IK90ClipSource {
   public:
    std::wstring path;
    std::int32_t GetClipState(std::int32_t* s) override { return *s = 1, 0; }
    std::int32_t GetClipName(std::wstring* p) override { return *p = path, 0; }
    std::int32_t GetChunkList(std::vector<Chunk>* c) override { return c->clear(), 0; }
    const MxfPosInf* GetPosInf() override { return nullptr; }
    std::uint32_t GetDurationFrames() override { return kCount; }
    std::uint32_t GetStartFrame() override { return kStart + kFirst; }
  } readerClip;
  readerClip.path = output.wstring();
  CK90RawReader raw;
  ASSERT_TRUE(raw.OpenFileEx(&readerClip, 2));
  for (int i = 0; i < kCount; ++i) {
    // The audio item is declared first because the video item is constructed with its address and
    // must not outlive it.
    CK90BufItemA audio;
    CK90BufItemV video(&audio);
    ASSERT_TRUE(raw.ReadFrame(i, &video)) << i;
    ASSERT_EQ(video.m_size, 3000u);
    // The expected picture is generated again from the frame number and the seed, so this
    // comparison does not rest on the kit's own reader having read the source correctly.
    EXPECT_TRUE(Bytes(video.m_data, video.m_data + video.m_size) == testsupport::K90Picture(kFirst + i, kSeed)) << i;
    EXPECT_EQ(video.m_timecode, testsupport::Bcd24(kStart + kFirst + i));
    ASSERT_EQ(audio.m_channels, kChannels);
    EXPECT_TRUE(Bytes(audio.GetChannelData(1), audio.GetChannelData(1) + 600) == testsupport::K90Sound(kFirst + i, 1, kSeed));
  }

  // The sidecar.
  const fs::path sidecar = dir_ / "A001C002_trimM01.xml";
  EXPECT_EQ(job.node.SidecarPath(), sidecar.wstring());
  ASSERT_TRUE(fs::exists(sidecar));
  CNrtMeta nrt;
  EXPECT_TRUE(nrt.Read(corvel::METADATATYPE_NRT_XML, sidecar.wstring(), nullptr));
  // Tools that are not installed are skipped, so the test still runs on such a machine with fewer
  // checks.
  if (testsupport::HaveTool("xmllint")) {
    EXPECT_EQ(testsupport::XmllintErrors(sidecar), "");
  }
  const std::string xml = testsupport::ReadFile(sidecar);
  EXPECT_NE(xml.find("<Duration value=\"24\""), std::string::npos) << xml;

  // Independent readers.
  if (testsupport::HaveTool("ffprobe")) {
    const auto [rc, probe] = testsupport::Run(
        "ffprobe -v error -show_entries format_tags=timecode:stream=r_frame_rate,duration_ts -of default=nw=1 '" +
        output.string() + "'");
    EXPECT_EQ(rc, 0);
    EXPECT_NE(probe.find("TAG:timecode=01:00:04:04"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=24/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("duration_ts=24"), std::string::npos) << probe;
  }
  if (testsupport::HaveTool("mediainfo")) {
    const auto [rc, info] = testsupport::Run(
        "mediainfo --Inform='General;%Duration%|%FrameRate%|%Format_Settings%' '" + output.string() + "'");
    EXPECT_EQ(rc, 0);
    // The duration is in milliseconds: 24 frames at 24 per second last 1000.
    EXPECT_EQ(info, "1000|24.000|Closed / Complete\n");
    // The material and file package time code tracks, then the system item's.
    const auto [rc2, timecodes] =
        testsupport::Run("mediainfo --Inform='Other;%TimeCode_FirstFrame%,' '" + output.string() + "'");
    EXPECT_EQ(rc2, 0);
    EXPECT_EQ(timecodes, "01:00:04:04,01:00:04:04,,01:00:04:04,\n");
  }
}

// Trims frames 5 to 14 twice under different names and expects identical files, so no identifier
// may depend on the output name, the clock or a random number. The full range, by contrast with a
// part, keeps both package UMIDs of the source.
TEST_F(Trim, SameRangeTwiceGivesTheSameBytesWholeRangeKeepsTheUMIDs) {
  constexpr int kFrames = 30;
  const KitClip source = RawClip(kFrames);
  const fs::path input = Write("clip.mxf", source);
  std::vector<Bytes> files;
  for (int k = 0; k < 2; ++k) {
    const fs::path output = dir_ / ("part" + std::to_string(k) + ".mxf");
    TrimJob job(input, output, 5, 10, kFrames);
    ASSERT_EQ(job.Run(), 0);
    job.node.Finalize();
    files.push_back(readBytes(output));
  }
  EXPECT_TRUE(files[0] == files[1]) << "repeatable UMIDs and UIDs";

  const fs::path whole = dir_ / "whole.mxf";
  TrimJob job(input, whole, 0, kFrames, kFrames);
  ASSERT_EQ(job.Run(), 0);
  job.node.Finalize();
  OpenedFile out(whole);
  EXPECT_EQ(out.master->getMaterialPackageUID(), source.metadata->getMaterialPackageUID());
  EXPECT_EQ(out.master->getDuration(), kFrames);
  EXPECT_EQ(out.master->getStartTimecode(), kStart);
  // The file package UMID is read through a model built from the master metadata and the preface
  // the handler kept.
  GRVNDefaultMetadata model(*out.master, out.reader->preface);
  EXPECT_EQ(model.getFilePackageUID(), source.metadata->getFilePackageUID());
}

// The start time code at a new rate; libavutil's SMPTE 12M words for the
// stamps of a 50 frames per second rewrite.
TEST_F(Trim, FrameRateChangeAndTimeCodeRegeneration) {
  constexpr int kFrames = 20;
  const fs::path input = Write("ntsc.mxf", RawClip(kFrames, {24000, 1001}));
  struct Case {
    std::uint32_t frameMode, regen;
    MXFRational rate;
    std::int64_t start;
  };
  // 23.976 -> 24: both time code rates are 24/1, the count stays.
  for (const Case& c : {Case{0x40000018, 1, {24, 1}, kStart + 4}, Case{0x40000018, 2, {24, 1}, 0},
                        Case{0x40000032, 2, {50, 1}, 0}}) {
    SCOPED_TRACE(c.frameMode + c.regen);
    const fs::path output = dir_ / ("rate" + std::to_string(c.frameMode) + "_" + std::to_string(c.regen) + ".mxf");
    corvel::ParamTrim param;
    param.frame_mode = c.frameMode;
    param.regen_mode = c.regen;
    TrimJob job(input, output, 4, 8, kFrames, param);
    ASSERT_EQ(job.Run(), 0);
    job.node.Finalize();
    OpenedFile out(output);
    EXPECT_EQ(out.master->getEditRate(), c.rate);
    EXPECT_EQ(out.master->getStartTimecode(), c.start);
    for (int i = 0; i < 8; ++i) {
      const Bytes stamp = StampOf(out.reader->Read(i));
      ASSERT_EQ(stamp.size(), 5u);
      EXPECT_EQ(stamp[0], 0x81);
      // Above 30 frames per second a 12M frame number covers two frames and a flag marks the
      // second. At 50/1, i = 5 packs as frame 2 with the flag set, giving the bytes 02 00 00 80
      // after the leading 0x81. Stamp24 has no such pairing, so libavutil supplies these values.
      if (c.frameMode == 0x40000032) {
        // Frame i at 50/1 from 00:00:00:00.
        const std::uint32_t smpte = av_timecode_get_smpte(AVRational{50, 1}, 0, 0, 0, 0, i);
        EXPECT_EQ(Bytes(stamp.begin() + 1, stamp.end()),
                  (Bytes{static_cast<std::uint8_t>(smpte >> 24), static_cast<std::uint8_t>(smpte >> 16),
                         static_cast<std::uint8_t>(smpte >> 8), static_cast<std::uint8_t>(smpte)}))
            << i;
        EXPECT_EQ((stamp[4] & 0x80) != 0, i % 2 == 1) << "the field flag in the hours byte on odd frames";
      } else {
        EXPECT_EQ(stamp, Stamp24(static_cast<std::uint32_t>(c.start) + static_cast<std::uint32_t>(i)));
      }
    }
  }
}

// The regeneration in 64 bits: late in the day at 59.94 the product of the
// count and the rates passes 2^32.
TEST(TrimTimecode, RegenerationLateInTheDayAt5994) {
  testsupport::TempDir dir;
  KitClip clip = RawClip(4, {60000, 1001});
  clip.metadata->setDropFrame(true);
  // 5000000 x 1001 is 5005000000, already above 2^32 = 4294967296 before the other factors come
  // in.
  const std::int64_t late = 5000000;  // about 23:10 at 59.94 drop frame
  clip.metadata->setStartTimecode(late);
  clip.systemRecord = nullptr;        // no 12M stamps: the header's start stays
  const fs::path input = dir / "late.mxf";
  testsupport::WriteKitMxf(input, clip);
  auto source = std::make_shared<GRVNK90Source>(std::make_shared<std::ifstream>(input, std::ios::binary), 0, 4,
                                                0x4000003C, 1);
  // Prepare has to run before the metadata is read, since it is the call that works out the new
  // start and rate.
  source->Prepare();
  // 60000/1001 drop frame to 60/1: S x 1001 x 60 x 10 / 1 / 60000, rounded.
  const std::uint64_t expected = (static_cast<std::uint64_t>(late) * 1001 * 60 * 10 / 1 / 60000 + 5) / 10;
  // An odd result is raised by one so that the start falls on the first frame of a 12M frame pair;
  // 5005000 is even and stays.
  EXPECT_EQ(source->getMetadata()->getStartTimecode(), static_cast<std::int64_t>(expected + expected % 2));
  EXPECT_EQ(source->getMetadata()->getEditRate(), (MXFRational{60, 1}));
  EXPECT_FALSE(source->getMetadata()->isDropFrame());
  EXPECT_EQ(source->getMetadata()->getBitRate(), 0u) << "reset at a new rate";
}

// Compares the packing with libavutil's over whole and drop-frame rates. The low byte of each mode
// is the nominal rate beside it, such as 0x19 for 25 and 0x3C for 60, and the modes starting with
// 0x8 are the drop-frame ones.
TEST(TrimTimecode, TwelveMPackingAgainstLibav) {
  struct Case {
    std::uint32_t frameMode;
    AVRational rate;
    int drop;
  };
  for (const Case& c : {Case{0x40000019, {25, 1}, 0}, Case{0x8000001E, {30000, 1001}, 1},
                        Case{0x40000032, {50, 1}, 0}, Case{0x8000003C, {60000, 1001}, 1},
                        Case{0x4000003C, {60, 1}, 0}}) {
    // The frames sit around the places where counting changes. In 29.97 drop frame, 1799 is
    // 00:00:59;29, 1802 is 00:01:00;04 because two numbers are skipped at the minute, and 107891
    // is 00:59:59;29, the last frame of the first hour.
    for (std::uint32_t frame : {0u, 1u, 17u, 1799u, 1802u, 90001u, 107891u}) {
      const corvel::CTimecode tc(frame, static_cast<corvel::FRAMEMODE>(c.frameMode));
      const std::uint32_t bcd = tc.GetBCD();
      // libavutil takes plain integers, so each BCD byte is turned back first: 0x29 becomes 2 x 10
      // + 9 = 29.
      const auto binary = [](std::uint32_t b) { return static_cast<int>(((b >> 4) & 0xF) * 10 + (b & 0xF)); };
      const std::uint32_t smpte = av_timecode_get_smpte(c.rate, c.drop, binary(bcd >> 24 & 0xFF), binary(bcd >> 16 & 0xFF),
                                                        binary(bcd >> 8 & 0xFF), binary(bcd & 0xFF));
      const auto packed = GRVNK90Source::Pack12M(bcd, c.frameMode);
      EXPECT_EQ(packed, (std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(smpte >> 24), static_cast<std::uint8_t>(smpte >> 16),
                                                     static_cast<std::uint8_t>(smpte >> 8), static_cast<std::uint8_t>(smpte)}))
          << c.frameMode << " " << frame;
    }
  }
  // The top byte 0x30 claims hour 30, whose tens digit 3 cannot occur in a time of day; the packer
  // refuses it instead of masking it.
  EXPECT_EQ(failureOf([] { GRVNK90Source::Pack12M(0x30000000, 0x40000018); }), "valid timecode tens");
}

// ---- index kinds -----------------------------------------------------------------------------------

// A long-GOP index: GOPs of 6, each picture's key frame 0 to 5 back, the B
// pictures displayed one later.
TEST_F(Trim, LongGopIndexBacksToItsKeyFrameAndSetsTheOrigin) {
  constexpr int kFrames = 30;
  KitClip clip = RawClip(kFrames);
  // Sizes grow by 13 bytes per picture, from 1000 for the first to 1377 for the last. Unequal
  // units call for an index with an entry per unit, which is where the offsets below are kept, and
  // they make each picture distinct.
  clip.picture = [](int n) { return testsupport::PatternBytes(1000 + 13 * static_cast<std::size_t>(n), 500u + static_cast<std::uint32_t>(n)); };
  // For unit 8, 8 % 6 is 2, so its key frame is two back and its temporal offset is +1. Unit 9 has
  // 3 and -1, which makes 8 and 9 trade places in display order.
  clip.indexEntry = [](std::int64_t unit, MXFIndexEntry& e) {
    e.keyFrameOffset = static_cast<std::int8_t>(-(unit % 6));
    e.temporalOffset = static_cast<std::int8_t>(unit % 6 == 2 ? 1 : unit % 6 == 3 ? -1 : 0);
    e.flags = unit % 6 == 0 ? MXFIndexEntry::kRandomAccess : 0;
  };
  const fs::path input = Write("gop.mxf", clip);

  auto source = std::make_shared<GRVNK90Source>(std::make_shared<std::ifstream>(input, std::ios::binary), 8, 10, 0, 0);
  source->Prepare();
  // The answer depends on the kind of index: false for this one with its varying sizes, true in
  // the tests with no index and with a constant-size index.
  EXPECT_FALSE(source->pokeXml());
  // Frame 8 (temporal offset +1 to 9, whose key frame is 3 back) starts at 6.
  EXPECT_EQ(source->GetFirstPosition(), 6);
  // The origin is the distance from the first stored unit to the first wanted frame, 8 - 6 = 2. A
  // player needs it to decode from the key frame and start showing at frame 8.
  EXPECT_EQ(source->getMetadata()->getOrigin(), 2);
  // The last frame 17 shows 17 (offset 0): units 6 to 17.
  EXPECT_EQ(source->GetUnitsToCopy(), 12);

  const fs::path output = dir_ / "gop_part.mxf";
  TrimJob job(input, output, 8, 10, kFrames);
  ASSERT_EQ(job.Run(), 0);
  job.node.Finalize();
  OpenedFile out(output);
  EXPECT_EQ(out.master->getOrigin(), 2);
  EXPECT_EQ(out.master->getDuration(), 10);
  EXPECT_EQ(out.reader->Count(), 10) << "the graph's ten frames; the source's range holds two more";
  OpenedFile in(input);
  EXPECT_TRUE(out.reader->Read(0).elements.front().second == in.reader->Read(6).elements.front().second);

  // Broken indexes name what is wrong.
  struct Broken {
    std::function<void(std::int64_t, MXFIndexEntry&)> entry;
    const char* condition;
  };
  // Each case spoils unit 8 alone, the first frame of the range, so Prepare meets it at once. A
  // positive key frame offset would point forward; 127 and -128 are the ends of the signed byte
  // and come with the flag saying that the real offset did not fit.
  for (const Broken& b : {Broken{[](std::int64_t u, MXFIndexEntry& e) {
                                   if (u == 8) e.keyFrameOffset = 2;
                                 },
                                 "MPEG indexer zero or negative keyFrameOffset"},
                          Broken{[](std::int64_t u, MXFIndexEntry& e) {
                                   if (u == 8) {
                                     e.temporalOffset = 127;
                                     e.flags = MXFIndexEntry::kOffsetOutOfRange;
                                   }
                                 },
                                 "MPEG indexer temporalOffset in range"},
                          Broken{[](std::int64_t u, MXFIndexEntry& e) {
                                   if (u == 8) {
                                     e.keyFrameOffset = -128;
                                     e.flags = MXFIndexEntry::kOffsetOutOfRange;
                                   }
                                 },
                                 "MPEG indexer keyFrameOffset in range"}}) {
    // The copy keeps the varying picture sizes, so the broken clip still goes through the same
    // kind of index.
    KitClip broken = clip;
    broken.indexEntry = b.entry;
    const fs::path file = Write("broken.mxf", broken);
    auto s = std::make_shared<GRVNK90Source>(std::make_shared<std::ifstream>(file, std::ios::binary), 8, 10, 0, 0);
    EXPECT_EQ(failureOf([&] { s->Prepare(); }), b.condition);
  }
  // Frames 25 to 34 run past the 30 units of the clip, so the lookup finds no entry for the end of
  // the range.
  auto beyond = std::make_shared<GRVNK90Source>(std::make_shared<std::ifstream>(input, std::ios::binary), 25, 10, 0, 0);
  EXPECT_EQ(failureOf([&] { beyond->Prepare(); }), "MPEG indexer found edit unit in index");
}

TEST_F(Trim, ClipWithoutIndexCopiesExactlyTheFrameCount) {
  KitClip clip = RawClip(20);
  clip.noIndex = true;
  const fs::path input = Write("noindex.mxf", clip);
  auto source = std::make_shared<GRVNK90Source>(std::make_shared<std::ifstream>(input, std::ios::binary), 3, 7, 0, 0);
  source->Prepare();
  EXPECT_TRUE(source->pokeXml());
  // With no index there are no key frame offsets to follow, so the copy starts at the requested
  // frame itself, unlike the long-GOP case.
  EXPECT_EQ(source->GetFirstPosition(), 3);
  EXPECT_EQ(source->GetUnitsToCopy(), 7);
  int units = 0;
  while (source->nextEditUnit()) ++units;
  EXPECT_EQ(units, 7);
  EXPECT_FALSE(source->nextEditUnit()) << "an exhausted range stays exhausted";
}

// A constant-size index gives the data element's size (the next element's
// delta, or the edit unit's size, less the key and length), which the driver
// is asked to keep.
TEST_F(Trim, ConstantSizeIndexGivesTheAncDataSize) {
  const fs::path input = Write("cbe.mxf", RawClip(8));
  auto source = std::make_shared<GRVNK90Source>(std::make_shared<std::ifstream>(input, std::ios::binary), 2, 4, 0, 0);
  source->Prepare();
  EXPECT_TRUE(source->pokeXml());
  // Frame 2 is the first of the range, and the size has to match its encoded data element to the
  // byte, with key and length excluded.
  EXPECT_EQ(source->GetDriverConfiguration()->getANCDataSize(), AncOf(2).size());
  // System pack and package set (a zero key each), picture, two channels, data.
  const std::vector<KLVKey>& keys = source->RecordedElementKeys();
  // The order matters, since the keys are checked by position: 2 system elements + 1 picture + 2
  // channels + 1 data element = 6.
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0], KLVKey{});
  EXPECT_EQ(keys[1], KLVKey{});
  EXPECT_EQ(keys[2], testsupport::kK90RawPictureKey);
}

// The recording-codec essence: the XML poked into the header without an
// index, the index moved ahead of the essence with one.
TEST_F(Trim, RecordingCodecClipsTakeThePokerOrTheRewriters) {
  for (bool withIndex : {false, true}) {
    SCOPED_TRACE(withIndex);
    KitClip clip = testsupport::RecordingCodecClip(12, 2);
    clip.noIndex = !withIndex;
    // The acquisition metadata has to be in the essence for the ISOSensitivity check on the
    // embedded document further down to find it.
    clip.data = AncOf;
    const fs::path input = Write(withIndex ? "rc_vbe.mxf" : "rc_none.mxf", clip);
    const fs::path output = dir_ / (withIndex ? "rc_vbe_part.mxf" : "rc_none_part.mxf");
    corvel::ParamTrim param;
    param.frame_mode = 0x40000018;
    // Mode 2 restarts the time code at 0, which is why the stamps at the end are expected at 0 and
    // 5 although the range begins at frame 2.
    param.regen_mode = 2;
    TrimJob job(input, output, 2, 6, 12, param);
    ASSERT_EQ(job.Run(), 0);
    ASSERT_EQ(job.node.Finalize(), 0);

    const Bytes bytes = readBytes(output);
    // Zero can stand for "not found" in body and footer because the header partition is what
    // occupies offset 0.
    std::size_t pos = 0, body = 0, footer = 0;
    bool xmlInHeader = false, segmentAfterBody = false, previousWasBody = false;
    // Walks the output from one KLV to the next; h.end() is an absolute offset because pos is
    // passed to the parser as the base.
    while (pos < bytes.size()) {
      const auto h = grvn::parseKLVHeader(bytes.data() + pos, bytes.size() - pos, pos);
      // This has to come before previousWasBody is updated, as it asks whether the KLV just before
      // this one was a body partition pack. An index segment anywhere later does not count.
      if (previousWasBody) segmentAfterBody = h.key == grvn::kIndexTableSegmentKey;
      previousWasBody = grvn::isPartitionPackKey(h.key) && h.key[13] == 0x03;
      if (previousWasBody) body = pos;
      if (grvn::isPartitionPackKey(h.key) && h.key[13] == 0x04) footer = pos;
      // The document counts as part of the header when it comes before a body partition has been
      // seen.
      if (h.key == grvn::kNRTXMLMetadataKey && body == 0) xmlInHeader = true;
      pos = static_cast<std::size_t>(h.end());
    }
    ASSERT_NE(body, 0u);
    ASSERT_NE(footer, 0u);
    EXPECT_TRUE(xmlInHeader);
    // MXF stores integers with the high byte first, so the value is built by shifting: the bytes
    // 00 00 01 02 give 258.
    const auto be = [&](std::size_t at, int n) {
      std::uint64_t v = 0;
      for (int i = 0; i < n; ++i) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
      return v;
    };
    if (withIndex) {
      EXPECT_NE(be(body + grvn::kPartitionIndexByteCountOffset, 8), 0u) << "the body declares the room";
      EXPECT_TRUE(segmentAfterBody);
      // The index was moved ahead of the essence, so the footer must no longer claim one; a
      // leftover count or stream ID would send a reader looking for a segment that is not there.
      EXPECT_EQ(be(footer + grvn::kPartitionIndexByteCountOffset, 8), 0u);
      EXPECT_EQ(be(footer + grvn::kPartitionIndexSIDOffset, 4), 0u);
    }

    CMxfMeta meta;
    EXPECT_EQ(meta.ReadMeta(output.wstring(), 0), 10u) << "an AVC intra clip";
    // Asserted and not just expected, because the document is written out and searched below.
    ASSERT_FALSE(meta.m_nrtXml.empty());
    const fs::path embedded = dir_ / "embedded.xml";
    testsupport::WriteFile(embedded, meta.m_nrtXml);
    if (testsupport::HaveTool("xmllint")) {
      EXPECT_EQ(testsupport::XmllintErrors(embedded), "");
    }
    EXPECT_NE(meta.m_nrtXml.find("ISOSensitivity"), std::string::npos) << "the first frame's acquisition metadata";
    const MXFTimestamp modified = meta.m_metadata->getLastModifiedDate();
    EXPECT_GE(modified.year, 2024) << "a recording-codec rewrite is stamped now";
    // The first frame starts at 00:00:00:00: reading the first frame for the
    // document does not move the time code.
    OpenedFile out(output);
    EXPECT_EQ(StampOf(out.reader->Read(0)), Stamp24(0));
    EXPECT_EQ(StampOf(out.reader->Read(5)), Stamp24(5));
    EXPECT_TRUE(fs::exists(dir_ / (output.stem().string() + "M01.xml")));
  }
}

// ---- failures and the saved record ------------------------------------------------------------------

TEST_F(Trim, OutputNamingTheInputIsRefusedBeforeAnythingIsOpened) {
  const fs::path input = Write("self.mxf", RawClip(5));
  const Bytes before = readBytes(input);
  fs::create_directory(dir_ / "sub");
  fs::create_hard_link(input, dir_ / "link.mxf");
  // The first two outputs spell the input's path differently. The hard link has another name for
  // the same file, so comparing path text, even normalized, would not catch it; the file's
  // identity has to be compared.
  for (const fs::path& output : {dir_ / "sub" / ".." / "self.mxf", dir_ / "." / "self.mxf", dir_ / "link.mxf"}) {
    SCOPED_TRACE(output.string());
    testsupport::LogCapture log;
    TrimJob job(input, output, 0, 5, 5);
    EXPECT_EQ(job.node.Initialize(&job.property), rc::FAIL);
    EXPECT_TRUE(log.Has("[ERROR] <CNodeTrim::Initialize> <Cannot overwrite input file>")) << log.Text();
    std::vector<std::wstring> unfinished;
    job.node.GetUnfinishedOutput(&unfinished);
    // The refused output is the input itself, so it must not be listed as an unfinished file that
    // a caller might clear away.
    EXPECT_TRUE(unfinished.empty());
  }
  EXPECT_TRUE(readBytes(input) == before) << "the input is untouched";

  testsupport::LogCapture log;
  // Neither path exists here, so the same-file check has nothing to compare and reports a file
  // system error instead of a match.
  TrimJob missing(dir_ / "gone.mxf", dir_ / "also_gone.mxf", 0, 5, 5);
  EXPECT_EQ(missing.node.Initialize(&missing.property), rc::FAIL);
  EXPECT_TRUE(log.Has("<CNodeTrim::Initialize> <File system error>"));
  testsupport::LogCapture noClipLog;
  testsupport::FakeGraphProperty noClip;
  // The same node is initialized again after its failure, this time with a property that has no
  // clip.
  EXPECT_EQ(missing.node.Initialize(&noClip), rc::FAIL);
  EXPECT_TRUE(noClipLog.Has("[ERROR] <CNodeTrim::Initialize> <Cannot get Clip>")) << noClipLog.Text();
}

TEST_F(Trim, MissingOutputFolderFailsInitialize) {
  const fs::path input = Write("clip.mxf", RawClip(5));
  testsupport::LogCapture log;
  TrimJob job(input, dir_ / "no" / "such" / "out.mxf", 0, 5, 5);
  EXPECT_EQ(job.node.Initialize(&job.property), rc::FAIL);
  EXPECT_TRUE(log.Has("[ERROR] <CNoedTirm::Initialize> Exception assertion failure: writable stream")) << log.Text();
  // Finalize may be called after a failed Initialize and still reports success.
  EXPECT_EQ(job.node.Finalize(), 0);
}

// With a count of 1 the first Process call is also the last, so it has to do the work of both
// ends: set up the copy, write frame 7, close the file and write the sidecar.
TEST_F(Trim, OneFrameAttachesWritesAndFinishesInOneCall) {
  const fs::path input = Write("clip.mxf", RawClip(10));
  const fs::path output = dir_ / "one.mxf";
  TrimJob job(input, output, 7, 1, 10);
  int restores = 0;
  {
    std::int32_t key = 0;
    // Saving gives a key for the record, and the key travels to the node in nrt_slot. The second
    // SetTrimParam replaces the defaults passed by the constructor and must come before
    // Initialize.
    job.clip.SaveClipInfo(&key);
    corvel::ParamTrim param;
    param.nrt_slot = key;
    const boost::any p = param;
    job.node.SetTrimParam(&p);
  }
  ASSERT_EQ(job.node.Initialize(&job.property), 0);
  const std::uint64_t frame = 0;
  testsupport::LogCapture log;
  ASSERT_EQ(job.node.Process(&frame), 0);
  // Read before Finalize, which shows that Process itself took the record back.
  restores = job.clip.restoreCalls;
  EXPECT_EQ(restores, 1) << "the saved record is taken after the sidecar";
  EXPECT_TRUE(job.clip.savedRecords.empty());
  EXPECT_TRUE(fs::exists(dir_ / "oneM01.xml"));
  std::vector<std::wstring> unfinished;
  job.node.GetUnfinishedOutput(&unfinished);
  EXPECT_TRUE(unfinished.empty()) << "a finished file is not unfinished";
  EXPECT_EQ(job.node.Finalize(), 0);
  EXPECT_FALSE(log.Has("Pop an unnecessary NRTXMLData")) << "nothing left to pop, nothing said";
  OpenedFile out(output);
  EXPECT_EQ(out.master->getDuration(), 1);
  EXPECT_EQ(StampOf(out.reader->Read(0)), Stamp24(kStart + 7));
  EXPECT_EQ(out.reader->Count(), 1);
}

// A record is saved but its key is not given to the node. The default parameter names no slot, so
// the record must survive the whole job.
TEST_F(Trim, NoSlotTouchesNoRecord) {
  const fs::path input = Write("clip.mxf", RawClip(6));
  TrimJob job(input, dir_ / "out.mxf", 0, 3, 6);
  std::int32_t key = 0;
  job.clip.SaveClipInfo(&key);
  ASSERT_EQ(job.Run(), 0);
  EXPECT_EQ(job.node.Finalize(), 0);
  EXPECT_EQ(job.clip.restoreCalls, 0);
  EXPECT_EQ(job.clip.savedRecords.size(), 1u);
}

TEST_F(Trim, StoppedJobKeepsItsUnfinishedFileAndPopsTheRecord) {
  const fs::path input = Write("clip.mxf", RawClip(10));
  const fs::path output = dir_ / "stopped.mxf";
  corvel::ParamTrim param;
  TrimJob job(input, output, 0, 10, 10);
  std::int32_t key = 0;
  job.clip.SaveClipInfo(&key);
  param.nrt_slot = key;
  const boost::any p = param;
  job.node.SetTrimParam(&p);
  testsupport::LogCapture log;
  // Frame 0 of ten is written and no further Process call follows, so the node reaches Finalize
  // with an open job.
  ASSERT_EQ(job.Run(1), 0);  // cancelled after frame 0

  // The spine's query names the file, through the node and through a graph.
  std::vector<std::wstring> unfinished;
  testsupport::NodeGraph graph;
  graph.AddNode(&job.node);
  // The graph is expected to pass on just what its node reports, the one output path.
  graph.GetUnfinishedOutput(&unfinished);
  EXPECT_EQ(unfinished, std::vector<std::wstring>{output.wstring()});
  EXPECT_EQ(job.node.Finalize(), 0);
  EXPECT_TRUE(fs::exists(output)) << "the node deletes no file";
  EXPECT_GT(fs::file_size(output), 0u);
  // The sidecar belongs to a finished file, so a stopped job leaves none. In that case Finalize is
  // the one to take the saved record back.
  EXPECT_FALSE(fs::exists(dir_ / "stoppedM01.xml"));
  EXPECT_TRUE(log.Has("[INFO_] <CNodeTrim::Finalize> <Pop an unnecessary NRTXMLData>")) << log.Text();
  EXPECT_TRUE(job.clip.savedRecords.empty()) << "removed exactly once";
  EXPECT_EQ(job.clip.restoreCalls, 1);
}

TEST_F(Trim, ProcessFailureIsLoggedAndLeavesTheFile) {
  KitClip clip = RawClip(80);
  const fs::path input = Write("clip.mxf", clip);
  const fs::path output = dir_ / "cut.mxf";
  TrimJob job(input, output, 0, 80, 80);
  ASSERT_EQ(job.node.Initialize(&job.property), 0);
  // The clip loses its end while the job runs.
  fs::resize_file(input, fs::file_size(input) / 2);
  testsupport::LogCapture log;
  corvel::RESULT r = 0;
  // The loop ends at the first non-zero result, which keeps that code in r. With half of the input
  // gone, the failure comes at some frame before the 80th, and the test does not depend on which.
  for (std::uint64_t f = 0; f < 80 && r == 0; ++f) r = job.node.Process(&f);
  EXPECT_EQ(r, rc::FAIL);
  EXPECT_TRUE(log.Has("[ERROR] <CNoedTrim::Process> Exception assertion failure:")) << log.Text();
  std::vector<std::wstring> unfinished;
  job.node.GetUnfinishedOutput(&unfinished);
  // A failed job still lists its output, and Finalize leaves the partial file on disk for the
  // caller to deal with.
  EXPECT_EQ(unfinished.size(), 1u);
  job.node.Finalize();
  EXPECT_TRUE(fs::exists(output));
}

// A content package with more sound elements than the clip has channels:
// the extra ones are skipped (ASan watches the buffers).
TEST_F(Trim, ExtraElementsOfAPackageAreSkipped) {
  KitClip clip = RawClip(6);
  // Adds two more sound elements, of 900 and 64 bytes, to each package of a two-channel clip.
  clip.extraElements = [](int n) {
    return std::vector<std::pair<KLVKey, Bytes>>{
        {grvn::makeGCEssenceElementKey(0x16, 0x02, 0x03, 0x05), testsupport::PatternBytes(900, 77u + static_cast<std::uint32_t>(n))},
        {grvn::makeGCEssenceElementKey(0x16, 0x02, 0x03, 0x06), testsupport::PatternBytes(64, 3)}};
  };
  const fs::path input = Write("extra.mxf", clip);
  const fs::path output = dir_ / "extra_part.mxf";
  TrimJob job(input, output, 1, 4, 6);
  ASSERT_EQ(job.Run(), 0);
  job.node.Finalize();
  OpenedFile out(output), in(input);
  const Unit a = out.reader->Read(0), b = in.reader->Read(1);
  // The source package holds six elements and the trimmed one keeps four, so both extras are gone;
  // the two channels at positions 1 and 2 must still match byte for byte.
  ASSERT_EQ(a.elements.size(), 4u) << "picture, two channels, data";
  EXPECT_TRUE(a.elements[1].second == b.elements[1].second);
  EXPECT_TRUE(a.elements[2].second == b.elements[2].second);
}

TEST(TrimNode, OutputAndSidecarPathsAndParameters) {
  CNodeTrim node;
  // The path is only text here and no file is touched. The sidecar name takes the output's name
  // without its extension and appends M01.xml.
  node.SetOutputPath(L"/x/a/b/C0001.mxf");
  EXPECT_EQ(node.SidecarPath(), L"/x/a/b/C0001M01.xml");
  corvel::ParamTrim param;
  param.nrt_slot = 4;
  param.frame_mode = 0x40000032;
  param.regen_mode = 1;
  const boost::any p = param;
  node.SetTrimParam(&p);
  EXPECT_EQ(node.NrtSlot(), 4);
  // An any holding an int is not a ParamTrim, so the node ignores it, as it does a null pointer,
  // and the values set above remain.
  const boost::any other = 12;
  node.SetTrimParam(&other);
  node.SetTrimParam(nullptr);
  EXPECT_EQ(node.NrtSlot(), 4) << "a missing or mistyped parameter keeps the values";
  EXPECT_EQ(node.FrameMode(), 0x40000032u);
  EXPECT_EQ(node.RegenMode(), 1u);
}

}  // namespace
