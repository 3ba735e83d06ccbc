// Reader nodes: the time code word, image sequences written by oiiotool, and
// the sound elements of MXF clips the kit writes.
#include "pipeline/GraphFamily.h"
#include "pipeline/ReaderNodes.h"

#include "LogCapture.h"
#include "MxfFixture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "transcode/RecordingWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using testsupport::Bytes;
using testsupport::LogCapture;
using testsupport::TempDir;

namespace {

// The word holds hours, minutes, seconds and frames as one byte each in binary-coded decimal,
// hours on top, so ten hours is 0x10000000. At 50 and 60 the frame count is halved and the
// remainder becomes a flag: 23 gives pair 11 with bit 15 set at 60 and bit 31 set at 50. At 24 the
// 23 is kept whole, and drop-frame time adds bit 6.
TEST(FrameTimecodeWord, PairsAboveThirtyAndDropFrame) {
  // Ten hours puts a digit in the top byte, so the 50 case also shows that the flag in bit 31 sits
  // beside the hour digits without changing them.
  const std::uint32_t tenHours60 = 10u * 3600u * 60u;
  const std::uint32_t tenHours50 = 10u * 3600u * 50u;
  const std::uint32_t tenHours24 = 10u * 3600u * 24u;
  struct Case {
    std::uint64_t frame;
    corvel::FRAMEMODE mode;
    std::uint32_t word;
  };
  const Case cases[] = {
      {tenHours60 + 23, corvel::FRAMEMODE_60, 0x10000011u | 0x8000u},   // 10:00:00:23 -> pair 11, second
      {tenHours60 + 22, corvel::FRAMEMODE_60, 0x10000011u},             // first of the pair
      {tenHours50 + 23, corvel::FRAMEMODE_50, 0x10000011u | 0x80000000u},
      {tenHours24 + 23, corvel::FRAMEMODE_24, 0x10000023u},
      {5, corvel::FRAMEMODE_29_97_DF, 0x00000005u | 0x40u},            // no halving at 29.97
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(static_cast<std::uint32_t>(FrameTimecodeWord(c.frame, c.mode)), c.word);
  }
}

// ---- image sequences

class SeqReaderNode : public ::testing::Test {
 protected:
  // Writes frames 1..count of "f.%04d.<ext>" with constant colours
  // (0.25, 0.5, 0.75) times the frame number.
  void MakeSequence(const std::string& ext, const std::string& type, int count) {
    // A skip or a failed ASSERT in this helper leaves only the helper, so callers must test
    // HasFatalFailure() and IsSkipped() before they use the clip.
    QM_REQUIRE_TOOL("oiiotool");
    for (int i = 1; i <= count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "f.%04d.%s", i, ext.c_str());
      // The halving keeps both frames within 0 to 1: frame 1 gets 0.125, 0.25, 0.375 and frame 2
      // gets 0.25, 0.5, 0.75. The frame read can therefore be told from its values alone.
      const std::string colour = std::to_string(0.25 * i / 2) + "," + std::to_string(0.5 * i / 2) + "," +
                                 std::to_string(0.75 * i / 2);
      const auto [status, out] = testsupport::Run("oiiotool --pattern constant:color=" + colour + " 8x4 3 -d " + type +
                                                  " -o '" + (dir / name).string() + "'");
      ASSERT_EQ(status, 0) << out;
    }
    // The clip names the first file of the sequence. Files count from 1 and node frames from 0, so
    // node frame 1 is f.0002.
    clip.path = (dir / ("f.0001." + ext)).wstring();
    clip.hasVideoFormat = true;
    clip.videoFormat.width = 8;
    clip.videoFormat.height = 4;
    // A start other than zero shows that the time code counts from the clip's start frame and not
    // from the node's frame number.
    clip.startFrame = 100;
    clip.frameMode = corvel::FRAMEMODE_24;
    property.clip = &clip;
  }

