/*
 * Runs an H.264 encoder whose output lands in a caller's picture buffer by way of a bufstream
 * built from the callbacks here. Init prepares settings, encoder and stream, in that order;
 * Process then points the frame descriptor at the video planes and submits it. The callbacks share
 * one McH264StreamRecord, reached through drive_ptr. When the encoder reports a frame's byte
 * count, auxInfo passes it through resizePicture to SetPictureLength, which cuts the buffer to the
 * coded length. Release ends the encoder before the stream it writes to.
 */
#include "writers/McH264Enc.h"

#include <fendrel/Log.h>

#include "writers/H264FormatTables.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Formats into 1024 bytes; the length, or the formatting's result when it
// produced nothing (-1 for an error).
int formatMessage(std::array<char, 1024>& text, const char* format, va_list args) {
  // vsnprintf returns the length the whole text would need, so n can exceed 1023 while the text is
  // cut short and still terminated. Use the result for its sign, not as an index into the text.
  const int n = std::vsnprintf(text.data(), text.size(), format, args);
  return n < 0 ? -1 : n;
}

// Formats one message of the encoder and hands the text to `log`; 0, or the
// formatting's result when it produced nothing.
template <typename Log>
int printMessage(const char* format, va_list args, Log log) {
  std::array<char, 1024> text{};
  const int n = formatMessage(text, format, args);
  if (n <= 0) return n;
  log(text.data());
  return 0;
}

int messagePrinter(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = printMessage(format, args, [](const char* text) { CRV_LOG(3, "<CMcH264Evc> %s", text); });
  va_end(args);
  return r;
}

int progressPrinter(int progress, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = printMessage(format, args, [progress](const char* text) {
    CRV_LOG(3, "<CMcH264Evc> encode progress: %d, %s", progress, text);
  });
  va_end(args);
  return r;
}

h264_callbacks makeCallbacks() {
  h264_callbacks c{};
  c.err_printf = messagePrinter;
  c.prg_printf = progressPrinter;
  c.wrn_printf = messagePrinter;
  c.inf_printf = messagePrinter;
  c.dbg_printf = messagePrinter;
  return c;
}

McH264StreamRecord* record(bufstream* bs) { return static_cast<McH264StreamRecord*>(bs->drive_ptr); }

std::uint32_t usableBytes(bufstream* bs) { return record(bs)->capacity - record(bs)->confirmed; }

std::uint8_t* requestBytes(bufstream* bs, std::uint32_t n) {
  McH264StreamRecord* r = record(bs);
  return n <= r->capacity ? r->data : nullptr;
}

std::uint32_t confirmBytes(bufstream* bs, std::uint32_t n) {
  record(bs)->confirmed += n;
  return n;
}

std::uint32_t copyBytes(bufstream* bs, std::uint8_t* data, std::uint32_t n) {
  std::uint8_t* p = requestBytes(bs, n);
  // A request for more than the whole storage copies and confirms nothing.
  if (p == nullptr) return 0;
  std::memcpy(p, data, n);
  return confirmBytes(bs, n);
}

std::uint32_t chunkSize(bufstream* bs) { return record(bs)->capacity; }

std::uint32_t auxInfo(bufstream* bs, std::uint32_t /*offset*/, std::uint32_t id, void* data, std::uint32_t /*size*/) {
  // The length is copied out with memcpy, so data needs no particular alignment. Any other id is
  // ignored and also answers 0.
  if (id == H264_AUXINFO_FRAME_BYTES && data != nullptr) {
    std::uint32_t length = 0;
    std::memcpy(&length, data, sizeof length);
    McH264StreamRecord* r = record(bs);
    if (r->resize != nullptr) r->resize(r->owner, length);
  }
  return 0;
}

std::uint32_t syncStream(bufstream* /*bs*/) { return 0; }

void doneStream(bufstream* bs, int /*abort*/) {
  delete record(bs);
  bs->drive_ptr = nullptr;
}

// The record is deleted by done, which also nulls drive_ptr. The test therefore keeps a stream
// that was already ended from being ended twice; only the bufstream itself is left to delete.
void freeStream(bufstream* bs) {
  if (bs->drive_ptr != nullptr) bs->done(bs, 0);
  delete bs;
}

void resizePicture(CMcH264Enc* owner, std::uint32_t length) { owner->SetPictureLength(length); }

}  // namespace

bufstream* openMcH264Stream(CMcH264Enc* owner, std::uint8_t* data, std::uint32_t capacity) {
  // Both allocations are nothrow, so running out of memory gives null, which Init turns into a
  // logged false instead of an exception.
  auto* bs = new (std::nothrow) bufstream{};
  if (bs == nullptr) return nullptr;
  auto* r = new (std::nothrow) McH264StreamRecord{data, capacity, 0, owner, resizePicture};
  if (r == nullptr) {
    delete bs;
    return nullptr;
  }
  bs->usable_bytes = usableBytes;
  bs->request = requestBytes;
  bs->confirm = confirmBytes;
  bs->copybytes = copyBytes;
  bs->chunk_size = chunkSize;
  bs->auxinfo = auxInfo;
  bs->sync = syncStream;
  bs->done = doneStream;
  bs->free = freeStream;
  bs->drive_ptr = r;
  bs->flags = 1;
  return bs;
}

CMcH264Enc::~CMcH264Enc() {
  closing_ = 1;
  // The stream holds a raw pointer into the buffer's storage, so encoder and stream are ended
  // before this object's share of the buffer is dropped.
  Release(1);
  output_.reset();
}

