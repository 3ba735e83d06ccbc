// A kind player's frame path made of the engine's own stages, for tests: a
// colour stage whose pool holds host-memory display buffers, the display
// stage, and the owner (this object) with its frame-order queue and state.
// Deliver "develops" one frame (fills its picture with a byte) and hands it
// through the display stage to a capture as the caller's delivered frame.
// Header-only: included by test programs that link the engine.
#pragma once

#include <fendrel/Player.h>
#include "playback/RawCtlBufDec.h"
#include "playback/RawCtlBufGui.h"
#include "playback/RawCtlMng.h"
#include "playback/RawCtlMngGui.h"
#include "playback/RawCtlTiming.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace players_test {

// The colour stage: the engine's queue set with a pool of its own.
class FakeColourStage final : public CRawCtlMngQue {
 public:
  explicit FakeColourStage(CRawCtlMng* owner) : CRawCtlMngQue(owner, "FakeColourStage::SetFre") {}
  ~FakeColourStage() override { Shutdown(); }
};

// A capture that keeps every frame it is given.
class HoldingCapture final : public corvel::IVideoCapture {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) override {
    std::lock_guard lock(m_mutex);
    m_frames.push_back(std::move(buffer));
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta>) override { return 0; }

  std::vector<boost::shared_ptr<corvel::IVideoDeliverBuffer>> Take() {
    std::lock_guard lock(m_mutex);
    return std::move(m_frames);
  }

 private:
  std::mutex m_mutex;
  std::vector<boost::shared_ptr<corvel::IVideoDeliverBuffer>> m_frames;
};

class FakeFramePipeline final : public CRawCtlMng {
 public:
  FakeFramePipeline(std::uint32_t width = 16, std::uint32_t height = 8, int poolSize = 4)
      : m_width(width), m_height(height), m_poolSize(poolSize) {
    SetLink(std::make_shared<CRawCtlMngSeq>());
    SetState(RAW_OWNER_PLAYING);
    m_colour = std::make_unique<FakeColourStage>(this);
    m_colour->SetLink(GetLink());
    RebuildPool();
    // A clock that never runs: frames leave unpaced.
    m_display = std::make_unique<CRawCtlMngGui>(this, &m_clock);
    m_display->SetFrameCallback([this](const RawCtlContPtr& frame) {
      std::lock_guard lock(m_captureMutex);
      if (m_capture != nullptr) {
        m_capture->NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer>(new corvel::CRawCtlBufGui(frame)));
      }
      return 0;
    });
    m_display->Initialize();
  }
  ~FakeFramePipeline() override {
    m_display.reset();
    m_colour.reset();
  }

  void SetCapture(corvel::IVideoCapture* capture) {
    std::lock_guard lock(m_captureMutex);
    m_capture = capture;
  }

  // A new display pool of host buffers, as a colour stage's initialisation
  // makes it.
  void RebuildPool() {
    std::vector<CRawCtlMngQue::BufPtr> pool;
    RawCtlBufLayout layout;
    layout.planes[0].size = m_width * m_height * 4;
    layout.planes[0].width = m_width;
    layout.planes[0].height = m_height;
    layout.planes[0].bits = 8;
    for (int i = 0; i < m_poolSize; ++i) {
      auto b = std::make_shared<CRawCtlBufDec>();
      if (!b->Allocate(&layout, true, false, 0, nullptr, nullptr)) return;
      pool.push_back(std::move(b));
    }
    m_colour->SetPools(std::move(pool), {});
  }

  // Develops frame `number` with every picture byte `fill` and returns once
  // the display stage has handed it to the capture; false when the colour
  // stage had no free buffer.
  bool Deliver(std::int32_t number, std::uint8_t fill) {
    const std::int32_t sequence = ++m_sequence;
    auto request = std::make_shared<CRawCtlBufCont>();
    request->m_sequence = sequence;
    GetLink()->Push(sequence);
    m_colour->PutInBuf(request);
    RawCtlContPtr input;
    RawCtlContPtr out;
    if (!m_colour->GetWorkSingle(input, out)) {
      GetLink()->Remove(sequence);
      m_colour->GetInBuf();
      return false;
    }
    CRawCtlBuf* buffer = out->GetBuf();
    std::memset(buffer->GetPlane(0), fill, buffer->GetPlaneSize(0));
    buffer->m_frameNumber = number;
    out->m_frameNumber = number;
    out->m_sequence = input->m_sequence;
    auto command = std::make_shared<_SRawPlayCmd>();
    command->flags = RAW_CMD_FLAG_WAIT_DISPLAY;
    out->m_src = command;
    m_colour->PutOutBuf(std::move(out));
    m_display->PutInBuf(m_colour->GetOutBuf());
    command->WaitShown();
    return true;
  }

  FakeColourStage& Colour() { return *m_colour; }
  CRawCtlMngGui& Display() { return *m_display; }

 private:
  const std::uint32_t m_width;
  const std::uint32_t m_height;
  const int m_poolSize;
  CRawCtlTiming m_clock;
  std::int32_t m_sequence = 0;
  std::mutex m_captureMutex;
  corvel::IVideoCapture* m_capture = nullptr;
  std::unique_ptr<FakeColourStage> m_colour;
  std::unique_ptr<CRawCtlMngGui> m_display;
};

}  // namespace players_test
