// The local host's transcoders: creation and the list, deletion and the
// engine's Finalize while a job runs, and a structure deleted while one of
// its clips is being exported.
#include "host/LocalHost.h"

#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/Structure.h>
#include <fendrel/Transcoder.h>
#include "HostTestSupport.h"
#include "TestSupport.h"
#include "nrt/XMLParser.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeFactories.h"
#include "transcode/RecordingListener.h"
#include "transcode/ScriptedTranscoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Only a build whose compiler defines __SANITIZE_ADDRESS__ gets this macro, so the explicit leak
// check after Finalize is compiled only where its runtime is linked in.
#define QM_HAVE_LSAN 1
#endif

namespace fs = std::filesystem;
using namespace corvel;
using namespace std::chrono_literals;
using testsupport::GraphScript;
using testsupport::ScriptedGraph;

namespace {

// A video job (format 1) whose graph runs each frame until it is cancelled.
GraphScript UntilCancelled() {
  GraphScript script;
  script.process = [](std::uint64_t, ScriptedGraph& g) -> RESULT {
    // The first frame blocks here, so the job cannot end by itself. A test that has seen "Process
    // 0" therefore knows the job is still running when it deletes or finalizes.
    g.WaitCancelled();
    return 1;
  };
  return script;
}

// Audio is off, so a test with fakes needs just one writer, registered for this same video format.
// The path is a printf pattern: frame number 12 would give A001_0000012.dpx.
TRANSCODE_PARAM VideoJob() {
  TRANSCODE_PARAM job;
  job.video_format = FORMAT_TYPE_DPX;
  job.audio_format = FORMAT_NONE;
  job.output_path = L"/out/A001_%07d.dpx";
  return job;
}

}  // namespace

