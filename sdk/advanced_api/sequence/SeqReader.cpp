/*
 * Turns frame k of an image sequence into three consecutive planes, red, green and blue, in the
 * caller's memory. Open scans the sequence and learns plane size and sample type from the first
 * frame; GetFrame then maps k to a file and tries the direct DPX or EXR reader its extension calls
 * for, falling back to the image library. A direct read either unpacks into the destination at
 * once or leaves the file's bytes in a CSeqReaderBuf to be decoded later. The reader's scratch
 * block is shared by successive direct reads, so frames must be read one after another.
 */
#include "sequence/SeqReader.h"

#include <fendrel/Log.h>
#include "base/SampleScale.h"
#include "sequence/SeqDpxHeader.h"
#include "sequence/SeqFrameDecoder.h"
#include "sequence/SeqImageLibrary.h"
#include "sequence/SeqImageUtil.h"
#include "sequence/SeqReaderBuf.h"
#include "platform/os/Text.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfTestFile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

using platform::os::WideToUtf8;

namespace fs = std::filesystem;

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads `count` bytes at `offset`; false on a seek error or a short read.
bool ReadAt(std::FILE* f, std::uint64_t offset, std::uint8_t* into, std::uint64_t count) {
  // A larger offset would turn negative in the cast to off_t.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(into, 1, static_cast<std::size_t>(count), f) == count;
}

// Size of the open file; -1 when it cannot be had.
std::int64_t OpenFileSize(std::FILE* f) {
  // Leaves the file position at the end, so a caller that goes on to read must seek first, as
  // ReadAt does.
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(f);
  return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

// The levels the DPX file at path states; unstated for any other file.
seq::DpxLevels DpxStatedLevelsOf(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  std::uint8_t header[seq::kDpxHeaderBytes];
  bool bigEndian = false;
  // The order matters: the header bytes are looked at only once the file has opened and the whole
  // header has been read.
  if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header ||
      !seq::DpxMagic(header, sizeof header, &bigEndian)) {
    return seq::DpxLevels::kUnstated;
  }
  return seq::DpxStatedLevels(seq::DpxFields(header, bigEndian));
}

// Samples the image library read as 16-bit from codes of a narrower depth,
// put on the one scale the direct reader uses: through a table of every
// 16-bit value, made once a depth (a table look-up is several times faster
// than working each sample out with a depth known only at run time).
void RescalePlane(std::uint8_t* plane, std::uint64_t count, std::uint32_t bits) {
  // Samples of unknown depth, and those already at full width, stay as they are. The test also
  // keeps `bits` a valid index into the two arrays below.
  if (bits == 0 || bits >= samples::kWideBits) return;
  static std::array<std::once_flag, samples::kWideBits> made;
  static std::array<std::vector<std::uint16_t>, samples::kWideBits> tables;
  // One flag a depth lets several threads ask for the same table while only one fills it. A
  // finished table is never resized again, so the pointer taken below stays valid without a lock.
  std::call_once(made[bits], [bits] {
    std::vector<std::uint16_t>& table = tables[bits];
    table.resize(samples::kWideTop + 1);
    for (std::uint32_t v = 0; v <= samples::kWideTop; ++v) table[v] = samples::RescaleSample(v, bits);
  });
  const std::uint16_t* table = tables[bits].data();
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint16_t v;
    // The plane is a byte pointer with no promised alignment, so each sample is copied out and
    // back with memcpy rather than through a uint16_t pointer.
    std::memcpy(&v, plane + 2 * i, sizeof v);
    v = table[v];
    std::memcpy(plane + 2 * i, &v, sizeof v);
  }
}

// Only `a` is folded to upper case, and only its ASCII letters, so `b` must be given in capitals:
// ".dpx" and ".Dpx" both match ".DPX".
bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  const std::size_t n = std::wcslen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t c = a[i];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- SeqFileScratch

