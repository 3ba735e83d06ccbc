// DPX and OpenEXR files are checked against their own size before an image
// library sees them: hostile headers give no sequence metadata and no frame,
// quickly and without the allocations they ask for; good files of every kind
// the writers make pass.
#include "SeqTestSupport.h"
#include "TestSupport.h"
#include "sequence/SeqNrtMeta.h"
#include "sequence/SeqImageUtil.h"
#include "sequence/SeqReader.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace seq_test;

namespace {

const char* ProblemOf(const fs::path& file) { return seq::FrameFileProblem(file.string()); }

class FrameFileCheck : public testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
    QM_REQUIRE_TOOL("ffmpeg");
  }
  fs::path Oiio(const std::string& name, const std::string& args) {
    const fs::path out = dir_ / name;
    EXPECT_TRUE(Tool("oiiotool", "--pattern constant:color=0.5,0.25,0.125 " + args + " -o " + Q(out))) << name;
    return out;
  }
  testsupport::TempDir dir_;
};

}  // namespace

TEST_F(FrameFileCheck, FilesTheWritersMakePass) {
  const std::vector<fs::path> good = {
      Oiio("le10.dpx", "320x240 3 -d uint10"),
      Oiio("be10.dpx", "320x240 3 -d uint10 --attrib oiio:Endian big"),
      Oiio("u8.dpx", "33x7 3 -d uint8"),
      Oiio("u12.dpx", "33x7 3 -d uint12"),
      Oiio("rgba16.dpx", "33x7 4 -d uint16 --attrib oiio:Endian big"),
      Oiio("grey.dpx", "33x7 1 -d uint16"),
      Oiio("float.dpx", "33x7 3 -d float"),
      Oiio("half.exr", "33x7 3 -d half"),
      Oiio("zip.exr", "33x7 4 -d float --compression zip"),
      Oiio("tiff.tif", "33x7 3 -d uint16"),
  };
  const fs::path ffmpeg = dir_ / "ff.dpx";
  ASSERT_TRUE(Tool("ffmpeg", "-v error -y -f lavfi -i testsrc=size=34x6 -frames:v 1 -pix_fmt rgb48be " + Q(ffmpeg)));
  for (const fs::path& file : good) EXPECT_EQ(ProblemOf(file), nullptr) << file;
  EXPECT_EQ(ProblemOf(ffmpeg), nullptr);
  // A file of no known kind is not this check's business; a missing one is.
  WriteBytes(dir_ / "other.bin", Bytes(100, 7));
  EXPECT_EQ(ProblemOf(dir_ / "other.bin"), nullptr);
  EXPECT_NE(ProblemOf(dir_ / "missing.dpx"), nullptr);
}

// One field of a good header changed at a time, in both byte orders.
TEST_F(FrameFileCheck, HostileDpxHeaders) {
  struct Case {
    const char* what;
    std::size_t offset;  // 32-bit field, or 16-bit when `narrow`
    std::uint32_t value;
    bool narrow = false;
    std::size_t truncateTo = 0;
  };
  const Case cases[] = {
      {"user data size 0xF0000000", 32, 0xF0000000u},
      {"user data size past the end", 32, 400000},
      {"image data offset past the end", 4, 0x7FFFFFF0u},
      {"stated file size past the end", 16, 400000000u},
      {"generic header size past the end", 24, 0x80000000u},
      {"industry header size past the end", 28, 0x80000000u},
      {"no image element", 770, 0, true},
      {"nine image elements", 770, 9, true},
      {"zero width", 772, 0},
      {"undefined height", 776, 0xFFFFFFFFu},
      {"width beyond the data", 772, 0x10000000u},
      {"height beyond the data", 776, 0x00100000u},
      {"element data offset past the end", 780 + 28, 0x7FFFFFF0u},
      {"packing 3", 780 + 24, 3, true},
      {"coding 2", 780 + 26, 2, true},
      {"truncated inside the headers", 0, 0, false, 1500},
      {"truncated inside the image data", 0, 0, false, 300000},
  };
  for (const bool big : {false, true}) {
    const fs::path valid = Oiio(big ? "b.dpx" : "l.dpx",
                                std::string("320x240 3 -d uint10") + (big ? " --attrib oiio:Endian big" : ""));
    const Bytes original = ReadBytes(valid);
    ASSERT_EQ(std::memcmp(original.data(), big ? "SDPX" : "XPDS", 4), 0);
    ASSERT_EQ(ProblemOf(valid), nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (big ? " (big-endian)" : " (little-endian)"));
      Bytes bytes = original;
      if (c.truncateTo != 0) {
        bytes.resize(c.truncateTo);
      } else if (c.narrow) {
        bytes[c.offset + (big ? 0 : 1)] = static_cast<std::uint8_t>(c.value >> 8);
        bytes[c.offset + (big ? 1 : 0)] = static_cast<std::uint8_t>(c.value);
      } else {
        PutU32(bytes, c.offset, c.value, big);
      }
      const fs::path file = dir_ / "hostile.dpx";
      WriteBytes(file, bytes);
      EXPECT_NE(ProblemOf(file), nullptr);
    }
    // Bit depth 7 is no DPX depth.
    Bytes depth = original;
    depth[780 + 23] = 7;
    WriteBytes(dir_ / "depth.dpx", depth);
    EXPECT_NE(ProblemOf(dir_ / "depth.dpx"), nullptr);
  }
  // The check goes by the content, not the name.
  Bytes disguised = ReadBytes(dir_ / "l.dpx");
  PutU32(disguised, 32, 0xF0000000u, false);
  WriteBytes(dir_ / "disguised_0001.tif", disguised);
  EXPECT_STREQ(ProblemOf(dir_ / "disguised_0001.tif"), "user data size beyond the file");
  // An OpenEXR file OpenEXR refuses.
  Bytes exr = ReadBytes(Oiio("e.exr", "33x7 3 -d half"));
  exr.resize(60);
  WriteBytes(dir_ / "cut.exr", exr);
  EXPECT_NE(ProblemOf(dir_ / "cut.exr"), nullptr);
}

// The two files that took a whole folder scan down: no metadata, no frame,
// the reason in the log, and the process carries on.
TEST_F(FrameFileCheck, HostileDpxGivesNoSequenceAndNoFrame) {
  ASSERT_TRUE(testsupport::WriteHostileDpx(dir_ / "user_0001.dpx", dir_ / "noise_0001.dpx"));
  ASSERT_STREQ(ProblemOf(dir_ / "user_0001.dpx"), "user data size beyond the file");
  ASSERT_NE(ProblemOf(dir_ / "noise_0001.dpx"), nullptr);
  for (const char* name : {"user_0001.dpx", "noise_0001.dpx"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir_ / name;
    LogCapture log;
    CSeqNrtMeta meta;
    EXPECT_EQ(meta.ReadFromSequence(file.wstring(), 20, false), 0);
    EXPECT_FALSE(meta.IsSupportedSize());

    CSeqReader reader;
    ASSERT_EQ(reader.Open(file.wstring(), 2), 1);
    EXPECT_EQ(reader.GetFrameSize(), 0u);
    std::vector<std::uint8_t> room(320 * 240 * 2 * 3 + 64);
    EXPECT_EQ(reader.GetFrame(0, room.data(), static_cast<std::int32_t>(room.size()), nullptr, false),
              CSeqReader::READ_UNREADABLE);
    EXPECT_TRUE(log.Has("<CSeqNrtMeta::ReadFromSequence> <" + file.string() + ": "));
    EXPECT_TRUE(log.Has("<CSeqReader::GetFrame> <" + file.string() + ": "));
  }
}
