// The file-I/O readers and the codec and file-I/O graphs: pixel-type
// classification and failures on a scripted library, the wiring of the six
// graphs, and a ProRes clip with sound from the ffmpeg command line through
// the real libKelFileIO.
#include "pipeline/GraphFamily.h"
#include "pipeline/ReaderNodes.h"
#include "pipeline/TranscodeRegistry.h"
#include "playback/QuarroReader.h"

#include "FileIOLibrary.h"

#include "LogCapture.h"
#include "MxfFixture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "transcode/RecordingWriter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using testsupport::LogCapture;
using testsupport::TempDir;

namespace {

// ---- a scripted library

struct LibraryScript {
  // When set, ScriptedGet returns -1 before it counts an instance or writes the out pointer.
  bool noInstance = false;
  // The list must hold at least one entry, because Open indexes it with size() - 1. With {6, -1}
  // the first Open answers 6 and the second and later ones answer -1.
  std::vector<int> openResults = {6};  // one per Open; the last repeats
  bool openThrows = false;
  std::uint32_t pixelType = 0x1002;  // of every frame (after an open with 0x200B: 0x200B)
  // Read looks at the sign alone: a negative value is returned as it is and no frame is made,
  // while zero or above gives a frame and the answer 0.
  int readResult = 0;
  bool readThrows = false;
  // GetAudioInfo hands this back when it is negative and otherwise fills in the rate and channels
  // and answers 0, so KELFILEIO_NO_AUDIO has to be negative for the "no sound" row to work.
  int audioInfo = 0;
  double sampleRate = 48000.0;
  int channels = 2;
  int samples = 2002;  // ReadAudio's answer
  // What the library saw.
  std::vector<std::uint32_t> openModes;
  // Read enters the frame here before it looks at the scripted failures, so failed reads are
  // listed too.
  std::vector<int> reads;
  std::vector<int> audioReads;
  // Instances counts what ScriptedGet handed out and released what came back through
  // ScriptedRelease; equal counts mean that no reader kept its library object.
  int instances = 0;
  int released = 0;
};

// This one script is shared by all ScriptedIO objects, since the nodes create those themselves
// through a plain function pointer. The callbacks lock g_libMutex, but the tests set and read
// g_lib without it, so they may do so only while no node is calling in.
LibraryScript g_lib;
std::mutex g_libMutex;

// A frame deletes itself on Release, so it must come from new, and whoever receives it must call
// Release exactly once.
class ScriptedFrame final : public IQuarroFrame {
 public:
  explicit ScriptedFrame(std::size_t bytes) : data(bytes, 0x11) {}
  void Release() override { delete this; }
  std::vector<std::uint8_t> data;
};

class ScriptedIO final : public IKelFileIO {
 public:
  // ScriptedRelease casts back to this class before the delete, so the destruction is right
  // whether or not the interface has a virtual destructor.
  ~ScriptedIO() = default;
  std::int32_t Open(const wchar_t*, std::uint32_t mode) override {
    std::lock_guard lock(g_libMutex);
    if (g_lib.openThrows) throw std::runtime_error("open");
    // The number of opens so far picks the answer, capped at the last entry: with {6, -1} the
    // sizes 0, 1 and 2 give the indices 0, 1 and 1. It is computed before push_back, which would
    // shift it by one. An Open that throws leaves no mode behind.
    const std::size_t i = std::min(g_lib.openModes.size(), g_lib.openResults.size() - 1);
    g_lib.openModes.push_back(mode);
    m_mode = mode;
    return g_lib.openResults[i];
  }
  std::int32_t Reserved() override { return -1; }
  std::int32_t Read(std::int32_t frame, std::int32_t, QuarroFrameInfo* info, std::intptr_t, std::intptr_t,
                    std::intptr_t) override {
    std::lock_guard lock(g_libMutex);
    *info = QuarroFrameInfo{};
    g_lib.reads.push_back(frame);
    if (g_lib.readThrows) throw std::runtime_error("read");
    if (g_lib.readResult < 0) return g_lib.readResult;
    // 1024 bytes cover 16x8 pixels at 8 bytes each, and also 8 lines of one 128-byte group of
    // packed 4:2:2. The caller takes over the frame, and info->data points into it, so the data is
    // valid only until Release.
    auto* f = new ScriptedFrame(8 * 16 * 8);
    info->frame = f;
    info->data = f->data.data();
    info->width = 16;
    info->height = 8;
    // m_mode holds the mode of the latest Open on this object, so a reader that opens again with
    // 0x200B gets frames of that type whatever the script says.
    info->pixelType = m_mode == 0x200B ? 0x200B : g_lib.pixelType;
    return 0;
  }
  std::int32_t GetAudioInfo(KelAudioInfo* info) override {
    std::lock_guard lock(g_libMutex);
    if (g_lib.audioInfo < 0) return g_lib.audioInfo;
    info->sampleRate = g_lib.sampleRate;
    info->channels = g_lib.channels;
    return 0;
  }
  std::int32_t ReadAudio(std::int32_t frame, std::uint8_t* buffer, std::uint32_t bytes, std::int32_t* written,
                         std::int32_t channels, std::intptr_t) override {
    std::lock_guard lock(g_libMutex);
    g_lib.audioReads.push_back(frame);
    if (g_lib.samples < 0) return g_lib.samples;
    // Sample i of channel c: the bytes (i & 0xFF, c, frame), as far as the buffer holds.
    const std::size_t fit = bytes / (3u * static_cast<std::uint32_t>(channels));
    // A sample takes 3 bytes in each channel, so 12012 bytes for 2 channels hold 2002 samples.
    // Writing stops at that limit even if the script claims 5000. The channel count must be above
    // zero because the limit is divided by it.
    const std::size_t n = std::min<std::size_t>(fit, static_cast<std::size_t>(g_lib.samples));
    for (std::size_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) {
        // Samples are interleaved by channel: with 3 channels, sample 1 of channel 2 starts at
        // byte (1 * 3 + 2) * 3 = 15.
        std::uint8_t* p = buffer + (i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 3;
        p[0] = static_cast<std::uint8_t>(i);
        p[1] = static_cast<std::uint8_t>(c);
        p[2] = static_cast<std::uint8_t>(frame);
      }
    // The written size is in bytes over all channels, unlike the return value, which counts
    // samples per channel: 1602 samples of 3 channels give 14418 bytes.
    if (written != nullptr) *written = static_cast<std::int32_t>(3 * n * static_cast<std::size_t>(channels));
    return g_lib.samples;  // may claim more than it wrote
  }

 private:
  std::uint32_t m_mode = 0;
};

std::int32_t ScriptedGet(IKelFileIO** out) {
  std::lock_guard lock(g_libMutex);
  if (g_lib.noInstance) return -1;
  ++g_lib.instances;
  *out = new ScriptedIO();
  return 0;
}

std::int32_t ScriptedRelease(IKelFileIO* io) {
  {
    std::lock_guard lock(g_libMutex);
    ++g_lib.released;
  }
  delete static_cast<ScriptedIO*>(io);
  return 0;
}

// The table is built on first use and never deleted, so it stays valid for any node that still
// refers to it. The entry points and m_valid are set by hand, which sends the readers to the
// scripted functions instead of a loaded library.
CQuarroSymbol& ScriptedSymbol() {
  static CQuarroSymbol* symbol = [] {
    auto* s = new CQuarroSymbol("/nonexistent/libKelFileIO.so");
    s->m_getInstance = ScriptedGet;
    s->m_releaseInstance = ScriptedRelease;
    s->m_valid = true;
    return s;
  }();
  return *symbol;
}

// Takes frame's buffer off the edge a node published it on.
template <class Node>
std::shared_ptr<IBuf> ProcessOne(Node& node, std::uint64_t frame, corvel::RESULT* r) {
  // The edge lives on this stack frame, so the node must let go of it with ClearEdges before the
  // function returns. The buffer stays in the edge until Take, which yields null when Process
  // published nothing.
  CEdge edge;
  node.AddEdge(&edge, 1);
  *r = node.Process(&frame);
  node.ClearEdges();
  return edge.Take(&frame);
}

// SetFileIOSymbol changes a process-wide setting, so the fixture installs the scripted table
// before a test makes its readers and removes it in TearDown. Nodes that are locals of the test
// body are gone by then and have given their instances back through the scripted functions.
class ScriptedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lib = LibraryScript{};
    SetFileIOSymbol(&ScriptedSymbol());
    clip.codec = 18;
    clip.path = L"/media/A001C002.MOV";
    clip.hasVideoFormat = true;
    clip.videoFormat.width = 16;
    clip.videoFormat.height = 8;
    clip.videoFormat.bitDepth = 10;
    clip.videoFormat.formatCode = 18;
    clip.videoFormat.colorCode = 1;
    clip.frameMode = corvel::FRAMEMODE_24;
    // Ten hours counted at 24 frames a second, which is frame 864000.
    clip.startFrame = 10u * 3600u * 24u;
    // The property keeps a pointer, so changes a test makes to clip later are seen by the next
    // Initialize.
    property.clip = &clip;
    // Graph frame 0 is frame 5 of the source, so a test that processes frame 2 expects the library
    // to be asked for frame 7.
    property.startFrame = 5;
  }
  void TearDown() override { SetFileIOSymbol(nullptr); }

  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
};