// Both pointers are nulled once freed, so repeated calls do nothing and a half-finished Init can
// be undone with the same call. The encoder goes first because it was initialised with the stream.
void CMcH264Enc::Release(int abort) {
  if (handle_ != nullptr) {
    h264OutVideoDone(handle_, abort);
    h264OutVideoFree(handle_);
    handle_ = nullptr;
  }
  if (stream_ != nullptr) {
    stream_->free(stream_);
    stream_ = nullptr;
  }
}

bool CMcH264Enc::Init(std::uint32_t width, std::uint32_t height, std::uint32_t codecClass, std::uint32_t frameMode,
                      std::uint32_t capacity, std::int32_t colourIndex, std::uint32_t writerFlag,
                      std::shared_ptr<GRVNDefaultBuffer> picture) {
  // Ends an earlier encoder while output_ still keeps the old buffer alive; replacing output_
  // first could free the storage the old stream points into.
  Release(1);
  output_ = std::move(picture);
  width_ = width;
  height_ = height;
  capacity_ = capacity;
  // Static, so the address given to the encoder stays valid after Init returns.
  static const h264_callbacks callbacks = makeCallbacks();
  const std::int32_t videoType = h264VideoType(width, height, codecClass);
  const std::uint32_t pal = lookupH264PalFlag(frameMode);
  if (h264OutVideoDefaultSettings(videoType, static_cast<int>(width), static_cast<int>(height),
                                  h264FrameRate(frameMode), static_cast<int>(pal), &callbacks, settings_.data(),
                                  0) != 0) {
    CRV_LOG(1, "<CMcH264Evc::Init> <h264 Video type error>");
  }
  // Patched before the check and before the encoder is created, so both work from the chosen
  // colour settings.
  patchH264Settings(settings_.data(), lookupH264Colour(colourIndex, writerFlag));
  if (h264OutVideoChkSettings(&callbacks, settings_.data(), 1, 0) == 1) {
    CRV_LOG(1, "<CMcH264Evc::Init> <h264 Check error>");
    return false;
  }
  h264OutVideoPerformance(settings_.data(), 0, 15, 0, &callbacks);
  handle_ = h264OutVideoNew(&callbacks, settings_.data(), 0, -1, 0, 0);
  if (handle_ == nullptr) {
    CRV_LOG(1, "<CMcH264Evc::Init> <h264 Create error>");
    return false;
  }
  // The stream takes a raw pointer and a fixed room, so the buffer must already be at least
  // capacity bytes long. A missing or short buffer ends as the same failure as a stream that could
  // not be allocated.
  if (output_ == nullptr || output_->getLength() < capacity) {
    stream_ = nullptr;
  } else {
    stream_ = openMcH264Stream(this, output_->data(), capacity);
  }
  if (stream_ == nullptr) {
    CRV_LOG(1, "<CMcH264Evc::Init> <bufstream error>");
    Release(1);
    return false;
  }
  if (h264OutVideoInit(handle_, stream_, 0) != 0) {
    CRV_LOG(1, "<CMcH264Evc::Init> <h264 Initialize error>");
    Release(1);
    return false;
  }
  frame_ = h264_frame{};
  // Strides are in bytes. At width 1920 the first plane has 3840 bytes a row and the other two
  // 1920 each, and Process derives the smallest accepted plane sizes from them.
  frame_.plane[0].stride = 2 * width;
  frame_.plane[1].stride = width;
  frame_.plane[2].stride = width;
  for (auto& p : frame_.plane) {
    p.width = width;
    p.height = height;
  }
  frame_.fourcc = H264_FOURCC_W210;
  return true;
}

std::int32_t CMcH264Enc::Process(IBuf& video) {
  if (handle_ == nullptr) return H264_ERROR;
  // Descriptor plane 1 is the buffer's plane 2, plane 2 its plane 1.
  const std::uint32_t order[3] = {0, 2, 1};
  for (std::uint32_t i = 0; i < 3; ++i) {
    // Multiplied in 64 bits so that a large picture cannot wrap and pass the size test. For 1920
    // by 1080 the first plane needs 3840 * 1080 = 4147200 bytes and each other plane 2073600.
    const std::uint64_t need = static_cast<std::uint64_t>(frame_.plane[i].stride) * height_;
    if (video.GetPlane(order[i]) == nullptr || video.GetPlaneSize(order[i]) < need) return H264_ERROR;
    frame_.plane[i].data = video.GetPlane(order[i]);
  }
  // The encoder writes through the stream into the storage it was given:
  // the buffer holds its whole room again (same storage) until the coded
  // length is set.
  if (output_ == nullptr || stream_ == nullptr) return H264_ERROR;
  output_->setLength(capacity_);
  // The stream still uses the address taken in Init. If the buffer's storage has moved since, the
  // encoder would write through a stale pointer, so the frame is refused.
  if (output_->data() != static_cast<McH264StreamRecord*>(stream_->drive_ptr)->data) return H264_ERROR;
  picturePending_ = 1;
  return h264OutVideoPutFrameV(handle_, &frame_, 0);
}

// A normal end, with abort 0. It leaves both pointers null, so the destructor's own Release(1)
// then finds nothing to abort.
void CMcH264Enc::Done() { Release(0); }

// Reached from inside the encoder's call by way of the stream. A length above capacity_ is
// ignored, which leaves the full length that Process set.
void CMcH264Enc::SetPictureLength(std::uint32_t length) {
  // Within the storage it was given, so the storage never moves.
  if (output_ != nullptr && length <= capacity_) output_->setLength(length);
}
