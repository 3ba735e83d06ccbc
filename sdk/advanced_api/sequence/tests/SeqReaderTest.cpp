#include "SeqTestSupport.h"
#include "TestSupport.h"
#include "sequence/ExrFileStream.h"
#include "sequence/SeqFrameDecoder.h"
#include "sequence/SeqNrtMeta.h"
#include "sequence/SeqReader.h"
#include "sequence/SeqReaderBuf.h"

#include <Iex.h>
#include <OpenImageIO/imagebuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace seq_test;

namespace {

constexpr std::uint32_t kW = 37;
constexpr std::uint32_t kH = 11;

// One frame read through CSeqReader.
struct Frame {
  std::int32_t result = -999;
  std::vector<std::uint8_t> data;
  std::uint32_t plane = 0;  // distance between planes
  std::uint32_t width = 0;

  std::uint16_t U16(int c, std::uint32_t x, std::uint32_t y) const {
    std::uint16_t v = 0;
    std::memcpy(&v, data.data() + c * plane + 2 * (std::size_t{y} * width + x), 2);
    return v;
  }
  float F32(int c, std::uint32_t x, std::uint32_t y) const {
    float v = 0;
    std::memcpy(&v, data.data() + c * plane + 4 * (std::size_t{y} * width + x), 4);
    return v;
  }
};

Frame ReadFrame(const fs::path& path, std::int64_t k = 0, std::int32_t threads = 4) {
  CSeqReader reader;
  Frame f;
  if (reader.Open(path.wstring(), threads) <= 0) return f;
  f.data.assign(reader.GetFrameSize(), 0);
  f.plane = reader.GetPlaneSize();
  f.result = reader.GetFrame(k, f.data.data(), static_cast<std::int32_t>(f.data.size()), nullptr, false);
  return f;
}

class SeqReaderFiles : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"oiiotool", "ffmpeg"}) {
      if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    }
    WritePpm10(dir_ / "src.ppm", kW, kH, Pattern10);
  }
  fs::path Make(const std::string& name, const std::string& oiioArgs) {
    const fs::path out = dir_ / name;
    EXPECT_TRUE(Tool("oiiotool", Q(dir_ / "src.ppm") + " " + oiioArgs + " -o " + Q(out))) << name;
    return out;
  }
  fs::path MakeFfmpeg(const std::string& name, const std::string& pixFmt) {
    const fs::path out = dir_ / name;
    EXPECT_TRUE(Tool("ffmpeg", "-v error -y -i " + Q(dir_ / "src.ppm") + " -pix_fmt " + pixFmt + " " + Q(out)));
    return out;
  }
  testsupport::TempDir dir_;
};

}  // namespace

// The direct path reads both byte orders and widens a 10-bit code so that
// 1023 is 65535, its bits repeated below it as ffmpeg decodes it: the files
// of ffmpeg and oiiotool, big- and little-endian, read to the same planes
// without the image library.
TEST_F(SeqReaderFiles, DpxOfEitherByteOrderFromFfmpegAndOpenImageIoReadDirectly) {
  LogCapture log;
  Frame oiio = ReadFrame(Make("oiio10_0001.dpx", "-d uint10 --attrib oiio:Endian big"));
  Frame ff = ReadFrame(MakeFfmpeg("ff10_0001.dpx", "gbrp10be"));
  Frame oiioLe = ReadFrame(Make("oiiole_0001.dpx", "-d uint10"));
  Frame ffLe = ReadFrame(MakeFfmpeg("ffle_0001.dpx", "gbrp10le"));
  ASSERT_EQ(ReadBytes(dir_ / "oiiole_0001.dpx").at(0), 'X');  // "XPDS": little-endian
  ASSERT_EQ(ReadBytes(dir_ / "ffle_0001.dpx").at(0), 'X');
  for (Frame* f : {&oiio, &ff, &oiioLe, &ffLe}) {
    ASSERT_EQ(f->result, 0);
    f->width = kW;
  }
  EXPECT_EQ(oiio.data, ff.data);
  EXPECT_EQ(oiioLe.data, ff.data);
  EXPECT_EQ(ffLe.data, ff.data);
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const std::uint32_t v = Pattern10(x, y, static_cast<std::uint32_t>(ch));
        ASSERT_EQ(ff.U16(ch, x, y), (v << 6) | (v >> 4)) << "x=" << x << " y=" << y << " c=" << ch;
      }
    }
  }
  EXPECT_FALSE(log.Has("read using oiio"));
  EXPECT_FALSE(log.Has("failed to read : "));
}

// Every 10-bit code reads as the same 16-bit sample whichever reader takes
// the frame: directly (filled, method A, either byte order) and through the
// image library (method B, which the direct reader leaves to it), and each
// is ffmpeg's 16-bit decode of the file; 1023 is 65535.
TEST_F(SeqReaderFiles, EveryTenBitCodeReadsTheSameDirectlyAndThroughTheImageLibrary) {
  constexpr std::uint32_t w = 1024;
  constexpr std::uint32_t h = 3;
  const auto code = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return c == 0 ? x : c == 1 ? 1023 - x : (x * 7 + y * 301) % 1024;
  };
  WritePpm10(dir_ / "src.ppm", w, h, code);
  LogCapture log;
  const fs::path big = Make("a_0001.dpx", "-d uint10 --attrib oiio:Endian big");
  Frame direct = ReadFrame(big);
  const Frame little = ReadFrame(Make("l_0001.dpx", "-d uint10"));
  EXPECT_FALSE(log.Has("read using oiio"));
  LogCapture fallback;
  Frame library = ReadFrame(Make("b_0001.dpx", "-d uint10 --attrib dpx:Packing \"Filled, method B\""));
  EXPECT_TRUE(fallback.Has("read using oiio"));
  ASSERT_EQ(direct.result, 0);
  ASSERT_EQ(little.result, 0);
  ASSERT_EQ(library.result, 0);
  EXPECT_EQ(little.data, direct.data);
  EXPECT_EQ(library.data, direct.data);

  ASSERT_TRUE(Tool("ffmpeg", "-v error -i " + Q(big) + " -f rawvideo -pix_fmt rgb48le " + Q(dir_ / "ff.rgb48")));
  const Bytes theirs = ReadBytes(dir_ / "ff.rgb48");
  ASSERT_EQ(theirs.size(), std::size_t{w} * h * 6);
  direct.width = w;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < 3; ++c) {
        const std::size_t at = (std::size_t{y} * w + x) * 6 + 2 * c;
        const std::uint32_t ffmpeg = theirs[at] | (std::uint32_t{theirs[at + 1]} << 8);
        ASSERT_EQ(direct.U16(static_cast<int>(c), x, y), ffmpeg) << "code " << code(x, y, c);
      }
    }
  }
  EXPECT_EQ(direct.U16(0, 1023, 0), 65535);
  EXPECT_EQ(direct.U16(0, 0, 0), 0);
}

