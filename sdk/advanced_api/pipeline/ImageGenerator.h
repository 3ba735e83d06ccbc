// CImageGenerator: the engine's image generator (corvel::IImageGenerator).
// One worker thread serves a queue of requests; each entry of a request is
// decoded into a CImageObject (ImageDecode.h) and reported through its
// CImageResult and the generator's listener.
//
// Locks: the state lock (flags, state, current request, the entry being
// decoded; one condition), the queue lock (queue, closed flag; one
// condition), each request item's lock (entries, pending flag; one
// condition), the image lock (issued-image list) and the decode lock (size
// mode and the whole development or colour step). Orders: state lock -> item
// lock; queue lock -> item lock; the image, decode and state locks are never
// nested with one another.
//
// Cancels and destruction: an entry cancelled while it is being decoded keeps
// its cancelled state when the decode ends (the image is dropped, nobody is
// told again), and the cancel returns only after that decode has ended, so
// the caller may free the result at once. The destructor cancels, stops,
// closes the queue and joins the worker without a time limit; nothing is
// freed before the join.
#pragma once

#include <fendrel/ImageGenerator.h>
#include "pipeline/ImageObject.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CRawSdk;
class IK90ClipSource;

namespace corvel {
class ILocalHost;

// The engine's default listener: every operation answers 0 and does nothing.
class CStateListenerImpl final : public IStateListener {
 public:
  static CStateListenerImpl* Instance();
  RESULT NotifyStateChanged(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyEvent(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyProgress(CResult*, std::uint32_t) override { return rc::OK; }
};
}  // namespace corvel

// What the decoders need of the engine's own clip object, which lives on a
// higher floor: the host fills it. Each hook may be null (then: no RAW
// reader source, the clip interface's path, 5500 K).
struct ImageClipAccess {
  // The clip as the K90 RAW frame reader sees it; null when it is none.
  std::unique_ptr<IK90ClipSource> (*k90Source)(corvel::IClip* clip) = nullptr;
  // The path the clip was made with; false when unknown.
  bool (*clipPath)(corvel::IClip* clip, std::wstring* path) = nullptr;
  // The clip's colour temperature in kelvin; false when unknown.
  bool (*whiteBalance)(corvel::IClip* clip, std::int32_t* kelvin) = nullptr;
};

class CImageGenerator;

// One decode of one entry; null when no image could be made. Runs on the
// worker thread.
using ImageDecodeFn =
    std::function<std::unique_ptr<CImageObject>(CImageGenerator& generator, corvel::IClip* clip,
                                                std::uint32_t frame, const corvel::EDL_PARAM& param)>;

// One call of CreateImage or CreateImageMulti.
struct RequestItem {
  struct Entry {
    corvel::CImageResult* result = nullptr;
    std::uint32_t tag = 0;
    // Under `lock`: the result has its final state (or is being given it).
    // Once set the result is the caller's again and may be gone, so nothing
    // here reads it any more.
    bool done = false;
  };

  explicit RequestItem(std::int32_t k) : kind(k) {}

  const std::int32_t kind;
  std::mutex lock;
  std::condition_variable cv;
  bool pending = false;
  std::vector<Entry> entries;

  void AddEntry(corvel::CImageResult* result, std::uint32_t tag);
  void MarkDone();
  void WaitDone();
};

class RequestQueue {
 public:
  // 0; 0x82000010 when closed.
  corvel::RESULT Push(std::shared_ptr<RequestItem> item, bool priority);
  // Blocks while empty and open; 0x82000010 once closed.
  corvel::RESULT Pop(std::shared_ptr<RequestItem>* out);
  void Close();
  std::int32_t Count() const { return m_count.load(); }
  // Runs `remove` on each item from the front, under the queue lock; an item
  // for which it answers true leaves the queue and the walk starts again.
  void RemoveIf(const std::function<bool(RequestItem&)>& remove);

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_closed = false;
  std::deque<std::shared_ptr<RequestItem>> m_items;
  std::atomic<std::int32_t> m_count{0};
};

class CImageGenerator final : public corvel::IImageGenerator {
 public:
  // Starts the worker; throws when it cannot. decode: null for the decoders
  // of the clip kinds.
  CImageGenerator(corvel::ILocalHost* host, const ImageClipAccess& access, ImageDecodeFn decode = nullptr);
  ~CImageGenerator() override;
  CImageGenerator(const CImageGenerator&) = delete;
  CImageGenerator& operator=(const CImageGenerator&) = delete;

