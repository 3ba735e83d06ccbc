// CTranscoder, the engine's ITranscoder: one export job. Prepare creates the
// output writers through the format-id registry and the processing graph
// through the graph registry; Start hands both to the executor, whose worker
// thread runs the job. The executor reports through the three callbacks,
// which write the caller's transcode result and call its listener.
#pragma once

#include <fendrel/Transcoder.h>
#include "pipeline/Executor.h"

#include <atomic>
#include <memory>

class IGraph;

namespace corvel {
class ILocalHost;
}

class CTranscoder final : public corvel::ITranscoder, private IExecutorOwner {
 public:
  explicit CTranscoder(ExecutorHooks hooks = ExecutorHooks::Default());
  // Cancels a running job, joins it and closes the writers.
  ~CTranscoder() override;
  CTranscoder(const CTranscoder&) = delete;
  CTranscoder& operator=(const CTranscoder&) = delete;

  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;
  corvel::RESULT Prepare(corvel::IClip* const* clip, const corvel::TRANSCODE_PARAM* param) override;
  corvel::RESULT Unprepare() override;
  corvel::RESULT Start(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option,
                       corvel::CTranscodeResult* result) override;
  corvel::RESULT Cancel() override;
  corvel::RESULT Pause() override;
  corvel::RESULT Resume() override;
  corvel::RESULT IsRunning(bool* running) override;
  corvel::RESULT SetStateListener(corvel::IStateListener* listener) override;
  corvel::RESULT IsSupported(corvel::IClip* const* clip, bool* supported) override;
  corvel::RESULT GetRequiredSize(const corvel::TRANSCODE_RANGE* range, std::uint64_t* bytes) override;

  // Cancels the job when it runs on `clip` and waits until it has ended (the
  // clip is about to go away). Not from inside a notification.
  void CancelByClip(corvel::IClip* clip);

  bool IsParallel() const { return m_parallel; }
  IGraph* GetGraph() const { return m_graph.get(); }

 private:
  // IExecutorOwner
  void NotifyState(const STATE& state, const std::wstring& text) override;
  void NotifyProgress(const float& percent) override;
  void NotifyError(corvel::RESULT code, const std::wstring& text) override;

  corvel::RESULT PrepareGraph(corvel::IClip* clip, const corvel::TRANSCODE_PARAM& param);

  std::shared_ptr<CExecutor> m_executor;
  std::shared_ptr<IGraph> m_graph;  // empty: nothing prepared
  bool m_parallel = false;
  std::atomic<corvel::IStateListener*> m_listener{nullptr};
  std::atomic<corvel::CTranscodeResult*> m_result{nullptr};
};

// The creation function behind ILocalHost::CreateTranscoder. 0;
// 0x82000002 null out; 0x81000001 (null written) when memory runs out.
corvel::RESULT CreateTranscoder(corvel::ILocalHost* host, corvel::ITranscoder** out);
