// Delivery buffers: one delivered block of video or audio with its
// description, and the interface through which players hand developed frames
// to their callers.
#pragma once

#include "AcquisitionMeta.h"
#include "FendrelExport.h"
#include "MediaFormat.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace corvel {

class IClip;

// A reference-counted block of delivered media.
//
// A new buffer starts with a reference count of 0; its creator calls AddRef
// once before handing it on, and the last Release destroys it, so buffers are
// always created with new. The count is atomic.
//
// A copy is a new, independent buffer: it holds its own copy of the data block
// (and of the acquisition metadata record), and its count starts at 0.
// Assignment copies the content and keeps the target's own count.
class FENDREL_API CDeliverBuffer {
 public:
  enum : std::uint32_t {
    FLAG_END_OF_STREAM = 0x0001,
    FLAG_REVERSE = 0x0002,
    FLAG_SILENT = 0x0004,
    FLAG_HEAD_MARGIN = 0x0010,
    FLAG_TAIL_MARGIN = 0x0020,
    FLAG_SKIP = 0x8000,
  };

  struct BUFFER_DESCRIPTION {
    std::uint32_t flags = 0;
    std::int64_t samplePos = 0;
    std::uint32_t order = 0;  // delivery sequence number
    std::uint32_t sampleCount = 0;
    // The data block. It must come from new std::uint8_t[]: the buffer takes
    // ownership of it and frees it with delete[].
    std::uint8_t* data = nullptr;
    std::uint32_t dataSize = 0;  // bytes
    float speed = 0.0f;
  };

  virtual ~CDeliverBuffer();

  // Adds one reference; answers the new count.
  std::int32_t AddRef();
  // Drops one reference and destroys the buffer when the count reaches 0;
  // answers the new count. A buffer whose count is 0 is left alone (answer 0).
  std::int32_t Release();

  // The data block; its size in bytes goes to *size when size is not null.
  std::uint8_t* GetBuffer(std::uint32_t* size) const;
  const BUFFER_DESCRIPTION& GetBufferDescription() const;
  IClip* GetClip() const;
  bool IsEqualClip(const IClip* clip) const;
  std::uint32_t GetOrder() const;
  std::int64_t GetSamplePos() const;
  float GetSpeed() const;
  bool IsEndOfStream() const;
  void SetEndOfStream(bool endOfStream);
  bool IsSkip() const;

 protected:
  CDeliverBuffer();
  CDeliverBuffer(IClip* clip, const BUFFER_DESCRIPTION& description);
  CDeliverBuffer(const CDeliverBuffer& other);
  CDeliverBuffer& operator=(const CDeliverBuffer& other);

  // Frees the data block.
  virtual void ReleaseBuffer();

 private:
  std::atomic<std::int32_t> m_refCount{0};
  IClip* m_clip = nullptr;
  BUFFER_DESCRIPTION m_description;
  std::unique_ptr<std::uint8_t[]> m_data;  // owns m_description.data
};

static_assert(std::is_standard_layout_v<CDeliverBuffer::BUFFER_DESCRIPTION>);
static_assert(offsetof(CDeliverBuffer::BUFFER_DESCRIPTION, flags) == 0);
static_assert(offsetof(CDeliverBuffer::BUFFER_DESCRIPTION, samplePos) == 8);
static_assert(offsetof(CDeliverBuffer::BUFFER_DESCRIPTION, order) == 16);
static_assert(offsetof(CDeliverBuffer::BUFFER_DESCRIPTION, sampleCount) == 20);
static_assert(offsetof(CDeliverBuffer::BUFFER_DESCRIPTION, data) == 24);
static_assert(offsetof(CDeliverBuffer::BUFFER_DESCRIPTION, dataSize) == 32);
static_assert(offsetof(CDeliverBuffer::BUFFER_DESCRIPTION, speed) == 36);
static_assert(sizeof(CDeliverBuffer::BUFFER_DESCRIPTION) == 40);