  // Frame `frame`'s buffer through a node wired to one edge.
  std::shared_ptr<IBuf> ReadOne(CNodeSeqReader& node, std::uint64_t frame) {
    // The edge is local, so the node must let go of it with ClearEdges before this function
    // returns. The buffer is taken by the same frame number it was processed under, and the caller
    // then holds it.
    CEdge edge;
    node.AddEdge(&edge, 1);
    EXPECT_EQ(node.Process(&frame), rc::OK);
    node.ClearEdges();
    return edge.Take(&frame);
  }

  TempDir dir;
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
};

TEST_F(SeqReaderNode, HalfAndFloatOpenExrFillThirtyTwoBitFloatPlanes) {
  for (const auto& [type, code] : {std::pair{std::string("half"), 23u}, std::pair{std::string("float"), 24u}}) {
    SCOPED_TRACE(type);
    // Both passes use the same file names, so the directory is emptied to keep the first pass's
    // half files out of the float pass.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    MakeSequence("exr", type, 2);
    if (HasFatalFailure() || IsSkipped()) return;
    // Code 23 goes with half samples and 16 bits, code 24 with float samples and 32 bits. Both
    // must come out as 32-bit planes, so the half file is widened while it is read.
    clip.videoFormat.formatCode = code;
    clip.videoFormat.bitDepth = code == 23 ? 16 : 32;
    CNodeSeqReader node;
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    EXPECT_EQ(node.Format().bits, 32u);
    EXPECT_EQ(node.Format().sampleKind, 1u);
    const auto buffer = ReadOne(node, 1);  // the second file: colours doubled
    ASSERT_TRUE(buffer);
    // 8 by 4 samples of 4 bytes make 128 bytes, so the rows lie back to back with no padding.
    ASSERT_EQ(buffer->GetPlaneSize(0), 8u * 4u * 4u);
    for (std::uint32_t p = 0; p < 3; ++p) {
      const float* values = reinterpret_cast<const float*>(buffer->GetPlane(p));
      // Frame 2 was written as 0.25, 0.5, 0.75, which is 0.25 * (p + 1) for planes 0 to 2. Half
      // floats hold these values exactly, so one comparison serves both types.
      for (int i = 0; i < 32; ++i) ASSERT_FLOAT_EQ(values[i], 0.25f * static_cast<float>(p + 1)) << p << " " << i;
    }
    // The start frame 100 plus node frame 1 is 101, which is 4 * 24 + 5.
    auto* video = dynamic_cast<IBufVideo*>(buffer.get());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(video->GetTimecode()), 0x00000405u);  // 101 frames at 24: 00:00:04:05
  }
}

TEST_F(SeqReaderNode, SixteenBitDpxFillsSixteenBitPlanes) {
  MakeSequence("dpx", "uint16", 1);
  if (HasFatalFailure() || IsSkipped()) return;
  clip.videoFormat.formatCode = 25;
  clip.videoFormat.bitDepth = 16;
  CNodeSeqReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  const auto buffer = ReadOne(node, 0);
  ASSERT_TRUE(buffer);
  // 0.375 * 65535 is 24575.6, which may be rounded or cut off when the file is written, hence the
  // tolerance of one step.
  const std::uint16_t expected[3] = {8192, 16384, 24575};  // 0.125, 0.25, 0.375 of 65535
  for (std::uint32_t p = 0; p < 3; ++p) {
    std::uint16_t v;
    // Byte 10 is the sixth 16-bit sample of the first row. Copying it out avoids reading a byte
    // pointer as a wider type.
    std::memcpy(&v, buffer->GetPlane(p) + 10, 2);
    EXPECT_NEAR(v, expected[p], 1) << p;
  }
}