// Each row pairs the clip's coding with the pixel type of a probed frame and lists the format the
// reader should settle on. The same type can mean different things: 0x200A is refused for format
// code 18, but for 10 and 9 it is accepted and the clip's colour code decides the colour model.
TEST_F(ScriptedLibrary, PixelTypesClassifyTheVideoFormat) {
  struct Case {
    std::uint32_t formatCode;
    std::uint32_t colorCode;
    std::uint32_t pixelType;
    corvel::RESULT result;
    std::uint32_t layout, model, bits;
    std::vector<std::uint32_t> opens;
  };
  const Case cases[] = {
      {18, 1, 0x1002, rc::OK, 7, 1, 10, {0}},
      {18, 1, 0x1006, rc::OK, 9, 1, 10, {0}},
      {18, 1, 0x1008, rc::OK, 9, 1, 10, {0}},
      {18, 1, 0x405, rc::OK, 8, 0, 10, {0}},
      {18, 1, 0x407, rc::OK, 5, 0, 10, {0}},
      {18, 1, 0x200A, rc::INPUT_OPEN, 0, 0, 0, {0}},
      {10, 1, 0x2009, rc::OK, 4, 1, 16, {0}},       // whatever the clip's bits
      {10, 1, 0x200A, rc::OK, 2, 1, 10, {0}},       // YCbCr by the clip's colour code
      {9, 2, 0x200A, rc::OK, 1, 0, 10, {0}},        // RGB
      {9, 1, 0x1002, rc::OK, 2, 1, 10, {0, 0x200B}},  // packed 4:2:2 of another coding: opened again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.formatCode << " 0x" << std::hex << c.pixelType);
    g_lib = LibraryScript{};
    g_lib.pixelType = c.pixelType;
    clip.videoFormat.formatCode = c.formatCode;
    clip.videoFormat.colorCode = c.colorCode;
    LogCapture log(2);
    CNodeFileIOReader node;
    ASSERT_EQ(node.Initialize(&property), c.result);
    EXPECT_EQ(g_lib.openModes, c.opens);
    // The probe takes frame 0 of the file and not the graph's start frame 5. The list holds one
    // entry even in the last row, so opening again does not probe a second time.
    EXPECT_EQ(g_lib.reads, (std::vector<int>{0}));  // the probe
    if (c.result != rc::OK) {
      // The open itself succeeded in this row, so the refusal comes from the pixel type of the
      // probed frame.
      EXPECT_TRUE(log.Has("<CNodeFileIOReader::Initialize> <Failed to open file @ ProRes >"));
      continue;
    }
    VideoFrameFormat f;
    EXPECT_TRUE(node.NegotiateFormat(&f));
    EXPECT_EQ(f.chromaLayout, c.layout);
    EXPECT_EQ(f.colorModel, c.model);
    EXPECT_EQ(f.bits, c.bits);
    EXPECT_EQ(f.width, 16u);
    EXPECT_EQ(f.writerFlag, 1u);
  }
  // Released: every instance went back, and no probed frame leaked (ASan).
  EXPECT_EQ(g_lib.released, g_lib.instances);
}