// At 321 x 241 no plane is a multiple of 16 bytes: a destination of three
// planes at 16-byte aligned offsets takes the frame, one byte less is refused
// (and nothing is written past it), for the direct DPX and OpenEXR reads and
// for the image library's.
TEST_F(SeqReaderFiles, RoomForThreeAlignedPlanesIsNeededAndEnough) {
  constexpr std::uint32_t w = 321;
  constexpr std::uint32_t h = 241;
  WritePpm10(dir_ / "src.ppm", w, h, Pattern10);
  struct Case {
    const char* name;
    const char* args;
    std::uint32_t bytesPerSample;
  };
  const Case cases[] = {{"r10_0001.dpx", "-d uint10 --attrib oiio:Endian big", 2},
                        {"r16_0001.dpx", "-d uint16", 2},
                        {"rb_0001.dpx", "-d uint10 --attrib dpx:Packing \"Filled, method B\"", 2},
                        {"rh_0001.exr", "-d half", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSeqReader reader;
    ASSERT_EQ(reader.Open(Make(c.name, c.args).wstring(), 2), 1);
    const std::uint64_t aligned = CSeqFrameDecoder::PlaneStride(w, h, c.bytesPerSample) * 3;
    ASSERT_NE(aligned, std::uint64_t{w} * h * c.bytesPerSample * 3);
    EXPECT_EQ(reader.GetFrameSize(), aligned);
    std::vector<std::uint8_t> room(aligned + 16, 0xA5);
    EXPECT_EQ(reader.GetFrame(0, room.data(), static_cast<std::int32_t>(aligned - 1), nullptr, false),
              CSeqReader::READ_UNREADABLE);
    EXPECT_TRUE(std::all_of(room.begin() + static_cast<std::ptrdiff_t>(aligned - 1), room.end(),
                            [](std::uint8_t b) { return b == 0xA5; }));
    EXPECT_EQ(reader.GetFrame(0, room.data(), static_cast<std::int32_t>(aligned), nullptr, false),
              CSeqReader::READ_OK);
    EXPECT_TRUE(std::all_of(room.begin() + static_cast<std::ptrdiff_t>(aligned), room.end(),
                            [](std::uint8_t b) { return b == 0xA5; }));
  }
}

// 16-bit rows are packed tight; the pictures have an even width, where the
// writers agree on that (ffmpeg pads odd-width rows to 32 bits). ffmpeg
// keeps the source samples, and its big- and little-endian files (packing 0)
// read the same directly. OpenImageIO's writer may move one by 1 LSB and
// marks its files filled (packing 1), read directly too in either byte order.
TEST_F(SeqReaderFiles, SixteenBitDpxOfEitherByteOrderReadToTheSameSamples) {
  constexpr std::uint32_t w = 36;
  WritePpm10(dir_ / "src.ppm", w, kH, Pattern10);
  Frame oi = ReadFrame(Make("oi16_0001.dpx", "-d uint16 --attrib oiio:Endian big"));
  const Frame le = ReadFrame(Make("oile16_0001.dpx", "-d uint16"));
  LogCapture log;
  Frame ff = ReadFrame(MakeFfmpeg("ff16_0001.dpx", "rgb48be"));
  const Frame ffLe = ReadFrame(MakeFfmpeg("ffle16_0001.dpx", "rgb48le"));
  EXPECT_FALSE(log.Has("read using oiio"));
  ASSERT_EQ(ff.result, 0);
  ASSERT_EQ(oi.result, 0);
  ASSERT_EQ(le.result, 0);
  ASSERT_EQ(ffLe.result, 0);
  EXPECT_EQ(oi.data, le.data);
  EXPECT_EQ(ff.data, ffLe.data);
  ff.width = oi.width = w;
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = Pattern10(x, y, static_cast<std::uint32_t>(c));
        ASSERT_EQ(ff.U16(c, x, y), (v << 6) | (v >> 4));
        ASSERT_NEAR(oi.U16(c, x, y), ff.U16(c, x, y), 1);
      }
    }
  }
}

