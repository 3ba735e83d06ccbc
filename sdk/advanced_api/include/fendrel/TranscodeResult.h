// Result object of an export job (ITranscoder::Start). The caller creates and
// owns it; the transcoder's threads write it while the job runs and the
// caller reads it, typically from its state listener.
//
// Besides the CResult fields (error code and error text of a failed job) it
// holds the job's transcode state and its progress in percent. Those two are
// read and written without the result's lock: each is one lock-free atomic
// value, so a reader on another thread always sees a whole value the engine
// wrote.
#pragma once

#include "FendrelExport.h"
#include "Result.h"
#include "ResultCodes.h"

#include <atomic>
#include <cstdint>

namespace corvel {

class FENDREL_API CTranscodeResult : public CResult {
 public:
  enum TRANSCODE_STATE : std::uint32_t {
    TRANSCODE_STATE_IDLE = 0,
    TRANSCODE_STATE_RUNNING = 1,
    TRANSCODE_STATE_PAUSE_REQUESTED = 2,
    TRANSCODE_STATE_CANCEL_REQUESTED = 3,
    TRANSCODE_STATE_PAUSED = 4,
    TRANSCODE_STATE_ABORTED = 5,   // final: cancelled
    TRANSCODE_STATE_FINISHED = 6,  // final: every frame written
    TRANSCODE_STATE_ERROR = 7,     // final: failed (see the error code and text)
  };

  // State 0 and progress 0.
  CTranscodeResult();
  // Copy the CResult fields, the state and the progress.
  CTranscodeResult(const CTranscodeResult& other);
  CTranscodeResult& operator=(const CTranscodeResult& other);
  ~CTranscodeResult() override;

  TRANSCODE_STATE GetTranscodeState() const;
  RESULT SetTranscodeState(const TRANSCODE_STATE& state);
  // Percent done, 0 to 100.
  float GetTranscodeProgress() const;
  RESULT SetTranscodeProgress(const float& progress);

 private:
  std::atomic<std::uint32_t> m_transcodeState{TRANSCODE_STATE_IDLE};
  std::atomic<float> m_transcodeProgress{0.0f};

  // The atomics keep the size of the plain values they replace.
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == 4);
  static_assert(std::atomic<float>::is_always_lock_free && sizeof(std::atomic<float>) == 4);
};

}  // namespace corvel
