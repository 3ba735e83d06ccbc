// The DPX writer: every header field, the three packings, the time code and
// reel rules, what independent readers make of the files, and frames that
// are refused or fail without leaving a file.
#include "Tools.h"
#include "WriterTestSupport.h"
#include "writers/FormatDPX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

using corvel::RESULT;
namespace rc = corvel::rc;
using namespace writertest;

namespace {

// Builds the parameter record the tests pass to Open. Fields not named here keep the defaults of
// ParamDPX. The reel name is taken by value, so it can be moved into the record without a second
// copy.
corvel::ParamDPX Dpx(std::uint16_t width, std::uint16_t height, std::uint8_t bits, std::wstring reel = L"",
                     bool use12m = false) {
  corvel::ParamDPX p;
  p.width = width;
  p.height = height;
  p.bit_depth = bits;
  p.reel_name = std::move(reel);
  p.use_12m_tc = use12m;
  return p;
}

// A writer of A001_%07d.dpx in `dir`, first number 86400.
struct DpxJob {
  // Initialize is given a pointer into this object, and tests change its settings and then
  // initialise the writer again. It is declared before the writer, so it is destroyed after it.
  Job job;
  CFormatDPX writer;
  fs::path dir;
  // The folder is stored before the body runs, because the file name pattern is built from it.
  // Opening and initialising happen here, so a test that changes job afterwards calls Initialize
  // once more.
  explicit DpxJob(const fs::path& folder, const corvel::ParamDPX& p) : dir(folder) {
    OpenAndInitialize(writer, boost::any(p), W(dir / "A001_%07d.dpx"), 86400, job);
  }
  // The path where frame `frame` must appear, made independently of the writer. It has to follow
  // the constructor's pattern and first number: frame 0 gives A001_0086400.dpx, frame 1 gives
  // A001_0086401.dpx. Even a 20-digit number needs only 30 bytes with its terminator, so 32 are
  // enough.
  fs::path File(std::uint64_t frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "A001_%07llu.dpx", static_cast<unsigned long long>(86400 + frame));
    return dir / name;
  }
  // Takes the frame's index within the job, counted from 0, not the number in the file name.
  RESULT Write(std::uint64_t frame, IBuf* buffer) { return writer.Process(frame, {buffer}); }
};

}  // namespace

struct HeaderCase {
  std::uint8_t bits;
  // Bytes one pixel takes in the file: 10-bit samples share one 32-bit word, while 12-bit and
  // 16-bit samples each fill a 16-bit word, so 3 x 2 = 6.
  std::uint32_t pixelBytes;
  // The highest code of the depth, 2^bits - 1, such as 1023 for 10 bits.
  std::uint32_t high;
  // Value expected in the packing field: 1 where samples are padded to fill their words, 0 where
  // 16 bits fill them completely.
  std::uint16_t packing;
};

class DpxHeader : public ::testing::TestWithParam<HeaderCase> {};

