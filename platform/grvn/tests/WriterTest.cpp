// The writer side of the kit: files the driver and writer make are opened by
// ffprobe, ffmpeg and mediainfo, and the kit's reader reads back every set,
// essence element, ANC packet, LUT stream and dark property.
#include "grvn/AcquisitionMetadataModel.h"
#include "KitTestHelpers.h"
#include "grvn/AncPackets.h"
#include "grvn/Driver.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/KLV.h"
#include "grvn/KLVWriter.h"
#include "grvn/MasterMetadata.h"
#include "grvn/NrtCoder.h"
#include "grvn/RandomReader.h"
#include "grvn/Writer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using grvntest::failureOf;

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Standard error is not captured unless the command adds 2>&1. For a pipeline the status is that
// of its last command, which is why the tests that pipe into grep compare the text instead. A pipe
// that cannot be opened gives -1 and no text.
std::pair<int, std::string> run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) output += buf;
  return {pclose(pipe), output};
}

Bytes readBytes(const fs::path& p) {
  const std::string s = testsupport::ReadFile(p);
  return Bytes(s.begin(), s.end());
}

// --- a source the tests fill frame by frame ---------------------------------------------

class FixtureSource : public GRVNSource {
 public:
  // The driver and the test share this object, so a test can read back values it did not set, such
  // as the package UID or the creation date, and compare them with the file.
  std::shared_ptr<GRVNDefaultMetadata> metadata = std::make_shared<GRVNDefaultMetadata>();
  std::shared_ptr<GRVNDefaultBuffer> picture = std::make_shared<GRVNDefaultBuffer>();
  std::shared_ptr<GRVNDefaultBuffer> data = std::make_shared<GRVNDefaultBuffer>();
  // One buffer per channel, kept in step with the metadata by setChannels. It starts empty, so a
  // source without that call offers no sound.
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> sounds;
  // When false, the driver gets a null picture buffer, which makes a file of sound alone.
  bool withPicture = true;
  bool withData = false;
  bool systemItem = false;
  // Asks the driver to leave room for the XML instead of writing it; the poke filter test fills
  // that room.
  bool poke = false;
  // Assigning a shorter list sets the remaining bytes to zero, so a test gives just the leading
  // time code bytes.
  std::array<std::uint8_t, 17> record{};
  // Null unless a test sets it; only the test that compares two whole files supplies its own
  // source.
  std::shared_ptr<MXFUIDGenerator> uids;
  GRVNPackageMetadata packageMetadata;
  // hasPackageKLVMetadata is derived from this list, so filling it is enough to switch the extra
  // items on.
  GRVNPackageMetadata packageKLV;

  // Changes the stated channel count and the buffers together. The buffers are new ones, so
  // content assigned before the call is lost.
  void setChannels(std::uint32_t n) {
    metadata->setChannelCount(n);
    sounds.clear();
    for (std::uint32_t i = 0; i < n; ++i) sounds.push_back(std::make_shared<GRVNDefaultBuffer>());
  }

  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return metadata; }
  std::shared_ptr<MXFUIDGenerator> getUIDGenerator() override { return uids; }
  bool pokeXml() override { return poke; }
  bool hasSystemItem() override { return systemItem; }
  // The source has no end of its own: the number of units comes from the loop in writeFile.
  bool nextEditUnit() override { return true; }
  std::array<std::uint8_t, 17> getSystemRecord() override { return record; }
  GRVNPackageMetadata getPackageMetadata() override { return packageMetadata; }
  bool hasPackageKLVMetadata() override { return !packageKLV.empty(); }
  GRVNPackageMetadata getPackageKLVMetadata() override { return packageKLV; }
  std::shared_ptr<GRVNSourceBuffer> getPictureBuffer() override { return withPicture ? picture : nullptr; }
  std::shared_ptr<GRVNSourceBuffer> getSoundBuffer(std::uint32_t c) override {
    // A channel past the last one gives null instead of reading beyond the vector.
    return c < sounds.size() ? sounds[c] : nullptr;
  }
  std::shared_ptr<GRVNSourceBuffer> getDataBuffer() override { return withData ? data : nullptr; }
};

// The defaults stand for a plain finished file: a null configuration is accepted by the driver,
// and an empty chain attaches the writer directly.
struct WriteOptions {
  std::shared_ptr<GRVNDriverConfiguration> configuration;
  // Receives the innermost writer and the stream it writes to, and returns the writer the driver
  // shall see. A filter that seeks needs that same stream.
  std::function<std::shared_ptr<GRVNWriter>(std::shared_ptr<GRVNWriter>, std::shared_ptr<std::ostream>)> chain;
  bool finish = true;
};

// Writes frames edit units; fill(i) sets the buffers of unit i. Returns the
// writer position after each unit.
std::vector<std::uint64_t> writeFile(const fs::path& path, const std::shared_ptr<FixtureSource>& source, int frames,
                                     const std::function<void(int)>& fill, const WriteOptions& options = {}) {
  auto stream = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  std::shared_ptr<GRVNWriter> writer = createGRVNWriter(stream);
  // The chain must be complete before the driver gets its writer, because attaching another one
  // after the first edit unit is refused.
  if (options.chain) writer = options.chain(writer, stream);
  auto driver = createGRVNDriver(source, options.configuration);
  driver->attachWriter(writer);
  std::vector<std::uint64_t> ends;
  for (int i = 0; i < frames; ++i) {
    // The buffers must hold unit i before writeEditUnit asks the source for them.
    fill(i);
    if (source->nextEditUnit()) driver->writeEditUnit();
    // Taken after each unit, so ends[i] - ends[i - 1] is the size of unit i. The test of an
    // interrupted recording cuts the file with these positions.
    ends.push_back(writer->tell());
  }
  if (options.finish) driver->finishFile();
  driver.reset();  // an unfinished file is settled while its stream is open
  // Closing flushes the stream, so the tests that open the path next see the whole file.
  stream->close();
  return ends;
}

// --- reading back with the kit's reader -----------------------------------------------------

class Capture : public GRVNDefaultHandler {
 public:
  // One object takes the metadata, essence, system and index roles. The root and the index
  // segments stay for its lifetime; the other lists are emptied before each edit unit.
  std::shared_ptr<MetadataRoot> root;
  std::vector<std::pair<KLVKey, Bytes>> elements;
  std::vector<Bytes> dataElements;
  std::vector<std::pair<KLVKey, Bytes>> systemElements;
  std::vector<MXFIndexTableSegment> segments;

  void model(const std::shared_ptr<MetadataRoot>& r) override { root = r; }
  // Accepting the key is what makes the reader deliver the element.
  bool filter(const KLVKey&) override { return true; }
  void element(const KLVKey& key, const std::uint8_t* data, std::size_t length) override {
    elements.emplace_back(key, Bytes(data, data + length));
  }
  // Data elements have a list of their own, so positions in elements count pictures and sounds
  // only.
  void dataElement(const std::uint8_t* data, std::size_t length) override { dataElements.emplace_back(data, data + length); }
  void systemElement(const KLVKey& key, const std::uint8_t* data, std::size_t length) override {
    systemElements.emplace_back(key, Bytes(data, data + length));
  }
  void indexSegment(const MXFIndexTableSegment& s) override { segments.push_back(s); }
  // Leaves the root and the segments alone: they are gathered while the file is opened and do not
  // come again with each unit.
  void clearEssence() {
    elements.clear();
    dataElements.clear();
    systemElements.clear();
  }
};

struct OpenFile {
  std::shared_ptr<GRVNRandomReader> reader;
  std::shared_ptr<Capture> capture = std::make_shared<Capture>();
  std::shared_ptr<Preface> preface;
  std::shared_ptr<GRVNMasterMetadata> master;

