// The TIFF writer: the own little-endian writer's IFD and sizes, the libtiff
// path with every compression, what tiffinfo, tiffdump, OpenImageIO and
// idiff make of the files, and frames refused without a file.
#include "Tools.h"
#include "WriterTestSupport.h"
#include "writers/FormatTIF.h"

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <limits>
#include <map>

using corvel::RESULT;
namespace rc = corvel::rc;
using namespace writertest;

namespace {

// Leaving out the compression selects setting 0, the own writer. The other settings used in these
// tests, 7 included, go through libtiff.
corvel::ParamTIF Tif(std::uint16_t width, std::uint16_t height, std::uint32_t bits, std::uint32_t compression = 0) {
  corvel::ParamTIF p;
  p.width = width;
  p.height = height;
  p.bit_depth = bits;
  p.compression = compression;
  return p;
}

// Bundles a writer that is already opened and initialised with the job it was set up from and the
// folder it writes to. A test can change job.property afterwards, but must call Initialize again
// to hand the change over, as KeptUnlessOverwriting does. The job is declared before the writer
// and is therefore destroyed after it.
struct TifJob {
  Job job;
  CFormatTIF writer;
  fs::path dir;
  TifJob(const fs::path& folder, const corvel::ParamTIF& p, int ictColor = 0) : dir(folder) {
    // The colour has to be in the property before OpenAndInitialize receives the job, since the
    // white point and primaries tests depend on it.
    job.property.colour.ict_color = ictColor;
    OpenAndInitialize(writer, boost::any(p), W(dir / "T_%04d.tif"), 0, job);
  }
  // Builds the expected path independently of the writer, following the same T_%04d.tif pattern:
  // frame 0 gives T_0000.tif. The longest 64-bit number has 20 digits, so the name needs at most
  // 27 bytes with its terminator and fits the buffer.
  fs::path File(std::uint64_t frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "T_%04llu.tif", static_cast<unsigned long long>(frame));
    return dir / name;
  }
};

// One directory entry without its tag. The value is the raw 32-bit field: the datum itself when it
// fits into four bytes, otherwise a file offset. A single SHORT fills just the low half, so
// comparing the whole field also checks that the upper half is zero.
struct IfdEntry {
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;
};

// The entries of the first IFD of a little-endian TIFF, by tag.
std::map<std::uint16_t, IfdEntry> ReadIfd(const std::string& b, std::uint32_t* ifdOffset) {
  // A tag written twice would collapse into one map entry, so the tests' checks on the number of
  // entries also catch duplicates.
  std::map<std::uint16_t, IfdEntry> entries;
  *ifdOffset = LE32(b, 4);
  // The directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next directory.
  // With 14 entries that makes 2 + 168 + 4 = 174 bytes.
  const std::uint16_t n = LE16(b, *ifdOffset);
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::size_t at = *ifdOffset + 2 + 12u * i;
    // Within an entry the tag is at byte 0, the type at 2, the count at 4 and the value or offset
    // at 8.
    entries[LE16(b, at)] = IfdEntry{LE16(b, at + 2), LE32(b, at + 4), LE32(b, at + 8)};
  }
  // A link of zero ends the chain, so the file holds a single picture. The check is not fatal, and
  // the entries are still returned for the caller's own checks.
  EXPECT_EQ(LE32(b, *ifdOffset + 2 + 12u * n), 0u) << "next IFD";
  return entries;
}

// The picture as OpenImageIO reads it, as 16-bit or float samples.
template <class T>
std::vector<T> ReadPixels(const fs::path& file, OIIO::TypeDesc type, int* width, int* height) {
  // A file that cannot be opened gives an empty vector and leaves width and height untouched.
  // Callers therefore assert the vector's size before they index it.
  auto in = OIIO::ImageInput::open(file.string());
  if (!in) return {};
  const OIIO::ImageSpec& spec = in->spec();
  *width = spec.width;
  *height = spec.height;
  // The samples are interleaved, so sample c of pixel (x, y) is at (y * width + x) * channels + c.
  std::vector<T> pixels(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
  if (!in->read_image(0, 0, 0, spec.nchannels, type, pixels.data())) return {};
  return pixels;
}

}  // namespace