// Checks the 2048 header bytes without a gap: each checked range starts where the one before it
// ends, so a stray write anywhere in the header fails. When a field is added to the writer, the
// range that covers it here must be split.
TEST_P(DpxHeader, EveryFieldAsTabled) {
  const HeaderCase& c = GetParam();
  testsupport::TempDir dir;
  DpxJob j(dir.path(), Dpx(64, 32, c.bits, L"A001"));
  j.job.clip.frameMode = corvel::FRAMEMODE_23_976;
  j.job.property.colour.ict_color = 7;
  // The constructor initialised the writer before the frame mode and colour were changed, so it is
  // initialised again with the new settings.
  ASSERT_EQ(j.writer.Initialize(&j.job.property), rc::OK);
  // The last argument is the picture's time code, 01:00:00:00 as packed BCD; it is looked for
  // again at byte 1920.
  auto pic = Picture(64, 32, Samples::U16, 0x01000000);
  ASSERT_EQ(j.Write(0, pic.get()), rc::OK);
  const std::string b = testsupport::ReadFile(j.File(0));
  // For 10 bits this is 64 x 32 x 4 + 2048 = 10240 bytes, for 12 and 16 bits 14336. The same
  // number must turn up as the real file length, the size GetFrameSize reports and the size field
  // at byte 16.
  const std::uint32_t size = 64 * 32 * c.pixelBytes + 2048;
  ASSERT_EQ(b.size(), size);
  std::uint64_t reported = 0;
  ASSERT_EQ(j.writer.GetFrameSize(&reported), rc::OK);
  EXPECT_EQ(reported, size);

  // File information header.
  EXPECT_EQ(b.substr(0, 4), "SDPX");
  EXPECT_EQ(BE32(b, 4), 2048u);
  // The length is passed explicitly because the text holds NUL bytes; without it the string would
  // end after "V2.0".
  EXPECT_EQ(b.substr(8, 8), std::string("V2.0\0\0\0\0", 8));
  EXPECT_EQ(BE32(b, 16), size);
  // Bytes of 0xFF mark a numeric field as undefined in DPX, while unused text and reserved space
  // is zero. The two kinds of filling are not interchangeable for a reader.
  EXPECT_TRUE(AllBytes(b, 20, 4, 0xFF));
  // The generic part runs to byte 1664, where the film header starts; the next field gives the
  // remaining 2048 - 1664 = 384 bytes of film and television headers.
  EXPECT_EQ(BE32(b, 24), 1664u);
  EXPECT_EQ(BE32(b, 28), 384u);
  EXPECT_EQ(BE32(b, 32), 0u);
  EXPECT_TRUE(AllBytes(b, 36, 624, 0));
  EXPECT_TRUE(AllBytes(b, 660, 4, 0xFF));
  EXPECT_TRUE(AllBytes(b, 664, 104, 0));
  // Image information header.
  EXPECT_EQ(BE16(b, 768), 0u);
  EXPECT_EQ(BE16(b, 770), 1u);
  EXPECT_EQ(BE32(b, 772), 64u);
  EXPECT_EQ(BE32(b, 776), 32u);
  EXPECT_EQ(BE32(b, 780), 0u);
  EXPECT_EQ(BE32(b, 784), 0u);
  EXPECT_TRUE(AllBytes(b, 788, 4, 0xFF));
  EXPECT_EQ(BE32(b, 792), c.high);
  EXPECT_TRUE(AllBytes(b, 796, 4, 0xFF));
  // Descriptor 50 declares one element holding interleaved R, G, B, which fits the element count
  // of 1 at byte 770.
  EXPECT_EQ(static_cast<unsigned char>(b[800]), 50);
  EXPECT_EQ(static_cast<unsigned char>(b[801]), 6);  // the default output LUT "DEFAULT"
  EXPECT_EQ(static_cast<unsigned char>(b[802]), 6);  // Rec.709
  EXPECT_EQ(static_cast<unsigned char>(b[803]), c.bits);
  EXPECT_EQ(BE16(b, 804), c.packing);
  EXPECT_EQ(BE16(b, 806), 0u);
  // Offset of the pixel data from the start of the file, equal to the header length at byte 4, so
  // pixels follow the header directly.
  EXPECT_EQ(BE32(b, 808), 2048u);
  EXPECT_TRUE(AllBytes(b, 812, 8, 0xFF));
  EXPECT_TRUE(AllBytes(b, 820, 32, 0));
  // The seven unused image elements, 72 bytes each: 40 bytes of undefined numbers, then 32 bytes
  // of empty description. Element 2 starts at 852, 72 bytes after the first one at 780, and
  // element 8 ends at 1356, where the next check goes on.
  for (std::size_t e = 0; e < 7; ++e) {
    EXPECT_TRUE(AllBytes(b, 852 + 72 * e, 40, 0xFF)) << "element " << e + 2;
    EXPECT_TRUE(AllBytes(b, 892 + 72 * e, 32, 0)) << "element " << e + 2;
  }
  EXPECT_TRUE(AllBytes(b, 1356, 52, 0));
  // Orientation header.
  EXPECT_TRUE(AllBytes(b, 1408, 24, 0xFF));
  EXPECT_TRUE(AllBytes(b, 1432, 124, 0));
  // The reel name goes into a 32-byte text field padded with NULs; readers show it as the input
  // device.
  EXPECT_EQ(b.substr(1556, 32), std::string("A001") + std::string(28, '\0'));
  EXPECT_TRUE(AllBytes(b, 1588, 32, 0));
  EXPECT_TRUE(AllBytes(b, 1620, 24, 0xFF));
  EXPECT_TRUE(AllBytes(b, 1644, 20, 0));
  // Film information header.
  EXPECT_TRUE(AllBytes(b, 1664, 48, 0));
  EXPECT_TRUE(AllBytes(b, 1712, 12, 0xFF));
  // The comparison is exact, so the writer must store 23.976 and not the quotient 24000/1001 =
  // 23.976024. The television header at byte 1940 repeats the same value.
  EXPECT_EQ(BEFloat(b, 1724), 23.976f);
  EXPECT_TRUE(AllBytes(b, 1728, 4, 0xFF));
  EXPECT_TRUE(AllBytes(b, 1732, 188, 0));
  // Television information header.
  EXPECT_EQ(BE32(b, 1920), 0x01000000u);
  EXPECT_TRUE(AllBytes(b, 1924, 16, 0xFF));
  EXPECT_EQ(BEFloat(b, 1940), 23.976f);
  EXPECT_TRUE(AllBytes(b, 1944, 28, 0xFF));
  EXPECT_TRUE(AllBytes(b, 1972, 76, 0));
}