  // Opens a file to the point where edit units can be read. The handlers go in first because the
  // metadata reaches the test only through them; the preface and master metadata are then built
  // from the captured root. Index segments are in the capture once this returns, and the index
  // tests use them without reading a unit.
  explicit OpenFile(const fs::path& path) {
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    reader = createGRVNRandomReader(in, 1);
    reader->setMetadataHandler(capture);
    reader->setEssenceHandler(capture);
    reader->setSDTICPSystemHandler(capture);
    reader->setIndexHandler(capture);
    reader->readMetadata(-1);
    preface = std::dynamic_pointer_cast<Preface>(capture->root);
    master = createGRVNMasterMetadata(preface);
    reader->prepareEssence(0, 0);
  }
  // Clears first, so the capture holds this unit alone and element counts can be checked exactly.
  void read(std::int64_t unit) {
    capture->clearEssence();
    reader->readEssence(0, unit);
  }
};

// --- fixtures ---------------------------------------------------------------------------------

// H.264 intra frames of 320x240 from the ffmpeg command line, split at their
// access unit delimiters.
std::vector<Bytes> h264Frames(const fs::path& dir, int count) {
  const fs::path out = dir / "frames.h264";
  // A keyframe interval of 1 with repeated headers makes every access unit decodable by itself,
  // and the aud switch puts a delimiter in front of each, which the split below depends on.
  const auto [rc, log] =
      run("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v " + std::to_string(count) +
          " -pix_fmt yuv420p -c:v libx264 -x264-params keyint=1:repeat-headers=1:aud=1 -f h264 '" + out.string() +
          "' 2>&1");
  // A fatal assertion is not possible in a function that returns a value. The failure is recorded
  // here, and the callers stop when the number of frames is wrong.
  if (rc != 0) ADD_FAILURE() << log;
  const Bytes all = readBytes(out);
  std::vector<std::size_t> starts;
  // Looks for the start code 00 00 00 01 followed by a NAL unit of type 9, the access unit
  // delimiter; the type is in the low five bits. The bound i + 4 keeps the fifth byte inside the
  // buffer.
  for (std::size_t i = 0; i + 4 < all.size(); ++i)
    if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 0 && all[i + 3] == 1 && (all[i + 4] & 0x1F) == 9)
      starts.push_back(i);
  std::vector<Bytes> frames;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // A frame runs to the next delimiter, and the last one to the end of the file, so no byte
    // after the first delimiter is dropped.
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : all.size();
    frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(starts[k]), all.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return frames;
}

// The ANC data element of a frame: a camera unit set with the frame's ISO, a
// lens unit set and a camera posture set, coded and cut into packets.
Bytes ancElement(std::uint16_t iso) {
  // Tests call this function a second time to get the expected bytes, so the result must depend on
  // iso alone. The camera set is therefore given a fixed instance UID.
  auto camera = CameraUnitMetadata::create();
  camera->setInstanceUID(InstanceUID{});
  camera->setISOSensitivity(iso);
  camera->setWhiteBalance(5600);
  camera->setCameraAttributes("K90 body");
  auto lens = LensUnitMetadata::create();
  // 2500 times 10 to the power of -3 is 2.5, which mediainfo prints as 2.500 m.
  lens->setFocusPositionFromImagePlane(Decimal16{2500, -3});
  lens->setLensAttributes("Lens 50mm");
  auto posture = UserDefinedAcquisitionMetadata::create();
  posture->setUDAMSetIdentifier(KLVKey(std::array<std::uint8_t, 16>{0x85, 0x10, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C,
                                                                    0x51, 0x5E, 0x1A, 0x19, 0x33, 0xF9, 0x11, 0xE0}));
  // A tag that is expected to come back as the same four bytes, without the model knowing it by
  // name.
  posture->setDarkProperty(grvn::darkPropertyKeyForTag(0x8414), {0xFF, 0xF9, 0xD8, 0xF0});
  // The sets are coded, cut into ANC packets and written as one array. The reading test undoes the
  // steps in reverse: array, payload, sets.
  std::vector<Bytes> coded;
  createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, {camera, lens, posture});
  grvn::AncPacketList packets;
  grvn::packAcquisitionSets(packets, coded, 11, 1, 4, 4);
  Bytes element;
  grvn::writeAncPacketArray(element, packets, true);
  return element;
}

// Each value is i * 7 + channel * 31 + frame modulo 256, so channel 1 of frame 2 starts with 33.
// Swapped channels or neighbouring frames then fail the comparison. The size is 1920 samples of 3
// bytes, one frame at 25 per second.
Bytes pcmFrame(std::uint32_t channel, int frame) {
  Bytes b(1920 * 3);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + channel * 31 + frame);
  return b;
}

const std::string kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta xmlns=\"urn:schemas-tervalo:nonRealTimeMeta\"/>\n";

void setupAvc(FixtureSource& s) {
  auto& m = *s.metadata;
  m.setEssenceFormat(0x106);
  m.setEditRate({25, 1});
  m.setDisplaySize({320, 240});
  m.setAspectRatio({4, 3});
  m.setComponentDepth(8);
  m.setSubsampling({2, 2});
  m.setProfileAndLevel(0x640D);
  m.setProfileConstraint(0x10);
  m.setBitRate(5000000);
  // 90000 frames at 25 per second are 3600 seconds, the 01:00:00:00 that mediainfo reports.
  m.setStartTimecode(90000);
  m.setSourcePackageName(L"A001C002_240101AB");
  m.setTransferCharacteristic(KLVKey(std::array<std::uint8_t, 16>{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04,
                                                                  0x01, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00}));
  m.setNRTDescriptiveMetadata(kXml);
  m.setTavrinBNRTLutData({MXFDataStream{1, 2, 3, 4, 250, 251}});
  // The metadata announces the ANC data and the withData flag below makes the source deliver it;
  // the two are set together.
  m.setANCData(true);
  s.withData = true;
  s.systemItem = true;
  s.setChannels(2);
}

bool toolsPresent() {
  return testsupport::HaveTool("ffprobe") && testsupport::HaveTool("ffmpeg") && testsupport::HaveTool("mediainfo");
}

// ---------------------------------------------------------------------------------------------

