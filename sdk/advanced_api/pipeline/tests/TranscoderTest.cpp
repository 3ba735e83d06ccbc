// The transcoder's operations: Prepare's choice of writers and graph, the
// codes of every operation, IsSupported and GetRequiredSize.
#include "AllocationFailure.h"
#include "PipelineTestSupport.h"
#include "pipeline/TranscodeRegistry.h"
#include "pipeline/TranscoderObject.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeFactories.h"
#include "transcode/RecordingListener.h"

#include <gtest/gtest.h>

#include <new>

using corvel::RESULT;
namespace rc = corvel::rc;
using testsupport::FakeClip;
using testsupport::FakeFactories;

namespace {

// Stands for a job half with no output, such as the audio format of a video-only job.
constexpr std::uint32_t kNone = corvel::FORMAT_NONE;

corvel::TRANSCODE_PARAM Job(std::uint32_t video, std::uint32_t audio) {
  corvel::TRANSCODE_PARAM job;
  job.video_format = video;
  job.audio_format = audio;
  job.output_path = L"/out/clip.mxf";
  return job;
}

// The writers the format ids make: 1, 2, 3 sequences (kind 1), 5 to 8 kind 3,
// 0x100 Broadcast WAV (kind 2); no writer for 4 (DNxHD).
void AddWriters(FakeFactories& f) {
  // The second argument is the writer's kind, which becomes part of the key that picks the graph.
  for (std::uint64_t id : {1, 2, 3}) f.AddVideoWriter(id, 1);
  for (std::uint64_t id : {5, 6, 7, 8}) f.AddVideoWriter(id, 3);
  f.AddAudioWriter(0x100);
}

}  // namespace

// The first three fields are the input and the rest the expected outcome. The writers handed to
// the graph and the making of an audio writer are separate, because an audio writer can be made
// even when no graph is found for it.
struct PrepareCase {
  std::uint32_t video;
  std::uint32_t audio;
  std::uint32_t codec;
  RESULT result;
  const char* graph;  // null: none made
  std::size_t writers;
  bool audioWriterMade;
  int bwfMask = -1;  // the ParamBWF record's channel pairs; -1: no record
};

class TranscoderPrepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(TranscoderPrepare, PicksWritersAndGraph) {
  const PrepareCase& c = GetParam();
  FakeFactories fakes;
  AddWriters(fakes);
  fakes.AllGraphs();
  FakeClip clip;
  clip.codec = c.codec;
  CTranscoder t(pipelinetest::TestHooks());
  // Prepare takes the address of a clip pointer, so the pointer needs a variable of its own.
  corvel::IClip* handle = &clip;
  auto job = Job(c.video, c.audio);
  // A mask of 0 is still a record, one that selects no channel, while -1 leaves the holder empty.
  // The two lead to different graphs.
  if (c.bwfMask >= 0) job.audio_param = corvel::ParamBWF{static_cast<std::uint32_t>(c.bwfMask)};
  EXPECT_EQ(t.Prepare(&handle, &job), c.result);
  const auto created = fakes.Created();
  // When Prepare is refused, no graph may have been created, not even one that was dropped again.
  if (c.graph == nullptr) {
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(t.GetGraph(), nullptr);
  } else {
    // Checked with ASSERT because the next line reads the first element.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], c.graph);
    EXPECT_EQ(fakes.graphRecord->writersGiven, c.writers);
    EXPECT_EQ(fakes.graphRecord->Count("SetOption"), 1);
    // Transcode graphs run in parallel; the trim and metadata graphs do not.
    EXPECT_EQ(t.IsParallel(), std::string(c.graph).rfind("CGraphTranscode", 0) == 0);
  }
  // With MXF video and Broadcast WAV on one job the audio factory must not be called at all,
  // because the video writer takes the sound.
  EXPECT_EQ(fakes.audioMade.load() > 0, c.audioWriterMade);
}