TEST_F(ScriptedLibrary, LogCurvesAreFullRange) {
  // With the fixture's own transferKind the table test expects writerFlag 1; this one field turns
  // it to 0.
  clip.videoFormat.transferKind = 2;
  CNodeFileIOReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  EXPECT_EQ(node.Format().writerFlag, 0u);
}

TEST_F(ScriptedLibrary, VideoReaderFailures) {
  struct Case {
    const char* name;
    std::function<void()> script;
    bool withGraph;
    corvel::RESULT result;
    const char* text;
  };
  const Case cases[] = {
      {"no graph", [] {}, false, rc::FAIL, "<CNodeFileIOReader::Initialize> <Invalid graph>"},
      {"no instance", [] { g_lib.noInstance = true; }, true, rc::FAIL,
       "<CNodeFileIOReader::Initialize> <Failed to get FileIO instance>"},
      {"open refused", [] { g_lib.openResults = {0}; }, true, rc::INPUT_OPEN,
       "<CNodeFileIOReader::Initialize> <Failed to open file>"},
      {"open throws", [] { g_lib.openThrows = true; }, true, rc::INPUT_OPEN,
       "<CNodeFileIOReader::Initialize> <Failed to open file>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_lib = LibraryScript{};
    // The script has to run after g_lib is reset, which would wipe its settings. The "open
    // refused" row answers 0, so an open result of zero counts as a failure just as -1 does.
    c.script();
    LogCapture log(2);
    CNodeFileIOReader node;
    EXPECT_EQ(node.Initialize(c.withGraph ? &property : nullptr), c.result);
    EXPECT_TRUE(log.Has(c.text));
  }
  // The reopen of a packed 4:2:2 frame of another coding fails.
  g_lib = LibraryScript{};
  clip.videoFormat.formatCode = 9;
  g_lib.pixelType = 0x1002;
  // The first open has to succeed so that the probe can find type 0x1002 under format code 9; only
  // then does the reader open again and meet the -1.
  g_lib.openResults = {6, -1};
  {
    LogCapture log(2);
    CNodeFileIOReader node;
    EXPECT_EQ(node.Initialize(&property), rc::INPUT_OPEN);
    EXPECT_TRUE(log.Has("<CNodeFileIOReader::Initialize> <Failed to open file>"));
  }
  // No clip metadata: no text.
  g_lib = LibraryScript{};
  clip.hasMeta = false;
  {
    LogCapture log(2);
    CNodeFileIOReader node;
    EXPECT_EQ(node.Initialize(&property), rc::FAIL);
    EXPECT_FALSE(log.Has("CNodeFileIOReader"));
  }
  EXPECT_EQ(g_lib.released, g_lib.instances);
}

TEST_F(ScriptedLibrary, FramesCarryTheirSourceNumberAndTimecode) {
  clip.frameMode = corvel::FRAMEMODE_60;
  CNodeFileIOReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  corvel::RESULT r = 0;
  auto buffer = ProcessOne(node, 2, &r);
  ASSERT_EQ(r, rc::OK);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(g_lib.reads.back(), 7);  // graph start 5 + frame 2
  auto* video = dynamic_cast<CBufVideoFileIO*>(buffer.get());
  ASSERT_NE(video, nullptr);
  // The timecode is the clip's start plus the source frame, 864000 + 7, and not plus the graph
  // frame 2. The mode is changed to 60 so that a reader with a fixed 24 would give a different
  // word.
  EXPECT_EQ(video->GetTimecode(), FrameTimecodeWord(clip.startFrame + 7, corvel::FRAMEMODE_60));
  VideoFrameFormat f;
  video->GetFormat(&f);
  EXPECT_EQ(f, node.Format());
  // Three planes are reported even for this packed picture, so the test asks for data in plane 0
  // alone.
  EXPECT_EQ(buffer->GetPlaneCount(), 3u);
  EXPECT_NE(buffer->GetPlane(0), nullptr);
  // Without an output edge the frame is read and let go (ASan: no leak).
  std::uint64_t frame = 3;
  EXPECT_EQ(node.Process(&frame), rc::OK);
  EXPECT_EQ(g_lib.reads.back(), 8);
  // Finalize itself must give the instance back, since the count is checked while the node still
  // exists.
  node.Finalize();
  EXPECT_EQ(g_lib.released, 1);
}

TEST_F(ScriptedLibrary, FailedReadsFailTheFrame) {
  for (const bool throws : {false, true}) {
    g_lib = LibraryScript{};
    CNodeFileIOReader node;
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    // The failure is scripted after Initialize because the probe there uses the same Read. A
    // negative answer and an exception must both end as INPUT_OPEN with nothing on the edge.
    g_lib.readResult = -5;
    g_lib.readThrows = throws;
    LogCapture log(2);
    corvel::RESULT r = 0;
    EXPECT_EQ(ProcessOne(node, 0, &r), nullptr);
    EXPECT_EQ(r, rc::INPUT_OPEN);
    EXPECT_TRUE(log.Has("<CNodeFileIOReader::Process> <Failed to read file>"));
  }
}

TEST_F(ScriptedLibrary, SoundIsDeinterleavedOnePlanePerChannel) {
  g_lib.channels = 3;
  // The count is the library's answer and not one worked out from the clip's frame rate: 24 frames
  // a second at 48000 Hz would give 2000.
  g_lib.samples = 1602;
  CNodeFileIOAudioReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  corvel::RESULT r = 0;
  auto buffer = ProcessOne(node, 4, &r);
  ASSERT_EQ(r, rc::OK);
  ASSERT_NE(buffer, nullptr);
  // Start frame 5 plus graph frame 4 is 9, which is also the third byte of each sample below. The
  // list has no other entry, so Initialize reads no sound to probe the file.
  EXPECT_EQ(g_lib.audioReads, (std::vector<int>{9}));
  auto* audio = dynamic_cast<IBufAudio*>(buffer.get());
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->GetSampleCount(), 1602u);
  AudioFrameFormat f;
  audio->GetFormat(&f);
  EXPECT_EQ(f, (AudioFrameFormat{1, 48000, 3, 24}));
  ASSERT_EQ(buffer->GetPlaneCount(), 3u);
  for (std::uint32_t c = 0; c < 3; ++c) {
    ASSERT_EQ(buffer->GetPlaneSize(c), 1602u * 3u);
    const std::uint8_t* p = buffer->GetPlane(c);
    // These samples take in both ends and two points past 255, where the first byte wraps: 700 is
    // stored as 188 and 1601 as 65.
    for (std::uint32_t i : {0u, 1u, 700u, 1601u}) {
      EXPECT_EQ(p[3 * i], static_cast<std::uint8_t>(i));
      EXPECT_EQ(p[3 * i + 1], c);
      EXPECT_EQ(p[3 * i + 2], 9);
    }
  }
}