TEST(WriterFile, H264FileOpensInFfprobeAndMediainfoAndReadsBack) {
  if (!toolsPresent()) GTEST_SKIP() << "ffmpeg, ffprobe or mediainfo not installed";
  testsupport::TempDir dir;
  const int frames = 12;
  const std::vector<Bytes> pictures = h264Frames(dir.path(), frames);
  // The fill callback indexes pictures by edit unit, so a wrong frame count must end the test
  // here.
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(frames));

  auto source = std::make_shared<FixtureSource>();
  setupAvc(*source);
  source->metadata->setDuration(frames);
  // The same package UID is expected again in the second system element, ahead of the item given
  // through packageKLV.
  source->packageMetadata = createGRVNPackageMetadata(source->metadata->getMaterialPackageUID(), {});
  source->packageKLV = {{0x89, Bytes{'t', 'a', 'k', 'e'}}};
  const fs::path file = dir / "clip.mxf";
  writeFile(file, source, frames, [&](int i) {
    source->picture->assign(pictures[i].data(), pictures[i].data() + pictures[i].size());
    for (std::uint32_t c = 0; c < 2; ++c) {
      const Bytes pcm = pcmFrame(c, i);
      source->sounds[c]->assign(pcm.data(), pcm.data() + pcm.size());
    }
    // The ISO rises by one per frame, so every ANC element is different and one from the wrong
    // unit is noticed.
    const Bytes anc = ancElement(static_cast<std::uint16_t>(100 + i));
    source->data->assign(anc.data(), anc.data() + anc.size());
    source->record = {0x81, static_cast<std::uint8_t>(i), 0x00, 0x00, 0x01};  // 01:00:00:ff
  });

  // Independent readers.
  const std::string q = "'" + file.string() + "'";
  // With count_frames ffprobe decodes the stream, so the 12 is a count of frames found, not a
  // number copied from the header.
  auto [rc, probe] = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                         "stream=codec_name,width,height,nb_read_frames -of default=nw=1 " + q + " 2>&1");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(probe, "codec_name=h264\nwidth=320\nheight=240\nnb_read_frames=12\n");
  // Two lines are expected because each channel is a mono track of its own, not one half of a
  // stereo track.
  std::tie(rc, probe) = run("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels,sample_rate "
                            "-of csv=p=0 " + q + " 2>&1");
  EXPECT_EQ(probe, "pcm_s24le,48000,1\npcm_s24le,48000,1\n");
  // In framemd5 output a line starting with 0 and a comma describes one decoded frame of stream 0,
  // and header lines start with a hash sign, so the grep counts frames.
  std::tie(rc, probe) = run("ffmpeg -v error -i " + q + " -map 0:v:0 -f framemd5 - 2>&1 | grep -c '^0,'");
  EXPECT_EQ(probe, "12\n") << "every frame decodes";
  // At this log level ffmpeg prints errors only, so empty text means that decoding reported none.
  std::tie(rc, probe) = run("ffmpeg -v error -i " + q + " -map 0:v:0 -f null - 2>&1");
  EXPECT_EQ(probe, "") << "no decoding errors";
  std::tie(rc, probe) = run("mediainfo --Inform='General;%Format%|%VideoCount%|%AudioCount%' " + q);
  EXPECT_EQ(probe, "MXF|1|2\n");
  std::tie(rc, probe) = run("mediainfo --Inform='Video;%Format%|%Width%|%Height%|%FrameCount%' " + q);
  EXPECT_EQ(probe, "AVC|320|240|12\n");
  // mediainfo decodes the ANC acquisition metadata (RDD 18) and the system
  // item's time code on its own.
  std::tie(rc, probe) = run("mediainfo " + q + " | sed -E 's/ +: /=/' | grep -E "
                            "'^(ISOSensitivity|WhiteBalance|FocusPositionFromImagePlane|LensAttributes)_FirstFrame|"
                            "^Time code of first frame'");
  EXPECT_EQ(probe,
            "Time code of first frame=01:00:00:00\nTime code of first frame=01:00:00:00\n"  // timecode tracks
            "FocusPositionFromImagePlane_FirstFrame=2.500 m\nLensAttributes_FirstFrame=Lens 50mm\n"
            "ISOSensitivity_FirstFrame=100\nWhiteBalance_FirstFrame=5600 K\n"
            "Time code of first frame=01:00:00:00\n");  // system item

  // Our reader: header metadata.
  OpenFile in(file);
  // The checks that follow read through the master metadata built from this preface, so the test
  // stops when there is none.
  ASSERT_TRUE(in.preface);
  const GRVNMasterMetadata& m = *in.master;
  EXPECT_EQ(m.getEssenceFormat(), 0x106u);
  EXPECT_EQ(m.getEditRate(), (MXFRational{25, 1}));
  EXPECT_EQ(m.getDuration(), frames);
  EXPECT_EQ(m.getDisplaySize(), (GRVNSize{320, 240}));
  EXPECT_TRUE(m.isProgressive());
  EXPECT_EQ(m.getAspectRatio(), (MXFRational{4, 3}));
  EXPECT_EQ(m.getProfileAndLevel(), 0x640D);
  EXPECT_EQ(m.getProfileConstraint(), 0x10);
  EXPECT_EQ(m.getChannelCount(), 2u);
  EXPECT_EQ(m.getQuantizationBits(), 24u);
  EXPECT_EQ(m.getAudioSamplingRate(1), (MXFRational{48000, 1}));
  EXPECT_EQ(m.getFixedChannelStatusData(0)[0], 0x85);
  EXPECT_EQ(m.getStartTimecode(), 90000);
  EXPECT_EQ(m.getRoundedTimecodeBase(), 25);
  // The test set no package UID or creation date itself. It compares the file with what the shared
  // metadata object holds.
  EXPECT_EQ(m.getMaterialPackageUID(), source->metadata->getMaterialPackageUID());
  EXPECT_EQ(m.getSourcePackageName(), L"A001C002_240101AB");
  EXPECT_EQ(m.getNRTDescriptiveMetadata(), kXml);
  EXPECT_EQ(m.getTavrinBNRTLutData(), (std::vector<MXFDataStream>{{1, 2, 3, 4, 250, 251}}));
  EXPECT_EQ(m.getTransferCharacteristic(), source->metadata->getTransferCharacteristic());
  EXPECT_EQ(m.getCreationDate(), source->metadata->getCreationDate());

  // Every essence element and ANC packet, byte for byte.
  for (int i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    in.read(i);
    // One picture and two sounds, in this order; the data element is counted separately.
    ASSERT_EQ(in.capture->elements.size(), 3u);
    EXPECT_EQ(in.capture->elements[0].second, pictures[i]);
    EXPECT_EQ(in.capture->elements[1].second, pcmFrame(0, i));
    EXPECT_EQ(in.capture->elements[2].second, pcmFrame(1, i));
    ASSERT_EQ(in.capture->dataElements.size(), 1u);
    EXPECT_EQ(in.capture->dataElements[0], ancElement(static_cast<std::uint16_t>(100 + i)));
    const Bytes& anc = in.capture->dataElements[0];
    // Takes the element apart again: packets, joined payload, sets. The sets come back in the
    // order they were coded: camera, lens, posture.
    const auto sets = createMXFAcquisitionMetadataModelParser()->parse(
        grvn::extractAcquisitionPayload(grvn::readAncPacketArray(anc.data(), anc.size())));
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<CameraUnitMetadata>(sets[0])->getISOSensitivity(), 100 + i);
    EXPECT_EQ(std::dynamic_pointer_cast<LensUnitMetadata>(sets[1])->getLensAttributes(), "Lens 50mm");
    EXPECT_EQ(sets[2]->getDarkProperty(grvn::darkPropertyKeyForTag(0x8414)), (Bytes{0xFF, 0xF9, 0xD8, 0xF0}));
    // The first system element holds the source's record and the second the package metadata.
    ASSERT_EQ(in.capture->systemElements.size(), 2u);
    const Bytes& system = in.capture->systemElements[0].second;
    // The 17-byte record fills positions 40 to 56 and so ends the 57 bytes; position 41 is the
    // record's second byte, the frame number.
    ASSERT_EQ(system.size(), 57u);
    EXPECT_EQ(system[40], 0x81);
    EXPECT_EQ(system[41], i) << "the record's time code sits in the user time stamp";
    // Items are a tag byte, a two-byte length and the value: 0x83 with length 0x0020 for the 32
    // bytes of the UMID, then 0x89 with length 4 for the text.
    Bytes package = {0x83, 0x00, 0x20};
    const UMID umid = source->metadata->getMaterialPackageUID();
    package.insert(package.end(), umid.bytes.begin(), umid.bytes.end());
    package.insert(package.end(), {0x89, 0x00, 0x04, 't', 'a', 'k', 'e'});
    EXPECT_EQ(in.capture->systemElements[1].second, package) << "package metadata set";
  }
  ASSERT_FALSE(in.capture->segments.empty());
  EXPECT_EQ(in.capture->segments[0].indexDuration, frames);
}