// Pins the complete layout of an own file: 8 header bytes, the pixels, the directory, then the
// value area. Colour 7 adds primaries, which makes 14 entries instead of 13.
TEST(TiffOwnWriter, SixteenBitsRec709FullHd) {
  testsupport::TempDir dir;
  TifJob j(dir.path(), Tif(1920, 1080, 16), 7);
  auto pic = Picture(1920, 1080, Samples::U16);
  ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
  const std::string b = testsupport::ReadFile(j.File(0));
  const std::uint32_t d = 1920 * 1080 * 6;
  // 8640 is two LONG tables of 1080 strips. 258 is the header (8), the directory (174), bits per
  // sample (6), the white point (16), the primaries (48) and the sample format (6).
  EXPECT_EQ(b.size(), d + 8640u + 258);
  std::uint64_t reported = 0;
  ASSERT_EQ(j.writer.GetFrameSize(&reported), rc::OK);
  // The reported size is four bytes larger than the file on disk; both numbers are pinned
  // separately.
  EXPECT_EQ(reported, d + 8640u + 262);
  EXPECT_EQ(b.substr(0, 4), std::string("II\x2A\0", 4));
  std::uint32_t ifd = 0;
  const auto e = ReadIfd(b, &ifd);
  EXPECT_EQ(ifd, d + 8);
  ASSERT_EQ(e.size(), 14u);
  // The value area starts after the 8-byte header, the pixels and the directory: 8 + d + 174 = d +
  // 182.
  const std::uint32_t v = d + 170 + 12;
  struct Want {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  // Types 3, 4 and 5 are SHORT, LONG and RATIONAL. The offsets advance by the size of the
  // preceding value: 6 bytes of bit depths, 4 * 1080 for each strip table, 16 for the white point
  // and 48 for the primaries. One row per strip gives 1080 strips.
  for (const Want& w : {Want{256, 3, 1, 1920}, Want{257, 3, 1, 1080}, Want{258, 3, 3, v}, Want{259, 3, 1, 1},
                        Want{262, 3, 1, 2}, Want{273, 4, 1080, v + 6}, Want{274, 3, 1, 1}, Want{277, 3, 1, 3},
                        Want{278, 3, 1, 1}, Want{279, 4, 1080, v + 6 + 4 * 1080}, Want{284, 3, 1, 1},
                        Want{318, 5, 2, v + 6 + 8 * 1080}, Want{319, 5, 6, v + 22 + 8 * 1080},
                        Want{339, 3, 3, v + 22 + 8 * 1080 + 48}}) {
    SCOPED_TRACE(w.tag);
    // Must be fatal, because at() throws for a tag that is not there.
    ASSERT_EQ(e.count(w.tag), 1u);
    EXPECT_EQ(e.at(w.tag).type, w.type);
    EXPECT_EQ(e.at(w.tag).count, w.count);
    EXPECT_EQ(e.at(w.tag).value, w.value);
  }
  // The value area.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LE16(b, v + 2 * i), 16u);
  EXPECT_EQ(LE32(b, v + 6), 8u);
  // The last strip starts at 8 + 1079 * 11520 = 12430088. Adding its 11520 bytes gives d + 8,
  // exactly where the directory begins.
  EXPECT_EQ(LE32(b, v + 6 + 4 * 1079), 8u + 1079 * 1920 * 6);
  EXPECT_EQ(LE32(b, v + 6 + 4 * 1080), 1920u * 6);
  // The white point is two rationals, x = 3127/10000 and y = 3290/10000. The primaries follow 16
  // bytes later as six rationals of 8 bytes, and the sample format comes after those at wp + 64.
  const std::uint32_t wp = v + 6 + 8 * 1080;
  EXPECT_EQ(LE32(b, wp), 3127u);
  EXPECT_EQ(LE32(b, wp + 4), 10000u);
  EXPECT_EQ(LE32(b, wp + 8), 3290u);
  const std::uint32_t primaries[6] = {6400, 3300, 3000, 6000, 1500, 600};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(LE32(b, wp + 16 + 8 * i), primaries[i]);
    EXPECT_EQ(LE32(b, wp + 20 + 8 * i), 10000u);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LE16(b, wp + 64 + 2 * i), 1u);
  // Pixels: R, G, B little-endian from offset 8.
  EXPECT_EQ(LE16(b, 8), Sample16(0, 0, 0));
  EXPECT_EQ(LE16(b, 10), Sample16(1, 0, 0));
  // Row 5, column 7, blue: 5 rows of 11520 bytes, 7 pixels of 6 bytes and 4 bytes past red and
  // green give offset 8 + 57600 + 42 + 4 = 57654. Unequal coordinates would expose swapped axes.
  EXPECT_EQ(LE16(b, 8 + 1920 * 6 * 5 + 6 * 7 + 4), Sample16(2, 7, 5));
}