TEST_F(ScriptedLibrary, SoundCountsFromTheLibraryAreChecked) {
  // More samples claimed than the 2002 of the scratch buffer: 2002 taken.
  g_lib.samples = 5000;
  {
    CNodeFileIOAudioReader node;
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    corvel::RESULT r = 0;
    auto buffer = ProcessOne(node, 0, &r);
    ASSERT_EQ(r, rc::OK);
    EXPECT_EQ(dynamic_cast<IBufAudio*>(buffer.get())->GetSampleCount(), 2002u);
    EXPECT_EQ(buffer->GetPlaneSize(1), 2002u * 3u);
  }
  // A negative count fails the frame.
  g_lib.samples = -7;
  {
    CNodeFileIOAudioReader node;
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    LogCapture log(2);
    corvel::RESULT r = 0;
    EXPECT_EQ(ProcessOne(node, 0, &r), nullptr);
    EXPECT_EQ(r, rc::INPUT_OPEN);
    EXPECT_TRUE(log.Has("<CNodeFileIOAudioReader::Process> <Failed to read file>"));
  }
}

// A clip without sound is a success with zero channels, whereas a failed query or a rate other
// than 48000 Hz after truncation is an error. The wrong rate is refused without a line from the
// node.
TEST_F(ScriptedLibrary, SoundReaderInitialisation) {
  struct Case {
    const char* name;
    std::function<void()> script;
    corvel::RESULT result;
    const char* text;  // null: no line of the node
    int channels;
  };
  const Case cases[] = {
      {"no sound", [] { g_lib.audioInfo = KELFILEIO_NO_AUDIO; }, rc::OK, nullptr, 0},
      {"information fails", [] { g_lib.audioInfo = -5; }, rc::FAIL,
       "<CNodeFileIOAudioReader::Initialize> <Failed to get audio infomation>", 0},
      {"44.1 kHz", [] { g_lib.sampleRate = 44100.0; }, rc::MEDIA_INFO, nullptr, 0},
      {"48000.5 Hz truncates to 48000", [] { g_lib.sampleRate = 48000.5; }, rc::OK, nullptr, 2},
      {"no instance", [] { g_lib.noInstance = true; }, rc::FAIL,
       "<CNodeFileIOAudioReader::Initialize> <Failed to get FileIO instance>", 0},
      {"open refused", [] { g_lib.openResults = {-1}; }, rc::INPUT_OPEN,
       "<CNodeFileIOAudioReader::Initialize> <Failed to open file>", 0},
      {"open throws", [] { g_lib.openThrows = true; }, rc::INPUT_OPEN,
       "<CNodeFileIOAudioReader::Initialize> <Failed to open file>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_lib = LibraryScript{};
    c.script();
    LogCapture log(2);
    CNodeFileIOAudioReader node;
    EXPECT_EQ(node.Initialize(&property), c.result);
    if (c.text != nullptr) {
      EXPECT_TRUE(log.Has(c.text));
    } else {
      EXPECT_FALSE(log.Has("CNodeFileIOAudioReader"));
    }
    if (c.result != rc::OK) continue;
    EXPECT_EQ(node.Channels(), c.channels);
    // Without sound every frame puts an empty buffer.
    corvel::RESULT r = 0;
    // In the "no sound" row the reader must not ask the library for sound, as ReadAudio would then
    // divide by a channel count of zero.
    auto buffer = ProcessOne(node, 1, &r);
    ASSERT_EQ(r, rc::OK);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetPlaneCount(), static_cast<std::uint32_t>(c.channels));
  }
  CNodeFileIOAudioReader node;
  LogCapture log(2);
  EXPECT_EQ(node.Initialize(nullptr), rc::FAIL);
  EXPECT_TRUE(log.Has("<CNodeFileIOAudioReader::Initialize> <Invalid graph>"));
}

