// A scriptable image generator for the clip data suites: requests run one at
// a time on a real worker thread and end with a scripted outcome; images are
// filled with one colour. The host below hands it out and deletes it (which
// cancels what waits and joins the worker, as the engine does).
#pragma once

#include "FakeEngine.h"

#include <fendrel/ImageGenerator.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace clipdata {

class FakeImage : public corvel::IImage {
 public:
  FakeImage(std::uint32_t width, std::uint32_t height, std::uint32_t bgrx);
  bool bufferFails = false;
  std::vector<std::uint8_t> pixels;
  std::uint32_t width;
  std::uint32_t height;

  corvel::RESULT QueryInterface(std::int32_t, void**) override { return corvel::rc::NOT_SUPPORTED; }
  corvel::RESULT GetBuffer(corvel::IMAGE_BUFFER* out) override;
  corvel::RESULT GetImageInfo(corvel::IMAGE_INFO* out) override;
  corvel::RESULT Reserved3(std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved4(void*, std::uint32_t, std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved5() override { return corvel::rc::FAIL; }
  corvel::RESULT Clear() override { return corvel::rc::OK; }
  corvel::RESULT Reserved7(std::int32_t, std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved8(void*, std::int32_t, std::int32_t, std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved9(std::uint32_t, void*) override { return corvel::rc::FAIL; }
};

// How one request ends.
struct Outcome {
  corvel::CResult::RESULT_STATE state = corvel::CResult::RESULT_STATE_COMPLETED;
  std::uint32_t width = 512;
  std::uint32_t height = 270;
  std::uint32_t bgrx = 0x000000FFU;  // red
  bool bufferFails = false;
};

class FakeImageGenerator : public corvel::IImageGenerator {
 public:
  FakeImageGenerator();
  // Cancels what waits (the listener hears state 8), joins the worker.
  ~FakeImageGenerator() override;

  // Outcomes of the next requests in order (completed 512 x 270 when none is left).
  void Script(std::vector<Outcome> outcomes);
  // While closed, the worker holds before it takes a request.
  void SetGate(bool closed);
  // What CreateImage answers (a failure queues nothing).
  corvel::RESULT createResult = corvel::rc::OK;

  fakes::CallLog log;  // "CreateImage(frame,kind,priority,async)", "ReleaseImage", "SetSizeMode(n)"
  // Images handed out and not released.
  int Outstanding() const;
  // Waits until nothing waits or runs (false after 20 s).
  bool WaitIdle();

  corvel::RESULT QueryInterface(std::int32_t, void**) override { return corvel::rc::NOT_SUPPORTED; }
  corvel::RESULT CreateImage(const corvel::ImageRequest* request, const corvel::EDL_PARAM* param, std::int32_t kind,
                             std::uint8_t priority, std::uint8_t asynchronous, corvel::CImageResult* result) override;
  corvel::RESULT CreateImageMulti(const std::vector<corvel::ImageRequest*>*, const std::vector<corvel::EDL_PARAM*>*,
                                  std::int32_t, std::uint8_t, std::uint8_t, corvel::CImageResultMulti*) override {
    return corvel::rc::FAIL;
  }
  corvel::RESULT ReleaseImage(corvel::IImage* image) override;
  corvel::RESULT ReleaseImages(const std::vector<corvel::IImage*>*) override { return corvel::rc::FAIL; }
  corvel::RESULT ReleaseAllImages() override { return corvel::rc::FAIL; }
  corvel::RESULT CancelByResult(corvel::CResult*) override { return corvel::rc::FAIL; }
  corvel::RESULT CancelByClip(corvel::IClip*) override { return corvel::rc::FAIL; }
  corvel::RESULT CancelAll() override { return corvel::rc::FAIL; }
  corvel::RESULT Suspend() override { return corvel::rc::FAIL; }
  corvel::RESULT Resume() override { return corvel::rc::FAIL; }
  corvel::RESULT GetImageAll(std::vector<corvel::IImage*>*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetValue(std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT GetRemainQueueCount(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetListener(corvel::IStateListener* listener) override;
  corvel::RESULT GetSizeMode(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetSizeMode(std::int32_t mode) override;
  corvel::RESULT Initialize() override { return corvel::rc::OK; }
  corvel::RESULT Reset() override { return corvel::rc::OK; }

 private:
  struct Entry {
    corvel::CImageResult* result;
    std::uint32_t frame;
  };
  void Run();
  void Finish(corvel::CImageResult* result, const Outcome& outcome, std::uint32_t frame);

  mutable std::mutex m_lock;
  std::condition_variable m_cond;
  std::deque<Entry> m_queue;
  std::set<corvel::CImageResult*> m_sync;   // results of synchronous callers
  std::set<corvel::CImageResult*> m_ended;  // of those, the ended ones
  std::deque<Outcome> m_script;
  std::vector<std::unique_ptr<FakeImage>> m_images;
  corvel::IStateListener* m_listener = nullptr;
  bool m_gate = false;
  bool m_stop = false;
  bool m_busy = false;
  std::thread m_worker;
};

// A fake host whose CreateImageGenerator hands out one FakeImageGenerator.
class ImageHost : public fakes::FakeLocalHost {
 public:
  ~ImageHost() override;
  corvel::RESULT createGeneratorResult = corvel::rc::OK;
  // The generator made (null before and after its deletion).
  FakeImageGenerator* generator() const { return m_generator.get(); }
  // Made ahead so that a suite can script it before the code under test asks.
  FakeImageGenerator* prepare();

  corvel::RESULT CreateImageGenerator(corvel::IImageGenerator** out) override;
  corvel::RESULT DeleteImageGenerator(corvel::IImageGenerator* generator) override;

 private:
  std::unique_ptr<FakeImageGenerator> m_generator;
  bool m_handedOut = false;
};

}  // namespace clipdata