// One row for each depth the writer accepts here. The generator turns a row into a suffix such as
// "10Bits", so a failure names its depth.
INSTANTIATE_TEST_SUITE_P(Depths, DpxHeader,
                         ::testing::Values(HeaderCase{10, 4, 1023, 1}, HeaderCase{12, 6, 4095, 1},
                                           HeaderCase{16, 6, 65535, 0}),
                         [](const auto& info) { return std::to_string(info.param.bits) + "Bits"; });

// Both functions are static and need no opened writer. The colorimetric code follows ict_color
// alone in these rows (7 gives 6, 1 gives 4, 0 and 3 give 0), whatever LUTs are on.
TEST(DpxCodes, TransferAndColorimetricFromTheColourSettings) {
  struct Case {
    const char* label;
    int ictColor;
    bool ictLut;
    std::wstring ictName;
    bool octLut;
    std::wstring octName;
    std::uint8_t transfer;
    std::uint8_t colorimetric;
  };
  // An enabled output LUT decides the transfer code by itself: Q-Log2 input with DEFAULT output
  // gives 6, not the 3 that Q-Log2 gives alone. With both LUTs off the code is 2. Names are
  // matched with their case, so "q-log2" and "rec709" fall to 0.
  const Case cases[] = {
      {"Rec709NoLuts", 7, true, L"Other", false, L"DEFAULT", 6, 6},
      {"NoInputLutIsLinear", 7, false, L"DEFAULT", false, L"DEFAULT", 2, 6},
      {"LogInputLut", 1, true, L"Q-Log2", false, L"DEFAULT", 3, 4},
      {"OtherLogInputLut", 0, true, L"DozoDor", false, L"DEFAULT", 3, 0},
      {"NameComparedExactly", 0, true, L"q-log2", false, L"DEFAULT", 0, 0},
      {"OutputLutRec709", 0, false, L"DEFAULT", true, L"REC709", 6, 0},
      {"OutputLutDefault", 3, true, L"Q-Log2", true, L"DEFAULT", 6, 0},
      {"OutputLutListedAsZero", 7, false, L"DEFAULT", true, L"Gamma2.4", 0, 6},
      {"OutputLutUnknown", 7, true, L"Q-Log2", true, L"my look", 0, 6},
      {"OutputLutCase", 7, true, L"Q-Log2", true, L"rec709", 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ColorParam colour;
    colour.ict_color = c.ictColor;
    colour.ict_lut_enable = c.ictLut;
    colour.ict_lut_name = c.ictName;
    colour.oct_lut_enable = c.octLut;
    colour.oct_lut_name = c.octName;
    EXPECT_EQ(CFormatDPX::TransferCode(colour), c.transfer);
    EXPECT_EQ(CFormatDPX::ColorimetricCode(colour), c.colorimetric);
  }
}

// Above 30 frames per second the BCD frame digits count frame pairs and a field bit tells the two
// apart. Unless use_12m_tc is set, the writer stores 2 x frames + field bit and clears the flags:
// 12 with the bit set becomes 25, and 29 without it becomes 58, carried in decimal digits.
TEST(DpxTimecode, TwelveMRuleAboveThirtyFrames) {
  struct Case {
    const char* label;
    corvel::FRAMEMODE mode;
    bool use12m;
    // Kept unsigned so the rows can set bit 31; it is cast to the signed type only for the calls.
    std::uint32_t in;
    std::uint32_t out;
  };
  const Case cases[] = {
      // Frames 12 and the second-field bit 15: frame 25 of the doubled count.
      {"59.94", corvel::FRAMEMODE_59_94, false, 0x01020312u | 0x8000u, 0x01020325u},
      {"59.94Kept", corvel::FRAMEMODE_59_94, true, 0x01020312u | 0x8000u, 0x01020312u | 0x8000u},
      {"60FirstField", corvel::FRAMEMODE_60, false, 0x01020312u, 0x01020324u},
      {"47.95", corvel::FRAMEMODE_47_952, false, 0x00000011u | 0x8000u, 0x00000023u},
      // 50: the field bit is bit 31; flags 6, 7, 15, 23, 30 and 31 go.
      {"50", corvel::FRAMEMODE_50, false, 0x80000010u | 0x80C0u, 0x00000021u},
      {"50FirstFieldFlagsCleared", corvel::FRAMEMODE_50, false, 0x40800000u | 0x8000u | 0x0003u, 0x00000006u},
      {"59.94DropFrameFlagCleared", corvel::FRAMEMODE_59_94_DF, false, 0x00000040u | 0x29u, 0x00000058u},
      {"23.98Never", corvel::FRAMEMODE_23_976, false, 0x01020312u | 0x80C0u, 0x01020312u | 0x80C0u},
      {"30Never", corvel::FRAMEMODE_30, false, 0x000000D9u, 0x000000D9u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Job job;
    job.clip.frameMode = c.mode;
    CFormatDPX w;
    // No frame is processed in this test, so the folder /out need not exist.
    WRITER_TARGET t{L"/out/A_%04d.dpx", 0};
    const boost::any p(Dpx(8, 8, 10, L"", c.use12m));
    ASSERT_EQ(w.Open(&p, &t), rc::OK);
    ASSERT_EQ(w.Initialize(&job.property), rc::OK);
    EXPECT_EQ(w.HeaderTimecode(static_cast<std::int32_t>(c.in)), c.out);
    // BuildHeader receives the raw word and converts it itself. Passing it the result of
    // HeaderTimecode would double the frames a second time.
    const auto h = w.BuildHeader(static_cast<std::int32_t>(c.in));
    const std::string b(h.begin(), h.end());
    EXPECT_EQ(BE32(b, 1920), c.out);
  }
}

// The rates are compared as exact floats, so 30000/1001 = 29.97003 would fail where 29.97 is
// expected.
TEST(DpxRate, ThreeDecimalsOrUndefined) {
  struct Case {
    corvel::FRAMEMODE mode;
    float rate;
  };
  for (const Case c : {Case{corvel::FRAMEMODE_23_976, 23.976f}, Case{corvel::FRAMEMODE_29_97, 29.97f},
                       Case{corvel::FRAMEMODE_59_94, 59.94f}, Case{corvel::FRAMEMODE_25, 25.0f},
                       Case{corvel::FRAMEMODE_NONE, 0.0f}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.mode));
    Job job;
    job.clip.frameMode = c.mode;
    CFormatDPX w;
    WRITER_TARGET t{L"/out/A_%04d.dpx", 0};
    // Open also accepts a missing parameter record; the rate comes from the clip and needs none.
    ASSERT_EQ(w.Open(nullptr, &t), rc::OK);
    ASSERT_EQ(w.Initialize(&job.property), rc::OK);
    const auto h = w.BuildHeader(0);
    const std::string b(h.begin(), h.end());
    // A clip without a rate must be marked undefined in both headers, since a stored 0.0 would
    // read as a real rate of zero.
    if (c.mode == corvel::FRAMEMODE_NONE) {
      EXPECT_TRUE(AllBytes(b, 1724, 4, 0xFF));
      EXPECT_TRUE(AllBytes(b, 1940, 4, 0xFF));
    } else {
      EXPECT_EQ(BEFloat(b, 1724), c.rate);
      EXPECT_EQ(BEFloat(b, 1940), c.rate);
    }
  }
}

// ReelField cuts the UTF-8 form to at most 32 bytes without splitting a character. Cutting ends
// the name: the six x after the dropped character would have room for one byte but must not move
// up.
TEST(DpxReel, UtfEightCutAtACharacterBoundary) {
  // 31 ASCII bytes, then a three-byte character over bytes 31-33: cut before it.
  const std::wstring forty = std::wstring(31, L'R') + L"\u20AC" + std::wstring(6, L'x');
  EXPECT_EQ(CFormatDPX::ReelField(forty), std::string(31, 'R'));
  // A character ending at byte 32 stays; the field has no terminator then.
  const std::wstring exact = std::wstring(30, L'R') + L"\u00E9" + L"tail";
  EXPECT_EQ(CFormatDPX::ReelField(exact), std::string(30, 'R') + "\xC3\xA9");
  // A four-byte character starting at byte 32 is cut with its tail.
  EXPECT_EQ(CFormatDPX::ReelField(std::wstring(32, L'R') + L"\U0001F3AC"), std::string(32, 'R'));
  // The result is not padded; filling up to 32 bytes is left to BuildHeader.
  EXPECT_EQ(CFormatDPX::ReelField(L"A001"), "A001");
  EXPECT_EQ(CFormatDPX::ReelField(L""), "");

  CFormatDPX w;
  WRITER_TARGET t{L"/out/A_%04d.dpx", 0};
  const boost::any p(Dpx(8, 8, 16, forty));
  ASSERT_EQ(w.Open(&p, &t), rc::OK);
  // Open alone is enough for BuildHeader here; Initialize is not called.
  const auto h = w.BuildHeader(0);
  const std::string b(h.begin(), h.end());
  EXPECT_EQ(b.substr(1556, 32), std::string(31, 'R') + '\0');
  // The 32 bytes behind the reel field must stay zero, which would show a name that ran over its
  // field.
  EXPECT_TRUE(AllBytes(b, 1588, 32, 0));
}

// Checks code = round(sample x top / 65535). For 10 bits, 65503 gives 1022.5005 and so 1023, while
// 65502 gives 1022.48 and so 1022. For 12 bits, 0xFFF0 gives 4094.06 and so 4094, where merely
// dropping the low four bits would give 4095.
TEST(DpxPixels, PackingsAndRounding) {
  // One line of four pixels; every plane carries the same sample. A sample
  // becomes the nearest code of the depth, 65535 being its top code: the
  // samples on either side of where the code changes at the ends.
  struct Case {
    std::uint8_t bits;
    std::uint16_t in[4];
    // The 12-bit codes are listed as they lie in the file, in the upper bits of a 16-bit word:
    // 4095 is 0xFFF0 and 1 is 0x0010.
    std::uint32_t expected[4];  // per pixel: the 10-bit word, or each 16-bit word
  };
  const Case cases[] = {
      {10, {65503, 65502, 33, 32}, {1023, 1022, 1, 0}},
      {10, {0xFFFF, 0x8000, 0x0000, 0x003F}, {1023, 512, 0, 1}},
      {12, {65527, 65526, 9, 8}, {0xFFF0, 0xFFE0, 0x0010, 0x0000}},
      {12, {0xFFFF, 0xFFF0, 0x0000, 0x0007}, {0xFFF0, 0xFFE0, 0x0000, 0x0000}},
      {16, {0xFFFF, 0x1234, 0x0001, 0x0000}, {0xFFFF, 0x1234, 0x0001, 0x0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bits));
    testsupport::TempDir dir;
    DpxJob j(dir.path(), Dpx(4, 1, c.bits));
    auto pic = Picture(4, 1, Samples::U16);
    for (std::uint32_t p = 0; p < 3; ++p) std::memcpy(pic->GetPlane(p), c.in, sizeof c.in);
    ASSERT_EQ(j.Write(0, pic.get()), rc::OK);
    const std::string b = testsupport::ReadFile(j.File(0));
    for (int x = 0; x < 4; ++x) {
      if (c.bits == 10) {
        const std::uint32_t v = c.expected[x];
        // Red lies in bits 31-22, green in 21-12, blue in 11-2, and the two lowest bits are zero.
        // Code 1 in all three gives 0x00401004.
        EXPECT_EQ(BE32(b, 2048 + 4 * x), v << 22 | v << 12 | v << 2) << x;
      } else {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(BE16(b, 2048 + 6 * x + 2 * k), c.expected[x]) << x;
      }
    }
  }
}

// Sample16 depends on plane and position, so swapped planes or lines show up. With a width of 3 a
// line takes 18 bytes, and the second must start directly at 2048 + 18, without padding to a
// multiple of four.
TEST(DpxPixels, PlanesInRedGreenBlueOrder) {
  testsupport::TempDir dir;
  DpxJob j(dir.path(), Dpx(3, 2, 16));
  auto pic = Picture(3, 2, Samples::U16);
  ASSERT_EQ(j.Write(0, pic.get()), rc::OK);
  const std::string b = testsupport::ReadFile(j.File(0));
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 3; ++x)
      for (int p = 0; p < 3; ++p)
        EXPECT_EQ(BE16(b, 2048 + (y * 3 + x) * 6 + 2 * p), Sample16(p, x, y)) << x << "," << y << "," << p;
}

