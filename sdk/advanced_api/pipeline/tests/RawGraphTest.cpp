// The camera RAW graphs on K90 RAW clips the kit writes: the reader's video
// and audio outputs, the audio-only graph with its empty video output, and
// frames of our RAW coding developed to a recording writer.
#include "pipeline/GraphFamily.h"
#include "KitClipSource.h"

#include "mxf/K90RawReader.h"

#include "LogCapture.h"
#include "MxfFixture.h"
#include "TestSupport.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "transcode/RecordingWriter.h"

#include <tolvane/Tolvane.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using testsupport::Bytes;
using testsupport::LogCapture;
using testsupport::TempDir;
using testsupport::WriterRecord;
using testsupport::WriterScript;

namespace {

// Feeds a small three-frame RAW clip through the reader node and the transcode graphs and compares
// what reaches the edges or the recording writers. The fixture installs two hooks that connect its
// fake clip to a clip source and a white balance, and removes them afterwards. A test writes the
// clip file itself when it needs one. The graph tests then follow one order: SetOption, SetParam,
// Create, Prepare, Process for each frame, Unprepare, Finalize and CloseFormats.
KitClipSource* g_source = nullptr;
// The hooks are plain function pointers and cannot capture the fixture, so they find its objects
// through these globals.
testsupport::FakeClip* g_engineClip = nullptr;

// A clip other than the fixture's gets no source, which is what makes the reader's Initialize fail
// for it.
IK90ClipSource* SourceOf(corvel::IClip* clip) { return clip == g_engineClip ? g_source : nullptr; }
bool WhiteBalanceOf(corvel::IClip* clip, std::int32_t* kelvin) {
  if (clip != g_engineClip) return false;
  *kelvin = 5600;
  return true;
}

// A 64x32 frame of our RAW coding, a different level per frame.
Bytes RawFrame(int n) {
  constexpr std::uint32_t w = 64, h = 32;
  // A flat picture: frames 0, 1 and 2 have the levels 8000, 12000 and 16000. The level fits 16
  // bits up to n = 14, which gives 64000.
  std::vector<std::uint16_t> mosaic(w * h, static_cast<std::uint16_t>(8000 + 4000 * n));
  tolvane_dev::RawFrameInfo info;
  info.width = w;
  info.height = h;
  // The buffer starts at the size the coder gives for this picture and is cut to the bytes written
  // afterwards.
  Bytes out(static_cast<std::size_t>(tolvane_dev::rawFrameByteSize(w, h)));
  std::size_t written = 0;
  EXPECT_EQ(tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written), 0);
  out.resize(written);
  return out;
}

class RawGraphs : public ::testing::Test {
 protected:
  // The clip is built in memory only, and no file exists until a test calls WriteKitMxf. That
  // leaves room to change kit.picture first, and to test a missing file.
  void SetUp() override {
    kit = testsupport::K90Clip(3, 2, 100, 5);
    // The source and the fake clip repeat by hand what the kit was built with: 3 frames, 2
    // channels, start 100, codec 5. Change them together.
    source.path = (dir / "A001.MXF").wstring();
    source.frames = 3;
    source.start = 100;
    clip.codec = 5;
    clip.path = source.path;
    clip.hasVideoFormat = true;
    clip.videoFormat.width = 64;
    clip.videoFormat.height = 32;
    clip.videoFormat.bitDepth = 16;
    clip.hasAudio = true;
    clip.audioFormat.channelCount = 2;
    clip.audioFormat.samplingRate = 48000;
    clip.audioFormat.bytesPerSample = 3;
    clip.audioFormat.bitsPerSample = 24;
    g_source = &source;
    g_engineClip = &clip;
    SetK90ClipSourceOf(&SourceOf);
    SetEngineClipWhiteBalance(&WhiteBalanceOf);
    property.clip = &clip;
    job.output_path = (dir / "out.dpx").wstring();
    job.framing.flip = 1;
  }
  // The hooks lead to members of this fixture, which are about to be destroyed, so they must not
  // stay installed.
  void TearDown() override {
    SetK90ClipSourceOf(nullptr);
    SetEngineClipWhiteBalance(nullptr);
  }

  TempDir dir;
  testsupport::KitClip kit;
  KitClipSource source;
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
  corvel::TRANSCODE_PARAM job;
};

