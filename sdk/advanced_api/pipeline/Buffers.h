// Frame buffers of the processing graph: what reader, converter and writer
// nodes exchange over edges, as shared references to IBuf.
//
// A buffer is a list of planes (pointer and byte size). Video buffers are
// also IBufVideo (format record and timecode word), audio buffers IBufAudio
// (format record and sample count); consumers hold IBuf and reach the other
// interface by a checked cast. Buffers either own their memory (converter
// output, one block aligned to 256 bytes) or wrap memory a reader's source
// owns and keep that source alive while they live, so no frame is copied on
// its way in. Converter output comes from a bounded pool (CBufVideoPool)
// that caps the frames in flight and recycles their memory.
//
// Buffers take no lock: one producer fills a buffer before publishing it on
// an edge and consumers only read. The pool has its own lock.
#pragma once

#include "kelfileio/QuarroFrameInfo.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CK90BufItemV;
class CK90BufItemA;
class GRVNDefaultBuffer;

// One plane: its first byte and its size. An unused plane is {null, 0}.
struct BufPlane {
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

// Picture format negotiated between nodes and reported by writers.
struct VideoFrameFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bits = 0;          // bits per sample; (bits + 7) / 8 bytes a sample
  std::uint32_t sampleKind = 0;    // 1 floating-point samples, else 0
  std::uint32_t chromaLayout = 0;  // 0 none (RAW), 1 three full planes, 2 4:2:2; 4, 5, 7, 8, 9 file-I/O layouts
  std::uint32_t colorModel = 0;    // 0 RGB, 1 YCbCr
  std::uint32_t writerFlag = 0;    // 1 legal-range levels, 0 full range
  float aspect = 0.0f;             // width / height, set by format negotiation

  bool operator==(const VideoFrameFormat&) const = default;
};

struct AudioFrameFormat {
  std::uint16_t channels = 0;    // channels held in each plane
  std::uint32_t sampleRate = 0;  // Hz
  std::uint16_t blockSize = 0;   // bytes of one sample of all channels of a plane
  std::uint16_t bitsPerSample = 0;

  bool operator==(const AudioFrameFormat&) const = default;
};

class IBuf {
 public:
  virtual ~IBuf() = default;
  // Null when index is not below the plane count.
  virtual std::uint8_t* GetPlane(const std::uint32_t& index) = 0;
  // 0 when index is not below the plane count.
  virtual std::uint32_t GetPlaneSize(const std::uint32_t& index) = 0;
  // Plane descriptors, unused planes of a layout included.
  virtual std::uint32_t GetPlaneCount() = 0;
};

class IBufVideo {
 public:
  virtual void GetFormat(VideoFrameFormat* out) = 0;
  virtual bool SetFormat(const VideoFrameFormat& format) = 0;
  virtual std::int32_t GetTimecode() = 0;
  virtual bool SetTimecode(const std::int32_t& word) = 0;

 protected:
  ~IBufVideo() = default;
};

class IBufAudio {
 public:
  virtual void GetFormat(AudioFrameFormat* out) = 0;
  virtual bool SetFormat(const AudioFrameFormat& format) = 0;
  virtual std::uint32_t GetSampleCount() = 0;
  virtual bool SetSampleCount(std::uint32_t samples) = 0;

 protected:
  ~IBufAudio() = default;
};

class IBufPool {
 public:
  virtual ~IBufPool() = default;
  // A free buffer; waits while none is free. Null once the pool is cancelled.
  virtual IBuf* Acquire() = 0;
  // Gives back a buffer Acquire handed out; anything else is ignored.
  virtual void Release(IBuf* buffer) = 0;
  // Wakes every Acquire that waits and makes every later Acquire answer
  // null, so that a cancelled job never waits for a buffer that an aborted
  // frame still holds. The graph's node that owns the pool calls it from its
  // Cancel.
  virtual void Cancel() = 0;
};

class CBuf : public IBuf {
 public:
  explicit CBuf(std::uint32_t planes);
  std::uint8_t* GetPlane(const std::uint32_t& index) override;
  std::uint32_t GetPlaneSize(const std::uint32_t& index) override;
  std::uint32_t GetPlaneCount() override;

 protected:
  void SetPlane(std::uint32_t index, std::uint8_t* data, std::uint32_t size);
  void ClearPlanes();