// ffmpeg pads every 16-bit row of an odd width to a whole 32-bit word and
// says nothing of it in the header (oiiotool packs such rows tight, below).
// The image data's size tells the layouts apart: ffmpeg's files of either
// byte order read directly, and deferred, to ffmpeg's own decode of them; a
// row read without its padding would shift each later row by a third of a
// pixel more. Data that holds both layouts and matches neither goes to the
// image library.
TEST_F(SeqReaderFiles, OddWidthSixteenBitDpxWithPaddedRowsReadsAsFfmpegDecodesIt) {
  ASSERT_EQ(kW % 2, 1u);
  for (const char* pixFmt : {"rgb48be", "rgb48le"}) {
    SCOPED_TRACE(pixFmt);
    const fs::path file = MakeFfmpeg(std::string("pad_") + pixFmt + "_0001.dpx", pixFmt);
    Bytes bytes = ReadBytes(file);
    ASSERT_GT(bytes.size(), 2048u);
    const bool big = bytes[0] == 'S';
    auto u32 = [&](std::size_t at) {
      const std::uint32_t b0 = bytes[at], b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
      return big ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3 : (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
    };
    // Image data offset at 4, total size at 16: rows of 6 x kW + 2 bytes.
    ASSERT_EQ(u32(16) - u32(4), (6 * kW + 2) * kH);
    const fs::path raw = dir_ / "pad.rgb48";
    ASSERT_TRUE(Tool("ffmpeg", "-v error -y -i " + Q(file) + " -f rawvideo -pix_fmt rgb48le " + Q(raw)));
    const Bytes theirs = ReadBytes(raw);
    ASSERT_EQ(theirs.size(), std::size_t{kW} * kH * 6);
    auto expectFfmpegs = [&](Frame f) {
      f.width = kW;
      for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
          for (int c = 0; c < 3; ++c) {
            const std::size_t at = (std::size_t{y} * kW + x) * 6 + 2 * c;
            ASSERT_EQ(f.U16(c, x, y), theirs[at] | (theirs[at + 1] << 8)) << "x=" << x << " y=" << y << " c=" << c;
          }
        }
      }
    };

    LogCapture log;
    const Frame direct = ReadFrame(file);
    ASSERT_EQ(direct.result, 0);
    EXPECT_FALSE(log.Has("read using oiio"));
    expectFfmpegs(direct);

    CSeqReader reader;
    ASSERT_EQ(reader.Open(file.wstring(), 3), 1);
    CSeqReaderBuf buffer(3);
    std::uint8_t* data = buffer.Allocate(reader.GetFrameSize(), static_cast<std::uint32_t>(reader.GetMaxFileSize()));
    ASSERT_NE(data, nullptr);
    std::memset(data, 0, reader.GetFrameSize());  // as the direct read's planes, between them too
    ASSERT_EQ(reader.GetFrame(0, data, static_cast<std::int32_t>(reader.GetFrameSize()), &buffer, true), 0);
    ASSERT_TRUE(buffer.Decode());
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + reader.GetFrameSize()), direct.data);

    // Four bytes more than the padded rows, and the header says so.
    bytes.insert(bytes.end(), 4, 0);
    PutU32(bytes, 16, static_cast<std::uint32_t>(bytes.size()), big);
    const fs::path neither = dir_ / (std::string("neither_") + pixFmt + "_0001.dpx");
    WriteBytes(neither, bytes);
    LogCapture fallback;
    EXPECT_EQ(ReadFrame(neither).result, 0);
    EXPECT_TRUE(fallback.Has("failed to read : "));
    EXPECT_TRUE(fallback.Has("read using oiio"));
  }
}

// Bytes from one DPX row to the next by the size of the image data.
TEST(SeqFrameDecoder, DpxRowLayoutFromTheDataSize) {
  constexpr std::int32_t k10 = CSeqFrameDecoder::FORMAT_DPX_10;
  constexpr std::int32_t k16 = CSeqFrameDecoder::FORMAT_DPX_16;
  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::int32_t format;
    std::uint64_t data;
    std::uint64_t row;
  };
  const Case cases[] = {
      {"10-bit, exact", 5, 3, k10, 60, 20},
      {"10-bit, trailing bytes", 5, 3, k10, 64, 20},
      {"10-bit, short", 5, 3, k10, 59, 0},
      {"16-bit even width, exact", 4, 3, k16, 72, 24},
      {"16-bit even width, trailing bytes", 4, 3, CSeqFrameDecoder::FORMAT_DPX_16_LE, 80, 24},
      {"16-bit odd width, tight", 5, 3, k16, 90, 30},
      {"16-bit odd width, padded", 5, 3, CSeqFrameDecoder::FORMAT_DPX_16_LE, 96, 32},
      {"16-bit odd width, only tight fits", 5, 3, k16, 92, 30},
      {"16-bit odd width, both fit, neither exact", 5, 3, k16, 100, 0},
      {"16-bit odd width, short", 5, 3, k16, 89, 0},
      {"one row of one pixel, padded", 1, 1, k16, 8, 8},
      {"no rows", 5, 0, k16, 96, 0},
      {"not DPX", 5, 3, CSeqFrameDecoder::FORMAT_EXR_HALF, 96, 0},
      {"data beyond 64 bits", 0xFFFFFFFFu, 0xFFFFFFFFu, k16, ~std::uint64_t{0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSeqFrameDecoder::DpxRowBytes(c.width, c.height, c.format, c.data), c.row) << c.what;
  }
}

