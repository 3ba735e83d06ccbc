/*
 * Turns the three sample planes of a frame into an RGB TIFF with one strip per line, in one of two
 * ways. Process runs the checks, takes a FrameWindow over the buffers and hands it with a
 * temporary path to WriteOwn when compression is 0, otherwise to WriteLibtiff; Publish then gives
 * the finished file its name. Both writers fill a line buffer through InterleaveLine and take the
 * white point and primaries from ChromaticityOf. Open has to run first, since it sets the size,
 * depth, compression and name that Process reads. WriteOwn and OwnFileFits count the same bytes
 * and have to change together.
 */
#include "writers/FormatTIF.h"

#include <fendrel/Log.h>
#include "writers/ByteOrder.h"
#include "writers/FrameFile.h"
#include "writers/FrameWindow.h"
#include "writers/OutputFile.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

struct Rational {
  std::uint32_t numerator;
  std::uint32_t denominator;
  float Value() const { return static_cast<float>(numerator) / static_cast<float>(denominator); }
};

struct Chromaticity {
  Rational white[2];
  bool hasPrimaries;
  Rational primaries[6];
};

// Each pair is x then y as fractions, so 3127/10000 stands for 0.3127. A null colour counts as
// code 0 and, like a code without a case, gets kOther.
const Chromaticity& ChromaticityOf(const ColorParam* colour) {
  static const Chromaticity kRec709 = {{{3127, 10000}, {3290, 10000}},
                                       true,
                                       {{6400, 10000}, {3300, 10000}, {3000, 10000}, {6000, 10000}, {1500, 10000},
                                        {600, 10000}}};
  static const Chromaticity kRec2020 = {{{3127, 10000}, {3290, 10000}},
                                        true,
                                        {{7080, 10000}, {2920, 10000}, {1700, 10000}, {7970, 10000}, {1310, 10000},
                                         {460, 10000}}};
  // Here and in kOther the primaries stay 0/0 and must not be written, so both writers ask
  // HasPrimaries first.
  static const Chromaticity kAces = {{{32168, 100000}, {33767, 100000}}, false, {}};
  static const Chromaticity kOther = {{{3127, 10000}, {3290, 10000}}, false, {}};
  const int code = colour != nullptr ? colour->ict_color : 0;
  switch (code) {
    case 7:
      return kRec709;
    case 8:
      return kRec2020;
    case 4:
      return kAces;
    default:
      return kOther;
  }
}

// One window line as interleaved RGB samples: 16-bit little-endian or the
// floats' bytes unchanged.
void InterleaveLine(const FrameWindow& w, std::size_t y, std::uint32_t width, std::uint32_t sampleBytes,
                    std::uint8_t* out) {
  const std::uint8_t* planes[3] = {w.Line(0, y, sampleBytes), w.Line(1, y, sampleBytes), w.Line(2, y, sampleBytes)};
  if (sampleBytes == 4) {
    // A pixel takes 12 bytes, 4 per channel: at x = 2 the sample of channel 1 lands at 24 + 4 =
    // 28.
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) std::memcpy(out + 12 * x + 4 * c, planes[c] + 4 * x, 4);
    }
  } else {
    // A pixel takes 6 bytes here, so the same sample lands at 12 + 2 = 14.
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) PutLE16(out + 6 * x + 2 * c, LoadU16(planes[c] + 2 * x));
    }
  }
}

// libtiff's messages about one file go to the engine log; an error marks the
// frame failed.
int TiffError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  // userData is the address of the failed flag in WriteLibtiff. A message longer than 1023
  // characters is cut.
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  CRV_LOG(1, "<CFormatTIF::Process> <%s: %s>", module != nullptr ? module : "libtiff", text);
  *static_cast<bool*>(userData) = true;
  // A nonzero return tells libtiff that the message is dealt with, so its global handler is not
  // called too.
  return 1;
}