std::uint8_t* SeqFileScratch::Room(std::size_t bytes) {
  // The block is replaced, not extended: a larger request drops the old bytes and makes earlier
  // pointers invalid. A request for 0 bytes still gets a one-byte block, so the result is never
  // null.
  if (bytes > m_size || !m_data) {
    // The old block is freed first so that both are not held at once, and the size is zeroed with
    // it so that an allocation that throws leaves an empty object, not a size without memory.
    m_data.reset();
    m_size = 0;
    m_data = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(bytes, 1));
    m_size = std::max<std::size_t>(bytes, 1);
  }
  return m_data.get();
}

// ---------------------------------------------------------------- DpxReader

bool DpxReader::Read(std::uint8_t* destination, std::uint64_t capacity, CSeqReaderBuf* buffer,
                     SeqFrameShape& shape) {
  // Checks run from the cheapest to the most specific, and nothing is allocated or written to the
  // destination until all of them pass. False sends ReadFrame on to the image library.
  FilePtr file(std::fopen(m_path.c_str(), "rb"));
  if (!file) return false;

  std::uint8_t header[HEADER_BYTES];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return false;
  bool bigEndian = false;
  if (!seq::DpxMagic(header, sizeof header, &bigEndian)) return false;
  const seq::DpxFields f(header, bigEndian);

  const std::uint32_t dataOffset = f.U32(seq::dpx::kImageOffset);
  const std::uint32_t totalSize = f.U32(seq::dpx::kTotalSize);
  const std::uint32_t width = f.U32(seq::dpx::kWidth);
  const std::uint32_t height = f.U32(seq::dpx::kHeight);
  const std::uint8_t descriptor = f.U8(seq::dpx::kElement + seq::dpx::kDescriptor);
  const std::uint8_t bitSize = f.U8(seq::dpx::kElement + seq::dpx::kBitSize);
  const std::uint16_t packing = f.U16(seq::dpx::kElement + seq::dpx::kPacking);

  // 0 means that no supported layout has matched. The file's byte order picks between the two
  // variants of each depth.
  std::int32_t format = 0;
  if (descriptor == 50 && bitSize == 10 && packing == 1)
    format = bigEndian ? CSeqFrameDecoder::FORMAT_DPX_10 : CSeqFrameDecoder::FORMAT_DPX_10_LE;
  // 16-bit samples fill whole words whether the file says packed (0) or
  // filled (1, as many writers mark them): one word a sample. Where a row
  // ends is told by the data's size below.
  if (descriptor == 50 && bitSize == 16 && (packing == 0 || packing == 1))
    format = bigEndian ? CSeqFrameDecoder::FORMAT_DPX_16 : CSeqFrameDecoder::FORMAT_DPX_16_LE;
  if (format == 0) return false;

  // The first test also keeps the subtraction that gives dataLength from wrapping: with an offset
  // of 8192 and a total of 8000 it would come out near 4 billion.
  if (totalSize <= dataOffset || totalSize >= MAX_FILE_SIZE) return false;
  // The image data never starts inside the headers, and the stated size must
  // be there on disk before anything is allocated for it.
  if (dataOffset < HEADER_BYTES) return false;
  const std::int64_t onDisk = OpenFileSize(file.get());
  if (onDisk < 0 || static_cast<std::uint64_t>(onDisk) < totalSize) return false;
  // A header the image library would not be given is not read here either.
  if (seq::DpxHeaderProblem(header, sizeof header, static_cast<std::uint64_t>(onDisk)) != nullptr) return false;
  const std::uint32_t dataLength = totalSize - dataOffset;

  // Filled before the last checks, so a refusal below still leaves the stated size in `shape`;
  // ReadFrame records it unless the image library opens the file and replaces it.
  shape.width = width;
  shape.height = height;
  shape.sourceBits = bitSize;

  // The picture must fit both the file's data and the destination.
  if (width == 0 || height == 0) return false;
  // The data's size also tells how the rows lie; a size that fits no layout
  // is left to the image library.
  if (CSeqFrameDecoder::DpxRowBytes(width, height, format, dataLength) == 0) return false;
  // The destination holds three planes of 2-byte samples, whether the file has 10 or 16 bits.
  if (CSeqFrameDecoder::PlaneStride(width, height, 2) * 3 > capacity) return false;

  // With a buffer only the packed bytes are loaded here; the destination stays untouched until the
  // buffer's Decode. The content is marked after the read succeeds, so a short read leaves the
  // buffer marked empty as ReadFrame set it.
  if (buffer != nullptr) {
    if (dataLength > buffer->GetFileCapacity() || buffer->GetFileArea() == nullptr) return false;
    if (!ReadAt(file.get(), dataOffset, buffer->GetFileArea(), dataLength)) return false;
    buffer->SetFileContent(format, dataLength);
    return true;
  }
  // Stands in when the caller gave no scratch area. It is declared out here so that its block
  // lives until Decode has finished, and it allocates nothing when a shared area is used.
  SeqFileScratch own;
  std::uint8_t* data = (m_scratch != nullptr ? m_scratch : &own)->Room(dataLength);
  if (!ReadAt(file.get(), dataOffset, data, dataLength)) return false;
  const CSeqFrameDecoder decoder(width, height, format, m_threads);
  return decoder.Decode(data, dataLength, destination, capacity);
}