// One delivered video picture with its format and acquisition metadata.
class FENDREL_API CVideoDeliverBuffer : public CDeliverBuffer {
 public:
  CVideoDeliverBuffer(IClip* clip, const VIDEO_FORMAT& format, const BUFFER_DESCRIPTION& description);
  CVideoDeliverBuffer(const CVideoDeliverBuffer& other);
  CVideoDeliverBuffer& operator=(const CVideoDeliverBuffer& other);
  ~CVideoDeliverBuffer() override;

  virtual const VIDEO_FORMAT& GetVideoFormat() const;
  // The acquisition metadata record; null when none was set.
  virtual CAcquisitionMeta* GetAcquisitionMeta() const;
  // The buffer takes ownership of meta; a record set earlier is destroyed.
  virtual void SetAcquisitionMeta(CAcquisitionMeta* meta);
  // A video buffer carries no audio: 0 channels.
  virtual std::int32_t GetAudioChannels() const;
  // A video buffer carries no audio: null, and 0 in *size.
  virtual std::uint8_t* GetAudioBuffer(std::int32_t channel, std::uint32_t* size) const;

 protected:
  // Frees the data block and the acquisition metadata record.
  void ReleaseBuffer() override;

 private:
  VIDEO_FORMAT m_format;
  std::unique_ptr<CAcquisitionMeta> m_meta;
};

// One delivered block of audio samples with its format and margins.
class FENDREL_API CAudioDeliverBuffer : public CDeliverBuffer {
 public:
  // The stored format's bitsPerSample is set to 16.
  CAudioDeliverBuffer(IClip* clip, const AUDIO_FORMAT& format, const BUFFER_DESCRIPTION& description,
                      std::uint32_t marginSampleCount);
  CAudioDeliverBuffer(const CAudioDeliverBuffer& other);
  CAudioDeliverBuffer& operator=(const CAudioDeliverBuffer& other);
  ~CAudioDeliverBuffer() override;

  const AUDIO_FORMAT& GetAudioFormat() const;
  std::uint16_t GetChannelCount() const;
  std::uint32_t GetSampleCount() const;
  std::uint32_t GetMarginSampleCount() const;
  // The sample count without the head and tail margins that are present;
  // 0 when the margins take up every sample.
  std::uint32_t GetActualSampleCount() const;
  bool HasHeadMargin() const;
  bool HasTailMargin() const;
  bool IsReverse() const;
  bool IsSilent() const;

 private:
  AUDIO_FORMAT m_format;
  std::uint32_t m_marginSampleCount = 0;
};

// A delivered video frame as a player hands it to its caller, who holds it
// through a shared pointer; the frame's buffer stays out of circulation while
// it is held.
class FENDREL_API IVideoDeliverBuffer {
 public:
  IVideoDeliverBuffer();
  IVideoDeliverBuffer(const IVideoDeliverBuffer& other);
  IVideoDeliverBuffer& operator=(const IVideoDeliverBuffer& other);
  virtual ~IVideoDeliverBuffer();

  // Plane 0 of the frame (read-only); null without picture.
  virtual const std::uint8_t* GetPicture() const = 0;
  // Byte size of plane 0.
  virtual std::uint32_t GetPictureSize() const = 0;
  // Frame number in the clip or playlist timeline.
  virtual std::int32_t GetFrameNumber() const = 0;
  // Index of the clip file or playlist entry the frame came from.
  virtual std::int32_t GetClipIndex() const = 0;
  // Frame number within that clip file.
  virtual std::int32_t GetClipFrame() const = 0;
  // Colour stamp of the setting that developed the frame.
  virtual std::uint32_t GetColorStamp() const = 0;
  // 0 for a good frame, else the read or development code.
  virtual std::int32_t GetStatus() const = 0;
  virtual std::uint32_t GetWidth() const = 0;
  virtual std::uint32_t GetHeight() const = 0;
  virtual FLIP_TYPE GetFlipType() const = 0;
  // Anamorphic ratio times 100.
  virtual std::uint32_t GetAnamorphic() const = 0;
};

}  // namespace corvel
