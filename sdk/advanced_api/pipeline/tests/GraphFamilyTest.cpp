// The transcode graphs on image sequences written by oiiotool with companion
// WAV files from ffmpeg: writers taken over and opened, nodes wired, frames
// through the transcoder to recording writers in order.
#include "pipeline/GraphFamily.h"
#include "pipeline/TranscoderObject.h"

#include "sequence/SeqAudioReader.h"

#include "LogCapture.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "Tools.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeFactories.h"
#include "transcode/FakeNodes.h"
#include "transcode/RecordingListener.h"
#include "transcode/RecordingWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using testsupport::LogCapture;
using testsupport::RecordingAudioWriter;
using testsupport::RecordingVideoAudioWriter;
using testsupport::RecordingVideoWriter;
using testsupport::TempDir;
using testsupport::WriterRecord;
using testsupport::WriterScript;

namespace {

// Matches the size and depth of the frames SetUp writes. The threaded audio test relies on it for
// the plane size it expects.
constexpr VideoFrameFormat kWriterFormat{64, 32, 16, 0, 1, 0, 0, 0.0f};

class SeqGraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
    QM_REQUIRE_TOOL("ffmpeg");
    // The files are numbered from 1 while the ranges in the tests start at 0, so f.0001.dpx to
    // f.0004.dpx serve frames 0 to 3.
    for (int i = 1; i <= kFrames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f.%04d.dpx", i);
      const auto [status, out] = testsupport::Run("oiiotool --pattern checker:width=8:height=8 64x32 3 -d uint16 -o '" +
                                                  (dir / name).string() + "'");
      ASSERT_EQ(status, 0) << out;
    }
    const std::wstring first = (dir / "f.0001.dpx").wstring();
    // The reader itself names the companion file, so the WAV is written where it will look for it.
    const fs::path wav = fs::path(SeqAudioReader::CompanionPath(first, 1));
    ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1 -ac 2 -c:a pcm_s16le '" +
                                    wav.string() + "'"));
    // These fields describe the files just written, by hand. Size, bit depth and frame count have
    // to follow the oiiotool command and kFrames when either changes.
    clip.codec = 20;
    clip.path = first;
    clip.hasVideoFormat = true;
    clip.videoFormat.width = 64;
    clip.videoFormat.height = 32;
    clip.videoFormat.bitDepth = 16;
    clip.videoFormat.formatCode = 25;
    clip.hasAudio = true;
    clip.audioFormat.channelCount = 2;
    clip.audioFormat.samplingRate = 48000;
    clip.audioFormat.bytesPerSample = 3;
    clip.audioFormat.bitsPerSample = 24;
    clip.frameMode = corvel::FRAMEMODE_24;
    clip.durationFrames = kFrames;
    // A pattern for numbered frames. The audio writer gets the same path without "_%07d.dpx",
    // which gives out/clip.
    job.output_path = (dir / "out" / "clip_%07d.dpx").wstring();
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
    job.framing.flip = 1;
    fs::create_directory(dir / "out");
  }

  static constexpr int kFrames = 4;
  TempDir dir;
  testsupport::FakeClip clip;
  corvel::TRANSCODE_PARAM job;
};

// Through the transcoder's executor and frame threads.
class SeqGraphsThreaded : public SeqGraphs {};