// ---- the six graphs of codec and file-I/O clips

class CodecGraphs : public ScriptedLibrary {
 protected:
  // The base runs first because it resets the script and fills the clip that is changed here. The
  // path then names a real MXF file for CNodeMXFAudioReader, while the pictures still come from
  // ScriptedIO, which ignores the path it is given.
  void SetUp() override {
    ScriptedLibrary::SetUp();
    // Sound elements for the MXF audio reader of the codec graphs.
    kit.frames = 3;
    kit.metadata->setChannelCount(2);
    kit.sound = [](int frame, std::uint32_t channel) {
      // The fill byte tells frame and channel apart: frame 2 of channel 1 gives 2 * 16 + 1 + 1 =
      // 34.
      return testsupport::Bytes(6, static_cast<std::uint8_t>(frame * 16 + static_cast<int>(channel) + 1));
    };
    testsupport::WriteKitMxf(dir / "a.mxf", kit);
    clip.path = (dir / "a.mxf").wstring();
    clip.hasAudio = true;
    clip.audioFormat.channelCount = 2;
    clip.audioFormat.samplingRate = 48000;
    clip.audioFormat.bytesPerSample = 3;
    clip.audioFormat.bitsPerSample = 24;
    job.output_path = (dir / "out" / "clip_%07d.dpx").wstring();
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;  // any output size
    job.framing.flip = 1;
    fs::create_directory(dir / "out");
  }

  TempDir dir;
  testsupport::KitClip kit;
  corvel::TRANSCODE_PARAM job;
};