// The levels a sequence's first DPX frame states through its reference
// codes: 0 and the largest code are full range, 16 and 235 scaled to the bit
// depth video range; undefined codes (oiiotool), 0 and 0 (ffmpeg) and codes
// of no known range state nothing. While no range is chosen a DPX or TIFF
// sequence is read full range unless its first frame states video levels;
// OpenEXR has no levels. The clip's video format says full range (range
// code 2) where the readers read it so.
TEST_F(SeqReaderFiles, ReferenceCodesOfTheFirstDpxFrameStateItsLevels) {
  using seq::RecordedRange;
  struct Case {
    const char* name;
    std::string args;
    seq::DpxLevels levels;
    RecordedRange range;
  };
  const auto codes = [](int low, int high) {
    return " --attrib:type=int dpx:LowData " + std::to_string(low) + " --attrib:type=int dpx:HighData " +
           std::to_string(high);
  };
  const std::string full10 = "-d uint10" + codes(0, 1023), video10 = "-d uint10" + codes(64, 940);
  const std::string full16 = "-d uint16" + codes(0, 65535), video16 = "-d uint16" + codes(4096, 60160);
  const std::string film10 = "-d uint10" + codes(95, 685), narrow16 = "-d uint16" + codes(0, 1023);
  const std::string video8 = "-d uint8" + codes(16, 235);
  const std::string big = " --attrib oiio:Endian big";
  const std::vector<Case> cases = {
      {"lf_0001.dpx", full10, seq::DpxLevels::kFull, RecordedRange::kFull},
      {"bf_0001.dpx", full10 + big, seq::DpxLevels::kFull, RecordedRange::kFull},
      {"lv_0001.dpx", video10, seq::DpxLevels::kVideo, RecordedRange::kVideo},
      {"bv_0001.dpx", video10 + big, seq::DpxLevels::kVideo, RecordedRange::kVideo},
      {"v8_0001.dpx", video8, seq::DpxLevels::kVideo, RecordedRange::kVideo},
      {"f16_0001.dpx", full16, seq::DpxLevels::kFull, RecordedRange::kFull},
      {"v16_0001.dpx", video16 + big, seq::DpxLevels::kVideo, RecordedRange::kVideo},
      {"film_0001.dpx", film10, seq::DpxLevels::kUnstated, RecordedRange::kFull},
      {"narrow_0001.dpx", narrow16, seq::DpxLevels::kUnstated, RecordedRange::kFull},
      {"none_0001.dpx", "-d uint10", seq::DpxLevels::kUnstated, RecordedRange::kFull},
      {"t_0001.tif", "-d uint16", seq::DpxLevels::kUnstated, RecordedRange::kFull},
      {"e_0001.exr", "-d half", seq::DpxLevels::kUnstated, RecordedRange::kNoLevels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Make(c.name, c.args);
    CSeqReader reader;
    ASSERT_EQ(reader.Open(file.wstring(), 2), 1);
    EXPECT_EQ(reader.GetStatedLevels(), c.levels);
    EXPECT_EQ(reader.GetRecordedRange(), c.range);
    CSeqNrtMeta meta;
    const std::int32_t codec = CSeqFileInfo::CodecTypeOfExtension(file.extension().wstring());
    ASSERT_EQ(meta.ReadFromSequence(file.wstring(), codec, false), 0);
    corvel::VIDEO_FORMAT format;
    ASSERT_EQ(meta.GetVideoFormat(&format), 0);
    EXPECT_EQ(format.transferKind, c.range == RecordedRange::kFull ? 2u : 0u);
  }
  // ffmpeg fills both codes with 0.
  const fs::path ff = MakeFfmpeg("ff_0001.dpx", "gbrp10le");
  const Bytes bytes = ReadBytes(ff);
  ASSERT_GT(bytes.size(), 800u);
  EXPECT_EQ(bytes[784] | bytes[785] | bytes[786] | bytes[787] | bytes[792] | bytes[793] | bytes[794] | bytes[795], 0);
  CSeqReader reader;
  ASSERT_EQ(reader.Open(ff.wstring(), 2), 1);
  EXPECT_EQ(reader.GetStatedLevels(), seq::DpxLevels::kUnstated);
  EXPECT_EQ(reader.GetRecordedRange(), RecordedRange::kFull);
  // A later Open forgets what the sequence before stated.
  ASSERT_EQ(reader.Open(Make("again_0001.dpx", video10).wstring(), 2), 1);
  EXPECT_EQ(reader.GetStatedLevels(), seq::DpxLevels::kVideo);
  EXPECT_EQ(reader.GetRecordedRange(), RecordedRange::kVideo);
  ASSERT_EQ(reader.Open(ff.wstring(), 2), 1);
  EXPECT_EQ(reader.GetStatedLevels(), seq::DpxLevels::kUnstated);
  EXPECT_EQ(reader.GetRecordedRange(), RecordedRange::kFull);
}

TEST_F(SeqReaderFiles, OtherDpxLayoutsGoThroughOpenImageIo) {
  LogCapture log;
  Frame f = ReadFrame(Make("d12_0001.dpx", "-d uint12 --attrib oiio:Endian big"));
  ASSERT_EQ(f.result, 0);
  f.width = kW;
  for (std::uint32_t x = 0; x < kW; ++x) {
    const int expected = static_cast<int>(Pattern10(x, 2, 0) << 6);
    EXPECT_NEAR(f.U16(0, x, 2), expected, 64) << x;
  }
  EXPECT_TRUE(log.Has("failed to read : "));
  EXPECT_TRUE(log.Has("CSeqReader::GetFrame: read using oiio 0:"));
}

// oiiotool marks its 16-bit files filled (packing 1), which for 16-bit
// samples is the same layout as packed: they are read directly, to the very
// samples the image library reads from them, in either byte order and at an
// odd width as well.
TEST_F(SeqReaderFiles, FilledSixteenBitDpxReadsDirectlyAsTheImageLibraryReadsIt) {
  struct Case {
    std::uint32_t width;
    bool big;
  };
  for (const Case c : {Case{36, true}, Case{36, false}, Case{37, true}, Case{37, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + (c.big ? " big-endian" : " little-endian"));
    WritePpm10(dir_ / "src.ppm", c.width, kH, Pattern10);
    // A file of its own each case: the image library's cache keeps what it
    // read from a name, and a file rewritten within the same second under
    // that name would be read at the earlier width.
    const std::string name = std::string("fill16") + (c.width % 2 != 0 ? "odd" : "even") + (c.big ? "be" : "le");
    const fs::path file = Make(name + "_0001.dpx", c.big ? "-d uint16 --attrib oiio:Endian big" : "-d uint16");
    const Bytes bytes = ReadBytes(file);
    ASSERT_GT(bytes.size(), 808u);
    ASSERT_EQ(bytes[0], c.big ? 'S' : 'X');
    // Image element 1: bit size at 803, packing (uint16) at 804.
    ASSERT_EQ(bytes[803], 16);
    const int packing = c.big ? (bytes[804] << 8) | bytes[805] : (bytes[805] << 8) | bytes[804];
    ASSERT_EQ(packing, 1);

    LogCapture log;
    Frame f = ReadFrame(file);
    EXPECT_FALSE(log.Has("read using oiio"));
    ASSERT_EQ(f.result, 0);
    f.width = c.width;
    OIIO::ImageBuf reference(file.string());
    ASSERT_TRUE(reference.read(0, 0, true, OIIO::TypeDesc::UINT16));
    ASSERT_EQ(reference.spec().width, static_cast<int>(c.width));
    std::vector<std::uint16_t> expected(std::size_t{c.width} * kH * 3);
    ASSERT_TRUE(reference.get_pixels(reference.roi(), OIIO::TypeDesc::UINT16, expected.data()));
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          ASSERT_EQ(f.U16(ch, x, y), expected[(std::size_t{y} * c.width + x) * 3 + ch])
              << "x=" << x << " y=" << y << " c=" << ch;
        }
      }
    }
  }
}

