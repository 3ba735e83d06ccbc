// The compressed-video clip reader over libKelFileIO.so, on clips the ffmpeg
// command line makes.
#include "playback/QuarroReader.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The wrapper is built on the first call and never deleted, so the tests that call this share one
// loaded library, and it is still loaded when any reader or frame buffer they made is destroyed.
CQuarroSymbol* Symbol() {
  static CQuarroSymbol* s = new CQuarroSymbol(KELFILEIO_PATH);
  return s;
}

class QuarroReaderTest : public ::testing::Test {
 protected:
  // Without ffmpeg this returns early and leaves s_dir null and s_made false. Path() and W()
  // dereference s_dir, so they may only be called once SetUp has let the test through.
  static void SetUpTestSuite() {
    if (!testsupport::HaveTool("ffmpeg")) return;
    s_dir = std::make_unique<testsupport::TempDir>();
    const std::string src = "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 6 ";
    // Both clips hold the same six 96x64 pictures. The MXF clip has a key frame every three
    // pictures, so reaching its frame 4 means decoding from an earlier one. The second command
    // runs only if the first succeeded.
    s_made = testsupport::Ffmpeg(src + "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le " + Path("a.mov")) &&
             testsupport::Ffmpeg(src + "-c:v libx264 -pix_fmt yuv422p10le -g 3 -f mxf " + Path("b.mxf"));
  }
  static void TearDownTestSuite() { s_dir.reset(); }
  void SetUp() override {
    QM_REQUIRE_TOOL("ffmpeg");
    // A fatal failure in SetUp keeps the test body from running, so the tests below can take the
    // clips and the library for granted.
    ASSERT_TRUE(s_made);
    ASSERT_TRUE(Symbol()->m_valid);
  }
  static std::string Path(const std::string& n) { return (s_dir->path() / n).string(); }
  static std::wstring W(const std::string& n) { return (s_dir->path() / n).wstring(); }
  static inline std::unique_ptr<testsupport::TempDir> s_dir;
  static inline bool s_made = false;
};

TEST_F(QuarroReaderTest, ChunksMapFramesToFilesAndDescribeTheirPlanes) {
  CQuarroReader r(Symbol());
  // Each record is path, first frame, last frame and start offset. The last frame is 12, which
  // gives the 13 frames expected; it lands on 12 - 9 + 2 = 5, the last picture of the MXF clip.
  std::vector<RawChunkRecord> list = {{W("a.mov"), 0, 5, 0}, {L"", 6, 8, 0}, {W("b.mxf"), 9, 12, 2}};
  EXPECT_EQ(13, r.OpenChunks(&list));
  EXPECT_TRUE(r.IsOpened());
  EXPECT_EQ(4098u, r.GetPixelType(0));
  // A chunk without a file and an index past the list (3, below) both answer 0.
  EXPECT_EQ(0u, r.GetPixelType(1));
  EXPECT_EQ(8201u, r.GetPixelType(2));
  EXPECT_EQ(0u, r.GetPixelType(3));
  CQuarroReaderBuf buf;
  ASSERT_EQ(0, r.GetFrame(3, 0xFFFFFFFF, &buf));
  const RawFrameDesc& d = buf.GetFrameDesc();
  EXPECT_EQ(1u, d.planeCount);
  EXPECT_EQ(RawFrameDesc::COLOR_YUV, d.colorKind);
  // 96 * 8 / 3 is 256 bytes a line, the pitch checked next, and 64 lines make 16384 bytes.
  // Multiplying before dividing matters: 8 / 3 alone would round down to 2.
  EXPECT_EQ(96u * 8 / 3 * 64, buf.GetPlaneSize(0));  // 96 is two 48-pixel groups
  EXPECT_EQ(256u, d.planes[0].pitch);
  // Frame 10 is frame 3 of the MXF file (start offset 2).
  ASSERT_EQ(0, r.GetFrame(10, 12, &buf));
  EXPECT_EQ(2, buf.m_clipIndex);
  EXPECT_EQ(3, buf.m_frameInClip);
  EXPECT_EQ(3u, buf.GetFrameDesc().planeCount);
  // The two chroma planes are interleaved in one block, so they share an address. It follows the
  // luma directly: 2 bytes * 96 * 64 = 12288 bytes in.
  EXPECT_EQ(buf.GetPlane(1), buf.GetPlane(2));
  EXPECT_EQ(static_cast<std::uint8_t*>(buf.GetPlane(0)) + 2 * 96 * 64, buf.GetPlane(1));
  // The missing chunk's frames and frames outside every chunk.
  EXPECT_EQ(-1, r.GetFrame(7, 7, &buf));
  // A failed read still reports which chunk the frame lies in.
  EXPECT_EQ(1, buf.m_clipIndex);
  // The fives make sure that the zeros expected below are written by the call and are not left
  // over.
  buf.m_clipIndex = 5;
  buf.m_frameInClip = 5;
  EXPECT_EQ(-1, r.GetFrame(40, 40, &buf));
  EXPECT_EQ(0, buf.m_clipIndex);
  EXPECT_EQ(0, buf.m_frameInClip);
  EXPECT_NE(nullptr, r.GetFrameMeta(10));
  EXPECT_EQ(nullptr, r.GetFrameMeta(2));  // a QuickTime chunk has no MXF reader
}

