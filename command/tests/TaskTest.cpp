// CTask on the scripted transcoder: the display modes, the end states and
// the result codes.
#include "ExportRun.h"
#include "Task.h"

#include "FakeEngine.h"
#include "transcode/ScriptedTranscoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace tarnwick_task_test {

// A local host whose transcoder is the scripted one.
class ScriptedHost : public fakes::FakeLocalHost {
 public:
  explicit ScriptedHost(testsupport::TranscoderScript script)
      : transcoder(std::make_unique<testsupport::ScriptedTranscoder>(std::move(script))) {}
  // The pointer is only lent: the host keeps ownership through its unique_ptr, so a host serves
  // one and the same transcoder however often it is asked.
  corvel::RESULT CreateTranscoder(corvel::ITranscoder** out) override {
    *out = transcoder.get();
    return 0;
  }
  corvel::RESULT DeleteTranscoder(corvel::ITranscoder*) override {
    // Counts instead of destroying. The unique_ptr frees the object later, and a delete here would
    // free it twice.
    ++deleted;
    return 0;
  }
  std::unique_ptr<testsupport::ScriptedTranscoder> transcoder;
  int deleted = 0;
};

// Standard output of the body, captured through a temporary file.
template <typename Body>
std::string CaptureStdout(Body body) {
  // Anything buffered earlier must leave before the switch, or it would be counted as output of
  // the body.
  std::fflush(stdout);
  // A writable array, because mkstemp replaces the X characters with the name it chose.
  char name[] = "/tmp/tarnwick_task_XXXXXX";
  const int fd = mkstemp(name);
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  body();
  // Pushes the body's last text into the file before descriptor 1 goes back to its old target.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  char buf[4096];
  // fd and the redirected descriptor share one file position, which stands at the end after the
  // writing.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  unlink(name);
  return text;
}

struct Played {
  std::int32_t result = 0;
  std::string out;
};

// Runs one scripted job from start to end. Display 0 prints nothing, 1 prints percentages and 2
// draws a bar.
Played Play(testsupport::TranscoderScript script, int display) {
  ScriptedHost host(std::move(script));
  Played played;
  played.out = CaptureStdout([&] {
    CTask task(&host, display);
    corvel::TRANSCODE_PARAM job;
    played.result = task.Run(job, TranscodeRange{nullptr, 0, 9}, DuplicationSettings{});
  });
  // Holds for every script played here, including those whose Prepare or Start is refused: the
  // transcoder is given back exactly once.
  EXPECT_EQ(host.deleted, 1);
  return played;
}

// The marks for percentages from up to, but not including, to. Every tenth is a '|', at 9, 19 and
// so on, so Bar(0, 31) is 31 marks with '|' at 9, 19 and 29. The position counts from 0 even when
// the piece starts later.
std::string Bar(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += i % 10 == 9 ? '|' : '-';
  return s;
}

TEST(TarnwickTaskThreaded, DisplayModes) {
  testsupport::TranscoderScript script;
  // Holds a jump (7 to 31) and a step backwards (31 to 20), the two cases in which the displays
  // differ.
  script.progress = {0.0f, 7.0f, 31.0f, 20.0f, 100.0f};
  EXPECT_EQ(Play(script, 0).out, "");
  // Jumps draw every missing mark; the regression draws none and lowers
  // the last progress, so the marks from 20 on are drawn again.
  EXPECT_EQ(Play(script, 2).out, "[Start]\n" + Bar(0, 31) + Bar(20, 100) + "\n[Finished]\n");
  // Each value is five characters wide with one decimal and follows five backspaces, so it
  // overwrites the one before. Here the step back to 20.0 is simply printed.
  EXPECT_EQ(Play(script, 1).out,
            "[Start]\n\b\b\b\b\b  0.0\b\b\b\b\b  7.0\b\b\b\b\b 31.0\b\b\b\b\b 20.0\b\b\b\b\b100.0\n[Finished]\n");
}

