// The writer nodes: frame order on several threads, buffer checks, writer
// failures, cancel; and whole jobs of reader, pooled converter and writer
// nodes through the executor.
#include "LogCapture.h"
#include "PipelineTestSupport.h"
#include "pipeline/Executor.h"
#include "pipeline/WriterNodes.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "transcode/RecordingWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using corvel::RESULT;
namespace rc = corvel::rc;
using namespace std::chrono_literals;
using testsupport::NodeGraph;
using testsupport::RecordingAudioWriter;
using testsupport::RecordingVideoAudioWriter;
using testsupport::RecordingVideoWriter;
using testsupport::VideoSourceNode;
using testsupport::WriterRecord;
using testsupport::WriterScript;

namespace {

// source -> video writer node -> recording writer.
struct VideoChain {
  explicit VideoChain(WriterScript script = {})
      : record(std::make_shared<WriterRecord>()), writer(std::move(script), record) {
    // The node gets only a raw pointer. Members are destroyed in reverse order of declaration, so
    // graph and node go before the writer they refer to.
    node.SetWriter(&writer);
    graph.AddNode(&source);
    graph.AddNode(&node);
    graph.Connect(&source, &node);
  }
  // Must stay declared before writer, whose initialiser copies this pointer; in the other order it
  // would copy a pointer not yet constructed.
  std::shared_ptr<WriterRecord> record;
  RecordingVideoWriter writer;
  VideoSourceNode source;
  CNodeVideoWriter node;
  NodeGraph graph;
};

// An audio buffer on an edge, for the audio inputs.
std::shared_ptr<IBuf> AudioBuffer() {
  auto b = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 3, 24});
  b->SetSampleCount(2002);
  return b;
}

}  // namespace

