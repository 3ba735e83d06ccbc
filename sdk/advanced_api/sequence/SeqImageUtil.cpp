/*
 * Tests whether a frame file agrees with its own header. FrameFileProblem reads the first bytes
 * and picks the test from them: a DPX magic leads to DpxHeaderProblem with the file's real length,
 * an OpenEXR magic to a trial open by the OpenEXR library, and other content passes. Both
 * functions answer with a string literal for the first test that fails, so the caller has nothing
 * to free. No state is kept between calls.
 */
#include "sequence/SeqImageUtil.h"

#include "platform/os/Text.h"

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace seq {

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

using dpx::kUndefined32;
// The file information, image information, orientation and industry headers.
constexpr std::uint64_t kDpxFixedHeaders = 2048;
constexpr std::uint16_t kMaxElements = 8;

// Components an image element's descriptor stands for, at least (1 for the
// descriptors of one component and for those the format leaves to users).
std::uint64_t ComponentsOf(std::uint8_t descriptor) {
  switch (descriptor) {
    case 50: return 3;   // RGB
    case 51: return 4;   // RGBA
    case 52: return 4;   // ABGR
    case 100: return 2;  // CbYCrY 4:2:2
    case 101: return 3;  // CbYACrYA 4:2:2:4
    case 102: return 3;  // CbYCr 4:4:4
    case 103: return 4;  // CbYCrA 4:4:4:4
    default:
      // Code 150 stands for 2 components and 156 for 8, so 152 gives 152 - 148 = 4.
      if (descriptor >= 150 && descriptor <= 156) return descriptor - 148u;  // user-defined 2..8
      return 1;
  }
}

bool IsDpxBitDepth(std::uint8_t bits) {
  return bits == 1 || bits == 8 || bits == 10 || bits == 12 || bits == 16 || bits == 32 || bits == 64;
}

const std::uint8_t kExrMagic[4] = {0x76, 0x2F, 0x31, 0x01};

}  // namespace

const char* DpxHeaderProblem(const std::uint8_t* header, std::size_t size, std::uint64_t fileSize) {
  if (size < 4) return "shorter than the DPX magic";
  bool bigEndian = false;
  if (!DpxMagic(header, size, &bigEndian)) return "no DPX magic";
  // Besides making the field reads below possible, this keeps fileSize - kDpxFixedHeaders, used
  // for the user data, from wrapping below zero.
  if (size < kDpxHeaderBytes || fileSize < kDpxFixedHeaders) return "shorter than the DPX headers";
  const DpxFields f(header, bigEndian);

  const std::uint32_t imageOffset = f.U32(dpx::kImageOffset);
  if (imageOffset > fileSize) return "image data offset beyond the end of the file";
  const std::uint32_t totalSize = f.U32(dpx::kTotalSize);
  if (totalSize != 0 && totalSize != kUndefined32 && totalSize > fileSize) return "stated file size beyond the file";
  const std::uint32_t genericSize = f.U32(24);
  const std::uint32_t industrySize = f.U32(28);
  // The sum is made in 64 bits: two sizes near 2^32 would wrap in 32 bits and pass the test. An
  // undefined size counts as 0.
  const std::uint64_t headers = std::uint64_t{genericSize == kUndefined32 ? 0u : genericSize} +
                                (industrySize == kUndefined32 ? 0u : industrySize);
  if (headers > fileSize) return "header sizes beyond the file";
  const std::uint32_t userSize = f.U32(32);
  if (userSize != 0 && userSize != kUndefined32 && userSize > fileSize - kDpxFixedHeaders)
    return "user data size beyond the file";

  const std::uint16_t elements = f.U16(dpx::kElementCount);
  if (elements == 0 || elements > kMaxElements) return "image element count outside 1..8";
  const std::uint64_t width = f.U32(dpx::kWidth);
  const std::uint64_t height = f.U32(dpx::kHeight);
  if (width == 0 || height == 0 || width == kUndefined32 || height == kUndefined32) return "no picture size";

  for (std::uint16_t i = 0; i < elements; ++i) {
    const std::size_t at = dpx::kElement + dpx::kElementBytes * i;
    const std::uint8_t descriptor = f.U8(at + dpx::kDescriptor);
    const std::uint8_t bits = f.U8(at + dpx::kBitSize);
    const std::uint16_t packing = f.U16(at + dpx::kPacking);
    const std::uint16_t encoding = f.U16(at + dpx::kEncoding);
    std::uint32_t offset = f.U32(at + dpx::kDataOffset);
    if (!IsDpxBitDepth(bits)) return "image element bit depth the format does not define";
    if (packing > 2) return "image element packing the format does not define";
    if (encoding > 1) return "image element coding the format does not define";
    if (offset == kUndefined32) offset = imageOffset;
    // imageOffset may equal fileSize above, but an element must have at least one byte, so the
    // fallback offset is tested again here.
    if (offset >= fileSize) return "image element data offset beyond the end of the file";
    if (encoding == 1) continue;  // run-length coded: no fixed size
    // The smallest data the element needs: its lines packed without padding.
    const std::uint64_t available = fileSize - offset;
    const std::uint64_t lineBits = width * ComponentsOf(descriptor) * bits;  // below 2^42
    const std::uint64_t lineBytes = (lineBits + 7) / 8;
    // Dividing avoids height * lineBytes, which can exceed 64 bits. lineBytes is at least 1, since
    // width, components and bits are all non-zero here. For 1920x1080 RGB at 10 bits, a line is
    // 57600 bits or 7200 bytes, so 7776000 bytes must be available.
    if (lineBytes > available || height > available / lineBytes) return "image element data beyond the end of the file";
  }
  return nullptr;
}

const char* FrameFileProblem(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot be opened";
  std::uint8_t header[kDpxHeaderBytes];
  // A short read is no error here: got carries the real length, and DpxHeaderProblem reports a DPX
  // that ends inside its header.
  const std::size_t got = std::fread(header, 1, sizeof header, file.get());
  if (std::ferror(file.get())) return "cannot be read";
  if (DpxMagic(header, got, nullptr)) {
    if (fseeko(file.get(), 0, SEEK_END) != 0) return "cannot be read";
    const off_t end = ftello(file.get());
    if (end < 0) return "cannot be read";
    return DpxHeaderProblem(header, got, static_cast<std::uint64_t>(end));
  }
  if (got >= 4 && std::memcmp(header, kExrMagic, 4) == 0) {
    // Closes this handle first, as OpenEXR opens the path itself.
    file.reset();
    try {
      const Imf::InputFile exr(path.c_str(), 1);
      const Imath::Box2i window = exr.header().dataWindow();
      // The window's corners are inclusive, so max equal to min is one pixel and passes.
      if (window.max.x < window.min.x || window.max.y < window.min.y) return "empty OpenEXR data window";
    } catch (...) {
      return "OpenEXR refuses its header";
    }
  }
  return nullptr;
}

}  // namespace seq
