// CMcH264Enc: the H.264 MXF writer's encoder wrapper. It sets up the H.264
// encoder for a picture size, codec class, frame mode and colour, and codes
// each frame straight into the source's picture buffer through an output
// stream whose room is that buffer's fixed storage.
#pragma once

#include "avcenc/AvcEncoder.h"
#include "grvn/Driver.h"
#include "pipeline/Buffers.h"

#include <array>
#include <cstdint>
#include <memory>

class CMcH264Enc;

// The output stream's private record.
struct McH264StreamRecord {
  std::uint8_t* data = nullptr;  // the picture buffer's storage at initialisation
  std::uint32_t capacity = 0;
  std::uint32_t confirmed = 0;
  CMcH264Enc* owner = nullptr;
  void (*resize)(CMcH264Enc* owner, std::uint32_t length) = nullptr;  // sets the picture buffer's length
};

// The output stream over a picture buffer of `capacity` bytes (its storage
// must already hold them); null when it cannot be allocated. Released by its
// free operation.
bufstream* openMcH264Stream(CMcH264Enc* owner, std::uint8_t* data, std::uint32_t capacity);

class CMcH264Enc {
 public:
  CMcH264Enc() = default;
  // Ends an open encoder (h264OutVideoDone(handle, 1), then free) and
  // releases the output stream.
  ~CMcH264Enc();
  CMcH264Enc(const CMcH264Enc&) = delete;
  CMcH264Enc& operator=(const CMcH264Enc&) = delete;

  // Sets up the encoder; false (logged, nothing left open) when it cannot.
  // `frameMode` has no drop-frame bit; an unknown mode throws
  // std::out_of_range. `picture` holds `capacity` bytes and keeps its storage.
  bool Init(std::uint32_t width, std::uint32_t height, std::uint32_t codecClass, std::uint32_t frameMode,
            std::uint32_t capacity, std::int32_t colourIndex, std::uint32_t writerFlag,
            std::shared_ptr<GRVNDefaultBuffer> picture);
  // Codes the video buffer's planes (0 luma, 1 and 2 chroma) into the
  // picture buffer. 0, or non-zero without an encoder, with planes too small
  // for the picture, or the encoder's result.
  std::int32_t Process(IBuf& video);
  // h264OutVideoDone(handle, 0), free, and the stream's free operation.
  void Done();

  bool Ready() const { return handle_ != nullptr; }
  // The settings record as it was given to the encoder.
  const std::array<unsigned char, H264_SETTINGS_SIZE>& Settings() const { return settings_; }
  // For the stream's resize.
  void SetPictureLength(std::uint32_t length);

 private:
  void Release(int abort);

  h264_handle handle_ = nullptr;
  bufstream* stream_ = nullptr;
  h264_frame frame_{};
  std::uint8_t picturePending_ = 0;
  std::uint8_t closing_ = 0;
  std::shared_ptr<GRVNDefaultBuffer> output_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t capacity_ = 0;
  std::array<unsigned char, H264_SETTINGS_SIZE> settings_{};
};