// ---------------------------------------------------------------- ExrReader

bool ExrReader::Read(std::uint8_t* destination, std::uint64_t capacity, CSeqReaderBuf* buffer,
                     SeqFrameShape& shape) {
  std::error_code ec;
  if (!fs::exists(fs::path(m_path), ec)) {
    CRV_LOG2(3, "EXR : path not exists %s ", m_path.c_str());
    return false;
  }
  bool tiled = false;
  if (!Imf::isOpenExrFile(m_path.c_str(), tiled)) {
    CRV_LOG2(3, "EXR : not EXR file (isTiled=%s) ", tiled ? "true" : "false");
    return false;
  }
  // Opened for its header alone: the pixels are decoded further down from the raw bytes of the
  // file, by CSeqFrameDecoder.
  Imf::InputFile input(m_path.c_str(), m_threads > 0 ? m_threads : 1);
  const Imf::ChannelList& channels = input.header().channels();
  // The names must match exactly, so a file that has only layered channels such as "left.R" is
  // left to the image library.
  const Imf::Channel* r = channels.findChannel("R");
  const Imf::Channel* g = channels.findChannel("G");
  const Imf::Channel* b = channels.findChannel("B");
  if (r == nullptr || g == nullptr || b == nullptr) {
    CRV_LOG2(3, "EXR : RGB not found ");
    return false;
  }
  // One format value describes all three channels to the decoder, so they must share a type.
  if (r->type != g->type || r->type != b->type) {
    CRV_LOG2(3, "EXR : pixel type is %d %d %d", static_cast<int>(r->type), static_cast<int>(g->type),
             static_cast<int>(b->type));
    return false;
  }
  // The planes hold one sample a pixel, which subsampled channels do not supply.
  if (r->xSampling != 1 || r->ySampling != 1 || g->xSampling != 1 || g->ySampling != 1 || b->xSampling != 1 ||
      b->ySampling != 1) {
    CRV_LOG2(3, "EXR : unsupported sampling %d/%d %d/%d %d/%d", r->xSampling, r->ySampling, g->xSampling,
             g->ySampling, b->xSampling, b->ySampling);
    return false;
  }
  if (r->type != Imf::HALF && r->type != Imf::FLOAT) {
    CRV_LOG2(3, "EXR : pixel type is %d", static_cast<int>(r->type));
    return false;
  }
  const std::int32_t format =
      r->type == Imf::HALF ? CSeqFrameDecoder::FORMAT_EXR_HALF : CSeqFrameDecoder::FORMAT_EXR_FLOAT;

  const Imath::Box2i window = input.header().dataWindow();
  // Both corners of the data window are inclusive, hence the + 1: x from -10 to 1909 is 1920
  // pixels. The sums are done in 64 bits because the corners may lie anywhere in the int range.
  const std::int64_t w = std::int64_t{window.max.x} - window.min.x + 1;
  const std::int64_t h = std::int64_t{window.max.y} - window.min.y + 1;
  if (w <= 0 || h <= 0 || w > UINT32_MAX || h > UINT32_MAX) return false;

  const std::uintmax_t fileSize = fs::file_size(fs::path(m_path), ec);
  if (ec) return false;
  FilePtr file(std::fopen(m_path.c_str(), "rb"));
  if (!file) return false;
  // Unlike the DPX path, which loads the image data alone, the whole file goes into the buffer, so
  // its full size is what must fit.
  if (buffer != nullptr && (fileSize > buffer->GetFileCapacity() || buffer->GetFileArea() == nullptr)) {
    CRV_LOG2(3, "EXR : filesize larger than buffer %d>%d", static_cast<int>(std::min<std::uintmax_t>(fileSize, INT32_MAX)),
             static_cast<int>(buffer->GetFileCapacity()));
    return false;
  }

  shape.width = static_cast<std::uint32_t>(w);
  shape.height = static_cast<std::uint32_t>(h);
  shape.sourceBits = r->type == Imf::HALF ? 16 : 32;
  // Planes are 4 bytes a sample for half files too, although sourceBits says 16 for them.
  if (CSeqFrameDecoder::PlaneStride(shape.width, shape.height, 4) * 3 > capacity) return false;

  SeqFileScratch own;
  std::uint8_t* into = nullptr;
  if (buffer != nullptr) {
    into = buffer->GetFileArea();
  } else {
    into = (m_scratch != nullptr ? m_scratch : &own)->Room(static_cast<std::size_t>(fileSize));
  }
  const std::size_t got = std::fread(into, 1, static_cast<std::size_t>(fileSize), file.get());
  // The size was taken before the file was opened for reading, so a file cut short in between
  // shows up here.
  if (got != fileSize) {
    CRV_LOG1(2, "EXR : read size wrong %d != %d", static_cast<int>(got),
             static_cast<int>(std::min<std::uintmax_t>(fileSize, INT32_MAX)));
    return false;
  }
  if (buffer != nullptr) {
    buffer->SetFileContent(format, static_cast<std::uint32_t>(fileSize));
    return true;
  }
  const CSeqFrameDecoder decoder(shape.width, shape.height, format, m_threads);
  return decoder.Decode(into, fileSize, destination, capacity);
}