// A warning is logged but does not change the frame's result, so it is registered without user
// data.
int TiffWarning(TIFF*, void*, const char* module, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  CRV_LOG(2, "<CFormatTIF::Process> <%s: %s>", module != nullptr ? module : "libtiff", text);
  return 1;
}

struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

}  // namespace

std::unique_ptr<IFormat> CreateFormatTIF() { return std::unique_ptr<IFormat>(new (std::nothrow) CFormatTIF()); }

// The pointer form of any_cast gives null for another type instead of throwing. The settings are
// copied before the target is checked, so they change even when the call then fails.
RESULT CFormatTIF::Open(const boost::any* param, const WRITER_TARGET* target) {
  if (param != nullptr) {
    if (const auto* p = boost::any_cast<corvel::ParamTIF>(param)) {
      width = p->width;
      height = p->height;
      bit_depth = p->bit_depth;
      compression = p->compression;
    }
  }
  if (target == nullptr) return rc::INVALID_ARG;
  return ParseName(*target);
}

// These codes must match the cases of ChromaticityOf that fill in primaries; a code added only
// here would write 0/0 fractions.
bool CFormatTIF::HasPrimaries(const ColorParam* colour) {
  return colour != nullptr && (colour->ict_color == 7 || colour->ict_color == 8);
}

std::uint16_t CFormatTIF::CompressionTag(std::uint32_t value) {
  switch (value) {
    case corvel::TIFF_LZW:
      return COMPRESSION_LZW;  // 5
    case corvel::TIFF_PACKBIT:
      return COMPRESSION_PACKBITS;  // 32773
    case corvel::TIFF_DEFLATE:
      return COMPRESSION_DEFLATE;  // 32946
    case corvel::TIFF_ADOBE_DEFLATE:
      return COMPRESSION_ADOBE_DEFLATE;  // 8
    // Process picks the writer on the value 0 alone, so another setting without a case still goes
    // through libtiff and gives an uncompressed file.
    default:
      return COMPRESSION_NONE;
  }
}

// Compression is not looked at, so a compressed job gets the uncompressed figure. 1920x1080 at 16
// bits without primaries gives 12,441,600 + 8,640 + 202 = 12,450,442.
RESULT CFormatTIF::GetFrameSize(std::uint64_t* bytes) {
  if (bytes == nullptr) return static_cast<RESULT>(0xFFFFFFFFu);
  *bytes = 3 * std::uint64_t{width} * height * (Bits() >> 3) + 8 * std::uint64_t{height} +
           (HasPrimaries(Colour()) ? 262 : 202);
  return rc::OK;
}

RESULT CFormatTIF::GetVideoFormat(VideoFrameFormat* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  format->width = width;
  format->height = height;
  // The depth is reported unchecked; one other than 16 or 32 is refused in Process.
  format->bits = Bits();
  format->sampleKind = Bits() == 32 ? 1 : 0;
  format->chromaLayout = 1;
  format->colorModel = 0;
  format->writerFlag = 0;
  return rc::OK;
}

RESULT CFormatTIF::Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) {
  const std::wstring path = FrameFileName(frame);
  if (path.empty()) return rc::OUTPUT_OPEN;
  if (const RESULT guard = CheckExisting(path); guard != rc::OK) return guard;
  if (Bits() != 16 && Bits() != 32) return rc::INVALID_ARG;
  // The 4 GiB limit is tested only for files that WriteOwn will make.
  if (compression == 0 && !OwnFileFits()) return rc::INVALID_ARG;
  FrameWindow window;
  if (const RESULT taken = TakeFrameWindow(buffers, width, height, Bits() / 8, &window); taken != rc::OK) return taken;

  // From here on, an early return lets the destructor of frameFile remove the temporary file, so a
  // failed write leaves no partial frame.
  CFrameFile frameFile(path);
  const RESULT written =
      compression == 0 ? WriteOwn(frameFile.TempPath(), window) : WriteLibtiff(frameFile.TempPath(), window);
  if (written != rc::OK) return written;
  // The name may have been taken since CheckExisting ran, so Publish has to be told whether it may
  // replace a file.
  return frameFile.Publish(Overwrites());
}

