/*
 * Runs image requests one at a time on a worker thread: CreateImage queues an entry, Run pairs it
 * with the next scripted outcome, and Finish stores the image, fills the result and tells the
 * listener. One mutex guards the queue, script, images and flags, and one condition variable wakes
 * the worker, synchronous callers and WaitIdle alike. Images belong to the generator until
 * ReleaseImage. The host makes its generator on first need.
 */
#include "FakeImageGenerator.h"
#include "TestSupport.h"

#include <chrono>
#include <cstring>
#include <string>

namespace clipdata {

// w is widened to size_t before the multiplication, so the product is not cut to 32 bits; 512 x
// 270 gives 552960 bytes.
FakeImage::FakeImage(std::uint32_t w, std::uint32_t h, std::uint32_t bgrx)
    : pixels(std::size_t{w} * h * 4U), width(w), height(h) {
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) std::memcpy(&pixels[i], &bgrx, 4);
}

// Lends a pointer into pixels, not a copy, so the buffer is valid only until the image is
// released.
corvel::RESULT FakeImage::GetBuffer(corvel::IMAGE_BUFFER* out) {
  if (out == nullptr || bufferFails) return corvel::rc::INVALID_ARG;
  out->data = pixels.data();
  out->size = static_cast<std::uint32_t>(pixels.size());
  out->pixelFormat = 4;
  return corvel::rc::OK;
}

corvel::RESULT FakeImage::GetImageInfo(corvel::IMAGE_INFO* out) {
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  out->bitsPerPixel = 32;
  out->width = width;
  out->height = height;
  out->pixelFormat = 4;
  return corvel::rc::OK;
}

// m_worker is declared last in the class, so the lock, queue and flags exist before Run touches
// them.
FakeImageGenerator::FakeImageGenerator() : m_worker([this] { Run(); }) {}

FakeImageGenerator::~FakeImageGenerator() {
  std::deque<Entry> left;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    m_stop = true;
    // Emptied in the same locked step that sets m_stop; a request already running still ends with
    // its own outcome.
    left.swap(m_queue);
  }
  m_cond.notify_all();
  // Joined first, so the cancellations below never overlap a Finish on the worker.
  m_worker.join();
  for (const Entry& entry : left) {
    Outcome cancelled;
    cancelled.state = corvel::CResult::RESULT_STATE_CANCELLED;
    Finish(entry.result, cancelled, entry.frame);
  }
}

void FakeImageGenerator::Script(std::vector<Outcome> outcomes) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_script.assign(outcomes.begin(), outcomes.end());
}

void FakeImageGenerator::SetGate(bool closed) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_gate = closed;
  }
  m_cond.notify_all();
}

int FakeImageGenerator::Outstanding() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_images.size());
}

bool FakeImageGenerator::WaitIdle() {
  std::unique_lock<std::mutex> lock(m_lock);
  // With the gate closed and a request queued this runs into the timeout unless another thread
  // opens the gate.
  return m_cond.wait_for(lock, testsupport::kWorkWait, [this] { return m_queue.empty() && !m_busy; });
}

corvel::RESULT FakeImageGenerator::CreateImage(const corvel::ImageRequest* request, const corvel::EDL_PARAM*,
                                               std::int32_t kind, std::uint8_t priority, std::uint8_t asynchronous,
                                               corvel::CImageResult* result) {
  if (request == nullptr || result == nullptr) return corvel::rc::INVALID_ARG;
  log.Add("CreateImage(" + std::to_string(request->frame) + "," + std::to_string(kind) + "," +
          std::to_string(priority) + "," + std::to_string(asynchronous) + ")");
  if (corvel::Failed(createResult)) return createResult;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Registered before the worker can see the entry; otherwise Finish could miss it in m_sync and
    // the caller would wait for ever.
    if (asynchronous == 0) m_sync.insert(result);
    // Priority requests jump the whole queue, so of two that wait the later one runs first.
    if (priority != 0) {
      m_queue.push_front({result, request->frame});
    } else {
      m_queue.push_back({result, request->frame});
    }
  }
  m_cond.notify_all();
  if (asynchronous == 0) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_cond.wait(lock, [&] { return m_ended.count(result) != 0; });
    m_ended.erase(result);
    m_sync.erase(result);
  }
  return corvel::rc::OK;
}

corvel::RESULT FakeImageGenerator::ReleaseImage(corvel::IImage* image) {
  log.Add("ReleaseImage");
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto it = m_images.begin(); it != m_images.end(); ++it) {
    if (it->get() == image) {
      m_images.erase(it);
      return corvel::rc::OK;
    }
  }
  return corvel::rc::NOT_FOUND;
}

corvel::RESULT FakeImageGenerator::SetListener(corvel::IStateListener* listener) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_listener = listener;
  return corvel::rc::OK;
}

corvel::RESULT FakeImageGenerator::SetSizeMode(std::int32_t mode) {
  log.Add("SetSizeMode(" + std::to_string(mode) + ")");
  return corvel::rc::OK;
}

void FakeImageGenerator::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_cond.wait(lock, [this] { return m_stop || (!m_gate && !m_queue.empty()); });
    if (m_stop) return;
    Entry entry = m_queue.front();
    m_queue.pop_front();
    Outcome outcome;
    if (!m_script.empty()) {
      outcome = m_script.front();
      m_script.pop_front();
    }
    // Set under the same lock as the pop, so WaitIdle cannot see an empty queue while this request
    // is still to run.
    m_busy = true;
    lock.unlock();
    // Called unlocked because Finish takes m_lock itself.
    Finish(entry.result, outcome, entry.frame);
    lock.lock();
    m_busy = false;
    m_cond.notify_all();
  }
}

void FakeImageGenerator::Finish(corvel::CImageResult* result, const Outcome& outcome, std::uint32_t frame) {
  corvel::IStateListener* listener = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    listener = m_listener;
    if (outcome.state == corvel::CResult::RESULT_STATE_COMPLETED) {
      auto image = std::make_unique<FakeImage>(outcome.width, outcome.height, outcome.bgrx);
      image->bufferFails = outcome.bufferFails;
      result->SetImage(image.get());
      m_images.push_back(std::move(image));
    }
  }
  result->SetImageSourceInfo(nullptr, frame);
  result->SetState(outcome.state);
  // Called without the lock, so the listener may release images or queue asynchronous requests.
  if (listener != nullptr) listener->NotifyStateChanged(result, 0);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Marked after the listener was told, so a synchronous CreateImage returns only once the
    // notification is over.
    if (m_sync.count(result) != 0) m_ended.insert(result);
  }
  m_cond.notify_all();
}

ImageHost::~ImageHost() = default;

FakeImageGenerator* ImageHost::prepare() {
  if (!m_generator) m_generator = std::make_unique<FakeImageGenerator>();
  return m_generator.get();
}

corvel::RESULT ImageHost::CreateImageGenerator(corvel::IImageGenerator** out) {
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  log.Add("CreateImageGenerator");
  if (corvel::Failed(createGeneratorResult)) return createGeneratorResult;
  *out = prepare();
  m_handedOut = true;
  return corvel::rc::OK;
}

corvel::RESULT ImageHost::DeleteImageGenerator(corvel::IImageGenerator* generator) {
  log.Add("DeleteImageGenerator");
  // Null is refused separately because it would equal an empty m_generator.
  if (generator == nullptr || generator != m_generator.get()) return corvel::rc::INVALID_ARG;
  m_generator.reset();
  return corvel::rc::OK;
}

}  // namespace clipdata
