// Media description records handed across the engine library's boundary.
// Their field order is part of the engine's programming interface: callers
// fill and read them by member, so members are never reordered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace corvel {

// Image-sequence kinds a host or structure recognises (the flags of
// SetSequenceSupport); DPX and OpenEXR until set.
namespace sequence_support {
enum : std::int32_t {
  DPX = 0x1,
  TIFF = 0x2,
  OPENEXR = 0x4,
  DEFAULT = DPX | OPENEXR,
};
}  // namespace sequence_support

// How a picture is mirrored or rotated on display.
enum FLIP_TYPE : std::int32_t {
  FLIP_TYPE_UNKNOWN = 0,
  FLIP_TYPE_NONE = 1,
  FLIP_TYPE_HORIZONTAL = 2,
  FLIP_TYPE_VERTICAL = 3,
  FLIP_TYPE_ROTATIONAL = 4,
};

// Video format of a clip or of a delivered picture.
struct VIDEO_FORMAT {
  // Clip codec-type number; image sequences use 23 (half-float data),
  // 24 (32-bit float data) and 25 (every other kind).
  std::uint32_t formatCode = 0;
  // Chroma subsampling: 0 unknown, 2 4:2:0, 3 4:2:2, 4 4:4:4.
  std::uint32_t subsampling = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t aspectHorizontal = 0;  // display aspect ratio
  std::uint16_t aspectVertical = 0;
  std::uint32_t frameMode = 0;  // a FRAMEMODE value
  // Effective picture area reported by the decoder: top row, bottom row,
  // left column, right column. Zero when not known.
  std::int32_t effectiveArea[4] = {0, 0, 0, 0};
  // Colour encoding: 0 unknown, 1 YCbCr, 2 RGB, 3 XYZ.
  std::uint32_t colorCode = 0;
  std::uint8_t bitDepth = 0;  // 0, 10, 12, 16 or 32
  // Capture transfer curve: 0 unknown, 1 another curve, 2 a log-type curve.
  // 2 also says the pictures are read full range while no range is chosen:
  // an image sequence recorded at full range (a DPX or TIFF sequence whose
  // first frame does not state video levels) gives 2.
  std::uint32_t transferKind = 0;
  // Camera family, 1 to 8; 0 unknown.
  std::uint32_t cameraFamily = 0;
};

static_assert(std::is_standard_layout_v<VIDEO_FORMAT>);
static_assert(offsetof(VIDEO_FORMAT, formatCode) == 0);
static_assert(offsetof(VIDEO_FORMAT, subsampling) == 4);
static_assert(offsetof(VIDEO_FORMAT, width) == 8);
static_assert(offsetof(VIDEO_FORMAT, height) == 10);
static_assert(offsetof(VIDEO_FORMAT, aspectHorizontal) == 12);
static_assert(offsetof(VIDEO_FORMAT, aspectVertical) == 14);
static_assert(offsetof(VIDEO_FORMAT, frameMode) == 16);
static_assert(offsetof(VIDEO_FORMAT, effectiveArea) == 20);
static_assert(offsetof(VIDEO_FORMAT, colorCode) == 36);
static_assert(offsetof(VIDEO_FORMAT, bitDepth) == 40);
static_assert(offsetof(VIDEO_FORMAT, transferKind) == 44);
static_assert(offsetof(VIDEO_FORMAT, cameraFamily) == 48);
static_assert(sizeof(VIDEO_FORMAT) == 52);

// Audio format of a clip or of a delivered audio block.
struct AUDIO_FORMAT {
  std::uint32_t formatTag = 0;         // 1 for linear PCM
  std::uint8_t sampleBits = 0;         // bits per sample
  std::uint16_t channelsPerPlane = 0;  // 1: channels are delivered one per plane
  std::uint16_t channelCount = 0;
  std::uint32_t samplingRate = 0;  // Hz
  std::uint32_t bytesPerSecond = 0;
  std::uint16_t bytesPerSample = 0;
  std::uint16_t bitsPerSample = 0;
};

static_assert(std::is_standard_layout_v<AUDIO_FORMAT>);
static_assert(offsetof(AUDIO_FORMAT, formatTag) == 0);
static_assert(offsetof(AUDIO_FORMAT, sampleBits) == 4);
static_assert(offsetof(AUDIO_FORMAT, channelsPerPlane) == 6);
static_assert(offsetof(AUDIO_FORMAT, channelCount) == 8);
static_assert(offsetof(AUDIO_FORMAT, samplingRate) == 12);
static_assert(offsetof(AUDIO_FORMAT, bytesPerSecond) == 16);
static_assert(offsetof(AUDIO_FORMAT, bytesPerSample) == 20);
static_assert(offsetof(AUDIO_FORMAT, bitsPerSample) == 22);
static_assert(sizeof(AUDIO_FORMAT) == 24);

}  // namespace corvel
