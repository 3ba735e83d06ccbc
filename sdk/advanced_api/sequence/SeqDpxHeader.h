// DPX header fields in the file's own byte order ("SDPX" big-endian, "XPDS"
// little-endian), shared by the header checks, the direct frame reader and
// the reading of the levels a file states. Small: no library headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace seq {

// Bytes of a DPX header the readers look at: the file information header
// and the image information header with its eight image elements.
constexpr std::size_t kDpxHeaderBytes = 768 + 640;

// Byte offsets of the fields the readers use (from the file start).
namespace dpx {
constexpr std::size_t kImageOffset = 4;   // uint32, offset of the image data
constexpr std::size_t kTotalSize = 16;    // uint32, total file size
constexpr std::size_t kElementCount = 770;  // uint16
constexpr std::size_t kWidth = 772;       // uint32, pixels per line
constexpr std::size_t kHeight = 776;      // uint32, lines per element
constexpr std::size_t kElement = 780;     // image element 1; 72 bytes each
constexpr std::size_t kElementBytes = 72;
// Within an image element.
constexpr std::size_t kRefLowCode = 4;    // uint32, reference low data code
constexpr std::size_t kRefHighCode = 12;  // uint32, reference high data code
constexpr std::size_t kDescriptor = 20;   // uint8 (50: RGB)
constexpr std::size_t kBitSize = 23;      // uint8
constexpr std::size_t kPacking = 24;      // uint16
constexpr std::size_t kEncoding = 26;     // uint16
constexpr std::size_t kDataOffset = 28;   // uint32
constexpr std::uint32_t kUndefined32 = 0xFFFFFFFFu;
}  // namespace dpx

// Reads fields of a header held in memory; the caller makes sure the header
// holds the bytes asked for.
class DpxFields {
 public:
  DpxFields(const std::uint8_t* header, bool bigEndian) : m_header(header), m_bigEndian(bigEndian) {}
  std::uint32_t U32(std::size_t at) const {
    const std::uint8_t* p = m_header + at;
    return m_bigEndian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                       : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  }
  std::uint16_t U16(std::size_t at) const {
    const std::uint8_t* p = m_header + at;
    return static_cast<std::uint16_t>(m_bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }
  std::uint8_t U8(std::size_t at) const { return m_header[at]; }
  bool BigEndian() const { return m_bigEndian; }

 private:
  const std::uint8_t* m_header;
  bool m_bigEndian;
};

// Whether the first `size` bytes start with a DPX magic; its byte order.
bool DpxMagic(const std::uint8_t* header, std::size_t size, bool* bigEndian);

// Code levels that image element 1 states through its reference low and
// high data codes.
enum class DpxLevels {
  kUnstated,  // undefined, equal (writers that fill 0 and 0) or of no known range
  kVideo,     // 16 and 235 scaled to the element's bit depth (64 and 940 at 10 bits)
  kFull,      // 0 and the largest code of the bit depth (0 and 1023 at 10 bits)
};
// The header must hold kDpxHeaderBytes.
DpxLevels DpxStatedLevels(const DpxFields& fields);

}  // namespace seq