TEST_F(SeqReaderFiles, OpenExrHalfAndFloatAreReadDirectlyIntoFloatPlanes) {
  for (const char* type : {"half", "float"}) {
    SCOPED_TRACE(type);
    const fs::path file = Make(std::string("e") + type + "_0001.exr", std::string("-d ") + type);
    Frame f = ReadFrame(file);
    ASSERT_EQ(f.result, 0);
    f.width = kW;
    EXPECT_EQ(f.plane, (4 * kW * kH + 15) / 16 * 16);
    OIIO::ImageBuf reference(file.string());
    ASSERT_TRUE(reference.read(0, 0, true, OIIO::TypeDesc::FLOAT));
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < kW; ++x) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(f.F32(c, x, y), reference.getchannel(static_cast<int>(x), static_cast<int>(y), 0, c));
        }
      }
    }
  }
}

TEST_F(SeqReaderFiles, LumaChromaOpenExrFallsBackToSixteenBitPlanes) {
  const fs::path file = Make("yc_0001.exr", "--chnames Y,RY,BY -d half");
  LogCapture log;
  CSeqReader reader;
  ASSERT_EQ(reader.Open(file.wstring(), 2), 1);
  EXPECT_TRUE(reader.IsFloatingPoint());
  EXPECT_FALSE(reader.IsPlainRgb());
  EXPECT_EQ(reader.GetPlaneSize(), (2 * kW * kH + 15) / 16 * 16);
  std::vector<std::uint8_t> data(reader.GetFrameSize());
  CSeqReaderBuf buffer(2);
  EXPECT_EQ(reader.GetFrame(0, data.data(), static_cast<std::int32_t>(data.size()), &buffer, true), 0);
  EXPECT_EQ(buffer.GetFormatCode(), 0);
  EXPECT_EQ(buffer.GetFrameDesc().planes[0].containerBits, 16u);
  EXPECT_TRUE(log.Has("EXR : RGB not found "));
  Frame f{0, data, reader.GetPlaneSize(), kW};
  const std::uint32_t v = Pattern10(4, 4, 0);
  EXPECT_NEAR(f.U16(0, 4, 4), ((v << 6) | (v >> 4)), 40);
}

TEST_F(SeqReaderFiles, OneChannelImageFillsAllThreePlanes) {
  Frame f = ReadFrame(Make("g_0001.tif", "--ch R -d uint16"));
  ASSERT_EQ(f.result, 0);
  f.width = kW;
  for (std::uint32_t x = 0; x < kW; ++x) {
    const std::uint32_t v = Pattern10(x, 7, 0);
    EXPECT_NEAR(f.U16(0, x, 7), (v << 6) | (v >> 4), 2);
    EXPECT_EQ(f.U16(1, x, 7), f.U16(0, x, 7));
    EXPECT_EQ(f.U16(2, x, 7), f.U16(0, x, 7));
  }
}

TEST_F(SeqReaderFiles, DeferredFramesStayPackedUntilDecode) {
  struct Case {
    fs::path file;
    std::int32_t format;
    bool floats;
  };
  const Case cases[] = {
      {Make("p10_0001.dpx", "-d uint10 --attrib oiio:Endian big"), CSeqFrameDecoder::FORMAT_DPX_10, false},
      {Make("pl10_0001.dpx", "-d uint10"), CSeqFrameDecoder::FORMAT_DPX_10_LE, false},
      {MakeFfmpeg("p16_0001.dpx", "rgb48be"), CSeqFrameDecoder::FORMAT_DPX_16, false},
      {MakeFfmpeg("pl16_0001.dpx", "rgb48le"), CSeqFrameDecoder::FORMAT_DPX_16_LE, false},
      {Make("po16_0001.dpx", "-d uint16 --attrib oiio:Endian big"), CSeqFrameDecoder::FORMAT_DPX_16, false},
      {Make("pol16_0001.dpx", "-d uint16"), CSeqFrameDecoder::FORMAT_DPX_16_LE, false},
      {Make("ph_0001.exr", "-d half"), CSeqFrameDecoder::FORMAT_EXR_HALF, true},
      {Make("pf_0001.exr", "-d float"), CSeqFrameDecoder::FORMAT_EXR_FLOAT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const Frame direct = ReadFrame(c.file);
    ASSERT_EQ(direct.result, 0);

    CSeqReader reader;
    ASSERT_EQ(reader.Open(c.file.wstring(), 3), 1);
    CSeqReaderBuf buffer(3);
    std::uint8_t* data = buffer.Allocate(reader.GetFrameSize(), static_cast<std::uint32_t>(reader.GetMaxFileSize()));
    ASSERT_NE(data, nullptr);
    std::memset(data, 0, reader.GetFrameSize());
    ASSERT_EQ(reader.GetFrame(0, data, static_cast<std::int32_t>(reader.GetFrameSize()), &buffer, true), 0);
    EXPECT_EQ(buffer.GetFormatCode(), c.format);
    EXPECT_GT(buffer.GetFileBytes(), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + reader.GetFrameSize()),
              std::vector<std::uint8_t>(reader.GetFrameSize(), 0));  // nothing unpacked yet
    ASSERT_TRUE(buffer.Decode());
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + reader.GetFrameSize()), direct.data);

    const RawFrameDesc& desc = buffer.GetFrameDesc();
    EXPECT_EQ(desc.width, kW);
    EXPECT_EQ(desc.height, kH);
    EXPECT_EQ(desc.planeCount, 3u);
    EXPECT_EQ(desc.planes[1].pointer, data + reader.GetPlaneSize());
    EXPECT_EQ(desc.planes[0].containerBits, c.floats ? 32u : 16u);
    EXPECT_EQ(buffer.GetPlaneSize(2), (c.floats ? 4u : 2u) * kW * kH);

    // Without deferring, GetFrame unpacks the buffer itself.
    std::memset(data, 0, reader.GetFrameSize());
    ASSERT_EQ(reader.GetFrame(0, data, static_cast<std::int32_t>(reader.GetFrameSize()), &buffer, false), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + reader.GetFrameSize()), direct.data);
  }
}