// A file of a known duration that ends with fewer edit units never claims a
// closed and complete header: finished, its header stays open and
// incomplete as its source stated it; left unfinished (the driver released
// without its finish), the header stays open and incomplete and states what
// it holds, so every reader counts the same frames. ffmpeg decodes every
// frame in each.
TEST(WriterFile, HeaderStatesTheEditUnitsItHolds) {
  if (!toolsPresent()) GTEST_SKIP() << "ffmpeg, ffprobe or mediainfo not installed";
  testsupport::TempDir dir;
  const int planned = 12;
  const std::vector<Bytes> pictures = h264Frames(dir.path(), planned);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(planned));
  struct Case {
    const char* name;
    int written;
    bool finish;
    grvn::PartitionStatus status;
  };
  // Twelve units are planned in each case. Only the first case writes them all; the others stop
  // early, with and without finishing the file.
  const Case cases[] = {{"whole", 12, true, grvn::PartitionStatus::ClosedComplete},
                        {"short", 5, true, grvn::PartitionStatus::OpenIncomplete},
                        {"cut", 5, false, grvn::PartitionStatus::OpenIncomplete},
                        {"cutFirst", 1, false, grvn::PartitionStatus::OpenIncomplete}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<FixtureSource>();
    setupAvc(*source);
    source->metadata->setDuration(planned);
    const fs::path file = dir / (std::string(c.name) + ".mxf");
    WriteOptions options;
    options.finish = c.finish;
    writeFile(file, source, c.written, [&](int i) {
      source->picture->assign(pictures[i].data(), pictures[i].data() + pictures[i].size());
      for (std::uint32_t ch = 0; ch < 2; ++ch) {
        const Bytes pcm = pcmFrame(ch, i);
        source->sounds[ch]->assign(pcm.data(), pcm.data() + pcm.size());
      }
      const Bytes anc = ancElement(static_cast<std::uint16_t>(100 + i));
      source->data->assign(anc.data(), anc.data() + anc.size());
    }, options);
    const Bytes bytes = readBytes(file);
    // The partition status is part of the key, and the file starts with the header pack, so
    // comparing the first 16 bytes is enough.
    const KLVKey key = grvn::partitionPackKey(grvn::PartitionKind::Header, c.status);
    EXPECT_TRUE(std::equal(key.bytes.begin(), key.bytes.end(), bytes.begin()));

    const std::string q = std::string("'").append(file.string()).append("'");
    const std::string count = std::to_string(c.written) + "\n";
    // False for the short case alone: it was finished after 5 of 12 units, so its header keeps the
    // planned 12. The unfinished cases are expected to state 5 and 1.
    const bool statesWhatItHolds = !c.finish || c.written == planned;
    // mediainfo is asked for its frame count only where the header agrees with the content.
    if (statesWhatItHolds) {
      EXPECT_EQ(run("mediainfo --Inform='Video;%FrameCount%' " + q).second, count);
    }
    // ffprobe counts what it decodes, so it gives the written number in each case, the short one
    // included.
    EXPECT_EQ(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                  "-of default=nw=1:nk=1 " + q + " 2>&1").second, count);
    EXPECT_EQ(run("ffmpeg -v error -i " + q + " -map 0:v:0 -f framemd5 - 2>&1 | grep -c '^0,'").second, count);
    EXPECT_EQ(run("ffmpeg -v error -i " + q + " -map 0:v:0 -f null - 2>&1").second, "");
    OpenFile in(file);
    EXPECT_EQ(in.master->getDuration(), statesWhatItHolds ? c.written : planned);
    // The last unit written is the one nearest to the break.
    in.read(c.written - 1);
    ASSERT_EQ(in.capture->elements.size(), 3u);
    EXPECT_EQ(in.capture->elements[0].second, pictures[static_cast<std::size_t>(c.written - 1)]);
  }
}

// A driver released after its stream failed throws nothing; the header it
// wrote stays open and incomplete.
TEST(WriterFile, UnfinishedFileOnAFailedStreamStaysOpen) {
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setEssenceFormat(0x105);
  source->metadata->setDuration(10);
  auto stream = std::make_shared<std::stringstream>();
  {
    // The inner block ends the driver's life before the bytes are checked. Its release is the step
    // under test: an exception there would fail the test.
    auto driver = createGRVNDriver(source, nullptr);
    driver->attachWriter(createGRVNWriter(stream));
    const Bytes p(40, 3);
    source->picture->assign(p.data(), p.data() + p.size());
    driver->writeEditUnit();
    driver->writeEditUnit();
    // Set after two whole units, so the header is already in the string while whatever the driver
    // tries on release meets a failed stream.
    stream->setstate(std::ios::badbit);
  }
  stream->clear();
  const std::string bytes = stream->str();
  const KLVKey open = grvn::partitionPackKey(grvn::PartitionKind::Header, grvn::PartitionStatus::OpenIncomplete);
  // The comparison below reads 16 bytes, so a shorter result must stop the test first.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_TRUE(std::equal(open.bytes.begin(), open.bytes.end(), reinterpret_cast<const std::uint8_t*>(bytes.data())));
}

// An essence element of 18 MiB takes an 8-byte BER length and survives.
TEST(WriterFile, EighteenMebibyteElementRoundTrips) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setEssenceFormat(0x105);
  source->metadata->setDuration(2);
  // A fixed seed repeats the same bytes on every run.
  std::mt19937 random(7);
  // 18 MiB are 18874368 bytes, more than the 16777215 that three length bytes can express. The
  // small second picture shows that the reader finds its way past the large one.
  std::vector<Bytes> pictures = {Bytes(18u << 20), Bytes(1000)};
  for (auto& p : pictures)
    for (auto& b : p) b = static_cast<std::uint8_t>(random());
  const fs::path file = dir / "big.mxf";
  writeFile(file, source, 2, [&](int i) { source->picture->assign(pictures[i].data(), pictures[i].data() + pictures[i].size()); });

  const Bytes bytes = readBytes(file);
  const KLVKey pictureKey = grvn::makeGCEssenceElementKey(0x15, 0x01, 0x05, 0x01);
  // The first match is the first picture element; the length follows the 16 bytes of the key.
  auto it = std::search(bytes.begin(), bytes.end(), pictureKey.bytes.begin(), pictureKey.bytes.end());
  ASSERT_NE(it, bytes.end());
  // 0x87 announces seven more length bytes, eight in total.
  EXPECT_EQ(*(it + 16), 0x87) << "8-byte BER length";

  OpenFile in(file);
  for (int i = 0; i < 2; ++i) {
    in.read(i);
    ASSERT_EQ(in.capture->elements.size(), 1u);
    EXPECT_TRUE(in.capture->elements[0].second == pictures[i]) << i;
  }
  if (testsupport::HaveTool("ffprobe")) {
    const auto [rc, out] = run("ffprobe -v error -show_entries format=format_name -of default=nw=1 '" + file.string() + "' 2>&1");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "format_name=mxf\n");
  }
}

// Checks the counts on both sides of 64 in files without a picture, where every captured element
// is a sound.
TEST(WriterFile, SixtyFourAndSixtyFiveSoundChannels) {
  testsupport::TempDir dir;
  for (std::uint32_t channels : {64u, 65u}) {
    SCOPED_TRACE(channels);
    auto source = std::make_shared<FixtureSource>();
    // Without a picture the element count equals the channel count, and the last element belongs
    // to the last channel.
    source->withPicture = false;
    source->setChannels(channels);
    source->metadata->setDuration(1);
    const fs::path file = dir / ("audio" + std::to_string(channels) + ".mxf");
    writeFile(file, source, 1, [&](int) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        const Bytes pcm = pcmFrame(c, 0);
        source->sounds[c]->assign(pcm.data(), pcm.data() + pcm.size());
      }
    });
    OpenFile in(file);
    EXPECT_EQ(in.master->getChannelCount(), channels);
    in.read(0);
    ASSERT_EQ(in.capture->elements.size(), channels);
    // The last channel has a pattern of its own: channel 64 starts with 64 * 31 modulo 256 = 192
    // and channel 63 with 161, so a missing or repeated channel shows.
    EXPECT_EQ(in.capture->elements.back().second, pcmFrame(channels - 1, 0));
    if (testsupport::HaveTool("ffprobe")) {
      const auto [rc, out] = run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file.string() +
                                 "' 2>&1 | grep -c audio");
      EXPECT_EQ(out, std::to_string(channels) + "\n");
    }
  }
}