// Shows which colour settings bring primaries along. Settings 0, 4 and 5 write a white point
// alone, while 8 adds tag 319.
TEST(TiffOwnWriter, WhitePointsAndPrimariesByColour) {
  struct Case {
    int ictColor;
    std::size_t entries;
    // Numerator and denominator of x, then of y, in file order.
    std::uint32_t white[4];
    std::uint32_t firstPrimary;  // numerator of Rx, 0 without primaries
  };
  for (const Case& c : {Case{0, 13, {3127, 10000, 3290, 10000}, 0}, Case{4, 13, {32168, 100000, 33767, 100000}, 0},
                        Case{5, 13, {3127, 10000, 3290, 10000}, 0}, Case{8, 14, {3127, 10000, 3290, 10000}, 7080}}) {
    SCOPED_TRACE(c.ictColor);
    testsupport::TempDir dir;
    TifJob j(dir.path(), Tif(16, 8, 16), c.ictColor);
    auto pic = Picture(16, 8, Samples::U16);
    ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
    const std::string b = testsupport::ReadFile(j.File(0));
    const std::uint32_t d = 16 * 8 * 6;
    const std::uint32_t p = c.firstPrimary != 0 ? 1 : 0;
    // Primaries cost 60 bytes: 12 for the directory entry and 48 for six rationals. For this 16 by
    // 8 picture d is 768 and the strip tables take 64, so the file is 1030 bytes without primaries
    // and 1090 with them.
    EXPECT_EQ(b.size(), d + 8 * 8 + 198 + 60 * p);
    std::uint64_t reported = 0;
    ASSERT_EQ(j.writer.GetFrameSize(&reported), rc::OK);
    // As with the full HD frame, the reported size is four above the file's length, with or
    // without primaries.
    EXPECT_EQ(reported, d + 8u * 8 + (p != 0 ? 262 : 202));
    std::uint32_t ifd = 0;
    const auto e = ReadIfd(b, &ifd);
    EXPECT_EQ(e.size(), c.entries);
    const std::uint32_t wp = e.at(318).value;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LE32(b, wp + 4 * i), c.white[i]);
    EXPECT_EQ(e.count(319), p);
    if (p != 0) {
      EXPECT_EQ(LE32(b, e.at(319).value), c.firstPrimary);
    }
  }
}

// Float samples must be interleaved without any arithmetic on them.
TEST(TiffOwnWriter, FloatsByteForByte) {
  testsupport::TempDir dir;
  TifJob j(dir.path(), Tif(8, 4, 32));
  VideoFrameFormat f;
  ASSERT_EQ(j.writer.GetVideoFormat(&f), rc::OK);
  // The fourth field is 1 here and 0 for the 16-bit defaults in DefaultsAndTheVideoFormat.
  EXPECT_EQ(f, (VideoFrameFormat{8, 4, 32, 1, 1, 0, 0, 0.0f}));
  auto pic = Picture(8, 4, Samples::Float);
  // Values a conversion would change: a negative zero, a denormal, a NaN.
  const float odd[3] = {-0.0f, 1e-40f, std::numeric_limits<float>::quiet_NaN()};
  // Replaces the first three samples of plane 0, which are the red values of the first three
  // pixels.
  std::memcpy(pic->GetPlane(0), odd, sizeof odd);
  ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
  const std::string b = testsupport::ReadFile(j.File(0));
  // Bytes are compared because float equality would fail on the NaN and would accept a lost sign
  // on the zero. A file pixel has 12 bytes, while each source plane has 4 bytes per pixel with no
  // padding between rows.
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 8; ++x)
      for (std::uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(0, std::memcmp(b.data() + 8 + (y * 8 + x) * 12 + 4 * p, pic->GetPlane(p) + (y * 8 + x) * 4, 4))
            << x << "," << y << "," << p;
  std::uint32_t ifd = 0;
  const auto e = ReadIfd(b, &ifd);
  const std::uint32_t sf = e.at(339).value;
  // Sample format 3 is IEEE floating point; the 16-bit files carry 1, unsigned integer.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LE16(b, sf + 2 * i), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LE16(b, e.at(258).value + 2 * i), 32u);
}