TEST(DpxPixels, TheOutputWindowIsCentredInALargerBuffer) {
  // 8 x 6 and 7 x 5 buffers around a 4 x 2 picture: the surplus is split,
  // the odd column and line going to the right and the bottom.
  for (const auto& [bw, bh] : {std::pair{8u, 6u}, std::pair{7u, 5u}, std::pair{4u, 2u}}) {
    SCOPED_TRACE(std::to_string(bw) + "x" + std::to_string(bh));
    testsupport::TempDir dir;
    DpxJob j(dir.path(), Dpx(4, 2, 16));
    auto pic = Picture(bw, bh, Samples::U16);
    ASSERT_EQ(j.Write(0, pic.get()), rc::OK);
    const std::string b = testsupport::ReadFile(j.File(0));
    ASSERT_EQ(b.size(), 2048u + 4 * 2 * 6);
    // For 7 x 5 this gives x0 = 1 and y0 = 1, leaving two columns at the right and two lines at
    // the bottom. The 4 x 2 buffer gives 0 and 0, the case with nothing to cut.
    const std::uint32_t x0 = (bw - 4) / 2, y0 = (bh - 2) / 2;
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(BE16(b, 2048 + (y * 4 + x) * 6), Sample16(0, x0 + x, y0 + y)) << x << "," << y;
  }
}