// The keys read (video writer kind, audio writer kind, source kind), with 0 for a missing writer.
// Video 6 is kind 3, no separate audio writer is 0 and codec 5 is a RAW source, 1, which gives (3,
// 0, 1). In the mask rows, 0x100 counts as no channel just as 0 does, while 0x01 keeps the WAV
// writer.
INSTANTIATE_TEST_SUITE_P(
    Table, TranscoderPrepare,
    ::testing::Values(
        // Video 6 with Broadcast WAV on a RAW clip: the MXF writer carries the
        // audio, key (3, 0, 1).
        PrepareCase{6, 0x100, 5, 0, "CGraphTranscode_Raw_Va", 1, false},
        // Audio only from an image sequence: key (0, 2, 3).
        PrepareCase{kNone, 0x100, 20, 0, "CGraphTranscode_Seq_A", 1, true},
        // Video only from a file-I/O clip: key (1, 0, 4), the codec video graph.
        PrepareCase{1, kNone, 18, 0, "CGraphTranscode_Codec_V", 1, false},
        PrepareCase{2, 0x100, 9, 0, "CGraphTranscode_Codec_V_A", 2, true},
        PrepareCase{3, kNone, 11, 0, "CGraphTranscode_Raw_V", 1, false},
        PrepareCase{8, kNone, 22, 0, "CGraphTranscode_Seq_Va", 1, false},
        PrepareCase{kNone, 0x100, 18, 0, "CGraphTranscode_FileIO_A", 1, true},
        // A Broadcast WAV output of no channel beside pictures is left out
        // (the sound is not read); alone it stays, and so does one of some
        // channels.
        PrepareCase{1, 0x100, 20, 0, "CGraphTranscode_Seq_V", 1, false, 0},
        PrepareCase{2, 0x100, 9, 0, "CGraphTranscode_Codec_V", 1, false, 0x100},
        PrepareCase{1, 0x100, 20, 0, "CGraphTranscode_Seq_V_A", 2, true, 0x01},
        PrepareCase{kNone, 0x100, 20, 0, "CGraphTranscode_Seq_A", 1, true, 0},
        // DNxHD has no writer: audio only, or nothing.
        PrepareCase{4, 0x100, 5, 0, "CGraphTranscode_Raw_A", 1, true},
        PrepareCase{4, kNone, 5, rc::NOT_SUPPORTED, nullptr, 0, false},
        // Codec types no source kind knows.
        PrepareCase{6, kNone, 19, rc::NOT_SUPPORTED, nullptr, 0, false},
        PrepareCase{1, 0x100, 23, rc::NOT_SUPPORTED, nullptr, 0, true},
        // Unknown ids count as no output.
        PrepareCase{99, 0x200, 5, rc::NOT_SUPPORTED, nullptr, 0, false},
        PrepareCase{kNone, kNone, 5, rc::NOT_SUPPORTED, nullptr, 0, false},
        // Trim and metadata graphs: no writers.
        PrepareCase{corvel::FORMAT_TYPE_MXF, 0x100, 5, 0, "CGraphTrim", 0, false},
        PrepareCase{corvel::FORMAT_METADATA_CSV, kNone, 99, 0, "CGraphMeta", 0, false}));

// A graph that refuses its options is still kept, so the caller has to call Unprepare after this
// error before preparing again.
TEST(TranscoderPrepareRules, FailingSetOptionIsReturnedAndTheGraphStays) {
  FakeFactories fakes;
  AddWriters(fakes);
  testsupport::GraphScript script;
  script.setOption = rc::NOT_SUPPORTED;
  fakes.AllGraphs(script);
  FakeClip clip;
  CTranscoder t(pipelinetest::TestHooks());
  corvel::IClip* handle = &clip;
  const auto job = Job(1, kNone);
  EXPECT_EQ(t.Prepare(&handle, &job), rc::NOT_SUPPORTED);
  ASSERT_NE(t.GetGraph(), nullptr);
  EXPECT_EQ(t.Prepare(&handle, &job), rc::BUSY);  // still prepared
  std::uint64_t bytes = 0;
  corvel::TRANSCODE_RANGE range{&clip, 0, 0};
  // The size can be asked for even though SetOption failed, because the call needs only a graph.
  EXPECT_EQ(t.GetRequiredSize(&range, &bytes), rc::OK);
  EXPECT_EQ(t.Unprepare(), rc::OK);
  // Unprepare closes the graph's formats and destroys it. The record belongs to the fakes, so it
  // can be read after the graph is gone.
  EXPECT_EQ(fakes.graphRecord->Count("CloseFormats"), 1);
  EXPECT_TRUE(fakes.graphRecord->destroyed);
  EXPECT_EQ(t.Unprepare(), rc::NOT_PREPARED);
}

