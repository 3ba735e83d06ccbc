/*
 * Unpacks one frame held in memory into three planes, 16-bit for DPX and float for OpenEXR. Decode
 * picks the path by format. DPX data gets its row size from DpxRowBytes and is cut into bands of
 * rows, one per thread, each run by the unpacker for its bit depth and byte order. OpenEXR goes
 * first to seq::DecodeExrPlanes and, if that declines, to the library's own reader, with the same
 * plane layout either way.
 */
#include "sequence/SeqFrameDecoder.h"

#include "base/SampleScale.h"
#include "sequence/ExrFileStream.h"
#include "sequence/SeqExrDecode.h"

#include <ImathBox.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <bit>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// One sample word of the file in its byte order. The compiler turns the
// copy and the swap into one load and one byte swap.
template <bool Big>
std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  // Swaps only when the file's byte order differs from the machine's: on a little-endian machine,
  // for Big = true.
  if constexpr ((std::endian::native == std::endian::big) != Big) v = __builtin_bswap32(v);
  return v;
}

template <bool Big>
std::uint16_t Load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr ((std::endian::native == std::endian::big) != Big) v = __builtin_bswap16(v);
  return v;
}

// Planes may sit at any address the caller gives: store through memcpy.
void Store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, sizeof v); }

struct DpxPlanes {
  const std::uint8_t* source;
  std::uint8_t* r;
  std::uint8_t* g;
  std::uint8_t* b;
  std::uint32_t width;
  std::uint64_t rowBytes;  // from one source row to the next
};

// Every pixel is one 32-bit word: R in bits 31-22, G in 21-12, B in 11-2.
// Each code becomes a sample of the 16-bit scale (1023 is 65535).
inline std::uint16_t Wide10(std::uint32_t word, int at) {
  // The shift brings the code's lowest bit to bit 0, and the mask drops the codes that lie above
  // it in the word.
  return samples::WidenSample((word >> at) & 0x3FFu, 10);
}

template <bool Big>
void Unpack10(const DpxPlanes& d, std::uint32_t rowBegin, std::uint32_t rowEnd) {
  for (std::uint32_t y = rowBegin; y < rowEnd; ++y) {
    // Output rows follow each other without padding, so they are placed by width alone, whereas
    // source rows are placed by rowBytes. Bands therefore write separate parts of the planes.
    const std::uint64_t first = std::uint64_t{y} * d.width;
    const std::uint8_t* in = d.source + y * d.rowBytes;
    std::uint8_t* r = d.r + first * 2;
    std::uint8_t* g = d.g + first * 2;
    std::uint8_t* b = d.b + first * 2;
    for (std::uint32_t x = 0; x < d.width; ++x, in += 4) {
      const std::uint32_t word = Load32<Big>(in);
      Store16(r + 2 * std::size_t{x}, Wide10(word, 22));
      Store16(g + 2 * std::size_t{x}, Wide10(word, 12));
      Store16(b + 2 * std::size_t{x}, Wide10(word, 2));
    }
  }
}

template <bool Big>
void Unpack16(const DpxPlanes& d, std::uint32_t rowBegin, std::uint32_t rowEnd) {
  for (std::uint32_t y = rowBegin; y < rowEnd; ++y) {
    const std::uint64_t first = std::uint64_t{y} * d.width;
    // Starting each row afresh from rowBytes skips the two padding bytes that a padded row of odd
    // width ends with.
    const std::uint8_t* in = d.source + y * d.rowBytes;
    std::uint8_t* r = d.r + first * 2;
    std::uint8_t* g = d.g + first * 2;
    std::uint8_t* b = d.b + first * 2;
    for (std::uint32_t x = 0; x < d.width; ++x, in += 6) {
      Store16(r + 2 * std::size_t{x}, Load16<Big>(in));
      Store16(g + 2 * std::size_t{x}, Load16<Big>(in + 2));
      Store16(b + 2 * std::size_t{x}, Load16<Big>(in + 4));
    }
  }
}

using UnpackRows = void (*)(const DpxPlanes&, std::uint32_t, std::uint32_t);

// Depth and byte order are settled here once per picture, so the pixel loops carry no test for
// them.
UnpackRows UnpackerOf(std::int32_t format) {
  switch (format) {
    case CSeqFrameDecoder::FORMAT_DPX_10: return Unpack10<true>;
    case CSeqFrameDecoder::FORMAT_DPX_10_LE: return Unpack10<false>;
    case CSeqFrameDecoder::FORMAT_DPX_16: return Unpack16<true>;
    case CSeqFrameDecoder::FORMAT_DPX_16_LE: return Unpack16<false>;
    default: return nullptr;
  }
}

}  // namespace

// Worked example for 16-bit samples, width 5 and height 10: a tight row is 30 bytes and a padded
// one 32. Data of 300 bytes gives 30, 320 gives 32, 310 gives 30 because only the tight layout
// fits, and 400 gives 0 because both fit and neither matches.
std::uint64_t CSeqFrameDecoder::DpxRowBytes(std::uint32_t width, std::uint32_t height, std::int32_t format,
                                            std::uint64_t dataBytes) {
  std::uint64_t tight = 0;
  if (format == FORMAT_DPX_10 || format == FORMAT_DPX_10_LE) tight = std::uint64_t{width} * 4;
  if (format == FORMAT_DPX_16 || format == FORMAT_DPX_16_LE) tight = std::uint64_t{width} * 6;
  if (tight == 0 || height == 0) return 0;
  const std::uint64_t padded = (tight + 3) & ~std::uint64_t{3};
  std::uint64_t tightData = 0;
  std::uint64_t paddedData = 0;
  // A picture whose data would not fit 64 bits is held by no file.
  if (__builtin_mul_overflow(tight, std::uint64_t{height}, &tightData) ||
      __builtin_mul_overflow(padded, std::uint64_t{height}, &paddedData)) {
    return 0;
  }
  if (dataBytes < tightData) return 0;
  // When both layouts are the same, surplus data after the picture is accepted.
  if (padded == tight || dataBytes == tightData) return tight;
  if (dataBytes == paddedData) return padded;
  return dataBytes < paddedData ? tight : 0;
}