// ---------------------------------------------------------------- CSeqReader

namespace {

// Why no reader could read the frame file into a destination of `capacity`
// bytes, asked again of the file once the readers gave up.
std::string UnreadFrameReason(const std::string& path, std::uint64_t capacity, bool floatPlanes) {
  // The questions go from the most basic to the most specific, and the first that explains the
  // failure gives the answer.
  std::error_code ec;
  if (!fs::exists(fs::path(path), ec)) {
    // exists() is also false when the question itself failed, for instance for lack of access to a
    // directory; `ec` then holds the real cause.
    return ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message();
  }
  if (const char* problem = seq::FrameFileProblem(path)) return problem;
  const std::string module = seq::ImageLibraryFailure();
  if (!module.empty()) return module;
  const seq::ImageFile input(path, false);
  if (!input.IsOpen()) return "the image library cannot read it";
  const seq::ImageSpecInfo& spec = input.Spec();
  const auto width = static_cast<std::uint32_t>(std::max(spec.width, 0));
  const auto height = static_cast<std::uint32_t>(std::max(spec.height, 0));
  // The same size test as in ReadFrame, so a frame refused there for its size is reported as too
  // large here.
  if (CSeqFrameDecoder::PlaneStride(width, height, floatPlanes ? 4 : 2) * 3 > capacity)
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) + ", larger than the clip's frames";
  return "the image library cannot read its samples";
}

}  // namespace