 private:
  std::vector<BufPlane> m_planes;
};

// One memory block aligned to 256 bytes.
class CBufAlign {
 public:
  CBufAlign() = default;
  virtual ~CBufAlign() = default;
  CBufAlign(const CBufAlign&) = delete;
  CBufAlign& operator=(const CBufAlign&) = delete;

  // Below the capacity only the used size changes. At or above it the block
  // is freed and one of exactly `bytes` is allocated; false (capacity 0) when
  // that fails.
  bool Reserve(std::uint32_t bytes);
  std::uint8_t* Data() const { return m_block.get(); }
  std::uint32_t Capacity() const { return m_capacity; }
  std::uint32_t Size() const { return m_size; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> m_block;
  std::uint32_t m_capacity = 0;
  std::uint32_t m_size = 0;
};

// A picture in memory of its own: converter output (pooled or not) and the
// frames of the image-sequence reader.
class CBufVideo : public CBuf, public IBufVideo {
 public:
  // Three empty planes, zero format (a pool element).
  CBufVideo();
  // Stores the format, then lays it out; a failed layout leaves empty planes.
  explicit CBufVideo(const VideoFrameFormat& format);

  void GetFormat(VideoFrameFormat* out) override;
  // Lays the planes out in the buffer's block by (colour model, chroma
  // layout). False, with the old format kept, for another pair, for a layout
  // whose sizes do not fit 32 bits, or when the block cannot be allocated.
  bool SetFormat(const VideoFrameFormat& format) override;
  std::int32_t GetTimecode() override;
  bool SetTimecode(const std::int32_t& word) override;
  // Bytes of the block the planes lie in, plane 0 at its start: the room a
  // reader that fills all planes from plane 0 on may use.
  std::uint32_t GetBlockSize() const { return m_block.Size(); }

 private:
  CBufAlign m_block;
  VideoFrameFormat m_format;
  std::int32_t m_timecode = 0;
};

// A frame of the file-I/O library, shown in place. Owns the library's frame
// and releases it when the buffer goes.
class CBufVideoFileIO : public CBuf, public IBufVideo {
 public:
  explicit CBufVideoFileIO(const QuarroFrameInfo& frame);
  ~CBufVideoFileIO() override;
  CBufVideoFileIO(const CBufVideoFileIO&) = delete;
  CBufVideoFileIO& operator=(const CBufVideoFileIO&) = delete;

  void GetFormat(VideoFrameFormat* out) override;
  // Points the planes into the frame by the library's pixel type and stores
  // the format; always true (an unknown pixel type leaves the planes).
  bool SetFormat(const VideoFrameFormat& format) override;
  std::int32_t GetTimecode() override;
  bool SetTimecode(const std::int32_t& word) override;

  const QuarroFrameInfo& Frame() const { return m_frame; }

 private:
  QuarroFrameInfo m_frame;
  VideoFrameFormat m_format;
  std::int32_t m_timecode = 0;
};

// A RAW frame item of the K90 RAW reader, one plane, kept alive while the
// buffer lives. The timecode word is the item's.
class CBufVideoRaw : public CBuf, public IBufVideo {
 public:
  explicit CBufVideoRaw(std::shared_ptr<CK90BufItemV> item);

  void GetFormat(VideoFrameFormat* out) override;
  bool SetFormat(const VideoFrameFormat& format) override;
  std::int32_t GetTimecode() override;
  bool SetTimecode(const std::int32_t& word) override;

 private:
  std::shared_ptr<CK90BufItemV> m_item;
  VideoFrameFormat m_format;
};

// Audio in memory of its own.
class CBufAudio : public CBuf, public IBufAudio {
 public:
  CBufAudio(std::uint32_t planes, const AudioFrameFormat& format);

  void GetFormat(AudioFrameFormat* out) override;
  bool SetFormat(const AudioFrameFormat& format) override;
  std::uint32_t GetSampleCount() override;
  // Sizes every plane for that many samples; false when the block cannot be
  // allocated or does not fit 32 bits.
  bool SetSampleCount(std::uint32_t samples) override;