TEST_F(SeqReaderFiles, PictureOf1088LinesShows1080) {
  const fs::path file = dir_ / "hd_0001.dpx";
  ASSERT_TRUE(Tool("oiiotool", "--pattern constant:color=0.5,0.25,0.125 1920x1088 3 -d uint10 --attrib oiio:Endian big -o " + Q(file)));
  CSeqReader reader;
  ASSERT_EQ(reader.Open(file.wstring(), 4), 1);
  CSeqReaderBuf buffer(4);
  std::uint8_t* data = buffer.Allocate(reader.GetFrameSize(), static_cast<std::uint32_t>(reader.GetMaxFileSize()));
  ASSERT_EQ(reader.GetFrame(0, data, static_cast<std::int32_t>(reader.GetFrameSize()), &buffer, false), 0);
  const RawFrameDesc& desc = buffer.GetFrameDesc();
  EXPECT_EQ(desc.height, 1088u);
  EXPECT_EQ(desc.planes[0].height, 1080u);
  EXPECT_EQ(desc.planes[0].validBytes, 2u * 1920 * 1080);
  EXPECT_EQ(desc.planes[0].sourceBits, 10u);
  EXPECT_EQ(desc.planes[2].pointer - desc.planes[1].pointer, 2 * 1920 * 1088);
}

TEST_F(SeqReaderFiles, IndexAndDestinationErrors) {
  const fs::path file = Make("e_0001.dpx", "-d uint10 --attrib oiio:Endian big");
  fs::copy_file(file, dir_ / "e_0002.dpx");
  CSeqReader reader;
  ASSERT_EQ(reader.Open(file.wstring(), 1), 2);
  std::vector<std::uint8_t> data(reader.GetFrameSize());
  LogCapture log;
  EXPECT_EQ(reader.GetFrame(2, data.data(), static_cast<std::int32_t>(data.size()), nullptr, false),
            CSeqReader::READ_INDEX_OVER);
  EXPECT_EQ(reader.GetFrame(-1, data.data(), static_cast<std::int32_t>(data.size()), nullptr, false),
            CSeqReader::READ_INDEX_OVER);
  EXPECT_EQ(reader.GetFrame(1, nullptr, 100, nullptr, false), CSeqReader::READ_NO_DESTINATION);
  EXPECT_EQ(reader.GetFrame(1, data.data(), static_cast<std::int32_t>(data.size()), nullptr, false), 0);
  EXPECT_TRUE(log.Has("CSeqReader::GetFrame: Duration over 2/2"));

  CSeqReader unopened;
  EXPECT_EQ(unopened.GetFrame(0, data.data(), 10, nullptr, false), CSeqReader::READ_INDEX_OVER);
  EXPECT_EQ(unopened.Open((dir_ / "none_0001.dpx").wstring(), 4), 0);
}

// A later frame larger than the first (which sized the destination) is
// refused, never written past the destination, on every path.
TEST_F(SeqReaderFiles, LaterLargerFrameNeverOverflowsTheDestination) {
  struct Case {
    const char* ext;
    const char* args;
  };
  const Case cases[] = {
      {".dpx", "-d uint10 --attrib oiio:Endian big"},  // direct DPX
      {".dpx", "-d uint10"},                             // direct DPX, little-endian
      {".dpx", "-d uint10 --attrib dpx:Packing \"Filled, method B\""},  // OpenImageIO
      {".tif", "-d uint16"},
      {".exr", "-d half"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " " + c.args);
    testsupport::TempDir dir;
    const std::string small = "--pattern constant:color=0.1,0.2,0.3 8x4 3 ";
    const std::string large = "--pattern constant:color=0.1,0.2,0.3 64x40 3 ";
    ASSERT_TRUE(Tool("oiiotool", small + c.args + " -o " + Q(dir / (std::string("g_1") + c.ext))));
    ASSERT_TRUE(Tool("oiiotool", large + c.args + " -o " + Q(dir / (std::string("g_2") + c.ext))));
    CSeqReader reader;
    ASSERT_EQ(reader.Open((dir / (std::string("g_1") + c.ext)).wstring(), 2), 2);
    const std::uint32_t size = reader.GetFrameSize();
    // Exactly the frame size on the heap: any write past it is caught.
    auto exact = std::make_unique<std::uint8_t[]>(size);
    EXPECT_EQ(reader.GetFrame(0, exact.get(), static_cast<std::int32_t>(size), nullptr, false), 0);
    EXPECT_EQ(reader.GetFrame(1, exact.get(), static_cast<std::int32_t>(size), nullptr, false),
              CSeqReader::READ_UNREADABLE);

    CSeqReaderBuf buffer(2);
    std::uint8_t* data = buffer.Allocate(size, static_cast<std::uint32_t>(reader.GetMaxFileSize()));
    EXPECT_EQ(reader.GetFrame(1, data, static_cast<std::int32_t>(size), &buffer, true), CSeqReader::READ_UNREADABLE);
    EXPECT_TRUE(buffer.Decode());  // nothing packed: nothing to unpack
  }
}

