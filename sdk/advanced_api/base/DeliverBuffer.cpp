/*
 * Carries a block of clip data with its description, and adds format details for video and audio
 * in derived classes. The object owns the block through m_data, while m_description.data is a
 * plain pointer to the same memory, so code that changes one must update the other. Copies
 * duplicate the block and any acquisition metadata but share the clip pointer. Holders count
 * references with AddRef and Release, and the release that reaches zero frees the data and deletes
 * the object.
 */
#include <fendrel/DeliverBuffer.h>

#include <algorithm>

namespace corvel {

namespace {

// An owned copy of size bytes at data; null for no data.
std::unique_ptr<std::uint8_t[]> CopyBlock(const std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr) return nullptr;
  // A block of size 0 still gets one byte, so that empty data stays distinct from no data, which
  // is null.
  auto copy = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
  std::copy(data, data + size, copy.get());
  return copy;
}

}  // namespace

// --------------------------------------------------------- CDeliverBuffer

CDeliverBuffer::CDeliverBuffer() = default;

// Takes ownership of description.data: it must come from new[], and the caller must not free it.
CDeliverBuffer::CDeliverBuffer(IClip* clip, const BUFFER_DESCRIPTION& description)
    : m_clip(clip), m_description(description), m_data(description.data) {}

// The block is copied by dataSize, so that field must not exceed the real length. The reference
// count is not taken over from the source.
CDeliverBuffer::CDeliverBuffer(const CDeliverBuffer& other)
    : m_clip(other.m_clip),
      m_description(other.m_description),
      m_data(CopyBlock(other.m_data.get(), other.m_description.dataSize)) {
  // The copied description still points into the source's block until this line.
  m_description.data = m_data.get();
}

CDeliverBuffer& CDeliverBuffer::operator=(const CDeliverBuffer& other) {
  if (this == &other) return *this;
  // Copied before any member changes, so a failed allocation leaves this object as it was.
  auto data = CopyBlock(other.m_data.get(), other.m_description.dataSize);
  m_clip = other.m_clip;
  m_description = other.m_description;
  m_data = std::move(data);
  m_description.data = m_data.get();
  return *this;
}

CDeliverBuffer::~CDeliverBuffer() = default;

// Relaxed order is enough, because a caller adding a reference already holds a valid one.
std::int32_t CDeliverBuffer::AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

// Returns the count that is left. The object must have been created with new, since the last call
// deletes it.
std::int32_t CDeliverBuffer::Release() {
  std::int32_t count = m_refCount.load(std::memory_order_relaxed);
  do {
    // A failed exchange reloads count, so this test runs again on the fresh value and the count
    // cannot drop below zero.
    if (count <= 0) return 0;
  } while (!m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                             std::memory_order_relaxed));
  // Only the thread that moved the count from 1 to 0 gets here. The acquire-release exchange makes
  // the other holders' earlier writes visible before the memory goes.
  if (count - 1 == 0) {
    ReleaseBuffer();
    delete this;
  }
  // Uses the local count, since the members may already be gone.
  return count - 1;
}

// Leaves dataSize as it was, so afterwards GetBuffer gives a null pointer together with the old
// size.
void CDeliverBuffer::ReleaseBuffer() {
  m_data.reset();
  m_description.data = nullptr;
}

std::uint8_t* CDeliverBuffer::GetBuffer(std::uint32_t* size) const {
  if (size != nullptr) *size = m_description.dataSize;
  return m_description.data;
}

const CDeliverBuffer::BUFFER_DESCRIPTION& CDeliverBuffer::GetBufferDescription() const {
  return m_description;
}

// The clip pointer is handed out as stored; this class never frees it.
IClip* CDeliverBuffer::GetClip() const { return m_clip; }
bool CDeliverBuffer::IsEqualClip(const IClip* clip) const { return m_clip == clip; }
std::uint32_t CDeliverBuffer::GetOrder() const { return m_description.order; }
std::int64_t CDeliverBuffer::GetSamplePos() const { return m_description.samplePos; }
float CDeliverBuffer::GetSpeed() const { return m_description.speed; }
bool CDeliverBuffer::IsEndOfStream() const { return (m_description.flags & FLAG_END_OF_STREAM) != 0; }

void CDeliverBuffer::SetEndOfStream(bool endOfStream) {
  if (endOfStream) {
    m_description.flags |= FLAG_END_OF_STREAM;
  } else {
    m_description.flags &= ~static_cast<std::uint32_t>(FLAG_END_OF_STREAM);
  }
}

bool CDeliverBuffer::IsSkip() const { return (m_description.flags & FLAG_SKIP) != 0; }

// ---------------------------------------------------- CVideoDeliverBuffer

CVideoDeliverBuffer::CVideoDeliverBuffer(IClip* clip, const VIDEO_FORMAT& format,
                                         const BUFFER_DESCRIPTION& description)
    : CDeliverBuffer(clip, description), m_format(format) {}

