// A job through the transcoder and its executor, with a scripted graph:
// states, progress, call order, pause, resume, cancel, failures and the
// final notification.
#include "LogCapture.h"
#include "PipelineTestSupport.h"
#include "pipeline/TranscoderObject.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeFactories.h"
#include "transcode/RecordingListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <thread>

using corvel::RESULT;
namespace rc = corvel::rc;
using namespace std::chrono_literals;
using pipelinetest::Latch;
using testsupport::GraphScript;
using testsupport::ScriptedGraph;

namespace {

using Clock = std::chrono::steady_clock;

// Runs whole jobs on real threads against a scripted graph. A test calls Prepare and Start, waits
// for the final state at the listener and only then reads the results. What the worker does after
// that notification is certain to be recorded only once Unprepare or the transcoder's end has
// joined it.
class ExecutorThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.AddVideoWriter(1, 1);
    // Video format 6 gets a kind-3 writer with the script as it stands now. A test that changes
    // writerScript must therefore call SetUp again before Prepare.
    fakes.AddVideoWriter(6, 3, writerScript);
    fakes.AddAudioWriter(0x100);
    // The last valid frame is 99.
    clip.durationFrames = 100;
  }

  // Prepares a job of video format `video` with the graph script.
  RESULT Prepare(const GraphScript& script, std::uint32_t video = 1, ExecutorHooks hooks = pipelinetest::TestHooks()) {
    // The script must be in place before Prepare, which works with the graph the factories hand
    // out. Each call also replaces the transcoder, so a test may prepare several jobs in turn.
    fakes.AllGraphs(script);
    t = std::make_unique<CTranscoder>(std::move(hooks));
    corvel::TRANSCODE_PARAM job;
    job.video_format = video;
    job.audio_format = corvel::FORMAT_NONE;
    job.output_path = L"/out/clip_%07d.dpx";
    corvel::IClip* handle = &clip;
    const RESULT r = t->Prepare(&handle, &job);
    // The listener is attached after Prepare, so the states it records begin with Start. The
    // return value is still that of Prepare.
    t->SetStateListener(&listener);
    return r;
  }
  RESULT Start(std::uint64_t first, std::uint64_t last, corvel::IClip* on = nullptr) {
    // The range and the option end with this function while the job runs on, whereas the result is
    // filled in until the job ends and is therefore a member.
    corvel::TRANSCODE_RANGE range{on != nullptr ? on : &clip, first, last};
    corvel::TRANSCODE_OPTION option;
    return t->Start(&range, &option, &result);
  }
  std::vector<std::string> Calls() { return fakes.graphRecord->Calls(); }

  testsupport::FakeFactories fakes;
  testsupport::WriterScript writerScript;
  testsupport::FakeClip clip;
  testsupport::RecordingListener listener;
  corvel::CTranscodeResult result;
  // Declared last so that it is destroyed first: its end joins the job's threads while the
  // listener, the result, the clip and the fakes they use still exist.
  std::unique_ptr<CTranscoder> t;
};

using States = std::vector<std::uint32_t>;

}  // namespace

TEST_F(ExecutorThreaded, ThreeFramesReportProgressThenFinish) {
  ASSERT_EQ(Prepare({}), rc::OK);
  ASSERT_EQ(Start(10, 12), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  // The numbers as these tests see them: 1 running, 2 pause requested, 3 cancel requested, 4
  // paused, 5 aborted, 6 finished, 7 failed. The last three end a job.
  EXPECT_EQ(listener.States(), (States{1, 6}));
  // Progress is the share of finished frames, one report per frame: 1/3, 2/3 and 3/3 of 100 for
  // frames 10 to 12.
  EXPECT_EQ(listener.Progress(), (std::vector<float>{33.333332f, 66.666664f, 100.0f}));
  EXPECT_EQ(result.GetTranscodeState(), corvel::CTranscodeResult::TRANSCODE_STATE_FINISHED);
  EXPECT_EQ(result.GetTranscodeProgress(), 100.0f);
  EXPECT_EQ(result.GetErrorResult(), 0);
  EXPECT_EQ(result.GetErrorString(), L"");
  EXPECT_EQ(fakes.graphRecord->range.first, 10u);
  EXPECT_EQ(fakes.graphRecord->range.last, 12u);
}

TEST_F(ExecutorThreaded, OneFrameRangeCallsEveryStepInOrder) {
  ASSERT_EQ(Prepare({}), rc::OK);
  ASSERT_EQ(Start(5, 5), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  t->Unprepare();  // joins the worker: every call is recorded
  // The graph receives the clip's range through SetParam, but Process counts from the start of the
  // range, so clip frame 5 is "Process 0". CloseFormats comes twice, from the worker and again
  // from Unprepare.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetOption", "SetParam", "Create", "ExportCDL", "Prepare", "Process 0",
                                               "Unprepare", "Finalize", "CloseFormats", "CloseFormats"}));
  EXPECT_EQ(listener.Order(), (std::vector<std::string>{"state 1", "progress", "state 6"}));
  EXPECT_EQ(listener.Progress(), std::vector<float>{100.0f});
}