TEST_F(SeqReaderFiles, FrameThatNothingCanReadIsAFailure) {
  const fs::path good = Make("u_0001.tif", "-d uint16");
  WriteBytes(dir_ / "u_0002.tif", Bytes(4096, 0x41));
  CSeqReader reader;
  ASSERT_EQ(reader.Open(good.wstring(), 2), 2);
  std::vector<std::uint8_t> data(reader.GetFrameSize());
  CSeqReaderBuf buffer(2);
  LogCapture log;
  EXPECT_EQ(reader.GetFrame(1, data.data(), static_cast<std::int32_t>(data.size()), &buffer, false),
            CSeqReader::READ_UNREADABLE);
  EXPECT_EQ(buffer.GetFrameDesc().width, 0u);
  EXPECT_TRUE(log.Has("CSeqReader::GetFrame: no reader could read frame 1:"));
  EXPECT_EQ(reader.GetFrame(0, data.data(), static_cast<std::int32_t>(data.size()), &buffer, false), 0);
}

// Hostile DPX headers of either byte order: the direct reader refuses each
// one before it reads or allocates, and the whole read ends cleanly.
TEST_F(SeqReaderFiles, HostileDpxHeadersFailCleanly) {
  struct Case {
    const char* what;
    void (*mutate)(Bytes&, bool big);
  };
  const Case cases[] = {
      {"data offset past the end", [](Bytes& b, bool big) { PutU32(b, 4, 0x7FFFFFF0u, big); }},
      {"data offset inside the headers", [](Bytes& b, bool big) { PutU32(b, 4, 16, big); }},
      {"stated size beyond the file", [](Bytes& b, bool big) { PutU32(b, 16, 400000000u, big); }},
      {"stated size above the limit", [](Bytes& b, bool big) { PutU32(b, 16, 0xFFFFFFFFu, big); }},
      {"stated size below the offset", [](Bytes& b, bool big) { PutU32(b, 16, 100, big); }},
      {"huge width", [](Bytes& b, bool big) { PutU32(b, 772, 0x10000000u, big); }},
      {"width x height beyond 32 bits", [](Bytes& b, bool big) {
         PutU32(b, 772, 0x10000u, big);
         PutU32(b, 776, 0x10000u, big);
       }},
      {"zero height", [](Bytes& b, bool big) { PutU32(b, 776, 0, big); }},
      {"more lines than data", [](Bytes& b, bool big) { PutU32(b, 776, 12, big); }},
      {"user data beyond the file", [](Bytes& b, bool big) { PutU32(b, 32, 0xF0000000u, big); }},
      {"truncated inside the header", [](Bytes& b, bool) { b.resize(700); }},
      {"truncated inside the image data", [](Bytes& b, bool) { b.resize(b.size() - 40); }},
  };
  for (const bool big : {true, false}) {
    const fs::path valid =
        Make(big ? "hb_0001.dpx" : "hl_0001.dpx", big ? "-d uint10 --attrib oiio:Endian big" : "-d uint10");
    const Bytes original = ReadBytes(valid);
    ASSERT_EQ(original.at(0), big ? 'S' : 'X');
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (big ? " (big-endian)" : " (little-endian)"));
      Bytes bytes = original;
      c.mutate(bytes, big);
      const fs::path file = dir_ / "hostile_0001.dpx";
      WriteBytes(file, bytes);

      CSeqReader reader;
      const std::int32_t frames = reader.Open(file.wstring(), 2);
      ASSERT_EQ(frames, 1);
      // Room for the valid picture; the hostile one must not need more.
      const std::uint64_t room = CSeqFrameDecoder::PlaneStride(kW, kH, 2) * 3;
      auto destination = std::make_unique<std::uint8_t[]>(room);
      SeqFrameShape shape;
      EXPECT_FALSE(DpxReader(file.string(), 2).Read(destination.get(), room, nullptr, shape));
      CSeqReaderBuf buffer(2);
      std::uint8_t* data = buffer.Allocate(static_cast<std::uint32_t>(room), 4096);
      EXPECT_FALSE(DpxReader(file.string(), 2).Read(data, room, &buffer, shape));
      EXPECT_EQ(buffer.GetFormatCode(), 0);

      const std::int32_t result = reader.GetFrame(0, data, static_cast<std::int32_t>(room), &buffer, false);
      EXPECT_TRUE(result == CSeqReader::READ_OK || result == CSeqReader::READ_UNREADABLE) << result;
    }
  }
}