 private:
  CBufAlign m_block;
  AudioFrameFormat m_format;
  std::uint32_t m_samples = 0;
  std::uint32_t m_planeCount;
};

// Per-channel sample blocks of an audio reader, one plane per block, kept
// alive while the buffer lives.
class CBufAudioMXF : public CBuf, public IBufAudio {
 public:
  explicit CBufAudioMXF(std::vector<std::shared_ptr<GRVNDefaultBuffer>> blocks);

  void GetFormat(AudioFrameFormat* out) override;
  bool SetFormat(const AudioFrameFormat& format) override;
  // Plane 0's bytes over the block size (0 without planes).
  std::uint32_t GetSampleCount() override;
  bool SetSampleCount(std::uint32_t samples) override;  // always false

 private:
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> m_blocks;
  AudioFrameFormat m_format;
};

// A RAW audio item of the K90 RAW reader, one plane per channel.
class CBufAudioRaw : public CBuf, public IBufAudio {
 public:
  explicit CBufAudioRaw(std::shared_ptr<CK90BufItemA> item);

  void GetFormat(AudioFrameFormat* out) override;
  bool SetFormat(const AudioFrameFormat& format) override;
  std::uint32_t GetSampleCount() override;
  bool SetSampleCount(std::uint32_t samples) override;  // always false

 private:
  std::shared_ptr<CK90BufItemA> m_item;
  AudioFrameFormat m_format;
};

template <class T>
class CBufPool;

// A fixed set of n picture buffers, handed out first-released, first-taken.
template <>
class CBufPool<CBufVideo> : public IBufPool {
 public:
  explicit CBufPool(std::uint32_t count);
  ~CBufPool() override;
  CBufPool(const CBufPool&) = delete;
  CBufPool& operator=(const CBufPool&) = delete;

  IBuf* Acquire() override;
  void Release(IBuf* buffer) override;
  void Cancel() override;

  std::uint32_t Count() const { return m_count; }

 protected:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint32_t m_count;
  std::unique_ptr<CBufVideo[]> m_buffers;
  std::deque<CBufVideo*> m_free;
  // The in-use set, one flag per buffer of the array (no allocation per
  // frame).
  std::vector<bool> m_inUse;
  std::uint32_t m_inUseCount = 0;
  bool m_cancelled = false;

 private:
  // The buffer's place in the array; m_count when it is not one of ours.
  std::uint32_t IndexOf(const CBufVideo* buffer) const;
};

// The pool as the converter sees it: its IBufVideo acts on every buffer.
class CBufVideoPool : public CBufPool<CBufVideo>, public IBufVideo {
 public:
  explicit CBufVideoPool(std::uint32_t count);

  // The first buffer's format (an empty format for an empty pool).
  void GetFormat(VideoFrameFormat* out) override;
  // Waits until every buffer is back, then lays the format out in each one.
  // Must not be called by a holder of one of the pool's buffers.
  bool SetFormat(const VideoFrameFormat& format) override;
  std::int32_t GetTimecode() override;                // 0
  bool SetTimecode(const std::int32_t& word) override;  // false
};

// The deleter that gives a pool buffer back instead of deleting it; the pool
// must outlive every buffer taken from it.
struct PoolReturn {
  IBufPool* pool = nullptr;
  void operator()(IBuf* buffer) const {
    if (pool != nullptr && buffer != nullptr) pool->Release(buffer);
  }
};

// A buffer taken from the pool, wrapped so that the last holder returns it;
// empty when the pool was cancelled.
std::shared_ptr<IBuf> AcquireShared(IBufPool& pool);

// Pictures of one format for a stage that hands out a new picture each frame
// (a reader): a picture whose last holder lets it go is kept for a later
// Take, so the frames after the first few reuse memory that is already
// mapped instead of faulting a fresh block in every frame. Never waits: with
// none kept, Take makes a new picture. At most `keep` pictures are kept; a
// kept picture holds what was last written to it. Pictures may outlive the
// recycler.
class CBufVideoRecycler {
 public:
  CBufVideoRecycler(const VideoFrameFormat& format, std::size_t keep);
  // A picture of the format (empty planes when its block could not be
  // allocated, as CBufVideo's constructor leaves them). Throws
  // std::bad_alloc as make_shared does.
  std::shared_ptr<CBufVideo> Take();

 private:
  struct Shelf;
  std::shared_ptr<Shelf> m_shelf;
};
