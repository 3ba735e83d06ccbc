// The ProRes writer: its parameters, format-index table, wanted format and
// ".mov" naming, the queries its Initialize makes, and a job that fails at
// its first frame without a file.
#include "WriterTestSupport.h"
#include "pipeline/TranscodeRegistry.h"
#include "pipeline/TranscoderObject.h"
#include "pipeline/WriterNodes.h"
#include "transcode/RecordingListener.h"
#include "writers/FormatProres.h"
#include "writers/WriterTables.h"

#include <gtest/gtest.h>

using corvel::RESULT;
namespace rc = corvel::rc;
using namespace writertest;

namespace {

// Size and bake_flag differ from the writer's defaults, so a test can tell whether the record was
// taken or refused.
corvel::ParamProres Prores(std::uint32_t profile, std::uint32_t formatSelect) {
  corvel::ParamProres p;
  p.width = 3840;
  p.height = 2160;
  p.profile = profile;
  p.format_select = formatSelect;
  p.bake_flag = true;
  return p;
}

// Audio source of the small graph below: a two-channel buffer each frame.
class AudioSourceNode : public CNodeBase {
 public:
  RESULT Process(const std::uint64_t* frame) override {
    // Two channels of 24 bits make 6 bytes per sample, and 2002 samples are one frame at 23.976.
    auto buf = std::make_shared<CBufAudio>(1, AudioFrameFormat{2, 48000, 6, 24});
    buf->SetSampleCount(2002);
    // An output that is not connected has no edge, so the buffer is dropped.
    if (IEdge* out = Output(0)) out->Put(frame, buf);
    return 0;
  }
};

// A video-and-audio graph as small as it gets: a picture and a sound source
// into the writer node of a kind-3 writer. It opens the writer on the job's
// output path and initialises it at Create, as the transcode graphs do.
class SmallVaGraph : public testsupport::NodeGraph {
 public:
  RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                   const std::vector<std::shared_ptr<IFormat>>& writers) override {
    // Keeps the shared pointers for the later calls. Create and CloseFormats work on this list, so
    // SetOption has to come first.
    m_writers = writers;
    if (param == nullptr || writers.empty()) return rc::FAIL;
    const WRITER_TARGET target{param->output_path, param->start_number};
    writers[0]->Open(&param->video_param, &target);
    return rc::OK;
  }
  RESULT Create() override {
    // The writer is initialised before any node is added, so a refusal ends Create with the
    // writer's own result and an unbuilt graph.
    if (const RESULT r = m_writers[0]->Initialize(this); r != rc::OK) return r;
    // The node gets a plain pointer. m_writers has to keep the writer alive for as long as the
    // node uses it.
    m_writer.SetWriter(m_writers[0].get());
    AddNode(&m_video);
    AddNode(&m_audio);
    AddNode(&m_writer);
    Connect(&m_video, &m_writer);
    Connect(&m_audio, &m_writer);
    return InitNodes();
  }
  RESULT CloseFormats() override {
    // Close runs on every writer before the references are dropped, as clearing the list may
    // destroy them.
    for (const auto& w : m_writers) w->Close();
    m_writers.clear();
    return rc::OK;
  }

 private:
  std::vector<std::shared_ptr<IFormat>> m_writers;
  testsupport::VideoSourceNode m_video;
  AudioSourceNode m_audio;
  CNodeVideoAudioWriter m_writer;
};

// Default hooks with processorSet removed, so the job does not depend on the processors of the
// test machine.
ExecutorHooks Unpinned() {
  ExecutorHooks hooks = ExecutorHooks::Default();
  hooks.processorSet = nullptr;
  return hooks;
}

}  // namespace

