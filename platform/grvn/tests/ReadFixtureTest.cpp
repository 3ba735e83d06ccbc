// The random reader on small OP1a files built from the encode primitives:
// header metadata model, master metadata, kit packets, essence by edit unit
// through the index and by walking the content packages.
#include "ReadTestSupport.h"
#include "KitTestHelpers.h"

#include "grvn/EssenceFormat.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/PartialReader.h"
#include "grvn/RandomReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace grvntest;
using namespace grvn;

namespace {

using grvntest::memoryStream;

// These tests build a small file in memory from a set of options, open it with the random reader
// and compare what the handlers received with the bytes the fixture kept. In open() a single
// RecordingHandler takes four handler roles, so the metadata root, index segments and essence
// elements end up in one object. readMetadata() delivers the root set, which is cast to Preface
// and handed to createGRVNMasterMetadata() for the value checks. readEssence() appends to the
// recorded elements, so a test that reads several units clears them in between. Out-of-range
// units, null metadata and a stream that failed to open must raise an assertion failure.
struct Opened {
  std::shared_ptr<GRVNRandomReader> reader;
  std::shared_ptr<RecordingHandler> handler;
};

Opened open(const Fixture& f) {
  Opened o{createGRVNRandomReader(memoryStream(f.bytes), 1), std::make_shared<RecordingHandler>()};
  o.reader->setMetadataHandler(o.handler);
  o.reader->setIndexHandler(o.handler);
  o.reader->setEssenceHandler(o.handler);
  o.reader->setGCStructureHandler(o.handler);
  return o;
}

// The start timecode goes with the drop-frame rate: one hour at 30 counts per second is 108000,
// less 2 dropped numbers in 54 of its 60 minutes, which gives 107892, or 01:00:00;00.
TEST(ReadFixture, HeaderModelAndMasterMetadata) {
  FixtureOptions opt;
  opt.sound = true;
  opt.editRate = {30000, 1001};
  opt.startTimecode = 107892;
  opt.dropFrame = true;
  const Fixture f = buildFixture(opt);
  auto o = open(f);
  // A partition number may be given instead, as the replay tests do; -1 leaves the choice of
  // partition to the reader.
  o.reader->readMetadata(-1);
  auto preface = std::dynamic_pointer_cast<Preface>(o.handler->root);
  ASSERT_TRUE(preface);
  ASSERT_TRUE(preface->contentStorage);
  ASSERT_EQ(preface->contentStorage->packages.size(), 2u);
  ASSERT_EQ(preface->identifications.size(), 1u);
  EXPECT_EQ(preface->identifications[0]->companyName, L"Quillmar");

  const auto m = createGRVNMasterMetadata(preface);
  EXPECT_EQ(m->getEditRate(), (MXFRational{30000, 1001}));
  EXPECT_EQ(m->getDuration(), opt.frames);
  EXPECT_EQ(m->getStartTimecode(), 107892);
  EXPECT_TRUE(m->isDropFrame());
  // Timecode counts in whole frames, so 30000/1001, about 29.97, is rounded up to 30.
  EXPECT_EQ(m->getRoundedTimecodeBase(), 30);
  EXPECT_EQ(m->getDisplaySize(), (GRVNSize{1920, 1080}));
  EXPECT_TRUE(m->isProgressive());
  EXPECT_EQ(m->getAspectRatio(), (MXFRational{16, 9}));
  EXPECT_EQ(m->getComponentDepth(), 10u);
  // Horizontal 2 and vertical 1 mean 4:2:2: chroma is halved across the line but kept on every
  // line.
  EXPECT_EQ(m->getSubsampling(), (GRVNSubsampling{2, 1}));
  EXPECT_EQ(m->getEssenceFormat(), 0x106u);  // AVC from the standard labels
  EXPECT_EQ(m->getProfileConstraint(), 0x10);  // AVC intra label
  EXPECT_EQ(m->getMaxGOP(), 1);
  EXPECT_EQ(m->getSourcePackageName(), L"file package A001C003");
  EXPECT_EQ(m->getMaterialPackageUID().kind, 0u);
  // A basic UMID has 32 bytes. The size is asserted first because the next check indexes byte 16,
  // the start of its second half.
  ASSERT_EQ(m->getMaterialPackageUID().bytes.size(), 32u);
  EXPECT_EQ(m->getMaterialPackageUID().bytes[16], 0x10);
  EXPECT_EQ(m->getCreationDate(), (MXFTimestamp{2024, 5, 17, 10, 3, 30, 0}));
  // One minute later than the creation date, so swapping the two getters would show.
  EXPECT_EQ(m->getLastModifiedDate(), (MXFTimestamp{2024, 5, 17, 10, 4, 30, 0}));
  EXPECT_EQ(m->getTransferCharacteristic()[13], 0x02);
  EXPECT_EQ(m->getColourPrimaries()[12], 0x03);
  EXPECT_EQ(m->getChannelCount(), 1u);
  EXPECT_EQ(m->getQuantizationBits(), 24u);
  EXPECT_EQ(m->getAudioSamplingRate(0), (MXFRational{48000, 1}));
  const AES3ChannelStatusData status = m->getFixedChannelStatusData(0);
  // The block has 24 bytes. Checking the first and the last shows that it arrived whole and not
  // shifted.
  EXPECT_EQ(status[0], 0x87);
  EXPECT_EQ(status[23], 23);
  // Channels count from 0 and the file has one, so channel 1 is already out of range and must
  // throw instead of returning an empty block.
  EXPECT_THROW(m->getFixedChannelStatusData(1), util::assertion_failure);
  EXPECT_EQ(m->getSoundElementCount(), 1u);
  EXPECT_EQ(m->getBodySID(), 1u);
  EXPECT_EQ(m->getIndexSID(), 2u);
  // No XML or LUTs were put into this file. The getters then return empty values and do not throw.
  EXPECT_TRUE(m->getNRTDescriptiveMetadata().empty());
  EXPECT_TRUE(m->getTavrinBNRTLutData().empty());
}

TEST(ReadFixture, KitPacketsAndDarkItemsSurvive) {
  FixtureOptions opt;
  opt.nrtXML = "<?xml version=\"1.0\"?><NonRealTimeMeta xmlns=\"urn:schemas-tervalo:nonRealTimeMeta\"/>";
  MXFDataStream lut1(300), lut2 = {1, 2, 3};
  // The cast wraps modulo 256, for example i = 52 gives 260, stored as 4. Neighbouring bytes
  // differ, so a shifted or shortened copy would not compare equal.
  for (std::size_t i = 0; i < lut1.size(); ++i) lut1[i] = static_cast<std::uint8_t>(i * 5);
  opt.luts = {lut1, lut2};
  const std::vector<std::uint8_t> darkBytes = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
  const KLVKey darkLabel = makeKey(6, 0xE, 0x2B, 0x34, 1, 1, 1, 0xC, 0xE, 0x47, 0x52, 0x56, 0x4E, 0x7F, 1, 0);
  // Four extra items go into the descriptor. The first has a label that the master metadata
  // getters checked here do not use; the other three feed getEssenceFormat(), getProfileAndLevel()
  // and isMPEG4StudioProfile().
  opt.darkDescriptorItems = {{darkLabel, darkBytes},
                             {kEssenceFormatItemLabel, {0x00, 0x00, 0x02, 0x0A}},
                             {kProfileAndLevelItemLabel, {0x05, 0x01}},
                             {kEssenceFlagsItemLabel, {kEssenceFlagMPEG4StudioProfile}}};
  const Fixture f = buildFixture(opt);
  auto o = open(f);
  o.reader->readMetadata(-1);
  EXPECT_EQ(o.handler->xml, opt.nrtXML);
  auto preface = std::dynamic_pointer_cast<Preface>(o.handler->root);
  ASSERT_TRUE(preface);
  const auto m = createGRVNMasterMetadata(preface);
  EXPECT_EQ(m->getNRTDescriptiveMetadata(), opt.nrtXML);
  // The comparison covers the number of LUTs, their order and where one ends and the next begins.
  EXPECT_EQ(m->getTavrinBNRTLutData(), (std::vector<MXFDataStream>{lut1, lut2}));
  // The item bytes 00 00 02 0A are read big-endian as 0x20A. Here the explicit item decides the
  // format, where the previous test gets it from the standard labels.
  EXPECT_EQ(m->getEssenceFormat(), 0x20Au);
  EXPECT_EQ(m->getProfileAndLevel(), 0x501);
  EXPECT_TRUE(m->isMPEG4StudioProfile());

  // The descriptor is looked up by type among the preface's other sets. The loop stops at the
  // first match; without one the pointer ends up null and the assertion below stops the test
  // before it is used.
  std::shared_ptr<CDCIEssenceDescriptor> cdci;
  for (const auto& s : preface->otherSets)
    if ((cdci = std::dynamic_pointer_cast<CDCIEssenceDescriptor>(s))) break;
  ASSERT_TRUE(cdci);
  ASSERT_TRUE(cdci->hasDarkProperty(darkLabel));
  // The value holds a zero byte in the middle, so handling it as a terminated string would cut it
  // short.
  EXPECT_EQ(cdci->getDarkProperty(darkLabel), darkBytes);
  // Interpreted items are not dark, and every item keeps its exact bytes.
  EXPECT_FALSE(cdci->findItem(0x3301) == nullptr);
  // The raw item is the depth 10 as a four-byte big-endian number, kept beside the interpreted
  // value.
  EXPECT_EQ(cdci->findItem(0x3301)->value, (std::vector<std::uint8_t>{0, 0, 0, 10}));
  // The count equals the four items added above. The three that the master metadata interprets are
  // still dark to the descriptor itself, while 0x3301 is not counted.
  EXPECT_EQ(cdci->getDarkPropertyCount(), 4u);
}

TEST(ReadFixture, EveryEditUnitThroughTheIndexAndByWalking) {
  FixtureOptions opt;
  opt.sound = true;
  opt.data = true;
  opt.frames = 6;
  opt.kag = 512;
  // The four combinations cover an index found with and without a random index pack, and files
  // where the packages have to be walked.
  for (bool index : {true, false}) {
    for (bool rip : {true, false}) {
      opt.index = index;
      opt.rip = rip;
      const Fixture f = buildFixture(opt);
      auto o = open(f);
      o.reader->readMetadata(-1);
      o.reader->prepareEssence(0, 0);
      // prepareEssence() passes the index segments to the index handler. A file without an index
      // gives no segment and is not an error.
      EXPECT_EQ(o.handler->segments.size(), index ? 1u : 0u);
      // Out of order on purpose: the index or the walk cache must cope.
      for (int n : {3, 0, 5, 1, 2, 4}) {
        // The handler keeps adding elements, so without this the second unit would make the count
        // 6 instead of 3.
        o.handler->elements.clear();
        o.reader->readEssence(0, n);
        ASSERT_EQ(o.handler->elements.size(), 3u) << "index " << index << " rip " << rip << " unit " << n;
        EXPECT_EQ(o.handler->elements[0].key, kPictureElementKey);
        EXPECT_EQ(o.handler->elements[0].value, f.pictures[n]);
        EXPECT_EQ(o.handler->elements[1].value, f.sounds[n]);
        EXPECT_TRUE(o.handler->elements[2].data);
        EXPECT_EQ(o.handler->elements[2].value, f.data[n]);
      }
      // Six frames are numbered 0 to 5, so 6 is the first number past the end. Both bad numbers
      // throw and are not clamped to a valid unit.
      EXPECT_THROW(o.reader->readEssence(0, 6), util::assertion_failure);
      EXPECT_THROW(o.reader->readEssence(0, -1), util::assertion_failure);
      // Checked after the two failed reads, so these must not leave a package started but not
      // ended either.
      EXPECT_EQ(o.handler->packagesStarted, o.handler->packagesEnded);
    }
  }
}

// A data-only filter, as the header-metadata reader registers it: the
// picture and sound elements are skipped, not read.
struct DataOnly : RecordingHandler {
  bool filter(const KLVKey& key) override {
    pending = key;
    return key[12] == 0x07 || key[12] == 0x17;
  }
};

TEST(ReadFixture, FilterDecidesWhatIsRead) {
  FixtureOptions opt;
  opt.sound = true;
  opt.data = true;
  const Fixture f = buildFixture(opt);
  auto reader = createGRVNRandomReader(memoryStream(f.bytes), 1);
  auto h = std::make_shared<DataOnly>();
  reader->setEssenceHandler(h);
  // There is no readMetadata() before this: essence can be read without the header metadata having
  // been delivered.
  reader->prepareEssence(0, 0);
  reader->readEssence(0, 2);
  ASSERT_EQ(h->elements.size(), 1u);
  EXPECT_TRUE(h->elements[0].data);
  EXPECT_EQ(h->elements[0].value, f.data[2]);
}

// Elements read into the handler's own buffer.
struct BufferHandler : GRVNDefaultHandler {
  // The reader writes through the pointer returned by elementBuffer(), so the storage belongs to
  // the handler and outlives the read. Another accepted element would overwrite it.
  std::vector<std::uint8_t> storage;
  std::uint64_t ended = 0;
  bool filter(const KLVKey& key) override { return key[12] == 0x15; }
  std::uint8_t* elementBuffer(const KLVKey&, std::uint64_t length) override {
    storage.assign(static_cast<std::size_t>(length), 0);
    return storage.data();
  }
  // Once elementBuffer() has supplied the memory, the value is already in place. A call here would
  // be a second delivery, so it fails the test.
  void element(const KLVKey&, const std::uint8_t*, std::size_t) override { ADD_FAILURE() << "value delivered twice"; }
  void endElement(const KLVKey&, std::uint64_t length) override { ended = length; }
};

TEST(ReadFixture, ElementsGoIntoTheHandlersBuffer) {
  const Fixture f = buildFixture(FixtureOptions{});
  auto reader = createGRVNRandomReader(memoryStream(f.bytes), 1);
  auto h = std::make_shared<BufferHandler>();
  reader->setEssenceHandler(h);
  reader->readEssence(0, 3);
  EXPECT_EQ(h->storage, f.pictures[3]);
  EXPECT_EQ(h->ended, f.pictures[3].size());
}

TEST(ReadFixture, ReadsThroughTheFileDevice) {
  testsupport::TempDir dir;
  const Fixture f = buildFixture(FixtureOptions{});
  writeBytes(dir / "clip.mxf", f.bytes);
  auto stream = openFile(dir / "clip.mxf");
  ASSERT_TRUE(stream->good());
  auto reader = createGRVNRandomReader(stream, 1);
  auto h = std::make_shared<RecordingHandler>();
  reader->setMetadataHandler(h);
  reader->setEssenceHandler(h);
  reader->readMetadata(-1);
  EXPECT_TRUE(std::dynamic_pointer_cast<Preface>(h->root));
  reader->readEssence(0, 1);
  ASSERT_EQ(h->elements.size(), 1u);
  EXPECT_EQ(h->elements[0].value, f.pictures[1]);

  auto missing = openFile(dir / "absent.mxf");
  // A file that cannot be opened yields a stream in the failed state, not an exception; creating a
  // reader on it is what throws.
  EXPECT_TRUE(missing->fail());
  EXPECT_THROW(createGRVNRandomReader(missing, 1), util::assertion_failure);
}

TEST(ReadFixture, RunInBeforeTheHeaderPartition) {
  Fixture f = buildFixture(FixtureOptions{});
  std::vector<std::uint8_t> runIn(1000, 0x5A);
  // The offsets stored in the file are not adjusted, so they now count from byte 1000. The reader
  // has to add the run-in length to each one it follows.
  f.bytes.insert(f.bytes.begin(), runIn.begin(), runIn.end());
  auto o = open(f);
  o.reader->readMetadata(-1);
  EXPECT_TRUE(std::dynamic_pointer_cast<Preface>(o.handler->root));
  o.reader->prepareEssence(0, 0);
  ASSERT_EQ(o.handler->segments.size(), 1u);  // found through the RIP, offsets after the run-in
  o.reader->readEssence(0, 2);
  EXPECT_EQ(o.handler->elements.at(0).value, f.pictures[2]);

  struct RunIn : MXFStructureHandler {
    std::uint64_t length = 0;
    void runIn(std::uint64_t n) override { length = n; }
  };
  auto partial = createGRVNPartialReader(memoryStream(f.bytes));
  auto h = std::make_shared<RunIn>();
  partial->setStructureHandler(h);
  partial->partialRead();
  EXPECT_EQ(h->length, 1000u);
}

TEST(ReadFixture, MasterMetadataNeedsAPrefaceAndAMaterialPackage) {
  EXPECT_THROW(createGRVNMasterMetadata(nullptr), util::assertion_failure);
  // A preface made from its key alone has no packages attached, so there is no material package to
  // describe.
  auto bare = std::make_shared<Preface>(kPrefaceKey);
  EXPECT_THROW(createGRVNMasterMetadata(bare), util::assertion_failure);
}

}  // namespace

