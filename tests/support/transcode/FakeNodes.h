// Nodes and a graph to assemble processing graphs from in tests and
// benchmarks:
//   NoopNode            does nothing per frame (counts its calls)
//   VideoSourceNode     a reader stand-in: puts a small picture on output 0
//                       (optionally skipping frames, or waiting per frame)
//   PooledConverterNode a converter stand-in: takes input 0 (when wired),
//                       puts a pool buffer on output 0, cancels the pool on
//                       Cancel
//   ThrowingNode        throws from Process
//   NodeGraph           a CGraphBase whose building helpers are public
// plus FakeGraphProperty, a settable IGraphProperty.
#pragma once

#include "pipeline/Buffers.h"
#include "pipeline/Graph.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

namespace testsupport {

class NoopNode : public CNodeBase {
 public:
  corvel::RESULT Process(const std::uint64_t*) override {
    calls.fetch_add(1);
    return 0;
  }
  std::atomic<int> calls{0};
};

class VideoSourceNode : public CNodeBase {
 public:
  // The picture every frame gets (tiny by default: the pipeline, not the
  // pixels, is under test).
  VideoFrameFormat format{16, 8, 16, 0, 1, 0, 0, 2.0f};
  std::set<std::uint64_t> skip;  // frames that get no buffer
  // Runs before the buffer is put (e.g. to make frames arrive out of order).
  std::function<void(std::uint64_t frame)> beforePut;

  corvel::RESULT Process(const std::uint64_t* frame) override {
    if (beforePut) beforePut(*frame);
    if (skip.count(*frame) != 0) return 0;
    if (IEdge* out = Output(0)) out->Put(frame, std::make_shared<CBufVideo>(format));
    return 0;
  }
};

class PooledConverterNode : public CNodeBase {
 public:
  void SetBufferPool(IBufPool* pool) override { m_pool.store(pool); }
  void Cancel() override {
    if (IBufPool* pool = m_pool.load()) pool->Cancel();
  }
  corvel::RESULT Process(const std::uint64_t* frame) override {
    if (IEdge* in = Input(0)) in->Take(frame);  // the source frame goes once converted
    IBufPool* pool = m_pool.load();
    if (pool == nullptr) return corvel::rc::FAIL;
    std::shared_ptr<IBuf> out = AcquireShared(*pool);
    if (!out) return 1;  // the pool was cancelled
    if (IEdge* edge = Output(0)) edge->Put(frame, std::move(out));
    return 0;
  }

 private:
  std::atomic<IBufPool*> m_pool{nullptr};
};

class ThrowingNode : public CNodeBase {
 public:
  corvel::RESULT Process(const std::uint64_t*) override { throw std::runtime_error("node failure"); }
};

class NodeGraph : public CGraphBase {
 public:
  using CGraphBase::AddNode;
  using CGraphBase::ClearEdgeBuffers;
  using CGraphBase::Connect;
  using CGraphBase::InitNodes;
  using CGraphBase::LinkFormat;
};

class FakeGraphProperty : public IGraphProperty {
 public:
  std::uint32_t startFrame = 0;
  std::uint32_t frameCount = 10;
  corvel::IClip* clip = nullptr;
  ColorParam colour;
  corvel::DebayerSetting debayer;
  int parallelCount = 3;
  corvel::TRANSCODE_OPTION option;
  corvel::FramingSetting framing;

  std::uint32_t GetStartFrame() override { return startFrame; }
  std::uint32_t GetFrameCount() override { return frameCount; }
  corvel::IClip* GetClip() override { return clip; }
  const ColorParam* GetTranscodeParam() override { return &colour; }
  const corvel::DebayerSetting* GetDebayerSetting() override { return &debayer; }
  int GetParallelCount() override { return parallelCount; }
  void GetWord(corvel::TRANSCODE_OPTION* out) override { *out = option; }
  corvel::FramingSetting* GetFramingSetting() override { return &framing; }
};

}  // namespace testsupport