// Tries each profile with format_select 0, 1 and 7. Any value but 0 acts the same: 7 with profile
// 4 reads index[1][4], which is 0, and so expects wanted[0].
TEST(ProresFormat, IndexAndWantedFormatByProfile) {
  // format_select 0: 4:2:2 YCbCr for the 422 profiles, 4:4:4 YCbCr for 4444;
  // otherwise 4:4:4 YCbCr and 4:4:4 RGB.
  const int index[2][6] = {{2, 2, 2, 2, 1, 1}, {1, 1, 1, 1, 0, 0}};
  const VideoFrameFormat wanted[3] = {{3840, 2160, 16, 0, 1, 0, 0, 0.0f},
                                      {3840, 2160, 16, 0, 1, 1, 1, 0.0f},
                                      {3840, 2160, 16, 0, 2, 1, 1, 0.0f}};
  for (const std::uint32_t select : {0u, 1u, 7u}) {
    for (std::uint32_t profile = 0; profile < 6; ++profile) {
      SCOPED_TRACE(std::to_string(select) + "/" + std::to_string(profile));
      CFormatProres w;
      WRITER_TARGET t{L"/out/A001_%07d.mov", 0};
      const boost::any p(Prores(profile, select));
      ASSERT_EQ(w.Open(&p, &t), rc::OK);
      const int expected = index[select == 0 ? 0 : 1][profile];
      EXPECT_EQ(w.FormatIndex(), expected);
      VideoFrameFormat f;
      // Set to something other than the expected 0.0, so a writer that left the field untouched
      // would be noticed.
      f.aspect = 1.0f;
      ASSERT_EQ(w.GetVideoFormat(&f), rc::OK);
      EXPECT_EQ(f, wanted[expected]);
      // The writer accepts a format from outside but keeps wanting its own, which the second query
      // shows.
      EXPECT_EQ(w.SetVideoFormat(&wanted[0]), rc::OK);
      ASSERT_EQ(w.GetVideoFormat(&f), rc::OK);
      EXPECT_EQ(f, wanted[expected]);
    }
  }
}

// A null parameter opens with the defaults, 1920x1080 and index 2. A bad profile is refused before
// any field is taken over, so size, format_select and bake_flag keep their defaults too.
TEST(ProresFormat, DefaultsAndAProfileOutOfRange) {
  CFormatProres w;
  WRITER_TARGET t{L"/out/A001_%07d.mov", 0};
  ASSERT_EQ(w.Open(nullptr, &t), rc::OK);
  EXPECT_EQ(w.Parameters().width, 1920);
  EXPECT_EQ(w.Parameters().height, 1080);
  EXPECT_EQ(w.FormatIndex(), 2);
  // Profile 6 refuses the whole record: the defaults stay.
  for (const std::uint32_t profile : {6u, 0xFFFFFFFFu}) {
    CFormatProres r;
    const boost::any p(Prores(profile, 1));
    EXPECT_EQ(r.Open(&p, &t), rc::INVALID_ARG);
    EXPECT_EQ(r.Parameters().width, 1920);
    EXPECT_EQ(r.Parameters().profile, 0u);
    EXPECT_EQ(r.Parameters().format_select, 0u);
    EXPECT_FALSE(r.Parameters().bake_flag);
    EXPECT_EQ(r.FormatIndex(), 2);
    // The target is processed even when the parameters are refused, so the path is set although
    // Open failed.
    EXPECT_EQ(r.OutputPath(), L"/out/A001_.mov");
  }
}