namespace {

// An element over 16 MiB is written with an 8-byte BER length; the reader
// takes it whole, and so does ffprobe.
TEST(ReadFixture, EighteenMebibyteElement) {
  FixtureOptions opt;
  opt.frames = 2;
  // 18 << 20 is 18874368 bytes, more than the 16777215 that a three-byte length can express. The
  // 1000-byte picture after it shows that the next unit is still found.
  opt.pictureSizes = {18u << 20, 1000};
  const Fixture f = buildFixture(opt);
  testsupport::TempDir dir;
  writeBytes(dir / "big.mxf", f.bytes);
  auto reader = createGRVNRandomReader(openFile(dir / "big.mxf"), 1);
  auto h = std::make_shared<RecordingHandler>();
  reader->setEssenceHandler(h);
  reader->readEssence(0, 0);
  ASSERT_EQ(h->elements.size(), 1u);
  EXPECT_EQ(h->elements[0].value, f.pictures[0]);
  h->elements.clear();
  reader->readEssence(0, 1);
  EXPECT_EQ(h->elements.at(0).value, f.pictures[1]);

  // The skip comes after the reader checks, so those still run where the tool is missing.
  if (!testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
  const auto packets = ffprobe(dir / "big.mxf", "-show_packets -show_entries packet=size");
  std::vector<std::string> sizes;
  for (const auto& [key, p] : packets.get_child("packets")) {
    (void)key;
    sizes.push_back(p.get<std::string>("size"));
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{std::to_string(18u << 20), "1000"}));
}

}  // namespace