TEST_F(QuarroReaderTest, ASecondFileThatCannotBeOpenedEndsTheList) {
  testsupport::WriteFile(s_dir->path() / "bad.mxf", std::string(3000, 'q'));
  CQuarroReader r(Symbol());
  testsupport::LogCapture log;
  std::vector<RawChunkRecord> list = {{W("a.mov"), 0, 5, 0}, {W("bad.mxf"), 6, 9, 0}, {W("b.mxf"), 10, 15, 0}};
  // Counting stops before the bad file: frames 0 to 5 stay, and the good clip behind it is
  // dropped. A record with an empty path, as in the test above, leaves a gap instead and the list
  // goes on.
  EXPECT_EQ(6, r.OpenChunks(&list));
  EXPECT_TRUE(log.Has("<CQuarroReader::init> <Failed to open file " + Path("bad.mxf") + ">"));
  EXPECT_EQ(0u, r.GetPixelType(1));
  // A null list also closes what was open: the reader held six frames until here.
  EXPECT_EQ(0, r.OpenChunks(nullptr));
  EXPECT_FALSE(r.IsOpened());
}

TEST_F(QuarroReaderTest, MissingLibraryReadsNothing) {
  // The folder does not exist, so loading fails. The wrapper can still be handed to a reader,
  // which then opens no frames and reports -1 from init.
  CQuarroSymbol missing((s_dir->path() / "nowhere" / "libKelFileIO.so").string());
  EXPECT_FALSE(missing.m_valid);
  CQuarroReader r(&missing);
  std::vector<RawChunkRecord> list = {{W("a.mov"), 0, 5, 0}};
  EXPECT_EQ(0, r.OpenChunks(&list));
  QuarroChunk c;
  EXPECT_EQ(-1, r.init(c, 0));
}

TEST_F(QuarroReaderTest, AnUnusableNativeTypeIsRetriedOnceAsYvu) {
  // The hook is looked up in the module the wrapper has already loaded, so it acts on the very
  // library the reader calls.
  auto force = reinterpret_cast<KelFileIOTestForceNativeFn>(dlsym(Symbol()->m_module, "KelFileIOTestForceNative"));
  ASSERT_NE(nullptr, force);
  force(KEL_PIXEL_UYVY);
  CQuarroReader r(Symbol());
  std::vector<RawChunkRecord> list = {{W("a.mov"), 0, 5, 0}};
  const int n = r.OpenChunks(&list);
  // The forced type is taken back before anything is asserted, since a failed ASSERT would return
  // and leave it set for later tests.
  force(0);
  ASSERT_EQ(6, n);
  EXPECT_EQ(4097u, r.GetPixelType(0));
  testsupport::LogCapture log;
  CQuarroReaderBuf buf;
  ASSERT_EQ(0, r.GetFrame(2, 2, &buf));
  // The retry happens inside GetFrame and changes the chunk's type: it was still 4097 after
  // opening.
  EXPECT_EQ(KEL_PIXEL_YVU10, r.GetPixelType(0));
  const RawFrameDesc& d = buf.GetFrameDesc();
  EXPECT_EQ(3u, d.planeCount);
  // Y, U, V: U is the library's last plane in Y, V, U order.
  auto* y = static_cast<std::uint8_t*>(buf.GetPlane(0));
  // Luma takes 2 * 96 * 64 = 12288 bytes and each half-width chroma plane 6144, so V starts at
  // 12288 and U at 18432.
  EXPECT_EQ(y + 3 * 96 * 64, buf.GetPlane(1));
  EXPECT_EQ(y + 2 * 96 * 64, buf.GetPlane(2));
  const auto text = log.Text();
  const auto uyvy = text.find("<CQuarroReaderBuf::SetBufInf><PixelType_UYVY>");
  const auto retry = text.find("<CQuarroReader::GetFrame> <Retry Optimal YVU10>");
  // Both texts must be found before their order is compared: npos is the largest value, so a
  // missing retry line would pass the EXPECT_LT.
  ASSERT_NE(std::string::npos, uyvy);
  ASSERT_NE(std::string::npos, retry);
  EXPECT_LT(uyvy, retry);
}

TEST_F(QuarroReaderTest, AFrameHeldAfterCloseStaysReadable) {
  auto buf = std::make_unique<CQuarroReaderBuf>();
  std::string copy;
  {
    // The reader lives only in this inner block, while the buffer outside it keeps the frame.
    CQuarroReader r(Symbol());
    std::vector<RawChunkRecord> list = {{W("b.mxf"), 0, 5, 0}};
    ASSERT_EQ(6, r.OpenChunks(&list));
    ASSERT_EQ(0, r.GetFrame(4, 4, buf.get()));
    copy.assign(static_cast<const char*>(buf->GetPlane(0)), buf->GetPlaneSize(0));
    r.Close();
  }
  // The reader is gone; the frame and its instance live on (ASan checks).
  EXPECT_EQ(0, std::memcmp(copy.data(), buf->GetPlane(0), copy.size()));
  buf->Clean();
  EXPECT_EQ(nullptr, buf->GetPlane(0));
}