// Every band split gives the planes of one band; the little-endian data
// (each sample word byte-swapped) gives the planes of the big-endian data.
TEST(SeqFrameDecoderThreaded, BandsOnAnyThreadCountAndEitherByteOrderGiveTheSamePlanes) {
  struct Layout {
    std::int32_t big, little;
    std::size_t wordBytes;
  };
  const Layout layouts[] = {{CSeqFrameDecoder::FORMAT_DPX_10, CSeqFrameDecoder::FORMAT_DPX_10_LE, 4},
                            {CSeqFrameDecoder::FORMAT_DPX_16, CSeqFrameDecoder::FORMAT_DPX_16_LE, 2}};
  for (const std::uint32_t height : {1u, 5u, 64u}) {
    for (const Layout& l : layouts) {
      const std::uint32_t width = 13;
      // Tight rows: 13 pixels of 4 or 6 bytes.
      Bytes source(std::size_t{width} * height * (l.wordBytes == 4 ? 4 : 6));
      for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 131 + 7);
      Bytes swapped = source;
      for (std::size_t i = 0; i < swapped.size(); i += l.wordBytes)
        std::reverse(swapped.begin() + static_cast<std::ptrdiff_t>(i),
                     swapped.begin() + static_cast<std::ptrdiff_t>(i + l.wordBytes));
      const std::uint64_t size = CSeqFrameDecoder::PlaneStride(width, height, 2) * 3;
      std::vector<std::uint8_t> reference(size, 0xEE);
      ASSERT_TRUE(CSeqFrameDecoder(width, height, l.big, 1).Decode(source.data(), source.size(), reference.data(), size));
      // Spot check against the DPX layout.
      std::uint16_t r0 = 0;
      std::memcpy(&r0, reference.data(), 2);
      if (l.big == CSeqFrameDecoder::FORMAT_DPX_10) {
        const std::uint32_t word = (std::uint32_t{source[0]} << 24) | (source[1] << 16) | (source[2] << 8) | source[3];
        const std::uint32_t code = (word >> 22) & 0x3FF;
        EXPECT_EQ(r0, (code << 6) | (code >> 4));
      } else {
        EXPECT_EQ(r0, (source[0] << 8) | source[1]);
      }
      for (const std::int32_t threads : {0, 2, 3, 7, 16}) {
        SCOPED_TRACE(testing::Message() << "h=" << height << " fmt=" << l.big << " T=" << threads);
        std::vector<std::uint8_t> out(size, 0xEE);
        ASSERT_TRUE(CSeqFrameDecoder(width, height, l.big, threads).Decode(source.data(), source.size(), out.data(), size));
        EXPECT_EQ(out, reference);
        std::vector<std::uint8_t> fromLittle(size, 0xEE);
        ASSERT_TRUE(CSeqFrameDecoder(width, height, l.little, threads)
                        .Decode(swapped.data(), swapped.size(), fromLittle.data(), size));
        EXPECT_EQ(fromLittle, reference);
      }
      for (const std::int32_t format : {l.big, l.little}) {
        std::vector<std::uint8_t> small(size - 1);
        EXPECT_FALSE(CSeqFrameDecoder(width, height, format, 4).Decode(source.data(), source.size(), small.data(), small.size()));
        EXPECT_FALSE(CSeqFrameDecoder(width, height, format, 4).Decode(source.data(), source.size() - 1, reference.data(), size));
      }
    }
  }
  std::uint8_t byte = 0;
  EXPECT_FALSE(CSeqFrameDecoder(1, 1, 5, 1).Decode(&byte, 1, &byte, 1));
  EXPECT_TRUE(CSeqFrameDecoder(0, 0, CSeqFrameDecoder::FORMAT_NONE, 1).Decode(nullptr, 0, nullptr, 0));
}

TEST(ExrFileStream, ReadsAndRefusesAsTheLibraryExpects) {
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  CExrFileStream stream(bytes, sizeof bytes);
  char out[5] = {};
  EXPECT_TRUE(stream.read(out, 2));
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(stream.tellg(), 2u);
  EXPECT_THROW(stream.read(out, 4), Iex::InputExc);  // past the end
  EXPECT_FALSE(stream.read(out, 3));                   // reaches the end exactly
  EXPECT_THROW(stream.read(out, 1), Iex::InputExc);  // at the end
  stream.seekg(4);
  EXPECT_FALSE(stream.read(out, 1));
  EXPECT_EQ(out[0], 5);
  EXPECT_FALSE(stream.isMemoryMapped());
  CExrFileStream empty(nullptr, 10);
  EXPECT_THROW(empty.read(out, 1), Iex::InputExc);
  // Garbage bytes are refused by the decoder as an exception, not a crash.
  std::uint8_t planes[16] = {};
  EXPECT_THROW(CSeqFrameDecoder(1, 1, CSeqFrameDecoder::FORMAT_EXR_HALF, 1).Decode(bytes, sizeof bytes, planes, 16),
               std::exception);
}

TEST(SeqReaderBuf, AllocateKeepsLargeEnoughAreasAndCleanResetsTheHeader) {
  CSeqReaderBuf buffer(3);
  std::uint8_t* first = buffer.Allocate(100, 50);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(buffer.GetDataCapacity(), 100u);
  EXPECT_EQ(buffer.GetFileCapacity(), 50u);
  buffer.m_useCount = 2;
  buffer.m_frameNumber = 9;
  buffer.m_clipIndex = 4;
  EXPECT_EQ(buffer.Allocate(100, 50), first);
  EXPECT_EQ(buffer.Allocate(10, 0), first);
  EXPECT_EQ(buffer.m_useCount, 2u);
  std::uint8_t* grown = buffer.Allocate(101, 50);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(buffer.GetDataCapacity(), 101u);
  EXPECT_EQ(buffer.m_useCount, 0u);
  EXPECT_EQ(buffer.m_frameNumber, -1);
  EXPECT_EQ(buffer.m_clipIndex, 4);  // left as it was

  buffer.SetPlanes(grown, 4, 2, 10, false);
  EXPECT_EQ(buffer.GetPlane(1), grown + 16);
  EXPECT_EQ(buffer.GetPlaneSize(0), 16u);
  EXPECT_EQ(buffer.SetPlaneSize(2, 7), 1);
  EXPECT_EQ(buffer.GetPlaneSize(2), 7u);
  EXPECT_EQ(buffer.SetPlaneSize(3, 7), 0);
  EXPECT_EQ(buffer.GetPlane(3), nullptr);
  EXPECT_EQ(buffer.GetPlaneSize(3), 0u);

  buffer.Clean();
  EXPECT_EQ(buffer.GetDataArea(), nullptr);
  EXPECT_EQ(buffer.GetFileCapacity(), 0u);
  EXPECT_EQ(buffer.GetPlane(0), nullptr);
  EXPECT_EQ(buffer.GetFrameDesc().planeCount, 0u);
  EXPECT_EQ(buffer.m_decodeSize, CRawCtlBuf::DECODE_SIZE_FULL);
}
