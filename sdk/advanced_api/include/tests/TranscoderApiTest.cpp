// A caller of the engine that makes a transcoder through the local host,
// seeing only the exported headers and libFendrel.so.
#include <fendrel/Host.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>
#include <fendrel/TranscodeParam.h>
#include <fendrel/TranscodeResult.h>
#include <fendrel/Transcoder.h>

#include <gtest/gtest.h>

#include <vector>

using namespace corvel;

namespace {

// Starts the engine and its local host for a test, and finalises it.
class Engine {
 public:
  Engine() {
    EXPECT_EQ(Initialize(nullptr, &m_manager), rc::OK);
    if (m_manager != nullptr) {
      EXPECT_EQ(m_manager->CreateLocalHost(&m_host), rc::OK);
    }
  }
  ~Engine() { Finalize(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ILocalHost* Host() const { return m_host; }

 private:
  IHostManager* m_manager = nullptr;
  ILocalHost* m_host = nullptr;
};

struct NoListener : IStateListener {
  RESULT NotifyStateChanged(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyEvent(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyProgress(CResult*, std::uint32_t) override { return rc::OK; }
};

}  // namespace

TEST(ExportedApi, TranscoderThroughTheLocalHost) {
  Engine engine;
  ILocalHost* host = engine.Host();
  ASSERT_NE(host, nullptr);

  ITranscoder* t = nullptr;
  ASSERT_EQ(host->CreateTranscoder(&t), rc::OK);
  ASSERT_NE(t, nullptr);
  std::vector<ITranscoder*> list;
  ASSERT_EQ(host->GetTranscoderList(&list), rc::OK);
  EXPECT_EQ(list, std::vector<ITranscoder*>{t});

  // The job record and its holders as a program fills them.
  TRANSCODE_PARAM job;
  job.video_format = FORMAT_TYPE_DPX;
  job.output_path = L"/out/A001_%07d.dpx";
  job.start_number = 86400;
  ParamDPX dpx;
  dpx.width = 4096;
  dpx.height = 2160;
  dpx.bit_depth = 10;
  job.video_param = dpx;
  job.audio_format = FORMAT_NONE;
  EXPECT_EQ(job.framing.thickness, 2u);

  TRANSCODE_RANGE range;
  TRANSCODE_OPTION option;
  option.duplication = 2;
  CTranscodeResult result;
  EXPECT_EQ(t->Start(&range, &option, &result), rc::NOT_PREPARED);  // no listener (nor graph)
  NoListener listener;
  EXPECT_EQ(t->SetStateListener(&listener), rc::OK);
  EXPECT_EQ(t->Start(&range, &option, &result), rc::NOT_PREPARED);
  EXPECT_EQ(t->Prepare(nullptr, &job), rc::INVALID_ARG);
  IClip* none = nullptr;
  EXPECT_EQ(t->Prepare(&none, &job), rc::INVALID_CLIP);  // a null clip is no clip
  bool running = true;
  EXPECT_EQ(t->IsRunning(&running), rc::OK);
  EXPECT_FALSE(running);
  void* untouched = &running;
  EXPECT_EQ(t->QueryInterface(1, &untouched), rc::OK);
  EXPECT_EQ(untouched, &running);

  // The result is the caller's: copies keep the state, progress and error.
  result.SetTranscodeState(CTranscodeResult::TRANSCODE_STATE_ERROR);
  result.SetTranscodeProgress(12.5f);
  result.SetErrorResult(rc::WRITE_FAILED);
  result.SetErrorString(L"unfinished output: /out/A001_0086400.dpx");
  const CTranscodeResult copy(result);
  EXPECT_EQ(copy.GetTranscodeState(), CTranscodeResult::TRANSCODE_STATE_ERROR);
  EXPECT_EQ(copy.GetTranscodeProgress(), 12.5f);
  EXPECT_EQ(copy.GetErrorResult(), rc::WRITE_FAILED);
  EXPECT_EQ(copy.GetErrorString(), L"unfinished output: /out/A001_0086400.dpx");
  CTranscodeResult assigned;
  assigned = copy;
  EXPECT_EQ(assigned.GetTranscodeProgress(), 12.5f);

  ASSERT_EQ(host->DeleteTranscoder(t), rc::OK);
  ASSERT_EQ(host->GetTranscoderList(&list), rc::OK);
  EXPECT_TRUE(list.empty());
  // No longer one of the host's: 0 all the same.
  NoListener* stranger = &listener;
  EXPECT_EQ(host->DeleteTranscoder(reinterpret_cast<ITranscoder*>(stranger)), rc::OK);
  EXPECT_EQ(host->DeleteTranscoder(nullptr), rc::INVALID_ARG);
}