CVideoDeliverBuffer::CVideoDeliverBuffer(const CVideoDeliverBuffer& other)
    : CDeliverBuffer(other),
      m_format(other.m_format),
      m_meta(other.m_meta ? std::make_unique<CAcquisitionMeta>(*other.m_meta) : nullptr) {}

CVideoDeliverBuffer& CVideoDeliverBuffer::operator=(const CVideoDeliverBuffer& other) {
  if (this == &other) return *this;
  // Cloned before the base part changes, so a failure here leaves the object untouched.
  auto meta = other.m_meta ? std::make_unique<CAcquisitionMeta>(*other.m_meta) : nullptr;
  CDeliverBuffer::operator=(other);
  m_format = other.m_format;
  m_meta = std::move(meta);
  return *this;
}

CVideoDeliverBuffer::~CVideoDeliverBuffer() = default;

// Also frees the metadata, so pointers obtained from GetAcquisitionMeta end here.
void CVideoDeliverBuffer::ReleaseBuffer() {
  CDeliverBuffer::ReleaseBuffer();
  m_meta.reset();
}

const VIDEO_FORMAT& CVideoDeliverBuffer::GetVideoFormat() const { return m_format; }

CAcquisitionMeta* CVideoDeliverBuffer::GetAcquisitionMeta() const { return m_meta.get(); }

// Takes ownership of meta, which must come from new, and deletes the previous one; null just
// removes it. Without the check below, passing the pointer already held would delete it and keep
// it.
void CVideoDeliverBuffer::SetAcquisitionMeta(CAcquisitionMeta* meta) {
  if (meta == m_meta.get()) return;  // already owned
  m_meta.reset(meta);
}

// A video buffer reports no audio here: zero channels, and a null buffer of size 0 below.
std::int32_t CVideoDeliverBuffer::GetAudioChannels() const { return 0; }

std::uint8_t* CVideoDeliverBuffer::GetAudioBuffer(std::int32_t, std::uint32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

// ---------------------------------------------------- CAudioDeliverBuffer

CAudioDeliverBuffer::CAudioDeliverBuffer(IClip* clip, const AUDIO_FORMAT& format,
                                         const BUFFER_DESCRIPTION& description,
                                         std::uint32_t marginSampleCount)
    : CDeliverBuffer(clip, description), m_format(format), m_marginSampleCount(marginSampleCount) {
  // Overrides whatever sample width the caller's format gave.
  m_format.bitsPerSample = 16;
}

// The defaults are enough, because the base class already copies the data block.
CAudioDeliverBuffer::CAudioDeliverBuffer(const CAudioDeliverBuffer& other) = default;
CAudioDeliverBuffer& CAudioDeliverBuffer::operator=(const CAudioDeliverBuffer& other) = default;
CAudioDeliverBuffer::~CAudioDeliverBuffer() = default;

const AUDIO_FORMAT& CAudioDeliverBuffer::GetAudioFormat() const { return m_format; }
std::uint16_t CAudioDeliverBuffer::GetChannelCount() const { return m_format.channelCount; }
std::uint32_t CAudioDeliverBuffer::GetSampleCount() const { return GetBufferDescription().sampleCount; }
std::uint32_t CAudioDeliverBuffer::GetMarginSampleCount() const { return m_marginSampleCount; }

std::uint32_t CAudioDeliverBuffer::GetActualSampleCount() const {
  // Signed and 64 bits wide, so that margins larger than the block go negative instead of
  // wrapping. With 1000 samples and a margin of 100 at both ends, 800 remain; with a margin of 600
  // the result is -200 and is returned as 0.
  std::int64_t count = GetSampleCount();
  if (HasHeadMargin()) count -= m_marginSampleCount;
  if (HasTailMargin()) count -= m_marginSampleCount;
  return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

bool CAudioDeliverBuffer::HasHeadMargin() const {
  return (GetBufferDescription().flags & FLAG_HEAD_MARGIN) != 0;
}
bool CAudioDeliverBuffer::HasTailMargin() const {
  return (GetBufferDescription().flags & FLAG_TAIL_MARGIN) != 0;
}
bool CAudioDeliverBuffer::IsReverse() const { return (GetBufferDescription().flags & FLAG_REVERSE) != 0; }
bool CAudioDeliverBuffer::IsSilent() const { return (GetBufferDescription().flags & FLAG_SILENT) != 0; }

// ---------------------------------------------------- IVideoDeliverBuffer

IVideoDeliverBuffer::IVideoDeliverBuffer() = default;
IVideoDeliverBuffer::IVideoDeliverBuffer(const IVideoDeliverBuffer&) = default;
IVideoDeliverBuffer& IVideoDeliverBuffer::operator=(const IVideoDeliverBuffer&) = default;
IVideoDeliverBuffer::~IVideoDeliverBuffer() = default;

}  // namespace corvel
