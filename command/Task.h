// The one transcode of an export: a transcoder from the local host, prepared
// and started with the job and the frame range, and a wait until the engine
// reports the end. The listener shows the progress on standard output.
//
// While the transcode runs, SIGINT (Ctrl-C) or SIGTERM asks the transcoder to
// cancel (from a thread of the task's own, never from the handler or from a
// notification); a second such signal ends the process at once.
#pragma once

#include "JobSetup.h"

#include <fendrel/Host.h>
#include <fendrel/TranscodeResult.h>
#include <fendrel/Transcoder.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// The duplication mode and subfolder flag of the output options.
struct DuplicationSettings {
  std::int32_t mode = 0;
  bool createSubfolder = false;
};

// What Run answers when the transcode was cancelled (state 5).
inline constexpr std::int32_t kTaskCancelled = static_cast<std::int32_t>(0x8200FFFFu);

class CTask {
 public:
  class CListener : public corvel::IStateListener {
   public:
    corvel::RESULT NotifyStateChanged(corvel::CResult* result, std::uint32_t arg) override;
    corvel::RESULT NotifyEvent(corvel::CResult* result, std::uint32_t arg) override;
    corvel::RESULT NotifyProgress(corvel::CResult* result, std::uint32_t arg) override;

    CTask* owner = nullptr;
    std::int32_t lastProgress = 0;
  };

  CTask(corvel::ILocalHost* host, std::int32_t displayMode);
  ~CTask();
  CTask(const CTask&) = delete;
  CTask& operator=(const CTask&) = delete;

  // 0 when the transcode finished; the engine's negative code otherwise:
  // Prepare's or Start's, or the error of a job that ended in state 7 (a
  // non-negative one reads 0x80000001, so a failure never reads as success);
  // kTaskCancelled when it ended in state 5; without a transcoder, the failed
  // CreateTranscoder's code (0x80000001 when it claimed success).
  std::int32_t Run(const corvel::TRANSCODE_PARAM& job, const TranscodeRange& range,
                   const DuplicationSettings& settings);

  // The "unfinished output: <path>" lines of a job that ended in 5 or 7.
  std::wstring UnfinishedOutput() const;
  // What the engine knows of why the job failed (its other lines), joined
  // with "; "; empty when it tells nothing.
  std::wstring FailureCause() const;

 private:
  corvel::ILocalHost* m_host = nullptr;
  corvel::ITranscoder* m_transcoder = nullptr;
  corvel::RESULT m_created = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  corvel::CTranscodeResult m_result;
  CListener m_listener;
  bool m_done = false;
  std::int32_t m_displayMode = 1;
};