// For 10 bits the file takes 1920 x 4 x 1080 + 2048 = 8296448 bytes, for 12 bits 12443648. The
// size on disk and the reported size are compared with the same number, so neither can drift from
// the other unseen.
TEST(DpxSizes, FullHdFilesAndTheReportedSize) {
  for (const auto& [bits, perPixel] : {std::pair<std::uint8_t, std::uint64_t>{10, 4}, {12, 6}}) {
    SCOPED_TRACE(static_cast<int>(bits));
    testsupport::TempDir dir;
    DpxJob j(dir.path(), Dpx(1920, 1080, bits));
    auto pic = Picture(1920, 1080, Samples::U16);
    ASSERT_EQ(j.Write(0, pic.get()), rc::OK);
    const std::uint64_t expected = 1920 * perPixel * 1080 + 2048;
    EXPECT_EQ(fs::file_size(j.File(0)), expected);
    std::uint64_t reported = 0;
    ASSERT_EQ(j.writer.GetFrameSize(&reported), rc::OK);
    EXPECT_EQ(reported, expected);
  }
  CFormatDPX w;
  // A null result pointer is answered with an error code, even on a writer that was not opened.
  EXPECT_EQ(w.GetFrameSize(nullptr), static_cast<RESULT>(0xFFFFFFFFu));
}

