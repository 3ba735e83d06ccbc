/*
 * Serves image requests on one worker thread per generator: callers queue an item holding one or
 * more results, the worker pops it, decodes its entries in turn and keeps the images in a list the
 * generator owns until they are released. A cancel marks entries done, in queued items and in the
 * current one, and the worker skips them or discards their image. Suspend and resume are
 * handshakes that a busy worker answers between entries. The state lock is taken before an item's
 * lock or the image lock, and the queue lock before an item's lock.
 */
#include "pipeline/ImageGenerator.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include "mxf/K90RawReader.h"
#include "pipeline/ImageDecode.h"
#include "playback/QuarroReader.h"
#include "rawdev/ProcessorTopology.h"
#include "rawdev/RawSdk.h"
#include "sequence/SeqReader.h"

#include <algorithm>
#include <exception>
#include <new>

using namespace corvel;

namespace corvel {
IImageGenerator::~IImageGenerator() = default;

// The function-local static is built once, even with concurrent first calls, and is shared by the
// generators, so none of them may delete it.
CStateListenerImpl* CStateListenerImpl::Instance() {
  static CStateListenerImpl listener;
  return &listener;
}
}  // namespace corvel

namespace {

constexpr std::int32_t kInterfaceId = IID_IMAGE_GENERATOR;

// Finished: completed, failed or cancelled. A state that cannot be read
// counts as finished.
bool IsDoneState(CResult* result) {
  try {
    return result->GetState() > 5;
  } catch (...) {
    CRV_LOG(1, "<CImageGenerator::isDoneState> <Exception>");
    return true;
  }
}

struct SizeModeValues {
  std::uint32_t width;
  std::uint32_t height;
  std::int32_t scale;
};

// Indexed by mode - 1: modes 1 and 2 share the full size, and from mode 3 on each step halves both
// sides and adds 256 to the scale. Mode 4, for example, gives 1024 x 540 with scale 768.
constexpr SizeModeValues kSizeModes[] = {
    {4096, 2160, 256}, {4096, 2160, 256}, {2048, 1080, 512},
    {1024, 540, 768},  {512, 270, 1024},  {256, 135, 1280},
};

}  // namespace

// ---------------------------------------------------------------- RequestItem

void RequestItem::AddEntry(CImageResult* result, std::uint32_t tag) {
  // Entries are added before the item is queued; ServeItem later walks the list without the item
  // lock and relies on it not changing.
  std::lock_guard<std::mutex> l(lock);
  entries.push_back(Entry{result, tag});
  pending = true;
}

void RequestItem::MarkDone() {
  std::lock_guard<std::mutex> l(lock);
  pending = false;
  cv.notify_all();
}

// Returns at once if the item has already ended, since the predicate is tested before sleeping.
// Either the worker or a cancel that empties a queued item ends the wait.
void RequestItem::WaitDone() {
  std::unique_lock<std::mutex> l(lock);
  cv.wait(l, [this] { return !pending; });
}

// ---------------------------------------------------------------- RequestQueue

RESULT RequestQueue::Push(std::shared_ptr<RequestItem> item, bool priority) {
  // The closed flag is tested under the same lock that Close takes, so no item can enter the queue
  // once Close has returned.
  std::lock_guard<std::mutex> l(m_lock);
  if (m_closed) return rc::NOT_PREPARED;
  if (priority) {
    // A priority item goes ahead of everything waiting, so two priority items pushed in a row are
    // served last in, first out. The item being decoded is not interrupted.
    m_items.push_front(std::move(item));
  } else {
    m_items.push_back(std::move(item));
  }
  m_count.fetch_add(1);
  m_cv.notify_one();
  return rc::OK;
}

// Blocks until there is an item or the queue is closed. Closing wins over waiting items: they stay
// in the list, and the worker cancels them on its way out.
RESULT RequestQueue::Pop(std::shared_ptr<RequestItem>* out) {
  std::unique_lock<std::mutex> l(m_lock);
  m_cv.wait(l, [this] { return m_closed || !m_items.empty(); });
  if (m_closed) return rc::NOT_PREPARED;
  *out = std::move(m_items.front());
  m_items.pop_front();
  m_count.fetch_sub(1);
  return rc::OK;
}