// The node reuses a picture once the stages after have let it go: the frame
// read into it is the new frame whole, and a picture still held is never
// written over.
TEST_F(SeqReaderNode, ReusedPicturesHoldEachFrameAndHeldOnesStay) {
  MakeSequence("dpx", "uint16", 2);
  if (HasFatalFailure() || IsSkipped()) return;
  clip.videoFormat.formatCode = 25;
  clip.videoFormat.bitDepth = 16;
  CNodeSeqReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  // Every sample of a frame's three planes: 0.125, 0.25, 0.375 of 65535 for
  // the first, twice that for the second.
  auto expectFrame = [](const std::shared_ptr<IBuf>& buffer, int frame) {
    // An ASSERT inside the lambda ends only this call; the test itself goes on to its next check.
    ASSERT_TRUE(buffer);
    for (std::uint32_t p = 0; p < 3; ++p) {
      // For frame 1 and plane 2 this is 65535 * 0.125 * 3 * 2 = 49151.25. Frame 0 has half of
      // that, so a picture mixing both frames cannot pass.
      const double expected = 65535.0 * 0.125 * (p + 1) * (frame + 1);
      for (std::uint32_t i = 0; i < 32; ++i) {
        std::uint16_t v;
        std::memcpy(&v, buffer->GetPlane(p) + 2 * i, 2);
        ASSERT_NEAR(v, expected, 1) << "frame " << frame << " plane " << p << " sample " << i;
      }
    }
  };
  // Only the address is kept. It is compared later but not read through, since the picture may be
  // gone or refilled by then.
  std::uint8_t* firstBlock = nullptr;
  {
    // The inner scope drops the last hold on the first picture, which is what lets the node use
    // its memory for the next read.
    const auto first = ReadOne(node, 0);
    expectFrame(first, 0);
    firstBlock = first->GetPlane(0);
  }
  // This picture stays held to the end of the test, so the next read must find other memory.
  const auto second = ReadOne(node, 1);
  EXPECT_EQ(second->GetPlane(0), firstBlock);
  expectFrame(second, 1);
  const auto firstAgain = ReadOne(node, 0);
  EXPECT_NE(firstAgain->GetPlane(0), second->GetPlane(0));
  expectFrame(firstAgain, 0);
  // Checked again after the third read, to show that reading frame 0 left the held picture as it
  // was.
  expectFrame(second, 1);
}

TEST_F(SeqReaderNode, MissingSequenceAndFrameBeyondTheEnd) {
  // No such file exists in the fresh directory. The fields are set by hand because MakeSequence,
  // which normally fills the clip, has not run yet.
  clip.path = (dir / "none.0001.dpx").wstring();
  clip.hasVideoFormat = true;
  property.clip = &clip;
  {
    CNodeSeqReader node;
    LogCapture log(2);
    EXPECT_EQ(node.Initialize(&property), rc::INPUT_OPEN);
    EXPECT_TRUE(log.Has("<CNodeSeqReader::Initialize> <Failed to open file>"));
  }
  MakeSequence("dpx", "uint16", 1);
  if (HasFatalFailure() || IsSkipped()) return;
  clip.videoFormat.bitDepth = 16;
  CNodeSeqReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  LogCapture log(2);
  // Node frame 5 would be the sixth file and only one was written. The open in Initialize
  // succeeds, so the failure comes from Process alone.
  std::uint64_t frame = 5;
  EXPECT_EQ(node.Process(&frame), rc::INPUT_OPEN);
  EXPECT_TRUE(log.Has("<CNodeSeqReader::Process> <Failed to read file>"));
  EXPECT_EQ(node.Initialize(nullptr), rc::FAIL);
}

// ---- companion WAV files