// Each row goes from key to class to factory, then compares the nodes and links that Create made.
// There are seven rows for six classes because two keys lead to CGraphTranscode_Codec_V. Rows with
// video run a second time with a writer the graph cannot link.
TEST_F(CodecGraphs, WiringTableOfTheSixGraphs) {
  using testsupport::RecordingAudioWriter;
  using testsupport::RecordingVideoAudioWriter;
  using testsupport::RecordingVideoWriter;
  using testsupport::WriterRecord;
  using testsupport::WriterScript;
  enum WriterSet { AUDIO, VIDEO, SEPARATE, COMBINED };
  struct Case {
    GraphKey key;
    const char* graphClass;
    WriterSet writers;
    std::vector<std::string> nodes;
    // Order counts, as the vectors are compared whole. In the combined graphs {1, 3} and {2, 3}
    // both end at node 3, the one writer that takes picture and sound.
    std::vector<std::pair<int, int>> links;  // node indices; -1 none
    const char* linkText;                    // null: no video
  };
  const std::vector<Case> cases = {
      {{1, 0, 2}, "CGraphTranscode_Codec_V", VIDEO,
       {"CNodeFileIOReader", "CNodeConvertCodec", "CNodeVideoWriter"}, {{0, 1}, {1, 2}},
       "<CGrpahTranscodeCodec_V::Create> <Failed to set video format>"},
      {{1, 0, 4}, "CGraphTranscode_Codec_V", VIDEO,
       {"CNodeFileIOReader", "CNodeConvertCodec", "CNodeVideoWriter"}, {{0, 1}, {1, 2}},
       "<CGrpahTranscodeCodec_V::Create> <Failed to set video format>"},
      {{1, 2, 2}, "CGraphTranscode_Codec_V_A", SEPARATE,
       {"CNodeFileIOReader", "CNodeConvertCodec", "CNodeVideoWriter", "CNodeMXFAudioReader", "CNodeAudioConvert",
        "CNodeAudioWriter"},
       {{0, 1}, {1, 2}, {3, 4}, {4, 5}}, "<CGrpahTranscode_V_A::Create> <Failed to set video format>"},
      {{3, 0, 2}, "CGraphTranscode_Codec_Va", COMBINED,
       {"CNodeFileIOReader", "CNodeConvertCodec", "CNodeMXFAudioReader", "CNodeVideoAudioWriter"},
       {{0, 1}, {1, 3}, {2, 3}}, "<CGrpahTranscodeCodec_V::Create> <Failed to set video format>"},
      {{0, 2, 4}, "CGraphTranscode_FileIO_A", AUDIO,
       {"CNodeFileIOAudioReader", "CNodeAudioConvert", "CNodeAudioWriter"}, {{0, 1}, {1, 2}}, nullptr},
      {{1, 2, 4}, "CGraphTranscode_FileIO_V_A", SEPARATE,
       {"CNodeFileIOReader", "CNodeConvertCodec", "CNodeVideoWriter", "CNodeFileIOAudioReader", "CNodeAudioConvert",
        "CNodeAudioWriter"},
       {{0, 1}, {1, 2}, {3, 4}, {4, 5}}, "<CGrpahTranscode_V_A::Create> <Failed to set video format>"},
      {{3, 0, 4}, "CGraphTranscode_FileIO_Va", COMBINED,
       {"CNodeFileIOReader", "CNodeConvertCodec", "CNodeFileIOAudioReader", "CNodeVideoAudioWriter"},
       {{0, 1}, {1, 3}, {2, 3}}, "<CGrpahTranscode_FileIO_Va::Create> <Failed to set video format>"},
  };
  const auto factories = TranscodeGraphFactories();
  for (const Case& c : cases) {
    for (const bool refuse : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.graphClass << (refuse ? " refusing writer" : ""));
      if (refuse && c.linkText == nullptr) continue;
      g_lib = LibraryScript{};
      const auto cls = GraphClassOf(c.key);
      ASSERT_TRUE(cls.has_value());
      EXPECT_STREQ(GraphClassName(*cls), c.graphClass);
      std::unique_ptr<IGraph> made = factories.at(*cls)();
      auto* graph = dynamic_cast<CGraphTranscodeFamily*>(made.get());
      ASSERT_NE(graph, nullptr);
      auto v = std::make_shared<WriterRecord>();
      auto a = std::make_shared<WriterRecord>();
      WriterScript vs;
      vs.format = VideoFrameFormat{16, 8, 16, 0, 1, 0, 0, 0.0f};
      // A writer of the other video kind has no format for the writer node.
      std::shared_ptr<IFormat> video = std::make_shared<RecordingVideoWriter>(vs, v);
      std::shared_ptr<IFormat> combined = std::make_shared<RecordingVideoAudioWriter>(vs, v);
      // After the swap a row that needs a video writer gets the combined one and the other way
      // round. SetOption and SetParam still succeed, so the mismatch first shows in Create.
      if (refuse) std::swap(video, combined);
      std::vector<std::shared_ptr<IFormat>> writers;
      if (c.writers == AUDIO) writers = {std::make_shared<RecordingAudioWriter>(WriterScript{}, a)};
      if (c.writers == VIDEO) writers = {video};
      if (c.writers == SEPARATE) writers = {video, std::make_shared<RecordingAudioWriter>(WriterScript{}, a)};
      if (c.writers == COMBINED) writers = {combined};
      ASSERT_EQ(graph->SetOption(&job, writers), rc::OK);
      // The last frame is included: 0 to 2 is three frames, which the loop below processes as
      // graph frames 0, 1 and 2.
      corvel::TRANSCODE_RANGE range{&clip, 0, 2};
      corvel::TRANSCODE_OPTION option;
      option.duplication = 1;
      ASSERT_EQ(graph->SetParam(&range, &option), rc::OK);
      LogCapture log(2);
      ASSERT_EQ(graph->Create(), refuse ? rc::FAIL : rc::OK) << log.Text();
      std::vector<std::string> names;
      const std::vector<INode*> nodes = graph->Nodes();
      for (INode* n : nodes) {
        std::string name = typeid(*n).name();
        // Under the Itanium C++ ABI the name of a class outside any namespace is its length and
        // then its text, as in "17CNodeFileIOReader", so dropping the leading digits leaves the
        // class name. A node inside a namespace would need other handling.
        names.push_back(name.substr(name.find_first_not_of("0123456789")));
      }
      EXPECT_EQ(names, c.nodes);
      std::vector<std::pair<int, int>> links;
      auto index = [&](INode* n) {
        const auto it = std::find(nodes.begin(), nodes.end(), n);
        // A link end that is null or not among the graph's nodes becomes -1, so it shows up as a
        // mismatch with the table.
        return it == nodes.end() ? -1 : static_cast<int>(it - nodes.begin());
      };
      for (const auto& [from, to] : graph->Connections()) links.emplace_back(index(from), index(to));
      EXPECT_EQ(links, c.links);
      if (refuse) {
        EXPECT_TRUE(log.Has(c.linkText));
        // The reader's link was tried after the writer's failed.
        auto* converter = dynamic_cast<CNodeConvertBase*>(graph->VideoConverter());
        ASSERT_NE(converter, nullptr);
        EXPECT_EQ(converter->InputFormat().width, 16u);
        // A graph whose Create failed is finalized without Prepare or Process.
        graph->Finalize();
        continue;
      }
      EXPECT_EQ(graph->VideoConverter() != nullptr, c.linkText != nullptr);
      // The calls go in a fixed order: Create, Prepare, Process for each frame, Unprepare,
      // Finalize, CloseFormats. The records are read after that and outlive the writers, because v
      // and a share their ownership.
      ASSERT_EQ(graph->Prepare(), rc::OK);
      for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(graph->Process(&f), rc::OK) << f;
      graph->Unprepare();
      graph->Finalize();
      graph->CloseFormats();
      // A combined writer reports into v alone, so a is checked only where the row has an audio
      // writer of its own.
      if (c.writers != AUDIO) {
        EXPECT_EQ(v->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
      }
      if (c.writers == AUDIO || c.writers == SEPARATE) {
        EXPECT_EQ(a->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
      }
    }
  }
}

// ---- a ProRes clip with sound through the real library

class ProResClip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without ffmpeg s_made stays false and no directory is made, so SetUp must test for the tool
    // before it asserts s_made or uses s_dir.
    if (!testsupport::HaveTool("ffmpeg")) return;
    s_dir = std::make_unique<TempDir>();
    const std::string video = (s_dir->path() / "v.mov").string();
    const std::string sound = (s_dir->path() / "a.wav").string();
    // Each step needs the file of the one before, and && stops at the first failure. The sound
    // lasts 0.4 s, or 19200 samples, more than the 6 * 2002 = 12012 that six frames use. Its three
    // channels carry different signals, so a mix-up would show. The last step unpacks the finished
    // clip's sound into raw interleaved samples for comparison.
    s_made = testsupport::Ffmpeg("-f lavfi -i testsrc2=size=96x54:rate=24000/1001 -frames:v 6 -c:v prores_ks -profile:v 2 "
                                 "-pix_fmt yuv422p10le " + video) &&
             testsupport::Ffmpeg("-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*1000*t)|0.1:d=0.4:s=48000\" "
                                 "-c:a pcm_s24le " + sound) &&
             testsupport::Ffmpeg("-i " + video + " -i " + sound + " -map 0:v -map 1:a -c:v copy -c:a pcm_s24le " +
                                 (s_dir->path() / "p.mov").string()) &&
             testsupport::Ffmpeg("-i " + (s_dir->path() / "p.mov").string() + " -map 0:a -c:a pcm_s24le -f s24le " +
                                 (s_dir->path() / "p.s24").string());
  }
  // Removing the directory here and not in TearDown lets the tests of the suite share one encoded
  // clip.
  static void TearDownTestSuite() { s_dir.reset(); }
  void SetUp() override {
    QM_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(s_made);
    ASSERT_TRUE(pipelinetest::RealFileIOSymbol().m_valid);
    SetFileIOSymbol(&pipelinetest::RealFileIOSymbol());
    clip.codec = 18;
    clip.path = (s_dir->path() / "p.mov").wstring();
    clip.hasVideoFormat = true;
    clip.videoFormat.width = 96;
    clip.videoFormat.height = 54;
    clip.videoFormat.bitDepth = 10;
    clip.videoFormat.formatCode = 18;
    clip.videoFormat.colorCode = 1;
    clip.frameMode = corvel::FRAMEMODE_23_976;
    clip.hasAudio = true;
    clip.audioFormat.channelCount = 3;
    clip.audioFormat.samplingRate = 48000;
    clip.audioFormat.bytesPerSample = 3;
    clip.audioFormat.bitsPerSample = 24;
    property.clip = &clip;
    job.output_path = (dir.path() / "clip_%07d.dpx").wstring();
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
    job.framing.flip = 1;
  }
  void TearDown() override { SetFileIOSymbol(nullptr); }

  static inline std::unique_ptr<TempDir> s_dir;
  static inline bool s_made = false;
  TempDir dir;
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
  corvel::TRANSCODE_PARAM job;
};