  // corvel::IImageGenerator
  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;
  corvel::RESULT CreateImage(const corvel::ImageRequest* request, const corvel::EDL_PARAM* param, std::int32_t kind,
                             std::uint8_t priority, std::uint8_t asynchronous, corvel::CImageResult* result) override;
  corvel::RESULT CreateImageMulti(const std::vector<corvel::ImageRequest*>* requests,
                                  const std::vector<corvel::EDL_PARAM*>* params, std::int32_t kind,
                                  std::uint8_t priority, std::uint8_t asynchronous,
                                  corvel::CImageResultMulti* result) override;
  corvel::RESULT ReleaseImage(corvel::IImage* image) override;
  corvel::RESULT ReleaseImages(const std::vector<corvel::IImage*>* images) override;
  corvel::RESULT ReleaseAllImages() override;
  corvel::RESULT CancelByResult(corvel::CResult* result) override;
  corvel::RESULT CancelByClip(corvel::IClip* clip) override;
  corvel::RESULT CancelAll() override;
  corvel::RESULT Suspend() override;
  corvel::RESULT Resume() override;
  corvel::RESULT GetImageAll(std::vector<corvel::IImage*>* images) override;
  corvel::RESULT SetValue(std::int32_t value) override;
  corvel::RESULT GetRemainQueueCount(std::int32_t* count) override;
  corvel::RESULT SetListener(corvel::IStateListener* listener) override;
  corvel::RESULT GetSizeMode(std::int32_t* mode) override;
  corvel::RESULT SetSizeMode(std::int32_t mode) override;
  corvel::RESULT Initialize() override;
  corvel::RESULT Reset() override;

  // ---- for the decoders (worker thread) ----
  CRawSdk& RawSdk() { return *m_rawSdk; }
  std::mutex& DecodeLock() { return m_decodeLock; }
  // Under the decode lock.
  std::int32_t ScaleCode() const { return m_scaleCode; }
  const ImageClipAccess& ClipAccess() const { return m_access; }

  // For tests and diagnostics: the generator state (0, 3, 4, 5, 10).
  std::int32_t GetState();

  static constexpr std::int32_t kStateRunning = 0;
  static constexpr std::int32_t kStateSuspendRequested = 3;
  static constexpr std::int32_t kStateSuspended = 4;
  static constexpr std::int32_t kStateResumeRequested = 5;
  static constexpr std::int32_t kStateEnded = 10;

 private:
  struct Filter {
    corvel::IClip* clip = nullptr;
    corvel::CResult* result = nullptr;
  };
  struct Readers;

  // The cancel routine within one item (under its lock); true for "all".
  // `marked` receives the results it set to cancelled.
  bool CancelInItem(RequestItem& item, const Filter& filter, std::vector<corvel::CResult*>* marked);
  void CancelQueued(const Filter& filter);
  bool CancelCurrent(const Filter& filter);
  void Cancel(const Filter& filter);

  void ThreadWorker();
  void SettingDec();
  void StepSuspendStates();  // under the state lock
  void ServeItem(RequestItem& item, Readers* readers);
  std::unique_ptr<CImageObject> Decode(corvel::IClip* clip, std::uint32_t frame, const corvel::EDL_PARAM& param,
                                       Readers* readers);
  void AddImage(std::unique_ptr<CImageObject> image);
  bool DropImage(corvel::IImage* image);
  corvel::IStateListener* Listener() const { return m_listener.load(); }

  corvel::ILocalHost* m_host;
  const ImageClipAccess m_access;
  const ImageDecodeFn m_decode;
  std::atomic<corvel::IStateListener*> m_listener;

  std::mutex m_stateLock;
  std::condition_variable m_stateCv;
  bool m_suspended = false;
  bool m_busy = false;
  bool m_stop = false;
  std::int32_t m_state = kStateRunning;
  std::shared_ptr<RequestItem> m_current;
  corvel::CImageResult* m_decoding = nullptr;  // the entry being decoded
  std::uint64_t m_decodeSerial = 0;            // decodes ended so far

  RequestQueue m_queue;

  std::mutex m_imageLock;
  std::list<std::unique_ptr<CImageObject>> m_images;

  std::mutex m_decodeLock;
  std::int32_t m_sizeMode = 5;  // the values in force before the first SetSizeMode
  std::uint32_t m_width = 512;
  std::uint32_t m_height = 270;
  std::int32_t m_scaleCode = 1024;
  std::unique_ptr<CRawSdk> m_rawSdk;

  std::atomic<std::int32_t> m_value{10000};
  std::thread m_worker;
};

// The creation function behind ILocalHost::CreateImageGenerator. 0;
// 0x82000002 null host or out; 0x81000001 (logged, out null) when the
// generator or its worker cannot be made.
corvel::RESULT CreateImageGenerator(corvel::ILocalHost* host, corvel::IImageGenerator** out,
                                    const ImageClipAccess& access = ImageClipAccess{});