// A movie is one file, so the frame number field is cut out instead of filled in, and the start
// number 86400 does not appear in the name. A field other than a decimal one is refused and the
// name stays as it was. A "%d" in the directory part is not touched.
TEST(ProresNames, TheMovFile) {
  struct Case {
    std::wstring target;
    RESULT result;
    std::wstring path;
    std::wstring base;
  };
  for (const Case& c : {Case{L"/out/A001_%07d.mov", rc::OK, L"/out/A001_.mov", L"A001_"},
                        Case{L"/out/A001.mov", rc::OK, L"/out/A001.mov", L"A001"},
                        Case{L"/out/A001_%x.mov", rc::INVALID_ARG, L"/out/A001_%x.mov", L"A001_%x"},
                        Case{L"/o%d/A001", rc::OK, L"/o%d/A001", L"A001"}}) {
    SCOPED_TRACE(std::string(c.target.begin(), c.target.end()));
    CFormatProres w;
    WRITER_TARGET t{c.target, 86400};
    EXPECT_EQ(w.Open(nullptr, &t), c.result);
    EXPECT_EQ(w.OutputPath(), c.path);
    std::wstring base;
    ASSERT_EQ(w.GetBaseName(&base), rc::OK);
    EXPECT_EQ(base, c.base);
  }
  CFormatProres w;
  WRITER_TARGET t{L"/out/A001_%07d.mov", 0};
  ASSERT_EQ(w.Open(nullptr, &t), rc::OK);
  // The match is exact and case-sensitive, and a name with a frame number is not this writer's
  // file.
  EXPECT_TRUE(w.IsOutputFile(L"A001_.mov"));
  EXPECT_FALSE(w.IsOutputFile(L"A001_0000000.mov"));
  EXPECT_FALSE(w.IsOutputFile(L"a001_.mov"));
  // Only the directory changes. The file name made by Open is kept.
  ASSERT_EQ(w.SetDirectory(L"/out/A001C002"), rc::OK);
  EXPECT_EQ(w.OutputPath(), L"/out/A001C002/A001_.mov");
  EXPECT_EQ(w.GetKind(), 3u);
  EXPECT_EQ(w.GetParallelCount(), 1u);
  EXPECT_EQ(w.Reserved(), rc::OK);
  EXPECT_EQ(w.Close(), rc::OK);
  // Starts at 9 to show that the call really stores 0.
  std::uint64_t size = 9;
  EXPECT_EQ(w.GetFrameSize(&size), rc::OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(w.GetFrameSize(nullptr), rc::FAIL);
}

// Grants the answers one at a time: audio alone is not enough, audio with clip information is.
// Taking away the metadata, or the clip itself, makes Initialize fail again, so success does not
// stick from the earlier call.
TEST(ProresInitialize, EveryQueryOfTheClipMustAnswer) {
  Job job;
  CFormatProres w;
  EXPECT_EQ(w.Initialize(&job.property), rc::FAIL);  // the clip has no audio
  job.clip.hasAudio = true;
  EXPECT_EQ(w.Initialize(&job.property), rc::FAIL);  // nor clip information
  job.clip.clipInfoReadable = true;
  EXPECT_EQ(w.Initialize(&job.property), rc::OK);
  job.clip.hasMeta = false;
  EXPECT_EQ(w.Initialize(&job.property), rc::FAIL);
  job.property.clip = nullptr;
  EXPECT_EQ(w.Initialize(&job.property), rc::FAIL);
}

// Initialize succeeds here, and the failure comes only with the frames. It repeats for each frame,
// and neither the directory nor the unfinished list shows any output, so there is nothing for a
// caller to clean up.
TEST(ProresProcess, EveryFrameFailsWithoutAFile) {
  testsupport::TempDir dir;
  Job job;
  job.clip.hasAudio = true;
  job.clip.clipInfoReadable = true;
  CFormatProres w;
  OpenAndInitialize(w, boost::any(Prores(3, 0)), W(dir / "A001_%07d.mov"), 0, job);
  auto pic = Picture(4, 2, Samples::U16);
  for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(w.Process(f, {pic.get()}), rc::FAIL);
  EXPECT_TRUE(Listing(dir.path()).empty());
  std::vector<std::wstring> unfinished;
  w.GetUnfinishedOutput(&unfinished);
  EXPECT_TRUE(unfinished.empty());
}

// The same failure seen through the whole transcoder: Prepare and Start succeed, then the first
// frame's error must reach both the listener and the result object.
TEST(ProresJobThreaded, AOneFrameJobEndsInErrorWithoutAFile) {
  testsupport::TempDir dir;
  TranscodeFactories factories;
  std::vector<WriterTableEntry> video, audio;
  WriterTables(&video, &audio);
  // The writers come from the real tables, and only the graph is replaced by the small one.
  for (const auto& e : video) factories.videoWriters[e.id] = e.factory;
  factories.graphs[GraphClass::Raw_Va] = [] { return std::make_unique<SmallVaGraph>(); };
  // Registers a pointer to a local object. It has to be set back to null before this function
  // returns.
  SetTranscodeFactoriesForTest(&factories);

  testsupport::FakeClip clip;
  clip.codec = 5;
  clip.hasAudio = true;
  clip.clipInfoReadable = true;
  corvel::TRANSCODE_PARAM job;
  job.video_format = corvel::FORMAT_TYPE_PRORES;
  job.audio_format = corvel::FORMAT_NONE;
  job.output_path = W(dir / "A001_%07d.mov");
  job.video_param = Prores(2, 0);
  testsupport::RecordingListener listener;
  corvel::CTranscodeResult result;
  {
    // The inner block destroys the transcoder before the factories are taken away below.
    CTranscoder t(Unpinned());
    corvel::IClip* handle = &clip;
    ASSERT_EQ(t.Prepare(&handle, &job), rc::OK);
    ASSERT_EQ(t.SetStateListener(&listener), rc::OK);
    const corvel::TRANSCODE_RANGE range{&clip, 0, 0};
    const corvel::TRANSCODE_OPTION option;
    // Start only launches the job, so it returns OK. The outcome has to be awaited through the
    // listener.
    ASSERT_EQ(t.Start(&range, &option, &result), rc::OK);
    ASSERT_TRUE(listener.WaitFinal());
  }
  SetTranscodeFactoriesForTest(nullptr);
  // Listener and result must agree on the final state and on the error code.
  EXPECT_EQ(listener.Last().state, 7u);
  EXPECT_EQ(listener.Last().code, rc::FAIL);
  EXPECT_EQ(result.GetTranscodeState(), 7u);
  EXPECT_EQ(result.GetErrorResult(), rc::FAIL);
  EXPECT_TRUE(Listing(dir.path()).empty());
}