TEST(TranscoderPrepareRules, ClipWithoutMetadataOrCodecOrFactories) {
  FakeFactories fakes;
  AddWriters(fakes);
  fakes.AllGraphs();
  // One transcoder serves all the failing calls. If one of them left it prepared, the later ones
  // would return BUSY instead of the expected codes.
  CTranscoder t(pipelinetest::TestHooks());
  FakeClip noMeta;
  noMeta.hasMeta = false;
  corvel::IClip* handle = &noMeta;
  const auto job = Job(1, kNone);
  EXPECT_EQ(t.Prepare(&handle, &job), rc::INVALID_CLIP);
  EXPECT_EQ(t.Prepare(nullptr, &job), rc::INVALID_ARG);
  EXPECT_EQ(t.Prepare(&handle, nullptr), rc::INVALID_ARG);

  // A codec type that cannot be read gives source kind 0: no graph.
  FakeClip unreadable;
  unreadable.codecReadable = false;
  handle = &unreadable;
  EXPECT_EQ(t.Prepare(&handle, &job), rc::NOT_SUPPORTED);

  // A factory that cannot make its writer counts as no writer.
  fakes.AddNullVideoWriter(6);
  FakeClip clip;
  handle = &clip;
  const auto mxf = Job(6, 0x100);
  EXPECT_EQ(t.Prepare(&handle, &mxf), rc::OK);
  // With no video writer the key becomes (0, 2, 1), so the WAV writer carries the sound alone and
  // the job still succeeds.
  EXPECT_EQ(fakes.Created(), std::vector<std::string>{"CGraphTranscode_Raw_A"});
}

TEST(TranscoderPrepareRules, WithoutRegisteredWritersOnlyTrimAndMetadataAreSupported) {
  // The registry as the engine builds it without the writers floor: the
  // writers come with their own subsystem.
  SetTranscodeFactoriesForTest(nullptr);
  FakeClip clip;
  corvel::IClip* handle = &clip;
  for (const auto& job : {Job(6, 0x100), Job(1, kNone)}) {
    // Each job gets a fresh transcoder, since a second Prepare on a prepared one returns BUSY.
    CTranscoder t(pipelinetest::TestHooks());
    EXPECT_EQ(t.Prepare(&handle, &job), rc::NOT_SUPPORTED);
  }
  // These two graphs take no writers, so an empty writer registry does not stop them.
  for (const auto& job : {Job(corvel::FORMAT_TYPE_MXF, kNone), Job(corvel::FORMAT_METADATA_CSV, kNone)}) {
    CTranscoder t(pipelinetest::TestHooks());
    EXPECT_EQ(t.Prepare(&handle, &job), rc::OK);
  }
}

TEST(TranscoderRegistries, SourceKindsAndSupportedCodecs) {
  // The loop runs well past 22, the highest code with a source kind, to cover unknown codes too.
  for (std::uint32_t codec = 0; codec < 40; ++codec) {
    SCOPED_TRACE(codec);
    // Having a source kind is not the same as being supported: codecs 16 and 17 are RAW and 18 is
    // file I/O, yet IsSupportedCodec refuses all three.
    const bool supported = (codec >= 5 && codec <= 15) || (codec >= 20 && codec <= 22);
    EXPECT_EQ(IsSupportedCodec(codec), supported);
    SOURCE_KIND kind = SOURCE_KIND_NONE;
    if (codec >= 5 && codec <= 17 && codec != 9 && codec != 10) kind = SOURCE_KIND_RAW;
    if (codec == 9 || codec == 10) kind = SOURCE_KIND_CODEC;
    if (codec >= 20 && codec <= 22) kind = SOURCE_KIND_SEQ;
    if (codec == 18) kind = SOURCE_KIND_FILEIO;
    EXPECT_EQ(SourceKindOf(codec), kind);
  }
  // Kind 2 is an audio writer, so a key with it in the video place names no graph, and neither
  // does a key with source kind 0.
  EXPECT_FALSE(GraphClassOf({2, 0, 1}).has_value());
  EXPECT_FALSE(GraphClassOf({1, 2, 0}).has_value());
  // Source kind 4 shares the codec video graph, although its audio-only jobs get a graph of their
  // own.
  EXPECT_EQ(GraphClassOf({1, 0, 4}), GraphClass::Codec_V);
}