TEST_F(RawGraphs, ReaderPublishesVideoAndAudioOnTheirOutputs) {
  testsupport::WriteKitMxf(dir / "A001.MXF", kit);
  // Process counts from this start: frame 1 of the job is frame 1 + 1 = 2 of the file, the last of
  // the three. That is why picture 2 and sound 2 are expected below.
  property.startFrame = 1;
  struct Case {
    bool videoEdge;
    int outputs;
  };
  for (const Case& c : {Case{true, 1}, Case{true, 2}, Case{false, 2}}) {
    SCOPED_TRACE(std::to_string(c.videoEdge) + " " + std::to_string(c.outputs));
    CNodeRawReader node;
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    CEdge video;
    CEdge audio;
    // The order of the calls decides the output: video first, audio second. A null edge still
    // takes the first place, so the audio does not slip into the video output.
    node.AddEdge(c.videoEdge ? &video : nullptr, 1);
    if (c.outputs == 2) node.AddEdge(&audio, 1);
    const std::uint64_t f = 1;
    ASSERT_EQ(node.Process(&f), rc::OK);
    // An edge that was not attached yields nothing, so both can be asked in every case.
    const auto v = video.Take(&f);
    const auto a = audio.Take(&f);
    EXPECT_EQ(static_cast<bool>(v), c.videoEdge);
    EXPECT_EQ(static_cast<bool>(a), c.outputs == 2);
    if (v) {
      EXPECT_TRUE(Bytes(v->GetPlane(0), v->GetPlane(0) + v->GetPlaneSize(0)) == testsupport::K90Picture(2, 5));
    }
    if (a) {
      // Plane 1 is read next, so the test stops here if there are fewer than two planes.
      ASSERT_GE(a->GetPlaneCount(), 2u);
      EXPECT_TRUE(Bytes(a->GetPlane(1), a->GetPlane(1) + a->GetPlaneSize(1)) == testsupport::K90Sound(2, 1, 5));
    }
    node.Finalize();
  }
}

TEST_F(RawGraphs, ReaderFailures) {
  {
    CNodeRawReader node;
    LogCapture log(2);
    EXPECT_EQ(node.Initialize(nullptr), rc::FAIL);
    EXPECT_TRUE(log.Has("<CNodeK90Reader::Initialize> <Invalid graph>"));
  }
  {
    // SourceOf returns null for this clip, so the result is FAIL and not the INPUT_OPEN of a file
    // that cannot be opened.
    testsupport::FakeClip other;  // not the engine's clip
    property.clip = &other;
    CNodeRawReader node;
    EXPECT_EQ(node.Initialize(&property), rc::FAIL);
    property.clip = &clip;
  }
  {
    CNodeRawReader node;  // no file
    LogCapture log(2);
    // The clip is known here, but its file is written only further down.
    EXPECT_EQ(node.Initialize(&property), rc::INPUT_OPEN);
    EXPECT_TRUE(log.Has("<CNodeK90Reader::Initialize> <Failed to open file>"));
  }
  testsupport::WriteKitMxf(dir / "A001.MXF", kit);
  CNodeRawReader node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  LogCapture log(2);
  // Beyond the three frames of the clip: Initialize succeeds and the failure comes with the read.
  const std::uint64_t f = 9;
  EXPECT_EQ(node.Process(&f), rc::INPUT_OPEN);
  EXPECT_TRUE(log.Has("<CNodeK90Reader::Process> <Failed to read file>"));
}