// A 16-bit WAV is delivered in 24-bit words: the buffers say so, whatever
// depth the clip reports for the file.
TEST(SeqAudioNode, SixteenBitWavArrivesAsTwentyFourBitSamples) {
  QM_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  // The picture file is not created; its path is enough for the node to find A001_01.wav in the
  // same directory.
  const std::wstring first = (dir.path() / "A001_0001.dpx").wstring();
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1 -ac 2 -c:a pcm_s16le '" +
                                  (dir.path() / "A001_01.wav").string() + "'"));
  testsupport::FakeClip clip;
  clip.path = first;
  // 48000 samples a second at 24 frames a second give 2000 samples a frame. The one-second file
  // covers frames 0 to 23, so frame 3 is well inside it.
  clip.frameMode = corvel::FRAMEMODE_24;
  clip.hasAudio = true;
  clip.audioFormat.channelCount = 2;
  clip.audioFormat.samplingRate = 48000;
  clip.audioFormat.bytesPerSample = 2;  // as the clip's metadata reports a 16-bit file
  clip.audioFormat.bitsPerSample = 16;
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  CNodeSeqAudioReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  CEdge edge;
  node.AddEdge(&edge, 1);
  std::uint64_t frame = 3;
  ASSERT_EQ(node.Process(&frame), rc::OK);
  node.ClearEdges();
  auto buffer = edge.Take(&frame);
  ASSERT_NE(buffer, nullptr);
  auto* audio = dynamic_cast<IBufAudio*>(buffer.get());
  ASSERT_NE(audio, nullptr);
  AudioFrameFormat f;
  audio->GetFormat(&f);
  // One channel of 3-byte, 24-bit samples: the format describes a single plane, and the two
  // channels of the file show up as two planes. The clip said 2 bytes and 16 bits, so these
  // numbers come from the node's own output.
  EXPECT_EQ(f, (AudioFrameFormat{1, 48000, 3, 24}));
  EXPECT_EQ(audio->GetSampleCount(), 2000u);
  ASSERT_EQ(buffer->GetPlaneCount(), 2u);
  EXPECT_EQ(buffer->GetPlaneSize(0), 2000u * 3u);
}

// ---- MXF sound elements

class MxfAudioNode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clip frames 0 to 2 exist. Tests that need another kit must change it before Write, which is
    // what puts it on disk.
    kit.frames = 3;
    kit.metadata->setChannelCount(2);
    // Two samples of 24 bits: frame * 16 + channel + 1 in every byte.
    kit.sound = [](int frame, std::uint32_t channel) {
      // Frame 2 of channel 1 gives 2 * 16 + 1 + 1 = 34 in each byte. The added 1 means no written
      // sample is zero, so zeros in a plane can only be silence.
      return Bytes(6, static_cast<std::uint8_t>(frame * 16 + static_cast<int>(channel) + 1));
    };
    clip.hasAudio = true;
    clip.audioFormat.channelCount = 2;
    clip.audioFormat.samplingRate = 48000;
    clip.audioFormat.bytesPerSample = 3;
    clip.audioFormat.bitsPerSample = 24;
    property.clip = &clip;
  }

  void Write() {
    // The positions are byte offsets of the frames in the file, used below to limit a search to
    // one frame. Write has to run before a node is initialized, since it also sets the clip's
    // path.
    positions = testsupport::WriteKitMxf(dir / "a.mxf", kit);
    clip.path = (dir / "a.mxf").wstring();
  }

  // Runs one frame through the node and copies its planes out, so the result outlives the buffer.
  // The code of Process goes to *r, and a frame that delivers no buffer gives an empty list.
  std::vector<std::vector<std::uint8_t>> Planes(CNodeMXFAudioReader& node, std::uint64_t frame, corvel::RESULT* r) {
    CEdge edge;
    node.AddEdge(&edge, 1);
    *r = node.Process(&frame);
    node.ClearEdges();
    std::vector<std::vector<std::uint8_t>> planes;
    if (auto b = edge.Take(&frame)) {
      for (std::uint32_t p = 0; p < b->GetPlaneCount(); ++p)
        planes.emplace_back(b->GetPlane(p), b->GetPlane(p) + b->GetPlaneSize(p));
    }
    return planes;
  }

  TempDir dir;
  testsupport::KitClip kit;
  std::vector<std::uint64_t> positions;
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
};