// The scan comes first because the first frame's path depends on it. The count is returned even if
// that frame cannot be opened; the plane layout is set only when it can.
std::int32_t CSeqReader::Open(const std::wstring& path, std::int32_t threads) {
  try {
    m_threads = threads;
    // Put back to their defaults before anything can throw, so that values from an earlier
    // sequence do not survive a failed Open.
    m_statedLevels = seq::DpxLevels::kUnstated;
    m_codeBits = 16;
    m_fileInfo = std::make_shared<CSeqFileInfo>(path, true);
    m_duration = static_cast<std::uint32_t>(m_fileInfo->Scan());
    m_maxFileSize = static_cast<std::int32_t>(m_fileInfo->GetMaxFileSize());
    seq::SetImageLibraryThreads(threads);

    const std::string first = WideToUtf8(m_fileInfo->GetFilePath(m_fileInfo->GetFirstNumber()));
    if (m_duration > 0) m_statedLevels = DpxStatedLevelsOf(first);
    // A file whose header does not fit it never reaches the image library.
    const char* problem = seq::FrameFileProblem(first);
    if (problem != nullptr && m_duration > 0) CRV_LOG1(2, "<CSeqReader::Open> <%s: %s>", first.c_str(), problem);
    const std::unique_ptr<seq::ImageFile> input =
        problem == nullptr ? std::make_unique<seq::ImageFile>(first, false) : nullptr;
    if (input && input->IsOpen()) {
      const seq::ImageSpecInfo& spec = input->Spec();
      const bool floating = spec.floatingPoint;
      const bool plainRgb = !spec.lumaChroma;
      // Float planes need both floating samples and plain RGB; a floating luma-chroma file is read
      // into 16-bit planes like an integer one.
      const std::uint32_t b = (floating && plainRgb) ? 4u : 2u;
      // Worked out in 64 bits: 1920 x 1080 at 2 bytes a sample is 4,147,200 bytes before rounding,
      // but large pictures pass the 32-bit range.
      const std::uint64_t plane =
          seq::RoundUp16(std::uint64_t{b} * static_cast<std::uint32_t>(std::max(spec.width, 0)) *
                         static_cast<std::uint32_t>(std::max(spec.height, 0)));
      m_floatingPoint = floating;
      m_plainRgb = plainRgb;
      // Only a depth narrower than the 16-bit plane is noted: a 10-bit file gives 10, while 16-bit
      // files and float planes keep the default of 16.
      if (b == 2 && spec.bitsPerSample > 0 && spec.bitsPerSample < 16)
        m_codeBits = static_cast<std::uint32_t>(spec.bitsPerSample);
      // The sizes are kept in 32-bit fields, so they are stored only when all three planes
      // together fit.
      if (plane * 3 <= UINT32_MAX) {
        m_planeSize = static_cast<std::uint32_t>(plane);
        m_frameSize = static_cast<std::uint32_t>(plane * 3);
      }
    }
    return static_cast<std::int32_t>(m_duration);
  } catch (...) {
    return READ_EXCEPTION;
  }
}

std::int32_t CSeqReader::GetFrame(std::int64_t k, std::uint8_t* destination, std::int32_t capacity,
                                  CSeqReaderBuf* buffer, bool defer) {
  try {
    // A negative capacity becomes 0, which the readers' size checks refuse; cast directly it would
    // look like an enormous destination.
    return ReadFrame(k, destination, capacity > 0 ? static_cast<std::uint64_t>(capacity) : 0, buffer, defer);
  } catch (const std::exception& e) {
    CRV_LOG1(2, "%s: exception %s", "CSeqReader::GetFrame", e.what());
    return READ_EXCEPTION;
  } catch (...) {
    return READ_EXCEPTION;
  }
}