// A recording cut short: header left open (duration unknown), no footer, the
// last content package cut in half. Whole edit units read; the cut one fails.
TEST(WriterFile, InterruptedRecordingReadsItsWholeEditUnits) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setEssenceFormat(0x105);
  // -1 means the duration is not known when the header is written.
  source->metadata->setDuration(-1);
  source->setChannels(1);
  const fs::path file = dir / "cut.mxf";
  WriteOptions options;
  options.finish = false;
  const auto ends = writeFile(file, source, 5, [&](int i) {
    // Each picture has its own size and value, so a unit read from the wrong position does not
    // match.
    const Bytes p(3000 + 100 * static_cast<std::size_t>(i), static_cast<std::uint8_t>(i));
    source->picture->assign(p.data(), p.data() + p.size());
    const Bytes pcm = pcmFrame(0, i);
    source->sounds[0]->assign(pcm.data(), pcm.data() + pcm.size());
  }, options);
  // ends[3] is the end of the fourth unit, so the cut falls in the middle of the fifth. With
  // 20-byte element headers that unit has 3420 + 5780 = 9200 bytes; half of it is 4600, which
  // keeps the whole picture and breaks off in the sound.
  fs::resize_file(file, ends[3] + (ends[4] - ends[3]) / 2);

  OpenFile in(file);
  EXPECT_EQ(in.master->getChannelCount(), 1u);
  for (int i = 0; i < 4; ++i) {
    in.read(i);
    ASSERT_EQ(in.capture->elements.size(), 2u) << i;
    EXPECT_EQ(in.capture->elements[0].second, Bytes(3000 + 100 * static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)));
  }
  // The reader must report the broken unit as an error, although its picture is still complete in
  // the file.
  EXPECT_EQ(failureOf([&] { in.read(4); }), "complete edit unit");
}

// A duration not known when writing starts: the open header is repeated,
// closed and complete, in the footer with the edit units written, under the
// same instance UIDs.
TEST(WriterFile, UnknownDurationIsRepeatedInTheFooter) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setEssenceFormat(0x105);
  source->metadata->setDuration(-1);
  source->metadata->setNRTDescriptiveMetadata(kXml);
  const fs::path file = dir / "open.mxf";
  // The callback needs no unit number: equal units are enough where just their count matters.
  writeFile(file, source, 7, [&](int) {
    const Bytes p(40, 3);
    source->picture->assign(p.data(), p.data() + p.size());
  });
  const Bytes bytes = readBytes(file);
  const KLVKey open = grvn::partitionPackKey(grvn::PartitionKind::Header, grvn::PartitionStatus::OpenIncomplete);
  // The first pack keeps its open status even though the file was finished normally.
  EXPECT_TRUE(std::equal(open.bytes.begin(), open.bytes.end(), bytes.begin()));
  OpenFile in(file);
  EXPECT_EQ(in.master->getDuration(), 7);
  EXPECT_EQ(in.master->getNRTDescriptiveMetadata(), kXml);
  if (testsupport::HaveTool("ffprobe")) {
    // duration_ts counts in the stream's own time base, so 7 is the number of edit units.
    const auto [rc, out] = run("ffprobe -v error -show_entries stream=duration_ts -of default=nw=1 '" + file.string() + "' 2>&1");
    EXPECT_EQ(out, "duration_ts=7\n");
  }
}

// Constant-size edit units get a constant-size index segment with delta
// entries; others one entry per edit unit.
TEST(WriterFile, IndexIsConstantOnlyForEqualEditUnits) {
  testsupport::TempDir dir;
  for (bool constant : {true, false}) {
    auto source = std::make_shared<FixtureSource>();
    source->metadata->setEssenceFormat(0x105);
    source->metadata->setDuration(4);
    source->setChannels(1);
    const fs::path file = dir / (constant ? "cbe.mxf" : "vbe.mxf");
    writeFile(file, source, 4, [&](int i) {
      // The sound has one size in both runs, so the picture alone decides which kind of index is
      // expected.
      const Bytes p(constant ? 500 : 500 + static_cast<std::size_t>(i), 1);
      source->picture->assign(p.data(), p.data() + p.size());
      const Bytes pcm = pcmFrame(0, i);
      source->sounds[0]->assign(pcm.data(), pcm.data() + pcm.size());
    });
    OpenFile in(file);
    ASSERT_EQ(in.capture->segments.size(), 1u);
    const MXFIndexTableSegment& s = in.capture->segments[0];
    if (constant) {
      // Each element costs 20 bytes of key and length. The unit is 40 + 500 + 5760 = 6300 bytes,
      // and the sound starts 520 bytes into it, which the second delta entry states.
      EXPECT_EQ(s.editUnitByteCount, 2u * 20 + 500 + 5760);
      ASSERT_EQ(s.deltaEntries.size(), 2u);
      EXPECT_EQ(s.deltaEntries[1].elementDelta, 20u + 500);
    } else {
      EXPECT_EQ(s.editUnitByteCount, 0u);
      ASSERT_EQ(s.indexEntries.size(), 4u);
      // Entry 3 starts after three units: 3 * 5800 for the headers and sound plus 1503 for the
      // pictures, 18903 in all.
      EXPECT_EQ(s.indexEntries[3].streamOffset, 3u * (2 * 20 + 5760) + 500 + 501 + 502);
    }
    in.read(3);
    // Reading the last unit uses the index just checked: an offset that is wrong would not land on
    // a picture of 500 or 503 bytes.
    EXPECT_EQ(in.capture->elements.at(0).second.size(), constant ? 500u : 503u);
  }
}

// Data elements padded with fill to the configured size keep edit units of
// one size (a constant-size index) and still read back exactly.
TEST(WriterFile, DataElementsPaddedToTheConfiguredSize) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setEssenceFormat(0x105);
  source->metadata->setDuration(3);
  source->withData = true;
  auto config = std::make_shared<GRVNDefaultDriverConfiguration>();
  // Every unit reserves 300 bytes for the data value and the fill behind it.
  config->setANCDataSize(300);
  WriteOptions options;
  options.configuration = config;
  const fs::path file = dir / "anc.mxf";
  // A two-byte element between two long ones needs far more fill than they do, so the units stay
  // equal only if the padding is worked out for each.
  const std::vector<Bytes> anc = {ancElement(1), Bytes{0, 0}, ancElement(3)};
  // The smallest fill packet is 17 bytes, a 16-byte key and one length byte. A longer element than
  // this would leave no room for one.
  ASSERT_LE(anc[0].size(), 300u - 17);
  writeFile(file, source, 3, [&](int i) {
    const Bytes p(64, 1);
    source->picture->assign(p.data(), p.data() + p.size());
    source->data->assign(anc[i].data(), anc[i].data() + anc[i].size());
  }, options);
  OpenFile in(file);
  ASSERT_EQ(in.capture->segments.size(), 1u);
  // Picture 20 + 64 and data 20 + 300 make 404 bytes per unit. The fill is part of the 300, not
  // extra.
  EXPECT_EQ(in.capture->segments[0].editUnitByteCount, 20u + 64 + 20 + 300);
  for (int i = 0; i < 3; ++i) {
    in.read(i);
    ASSERT_EQ(in.capture->dataElements.size(), 1u);
    // The fill must not reach the handler: the value comes back at its own length.
    EXPECT_EQ(in.capture->dataElements[0], anc[i]);
  }
}

