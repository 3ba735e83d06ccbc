// Frames written onto a full disk: a small tmpfs mounted for the test (the
// suite skips where mounting is refused). A failed frame answers 0x8100000d
// and leaves nothing under its name and no temporary file; with duplication
// 1 the frame file that was there stays whole.
#include "LogCapture.h"
#include "SmallDisk.h"
#include "WriterTestSupport.h"
#include "writers/FormatDPX.h"
#include "writers/FormatEXR.h"
#include "writers/FormatTIF.h"

#include <gtest/gtest.h>

#include <functional>

using corvel::RESULT;
namespace rc = corvel::rc;
using namespace writertest;

namespace {

using testsupport::SmallDisk;

struct WriterCase {
  const char* label;
  std::function<std::unique_ptr<IFormat>()> make;
  // Holds the parameter struct that belongs to the writer; OpenAndInitialize passes the address of
  // this any to Open.
  boost::any param;
  std::string file;  // frame 0's file
  // Sample type of the planes fed in: U16 for the DPX and TIFF cases, Float for the 32-bit EXR
  // ones.
  Samples samples;
};

std::vector<WriterCase> Writers() {
  corvel::ParamDPX dpx;
  dpx.width = 64;
  dpx.height = 64;
  dpx.bit_depth = 10;
  corvel::ParamTIF lzw;
  lzw.width = 64;
  lzw.height = 64;
  lzw.bit_depth = 16;
  lzw.compression = corvel::TIFF_LZW;
  // Copied from lzw, so the two TIFF cases differ in compression alone.
  corvel::ParamTIF own = lzw;
  own.compression = corvel::TIFF_UNCOMPRESS;
  corvel::ParamEXR zip;
  zip.width = 64;
  zip.height = 64;
  zip.bit_depth = 32;
  zip.compression = corvel::EXR_ZIP;
  zip.threads = 2;
  corvel::ParamEXR uncompressed = zip;
  uncompressed.compression = corvel::EXR_UNCOMPRESS;
  return {
      {"Dpx", [] { return std::make_unique<CFormatDPX>(); }, dpx, "F_0000.dpx", Samples::U16},
      {"TiffLibtiff", [] { return std::make_unique<CFormatTIF>(); }, lzw, "F_0000.tif", Samples::U16},
      {"TiffOwn", [] { return std::make_unique<CFormatTIF>(); }, own, "F_0000.tif", Samples::U16},
      {"ExrLibrary", [] { return std::make_unique<CFormatEXR>(); }, zip, "F_0000.exr", Samples::Float},
      {"ExrOwn", [] { return std::make_unique<CFormatEXR>(); }, uncompressed, "F_0000.exr", Samples::Float},
  };
}

// A picture no compression shrinks: pseudo-random bytes in every plane.
std::shared_ptr<CBufVideo> Noise(Samples kind, std::uint32_t seed) {
  // Picture supplies the format and the planes; its samples are overwritten below. At 64x64 a U16
  // plane holds 8192 bytes of samples, a Float plane 16384.
  auto pic = Picture(64, 64, kind);
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on every run.
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint32_t p = 0; p < 3; ++p) {
    std::uint8_t* d = pic->GetPlane(p);
    for (std::uint32_t i = 0; i < pic->GetPlaneSize(p); ++i) {
      state = state * 1664525u + 1013904223u;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      d[i] = static_cast<std::uint8_t>(state >> 24);
    }
  }
  return pic;
}

std::wstring Target(const fs::path& dir, const std::string& file) {
  // Keeps only the extension: F_0000.dpx gives the pattern F_%04d.dpx, which frame number 0 turns
  // back into F_0000.dpx.
  return W(dir / ("F_%04d" + file.substr(file.rfind('.'))));
}

}  // namespace

TEST(WriteFailure, AFullDiskLeavesNoFrameFile) {
  for (const WriterCase& c : Writers()) {
    SCOPED_TRACE(c.label);
    // Each case gets its own disk, declared before the writer so that the writer is destroyed
    // first.
    SmallDisk disk(1 << 20);
    // The skip returns from the whole test, so later cases are not tried either.
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs is refused here: " << disk.Error();
    Job job;
    auto writer = c.make();
    OpenAndInitialize(*writer, c.param, Target(disk.Path(), c.file), 0, job);
    // Filled only after Open and Initialize, so that Process is the call that runs out of room.
    // Even tightly packed 10-bit RGB needs 64 * 64 * 30 / 8 = 15360 bytes, more than 8 KiB.
    disk.Fill(8 * 1024);
    auto pic = Noise(c.samples, 1);
    testsupport::LogCapture log;
    EXPECT_EQ(writer->Process(0, {pic.get()}), rc::WRITE_FAILED);
    // Comparing the whole folder catches a temporary file under any name.
    EXPECT_EQ(Listing(disk.Path()), std::set<std::string>{"filler"});
    if (std::string(c.label) == "TiffLibtiff") {
      // libtiff's own report reaches the engine log.
      bool logged = false;
      // rfind from position 0 can match only at the start, which makes this a prefix test.
      for (const std::string& m : log.Messages()) logged = logged || m.rfind("<CFormatTIF::Process> <", 0) == 0;
      EXPECT_TRUE(logged) << log.Text();
    }
    // Room again: the same frame is written whole.
    fs::remove(disk.Path() / "filler");
    // The same writer object is used again: one failed frame must not stop it from writing later.
    EXPECT_EQ(writer->Process(0, {pic.get()}), rc::OK);
    EXPECT_EQ(Listing(disk.Path()), std::set<std::string>{c.file});
  }
}

TEST(WriteFailure, AFailedRewriteKeepsTheEarlierFrame) {
  for (const WriterCase& c : Writers()) {
    SCOPED_TRACE(c.label);
    SmallDisk disk(1 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs is refused here: " << disk.Error();
    Job job;
    // Set before OpenAndInitialize, which hands the property to the writer.
    job.property.option.duplication = 1;
    auto writer = c.make();
    OpenAndInitialize(*writer, c.param, Target(disk.Path(), c.file), 0, job);
    auto first = Noise(c.samples, 2);
    ASSERT_EQ(writer->Process(0, {first.get()}), rc::OK);
    const std::string before = testsupport::ReadFile(disk.Path() / c.file);
    disk.Fill(8 * 1024);
    // A different seed from the first picture, so a file rewritten with this one would not match
    // the saved bytes.
    auto second = Noise(c.samples, 3);
    EXPECT_EQ(writer->Process(0, {second.get()}), rc::WRITE_FAILED);
    EXPECT_EQ(Listing(disk.Path()), (std::set<std::string>{"filler", c.file}));
    // Compared as a bool so that a mismatch does not print two binary files.
    EXPECT_TRUE(testsupport::ReadFile(disk.Path() / c.file) == before) << "the earlier frame file changed";
  }
}