bool CFormatTIF::OwnFileFits() const {
  // Every offset of the file is 32-bit: the pixels, the strip tables and the
  // IFD with its value area must end below 4 GiB.
  const std::uint64_t dataBytes = std::uint64_t{width} * (Bits() / 8) * 3 * height;
  // 198 is the fixed part: 8 for the header, 2 + 13 x 12 + 4 for the IFD, 6 for the bit depths, 16
  // for the white point and 6 for the sample formats. Primaries add a 12-byte entry and 48 bytes
  // of values, which makes 258.
  const std::uint64_t fileBytes = dataBytes + 8 * std::uint64_t{height} + (HasPrimaries(Colour()) ? 258 : 198);
  return fileBytes <= 0xFFFFFFFFu;
}

RESULT CFormatTIF::WriteOwn(const std::filesystem::path& file, const FrameWindow& window) const {
  const std::uint32_t sampleBytes = Bits() / 8;
  const std::uint64_t lineBytes = std::uint64_t{width} * sampleBytes * 3;
  const std::uint64_t dataBytes = lineBytes * height;
  const std::uint32_t p = HasPrimaries(Colour()) ? 1 : 0;
  // Tested here too, because the narrowing casts and the 32-bit offsets below would wrap for a
  // larger file.
  if (!OwnFileFits()) return rc::INVALID_ARG;
  const auto d = static_cast<std::uint32_t>(dataBytes);
  const auto r = static_cast<std::uint32_t>(lineBytes);

  COutputFile out(OutputFailureSink());
  if (!out.Create(file, true)) return rc::OUTPUT_OPEN;
  std::uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  // The IFD follows the header and the pixels: 1920x1080 at 16 bits has d = 12,441,600, so it
  // starts at 12,441,608.
  PutLE32(header + 4, d + 8);
  out.Write(header, sizeof header);

  std::vector<std::uint8_t> line(r);
  for (std::size_t y = 0; y < height && !out.Failed(); ++y) {
    InterleaveLine(window, y, width, sampleBytes, line.data());
    out.Write(line.data(), line.size());
  }

  // The IFD, then its value area.
  const std::uint32_t entries = 13 + p;
  // The value area starts after the 8-byte header, the pixels, the 2-byte entry count, 13 entries
  // of 12 bytes and the 4-byte link: 8 + 2 + 156 + 4 = 170. A new entry changes this sum, the
  // entry count and OwnFileFits.
  const std::uint32_t v = d + 170 + 12 * p;
  const std::uint32_t stripOffsets = v + 6;
  const std::uint32_t stripCounts = v + 6 + 4 * height;
  const std::uint32_t whitePoint = v + 6 + 8 * height;
  const std::uint32_t primaries = v + 22 + 8 * height;
  const std::uint32_t sampleFormat = v + 22 + 8 * height + 48 * p;
  std::string ifd;
  AppendLE16(ifd, static_cast<std::uint16_t>(entries));
  // A single SHORT goes out as a 32-bit little-endian value, which puts it in the first two bytes
  // of the field, where TIFF wants it: 1920 becomes 80 07 00 00.
  const auto entry = [&ifd](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    AppendLE16(ifd, tag);
    AppendLE16(ifd, type);
    AppendLE32(ifd, count);
    AppendLE32(ifd, value);
  };
  constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;
  // TIFF requires the entries in ascending tag order, so a new one has to go in at its place.
  entry(256, kShort, 1, width);
  entry(257, kShort, 1, height);
  entry(258, kShort, 3, v);
  entry(259, kShort, 1, 1);
  entry(262, kShort, 1, 2);
  // A single LONG fits the entry itself, where readers look for it.
  entry(273, kLong, height, height == 1 ? 8 : stripOffsets);
  entry(274, kShort, 1, 1);
  entry(277, kShort, 1, 3);
  entry(278, kShort, 1, 1);
  entry(279, kLong, height, height == 1 ? r : stripCounts);
  entry(284, kShort, 1, 1);
  entry(318, kRational, 2, whitePoint);
  if (p != 0) entry(319, kRational, 6, primaries);
  entry(339, kShort, 3, sampleFormat);
  // A zero link ends the chain of IFDs: the file holds one image.
  AppendLE32(ifd, 0);

  // The appends from here on must keep the order and sizes of the offsets worked out from v.
  for (int i = 0; i < 3; ++i) AppendLE16(ifd, static_cast<std::uint16_t>(Bits()));
  // Both tables are written even for a single line, whose entries hold the values themselves, so
  // that the later offsets stay right.
  for (std::uint32_t i = 0; i < height; ++i) AppendLE32(ifd, 8 + i * r);
  for (std::uint32_t i = 0; i < height; ++i) AppendLE32(ifd, r);
  const Chromaticity& chroma = ChromaticityOf(Colour());
  for (const Rational& q : chroma.white) {
    AppendLE32(ifd, q.numerator);
    AppendLE32(ifd, q.denominator);
  }
  if (p != 0) {
    for (const Rational& q : chroma.primaries) {
      AppendLE32(ifd, q.numerator);
      AppendLE32(ifd, q.denominator);
    }
  }
  for (int i = 0; i < 3; ++i) AppendLE16(ifd, Bits() == 32 ? 3 : 1);
  out.Write(ifd.data(), ifd.size());
  return out.Close() ? rc::OK : rc::WRITE_FAILED;
}