TEST(TarnwickTaskThreaded, EndStates) {
  // finalCode is what the job ends with, while prepare and start are the answers of those calls. A
  // refused call must come back from Run with its code unchanged.
  struct Case {
    const char* what;
    corvel::RESULT finalCode;
    corvel::RESULT prepare;
    corvel::RESULT start;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"finished", 0, 0, 0, 0},
      {"error with its code", static_cast<corvel::RESULT>(0x82000011u), 0, 0, static_cast<std::int32_t>(0x82000011u)},
      // An error state whose code is not negative still fails.
      {"error with a positive code", 5, 0, 0, static_cast<std::int32_t>(0x80000001u)},
      {"prepare refused", 0, static_cast<corvel::RESULT>(0x82000004u), 0, static_cast<std::int32_t>(0x82000004u)},
      {"start refused", 0, 0, static_cast<corvel::RESULT>(0x82000002u), static_cast<std::int32_t>(0x82000002u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TranscoderScript script;
    script.finalCode = c.finalCode;
    script.prepare = c.prepare;
    script.start = c.start;
    const Played played = Play(script, 1);
    EXPECT_EQ(played.result, c.expected);
    // Only a run that succeeds may print the closing line.
    if (c.expected != 0) {
      EXPECT_EQ(played.out.find("[Finished]"), std::string::npos);
    }
  }
}

// State 5 (cancelled) ends the wait too; the run reads as cancelled.
TEST(TarnwickTaskThreaded, CancelledJobEndsTheRun) {
  testsupport::TranscoderScript script;
  // Keeps the scripted job from ending by itself, so that only the Cancel below can end the wait.
  script.holdUntilCancel = true;
  ScriptedHost host(script);
  std::int32_t result = 0;
  CaptureStdout([&] {
    CTask task(&host, 0);
    corvel::TRANSCODE_PARAM job;
    // Run blocks the calling thread, so the cancel has to come from another one. It waits until
    // the transcoder has recorded two calls, which keeps it from cancelling before the job is
    // under way.
    std::thread cancel([&] {
      while (host.transcoder->Calls().size() < 2) std::this_thread::yield();
      host.transcoder->Cancel();
    });
    result = task.Run(job, TranscodeRange{nullptr, 0, 1}, DuplicationSettings{});
    // The thread uses locals by reference and must be finished before they go out of scope.
    cancel.join();
  });
  EXPECT_EQ(result, kTaskCancelled);
}

// A failed CreateTranscoder is the run's answer; nothing is called through
// a null transcoder.
TEST(TarnwickTaskThreaded, NoTranscoder) {
  fakes::FakeLocalHost host;  // answers rc::NOT_PROVIDED
  CTask task(&host, 1);
  corvel::TRANSCODE_PARAM job;
  EXPECT_LT(task.Run(job, TranscodeRange{}, DuplicationSettings{}), 0);
  // Without a host there is no code to pass on, so Run answers with the general failure
  // 0x80000001, the same one used above for an error state with a positive code.
  CTask none(nullptr, 1);
  EXPECT_EQ(none.Run(job, TranscodeRange{}, DuplicationSettings{}), static_cast<std::int32_t>(0x80000001u));
}

}  // namespace tarnwick_task_test