TEST_F(ProResClip, ReadersGivePackedPicturesAndEachFramesSound) {
  CNodeFileIOReader video;
  ASSERT_EQ(video.Initialize(&property), rc::OK);
  EXPECT_EQ(video.Format().chromaLayout, 7u);  // packed 4:2:2
  EXPECT_EQ(video.Format().colorModel, 1u);
  CNodeFileIOAudioReader audio;
  ASSERT_EQ(audio.Initialize(&property), rc::OK);
  ASSERT_EQ(audio.Channels(), 3);
  const std::string pcm = testsupport::ReadFile(s_dir->path() / "p.s24");
  // The frames are asked for out of order, so each read has to find its own position and cannot
  // rely on the one before.
  for (std::uint64_t f : {0u, 3u, 1u, 5u}) {
    corvel::RESULT r = 0;
    auto picture = ProcessOne(video, f, &r);
    ASSERT_EQ(r, rc::OK);
    ASSERT_NE(picture, nullptr);
    // One group of 48 pixels takes 128 bytes, so a line of 96 pixels takes 256 and the 54 lines
    // take 13824.
    EXPECT_EQ(picture->GetPlaneSize(0), 128u * 2u * 54u);  // two 48-pixel groups a line
    auto sound = ProcessOne(audio, f, &r);
    ASSERT_EQ(r, rc::OK);
    ASSERT_EQ(sound->GetPlaneCount(), 3u);
    // At 24000/1001 frames a second a frame lasts 48000 * 1001 / 24000 = 2002 samples, with no
    // remainder to spread over frames.
    ASSERT_EQ(sound->GetPlaneSize(0), 2002u * 3u);
    // The raw file interleaves three 3-byte channels, 9 bytes a sample, while the reader gives one
    // plane per channel. For frame 3, sample 1000 and channel 2, byte 3000 of plane 2 must match
    // byte 9 * (3 * 2002 + 1000) + 6 = 63060 of the file.
    for (std::uint32_t c = 0; c < 3; ++c)
      for (std::size_t i : {std::size_t{0}, std::size_t{1000}, std::size_t{2001}})
        EXPECT_EQ(0, std::memcmp(sound->GetPlane(c) + 3 * i, pcm.data() + 9 * (f * 2002 + i) + 3 * c, 3)) << f << " " << c;
  }
}