// One transcoder goes through all its states in turn, so each check depends on the calls before
// it.
TEST(TranscoderOperations, CodesBeforeAndAfterPrepare) {
  FakeFactories fakes;
  AddWriters(fakes);
  fakes.AllGraphs();
  FakeClip clip;
  corvel::IClip* handle = &clip;
  CTranscoder t(pipelinetest::TestHooks());
  testsupport::RecordingListener listener;
  corvel::CTranscodeResult result;
  corvel::TRANSCODE_RANGE range{&clip, 0, 9};
  corvel::TRANSCODE_OPTION option;
  bool flag = true;
  std::uint64_t bytes = 7;

  // The pointer starts at a known address, so the check shows that QueryInterface returns OK
  // without writing to it.
  void* untouched = &flag;
  EXPECT_EQ(t.QueryInterface(1, &untouched), rc::OK);
  EXPECT_EQ(untouched, &flag);

  // Nothing prepared.
  EXPECT_EQ(t.Unprepare(), rc::NOT_PREPARED);
  // A listener may be set before Prepare, but it does not make up for a missing graph: Start still
  // fails.
  EXPECT_EQ(t.SetStateListener(&listener), rc::OK);
  EXPECT_EQ(t.Start(&range, &option, &result), rc::NOT_PREPARED);
  EXPECT_EQ(t.Cancel(), rc::NOT_PREPARED);
  EXPECT_EQ(t.Pause(), rc::NOT_PREPARED);
  EXPECT_EQ(t.Resume(), rc::NOT_PREPARED);
  // Arguments are checked before state: a null output gives INVALID_ARG even while nothing is
  // prepared.
  EXPECT_EQ(t.IsRunning(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(t.IsRunning(&flag), rc::OK);
  EXPECT_FALSE(flag);
  EXPECT_EQ(t.IsSupported(&handle, &flag), rc::NOT_PREPARED);  // even for a supported clip
  EXPECT_EQ(t.IsSupported(&handle, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(t.IsSupported(nullptr, &flag), rc::INVALID_ARG);
  EXPECT_EQ(t.GetRequiredSize(&range, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(t.GetRequiredSize(&range, &bytes), rc::NOT_PREPARED);

  const auto job = Job(1, kNone);
  ASSERT_EQ(t.Prepare(&handle, &job), rc::OK);
  EXPECT_EQ(t.Prepare(&handle, &job), rc::BUSY);
  // Null removes the listener. Start then answers NOT_PREPARED although a graph exists, so that
  // code covers both missing pieces.
  EXPECT_EQ(t.SetStateListener(nullptr), rc::OK);
  EXPECT_EQ(t.Start(&range, &option, &result), rc::NOT_PREPARED);  // no listener
  EXPECT_EQ(t.SetStateListener(&listener), rc::OK);
  EXPECT_EQ(t.Start(&range, &option, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(t.Cancel(), rc::OK);  // nothing runs: nothing happens
  EXPECT_EQ(t.Pause(), rc::OK);
  EXPECT_EQ(t.Resume(), rc::OK);
  // Cancel, Pause and Resume with no run in progress return OK without telling the listener
  // anything.
  EXPECT_TRUE(listener.States().empty());

  FakeClip noMeta;
  noMeta.hasMeta = false;
  corvel::IClip* bare = &noMeta;
  // A clip without metadata is an error here, not an answer of false.
  EXPECT_EQ(t.IsSupported(&bare, &flag), rc::INVALID_CLIP);
  EXPECT_EQ(t.Unprepare(), rc::OK);
}

TEST(TranscoderOperations, IsSupportedAcceptsTheExportableCodecs) {
  FakeFactories fakes;
  AddWriters(fakes);
  fakes.AllGraphs();
  FakeClip prepared;
  corvel::IClip* handle = &prepared;
  CTranscoder t(pipelinetest::TestHooks());
  const auto job = Job(1, kNone);
  // IsSupported answers only on a prepared transcoder. The clip prepared here is not the one asked
  // about in the loop.
  ASSERT_EQ(t.Prepare(&handle, &job), rc::OK);
  for (std::uint32_t codec = 0; codec <= 25; ++codec) {
    SCOPED_TRACE(codec);
    FakeClip clip;
    clip.codec = codec;
    corvel::IClip* h = &clip;
    // The flag starts as the wrong answer, so a call that returned OK without writing it would
    // fail the next check.
    bool supported = !((codec >= 5 && codec <= 15) || (codec >= 20 && codec <= 22));
    ASSERT_EQ(t.IsSupported(&h, &supported), rc::OK);
    EXPECT_EQ(supported, (codec >= 5 && codec <= 15) || (codec >= 20 && codec <= 22));
  }
}

TEST(TranscoderOperations, RequiredSizeIsFramesTimesFrameSize) {
  FakeFactories fakes;
  AddWriters(fakes);
  testsupport::GraphScript script;
  script.frameSize = 12'000'000;
  fakes.AllGraphs(script);
  FakeClip clip;
  corvel::IClip* handle = &clip;
  CTranscoder t(pipelinetest::TestHooks());
  const auto job = Job(1, kNone);
  ASSERT_EQ(t.Prepare(&handle, &job), rc::OK);
  // Both ends count, so 10 to 19 is ten frames, and ten times 12,000,000 bytes is 120,000,000.
  corvel::TRANSCODE_RANGE range{&clip, 10, 19};
  std::uint64_t bytes = 0;
  EXPECT_EQ(t.GetRequiredSize(&range, &bytes), rc::OK);
  EXPECT_EQ(bytes, 120'000'000u);
}

TEST(TranscoderOperations, PrepareOutlivesTheJobRecord) {
  FakeFactories fakes;
  AddWriters(fakes);
  fakes.AllGraphs();
  FakeClip clip;
  corvel::IClip* handle = &clip;
  CTranscoder t(pipelinetest::TestHooks());
  {
    // The job lives on the heap and is destroyed at the end of this scope. The calls after it show
    // that the transcoder works without the caller's record.
    auto job = std::make_unique<corvel::TRANSCODE_PARAM>(Job(1, kNone));
    job->video_param = corvel::ParamDPX{};
    ASSERT_EQ(t.Prepare(&handle, job.get()), rc::OK);
  }
  // The size starts at 1 so that the expected 0 must have been written: one frame times the
  // script's default frame size of 0.
  std::uint64_t bytes = 1;
  corvel::TRANSCODE_RANGE range{&clip, 0, 0};
  EXPECT_EQ(t.GetRequiredSize(&range, &bytes), rc::OK);
  EXPECT_EQ(bytes, 0u);
}

// ---- creation

TEST(TranscoderCreation, NullOutAndOutOfMemory) {
  EXPECT_EQ(CreateTranscoder(nullptr, nullptr), rc::INVALID_ARG);

  corvel::ITranscoder* t = reinterpret_cast<corvel::ITranscoder*>(&t);  // anything but null
  RESULT r = 0;
  {
    // Allocations fail only while this object lives. The code is stored and checked after the
    // scope, because the test framework's own checks may need memory.
    pipelinetest::FailAllocations failing;
    r = CreateTranscoder(nullptr, &t);
  }
  EXPECT_EQ(r, rc::OUT_OF_MEMORY);
  // A failed creation must overwrite the caller's pointer with null, so a caller that ignores the
  // code does not use a leftover address.
  EXPECT_EQ(t, nullptr);

  ASSERT_EQ(CreateTranscoder(nullptr, &t), rc::OK);
  ASSERT_NE(t, nullptr);
  bool running = true;
  EXPECT_EQ(t->IsRunning(&running), rc::OK);
  EXPECT_FALSE(running);
  // The caller owns the transcoder and deletes it through the interface pointer.
  delete t;
}