RESULT CFormatTIF::WriteLibtiff(const std::filesystem::path& file, const FrameWindow& window) const {
  bool failed = false;
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return rc::OUTPUT_OPEN;
  // The handler keeps the address of failed, which therefore has to live until after TIFFClose.
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffError, &failed);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffWarning, nullptr);

  // The temporary file is made here, new; libtiff writes through it and
  // closes it.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return rc::OUTPUT_OPEN;
  TIFF* tif = TIFFFdOpenExt(fd, file.c_str(), "w", options.get());
  // When the open fails libtiff has not taken over the descriptor, so it is closed here; Process's
  // CFrameFile removes the empty file.
  if (tif == nullptr) {
    ::close(fd);
    return rc::OUTPUT_OPEN;
  }

  const std::uint32_t bits = Bits();
  const std::uint32_t sampleBytes = bits / 8;
  const Chromaticity& chroma = ChromaticityOf(Colour());
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{width});
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{height});
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, CompressionTag(compression));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{3});
  // One row per strip makes the strip number equal to the line number, which the write loop below
  // relies on.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{1});
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  float white[2] = {chroma.white[0].Value(), chroma.white[1].Value()};
  TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
  if (HasPrimaries(Colour())) {
    float primaries[6];
    for (int i = 0; i < 6; ++i) primaries[i] = chroma.primaries[i].Value();
    TIFFSetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
  }
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);

  const std::size_t lineBytes = std::size_t{width} * sampleBytes * 3;
  std::vector<std::uint8_t> line(lineBytes);
  for (std::uint32_t y = 0; y < height && !failed; ++y) {
    InterleaveLine(window, y, width, sampleBytes, line.data());
    if (TIFFWriteEncodedStrip(tif, y, line.data(), static_cast<tmsize_t>(lineBytes)) < 0) failed = true;
  }
  // TIFFClose returns no result, so the flush comes first to bring out a failure to write the
  // remaining data or the directory.
  if (!failed && TIFFFlush(tif) == 0) failed = true;
  // This also closes the descriptor. An error reported while closing still counts, because failed
  // is read afterwards.
  TIFFClose(tif);
  return failed ? rc::WRITE_FAILED : rc::OK;
}