TEST(WriterNodes, VideoFramesReachTheWriterWithTheirBuffer) {
  VideoChain chain;
  for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(chain.graph.Process(&f), rc::OK);
  EXPECT_EQ(chain.record->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(chain.record->bufferCounts, (std::vector<std::size_t>{1, 1, 1}));
  // One plane of 256 bytes: 16 * 8 * 2.
  EXPECT_EQ(chain.record->firstPlaneSizes[0], 16u * 8u * 2u);
}

TEST(WriterNodes, MissingOrMistypedBufferFailsTheFrame) {
  testsupport::LogCapture log(0);
  VideoChain chain;
  chain.source.skip = {0};
  const std::uint64_t zero = 0;
  EXPECT_EQ(chain.graph.Process(&zero), rc::FAIL);
  // An audio buffer on the video input is the wrong kind.
  CNodeVideoWriter node;
  // Shares the chain's record, so the single check for no frames below covers both the missing and
  // the mistyped buffer.
  RecordingVideoWriter writer({}, chain.record);
  node.SetWriter(&writer);
  CEdge edge;
  node.AddEdge(&edge, 0);
  edge.Put(&zero, AudioBuffer());
  EXPECT_EQ(node.Process(&zero), rc::FAIL);
  EXPECT_TRUE(chain.record->Frames().empty());
  // Both failures give the same log line: one for the frame the source skipped, one for the audio
  // buffer.
  EXPECT_EQ(log.Count("[0] [ERROR] <CNodeVideoWriter::Process> <Invalid buffer>"), 2);
}

TEST(WriterNodes, AWriterFailureIsLoggedAndGivesFail) {
  testsupport::LogCapture log(0);
  WriterScript script;
  script.process = [](std::uint64_t) -> RESULT { return rc::WRITE_FAILED; };
  VideoChain chain(script);
  const std::uint64_t zero = 0;
  EXPECT_EQ(chain.graph.Process(&zero), rc::FAIL);  // the writer's own code stays inside
  EXPECT_TRUE(log.Has("<CNodeVideoWriter::Process> <Failed to write file>"));
}

TEST(WriterNodes, CancelBeforeAnyFrameLeavesTheEdgesAlone) {
  testsupport::LogCapture log(0);
  auto record = std::make_shared<WriterRecord>();
  RecordingAudioWriter writer({}, record);
  CNodeAudioWriter node;
  node.SetWriter(&writer);
  CEdge edge;
  node.AddEdge(&edge, 0);
  const std::uint64_t zero = 0;
  edge.Put(&zero, AudioBuffer());
  node.Cancel();
  // 1 is the result of a cancelled frame, as in the threaded tests below.
  EXPECT_EQ(node.Process(&zero), 1);
  EXPECT_NE(edge.Take(&zero), nullptr);  // untouched
  EXPECT_TRUE(log.Has("[0] [INFO_] <CNodeAudioWriter::Process> <canceled = 0>"));
  // Finalize cancels the gate as well.
  CNodeVideoWriter video;
  video.Finalize();
  // This node has neither writer nor edge, so the result 1 also shows that the cancel is noticed
  // before either is needed.
  EXPECT_EQ(video.Process(&zero), 1);
}

TEST(WriterNodes, VideoAndAudioNodeTakesBothInputs) {
  auto record = std::make_shared<WriterRecord>();
  RecordingVideoAudioWriter writer({}, record);
  CNodeVideoAudioWriter node;
  node.SetWriter(&writer);
  CEdge video;
  CEdge audio;
  node.AddEdge(&video, 0);
  node.AddEdge(&audio, 0);
  const std::uint64_t zero = 0;
  const std::uint64_t one = 1;
  video.Put(&zero, std::make_shared<CBufVideo>(VideoFrameFormat{4, 4, 8, 0, 1, 0, 0, 1.0f}));
  audio.Put(&zero, AudioBuffer());
  EXPECT_EQ(node.Process(&zero), rc::OK);
  // The two inputs reach the writer in one call with two buffers, not in two calls with one each.
  EXPECT_EQ(record->bufferCounts, std::vector<std::size_t>{2});
  // Frame 1 without audio fails; its video is taken anyway.
  video.Put(&one, std::make_shared<CBufVideo>(VideoFrameFormat{4, 4, 8, 0, 1, 0, 0, 1.0f}));
  EXPECT_EQ(node.Process(&one), rc::FAIL);
  // Null here means that the failed Process call had already removed the video, so nothing of
  // frame 1 stays behind on that edge.
  EXPECT_EQ(video.Take(&one), nullptr);

  VideoFrameFormat f;
  EXPECT_TRUE(node.GetFormat(&f));
  EXPECT_EQ(f.width, 1920u);
  f.aspect = 1.5f;
  EXPECT_TRUE(node.SetFormat(&f));
  // The changed aspect shows up in the record, so SetFormat passes the format on to the writer.
  EXPECT_FLOAT_EQ(record->settled.aspect, 1.5f);
}

TEST(WriterNodes, FormatQueriesFollowTheWriterKind) {
  auto record = std::make_shared<WriterRecord>();
  RecordingVideoWriter videoWriter({}, record);
  RecordingAudioWriter audioWriter({}, record);
  VideoFrameFormat f;

  CNodeVideoWriter video;
  video.SetWriter(&audioWriter);
  EXPECT_FALSE(video.GetFormat(&f));
  video.SetWriter(&videoWriter);
  EXPECT_TRUE(video.GetFormat(&f));
  EXPECT_EQ(f.bits, 16u);
  EXPECT_TRUE(video.SetFormat(&f));

  CNodeAudioWriter audio;
  // No writer is set, yet the audio node answers true, whereas the video node above answers false
  // when its writer is an audio one.
  EXPECT_TRUE(audio.GetFormat(&f));

  // A video-and-audio node with a writer that is not one: the graph's format
  // linking fails.
  CNodeVideoAudioWriter combined;
  combined.SetWriter(&videoWriter);
  EXPECT_FALSE(combined.GetFormat(&f));
  EXPECT_FALSE(combined.SetFormat(&f));
  testsupport::NoopNode converter;
  NodeGraph g;
  EXPECT_FALSE(g.LinkFormat(&converter, &combined));
}

TEST(WriterNodes, UnfinishedOutputIsTheWriters) {
  WriterScript script;
  script.unfinished = {L"/out/clip.mxf"};
  VideoChain chain(script);
  std::vector<std::wstring> paths;
  // No frame has been processed: the path comes from the writer's script, through the node and the
  // graph.
  chain.graph.GetUnfinishedOutput(&paths);
  EXPECT_EQ(paths, std::vector<std::wstring>{L"/out/clip.mxf"});
}

// ---------------------------------------------------------------- threads

TEST(WriterNodesThreaded, FramesArrivingTwoZeroOneAreWrittenInOrder) {
  VideoChain chain;
  pipelinetest::Latch put2;
  pipelinetest::Latch put0;
  // The hook runs on each frame's own thread before its buffer is put. Frame 0 waits for put2 and
  // frame 1 for put0, which gives the arrival order 2, 0, 1.
  chain.source.beforePut = [&](std::uint64_t frame) {
    if (frame == 0) put2.Wait();
    if (frame == 1) put0.Wait();
  };
  // Starts at -1 so that a frame without a result stands out. Each thread writes only its own
  // element, so no lock is needed.
  std::vector<RESULT> results(3, -1);
  std::vector<std::thread> threads;
  for (std::uint64_t f : {2, 0, 1}) {
    threads.emplace_back([&, f] { results[f] = chain.graph.Process(&f); });
    if (f == 2) {
      // The sleep makes this arrival order likely but does not prove it; the expectations below
      // hold for any order.
      std::this_thread::sleep_for(20ms);  // frame 2 has its buffer first
      put2.Open();
    }
    if (f == 0) {
      std::this_thread::sleep_for(20ms);
      put0.Open();
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(results, (std::vector<RESULT>{0, 0, 0}));
  EXPECT_EQ(chain.record->Frames(), (std::vector<std::uint64_t>{0, 1, 2}));
  // At most one thread was inside the writer at a time, although three were running frames.
  EXPECT_EQ(chain.record->maxInProcess, 1);
}

TEST(WriterNodesThreaded, AMissingFirstBufferFailsItAndReleasesTheWaiters) {
  VideoChain chain;
  chain.source.skip = {0};
  std::vector<RESULT> results(3, -1);
  std::atomic<int> queued{0};
  // Counts frames 1 and 2 just before their buffers are put, which is earlier than their wait in
  // the writer node; hence the further sleep after the loop.
  chain.source.beforePut = [&](std::uint64_t frame) {
    if (frame != 0) ++queued;
  };
  std::vector<std::thread> threads;
  for (std::uint64_t f : {1, 2}) threads.emplace_back([&, f] { results[f] = chain.graph.Process(&f); });
  while (queued.load() < 2) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);  // both wait for their turn
  const std::uint64_t zero = 0;
  results[0] = chain.graph.Process(&zero);
  EXPECT_EQ(results[0], rc::FAIL);
  // Has to come before the joins: frame 0 was never written, so the turn of frames 1 and 2 cannot
  // come, and they end with the cancel result 1.
  chain.graph.Cancel();  // as the frame manager does on a failed frame
  for (auto& t : threads) t.join();
  EXPECT_EQ(results, (std::vector<RESULT>{rc::FAIL, 1, 1}));
  EXPECT_TRUE(chain.record->Frames().empty());
}

namespace {

// A whole job on the executor: reader stand-in -> pooled converter
// stand-in -> video writer node, frame threads as the graph's parallel count.
struct PooledJob {
  // The pool size against the parallel count decides the contention: 3 buffers for 3 threads, or 1
  // buffer that all threads compete for.
  explicit PooledJob(std::uint32_t poolSize, WriterScript script = {}, int parallel = 3)
      : pool(poolSize), record(std::make_shared<WriterRecord>()), writer(std::move(script), record) {
    clip.durationFrames = 1000;
    graph.SetParallelCount(parallel);
    node.SetWriter(&writer);
    graph.AddNode(&source);
    graph.AddNode(&converter);
    graph.AddNode(&node);
    graph.Connect(&source, &converter);
    graph.Connect(&converter, &node);
    converter.SetBufferPool(&pool);
    pool.SetFormat(VideoFrameFormat{64, 32, 16, 0, 1, 0, 0, 2.0f});
  }
  void Run(std::uint64_t frames) {
    // The range includes its last frame: 60 frames give 0 to 59. frames must be at least 1, since
    // 0 - 1 wraps to the largest value.
    corvel::TRANSCODE_RANGE range{&clip, 0, frames - 1};
    // A failed ASSERT leaves only Run, not the test that called it; the job is then never started.
    ASSERT_EQ(executor.Initialize(&range, nullptr, &graph, true), rc::OK);
    executor.Start();
  }

  CBufVideoPool pool;  // outlives the graph's edges
  std::shared_ptr<WriterRecord> record;
  RecordingVideoWriter writer;
  testsupport::FakeClip clip;
  VideoSourceNode source;
  testsupport::PooledConverterNode converter;
  CNodeVideoWriter node;
  NodeGraph graph;
  pipelinetest::RecordingOwner owner;
  // Declared last so that it is destroyed first, while the owner, graph and nodes it works with
  // still exist.
  CExecutor executor{&owner, pipelinetest::TestHooks()};
};

}  // namespace

TEST(WriterNodesThreaded, AJobWritesEveryFrameInOrder) {
  // The fixed seed gives the same delays on every run.
  std::mt19937 random(7);
  std::vector<int> delays(60);
  for (int& d : delays) d = static_cast<int>(random() % 3);
  PooledJob job(3);
  // Delays of 0 to 2 ms let a later frame overtake an earlier one, so the order checked below has
  // to come from the writer node.
  job.source.beforePut = [&](std::uint64_t frame) { std::this_thread::sleep_for(std::chrono::milliseconds(delays[frame])); };
  job.Run(60);
  ASSERT_TRUE(job.owner.WaitFinal());
  // A job that runs to its end reports 1, then 6; a failed one ends in 7 and a cancelled one in 5.
  EXPECT_EQ(job.owner.States(), (std::vector<std::uint32_t>{1, 6}));
  std::vector<std::uint64_t> expected(60);
  for (std::uint64_t i = 0; i < 60; ++i) expected[i] = i;
  EXPECT_EQ(job.record->Frames(), expected);
}

TEST(WriterNodesThreaded, AJobWhoseFirstBufferIsMissingFailsAndWritesNothing) {
  VideoChain chain;
  chain.source.skip = {0};
  testsupport::FakeClip clip;
  pipelinetest::RecordingOwner owner;
  CExecutor executor(&owner, pipelinetest::TestHooks());
  corvel::TRANSCODE_RANGE range{&clip, 0, 9};
  ASSERT_EQ(executor.Initialize(&range, nullptr, &chain.graph, true), rc::OK);
  executor.Start();
  ASSERT_TRUE(owner.WaitFinal());
  EXPECT_EQ(owner.States().back(), 7u);
  EXPECT_EQ(owner.LastCode(), rc::FAIL);
  // Frames 1 to 9 do have buffers, but they may not be written ahead of frame 0, so the record
  // stays empty.
  EXPECT_TRUE(chain.record->Frames().empty());
}

TEST(WriterNodesThreaded, ACancelWhileThePoolIsExhaustedEndsTheJob) {
  // One buffer for three frame threads: frame 0 holds it in the writer, the
  // other two wait for it in Acquire.
  pipelinetest::Latch release;
  std::atomic<bool> holding{false};
  WriterScript script;
  // The script captures release and holding by reference; both are declared before the job and so
  // outlive its threads.
  script.process = [&](std::uint64_t frame) -> RESULT {
    if (frame == 0) {
      holding = true;
      release.Wait();
    }
    return 0;
  };
  PooledJob job(1, script);
  // One deadline for all waits on holding: if frame 0 never reaches the writer, the loops end and
  // the assertion below fails.
  const auto until = std::chrono::steady_clock::now() + testsupport::kWorkWait;
  const auto waitHolding = [&] {
    while (!holding.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  };
  // The later frames reach the converter once frame 0 holds the buffer.
  job.source.beforePut = [&](std::uint64_t frame) {
    // Without this wait a later frame could take the only buffer and then wait for its turn behind
    // frame 0, which would itself be waiting for that buffer.
    if (frame != 0) waitHolding();
  };
  job.Run(20);
  waitHolding();
  ASSERT_TRUE(holding.load());
  std::this_thread::sleep_for(20ms);  // frames 1 and 2 wait in Acquire
  // Cancel before opening the latch: the other way round, frame 0 would give its buffer back to a
  // running job and later frames could be written.
  job.executor.Cancel();
  release.Open();
  ASSERT_TRUE(job.owner.WaitFinal());
  EXPECT_EQ(job.owner.States(), (std::vector<std::uint32_t>{1, 3, 5}));
  // Frame 0 was already inside the writer when the cancel came, so it is still recorded; the
  // frames waiting for the buffer are not.
  EXPECT_EQ(job.record->Frames(), std::vector<std::uint64_t>{0});
}