TEST(DpxParameters, DefaultsAndTheVideoFormat) {
  CFormatDPX w;
  WRITER_TARGET t{L"/out/A001_%07d.dpx", 0};
  // A record of another format keeps the defaults.
  const boost::any other(corvel::ParamTIF{});
  // The type inside the boost::any decides whether it is used; a record of the wrong type is no
  // error.
  ASSERT_EQ(w.Open(&other, &t), rc::OK);
  EXPECT_EQ(w.Width(), 4096);
  EXPECT_EQ(w.Height(), 2160);
  EXPECT_EQ(w.BitDepth(), 16);
  EXPECT_FALSE(w.Use12MTc());
  VideoFrameFormat f;
  f.aspect = 1.5f;
  ASSERT_EQ(w.GetVideoFormat(&f), rc::OK);
  // GetVideoFormat leaves the caller's aspect alone, which is why 1.5 comes back.
  EXPECT_EQ(f, (VideoFrameFormat{4096, 2160, 16, 0, 1, 0, 0, 1.5f}));

  const boost::any p(Dpx(1920, 1080, 10, L"R1", true));
  // Opening the same writer again replaces the earlier values. The video format keeps saying 16
  // bits although the file depth is now 10: it describes the planes the writer wants, not the
  // file.
  ASSERT_EQ(w.Open(&p, &t), rc::OK);
  EXPECT_EQ(w.Width(), 1920);
  EXPECT_EQ(w.ReelName(), L"R1");
  EXPECT_TRUE(w.Use12MTc());
  ASSERT_EQ(w.GetVideoFormat(&f), rc::OK);
  EXPECT_EQ(f, (VideoFrameFormat{1920, 1080, 16, 0, 1, 0, 0, 1.5f}));
  std::wstring base;
  ASSERT_EQ(w.GetBaseName(&base), rc::OK);
  // The base name drops the folder, the number pattern and the separator in front of it.
  EXPECT_EQ(base, L"A001");
  EXPECT_EQ(w.GetKind(), 1u);
}