TEST(TiffOwnWriter, OneLinePictureKeepsItsStripInTheEntry) {
  // A single LONG sits in the entry itself, where readers look for it.
  testsupport::TempDir dir;
  TifJob j(dir.path(), Tif(16, 1, 16));
  auto pic = Picture(16, 1, Samples::U16);
  ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
  const std::string b = testsupport::ReadFile(j.File(0));
  std::uint32_t ifd = 0;
  const auto e = ReadIfd(b, &ifd);
  // With one strip, value is the strip's offset and byte count directly, not the position of a
  // table.
  EXPECT_EQ(e.at(273).value, 8u);
  EXPECT_EQ(e.at(279).value, 16u * 6);
  // The length still follows the general formula: 8 is 8 * height for two one-entry tables,
  // although the entries carry the values themselves.
  EXPECT_EQ(b.size(), 16u * 6 + 8 + 198);
  int w = 0, h = 0;
  const auto pixels = ReadPixels<std::uint16_t>(j.File(0), OIIO::TypeDesc::UINT16, &w, &h);
  ASSERT_EQ(pixels.size(), 16u * 3);
  for (std::uint32_t x = 0; x < 16; ++x) EXPECT_EQ(pixels[3 * x + 2], Sample16(2, x, 0)) << x;
}

// Settings 0 and 7 share tag 1, uncompressed, but take different paths. Settings 3 and 4 are both
// deflate, under the older tag 32946 and the Adobe tag 8.
TEST(TiffCompression, TagsOfTheSettings) {
  EXPECT_EQ(CFormatTIF::CompressionTag(0), 1);
  EXPECT_EQ(CFormatTIF::CompressionTag(1), 5);
  EXPECT_EQ(CFormatTIF::CompressionTag(2), 32773);
  EXPECT_EQ(CFormatTIF::CompressionTag(3), 32946);
  EXPECT_EQ(CFormatTIF::CompressionTag(4), 8);
  EXPECT_EQ(CFormatTIF::CompressionTag(7), 1);
}

// Compares in two steps: the own file is checked against the sample generator, then idiff checks
// each libtiff file against the own file. One source picture feeds all six writers.
TEST(TiffReaders, EveryCompressionReadsTheSamePixels) {
  QM_REQUIRE_TOOL("idiff");
  QM_REQUIRE_TOOL("tiffinfo");
  QM_REQUIRE_TOOL("tiffdump");
  for (const std::uint32_t bits : {16u, 32u}) {
    SCOPED_TRACE(bits);
    testsupport::TempDir dir;
    auto pic = Picture(48, 20, bits == 32 ? Samples::Float : Samples::U16);
    std::map<std::uint32_t, fs::path> files;
    for (const std::uint32_t compression : {0u, 1u, 2u, 3u, 4u, 7u}) {
      // Each setting gets its own folder because the file name is the same for all; the listing
      // then also shows that nothing else was left beside the file.
      const fs::path sub = dir / std::to_string(compression);
      fs::create_directory(sub);
      TifJob j(sub, Tif(48, 20, bits, compression), 8);
      ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK) << compression;
      files[compression] = j.File(0);
      EXPECT_EQ(Listing(sub), std::set<std::string>{"T_0000.tif"});
    }
    // The own file holds the buffer's samples.
    int w = 0, h = 0;
    if (bits == 16) {
      const auto pixels = ReadPixels<std::uint16_t>(files[0], OIIO::TypeDesc::UINT16, &w, &h);
      ASSERT_EQ(pixels.size(), 48u * 20 * 3);
      for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 48; ++x)
          for (int p = 0; p < 3; ++p) ASSERT_EQ(pixels[(y * 48 + x) * 3 + p], Sample16(p, x, y));
    } else {
      const auto pixels = ReadPixels<float>(files[0], OIIO::TypeDesc::FLOAT, &w, &h);
      ASSERT_EQ(pixels.size(), 48u * 20 * 3);
      for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 48; ++x)
          for (int p = 0; p < 3; ++p) ASSERT_EQ(pixels[(y * 48 + x) * 3 + p], SampleFloat(p, x, y));
    }
    // Every libtiff file reads identically.
    for (const std::uint32_t compression : {1u, 2u, 3u, 4u, 7u}) {
      SCOPED_TRACE(compression);
      // The -a switch makes idiff compare all subimages, and exit status 0 means a match. The
      // quotes keep paths with spaces in one piece.
      const auto [status, out] =
          testsupport::Run("idiff -a '" + files[0].string() + "' '" + files[compression].string() + "'");
      EXPECT_EQ(status, 0) << out;
    }
    // The tags as libtiff's own tools list them.
    const std::map<std::uint32_t, std::string> scheme = {
        {0, "None"}, {1, "LZW"}, {2, "PackBits"}, {3, "Deflate"}, {4, "AdobeDeflate"}, {7, "None"}};
    for (const auto& [compression, file] : files) {
      SCOPED_TRACE(compression);
      const auto [status, info] = testsupport::Run("tiffinfo '" + file.string() + "'");
      ASSERT_EQ(status, 0);
      EXPECT_NE(info.find("Image Width: 48 Image Length: 20"), std::string::npos) << info;
      EXPECT_NE(info.find("Bits/Sample: " + std::to_string(bits)), std::string::npos) << info;
      EXPECT_NE(info.find(bits == 32 ? "Sample Format: IEEE floating point" : "Sample Format: unsigned integer"),
                std::string::npos)
          << info;
      // The label is part of the search text, so "Deflate" for setting 3 cannot match
      // "AdobeDeflate" of setting 4.
      EXPECT_NE(info.find("Compression Scheme: " + scheme.at(compression)), std::string::npos) << info;
      EXPECT_NE(info.find("Photometric Interpretation: RGB color"), std::string::npos) << info;
      EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
      EXPECT_NE(info.find("Rows/Strip: 1"), std::string::npos) << info;
      EXPECT_NE(info.find("Planar Configuration: single image plane"), std::string::npos) << info;
      EXPECT_NE(info.find("White Point: 0.3127-0.329"), std::string::npos) << info;
      EXPECT_NE(info.find("PrimaryChromaticities: 0.708000,0.292000,0.170000,0.797000,0.131000,0.046000"), std::string::npos) << info;
      const auto [dumpStatus, dump] = testsupport::Run("tiffdump '" + file.string() + "'");
      ASSERT_EQ(dumpStatus, 0);
      // These are the same 14 tags the own writer puts out when primaries are present, now
      // required from both paths.
      for (const char* tag : {"ImageWidth (256)", "ImageLength (257)", "BitsPerSample (258)", "Compression (259)",
                              "Photometric (262)", "StripOffsets (273)", "Orientation (274)", "SamplesPerPixel (277)",
                              "RowsPerStrip (278)", "StripByteCounts (279)", "PlanarConfig (284)", "Whitepoint (318)",
                              "PrimaryChromaticities (319)", "SampleFormat (339)"})
        EXPECT_NE(dump.find(tag), std::string::npos) << tag << "\n" << dump;
    }
  }
}