TEST_F(RawGraphs, AudioOnlyGraphKeepsTheVideoOutputEmpty) {
  testsupport::WriteKitMxf(dir / "A001.MXF", kit);
  auto record = std::make_shared<WriterRecord>();
  CGraphTranscode_Raw_A graph;
  ASSERT_EQ(graph.SetOption(&job, {std::make_shared<testsupport::RecordingAudioWriter>(WriterScript{}, record)}), rc::OK);
  corvel::TRANSCODE_RANGE range{&clip, 0, 2};
  corvel::TRANSCODE_OPTION option;
  // Overwrite, so the duplicate check cannot interfere with the run.
  option.duplication = 1;
  ASSERT_EQ(graph.SetParam(&range, &option), rc::OK);
  ASSERT_EQ(graph.Create(), rc::OK);
  ASSERT_EQ(graph.Prepare(), rc::OK);
  for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(graph.Process(&f), rc::OK);
  graph.Unprepare();
  graph.Finalize();
  EXPECT_EQ(record->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
  ASSERT_EQ(record->bufferCounts.size(), 3u);
  // The audio writer gets one buffer per frame; the empty video output adds none.
  EXPECT_EQ(record->bufferCounts[0], 1u);
  graph.CloseFormats();
}

TEST_F(RawGraphs, FramesOfOurCodingAreDeveloped) {
  // Must precede WriteKitMxf, which puts the pictures into the file. The pictures have to be real
  // coded frames here because this graph develops them.
  kit.picture = [](int n) { return RawFrame(n); };
  testsupport::WriteKitMxf(dir / "A001.MXF", kit);
  clip.videoFormat.width = 64;
  // Input mode 0 has codes for 4096x2160 and its half only: develop at the
  // full size of the frames with scaling.
  job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
  auto record = std::make_shared<WriterRecord>();
  WriterScript script;
  script.format = VideoFrameFormat{64, 32, 16, 0, 1, 0, 0, 0.0f};
  CGraphTranscode_Raw_V graph;
  ASSERT_EQ(graph.SetOption(&job, {std::make_shared<testsupport::RecordingVideoWriter>(script, record)}), rc::OK);
  corvel::TRANSCODE_RANGE range{&clip, 0, 2};
  corvel::TRANSCODE_OPTION option;
  option.duplication = 1;
  ASSERT_EQ(graph.SetParam(&range, &option), rc::OK);
  LogCapture log(2);
  // The captured log is attached to a failure, since the result code alone does not tell which
  // step went wrong.
  ASSERT_EQ(graph.Create(), rc::OK) << log.Text();
  ASSERT_EQ(graph.Prepare(), rc::OK);
  for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(graph.Process(&f), rc::OK) << log.Text();
  graph.Unprepare();
  graph.Finalize();
  EXPECT_EQ(record->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
  // 64 * 32 * 2 = 4096 bytes: one 16-bit sample per pixel in the first plane.
  for (std::uint32_t size : record->firstPlaneSizes) EXPECT_EQ(size, 64u * 32u * 2u);
  graph.CloseFormats();
}

TEST_F(RawGraphs, VideoAndAudioGraphsFeedBothKindsOfWriters) {
  kit.picture = [](int n) { return RawFrame(n); };
  testsupport::WriteKitMxf(dir / "A001.MXF", kit);
  job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
  WriterScript script;
  script.format = VideoFrameFormat{64, 32, 16, 0, 1, 0, 0, 0.0f};
  script.parallelCount = 1;
  // The same job runs with two separate writers and then with one that takes both kinds. Records
  // and graph are new in each pass, so the frame lists start empty.
  for (const bool combined : {false, true}) {
    SCOPED_TRACE(combined);
    auto video = std::make_shared<WriterRecord>();
    auto audio = std::make_shared<WriterRecord>();
    std::unique_ptr<CGraphTranscodeFamily> graph;
    std::vector<std::shared_ptr<IFormat>> writers;
    if (combined) {
      graph = std::make_unique<CGraphTranscode_Raw_Va>();
      writers = {std::make_shared<testsupport::RecordingVideoAudioWriter>(script, video)};
    } else {
      graph = std::make_unique<CGraphTranscode_Raw_V_A>();
      // The video writer comes first, then the audio writer, matching the graph's two outputs.
      writers = {std::make_shared<testsupport::RecordingVideoWriter>(script, video),
                 std::make_shared<testsupport::RecordingAudioWriter>(WriterScript{}, audio)};
    }
    ASSERT_EQ(graph->SetOption(&job, writers), rc::OK);
    corvel::TRANSCODE_RANGE range{&clip, 0, 2};
    corvel::TRANSCODE_OPTION option;
    option.duplication = 1;
    ASSERT_EQ(graph->SetParam(&range, &option), rc::OK);
    ASSERT_EQ(graph->Create(), rc::OK);
    ASSERT_EQ(graph->Prepare(), rc::OK);
    for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(graph->Process(&f), rc::OK);
    graph->Unprepare();
    graph->Finalize();
    EXPECT_EQ(video->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
    if (combined) {
      // Video on the first input, the reader's raw audio on the second.
      EXPECT_EQ(video->bufferCounts, (std::vector<std::size_t>{2, 2, 2}));
      // The writer's script says 1 and the graph still reports 3, so the graph does not simply
      // pass on the writer's number.
      EXPECT_EQ(graph->GetParallelCount(), 3);
    } else {
      // With separate writers the sound has its own record, which must show the same frames in the
      // same order as the video.
      EXPECT_EQ(audio->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
    }
    graph->CloseFormats();
  }
}

}  // namespace