TEST_F(ExecutorThreaded, PauseStopsAtTheNextFrameAndResumeGoesOn) {
  Latch frame0;
  GraphScript script;
  // With one frame at a time and frame 0 held on the latch, the pause is certain to arrive in the
  // middle of a frame.
  script.parallelCount = 1;
  script.process = [&](std::uint64_t frame, ScriptedGraph&) -> RESULT {
    if (frame == 0) frame0.Wait();
    return 0;
  };
  ASSERT_EQ(Prepare(script), rc::OK);
  ASSERT_EQ(Start(0, 3), rc::OK);
  ASSERT_TRUE(fakes.graphRecord->WaitFor("Process 0"));
  EXPECT_EQ(t->Pause(), rc::OK);
  // State 2 is reported before Pause returns. State 4 has to wait until the frame in hand is done,
  // which cannot happen before the latch opens.
  EXPECT_EQ(listener.States(), (States{1, 2}));
  frame0.Open();
  ASSERT_TRUE(listener.WaitState(4));
  bool running = false;
  EXPECT_EQ(t->IsRunning(&running), rc::OK);
  // A paused job still counts as running.
  EXPECT_TRUE(running);
  EXPECT_EQ(result.GetTranscodeState(), corvel::CTranscodeResult::TRANSCODE_STATE_PAUSED);
  EXPECT_EQ(t->Resume(), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States(), (States{1, 2, 4, 1, 6}));
  // Four frames give four reports: the pause neither loses nor repeats one.
  EXPECT_EQ(listener.Progress().size(), 4u);
}

TEST_F(ExecutorThreaded, ResumeBeforeThePauseTookEffectIsIgnored) {
  Latch frame0;
  GraphScript script;
  script.parallelCount = 1;
  script.process = [&](std::uint64_t frame, ScriptedGraph&) -> RESULT {
    if (frame == 0) frame0.Wait();
    return 0;
  };
  ASSERT_EQ(Prepare(script), rc::OK);
  ASSERT_EQ(Start(0, 3), rc::OK);
  ASSERT_TRUE(fakes.graphRecord->WaitFor("Process 0"));
  t->Pause();
  t->Resume();  // still state 2
  frame0.Open();
  ASSERT_TRUE(listener.WaitState(4));
  // That nothing happens cannot be waited for, so the sleep gives a wrongly remembered resume time
  // to show as another state 1.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(listener.States(), (States{1, 2, 4}));  // stays paused
  t->Resume();
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States(), (States{1, 2, 4, 1, 6}));
}