// A refused frame must leave the folder empty. The depth cases pass a buffer and the buffer cases
// a valid depth, so each result has a single cause.
TEST(TiffRefusals, NothingIsCreated) {
  struct Case {
    const char* label;
    std::uint32_t bits;
    std::uint32_t compression;
    bool buffer;
    RESULT result;
  };
  for (const Case& c : {Case{"Depth8", 8, 0, true, rc::INVALID_ARG}, Case{"Depth12", 12, 0, true, rc::INVALID_ARG},
                        Case{"Depth8Libtiff", 8, 1, true, rc::INVALID_ARG},
                        Case{"Depth12Libtiff", 12, 3, true, rc::INVALID_ARG},
                        Case{"NoBufferOwn", 16, 0, false, rc::FRAME_BUFFER},
                        Case{"NoBufferLibtiff", 16, 1, false, rc::FRAME_BUFFER}}) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir dir;
    TifJob j(dir.path(), Tif(16, 8, c.bits, c.compression));
    auto pic = Picture(16, 8, Samples::U16);
    EXPECT_EQ(j.writer.Process(0, {c.buffer ? pic.get() : nullptr}), c.result);
    EXPECT_TRUE(Listing(dir.path()).empty());
  }
  {
    // An own file past 4 GiB: its 32-bit offsets cannot say it; refused
    // before the buffer is looked at. (libtiff's codecs may still fit it.)
    testsupport::TempDir big;
    // 65535 * 11000 * 6 is 4325310000 bytes, above the 4294967296 that 32-bit offsets reach. The
    // null buffer proves the order of the checks, since it would otherwise give FRAME_BUFFER.
    TifJob own(big.path(), Tif(65535, 11000, 16));
    EXPECT_EQ(own.writer.Process(0, {nullptr}), rc::INVALID_ARG);
    // The same dimensions with LZW pass the size check and fail at the missing buffer instead.
    TifJob lzw(big.path(), Tif(65535, 11000, 16, 1));
    EXPECT_EQ(lzw.writer.Process(0, {nullptr}), rc::FRAME_BUFFER);
    EXPECT_TRUE(Listing(big.path()).empty());
  }
  // Only the low byte of the depth counts: 0x110 is 16.
  testsupport::TempDir dir;
  TifJob j(dir.path(), Tif(16, 8, 0x110));
  auto pic = Picture(16, 8, Samples::U16);
  EXPECT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
  // A 16-bit picture is too small for a 32-bit frame.
  testsupport::TempDir other;
  // At 16 by 8, a plane of 32-bit samples takes 512 bytes and one of 16-bit samples 256.
  TifJob k(other.path(), Tif(16, 8, 32));
  EXPECT_EQ(k.writer.Process(0, {pic.get()}), rc::FRAME_BUFFER);
  EXPECT_TRUE(Listing(other.path()).empty());
}

