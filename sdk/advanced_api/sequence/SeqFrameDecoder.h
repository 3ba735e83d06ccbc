// Unpacking of sequence frame files held in memory: DPX image data (10 bits
// filled three to a 32-bit word, or 16 bits per sample, in either byte
// order) into 16-bit R, G, B planes, and whole OpenEXR files into 32-bit
// float planes.
//
// A 16-bit row of an odd width ends inside a 32-bit word. Some writers pad
// such rows to the next word and some pack them tight, and neither says so
// in the header: the size of the image data tells the two apart
// (DpxRowBytes), for the direct read and the unpacking alike.
//
// Planes start at destination, destination + P and destination + 2P, with
// P = bytes per sample x width x height rounded up to a multiple of 16.
#pragma once

#include <cstdint>

class CSeqFrameDecoder {
 public:
  // What a file area holds.
  static constexpr std::int32_t FORMAT_NONE = 0;       // planes filled already
  static constexpr std::int32_t FORMAT_DPX_10 = 3;     // DPX data, 10-bit filled words, big-endian
  static constexpr std::int32_t FORMAT_DPX_10_LE = 4;  // the same, little-endian
  static constexpr std::int32_t FORMAT_DPX_16 = 7;     // DPX data, 16-bit samples, big-endian
  static constexpr std::int32_t FORMAT_DPX_16_LE = 8;  // the same, little-endian
  static constexpr std::int32_t FORMAT_EXR_HALF = 9;   // OpenEXR file, half R, G, B
  static constexpr std::int32_t FORMAT_EXR_FLOAT = 10; // OpenEXR file, float R, G, B

  CSeqFrameDecoder(std::uint32_t width, std::uint32_t height, std::int32_t format, std::int32_t threads)
      : m_width(width), m_height(height), m_format(format), m_threads(threads) {}

  // Unpacks `sourceBytes` bytes at `source` into `destination` of `capacity`
  // bytes. False when the format is unknown, the DPX data fits no row layout
  // (DpxRowBytes), or the three planes do not fit the capacity.
  bool Decode(const std::uint8_t* source, std::uint64_t sourceBytes, std::uint8_t* destination,
              std::uint64_t capacity) const;

  // Bytes from one row of DPX image data to the next, as `dataBytes` of data
  // for the picture tell it; 0 when the data fits no layout, and for formats
  // other than DPX. Rows of whole 32-bit words (10-bit, or 16-bit at an even
  // width) have one layout, which the data must hold. A 16-bit row of an odd
  // width is packed tight (6 x width bytes) or padded to the next word: the
  // layout whose size the data has exactly, else the one layout the data
  // holds; data that holds both without matching either fits neither.
  static std::uint64_t DpxRowBytes(std::uint32_t width, std::uint32_t height, std::int32_t format,
                                   std::uint64_t dataBytes);
  // Distance between planes for a sample size: rounded up to 16 bytes.
  static std::uint64_t PlaneStride(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerSample);

 private:
  bool DecodeDpx(const std::uint8_t* source, std::uint64_t sourceBytes, std::uint8_t* destination,
                 std::uint64_t capacity) const;
  bool DecodeExr(const std::uint8_t* source, std::uint64_t sourceBytes, std::uint8_t* destination,
                 std::uint64_t capacity) const;

  std::uint32_t m_width;
  std::uint32_t m_height;
  std::int32_t m_format;
  std::int32_t m_threads;
};