std::uint64_t CSeqFrameDecoder::PlaneStride(std::uint32_t width, std::uint32_t height,
                                            std::uint32_t bytesPerSample) {
  // Adding 15 and clearing the low four bits rounds up: 5 x 3 samples of 2 bytes are 30 bytes,
  // giving a stride of 32.
  return (std::uint64_t{width} * height * bytesPerSample + 15u) & ~std::uint64_t{15};
}

bool CSeqFrameDecoder::Decode(const std::uint8_t* source, std::uint64_t sourceBytes, std::uint8_t* destination,
                              std::uint64_t capacity) const {
  switch (m_format) {
    // The planes are filled already, so the pointers and sizes are not even looked at.
    case FORMAT_NONE:
      return true;
    case FORMAT_DPX_10:
    case FORMAT_DPX_10_LE:
    case FORMAT_DPX_16:
    case FORMAT_DPX_16_LE:
      return DecodeDpx(source, sourceBytes, destination, capacity);
    case FORMAT_EXR_HALF:
    case FORMAT_EXR_FLOAT:
      return DecodeExr(source, sourceBytes, destination, capacity);
    default:
      return false;
  }
}

bool CSeqFrameDecoder::DecodeDpx(const std::uint8_t* source, std::uint64_t sourceBytes, std::uint8_t* destination,
                                 std::uint64_t capacity) const {
  if (source == nullptr || destination == nullptr || m_width == 0 || m_height == 0) return false;
  const std::uint64_t rowBytes = DpxRowBytes(m_width, m_height, m_format, sourceBytes);
  if (rowBytes == 0) return false;
  const std::uint64_t plane = PlaneStride(m_width, m_height, 2);
  if (plane * 3 > capacity) return false;

  const DpxPlanes planes{source, destination, destination + plane, destination + 2 * plane, m_width, rowBytes};
  const UnpackRows unpack = UnpackerOf(m_format);
  if (unpack == nullptr) return false;

  const std::uint32_t bands = m_threads > 1 ? static_cast<std::uint32_t>(m_threads) : 1u;
  // The last band also takes the remainder: 1080 rows on 7 threads make six bands of 154 and a
  // last one of 156.
  const std::uint32_t rowsPerBand = m_height / bands;
  if (bands == 1) {
    unpack(planes, 0, m_height);
    return true;
  }
  {
    std::vector<std::jthread> workers;
    workers.reserve(bands);
    for (std::uint32_t i = 0; i < bands; ++i) {
      const std::uint32_t begin = i * rowsPerBand;
      const std::uint32_t end = (i + 1 == bands) ? m_height : (i + 1) * rowsPerBand;
      // With more threads than rows, rowsPerBand is 0: every band but the last is empty and the
      // last takes the whole picture.
      if (begin == end) continue;
      // A thread copies its arguments, so std::cref is what passes the planes by reference; they
      // are declared outside this block and so outlive the workers.
      workers.emplace_back(unpack, std::cref(planes), begin, end);
    }
  }  // every band joined here
  return true;
}

bool CSeqFrameDecoder::DecodeExr(const std::uint8_t* source, std::uint64_t sourceBytes, std::uint8_t* destination,
                                 std::uint64_t capacity) const {
  if (source == nullptr || destination == nullptr) return false;
  // Single-part scan-line files, uncompressed or ZIP, are decoded chunk by
  // chunk on the threads; every other file, and one whose chunks cannot be
  // decoded there, goes through the library's reader.
  if (m_width > 0 && m_height > 0 && PlaneStride(m_width, m_height, 4) * 3 <= capacity &&
      seq::DecodeExrPlanes(source, sourceBytes, m_width, m_height, destination, PlaneStride(m_width, m_height, 4),
                           m_threads)) {
    return true;
  }
  CExrFileStream stream(source, static_cast<std::int64_t>(sourceBytes));
  // The library reports a file it cannot read by throwing, and nothing here catches that, so it
  // reaches the caller of Decode.
  Imf::InputFile file(stream, m_threads > 0 ? m_threads : 1);
  const Imath::Box2i window = file.header().dataWindow();
  const std::int64_t w = std::int64_t{window.max.x} - window.min.x + 1;
  const std::int64_t h = std::int64_t{window.max.y} - window.min.y + 1;
  if (w != m_width || h != m_height || w <= 0 || h <= 0) return false;
  const std::uint64_t plane = PlaneStride(m_width, m_height, 4);
  if (plane * 3 > capacity) return false;

  Imf::FrameBuffer frame;
  const char* names[3] = {"R", "G", "B"};
  for (int c = 0; c < 3; ++c) {
    // Make takes the address of the window's first pixel and allows for the window's origin, so a
    // window that does not start at 0,0 still begins at the start of the plane. The library
    // converts samples to float and fills a channel the file lacks with 0.0.
    frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, destination + c * plane, window, 4,
                                            4 * static_cast<std::size_t>(m_width), 1, 1, 0.0));
  }
  file.setFrameBuffer(frame);
  // Both line numbers are inclusive and in the file's own coordinates, not counted from 0.
  file.readPixels(window.min.y, window.max.y);
  return true;
}