void RequestQueue::Close() {
  std::lock_guard<std::mutex> l(m_lock);
  m_closed = true;
  m_cv.notify_all();
}

// The predicate runs under the queue lock, so it must not call back into the queue. The scan
// restarts at the front after each removal, so a kept item can be tested several times and the
// predicate must tolerate that; CancelInItem does, because it passes over entries already done.
void RequestQueue::RemoveIf(const std::function<bool(RequestItem&)>& remove) {
  std::lock_guard<std::mutex> l(m_lock);
  auto it = m_items.begin();
  while (it != m_items.end()) {
    if (remove(**it)) {
      m_items.erase(it);
      m_count.fetch_sub(1);
      it = m_items.begin();
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------- CImageGenerator

struct CImageGenerator::Readers {
  // One set of readers is built by the worker and reused from item to item, so they are used by
  // that thread alone and need no lock.
  CQuarroReader quarro;
  CK90RawReader raw;
  CSeqReader seq;
};

CImageGenerator::CImageGenerator(ILocalHost* host, const ImageClipAccess& access, ImageDecodeFn decode)
    : m_host(host),
      m_access(access),
      m_decode(std::move(decode)),
      m_listener(CStateListenerImpl::Instance()),
      m_rawSdk(std::make_unique<CRawSdk>()) {
  // Last: the worker sees a generator that is complete.
  m_worker = std::thread(&CImageGenerator::ThreadWorker, this);
}

CImageGenerator::~CImageGenerator() {
  // Swapped first, so that the cancellations below are reported to the built-in listener and not
  // to one the owner may be tearing down.
  m_listener.store(CStateListenerImpl::Instance());
  CancelAll();
  ReleaseAllImages();
  m_listener.store(CStateListenerImpl::Instance());
  {
    // The flag goes up before the queue closes. A worker woken from Pop by the close loops back
    // and finds m_stop set; with the order reversed it could spin on a closed queue until the flag
    // appeared. The notify wakes a worker held by a suspend.
    std::lock_guard<std::mutex> l(m_stateLock);
    m_stop = true;
    m_stateCv.notify_all();
  }
  m_queue.Close();
  // No time limit: the worker uses this object until it has left, and a
  // decode in progress ends on its own.
  try {
    if (m_worker.joinable()) m_worker.join();
  } catch (const std::exception&) {
    CRV_LOG(1, "<CImageGenerator::~CImageGenerator> <Failed to join thread>");
  }
}

// The pointer stored is exactly an IImageGenerator*, so the caller must read it back as that type.
// No reference is counted.
RESULT CImageGenerator::QueryInterface(std::int32_t id, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (id != kInterfaceId) return rc::NOT_PROVIDED;
  *out = static_cast<IImageGenerator*>(this);
  return rc::OK;
}

// Queues one result and, when asynchronous is 0, blocks until its item ends. The return code
// covers only the queueing: a failed decode still returns OK and shows in the result's state. The
// result must stay alive until it has finished or a cancel for it has returned.
RESULT CImageGenerator::CreateImage(const ImageRequest* request, const EDL_PARAM* param, std::int32_t kind,
                                    std::uint8_t priority, std::uint8_t asynchronous, CImageResult* result) {
  if (result == nullptr || request == nullptr || request->clip == nullptr) return rc::INVALID_ARG;
  {
    std::lock_guard<std::mutex> l(m_stateLock);
    if (m_state >= kStateEnded) return rc::NOT_PREPARED;
  }
  try {
    result->Clear();
    // The result is filled in completely before the push, because the worker may start on it the
    // moment it is queued.
    result->SetState(CResult::RESULT_STATE_QUEUED);
    result->SetImageSourceInfo(request->clip, request->frame);
    result->SetImageParam(param != nullptr ? *param : EDL_PARAM{});
  } catch (...) {
    CRV_LOG(1, "<CImageGenerator::CreateImage> <Exception>");
    return rc::INVALID_ARG;
  }
  std::shared_ptr<RequestItem> item;
  try {
    item = std::make_shared<RequestItem>(kind);
    item->AddEntry(result, request->tag);
  } catch (const std::bad_alloc&) {
    return rc::OUT_OF_MEMORY;
  }
  const RESULT pushed = m_queue.Push(item, priority != 0);
  // The generator can shut down between the state check above and the push; the closed queue then
  // refuses the item, and the result is marked failed so that it does not stay queued.
  if (pushed != rc::OK) {
    result->SetState(CResult::RESULT_STATE_FAILED);
    return pushed;
  }
  // From here on only the shared item is touched: the generator may be
  // destroyed while the caller waits.
  if (asynchronous == 0) item->WaitDone();
  return rc::OK;
}

// Puts all requests into a single item, so they are served in order without other items between
// them, and a synchronous caller waits for the whole batch. Requests and params pair up by index;
// a null param means default settings, while a null request rejects the call before any result is
// touched.
RESULT CImageGenerator::CreateImageMulti(const std::vector<ImageRequest*>* requests,
                                         const std::vector<EDL_PARAM*>* params, std::int32_t kind,
                                         std::uint8_t priority, std::uint8_t asynchronous,
                                         CImageResultMulti* result) {
  if (result == nullptr || requests == nullptr || params == nullptr || requests->empty() ||
      requests->size() != params->size() || requests->size() > static_cast<std::size_t>(INT32_MAX))
    return rc::INVALID_ARG;
  if (std::any_of(requests->begin(), requests->end(), [](const ImageRequest* r) { return r == nullptr; }))
    return rc::INVALID_ARG;
  {
    std::lock_guard<std::mutex> l(m_stateLock);
    if (m_state >= kStateEnded) return rc::NOT_PREPARED;
  }
  std::shared_ptr<RequestItem> item;
  try {
    item = std::make_shared<RequestItem>(kind);
  } catch (const std::bad_alloc&) {
    return rc::OUT_OF_MEMORY;
  }
  const auto n = static_cast<std::int32_t>(requests->size());
  try {
    result->SetSize(n);
    for (std::int32_t i = 0; i < n; ++i) {
      CImageResult* r = result->GetResult(i);
      const ImageRequest& request = *(*requests)[static_cast<std::size_t>(i)];
      const EDL_PARAM* p = (*params)[static_cast<std::size_t>(i)];
      r->Clear();
      r->SetState(CResult::RESULT_STATE_QUEUED);
      r->SetImageSourceInfo(request.clip, request.frame);
      r->SetImageParam(p != nullptr ? *p : EDL_PARAM{});
      item->AddEntry(r, static_cast<std::uint32_t>(i));
    }
  } catch (...) {
    CRV_LOG(1, "<CImageGenerator::CreateImageMulti> <Exception>");
    return rc::INVALID_ARG;
  }
  const RESULT pushed = m_queue.Push(item, priority != 0);
  if (pushed != rc::OK) {
    for (std::int32_t i = 0; i < n; ++i) result->GetResult(i)->SetState(CResult::RESULT_STATE_FAILED);
    return pushed;
  }
  if (asynchronous == 0) item->WaitDone();
  return rc::OK;
}

// Only compares the address and does not dereference it, so an unknown or already released pointer
// just gives false. The image is moved out under the lock and destroyed after it is let go, which
// keeps the freeing of pixels from holding up the worker.
bool CImageGenerator::DropImage(IImage* image) {
  std::unique_ptr<CImageObject> doomed;
  {
    std::lock_guard<std::mutex> l(m_imageLock);
    const auto it =
        std::find_if(m_images.begin(), m_images.end(), [image](const auto& p) { return p.get() == image; });
    if (it == m_images.end()) return false;
    doomed = std::move(*it);
    m_images.erase(it);
  }
  return true;
}

RESULT CImageGenerator::ReleaseImage(IImage* image) {
  if (image == nullptr) return rc::INVALID_ARG;
  return DropImage(image) ? rc::OK : rc::NOT_FOUND;
}

RESULT CImageGenerator::ReleaseImages(const std::vector<IImage*>* images) {
  if (images == nullptr) return rc::INVALID_ARG;
  // A bad entry does not stop the loop. For {A, null, B} both A and B are released and the call
  // returns NOT_FOUND; a pointer listed twice has the same effect, as its second lookup fails.
  bool all = true;
  for (IImage* image : *images) {
    if (image == nullptr || !DropImage(image)) all = false;
  }
  return all ? rc::OK : rc::NOT_FOUND;
}

RESULT CImageGenerator::ReleaseAllImages() {
  // Declared outside the locked block, so the images are destroyed after the image lock is
  // released.
  std::list<std::unique_ptr<CImageObject>> doomed;
  {
    std::lock_guard<std::mutex> l(m_imageLock);
    doomed.swap(m_images);
  }
  return rc::OK;
}

// The caller holds the item's lock. Returns true when no unfinished entry was spared by the
// filter, meaning the item has nothing left to do. With clips A, A, B and a filter on A, the first
// two are cancelled and the result is false. A null filter field matches everything. The listener
// runs under the caller's locks, so it must not call back into cancel, suspend or resume.
bool CImageGenerator::CancelInItem(RequestItem& item, const Filter& filter, std::vector<CResult*>* marked) {
  IStateListener* listener = Listener();
  bool all = true;
  for (std::size_t i = 0; i < item.entries.size(); ++i) {
    RequestItem::Entry& entry = item.entries[i];
    // Tested before the result is touched: once an entry is done, the caller may have freed its
    // result.
    if (entry.done) continue;
    CImageResult* result = entry.result;
    if (IsDoneState(result)) continue;
    if (filter.clip != nullptr && result->GetSourceClip() != filter.clip) {
      all = false;
      continue;
    }
    if (filter.result != nullptr && result != filter.result) {
      all = false;
      continue;
    }
    entry.done = true;
    result->SetState(CResult::RESULT_STATE_CANCELLED);
    result->SetImage(nullptr);
    // Lets CancelCurrent find out whether the entry now being decoded was among those cancelled.
    if (marked != nullptr) marked->push_back(result);
    if (listener != nullptr) listener->NotifyStateChanged(result, static_cast<std::uint32_t>(i));
  }
  return all;
}

// Items with entries left stay queued, and the worker later skips their cancelled entries. Emptied
// items are removed and their waiters released.
void CImageGenerator::CancelQueued(const Filter& filter) {
  m_queue.RemoveIf([&](RequestItem& item) {
    std::lock_guard<std::mutex> l(item.lock);
    if (!CancelInItem(item, filter, nullptr)) return false;
    // Done by hand because MarkDone would lock the item's mutex again, which this thread already
    // holds.
    item.pending = false;
    item.cv.notify_all();
    return true;
  });
}

// Returns true if nothing is being served or no entry of the current item escaped the filter. It
// may block until a running decode ends, so the worker must not call it while it is serving an
// item.
bool CImageGenerator::CancelCurrent(const Filter& filter) {
  std::unique_lock<std::mutex> l(m_stateLock);
  if (!m_busy || !m_current) return true;
  std::shared_ptr<RequestItem> item = m_current;
  std::vector<CResult*> marked;
  bool all = false;
  {
    std::lock_guard<std::mutex> itemLock(item->lock);
    // An item that has ended (its waiter released) is the caller's again:
    // its results may already be gone.
    if (!item->pending) return true;
    all = CancelInItem(*item, filter, &marked);
  }
  // An entry being decoded is left to its decode, which sees the cancel when
  // it ends; the caller may free the result once this returns, so wait for
  // that end.
  if (m_decoding != nullptr && std::find(marked.begin(), marked.end(), m_decoding) != marked.end()) {
    // A counter is compared, not m_decoding: by the time this thread wakes, the worker may already
    // be on another entry, and a pointer test could miss the end of the decode.
    const std::uint64_t serial = m_decodeSerial;
    m_stateCv.wait(l, [&] { return m_decodeSerial != serial; });
  }
  if (all) {
    // A worker held by a suspend inside ServeItem is waiting for this entry to be done; the notify
    // makes it look again, skip the entries and finish the item even while suspended.
    m_stateCv.notify_all();
    m_stateCv.wait(l, [&] { return !m_busy || m_stop || m_current != item; });
  }
  return all;
}

void CImageGenerator::Cancel(const Filter& filter) {
  // The queue comes first, then the item in service, so work still waiting is gone before this
  // thread blocks on a running decode.
  CancelQueued(filter);
  CancelCurrent(filter);
}

RESULT CImageGenerator::CancelByResult(CResult* result) {
  if (result == nullptr) return rc::INVALID_ARG;
  Cancel(Filter{nullptr, result});
  return rc::OK;
}

RESULT CImageGenerator::CancelByClip(IClip* clip) {
  if (clip == nullptr) return rc::INVALID_ARG;
  Cancel(Filter{clip, nullptr});
  return rc::OK;
}

RESULT CImageGenerator::CancelAll() {
  Cancel(Filter{});
  return rc::OK;
}

RESULT CImageGenerator::Suspend() {
  std::unique_lock<std::mutex> l(m_stateLock);
  if (m_suspended) return rc::ALREADY_DONE;
  if (m_state >= kStateEnded || m_stop) return rc::NOT_PREPARED;
  // An idle worker has nothing to finish, so the state changes at once. A busy one completes its
  // current entry first, then StepSuspendStates makes the change and wakes this wait.
  m_state = m_busy ? kStateSuspendRequested : kStateSuspended;
  m_suspended = true;
  m_stateCv.wait(l, [this] { return m_state != kStateSuspendRequested || m_stop; });
  return m_stop ? rc::NOT_PREPARED : rc::OK;
}

RESULT CImageGenerator::Resume() {
  std::unique_lock<std::mutex> l(m_stateLock);
  if (!m_suspended) return rc::ALREADY_DONE;
  if (m_state >= kStateEnded || m_stop) return rc::NOT_PREPARED;
  if (m_state == kStateSuspended) m_state = m_busy ? kStateResumeRequested : kStateRunning;
  m_suspended = false;
  m_stateCv.notify_all();
  // With a busy worker this lasts until its next pass through StepSuspendStates, which can come
  // after the entry it was held at has been decoded.
  m_stateCv.wait(l, [this] { return m_state != kStateResumeRequested || m_stop; });
  return m_stop ? rc::NOT_PREPARED : rc::OK;
}

// Fills the vector with pointers the generator still owns; each is good only until that image is
// released. The previous contents are overwritten.
RESULT CImageGenerator::GetImageAll(std::vector<IImage*>* images) {
  if (images == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> l(m_imageLock);
  try {
    images->resize(m_images.size());
  } catch (...) {
    CRV_LOG(1, "<CImageGenerator::GetImageAll> <Exception>");
    return rc::INVALID_ARG;
  }
  std::transform(m_images.begin(), m_images.end(), images->begin(), [](const auto& p) { return p.get(); });
  return rc::OK;
}

RESULT CImageGenerator::SetValue(std::int32_t value) {
  m_value.store(value);
  return rc::OK;
}

RESULT CImageGenerator::GetRemainQueueCount(std::int32_t* count) {
  if (count == nullptr) return rc::INVALID_ARG;
  *count = m_queue.Count();
  return rc::OK;
}

RESULT CImageGenerator::SetListener(IStateListener* listener) {
  // Only the pointer is stored, so the listener must stay alive while it is set. Null switches
  // notifications off.
  m_listener.store(listener);
  return rc::OK;
}

RESULT CImageGenerator::GetSizeMode(std::int32_t* mode) {
  if (mode == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> l(m_decodeLock);
  *mode = m_sizeMode;
  return rc::OK;
}

RESULT CImageGenerator::SetSizeMode(std::int32_t mode) {
  // Mode, width, height and scale change together under the decode lock, so a reader that holds it
  // sees the values of one mode.
  std::lock_guard<std::mutex> l(m_decodeLock);
  if (mode < 1 || mode > 6) return rc::INVALID_ARG;
  const SizeModeValues& v = kSizeModes[mode - 1];
  m_sizeMode = mode;
  m_width = v.width;
  m_height = v.height;
  m_scaleCode = v.scale;
  return rc::OK;
}

RESULT CImageGenerator::Initialize() { return rc::OK; }

RESULT CImageGenerator::Reset() {
  // Cancelling first waits out a running decode whose entry it cancelled, so that image is
  // discarded and not listed after the release below. The listener is replaced last and still
  // hears of these cancellations, unlike in the destructor.
  CancelAll();
  ReleaseAllImages();
  m_listener.store(CStateListenerImpl::Instance());
  return rc::OK;
}

std::int32_t CImageGenerator::GetState() {
  std::lock_guard<std::mutex> l(m_stateLock);
  return m_state;
}

// Called by the worker with the state lock held, between entries and between items. It turns a
// request into the state asked for and wakes the thread waiting in Suspend or Resume.
void CImageGenerator::StepSuspendStates() {
  if (m_state == kStateSuspendRequested) {
    m_state = kStateSuspended;
    m_stateCv.notify_all();
  } else if (m_state == kStateResumeRequested) {
    m_state = kStateRunning;
    m_stateCv.notify_all();
  }
}

// Asks for the four lowest CPUs. Failure is not fatal and only logs an applied mask of 0; if the
// process mask is 0x3, the logged mask is 0xF & 0x3 = 0x3.
void CImageGenerator::SettingDec() {
  constexpr std::uint64_t kMask = 0xF;
  std::uint64_t previous = 0;
  const bool pinned = rawdev_cpu::PinThread(kMask, &previous);
  const std::uint64_t applied = pinned ? (kMask & rawdev_cpu::ProcessCpuMask()) : 0;
  CRV_LOG1(3, "<CImageGenerator::SettingDec> <node:%d threads:%d %08lx result:%08lx>", 0, 0,
           static_cast<unsigned long>(applied), static_cast<unsigned long>(previous));
}

std::unique_ptr<CImageObject> CImageGenerator::Decode(IClip* clip, std::uint32_t frame, const EDL_PARAM& param,
                                                      Readers* readers) {
  // A decode function given to the constructor replaces the whole codec selection below and
  // receives no readers.
  if (m_decode) return m_decode(*this, clip, frame, param);
  // Readers are null when the worker could not build them; the null image then makes the entry
  // fail while the worker keeps running.
  if (clip == nullptr || readers == nullptr) return nullptr;
  IClipMeta* meta = nullptr;
  std::uint32_t codec = 0;
  if (clip->GetClipMeta(&meta) != rc::OK || meta == nullptr || meta->GetVideoCodec(&codec) != rc::OK) return nullptr;
  switch (DecoderForCodec(codec)) {
    case ImageDecoderKind::kRaw:
      return DecRaw(*this, clip, frame, readers->raw, param);
    case ImageDecoderKind::kSequence:
      return DecSeq(*this, clip, frame, readers->seq, param);
    case ImageDecoderKind::kFileIo:
      break;
  }
  CRV_LOG2(3, "<%s><Quarro type image>", "CImageGenerator::ThreadWorker");
  return DecQuarro(*this, clip, frame, readers->quarro, param);
}

// Runs on the worker and decides each entry's outcome. No lock is held during the decode, so
// cancels, suspends and releases can go ahead meanwhile.
void CImageGenerator::ServeItem(RequestItem& item, Readers* readers) {
  // The entries never change once the item is queued; their done flags
  // (item lock, taken inside the state lock) say which results may be read.
  auto isDone = [&item](std::size_t i) {
    std::lock_guard<std::mutex> il(item.lock);
    return item.entries[i].done;
  };
  // Returns true only to the first one to finish the entry. This settles the race between a
  // completed decode and a cancel: whoever gets true reports the outcome.
  auto markDone = [&item](std::size_t i) {
    std::lock_guard<std::mutex> il(item.lock);
    const bool was = item.entries[i].done;
    item.entries[i].done = true;
    return !was;
  };
  for (std::size_t i = 0; i < item.entries.size(); ++i) {
    CImageResult* result = item.entries[i].result;
    {
      std::unique_lock<std::mutex> l(m_stateLock);
      StepSuspendStates();
      // An item can be popped after an idle worker was suspended, so the suspend has to be
      // honoured here as well as in the worker's loop.
      m_stateCv.wait(l, [&] { return m_stop || !m_suspended || isDone(i); });
      // Comes before the stop branch, because a cancelled entry's result may no longer exist.
      if (isDone(i)) continue;
      if (m_stop) {
        markDone(i);
        result->SetState(CResult::RESULT_STATE_FAILED);
        result->SetImage(nullptr);
        if (IStateListener* listener = Listener()) listener->NotifyStateChanged(result, 0);
        continue;
      }
      result->SetState(CResult::RESULT_STATE_EXECUTING);
      // Set in the same locked step as the done check. A cancel therefore either marks the entry
      // earlier, and it is skipped, or finds it in m_decoding and waits for the decode to end.
      m_decoding = result;
    }

    std::unique_ptr<CImageObject> image;
    try {
      image = Decode(result->GetSourceClip(), result->GetRequestedFrame(), result->GetImageParam(), readers);
    } catch (...) {
      // Without this a cancel waiting for the decode to end would never wake. The exception goes
      // on to ThreadWorker, which logs it and ends the item.
      std::lock_guard<std::mutex> l(m_stateLock);
      m_decoding = nullptr;
      ++m_decodeSerial;
      m_stateCv.notify_all();
      throw;
    }

    bool report = false;
    {
      std::lock_guard<std::mutex> l(m_stateLock);
      // A cancel that came during the decode stands: the caller has been
      // told and may free the result as soon as its cancel returns.
      if (markDone(i)) {
        report = true;
        IImage* made = image.get();
        if (image) {
          // Listed before the result shows it (state lock, then image lock).
          std::lock_guard<std::mutex> il(m_imageLock);
          m_images.push_back(std::move(image));
        }
        result->SetState(made != nullptr ? CResult::RESULT_STATE_COMPLETED : CResult::RESULT_STATE_FAILED);
        result->SetImage(made);
      }
      m_decoding = nullptr;
      ++m_decodeSerial;
      m_stateCv.notify_all();
    }
    // A cancelled entry's image (if any) goes here, unseen.
    image.reset();
    // Reported after the locks are released but before the item is marked done, so a synchronous
    // caller wakes only after its listener has been called.
    if (report) {
      if (IStateListener* listener = Listener()) listener->NotifyStateChanged(result, 0);
    }
  }
}

void CImageGenerator::ThreadWorker() {
  std::unique_ptr<Readers> readers;
  try {
    readers = std::make_unique<Readers>();
  } catch (...) {
    CRV_LOG(1, "<CImageGenerator::ThreadWorker> <Exception>");
  }
  SettingDec();
  for (;;) {
    {
      std::unique_lock<std::mutex> l(m_stateLock);
      StepSuspendStates();
      // Keeps a suspended worker from taking another item off the queue.
      if (!m_stop) m_stateCv.wait(l, [this] { return !m_suspended || m_stop; });
      if (m_stop) break;
    }
    std::shared_ptr<RequestItem> item;
    // Pop fails only on a closed queue; going round again lets the loop see m_stop.
    if (m_queue.Pop(&item) != rc::OK) continue;
    {
      std::lock_guard<std::mutex> l(m_stateLock);
      m_busy = true;
      m_current = item;
    }
    try {
      ServeItem(*item, readers.get());
    } catch (...) {
      CRV_LOG(1, "<CImageGenerator::ThreadWorker> <Exception>");
    }
    // Reached even when ServeItem threw, so a synchronous caller cannot be left waiting. From here
    // the results belong to the caller again, and CancelCurrent leaves the item alone because it
    // is no longer pending.
    item->MarkDone();
    {
      std::lock_guard<std::mutex> l(m_stateLock);
      m_busy = false;
      m_stateCv.notify_all();
    }
  }
  // The closed queue may still hold items that were never popped; cancelling them releases their
  // waiting callers. Nothing is being served now, so this cannot wait on the worker itself.
  CancelAll();
  {
    std::lock_guard<std::mutex> l(m_stateLock);
    m_busy = false;
    m_state = kStateEnded;
    m_stateCv.notify_all();
  }
  readers.reset();
}

// The caller owns the new generator and ends it by deleting it. Any exception from the
// constructor, including a failure to start the thread, is returned as OUT_OF_MEMORY with *out
// null; on INVALID_ARG *out is not written.
RESULT CreateImageGenerator(ILocalHost* host, IImageGenerator** out, const ImageClipAccess& access) {
  if (host == nullptr || out == nullptr) return rc::INVALID_ARG;
  try {
    *out = new CImageGenerator(host, access);
    return rc::OK;
  } catch (...) {
    CRV_LOG(0, "PANIC: Failed to create [IImageGenerator].");
    *out = nullptr;
    return rc::OUT_OF_MEMORY;
  }
}
