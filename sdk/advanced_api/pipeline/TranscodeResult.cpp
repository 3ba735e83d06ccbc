/*
 * Holds a transcode job's state and progress in atomics beside the base result, so one thread can
 * write them while another reads without a lock. Each value is atomic on its own; the pair is not.
 */
#include <fendrel/TranscodeResult.h>

namespace corvel {

CTranscodeResult::CTranscodeResult() = default;

// Each atomic is loaded in turn, so a copy taken while a job runs may pair an older state with a
// newer progress.
CTranscodeResult::CTranscodeResult(const CTranscodeResult& other)
    : CResult(other),
      m_transcodeState(other.m_transcodeState.load()),
      m_transcodeProgress(other.m_transcodeProgress.load()) {}

CTranscodeResult& CTranscodeResult::operator=(const CTranscodeResult& other) {
  if (this == &other) return *this;
  CResult::operator=(other);
  m_transcodeState.store(other.m_transcodeState.load());
  m_transcodeProgress.store(other.m_transcodeProgress.load());
  return *this;
}

CTranscodeResult::~CTranscodeResult() = default;

CTranscodeResult::TRANSCODE_STATE CTranscodeResult::GetTranscodeState() const {
  return static_cast<TRANSCODE_STATE>(m_transcodeState.load());
}

RESULT CTranscodeResult::SetTranscodeState(const TRANSCODE_STATE& state) {
  m_transcodeState.store(state);
  return rc::OK;
}

float CTranscodeResult::GetTranscodeProgress() const { return m_transcodeProgress.load(); }

RESULT CTranscodeResult::SetTranscodeProgress(const float& progress) {
  m_transcodeProgress.store(progress);
  return rc::OK;
}

}  // namespace corvel