// Descriptions of frames the library never produces, from made-up records.
TEST(QuarroReaderBuf, DescriptionTable) {
  // The first row needs the most: its plane 0 starts at 4 * 1920 * 1088 and runs for 2 * 1920 *
  // 1080 bytes, which ends just inside this size.
  std::vector<std::uint8_t> storage(6u * 1920 * 1088);  // room for every plane described
  std::uint8_t* const pixels = storage.data();
  struct Row {
    std::uint32_t type, w, h;
    std::int32_t result;
    std::uint32_t planes, size0, size1, pitch0, height0;
    // Byte offsets of the three planes from the start of the pixels; -1 means that a null plane
    // pointer is expected.
    std::ptrdiff_t at0, at1, at2;
    const char* log;
  };
  // Sizes of 1088-line pictures count 1080 lines, while plane offsets step over all 1088. In the
  // 8202 row, size0 is 16 * 1080 = 17280, yet plane 1 starts at 16 * 1088 = 17408 and the
  // described height stays 1088.
  const Row rows[] = {
      {512, 1920, 1088, 0, 3, 2 * 1920 * 1080, 2 * 1920 * 1080, 3840, 1080, 4 * 1920 * 1088, 0, 2 * 1920 * 1088, ""},
      {513, 4, 2, 0, 3, 16, 16, 8, 2, 32, 0, 16, ""},
      {1029, 4, 2, 0, 1, 32, 0, 16, 2, 0, -1, -1, "<PixelType_R10k>"},
      {1031, 4, 2, 0, 1, 64, 0, 32, 2, 0, -1, -1, "<PixelType_ARGB_16u>"},
      {4104, 4, 2, 0, 1, 64, 0, 32, 2, 0, -1, -1, "<PixelType_Y416 (a16)>"},
      {8202, 8, 1088, 0, 3, 2160 * 8, 1080 * 8, 16, 1088, 0, 2 * 8 * 1088, 3 * 8 * 1088, ""},
      {8203, 4, 2, 0, 3, 16, 8, 8, 2, 0, 3 * 8, 2 * 8, ""},
      {256, 4, 2, -1, 0, 0, 0, 0, 0, -1, -1, -1, "<PixelType_RGBA_8u>"},
      {4100, 4, 2, -1, 0, 0, 0, 0, 0, -1, -1, -1, "<PixelType_DNxHD10>"},
      {65536, 4, 2, -1, 0, 0, 0, 0, 0, -1, -1, -1, "<PixelType_SRAW>"},
      {0x1234, 4, 2, -1, 0, 0, 0, 0, 0, -1, -1, -1, "<PixelType default 1234>"},
  };
  for (const Row& row : rows) {
    // A new capture for each row keeps one row's message from satisfying another's check.
    testsupport::LogCapture log;
    CQuarroReaderBuf buf;
    QuarroFrameInfo info;
    // A frame object that is never released: the records hold no frame of
    // the library, so the description is taken without an instance share.
    struct Keep final : IQuarroFrame {
      void Release() override {}
    };
    static Keep keep;
    info.frame = &keep;
    info.data = pixels;
    info.width = row.w;
    info.height = row.h;
    info.pixelType = row.type;
    auto api = std::make_shared<CQuarroApiObj>(nullptr, nullptr);
    EXPECT_EQ(row.result, CQuarroReaderBuf::SetBufInf(&buf, api, info)) << row.type;
    const RawFrameDesc& d = buf.GetFrameDesc();
    EXPECT_EQ(row.planes, d.planeCount) << row.type;
    EXPECT_EQ(row.size0, buf.GetPlaneSize(0)) << row.type;
    EXPECT_EQ(row.size1, buf.GetPlaneSize(1)) << row.type;
    EXPECT_EQ(row.pitch0, d.planes[0].pitch) << row.type;
    EXPECT_EQ(row.height0, d.planes[0].height) << row.type;
    const std::ptrdiff_t at[3] = {row.at0, row.at1, row.at2};
    for (int i = 0; i < 3; ++i) {
      void* const expected = at[i] >= 0 ? static_cast<void*>(pixels + at[i]) : nullptr;
      EXPECT_EQ(expected, buf.GetPlane(static_cast<std::uint32_t>(i))) << row.type << " " << i;
    }
    // Rows with an empty text are not checked for messages at all.
    if (*row.log != 0) {
      EXPECT_TRUE(log.Has(std::string("<CQuarroReaderBuf::SetBufInf>") + row.log)) << row.type;
    }
  }
  // No frame object: "No data".
  testsupport::LogCapture log;
  CQuarroReaderBuf buf;
  EXPECT_EQ(-1, CQuarroReaderBuf::SetBufInf(&buf, nullptr, QuarroFrameInfo{}));
  EXPECT_EQ(0u, buf.GetPlaneSize(0));
  EXPECT_TRUE(log.Has("<CQuarroReaderBuf::SetBufInf> <No data>"));
}

}  // namespace