std::int32_t CSeqReader::ReadFrame(std::int64_t k, std::uint8_t* destination, std::uint64_t capacity,
                                   CSeqReaderBuf* buffer, bool defer) {
  // Before Open the duration is 0, so this refuses every k.
  if (k < 0 || k >= static_cast<std::int64_t>(m_duration) || !m_fileInfo) {
    CRV_LOG1(2, "%s: Duration over %ld/%d", "CSeqReader::GetFrame", static_cast<long>(k),
             static_cast<int>(m_duration));
    return READ_INDEX_OVER;
  }
  if (destination == nullptr) return READ_NO_DESTINATION;
  // Clears the mark of the previous frame first. If this frame fails or comes through the image
  // library, the buffer must not still claim packed data to decode.
  if (buffer != nullptr) buffer->SetFileContent(CSeqFrameDecoder::FORMAT_NONE, 0);

  // k counts from 0 while files carry their own numbers: in a sequence that starts at 1001, k = 5
  // is file 1006.
  const std::string path = WideToUtf8(m_fileInfo->GetFilePath(m_fileInfo->GetFirstNumber() + k));
  // The buffer keeps the packed frame only when its plane area is the
  // destination, so that a later Decode fills the planes the caller sees.
  CSeqReaderBuf* packInto = (buffer != nullptr && buffer->GetDataArea() == destination) ? buffer : nullptr;

  SeqFrameShape shape;
  bool direct = false;
  // The sample type learned from the first frame holds for the image library path; a successful
  // direct read overrides it below, as EXR always gives float planes and DPX 16-bit ones.
  bool floatPlanes = m_floatingPoint && m_plainRgb;
  const std::wstring& ext = m_fileInfo->GetExtension();
  const bool isExr = EqualsNoCase(ext, L".EXR");
  const bool isDpx = EqualsNoCase(ext, L".DPX");
  if (isExr || isDpx) {
    if (isExr) {
      // The readers live for a single call, but m_scratch outlasts them, so its block serves the
      // next frame as well.
      direct = ExrReader(path, m_threads, &m_scratch).Read(destination, capacity, packInto, shape);
    } else {
      direct = DpxReader(path, m_threads, &m_scratch).Read(destination, capacity, packInto, shape);
    }
    if (direct) {
      floatPlanes = isExr;
    } else {
      CRV_LOG2(3, "failed to read : %s", path.c_str());
    }
  }

  bool read = direct;
  if (!direct) {
    CRV_LOG2(3, "%s: read using oiio %d:%s", "CSeqReader::GetFrame", static_cast<int>(k), path.c_str());
    const char* problem = seq::FrameFileProblem(path);
    if (problem != nullptr) CRV_LOG1(2, "<CSeqReader::GetFrame> <%s: %s>", path.c_str(), problem);
    const std::unique_ptr<seq::ImageFile> input =
        problem == nullptr ? std::make_unique<seq::ImageFile>(path, false) : nullptr;
    if (input && input->IsOpen()) {
      const seq::ImageSpecInfo& spec = input->Spec();
      const std::uint32_t width = static_cast<std::uint32_t>(std::max(spec.width, 0));
      const std::uint32_t height = static_cast<std::uint32_t>(std::max(spec.height, 0));
      std::uint32_t bits = static_cast<std::uint32_t>(std::max(spec.bitsPerSample, 0));
      // A 16-bit plane cannot hold more than 16 bits of a sample. With 12 the depth stays 12 and
      // the samples are rescaled below; with 32 it becomes 16 and RescalePlane leaves them alone.
      if (!floatPlanes) bits = std::min(bits, 16u);
      shape = SeqFrameShape{width, height, bits};
      const std::uint64_t plane = CSeqFrameDecoder::PlaneStride(width, height, floatPlanes ? 4 : 2);
      // A frame larger than the destination (say, larger than the first
      // frame the destination was sized for) is refused, not written past it.
      if (width > 0 && height > 0 && spec.channels > 0 && plane * 3 <= capacity) {
        read = true;
        for (int c = 0; c < 3 && read; ++c) {
          // A file with one or two channels has its first channel repeated in all three planes,
          // which shows as grey.
          const int channel = spec.channels < 3 ? 0 : c;
          read = input->ReadChannel(channel, floatPlanes, destination + c * plane);
          // Covers the picture's samples only, not any padding up to the plane's stride.
          if (read && !floatPlanes) RescalePlane(destination + c * plane, std::uint64_t{width} * height, bits);
        }
      }
    }
  }

  if (buffer != nullptr) {
    // Done after a failed read too, with whatever size was learned, and before the Decode below,
    // which fills these planes.
    buffer->SetPlanes(destination, shape.width, shape.height, shape.sourceBits, floatPlanes);
    // Packed bytes are waiting only after a direct read into packInto. Without `defer` they are
    // unpacked now; with it READ_OK means that the planes are not filled until the caller runs
    // Decode.
    if (direct && packInto != nullptr && !defer && !buffer->Decode()) read = false;
  }
  m_lastWidth = shape.width;
  m_lastHeight = shape.height;
  if (!read) {
    CRV_LOG1(2, "%s: no reader could read frame %d:%s", "CSeqReader::GetFrame", static_cast<int>(k), path.c_str());
    m_lastFailure = path + ": " + UnreadFrameReason(path, capacity, floatPlanes);
    return READ_UNREADABLE;
  }
  return READ_OK;
}