TEST_F(MxfAudioNode, EachChannelOnItsPlane) {
  Write();
  // The range's start is added to the frame asked for: 1 + 1 reads clip frame 2, whose bytes are
  // 33 and 34.
  property.startFrame = 1;
  CNodeMXFAudioReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  corvel::RESULT r = 0;
  const auto planes = Planes(node, 1, &r);  // clip frame 2
  EXPECT_EQ(r, rc::OK);
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0], Bytes(6, 2 * 16 + 1));
  EXPECT_EQ(planes[1], Bytes(6, 2 * 16 + 2));
}

TEST_F(MxfAudioNode, PackageWithoutOneSoundElementGivesSilenceThere) {
  Write();
  // Frame 1's second sound element gets item type 0x15: not sound.
  std::string bytes;
  {
    std::ifstream in(dir / "a.mxf", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    bytes = s.str();
  }
  // The first seven bytes of the 16-byte key are matched here. Byte 7 is left out of the
  // comparison, bytes 8 to 11 are compared in the loop, and byte 12 is the item type.
  const std::string soundKey("\x06\x0E\x2B\x34\x01\x02\x01", 7);
  std::size_t at = positions[1];
  int seen = 0;
  // The search starts at frame 1 and stops at frame 2's offset, so the other frames keep both
  // sound elements.
  while ((at = bytes.find(soundKey, at)) != std::string::npos && at < positions[2]) {
    // The count goes up only when all the key tests before it have passed, so the picture element
    // and other keys are not counted as sound.
    if (bytes.compare(at + 8, 4, "\x0D\x01\x03\x01") == 0 && static_cast<unsigned char>(bytes[at + 12]) == 0x16 &&
        ++seen == 2) {
      // One byte is replaced by one byte, so lengths and offsets elsewhere in the file still hold.
      bytes[at + 12] = 0x15;
      break;
    }
    ++at;
  }
  // Without this check an unpatched file would go on to the node and fail later with a misleading
  // message.
  ASSERT_EQ(seen, 2);
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // the node opens it.
  std::ofstream(dir / "a.mxf", std::ios::binary) << bytes;

  CNodeMXFAudioReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  corvel::RESULT r = 0;
  // After this read the second slot holds bytes of value 2. A node that left the slot alone for
  // frame 1 would deliver those instead of zeros.
  Planes(node, 0, &r);  // frame 0 fills both slots first
  const auto planes = Planes(node, 1, &r);
  EXPECT_EQ(r, rc::OK);
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0], Bytes(6, 16 + 1));
  EXPECT_EQ(planes[1], Bytes(6, 0));  // silence as long as channel 1, not frame 0's block
}

TEST_F(MxfAudioNode, KitFailureFailsTheFrame) {
  Write();
  CNodeMXFAudioReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  LogCapture log(2);
  corvel::RESULT r = 0;
  // The clip has frames 0 to 2. A failed read must deliver no buffer at all, not an empty or old
  // one.
  const auto planes = Planes(node, 7, &r);  // beyond the essence
  EXPECT_EQ(r, rc::INPUT_OPEN);
  EXPECT_TRUE(planes.empty());
  EXPECT_TRUE(log.Has("<CNodeMXFAudioReader::Process> <Failed to read file>"));
}

