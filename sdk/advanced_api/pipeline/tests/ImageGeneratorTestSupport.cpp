/*
 * Gives tests control over when image decodes finish and a thread-safe record of what the
 * generator reported. A decode appends its frame under the lock, then blocks until the gate passes
 * its arrival number, while the test waits on the same condition variable for starts. The listener
 * uses the same lock-and-notify pattern for state changes. Waits are bounded by
 * testsupport::kWorkWait, so a stuck generator yields false rather than a hang.
 */
#include "ImageGeneratorTestSupport.h"

#include "TestSupport.h"

#include <dlfcn.h>

#include <thread>

namespace imagegen_test {

// Byte i holds the low 8 bits of frame + i, so frame 250 gives 250 to 255 and then 0 to 9. A
// rejected SetData gives a null image.
std::unique_ptr<CImageObject> TinyImage(std::uint32_t frame) {
  auto image = std::make_unique<CImageObject>();
  ImagePixels pixels = AllocImagePixels(16);
  for (int i = 0; i < 16; ++i) pixels.get()[i] = static_cast<std::uint8_t>(frame + i);
  ImageShape shape;
  shape.width = 2;
  shape.height = 2;
  shape.sourceWidth = 2;
  shape.sourceHeight = 2;
  if (image->SetData(L"/clip", shape, std::move(pixels), 16, frame, 4) != 0) return nullptr;
  return image;
}

ImageDecodeFn GatedDecode::Fn() {
  // The function captures this, so the GatedDecode must outlive whatever can still call it.
  return [this](CImageGenerator&, corvel::IClip*, std::uint32_t frame,
                const corvel::EDL_PARAM&) -> std::unique_ptr<CImageObject> {
    std::unique_lock l(m_lock);
    const int index = static_cast<int>(m_frames.size());
    m_frames.push_back(frame);
    m_cv.notify_all();
    // Releases add up and pass decodes in order of arrival: the third decode has index 2 and needs
    // m_released to reach 3, even if Release came before it started.
    m_cv.wait(l, [&] { return m_open || m_released > index; });
    ++m_finished;
    m_cv.notify_all();
    if (frame == kFailFrame) return nullptr;
    return TinyImage(frame);
  };
}

void GatedDecode::Release(int n) {
  std::lock_guard l(m_lock);
  m_released += n;
  m_cv.notify_all();
}

void GatedDecode::OpenAll() {
  std::lock_guard l(m_lock);
  m_open = true;
  m_cv.notify_all();
}

bool GatedDecode::WaitStarted(int n) {
  std::unique_lock l(m_lock);
  return m_cv.wait_for(l, testsupport::kWorkWait, [&] { return static_cast<int>(m_frames.size()) >= n; });
}

std::vector<std::uint32_t> GatedDecode::Frames() {
  std::lock_guard l(m_lock);
  return m_frames;
}

int GatedDecode::Finished() {
  std::lock_guard l(m_lock);
  return m_finished;
}

corvel::RESULT ImageListener::NotifyStateChanged(corvel::CResult* result, std::uint32_t value) {
  std::lock_guard l(m_lock);
  m_events.push_back(Event{result, result->GetState(), value});
  m_cv.notify_all();
  return 0;
}

bool ImageListener::WaitCount(std::size_t n) {
  std::unique_lock l(m_lock);
  return m_cv.wait_for(l, testsupport::kWorkWait, [&] { return m_events.size() >= n; });
}

std::vector<ImageListener::Event> ImageListener::Events() {
  std::lock_guard l(m_lock);
  return m_events;
}

int ImageListener::CountFor(corvel::CResult* result) {
  std::lock_guard l(m_lock);
  int n = 0;
  for (const Event& e : m_events) n += e.result == result ? 1 : 0;
  return n;
}

bool WaitFinal(corvel::CResult& result) {
  const auto end = std::chrono::steady_clock::now() + testsupport::kWorkWait;
  while (std::chrono::steady_clock::now() < end) {
    if (result.GetState() > 5) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool PreloadKelFileIO() {
  static void* module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  return module != nullptr;
}

namespace {
// Before any test: the engine looks the library up once per process.
const bool g_preloaded = PreloadKelFileIO();
}  // namespace

// The address is non-null but points to an int, so it must not be dereferenced.
corvel::ILocalHost* NoHost() {
  static int place = 0;
  return reinterpret_cast<corvel::ILocalHost*>(&place);
}

}  // namespace imagegen_test