// With the essence in the header partition there is no body partition: the
// content packages follow the header metadata.
TEST(WriterFile, EssenceInTheHeaderPartition) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setEssenceFormat(0x105);
  source->metadata->setDuration(2);
  auto config = std::make_shared<GRVNDefaultDriverConfiguration>();
  config->setEssenceInHeaderPartition(true);
  WriteOptions options;
  options.configuration = config;
  const fs::path file = dir / "inheader.mxf";
  writeFile(file, source, 2, [&](int i) {
    // The two units differ in size, so reading the second depends on its recorded offset.
    const Bytes p(50 + static_cast<std::size_t>(i), 2);
    source->picture->assign(p.data(), p.data() + p.size());
  }, options);
  const Bytes bytes = readBytes(file);
  const KLVKey body = grvn::partitionPackKey(grvn::PartitionKind::Body, grvn::PartitionStatus::ClosedComplete);
  // std::search returns the end when nothing matches, so this states that no body partition key
  // occurs anywhere in the file.
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), body.bytes.begin(), body.bytes.end()), bytes.end());
  OpenFile in(file);
  in.read(1);
  EXPECT_EQ(in.capture->elements.at(0).second, Bytes(51, 2));
  if (testsupport::HaveTool("ffprobe")) {
    const auto [rc, out] = run("ffprobe -v error -show_entries format=format_name -of default=nw=1 '" + file.string() + "' 2>&1");
    EXPECT_EQ(out, "format_name=mxf\n");
  }
}

// The NRT document of a file our writer made, from the master metadata the
// reader builds of it.
TEST(WriterFile, NrtDocumentOfAWrittenFile) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  auto& m = *source->metadata;
  m.setEssenceFormat(0x106);
  m.setEditRate({30000, 1001});
  m.setDropFrame(true);
  m.setProgressive(false);
  m.setDisplaySize({1920, 540});
  // At a drop-frame base of 30, frame 1800 is the first of minute one. Labels 00 and 01 are
  // skipped there, so it reads 00:01:00;02 and the last of the three frames reads ;04.
  m.setStartTimecode(1800);
  m.setDuration(3);
  source->setChannels(2);
  const fs::path file = dir / "nrt.mxf";
  writeFile(file, source, 3, [&](int) {
    const Bytes p(10, 1);
    source->picture->assign(p.data(), p.data() + p.size());
  });
  OpenFile in(file);

  // Records the attributes of each start tag under its local name, in document order, so a test
  // can ask for the first or second element of a name.
  class Attributes : public XMLContentHandler {
   public:
    std::map<std::string, std::vector<std::map<std::string, std::string>>> elements;
    void startElement(const std::string&, const std::string& local, const std::string&,
                      const XMLAttributeList& list) override {
      std::map<std::string, std::string> a;
      for (const auto& attr : list) a[attr.qualifiedName] = attr.value;
      elements[local].push_back(a);
    }
  };
  auto handler = std::make_shared<Attributes>();
  NonRealTimeMetadata record(in.master);
  // One entry per channel of the file; the rendered channel count of 2 comes from the length of
  // this list.
  record.audioChannels.assign(in.master->getChannelCount(), NonRealTimeMetadata::kLinearPcm24Channel);
  createNonRealTimeMetadataCoder(handler)->render(record);
  // Indexing a missing name gives an empty list, and at(0) then throws, so an absent element fails
  // the test instead of reading past the end.
  auto& e = handler->elements;
  EXPECT_EQ(e["Duration"].at(0)["value"], "3");
  // The pairs run frames, seconds, minutes, hours. The frames pair is 02 with the drop-frame bit
  // 0x40 added, hence 42.
  EXPECT_EQ(e["LtcChange"].at(0)["value"], "42000100");  // 00:01:00;02
  EXPECT_EQ(e["LtcChange"].at(1)["value"], "44000100");  // 00:01:00;04
  // Interlaced video is named by its field rate: 30000/1001 frames are 59.94 fields per second.
  // The 540 lines set above are those of one field, so the document states 1080.
  EXPECT_EQ(e["VideoFrame"].at(0)["formatFps"], "59.94i");
  EXPECT_EQ(e["VideoFrame"].at(0)["videoCodec"], "AVC_1920_1080");
  EXPECT_EQ(e["VideoLayout"].at(0)["numOfVerticalLine"], "1080");
  EXPECT_EQ(e["AudioFormat"].at(0)["numOfChannel"], "2");
  std::string umid;
  for (std::uint8_t b : std::vector<std::uint8_t>(m.getMaterialPackageUID().bytes)) {
    char hexByte[3];
    // Two upper-case digits per byte, 64 for the whole UMID; the third char holds the terminating
    // zero.
    std::snprintf(hexByte, sizeof hexByte, "%02X", b);
    umid += hexByte;
  }
  EXPECT_EQ(e["TargetMaterial"].at(0)["umidRef"], umid);
}

// --- writer filters ------------------------------------------------------------------------

// The contract a pre-index filter relies on: after a body partition pack that
// announces IndexByteCount, an empty index table lays down that much room; the
// index written there later is closed with fill to the room's end.
class PreIndexFilter : public GRVNDefaultWriterFilter, public MXFStructureHandler, public MXFIndexHandler,
                       public std::enable_shared_from_this<PreIndexFilter> {
 public:
  // out must be the stream that the next writer writes to, because the filter moves its position
  // behind that writer's back.
  PreIndexFilter(std::shared_ptr<GRVNWriter> next, std::shared_ptr<std::ostream> out,
                 std::shared_ptr<GRVNDriverConfiguration> config)
      : GRVNDefaultWriterFilter(std::move(next)), out_(std::move(out)), config_(std::move(config)) {}

  // shared_from_this needs an owner, so the filter must be created through make_shared, as the
  // chain callback does.
  std::shared_ptr<MXFStructureHandler> getStructureHandler() override { return shared_from_this(); }
  std::shared_ptr<MXFIndexHandler> getIndexHandler() override { return shared_from_this(); }

  void startStream() override { getNext()->getStructureHandler()->startStream(); }
  void endStream(bool complete) override { getNext()->getStructureHandler()->endStream(complete); }
  void randomIndexPack(const std::vector<MXFRIPEntry>& e) override { getNext()->getStructureHandler()->randomIndexPack(e); }
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t v) override {
    // The pack arrives as const. The copy is changed and passed on, and the driver's own pack
    // stays as it was.
    MXFPartitionPack copy = pack;
    if (grvn::partitionKindOf(key) == grvn::PartitionKind::Body) {
      const auto m = config_->getMasterMetadata();
      const std::uint64_t units = static_cast<std::uint64_t>(m->getDuration());
      // Rounds up to whole segments: 6 units at 4 per segment give (6 + 3) / 4 = 2. The duration
      // must be known here, since -1 would turn into a huge unsigned number.
      const std::uint64_t n = (units + config_->getMaxIndexSegmentUnits() - 1) / config_->getMaxIndexSegmentUnits();
      reserved_ = config_->getIndexByteCount(n * config_->getIndexSegmentByteCount());
      copy.indexByteCount = reserved_;
      copy.indexSID = config_->getIndexSID();
      // The pack goes out before the position is taken, because the room begins right behind it.
      getNext()->getStructureHandler()->partition(key, copy, v);
      roomAt_ = out_->tellp();
      // An empty table makes the writer lay down the announced room, so the essence that follows
      // starts after it.
      getNext()->getIndexHandler()->startIndexTable();
      getNext()->getIndexHandler()->endIndexTable();
      return;
    }
    if (grvn::partitionKindOf(key) == grvn::PartitionKind::Footer && roomAt_ >= 0) {
      // The writer below takes the size of the room from the pack it last saw. It must be told the
      // reserved size again here, or it would not know how far to fill when the index arrives.
      copy.indexByteCount = reserved_;
      const auto p = out_->tellp();
      getNext()->getStructureHandler()->partition(key, copy, v);
      const auto e = out_->tellp();
      // Twelve bytes are cleared: the 8-byte IndexByteCount and the 4-byte IndexSID behind it. The
      // offset counts from the start of the pack, which is why p was taken before writing it.
      out_->seekp(p + std::streamoff(grvn::kPartitionIndexByteCountOffset));
      const char zeros[12] = {};
      out_->write(zeros, 12);
      // Back to the end of the pack, so that what follows does not overwrite it.
      out_->seekp(e);
      return;
    }
    getNext()->getStructureHandler()->partition(key, copy, v);
  }
  // Called after the footer pack is written. The position there is kept and the stream moves back
  // to the room, so the segments land in front of the essence.
  void startIndexTable() override {
    resume_ = out_->tellp();
    if (roomAt_ >= 0) out_->seekp(roomAt_);
    getNext()->getIndexHandler()->startIndexTable();
  }
  void indexSegment(const MXFIndexTableSegment& s) override { getNext()->getIndexHandler()->indexSegment(s); }
  void endIndexTable() override {
    // The closing fill must be written while the stream still stands in the room; only then does
    // the position return to the end of the footer pack for what follows.
    getNext()->getIndexHandler()->endIndexTable();
    if (roomAt_ >= 0) out_->seekp(resume_);
  }

  // Public because the test compares the bytes on disk with the size and place of the room.
  std::uint64_t reserved_ = 0;
  // -1 until a body partition pack has passed. The footer and index methods check it, so without a
  // body partition the index stays where the driver puts it.
  std::streamoff roomAt_ = -1;

 private:
  std::shared_ptr<std::ostream> out_;
  std::shared_ptr<GRVNDriverConfiguration> config_;
  std::streamoff resume_ = 0;
};