// Each row has a single cause of refusal: the depth rows use a good picture, and the buffer rows a
// good depth. An empty folder afterwards shows that the checks come before a file is made.
TEST(DpxRefusals, NothingIsCreated) {
  struct Case {
    const char* label;
    std::uint8_t bits;
    // Returns the raw pointers Process takes and puts their owners into the vector it is given, so
    // the buffers live until the call has returned.
    std::function<std::vector<IBuf*>(std::vector<std::shared_ptr<IBuf>>&)> buffers;
    RESULT result;
  };
  const auto one = [](std::shared_ptr<IBuf> b) {
    return [b](std::vector<std::shared_ptr<IBuf>>& keep) {
      keep.push_back(b);
      return std::vector<IBuf*>{b.get()};
    };
  };
  const Case cases[] = {
      {"Depth8", 8, one(Picture(16, 8, Samples::U16)), rc::INVALID_ARG},
      {"Depth14", 14, one(Picture(16, 8, Samples::U16)), rc::INVALID_ARG},
      {"NoBuffer", 10, [](auto&) { return std::vector<IBuf*>{}; }, rc::FRAME_BUFFER},
      {"NullBuffer", 10, [](auto&) { return std::vector<IBuf*>{nullptr}; }, rc::FRAME_BUFFER},
      {"NotVideo", 10, one(std::make_shared<PlainBuffer>()), rc::FRAME_BUFFER},
      {"NarrowerThanTheOutput", 10, one(Picture(15, 8, Samples::U16)), rc::FRAME_BUFFER},
      {"LowerThanTheOutput", 16, one(Picture(16, 7, Samples::U16)), rc::FRAME_BUFFER},
      {"PlanesShortOfTheFormat", 12, one(std::make_shared<ShortPlanes>(16, 8, 16 * 8 * 2 - 1)), rc::FRAME_BUFFER},
      {"PlanesOfEightBits", 10, one(std::make_shared<ShortPlanes>(16, 8, 16 * 8)), rc::FRAME_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir dir;
    DpxJob j(dir.path(), Dpx(16, 8, c.bits));
    std::vector<std::shared_ptr<IBuf>> keep;
    EXPECT_EQ(j.writer.Process(0, c.buffers(keep)), c.result);
    EXPECT_TRUE(Listing(dir.path()).empty());
  }
  // A picture whose file would pass 4 GiB: its 32-bit sizes cannot say it.
  testsupport::TempDir dir;
  DpxJob j(dir.path(), Dpx(65535, 65535, 16));
  // 65535 x 65535 x 6 is about 25.8 billion bytes, past the limit of 4294967296. The null buffer
  // would give FRAME_BUFFER if it were looked at first, so INVALID_ARG also fixes the order of the
  // checks and spares the test a huge picture.
  EXPECT_EQ(j.writer.Process(0, {nullptr}), rc::INVALID_ARG);
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST(DpxExisting, KeptUnlessOverwriting) {
  // Only duplication 1 overwrites; 0 and 2 both keep the old file and report ALREADY_EXISTS. Frame
  // 0 has no file yet and is written in all three modes.
  for (const std::uint32_t duplication : {0u, 2u, 1u}) {
    SCOPED_TRACE(duplication);
    testsupport::TempDir dir;
    DpxJob j(dir.path(), Dpx(16, 8, 10));
    j.job.property.option.duplication = duplication;
    ASSERT_EQ(j.writer.Initialize(&j.job.property), rc::OK);
    testsupport::WriteFile(j.File(1), "old frame");
    auto pic = Picture(16, 8, Samples::U16);
    EXPECT_EQ(j.Write(0, pic.get()), rc::OK);
    if (duplication == 1) {
      EXPECT_EQ(j.Write(1, pic.get()), rc::OK);
      EXPECT_EQ(fs::file_size(j.File(1)), 16u * 8 * 4 + 2048);
    } else {
      EXPECT_EQ(j.Write(1, pic.get()), rc::ALREADY_EXISTS);
      EXPECT_EQ(testsupport::ReadFile(j.File(1)), "old frame");
    }
    // Only the frame files: no temporary file stays.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"A001_0086400.dpx", "A001_0086401.dpx"}));
  }
}

TEST(DpxNames, FramesWithoutAName) {
  testsupport::TempDir dir;
  CFormatDPX w;
  Job job;
  WRITER_TARGET t{W(dir / "clip.dpx"), 0};
  const boost::any p(Dpx(16, 8, 10));
  // The pattern has no number field, so Open refuses it. Initialize still succeeds, and the frame
  // then fails with OUTPUT_OPEN because no name can be made for it.
  EXPECT_EQ(w.Open(&p, &t), rc::INVALID_ARG);
  ASSERT_EQ(w.Initialize(&job.property), rc::OK);
  auto pic = Picture(16, 8, Samples::U16);
  EXPECT_EQ(w.Process(0, {pic.get()}), rc::OUTPUT_OPEN);
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST(DpxReaders, OiiotoolReportsTheHeader) {
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir dir;
  DpxJob j(dir.path(), Dpx(64, 32, 10, L"REEL_07"));
  j.job.clip.frameMode = corvel::FRAMEMODE_23_976;
  j.job.property.colour.ict_color = 7;
  ASSERT_EQ(j.writer.Initialize(&j.job.property), rc::OK);
  // The two constants join to 0x01020304, which must be shown as 01:02:03:04.
  auto pic = Picture(64, 32, Samples::U16, 0x01000000 | 0x00020304);
  ASSERT_EQ(j.Write(0, pic.get()), rc::OK);
  // The strings searched for below are oiiotool's own wording and spacing, so they depend on its
  // output format as well as on the file.
  const auto [status, info] = testsupport::Run("oiiotool --info -v '" + j.File(0).string() + "'");
  ASSERT_EQ(status, 0);
  EXPECT_NE(info.find("64 x   32, 3 channel, uint10 dpx"), std::string::npos) << info;
  EXPECT_NE(info.find("oiio:BitsPerSample: 10"), std::string::npos) << info;
  EXPECT_NE(info.find("dpx:Transfer: \"ITU-R 709-4\""), std::string::npos) << info;
  EXPECT_NE(info.find("dpx:Colorimetric: \"ITU-R 709-4\""), std::string::npos) << info;
  EXPECT_NE(info.find("dpx:FrameRate: 23.976"), std::string::npos) << info;
  EXPECT_NE(info.find("dpx:TemporalFrameRate: 23.976"), std::string::npos) << info;
  EXPECT_NE(info.find("dpx:TimeCode: \"01:02:03:04\""), std::string::npos) << info;
  EXPECT_NE(info.find("dpx:Packing: \"Filled, method A\""), std::string::npos) << info;
  EXPECT_NE(info.find("dpx:InputDevice: \"REEL_07\""), std::string::npos) << info;
}

TEST(DpxReaders, FfmpegDecodesTenAndSixteenBits) {
  QM_REQUIRE_TOOL("ffmpeg");
  // The 16-bit samples must come back unchanged. The 10-bit ones have lost precision, so the
  // expected value is worked out from the rounded code: 512 becomes 512 x 64 + 32 = 32800, and
  // 1023 becomes 65535.
  for (const std::uint8_t bits : {10, 16}) {
    SCOPED_TRACE(static_cast<int>(bits));
    testsupport::TempDir dir;
    DpxJob j(dir.path(), Dpx(32, 16, bits));
    auto pic = Picture(32, 16, Samples::U16);
    ASSERT_EQ(j.Write(0, pic.get()), rc::OK);
    const fs::path raw = dir / "decoded.rgb48";
    ASSERT_TRUE(testsupport::Ffmpeg("-i '" + j.File(0).string() + "' -f rawvideo -pix_fmt rgb48le '" + raw.string() + "'"));
    const std::string d = testsupport::ReadFile(raw);
    ASSERT_EQ(d.size(), 32u * 16 * 6);
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 32; ++x) {
        for (int p = 0; p < 3; ++p) {
          const std::uint16_t v = Sample16(p, x, y);
          std::uint16_t expected = v;
          if (bits == 10) {
            // The 10-bit code ffmpeg widens by repeating its top bits.
            const auto ten = static_cast<std::uint32_t>(std::lround(v * 1023.0 / 65535.0));
            expected = static_cast<std::uint16_t>(ten << 6 | ten >> 4);
          }
          ASSERT_EQ(LE16(d, (std::size_t{y} * 32 + x) * 6 + 2 * p), expected) << x << "," << y << "," << p;
        }
      }
    }
  }
}