// ffmpeg writes 16-bit sound with both channels in one element: each
// channel comes out on its own plane, its samples 16-bit as the file has
// them (not read as 24-bit words).
TEST_F(MxfAudioNode, SixteenBitStereoElementGivesTwoSixteenBitPlanes) {
  QM_REQUIRE_TOOL("ffmpeg");
  const auto file = dir / "stereo16.mxf";
  // 0.12 seconds at 25 frames a second is three frames, and each carries 48000 / 25 = 1920 samples
  // per channel. The constant levels differ by channel, so a swap or a mix would show.
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                                  "'aevalsrc=0.25|-0.5:s=48000' -t 0.12 -c:v libx264 -pix_fmt yuv422p10le "
                                  "-x264-params keyint=1 -c:a pcm_s16le -f mxf '" + file.string() + "'"));
  // The clip's audio format still says 24 bits from SetUp, so the 16 bits expected below must come
  // from the file.
  clip.path = file.wstring();
  CNodeMXFAudioReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  const std::uint64_t frame = 1;
  CEdge edge;
  node.AddEdge(&edge, 1);
  ASSERT_EQ(node.Process(&frame), rc::OK);
  node.ClearEdges();
  const auto buffer = edge.Take(&frame);
  // Casting a null pointer gives null, so the check below also catches a frame that delivered no
  // buffer.
  auto* audio = dynamic_cast<IBufAudio*>(buffer.get());
  ASSERT_NE(audio, nullptr);
  AudioFrameFormat f;
  audio->GetFormat(&f);
  EXPECT_EQ(f.bitsPerSample, 16u);
  EXPECT_EQ(f.blockSize, 2u);
  EXPECT_EQ(f.channels, 1u);
  ASSERT_EQ(buffer->GetPlaneCount(), 2u);
  // Full scale is 32768, so 0.25 becomes 8192 and -0.5 becomes -16384.
  const std::int16_t levels[2] = {8192, -16384};
  for (std::uint32_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(buffer->GetPlaneSize(c), 1920u * 2u);
    std::vector<std::int16_t> samples(1920);
    std::memcpy(samples.data(), buffer->GetPlane(c), samples.size() * 2);
    // All 1920 samples must match. Samples of the other channel left in between would lower the
    // count.
    EXPECT_EQ(std::count(samples.begin(), samples.end(), levels[c]), 1920);
  }
}

TEST_F(MxfAudioNode, CodecAudioGraphPairsTheChannelsForItsWriter) {
  Write();
  // The record is shared with the writer, so it can still be read whatever the graph does with the
  // writer.
  auto record = std::make_shared<testsupport::WriterRecord>();
  corvel::TRANSCODE_PARAM job;
  job.output_path = (dir / "out.wav").wstring();
  CGraphTranscode_Codec_A graph;
  ASSERT_EQ(graph.SetOption(&job, {std::make_shared<testsupport::RecordingAudioWriter>(testsupport::WriterScript{}, record)}),
            rc::OK);
  // Both ends of the range are included: 0 to 2 is three frames.
  corvel::TRANSCODE_RANGE range{&clip, 0, 2};
  corvel::TRANSCODE_OPTION option;
  option.duplication = 1;
  ASSERT_EQ(graph.SetParam(&range, &option), rc::OK);
  ASSERT_EQ(graph.Create(), rc::OK);
  // An audio graph has no pictures to convert.
  EXPECT_EQ(graph.VideoConverter(), nullptr);
  // The graph is set up in the order SetOption, SetParam, Create before any frame is processed,
  // and the record is read only after Finalize.
  for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(graph.Process(&f), rc::OK);
  graph.Finalize();
  EXPECT_EQ(record->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(record->bufferCounts, (std::vector<std::size_t>{1, 1, 1}));  // one pair plane
  // Two samples of 3 bytes for two channels make 12 bytes: the pair is joined into one plane,
  // where the reader delivered two planes of 6.
  EXPECT_EQ(record->firstPlaneSizes, (std::vector<std::uint32_t>{12, 12, 12}));
  graph.CloseFormats();
}

TEST_F(MxfAudioNode, NoGraphOrUnreadableFile) {
  {
    CNodeMXFAudioReader node;
    LogCapture log(2);
    EXPECT_EQ(node.Initialize(nullptr), rc::FAIL);
    EXPECT_TRUE(log.Has("<CNodeK90Reader::Initialize> <Invalid graph>"));
  }
  // The rest of the clip stays as SetUp left it, so only the missing file can cause the failure.
  clip.path = (dir / "missing.mxf").wstring();
  CNodeMXFAudioReader node;
  EXPECT_EQ(node.Initialize(&property), rc::INPUT_OPEN);
}

}  // namespace