// The buffers are one column too narrow, one row too low, one byte short of 256, and 32 wide with
// 256-byte planes. The last has enough bytes for a 16 by 8 output but half of what its own 32 by 8
// format needs, so comparing with the output's size alone would miss it.
TEST(TiffRefusals, BuffersSmallerThanTheOutput) {
  // Both paths read the centred window: a picture narrower or lower than the
  // output, or planes shorter than their format, would be read past.
  const std::shared_ptr<IBuf> small[] = {Picture(15, 8, Samples::U16), Picture(16, 7, Samples::U16),
                                         std::make_shared<ShortPlanes>(16, 8, 16 * 8 * 2 - 1),
                                         std::make_shared<ShortPlanes>(32, 8, 16 * 8 * 2)};
  // Setting 0 covers the own writer, 1 and 4 the libtiff path; both must refuse before a file
  // appears.
  for (const std::uint32_t compression : {0u, 1u, 4u}) {
    for (std::size_t i = 0; i < std::size(small); ++i) {
      SCOPED_TRACE(std::to_string(compression) + "/" + std::to_string(i));
      testsupport::TempDir dir;
      TifJob j(dir.path(), Tif(16, 8, 16, compression));
      EXPECT_EQ(j.writer.Process(0, {small[i].get()}), rc::FRAME_BUFFER);
      EXPECT_TRUE(Listing(dir.path()).empty());
    }
  }
}

// Of the duplication values tested, just 1 replaces an existing file; 0 and 2 both give
// ALREADY_EXISTS.
TEST(TiffExisting, KeptUnlessOverwriting) {
  for (const std::uint32_t compression : {0u, 3u}) {
    for (const std::uint32_t duplication : {0u, 2u, 1u}) {
      SCOPED_TRACE(std::to_string(compression) + "/" + std::to_string(duplication));
      testsupport::TempDir dir;
      TifJob j(dir.path(), Tif(16, 8, 16, compression));
      j.job.property.option.duplication = duplication;
      // TifJob has already initialised the writer with the earlier option, so a second Initialize
      // is needed to pass on the new one.
      ASSERT_EQ(j.writer.Initialize(&j.job.property), rc::OK);
      testsupport::WriteFile(j.File(0), "old");
      auto pic = Picture(16, 8, Samples::U16);
      EXPECT_EQ(j.writer.Process(0, {pic.get()}), duplication == 1 ? rc::OK : rc::ALREADY_EXISTS);
      // Checks both directions: the old content survives a refusal, and is gone after an
      // overwrite.
      EXPECT_EQ(testsupport::ReadFile(j.File(0)) == "old", duplication != 1);
      EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"T_0000.tif"});
    }
  }
}

// Parameters of another format's type are not an error: Open succeeds and the writer falls back to
// 4096 by 2160, 16 bits, uncompressed.
TEST(TiffParameters, DefaultsAndTheVideoFormat) {
  CFormatTIF w;
  WRITER_TARGET t{L"/out/T_%04d.tif", 0};
  const boost::any dpx(corvel::ParamDPX{});
  ASSERT_EQ(w.Open(&dpx, &t), rc::OK);
  EXPECT_EQ(w.Width(), 4096);
  EXPECT_EQ(w.Height(), 2160);
  EXPECT_EQ(w.BitDepth(), 16u);
  EXPECT_EQ(w.Compression(), 0u);
  VideoFrameFormat f;
  ASSERT_EQ(w.GetVideoFormat(&f), rc::OK);
  EXPECT_EQ(f, (VideoFrameFormat{4096, 2160, 16, 0, 1, 0, 0, 0.0f}));
  // A null output pointer is answered with an error code whose 32 bits are all set.
  EXPECT_EQ(w.GetFrameSize(nullptr), static_cast<RESULT>(0xFFFFFFFFu));
}