TEST(WriterFilter, IndexRoomAfterTheBodyPartitionTakesTheIndexLater) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setEssenceFormat(0x105);
  source->metadata->setDuration(6);
  // Built over the source's metadata, because the filter asks the configuration for the duration.
  auto config = std::make_shared<GRVNDefaultDriverConfiguration>(source->metadata);
  // Four units per segment force the six units into two segments, so the test covers more than one
  // packet in the room.
  config->setMaxIndexSegmentUnits(4);
  std::shared_ptr<PreIndexFilter> filter;
  WriteOptions options;
  options.configuration = config;
  options.chain = [&](std::shared_ptr<GRVNWriter> writer, std::shared_ptr<std::ostream> out) {
    // Kept outside the callback as well, so the test can ask the filter afterwards where the room
    // is.
    filter = std::make_shared<PreIndexFilter>(writer, out, config);
    return filter;
  };
  const fs::path file = dir / "preindex.mxf";
  writeFile(file, source, 6, [&](int i) {
    const Bytes p(700 + 10 * static_cast<std::size_t>(i), static_cast<std::uint8_t>(i));
    source->picture->assign(p.data(), p.data() + p.size());
  }, options);

  // The room sits right after the body partition pack and now starts with
  // the index segments; the footer pack on disk declares no index.
  const Bytes bytes = readBytes(file);
  ASSERT_GT(filter->roomAt_, 0);
  const auto pos = static_cast<std::size_t>(filter->roomAt_);
  const grvn::KLVPacketHeader first = grvn::parseKLVHeader(bytes.data() + pos, bytes.size() - pos);
  EXPECT_EQ(first.key, grvn::kIndexTableSegmentKey);
  std::size_t p = pos;
  int segments = 0;
  // Steps from packet to packet by the full length of each and stops at the first key that is not
  // an index segment.
  for (;;) {
    const grvn::KLVPacketHeader h = grvn::parseKLVHeader(bytes.data() + p, bytes.size() - p);
    if (h.key != grvn::kIndexTableSegmentKey) break;
    p += static_cast<std::size_t>(h.end());
    ++segments;
  }
  EXPECT_EQ(segments, 2) << "two segments of at most four edit units";
  const grvn::KLVPacketHeader fill = grvn::parseKLVHeader(bytes.data() + p, bytes.size() - p);
  EXPECT_EQ(fill.key, grvn::kFillKey);
  // The last segment and the fill share the room without a gap: the fill must end at its start
  // plus its reserved size.
  EXPECT_EQ(p + fill.end(), pos + filter->reserved_) << "fill closes the room exactly";

  OpenFile in(file);
  for (int i = 0; i < 6; ++i) {
    // The pictures grow from 700 to 750 bytes, so each unit is found by an offset of its own.
    in.read(i);
    EXPECT_EQ(in.capture->elements.at(0).second.size(), 700u + 10 * static_cast<std::size_t>(i));
  }
  if (testsupport::HaveTool("ffprobe")) {
    const auto [rc, out] = run("ffprobe -v error -show_entries format=format_name -of default=nw=1 '" + file.string() + "' 2>&1");
    EXPECT_EQ(out, "format_name=mxf\n");
  }
}

// The NRT XML written into the room the driver leaves when the source asks
// for it to be poked in: at the end of the header metadata, at most as many
// bytes as the room holds.
class PokeFilter : public GRVNDefaultWriterFilter, public GRVNMetadataHandler,
                   public std::enable_shared_from_this<PokeFilter> {
 public:
  PokeFilter(std::shared_ptr<GRVNWriter> next, std::string xml) : GRVNDefaultWriterFilter(std::move(next)), xml_(std::move(xml)) {}
  std::shared_ptr<GRVNMetadataHandler> getMetadataHandler() override { return shared_from_this(); }
  // The announced size passes through unchanged, because it already includes the room for the XML.
  void startHeaderMetadata(std::uint64_t n) override { getNext()->getMetadataHandler()->startHeaderMetadata(n); }
  // Counts the driver's own XML and does not forward it; the test expects the count to stay 0.
  void xmlMetadata(const std::uint8_t*, std::size_t) override { ++dropped; }
  void endHeaderMetadata() override {
    auto next = getNext()->getMetadataHandler();
    // Written before the end is forwarded, while the writer is still inside the header metadata
    // and can hold the packet against the announced size.
    next->xmlMetadata(reinterpret_cast<const std::uint8_t*>(xml_.data()), xml_.size());
    next->endHeaderMetadata();
  }
  int dropped = 0;

 private:
  std::string xml_;
};

TEST(WriterFilter, PokedXmlLandsInTheReservedHeaderRoom) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setEssenceFormat(0x105);
  source->metadata->setDuration(2);
  // This text must not turn up in the file; the XML given to the filter is the one expected back.
  source->metadata->setNRTDescriptiveMetadata("<ignored/>");
  source->poke = true;
  // The padding makes the document more than 100000 bytes long, so the test needs a room of real
  // size and notices a cut at the end.
  const std::string xml = kXml + std::string(100000, ' ');
  std::shared_ptr<PokeFilter> poker;
  WriteOptions options;
  options.chain = [&](std::shared_ptr<GRVNWriter> writer, std::shared_ptr<std::ostream>) {
    poker = std::make_shared<PokeFilter>(writer, xml);
    return poker;
  };
  const fs::path file = dir / "poke.mxf";
  writeFile(file, source, 2, [&](int) {
    const Bytes p(100, 9);
    source->picture->assign(p.data(), p.data() + p.size());
  }, options);
  EXPECT_EQ(poker->dropped, 0) << "the driver writes no XML of its own when it is poked";
  OpenFile in(file);
  EXPECT_EQ(in.master->getNRTDescriptiveMetadata(), xml);
  in.read(1);
  EXPECT_EQ(in.capture->elements.at(0).second, Bytes(100, 9));
}