TEST_F(SeqGraphsThreaded, SequenceWithAudioReachesBothWritersInFrameOrder) {
  testsupport::FakeFactories fakes;
  fakes.RealGraphs();
  WriterScript video;
  video.format = kWriterFormat;
  fakes.AddVideoWriter(1, 1, video);
  fakes.AddAudioWriter(0x100);
  // Prepare chooses the graph from the job's two formats; the numbers must be those the fake
  // writers were registered under, here 1 and 0x100.
  job.video_format = 1;
  job.audio_format = 0x100;
  CTranscoder t(pipelinetest::TestHooks());
  testsupport::RecordingListener listener;
  // Attached before Start, so the final state cannot come before anyone listens for it.
  t.SetStateListener(&listener);
  corvel::IClip* handle = &clip;
  ASSERT_EQ(t.Prepare(&handle, &job), rc::OK);
  ASSERT_NE(dynamic_cast<CGraphTranscode_Seq_V_A*>(t.GetGraph()), nullptr);
  corvel::TRANSCODE_RANGE range{&clip, 0, kFrames - 1};
  corvel::TRANSCODE_OPTION option;
  corvel::CTranscodeResult result;
  ASSERT_EQ(t.Start(&range, &option, &result), rc::OK);
  // The run goes on in other threads after Start returns. Checks of states and recorded frames
  // have to come after this wait.
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States().back(), 6u);
  EXPECT_EQ(fakes.writerRecord->Frames(), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(fakes.audioRecord->Frames(), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  // The plane sizes are read straight from the shared record, so its mutex is held meanwhile. Each
  // first plane has one 16-bit sample per pixel: 64 * 32 * 2 = 4096 bytes.
  std::lock_guard lock(fakes.writerRecord->mutex);
  for (std::uint32_t size : fakes.writerRecord->firstPlaneSizes) EXPECT_EQ(size, 64u * 32u * 2u);
  EXPECT_EQ(fakes.audioRecord->target.path, (dir / "out" / "clip").wstring());
}

TEST_F(SeqGraphsThreaded, VideoOnlyGraphRunsInParallel) {
  testsupport::FakeFactories fakes;
  fakes.RealGraphs();
  WriterScript video;
  video.format = kWriterFormat;
  fakes.AddVideoWriter(1, 1, video);
  // No audio format is set, so Prepare picks the video-only graph although the clip has sound.
  job.video_format = 1;
  CTranscoder t(pipelinetest::TestHooks());
  testsupport::RecordingListener listener;
  t.SetStateListener(&listener);
  corvel::IClip* handle = &clip;
  ASSERT_EQ(t.Prepare(&handle, &job), rc::OK);
  ASSERT_NE(dynamic_cast<CGraphTranscode_Seq_V*>(t.GetGraph()), nullptr);
  corvel::TRANSCODE_RANGE range{&clip, 0, kFrames - 1};
  corvel::TRANSCODE_OPTION option;
  corvel::CTranscodeResult result;
  ASSERT_EQ(t.Start(&range, &option, &result), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States().back(), 6u);
  EXPECT_EQ(fakes.writerRecord->Frames(), (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

TEST_F(SeqGraphs, WiringOfTheSequenceGraphs) {
  struct Case {
    std::unique_ptr<CGraphTranscodeFamily> graph;
    std::vector<std::shared_ptr<IFormat>> writers;
    // Whether the graph should have a video converter; of the four, just the audio-only graph has
    // none.
    bool converter;
  };
  auto v = std::make_shared<WriterRecord>();
  auto a = std::make_shared<WriterRecord>();
  WriterScript vs;
  vs.format = kWriterFormat;
  WriterScript va = vs;
  va.parallelCount = 4;
  std::vector<Case> cases;
  cases.push_back({std::make_unique<CGraphTranscode_Seq_A>(), {std::make_shared<RecordingAudioWriter>(WriterScript{}, a)}, false});
  cases.push_back({std::make_unique<CGraphTranscode_Seq_V>(), {std::make_shared<RecordingVideoWriter>(vs, v)}, true});
  cases.push_back({std::make_unique<CGraphTranscode_Seq_V_A>(),
                   {std::make_shared<RecordingVideoWriter>(vs, v), std::make_shared<RecordingAudioWriter>(WriterScript{}, a)},
                   true});
  cases.push_back({std::make_unique<CGraphTranscode_Seq_Va>(), {std::make_shared<RecordingVideoAudioWriter>(va, v)}, true});
  for (auto& c : cases) {
    const auto& graph = *c.graph;
    SCOPED_TRACE(typeid(graph).name());
    // The call order matters: SetOption takes the writers, SetParam the clip and range, and Create
    // needs both to wire and link the nodes. Prepare comes before the first frame; the teardown
    // then runs in reverse, ending with the writers.
    ASSERT_EQ(c.graph->SetOption(&job, c.writers), rc::OK);
    corvel::TRANSCODE_RANGE range{&clip, 0, kFrames - 1};
    corvel::TRANSCODE_OPTION option;
    option.duplication = 1;
    ASSERT_EQ(c.graph->SetParam(&range, &option), rc::OK);
    ASSERT_EQ(c.graph->Create(), rc::OK);
    EXPECT_EQ(c.graph->VideoConverter() != nullptr, c.converter);
    ASSERT_EQ(c.graph->Prepare(), rc::OK);
    for (std::uint64_t f = 0; f < kFrames; ++f) EXPECT_EQ(c.graph->Process(&f), rc::OK);
    c.graph->Unprepare();
    c.graph->Finalize();
    c.graph->CloseFormats();
  }
  // The combined writer asked for 4, and the graph reports two more than that. The value can still
  // be read after Finalize and CloseFormats.
  EXPECT_EQ(cases[3].graph->GetParallelCount(), 6);
}

TEST_F(SeqGraphs, WriterChecksOfSetOption) {
  CGraphTranscode_Seq_V video;
  EXPECT_EQ(video.SetOption(&job, {}), rc::NOT_SUPPORTED);
  EXPECT_EQ(video.SetOption(&job, {nullptr}), rc::NOT_SUPPORTED);
  CGraphTranscode_Seq_V_A both;
  auto v = std::make_shared<WriterRecord>();
  auto a = std::make_shared<WriterRecord>();
  WriterScript vs;
  vs.baseName = L"B";
  vs.frameSize = 1000;
  WriterScript as;
  as.frameSize = 24;
  // Seq_V_A needs two writers, and the lack of the second is noticed before the first is opened:
  // the video writer given here has seen no open afterwards.
  EXPECT_EQ(both.SetOption(&job, {std::make_shared<RecordingVideoWriter>(vs, v)}), rc::NOT_SUPPORTED);
  EXPECT_EQ(v->opens, 0);
  job.export_cdl = true;
  ASSERT_EQ(both.SetOption(&job, {std::make_shared<RecordingVideoWriter>(vs, v), std::make_shared<RecordingAudioWriter>(as, a)}),
            rc::OK);
  // The video writer's base name, B, replaces the job's clip pattern for the audio target and the
  // CDL file alike.
  EXPECT_EQ(a->target.path, (dir / "out" / "B").wstring());
  EXPECT_EQ(both.CdlFileName(), L"B.cdl");
  std::uint64_t bytes = 0;
  EXPECT_EQ(both.GetFrameSize(&bytes), rc::OK);
  // The frame size is the sum over both writers, 1000 + 24 = 1024.
  EXPECT_EQ(bytes, 1024u);
  EXPECT_EQ(both.GetFrameSize(nullptr), rc::FAIL);
  both.CloseFormats();
  EXPECT_EQ(v->closes, 1);
  EXPECT_EQ(a->closes, 1);
}

TEST_F(SeqGraphs, FailedWriterLinkStillLinksTheReader) {
  CGraphTranscode_Seq_V graph;
  auto v = std::make_shared<WriterRecord>();
  WriterScript vs;
  vs.format = kWriterFormat;
  // A writer of video and audio in a video-only graph: its node has no format.
  ASSERT_EQ(graph.SetOption(&job, {std::make_shared<RecordingVideoAudioWriter>(vs, v)}), rc::OK);
  corvel::TRANSCODE_RANGE range{&clip, 0, kFrames - 1};
  corvel::TRANSCODE_OPTION option;
  option.duplication = 1;
  ASSERT_EQ(graph.SetParam(&range, &option), rc::OK);
  // Has to exist before Create, since it is Create that logs the message checked below.
  LogCapture log(2);
  // Create goes on to link the reader after the writer link fails, then returns the failure. The
  // width of 64 found below must come from the reader, as the writer's side gave no format.
  EXPECT_EQ(graph.Create(), rc::FAIL);
  EXPECT_TRUE(log.Has("<CGraphTranscode_Seq_V::Create> <Failed to set video format>"));
  auto* converter = dynamic_cast<CNodeConvertBase*>(graph.VideoConverter());
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->InputFormat().width, 64u);  // the reader's format reached it
  graph.Finalize();
}

}  // namespace
