// Helpers of the image generator suites: a decode the test holds at a gate,
// a listener that records every notification, and small images.
#pragma once

#include "pipeline/ImageGenerator.h"

#include <fendrel/ImageGenerator.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace imagegen_test {

// A 2 x 2 image of frame `frame`.
std::unique_ptr<CImageObject> TinyImage(std::uint32_t frame);

// A decode that records the frames it is asked for and waits at a gate until
// the test lets it through; frame kFailFrame gives no image.
class GatedDecode {
 public:
  static constexpr std::uint32_t kFailFrame = 0xDEADu;

  ImageDecodeFn Fn();
  // Lets n more decodes through (or every one from now on).
  void Release(int n = 1);
  void OpenAll();
  // Waits until n decodes have started; false after testsupport::kWorkWait.
  bool WaitStarted(int n);
  std::vector<std::uint32_t> Frames();
  int Finished();

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<std::uint32_t> m_frames;
  int m_released = 0;
  int m_finished = 0;
  bool m_open = false;
};

// Records (result, state, value) of every NotifyStateChanged.
class ImageListener : public corvel::IStateListener {
 public:
  struct Event {
    corvel::CResult* result;
    corvel::CResult::RESULT_STATE state;
    std::uint32_t value;
  };
  corvel::RESULT NotifyStateChanged(corvel::CResult* result, std::uint32_t value) override;
  corvel::RESULT NotifyEvent(corvel::CResult*, std::uint32_t) override { return 0; }
  corvel::RESULT NotifyProgress(corvel::CResult*, std::uint32_t) override { return 0; }
  // Waits until n notifications came; false after testsupport::kWorkWait.
  bool WaitCount(std::size_t n);
  std::vector<Event> Events();
  int CountFor(corvel::CResult* result);

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<Event> m_events;
};

// Polls until the result's state is final; false after testsupport::kWorkWait.
bool WaitFinal(corvel::CResult& result);

// Loads libKelFileIO.so from its build folder, so that the engine's lookup by
// name finds it; false when it cannot be loaded.
bool PreloadKelFileIO();

// A host pointer for generators made without a host (never used by them).
corvel::ILocalHost* NoHost();

}  // namespace imagegen_test