TEST_F(ProResClip, SeparateWritersGetEveryFrameInOrder) {
  auto v = std::make_shared<testsupport::WriterRecord>();
  auto a = std::make_shared<testsupport::WriterRecord>();
  testsupport::WriterScript vs;
  vs.format = VideoFrameFormat{96, 54, 16, 0, 1, 0, 0, 0.0f};
  CGraphTranscode_FileIO_V_A graph;
  ASSERT_EQ(graph.SetOption(&job, {std::make_shared<testsupport::RecordingVideoWriter>(vs, v),
                                   std::make_shared<testsupport::RecordingAudioWriter>(testsupport::WriterScript{}, a)}),
            rc::OK);
  // Clip frames 1 to 5, both included, make five graph frames.
  corvel::TRANSCODE_RANGE range{&clip, 1, 5};
  corvel::TRANSCODE_OPTION option;
  option.duplication = 1;
  ASSERT_EQ(graph.SetParam(&range, &option), rc::OK);
  LogCapture log(2);
  ASSERT_EQ(graph.Create(), rc::OK) << log.Text();
  ASSERT_EQ(graph.Prepare(), rc::OK);
  for (std::uint64_t f = 0; f < 5; ++f) ASSERT_EQ(graph.Process(&f), rc::OK) << f;
  graph.Unprepare();
  graph.Finalize();
  graph.CloseFormats();
  // The writers are given graph frames counted from 0, not the clip's own numbers 1 to 5.
  EXPECT_EQ(v->Frames(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(a->Frames(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  // The converted picture takes two bytes a pixel in its first plane, 96 * 54 * 2 = 10368.
  for (std::uint32_t size : v->firstPlaneSizes) EXPECT_EQ(size, 96u * 54u * 2u);
  // One audio buffer a frame: the channels in pairs of 2002 samples of 6 bytes.
  EXPECT_EQ(a->bufferCounts, (std::vector<std::size_t>(5, 1)));
  EXPECT_EQ(a->firstPlaneSizes, (std::vector<std::uint32_t>(5, 2002u * 6u)));
}

}  // namespace