TEST(HostTranscoders, CreatedListedAndDeleted) {
  CLocalHost host(nullptr);
  EXPECT_EQ(host.CreateTranscoder(nullptr), rc::INVALID_ARG);
  ITranscoder* first = nullptr;
  ITranscoder* second = nullptr;
  ASSERT_EQ(host.CreateTranscoder(&first), rc::OK);
  ASSERT_EQ(host.CreateTranscoder(&second), rc::OK);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);
  // The three null entries show that the call replaces the caller's list: appending would leave
  // five entries, and overwriting in place would leave a third, null one.
  std::vector<ITranscoder*> list = {nullptr, nullptr, nullptr};
  EXPECT_EQ(host.GetTranscoderList(&list), rc::OK);
  EXPECT_EQ(list, (std::vector<ITranscoder*>{first, second}));
  EXPECT_EQ(host.GetTranscoderList(nullptr), rc::INVALID_ARG);

  // Not one of the host's: 0, nothing changes.
  testsupport::ScriptedTranscoder stranger;
  EXPECT_EQ(host.DeleteTranscoder(&stranger), rc::OK);
  EXPECT_EQ(host.DeleteTranscoder(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(host.GetTranscoderList(&list), rc::OK);
  EXPECT_EQ(list.size(), 2u);

  // The host's writers and the engine's graphs are registered: a DPX job
  // of a RAW clip is prepared.
  testsupport::FakeClip clip;
  // Prepare takes the address of an IClip pointer, so the clip needs a named variable of exactly
  // that type; the address of a FakeClip pointer would not convert.
  IClip* handle = &clip;
  const TRANSCODE_PARAM job = VideoJob();
  EXPECT_EQ(first->Prepare(&handle, &job), rc::OK);

  // The transcoder is deleted while still prepared, without Unprepare and without ever being
  // started. The pointer first is dead from here on.
  EXPECT_EQ(host.DeleteTranscoder(first), rc::OK);
  EXPECT_EQ(host.GetTranscoderList(&list), rc::OK);
  EXPECT_EQ(list, std::vector<ITranscoder*>{second});
}

TEST(HostTranscodersThreaded, AHostTranscoderRunsAJob) {
  testsupport::FakeFactories fakes;
  fakes.AddVideoWriter(FORMAT_TYPE_DPX, 1);
  fakes.AllGraphs();
  testsupport::FakeClip clip;
  testsupport::RecordingListener listener;
  CTranscodeResult result;
  // The host is declared after the fakes, clip, listener and result, so it is destroyed before
  // them. The transcoder is given raw pointers to these objects, and this order keeps them alive
  // as long as the host.
  CLocalHost host(nullptr);
  ITranscoder* t = nullptr;
  ASSERT_EQ(host.CreateTranscoder(&t), rc::OK);
  IClip* handle = &clip;
  const TRANSCODE_PARAM job = VideoJob();
  ASSERT_EQ(t->Prepare(&handle, &job), rc::OK);
  ASSERT_EQ(t->SetStateListener(&listener), rc::OK);
  TRANSCODE_RANGE range{&clip, 0, 4};
  TRANSCODE_OPTION option;
  ASSERT_EQ(t->Start(&range, &option, &result), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  // The whole sequence is compared, so an extra or repeated notification fails too. An uncancelled
  // job ends in state 6; the cancelled jobs in the tests below end in 5.
  EXPECT_EQ(listener.States(), (std::vector<std::uint32_t>{1, 6}));
  EXPECT_EQ(host.DeleteTranscoder(t), rc::OK);
  EXPECT_TRUE(fakes.graphRecord->destroyed);
}

TEST(HostTranscodersThreaded, DeletingARunningTranscoderEndsItsJob) {
  testsupport::FakeFactories fakes;
  fakes.AddVideoWriter(FORMAT_TYPE_DPX, 1);
  fakes.AllGraphs(UntilCancelled());
  testsupport::FakeClip clip;
  testsupport::RecordingListener listener;
  CTranscodeResult result;
  CLocalHost host(nullptr);
  ITranscoder* t = nullptr;
  ASSERT_EQ(host.CreateTranscoder(&t), rc::OK);
  IClip* handle = &clip;
  const TRANSCODE_PARAM job = VideoJob();
  ASSERT_EQ(t->Prepare(&handle, &job), rc::OK);
  t->SetStateListener(&listener);
  TRANSCODE_RANGE range{&clip, 0, 9};
  ASSERT_EQ(t->Start(&range, nullptr, &result), rc::OK);
  // Without this wait the deletion could come before the first frame, and the test would not cover
  // a job in the middle of its work.
  ASSERT_TRUE(fakes.graphRecord->WaitFor("Process 0"));
  // No WaitFinal follows, so the checks below hold only if this call returns after the job's
  // thread has finished and reported its last state.
  EXPECT_EQ(host.DeleteTranscoder(t), rc::OK);
  // Deleted means cancelled, joined and freed: the job has ended.
  EXPECT_EQ(listener.Last().state, 5u);
  EXPECT_TRUE(fakes.graphRecord->destroyed);
  EXPECT_TRUE(fakes.writerRecord->destroyed);
}

// The engine as a program starts and stops it, with a job running at
// Finalize.
class EngineTranscodersThreaded : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Runs before and after each test, so an engine or parser left up by an earlier test, or by one
  // that stopped at a failed ASSERT, does not leak into the next. Finalize's result is ignored
  // because there may be nothing to stop. The parser goes down after the engine, and only if it is
  // up.
  static void Reset() {
    Finalize();
    if (CXMLParser::IsInitialized()) CXMLParser::OneTimeTerminate();
  }
};

TEST_F(EngineTranscodersThreaded, FinalizeCancelsJoinsAndFreesARunningJob) {
  testsupport::FakeFactories fakes;
  fakes.AddVideoWriter(FORMAT_TYPE_DPX, 1);
  fakes.AllGraphs(UntilCancelled());
  testsupport::FakeClip clip;
  testsupport::RecordingListener listener;
  CTranscodeResult result;
  {
    // The manager, host and transcoder pointers are confined to this block, so none can be used
    // after Finalize. Nothing here deletes the transcoder: Finalize alone has to end the job.
    IHostManager* manager = nullptr;
    ASSERT_EQ(Initialize(nullptr, &manager), rc::OK);
    ILocalHost* host = nullptr;
    ASSERT_EQ(manager->CreateLocalHost(&host), rc::OK);
    ITranscoder* t = nullptr;
    ASSERT_EQ(host->CreateTranscoder(&t), rc::OK);
    IClip* handle = &clip;
    const TRANSCODE_PARAM job = VideoJob();
    ASSERT_EQ(t->Prepare(&handle, &job), rc::OK);
    t->SetStateListener(&listener);
    TRANSCODE_RANGE range{&clip, 0, 9};
    ASSERT_EQ(t->Start(&range, nullptr, &result), rc::OK);
    ASSERT_TRUE(fakes.graphRecord->WaitFor("Process 0"));
  }
  EXPECT_EQ(Finalize(), rc::OK);
  EXPECT_EQ(listener.Last().state, 5u);
  EXPECT_TRUE(fakes.graphRecord->destroyed);
  EXPECT_TRUE(fakes.writerRecord->destroyed);
  EXPECT_EQ(fakes.graphRecord->Count("CloseFormats"), 2);  // the job's and the transcoder's
#if defined(QM_HAVE_LSAN)
  // The recoverable form returns nonzero on a leak instead of ending the process, so a leak shows
  // up as an ordinary test failure.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST(HostTranscodersThreaded, DeletingAStructureEndsTheExportOfItsClipFirst) {
  // CLocalHost is built directly here, without the engine's Initialize, so the test brings the
  // parser up itself, unless an earlier test left it initialised.
  if (!CXMLParser::IsInitialized()) CXMLParser::OneTimeInitialize();
  testsupport::TempDir dir;
  if (!host_test::CopyProResMxf(dir / "CLIPS" / "P0001.MXF")) GTEST_SKIP() << "ffmpeg cannot make the MXF fixture";

  CLocalHost host(nullptr);
  IStructure* structure = nullptr;
  ASSERT_EQ(host.CreateStructure((dir / "CLIPS").wstring().c_str(), 4, &structure), rc::OK);
  IStructureOperator* op = nullptr;
  ASSERT_EQ(structure->GetOperator(&op), rc::OK);
  CStructureOperationResult rescan;
  ASSERT_EQ(op->Update(false, &rescan), rc::OK);
  std::vector<IClip*> clips;
  ASSERT_EQ(structure->GetClipList(&clips), rc::OK);
  ASSERT_EQ(clips.size(), 1u);

  // Every frame reads its clip until the job is cancelled: a clip freed under
  // a running export is a use after free.
  testsupport::FakeFactories fakes;
  fakes.AddVideoWriter(FORMAT_TYPE_DPX, 1);
  GraphScript script;
  script.process = [](std::uint64_t, ScriptedGraph& g) -> RESULT {
    IClip* clip = g.Range().clip;
    // Polling replaces WaitCancelled so that the clip is touched about once a millisecond for as
    // long as the export lives, right up to its cancellation.
    while (!g.Cancelled()) {
      std::wstring name;
      clip->GetClipName(&name);
      std::this_thread::sleep_for(1ms);
    }
    return 1;
  };
  fakes.AllGraphs(script);
  const TRANSCODE_PARAM job = VideoJob();

  // One export of the structure's clip, one of a clip elsewhere.
  testsupport::RecordingListener ownListener;
  CTranscodeResult ownResult;
  ITranscoder* own = nullptr;
  ASSERT_EQ(host.CreateTranscoder(&own), rc::OK);
  ASSERT_EQ(own->Prepare(&clips[0], &job), rc::OK);
  // Checked before the second Prepare, while this export's graph is the only one created.
  EXPECT_EQ(fakes.Created(), std::vector<std::string>{"CGraphTranscode_Codec_V"});  // a ProRes clip
  own->SetStateListener(&ownListener);
  // Start and end are both 0, yet this export cannot finish early, because its first Process call
  // returns only after cancellation.
  TRANSCODE_RANGE ownRange{clips[0], 0, 0};
  ASSERT_EQ(own->Start(&ownRange, nullptr, &ownResult), rc::OK);

  testsupport::FakeClip elsewhere;
  testsupport::RecordingListener otherListener;
  CTranscodeResult otherResult;
  ITranscoder* other = nullptr;
  ASSERT_EQ(host.CreateTranscoder(&other), rc::OK);
  IClip* handle = &elsewhere;
  ASSERT_EQ(other->Prepare(&handle, &job), rc::OK);
  other->SetStateListener(&otherListener);
  TRANSCODE_RANGE otherRange{&elsewhere, 0, 9};
  ASSERT_EQ(other->Start(&otherRange, nullptr, &otherResult), rc::OK);
  // Both exports report to the same graph record, so the wait is for two entries, one from each.
  // Waiting for one could let the structure go before its own export had begun.
  ASSERT_TRUE(fakes.graphRecord->WaitFor("Process 0", 2));

  // From here on structure, clips[0] and the clip in ownRange dangle. The transcoder own belongs
  // to the host and stays valid.
  EXPECT_EQ(host.DeleteStructure(structure), rc::OK);
  // The export of its clip ended before the clips went; the other runs on.
  EXPECT_EQ(ownListener.Last().state, 5u);
  bool running = true;
  // The flag starts as true and is expected false, then goes in false and is expected true, so a
  // call that left it unwritten would fail either check.
  EXPECT_EQ(own->IsRunning(&running), rc::OK);
  EXPECT_FALSE(running);
  EXPECT_EQ(other->IsRunning(&running), rc::OK);
  EXPECT_TRUE(running);

  // The clip this transcoder was prepared with is already gone, so Unprepare has to work without
  // touching it.
  EXPECT_EQ(own->Unprepare(), rc::OK);
  EXPECT_EQ(host.DeleteTranscoder(own), rc::OK);
  // Deleted while still running and without Unprepare, so this export too ends as cancelled.
  EXPECT_EQ(host.DeleteTranscoder(other), rc::OK);
  EXPECT_EQ(otherListener.Last().state, 5u);
}