TEST_F(ExecutorThreaded, CancelWhilePausedWakesTheLoopAndHeldFrames) {
  Latch frame0;
  Latch frame1;
  GraphScript script;
  // Two frames in flight give the cancel two things to wake: the loop that hands out frames, and a
  // finished frame held back by the pause.
  script.parallelCount = 2;
  script.process = [&](std::uint64_t frame, ScriptedGraph&) -> RESULT {
    if (frame == 0) frame0.Wait();
    if (frame == 1) frame1.Wait();
    return 0;
  };
  ASSERT_EQ(Prepare(script), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(fakes.graphRecord->WaitFor("Process 1"));
  t->Pause();
  frame0.Open();  // the loop hands out frame 2, then pauses
  ASSERT_TRUE(listener.WaitState(4));
  frame1.Open();  // frame 1 completes during the pause and waits there
  // Nothing in the executor ends a pause by time: the job ends only if the
  // cancel woke the loop and the held frame.
  EXPECT_EQ(t->Cancel(), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States(), (States{1, 2, 4, 3, 5}));
  // A cancel is not an error, so the code stays 0 although the job did not finish.
  EXPECT_EQ(result.GetErrorResult(), 0);
  EXPECT_EQ(t->Cancel(), rc::OK);  // a second cancel finds nothing to do
  EXPECT_EQ(listener.States().size(), 5u);
}

TEST_F(ExecutorThreaded, AFailedFrameEndsTheJobWithItsCode) {
  GraphScript script;
  script.process = [&](std::uint64_t frame, ScriptedGraph& g) -> RESULT {
    if (frame == 1) return rc::WRITE_FAILED;
    if (frame == 0) return 0;
    // Frames in flight come back cancelled once the failure cancelled the
    // graph.
    g.WaitCancelled();
    return 1;
  };
  ASSERT_EQ(Prepare(script), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  const auto last = listener.Last();
  EXPECT_EQ(last.state, 7u);
  // The frames released by the cancel return 1, and that must not replace the code of the frame
  // that failed first.
  EXPECT_EQ(last.code, rc::WRITE_FAILED);
  EXPECT_EQ(result.GetErrorResult(), rc::WRITE_FAILED);
  // There is no state 3: a failure cancels the graph without passing through the user's cancel.
  EXPECT_EQ(listener.States(), (States{1, 7}));
  EXPECT_GE(fakes.graphRecord->Count("Cancel"), 1);
}

TEST_F(ExecutorThreaded, ACancelledFrameEndsTheJobAborted) {
  // The trim graph runs frame by frame in the worker.
  GraphScript script;
  // The return value 1 means cancelled, not failed, so the job ends in state 5 even though nobody
  // called Cancel.
  script.process = [](std::uint64_t frame, ScriptedGraph&) -> RESULT { return frame == 2 ? 1 : 0; };
  ASSERT_EQ(Prepare(script, corvel::FORMAT_TYPE_MXF), rc::OK);
  EXPECT_FALSE(t->IsParallel());
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States(), (States{1, 5}));
  // Frames 0 and 1 are reported. Frame 2 came back cancelled and adds no progress, and frame 3 is
  // never begun.
  EXPECT_EQ(listener.Progress().size(), 2u);
  EXPECT_EQ(fakes.graphRecord->Count("Process 3"), 0);
}

// One way for a job to fail before its first step. setParam and setParamThrows script the graph's
// answer; code is what the listener and the result must both show.
struct InitCase {
  const char* name;
  std::uint64_t first;
  std::uint64_t last;
  bool clipWithoutMeta;
  RESULT setParam;
  bool setParamThrows;
  RESULT code;
};

class ExecutorInitializeThreaded : public ExecutorThreaded, public ::testing::WithParamInterface<InitCase> {};

TEST_P(ExecutorInitializeThreaded, FailureReachesTheListenerWhileStartReturnsZero) {
  const InitCase& c = GetParam();
  GraphScript script;
  script.setParam = c.setParam;
  if (c.setParamThrows)
    script.onStep = [](const std::string& step) {
      if (step == "SetParam") throw std::runtime_error("policy failed");
    };
  ASSERT_EQ(Prepare(script), rc::OK);
  testsupport::FakeClip bare;
  bare.hasMeta = false;
  // Start returns OK even for a job that cannot run, so a caller learns of the failure only
  // through the listener or the result.
  EXPECT_EQ(Start(c.first, c.last, c.clipWithoutMeta ? &bare : nullptr), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  // State 7 stands alone: the job never counted as running, so no state 1 comes before it.
  EXPECT_EQ(listener.States(), States{7});
  EXPECT_EQ(listener.Last().code, c.code);
  EXPECT_EQ(result.GetErrorResult(), c.code);
  EXPECT_EQ(fakes.graphRecord->Count("Create"), 0);
  bool running = true;
  t->IsRunning(&running);
  EXPECT_FALSE(running);
  EXPECT_EQ(t->Unprepare(), rc::OK);
}

// The clip has 100 frames, so a last frame of 100 is one too far. A range of 5 to 4 is refused,
// whereas 5 to 5 is a valid range of one frame. A code from SetParam is passed on as it is, and an
// exception becomes FAIL.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecutorInitializeThreaded,
    ::testing::Values(InitCase{"NoClipMeta", 0, 9, true, 0, false, rc::INVALID_CLIP},
                      InitCase{"LastIsDuration", 0, 100, false, 0, false, rc::INVALID_ARG},
                      InitCase{"FirstAfterLast", 5, 4, false, 0, false, rc::INVALID_ARG},
                      InitCase{"SetParamCode", 0, 9, false, rc::ALREADY_EXISTS, false, rc::ALREADY_EXISTS},
                      InitCase{"SetParamThrows", 0, 9, false, 0, true, rc::FAIL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExecutorDirectThreaded, NoGraphIsAnInvalidFormat) {
  pipelinetest::RecordingOwner owner;
  CExecutor executor(&owner, pipelinetest::TestHooks());
  testsupport::FakeClip clip;
  corvel::TRANSCODE_RANGE range{&clip, 0, 0};
  EXPECT_EQ(executor.Initialize(&range, nullptr, nullptr, true), rc::FAIL);
  // Initialize has already returned the failure, but the owner is told in Start. The states are
  // read straight afterwards without a wait, so the notification must be made before Start
  // returns.
  executor.Start();
  EXPECT_EQ(owner.States(), std::vector<std::uint32_t>{7});
  EXPECT_EQ(owner.LastCode(), rc::FAIL);
}

TEST_F(ExecutorThreaded, CancelBeforeTheWorkerLooksEndsAborted) {
  auto gate = std::make_shared<Latch>();
  ExecutorHooks hooks = pipelinetest::TestHooks();
  auto started = std::make_shared<int>(0);
  // The first thread asked for is the worker, and it is held at the gate until Cancel has
  // returned. Later threads start normally. The captures are shared pointers because the hook is
  // handed on and outlives this statement.
  hooks.startThread = [gate, started](std::function<void()> body) {
    if ((*started)++ > 0) return std::thread(std::move(body));
    return std::thread([gate, body = std::move(body)] {
      gate->Wait();
      body();
    });
  };
  ASSERT_EQ(Prepare({}, 1, hooks), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  EXPECT_EQ(t->Cancel(), rc::OK);
  gate->Open();
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States(), (States{1, 3, 5}));
  t->Unprepare();
  const auto calls = Calls();
  // The worker finds the cancel before it creates the nodes, so Create is never called. Finalize
  // still runs once, because the writers exist by then and must be closed.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Create"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Finalize"), 1);
}

TEST_F(ExecutorThreaded, ASecondStartLeavesNothingWaiting) {
  ASSERT_EQ(Prepare({}), rc::OK);
  ASSERT_EQ(Start(0, 2), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  corvel::CTranscodeResult second;
  corvel::TRANSCODE_RANGE range{&clip, 0, 2};
  // A transcoder runs one job. A further Start returns OK, but it leaves the new result idle and
  // sends no state; a null option is accepted.
  EXPECT_EQ(t->Start(&range, nullptr, &second), rc::OK);
  EXPECT_EQ(second.GetTranscodeState(), corvel::CTranscodeResult::TRANSCODE_STATE_IDLE);
  EXPECT_EQ(listener.States(), (States{1, 6}));
  // A start left waiting would hold the end of the transcoder.
  auto ended = std::async(std::launch::async, [this] {
    const RESULT unprepared = t->Unprepare();
    t.reset();
    return unprepared;
  });
  ASSERT_EQ(ended.wait_for(testsupport::kWorkWait), std::future_status::ready);
  EXPECT_EQ(ended.get(), rc::OK);
}

TEST_F(ExecutorThreaded, ASecondStartWhileRunningChangesNothing) {
  GraphScript script;
  // Every frame waits for the cancel, so the job is certain to be running when the second Start
  // arrives.
  script.process = [](std::uint64_t, ScriptedGraph& g) -> RESULT {
    g.WaitCancelled();
    return 1;
  };
  ASSERT_EQ(Prepare(script), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(fakes.graphRecord->WaitFor("Process 0"));
  corvel::CTranscodeResult second;
  EXPECT_EQ(Start(0, 9), rc::OK);
  // The second Start must not reach the graph, whose range is in use by the running job.
  EXPECT_EQ(fakes.graphRecord->Count("SetParam"), 1);
  t->Cancel();
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States(), (States{1, 3, 5}));
}

TEST_F(ExecutorThreaded, AThrowingStepEndsInErrorAndStillClosesTheWriters) {
  GraphScript script;
  script.onStep = [](const std::string& step) {
    if (step == "Create") throw std::runtime_error("no memory for the nodes");
  };
  ASSERT_EQ(Prepare(script), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.Last().state, 7u);
  EXPECT_EQ(listener.Last().code, rc::FAIL);  // never 0: a failure must not read as success
  t->Unprepare();
  const auto calls = Calls();
  // Create failed, yet the closing steps must each run exactly once. Unprepare above has joined
  // the worker, so the record is complete.
  for (const char* step : {"Unprepare", "Finalize"}) EXPECT_EQ(std::count(calls.begin(), calls.end(), step), 1) << step;
}

TEST_F(ExecutorThreaded, AnExceptionWhileClosingTurnsSuccessIntoError) {
  GraphScript script;
  script.onStep = [](const std::string& step) {
    // All three frames succeed and only the closing step throws. The final state must therefore be
    // decided after Finalize, or the listener would hear of a success that did not last.
    if (step == "Finalize") throw std::runtime_error("close failed");
  };
  ASSERT_EQ(Prepare(script), rc::OK);
  ASSERT_EQ(Start(0, 2), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.Last().state, 7u);
  EXPECT_EQ(listener.Last().code, rc::FAIL);
  t->Unprepare();
  EXPECT_EQ(fakes.graphRecord->Count("CloseFormats"), 2);  // the worker's, then Unprepare's
}

TEST_F(ExecutorThreaded, AnExceptionOnAFrameThreadFailsThatFrame) {
  GraphScript script;
  script.process = [](std::uint64_t frame, ScriptedGraph& g) -> RESULT {
    // An exception that leaves a thread's function ends the process, so it has to be caught on the
    // frame thread and turned into that frame's result.
    if (frame == 1) throw std::runtime_error("decoder crashed");
    if (frame > 1) {
      g.WaitCancelled();
      return 1;
    }
    return 0;
  };
  ASSERT_EQ(Prepare(script), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.Last().state, 7u);
  EXPECT_EQ(listener.Last().code, rc::FAIL);
}

TEST_F(ExecutorThreaded, AnExceptionOnTheWorkerFrameFailsTheJob) {
  GraphScript script;
  script.process = [](std::uint64_t frame, ScriptedGraph&) -> RESULT {
    if (frame == 1) throw std::runtime_error("trim failed");
    return 0;
  };
  // This format runs its frames in the worker itself, so the exception takes another path than in
  // the test before. The outcome must be the same: state 7 with FAIL.
  ASSERT_EQ(Prepare(script, corvel::FORMAT_METADATA_CSV), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States(), (States{1, 7}));
  EXPECT_EQ(listener.Last().code, rc::FAIL);
}

TEST_F(ExecutorThreaded, AThrowingListenerDoesNotStopTheJob) {
  // Records the report first and then throws, so the count at the end shows that later reports
  // still arrive after the first exception.
  struct Throwing : testsupport::RecordingListener {
    corvel::RESULT NotifyProgress(corvel::CResult* r, std::uint32_t v) override {
      RecordingListener::NotifyProgress(r, v);
      throw std::runtime_error("listener bug");
    }
  } throwing;
  ASSERT_EQ(Prepare({}), rc::OK);
  // Replaces the fixture's listener that Prepare has just attached.
  t->SetStateListener(&throwing);
  ASSERT_EQ(Start(0, 4), rc::OK);
  ASSERT_TRUE(throwing.WaitFinal());
  t.reset();  // the job's threads end before the listener goes
  EXPECT_EQ(throwing.States(), (States{1, 6}));
  EXPECT_EQ(throwing.Progress().size(), 5u);
}

TEST_F(ExecutorThreaded, ACancelledJobNamesItsUnfinishedFiles) {
  writerScript.unfinished = {L"/out/A001C002.mxf"};
  SetUp();  // the kind-3 writer with its script
  GraphScript script;
  script.unfinished = {L"/out/A001C002.cdl"};
  script.process = [](std::uint64_t, ScriptedGraph& g) -> RESULT {
    g.WaitCancelled();
    return 1;
  };
  ASSERT_EQ(Prepare(script, 6), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(fakes.graphRecord->WaitFor("Process 0"));
  t->Cancel();
  ASSERT_TRUE(listener.WaitFinal());
  const auto last = listener.Last();
  EXPECT_EQ(last.state, 5u);
  EXPECT_EQ(last.code, 0);
  // The graph's files come before the writer's, one per line. The text is filled although the code
  // is 0, so a text alone does not mean that the job failed.
  EXPECT_EQ(last.text, L"unfinished output: /out/A001C002.cdl\nunfinished output: /out/A001C002.mxf");
  EXPECT_EQ(result.GetErrorString(), last.text);
}

TEST_F(ExecutorThreaded, AFailedJobNamesItsUnfinishedFilesAndKeepsItsCode) {
  writerScript.unfinished = {L"/out/A001C002.mxf"};
  SetUp();
  GraphScript script;
  script.process = [](std::uint64_t frame, ScriptedGraph& g) -> RESULT {
    if (frame == 0) return rc::WRITE_FAILED;
    g.WaitCancelled();
    return 1;
  };
  ASSERT_EQ(Prepare(script, 6), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.Last().state, 7u);
  // The unfinished file adds a text but leaves the code of the failed write as it was.
  EXPECT_EQ(listener.Last().code, rc::WRITE_FAILED);
  EXPECT_EQ(listener.Last().text, L"unfinished output: /out/A001C002.mxf");
}

// What the graph knows of a failure comes first, once, and only for a
// failure to write: a clip that cannot be read has nothing to do with the
// output folder.
TEST_F(ExecutorThreaded, AFailedJobTellsTheCauseOfAWriteFailure) {
  struct Case {
    RESULT code;
    std::wstring text;
  };
  const std::wstring cause = L"Cannot write to folder \"/out\": No space left on device";
  const Case cases[] = {
      {rc::WRITE_FAILED, cause + L"\nunfinished output: /out/A001C002.mxf"},
      {rc::OUTPUT_OPEN, cause + L"\nunfinished output: /out/A001C002.mxf"},
      {rc::INPUT_OPEN, L"unfinished output: /out/A001C002.mxf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    GraphScript script;
    script.unfinished = {L"/out/A001C002.mxf"};
    // The same cause is given twice, as when two parts of the graph hit one full disk, and the
    // expected text holds it once.
    script.causes = {cause, cause};
    script.process = [code = c.code](std::uint64_t frame, ScriptedGraph& g) -> RESULT {
      if (frame == 0) return code;
      g.WaitCancelled();
      return 1;
    };
    testsupport::RecordingListener heard;
    ASSERT_EQ(Prepare(script), rc::OK);
    t->SetStateListener(&heard);
    ASSERT_EQ(Start(0, 9), rc::OK);
    ASSERT_TRUE(heard.WaitFinal());
    EXPECT_EQ(heard.Last().state, 7u);
    EXPECT_EQ(heard.Last().code, c.code);
    EXPECT_EQ(heard.Last().text, c.text);
    // heard belongs to this round of the loop, so the transcoder must end before it does.
    t.reset();
  }
}

TEST_F(ExecutorThreaded, AFinishedJobHasNoErrorText) {
  writerScript.unfinished = {L"/out/A001C002.mxf"};
  SetUp();
  ASSERT_EQ(Prepare({}, 6), rc::OK);
  ASSERT_EQ(Start(0, 1), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.Last().state, 6u);
  // The writer's script still lists an unfinished file, but after a success it must not reach the
  // listener.
  EXPECT_EQ(listener.Last().text, L"");
}

TEST_F(ExecutorThreaded, AWorkerThatCannotStartFailsOutOfMemory) {
  ExecutorHooks hooks = pipelinetest::TestHooks();
  hooks.startThread = [](std::function<void()>) -> std::thread {
    // This is what std::thread throws when the system has no thread to give. It must come out as
    // OUT_OF_MEMORY at the listener, not as an exception from Start.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  ASSERT_EQ(Prepare({}, 1, hooks), rc::OK);
  EXPECT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  // The worker never ran, so there is no state 1 before the error, unlike when a frame thread
  // cannot start.
  EXPECT_EQ(listener.States(), States{7});
  EXPECT_EQ(listener.Last().code, rc::OUT_OF_MEMORY);
  EXPECT_EQ(t->Unprepare(), rc::OK);
}

TEST_F(ExecutorThreaded, AFrameThreadThatCannotStartFailsOutOfMemory) {
  ExecutorHooks hooks = pipelinetest::TestHooks();
  auto started = std::make_shared<std::atomic<int>>(0);
  hooks.startThread = [started](std::function<void()> body) {
    // fetch_add returns the count before the increase: 0 for the worker, 1 for the first frame
    // thread, 2 for the second, which fails.
    if (started->fetch_add(1) == 2)  // the worker and one frame thread start
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  ASSERT_EQ(Prepare({}, 1, hooks), rc::OK);
  ASSERT_EQ(Start(0, 9), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States(), (States{1, 7}));
  EXPECT_EQ(listener.Last().code, rc::OUT_OF_MEMORY);
  t->Unprepare();
  const auto calls = Calls();
  // The frame threads are started before the nodes are created, so their failure leaves Create
  // uncalled while the closing steps still run.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Create"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Finalize"), 1);
}

TEST_F(ExecutorThreaded, TheWorkerBindsToTheTranscoderProcessorsAndLogs) {
  testsupport::LogCapture log(1);
  // Unlike the test hooks, the default ones really bind the worker to processors. The pattern
  // below therefore accepts any node, thread count and mask, as these depend on the machine.
  ASSERT_EQ(Prepare({}, 1, ExecutorHooks::Default()), rc::OK);
  ASSERT_EQ(Start(0, 0), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  t.reset();
  const std::regex line(R"(\[1\] \[INFO_\] <CExecutor::worker> <node:\d+ threads:\d+ [0-9a-f]{8,16} result:[0-9a-f]{8,16}>)");
  int found = 0;
  for (const std::string& l : log.Lines()) found += std::regex_search(l, line) ? 1 : 0;
  // Exactly one line: the worker logs its binding once, and frame threads must not write the same
  // line.
  EXPECT_EQ(found, 1);
}

// ---------------------------------------------------------------- frame threads

TEST(FrameSchedulingThreaded, NeverMoreThanTheParallelCountAtOnce) {
  testsupport::FakeFactories fakes;
  fakes.AddVideoWriter(1, 1);
  std::atomic<int> arrived{0};
  GraphScript script;
  script.parallelCount = 3;
  script.process = [&](std::uint64_t frame, ScriptedGraph&) -> RESULT {
    // Frames 0 to 2 wait for one another, which succeeds only if three run at once. The deadline
    // keeps the test from hanging when fewer do; the count of frames in flight then shows it.
    if (frame < 3) {
      // The first three meet: all three frame threads run at once.
      ++arrived;
      const auto until = Clock::now() + testsupport::kWorkWait;
      while (arrived.load() < 3 && Clock::now() < until) std::this_thread::sleep_for(1ms);
    }
    // Keeps each frame busy for a moment, so that a fourth one started too early would overlap and
    // raise the maximum.
    std::this_thread::sleep_for(1ms);
    return 0;
  };
  fakes.AllGraphs(script);
  testsupport::FakeClip clip;
  CTranscoder t(pipelinetest::TestHooks());
  corvel::IClip* handle = &clip;
  corvel::TRANSCODE_PARAM job;
  job.video_format = 1;
  job.audio_format = corvel::FORMAT_NONE;
  ASSERT_EQ(t.Prepare(&handle, &job), rc::OK);
  testsupport::RecordingListener listener;
  t.SetStateListener(&listener);
  corvel::CTranscodeResult result;
  corvel::TRANSCODE_RANGE range{&clip, 0, 9};
  ASSERT_EQ(t.Start(&range, nullptr, &result), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.Last().state, 6u);
  // Both directions matter: less than 3 means the threads are not all used, more means the limit
  // the graph sets is not kept.
  EXPECT_EQ(fakes.graphRecord->MaxInFlight(), 3);
  std::lock_guard lock(fakes.graphRecord->mutex);
  EXPECT_EQ(fakes.graphRecord->processed.size(), 10u);
}