namespace tarnwick_task_test {

TEST(TarnwickRunFailure, Messages) {
  struct Case {
    std::int32_t code;
    std::wstring unfinished;
    std::wstring cause;
    std::string out, err;
  };
  // A code with a known text prints it in the brackets. One without leaves them empty and prints
  // the code in hex on standard output, as 82000004 does. Text about unfinished output comes
  // before the failure line, and a cause follows the brackets after one space.
  const Case cases[] = {
      {static_cast<std::int32_t>(0x82000011u), L"", L"", "", "failed : [already file exist]\n"},
      {static_cast<std::int32_t>(0x82000004u), L"", L"", "82000004\n", "failed : []\n"},
      {kTaskCancelled, L"unfinished output: /o/a.exr\n", L"", "", "unfinished output: /o/a.exr\nfailed : [canceled]\n"},
      {static_cast<std::int32_t>(0x8100000Du), L"unfinished output: /o/x_01.wav\n", L"", "",
       "unfinished output: /o/x_01.wav\nfailed : [failed to write file]\n"},
      // The engine's cause follows the failure text; a folder name in
      // another script comes out as UTF-8.
      {static_cast<std::int32_t>(0x8100000Du), L"unfinished output: /o/\u5199\u771f/x.mxf\n",
       L"Cannot write to folder \"/o/\u5199\u771f\": No space left on device", "",
       "unfinished output: /o/\u5199\u771f/x.mxf\nfailed : [failed to write file] Cannot write to folder "
       "\"/o/\u5199\u771f\": No space left on device\n"},
      {static_cast<std::int32_t>(0x82000004u), L"", L"Cannot write to folder \"/o\"", "82000004\n",
       "failed : [] Cannot write to folder \"/o\"\n"},
  };
  for (const Case& c : cases) {
    // The two captures work on different descriptors, so they can overlap. This one is begun first
    // and read after the body has run.
    testing::internal::CaptureStderr();
    const std::string out = CaptureStdout([&] { PrintRunFailure(c.code, c.unfinished, c.cause); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace tarnwick_task_test

namespace tarnwick_task_test {

// A transcoder that reports the whole job from inside Start, before Start
// returns.
class InlineTranscoder final : public corvel::ITranscoder {
 public:
  corvel::RESULT QueryInterface(std::int32_t, void**) override { return 0; }
  corvel::RESULT Prepare(corvel::IClip* const*, const corvel::TRANSCODE_PARAM*) override { return 0; }
  corvel::RESULT Unprepare() override { return 0; }
  // Makes all its reports on the caller's thread. Whatever Run waits for has therefore already
  // happened when Start returns, and a task that began listening only afterwards would wait for
  // ever.
  corvel::RESULT Start(const corvel::TRANSCODE_RANGE*, const corvel::TRANSCODE_OPTION*,
                       corvel::CTranscodeResult* result) override {
    result->SetTranscodeState(corvel::CTranscodeResult::TRANSCODE_STATE_RUNNING);
    m_listener->NotifyStateChanged(result, 0);
    result->SetTranscodeProgress(100.0f);
    m_listener->NotifyProgress(result, 0);
    result->SetTranscodeState(corvel::CTranscodeResult::TRANSCODE_STATE_FINISHED);
    m_listener->NotifyStateChanged(result, 0);
    return 0;
  }
  corvel::RESULT Cancel() override { return 0; }
  corvel::RESULT Pause() override { return 0; }
  corvel::RESULT Resume() override { return 0; }
  corvel::RESULT IsRunning(bool* running) override {
    *running = false;
    return 0;
  }
  corvel::RESULT SetStateListener(corvel::IStateListener* listener) override {
    // Must be called before Start, which reports through this pointer.
    m_listener = listener;
    return 0;
  }
  corvel::RESULT IsSupported(corvel::IClip* const*, bool* supported) override {
    *supported = true;
    return 0;
  }
  corvel::RESULT GetRequiredSize(const corvel::TRANSCODE_RANGE*, std::uint64_t* bytes) override {
    *bytes = 0;
    return 0;
  }

 private:
  corvel::IStateListener* m_listener = nullptr;
};

class InlineHost : public fakes::FakeLocalHost {
 public:
  corvel::RESULT CreateTranscoder(corvel::ITranscoder** out) override {
    *out = &transcoder;
    return 0;
  }
  // The transcoder is a member of the host, so there is nothing to free.
  corvel::RESULT DeleteTranscoder(corvel::ITranscoder*) override { return 0; }
  InlineTranscoder transcoder;
};

// The final state reported before Start returned is not lost: Run ends.
TEST(TarnwickTaskThreaded, FinalStateBeforeStartReturns) {
  InlineHost host;
  // Starts at a value other than the expected 0, so the check below proves that Run's answer was
  // stored.
  std::int32_t result = -1;
  const std::string out = CaptureStdout([&] {
    CTask task(&host, 2);
    corvel::TRANSCODE_PARAM job;
    result = task.Run(job, TranscodeRange{nullptr, 0, 0}, DuplicationSettings{});
  });
  EXPECT_EQ(result, 0);
  // The single report of 100 draws all 100 marks at once, 0 to 99, between the start and end
  // lines.
  EXPECT_EQ(out, "[Start]\n" + Bar(0, 100) + "\n[Finished]\n");
}

}  // namespace tarnwick_task_test