// More XML than the reserved room holds is refused, not spilled over the
// essence that follows.
TEST(WriterFilter, XmlBeyondTheRoomIsRefused) {
  testsupport::TempDir dir;
  auto source = std::make_shared<FixtureSource>();
  source->metadata->setDuration(1);
  source->poke = true;
  WriteOptions options;
  options.chain = [&](std::shared_ptr<GRVNWriter> writer, std::shared_ptr<std::ostream>) {
    // 300 * 1024 is 307200 bytes, about three times what the previous test places in the room
    // successfully.
    return std::make_shared<PokeFilter>(writer, std::string(300 * 1024, 'x'));
  };
  // The pictures stay empty because the failure is expected from the header metadata, which is
  // checked before essence could matter.
  EXPECT_EQ(failureOf([&] { writeFile(dir / "overflow.mxf", source, 1, [](int) {}, options); }),
            "header metadata within HeaderByteCount");
}

// --- building blocks ---------------------------------------------------------------------------

TEST(WriterBlocks, UIDsFromAByteSourceCarryVersionAndVariant) {
  // The byte source counts 0, 1, 2 and so on, so the position of every draw can be seen in the
  // result.
  std::uint8_t counter = 0;
  InstanceUID base{};
  // Only the first byte of the base is set, so XOR changes byte 0 alone: 0 XOR FF is FF, while
  // byte 1 stays 1.
  base[0] = 0xFF;
  GRVNRandomUIDGeneratorBase generator(base, [&] { return counter++; });
  const InstanceUID a = generator.next();
  EXPECT_EQ(a[0], 0xFF) << "draw 0 XOR base";
  EXPECT_EQ(a[1], 1);
  // Draw 6 is 0x06; its upper four bits are replaced by 4. In byte 8 only the top two bits are
  // replaced, so 0x08 becomes 0x88.
  EXPECT_EQ(a[6], 0x46) << "version 4";
  EXPECT_EQ(a[8], 0x88) << "variant 10";
  EXPECT_EQ(a[15], 15);
  // The first UID used draws 0 to 16, so the second starts at 17 and its byte 1 is 18.
  EXPECT_EQ(generator.next()[1], 18) << "seventeen draws per UID";

  auto random = createGRVNRandomUIDGenerator();
  const InstanceUID r1 = random->next(), r2 = random->next();
  EXPECT_NE(r1, r2);
  // Only the version and variant bits are fixed in a random UID, so the masks leave the other bits
  // out.
  EXPECT_EQ(r1[6] & 0xF0, 0x40);
  EXPECT_EQ(r1[8] & 0xC0, 0x80);
}

TEST(WriterBlocks, SameUIDSourceGivesTheSameFile) {
  testsupport::TempDir dir;
  std::vector<Bytes> files;
  for (int k = 0; k < 2; ++k) {
    auto source = std::make_shared<FixtureSource>();
    std::uint32_t state = 12345;
    // The state is captured by value, so each of the two sources starts from 12345 and yields the
    // same sequence.
    source->uids = std::make_shared<GRVNRandomUIDGeneratorBase>(InstanceUID{}, [state]() mutable {
      state = state * 1103515245u + 12345u;
      // Takes a byte from the upper half, since the low bits of such a generator repeat after few
      // steps.
      return static_cast<std::uint8_t>(state >> 16);
    });
    // The package UIDs and both dates are set as well, so that the two files do not rest on values
    // each metadata object brings along.
    source->metadata->setMaterialPackageUID(grvn::makeBasicUMID(0x0F, InstanceUID{1}));
    source->metadata->setFilePackageUID(grvn::makeBasicUMID(0x0F, InstanceUID{2}));
    source->metadata->setCreationDate({2024, 1, 2, 3, 4, 5, 0});
    source->metadata->setLastModifiedDate({2024, 1, 2, 3, 4, 5, 0});
    source->metadata->setDuration(1);
    const fs::path file = dir / ("same" + std::to_string(k) + ".mxf");
    writeFile(file, source, 1, [&](int) {
      const Bytes p(10, 1);
      source->picture->assign(p.data(), p.data() + p.size());
    });
    files.push_back(readBytes(file));
  }
  EXPECT_TRUE(files[0] == files[1]);
}

TEST(WriterBlocks, BufferAppendsOnlyValidRanges) {
  GRVNDefaultBuffer b;
  const std::uint8_t bytes[] = {1, 2, 3};
  b.append(bytes, bytes + 3);
  // An empty range is valid and adds nothing, which is why the length is still 3.
  b.append(bytes + 1, bytes + 1);
  EXPECT_EQ(b.getLength(), 3u);
  // The end lies before the start. The call fails and the length checked next shows that the
  // buffer was not changed.
  EXPECT_EQ(failureOf([&] { b.append(bytes + 2, bytes); }), "valid range to append");
  EXPECT_EQ(b.getLength(), 3u);
  // Growing adds zeros and keeps the content; shrinking cuts it off at the end.
  b.setLength(5);
  EXPECT_EQ(b.bytes(), (Bytes{1, 2, 3, 0, 0}));
  b.setLength(1);
  EXPECT_EQ(b.bytes(), (Bytes{1}));
}

TEST(WriterBlocks, DriverRefusesMisuse) {
  EXPECT_EQ(failureOf([] { createGRVNDriver(nullptr, nullptr); }), "source with metadata");
  auto source = std::make_shared<FixtureSource>();
  auto driver = createGRVNDriver(source, nullptr);
  // A driver may exist without a writer; the error comes when the first unit is written.
  EXPECT_EQ(failureOf([&] { driver->writeEditUnit(); }), "attached writer");

  auto stream = std::make_shared<std::ostringstream>();
  driver->attachWriter(createGRVNWriter(stream));
  // An empty picture is accepted, so the unit below can be written without any content.
  source->picture->assign(nullptr, nullptr);
  driver->writeEditUnit();
  EXPECT_EQ(failureOf([&] { driver->attachWriter(createGRVNWriter(stream)); }),
            "writer attached before the first edit unit");
  driver->finishFile();
  // Once finished, a file takes neither another unit nor a second finish, and both report the same
  // broken condition.
  EXPECT_EQ(failureOf([&] { driver->writeEditUnit(); }), "unfinished file");
  EXPECT_EQ(failureOf([&] { driver->finishFile(); }), "unfinished file");

  auto many = std::make_shared<FixtureSource>();
  // Creating the driver and attaching the writer still succeed with 256 channels; the limit is
  // checked when the first unit is written. The test above shows that 65 are accepted.
  many->setChannels(256);
  auto manyDriver = createGRVNDriver(many, nullptr);
  manyDriver->attachWriter(createGRVNWriter(std::make_shared<std::ostringstream>()));
  EXPECT_EQ(failureOf([&] { manyDriver->writeEditUnit(); }), "sound elements per content package");

  auto failed = std::make_shared<std::ostringstream>();
  // A stream that has already failed is refused when the writer is made, with the same message as
  // a null stream.
  failed->setstate(std::ios::badbit);
  EXPECT_EQ(failureOf([&] { createGRVNWriter(failed); }), "writable stream");
  EXPECT_EQ(failureOf([] { createGRVNWriter(nullptr); }), "writable stream");
}

}  // namespace
