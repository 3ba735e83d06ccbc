// The image decoders: RAW MXF clips of our coding (whole frames and prefix
// reads), codec clips through the file-I/O reader and image sequences, each
// compared with ffmpeg's decode of the same frame; the picture-format code
// table and the development codes.
#include "ImageGeneratorTestSupport.h"
#include "KitClipSource.h"

#include "mxf/K90RawReader.h"
#include "pipeline/ImageDecode.h"
#include "pipeline/ImageGenerator.h"
#include "playback/QuarroReader.h"
#include "rawdev/RawFormatCode.h"
#include "sequence/SeqReader.h"

#include "MxfFixture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "transcode/FakeClip.h"

#include <tolvane/Tolvane.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvel;
using testsupport::Bytes;
using testsupport::TempDir;

namespace {

// Checks the code tables first, then decodes small clips written on the spot. DecodedClips makes
// its files with ffmpeg or oiiotool, calls the decoders on the test's thread and compares the
// pixels with ffmpeg's decode. RawClipsThreaded encodes a red mosaic into an MXF and uses the
// reader's count of whole-frame reads to tell a prefix read from a full one; its last test goes
// through CreateImage instead and judges by the result's state. PictureOf copies an image's bytes,
// so checks do not depend on the image's lifetime. The RAW fixture shares g_imageSource with the
// callback that opens clips and must set it before a decode.
std::string Q(const fs::path& p) { return std::string("'").append(p.string()).append("'"); }

// Success is exit status 0 alone, with the program's output thrown away. The arguments pass
// through a shell, so paths must be quoted with Q.
bool Tool(const std::string& program, const std::string& args) {
  return testsupport::Run(program + " " + args + " >/dev/null 2>&1").first == 0;
}

TEST(RawFormatCode, EveryBranch) {
  struct Case {
    std::uint32_t codec;
    std::uint16_t w, h;
    std::uint8_t hfr;
    std::int32_t code;
  };
  // Rows sit on both sides of the size limits: codec 6 gives 17 at width 2048 and 16 at 2049, and
  // codec 16 at width 8640 gives 337 at height 5760 but 417 at 5759. For codec 5 the hfr flag
  // alone turns 0 into 1. The last four rows are codecs without a table, which give 0 whatever the
  // size or flag.
  const Case cases[] = {
      {5, 4096, 2160, 0, 0},     {5, 4096, 2160, 1, 1},     {6, 2048, 1080, 0, 17},    {6, 2049, 1080, 0, 16},
      {7, 2048, 1080, 0, 33},    {7, 4096, 2160, 0, 32},    {8, 2048, 1080, 0, 49},    {8, 4096, 2160, 0, 48},
      {11, 2048, 1080, 0, 65},   {11, 4096, 3000, 0, 129},  {11, 4096, 2999, 0, 64},   {12, 2048, 1080, 0, 81},
      {12, 4096, 2160, 0, 80},   {13, 4095, 2160, 0, 96},   {13, 4096, 2160, 0, 112},  {14, 1920, 1080, 0, 65},
      {14, 4096, 2160, 0, 113},  {14, 4096, 2000, 0, 117},  {14, 3840, 2160, 0, 97},   {14, 4096, 3000, 0, 129},
      {14, 4096, 3025, 0, 145},  {14, 5000, 2160, 0, 193},  {14, 6000, 3000, 0, 241},  {14, 6000, 2999, 0, 161},
      {14, 6049, 3193, 0, 209},  {14, 6049, 3192, 0, 177},  {15, 2048, 1080, 0, 61441}, {15, 2049, 1080, 0, 61440},
      {16, 8640, 5760, 0, 337},  {16, 8640, 5759, 0, 417},  {16, 8192, 4320, 0, 321},  {16, 8192, 4319, 0, 369},
      {16, 8100, 4556, 0, 401},  {16, 7680, 4320, 0, 305},  {16, 5792, 4854, 0, 289},  {16, 5792, 4276, 0, 353},
      {16, 5792, 4275, 0, 273},  {16, 5480, 2296, 0, 385},  {16, 5479, 2296, 0, 257},  {17, 8632, 4856, 0, 529},
      {17, 8632, 4855, 0, 561},  {17, 6052, 3404, 0, 609},  {17, 6052, 3403, 0, 577},  {17, 5760, 3240, 0, 513},
      {17, 5760, 3239, 0, 545},  {17, 4256, 3192, 0, 625},  {17, 4096, 2160, 0, 593},  {17, 4095, 2160, 0, 626},
      {0, 4096, 2160, 0, 0},     {9, 4096, 2160, 0, 0},     {18, 4096, 2160, 0, 0},    {99, 4096, 2160, 1, 0},
  };
  for (const Case& c : cases) {
    // A non-fatal check, so one run reports every wrong row.
    EXPECT_EQ(GetRawFormatCode(c.codec, c.w, c.h, c.hfr), c.code)
        << "codec " << c.codec << " " << c.w << "x" << c.h << " hfr " << int(c.hfr);
  }
}

TEST(ImageDecode, DevelopmentCodesAndDecoderChoice) {
  struct Map {
    std::uint32_t in, out;
  };
  // Only the listed squeezes have a code: 133 gives 0 and is not rounded to 130's code 2.
  for (const Map& m : {Map{100, 0}, Map{0, 0}, Map{125, 1}, Map{130, 2}, Map{150, 3}, Map{165, 4}, Map{180, 5},
                       Map{200, 6}, Map{133, 0}})
    EXPECT_EQ(AnamorphicCode(m.in), m.out) << m.in;
  // The mapping is not the identity: 3 becomes 1 and 4 becomes 3, while 1 and the out-of-range 5
  // both fall to 0.
  for (const Map& m : {Map{0, 0}, Map{1, 0}, Map{2, 2}, Map{3, 1}, Map{4, 3}, Map{5, 0}})
    EXPECT_EQ(FlipCode(static_cast<std::int32_t>(m.in)), m.out) << m.in;
  for (std::uint32_t c : {5u, 6u, 7u, 8u, 11u, 12u, 13u, 14u, 15u, 16u, 17u})
    EXPECT_EQ(DecoderForCodec(c), ImageDecoderKind::kRaw) << c;
  for (std::uint32_t c : {20u, 21u, 22u}) EXPECT_EQ(DecoderForCodec(c), ImageDecoderKind::kSequence) << c;
  // File I/O is the fallback, so codecs such as 0 and 23 land here instead of being refused.
  for (std::uint32_t c : {0u, 9u, 10u, 18u, 19u, 23u}) EXPECT_EQ(DecoderForCodec(c), ImageDecoderKind::kFileIo) << c;
  // Pins the defaults; changing one of them alters pictures requested without colour parameters of
  // their own.
  const ColorParam& d = DefaultImageColorParam();
  EXPECT_EQ(d.input_color, 7);
  EXPECT_EQ(d.input_gamma, 0);
  EXPECT_EQ(d.input_range, 2);
  EXPECT_EQ(d.ict_color, 7);
  EXPECT_EQ(d.ict_wb_camtype, 4);
  EXPECT_EQ(d.ict_kelvin_from, 3200);
  EXPECT_EQ(d.ict_vp_kelvin, 6500);
  EXPECT_FALSE(d.oct_lut_enable);
  EXPECT_FALSE(d.cdl_enable);
}

// ---------------------------------------------------------------- pictures

struct Picture {
  // A Picture left at these zeros with no bytes is how PictureOf reports that there was no image.
  std::uint32_t width = 0, height = 0, frame = 0;
  std::vector<std::uint8_t> bgrx;
  // Rows are packed at four bytes a pixel without padding: (4, 2) in a 64-wide picture is byte 4 *
  // (2 * 64 + 4) = 528. There is no range check, so the picture must be non-empty and the point
  // inside it.
  const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const { return bgrx.data() + 4 * (std::size_t{y} * width + x); }
};

Picture PictureOf(IImage* image) {
  Picture p;
  IMAGE_INFO info;
  IMAGE_BUFFER buffer;
  // Short-circuits from left to right, so a null image is never called and any failing getter
  // gives the empty picture.
  if (image == nullptr || image->GetImageInfo(&info) != 0 || image->GetBuffer(&buffer) != 0) return p;
  p.width = info.width;
  p.height = info.height;
  p.frame = info.frame;
  const auto* data = static_cast<const std::uint8_t*>(buffer.data);
  // The bytes are copied because the buffer belongs to the image, which callers destroy soon
  // after.
  p.bgrx.assign(data, data + buffer.size);
  return p;
}

// ffmpeg's decode of frame k as bgr0 (BT.709 for Y'CbCr sources).
std::vector<std::uint8_t> FfmpegBgr0(const fs::path& input, int k, const fs::path& dir) {
  const fs::path out = dir / "reference.raw";
  // A run that writes nothing then leaves no earlier reference to be compared by mistake.
  fs::remove(out);
  // The backslash keeps the comma inside eq() instead of letting it end the select filter. Frames
  // count from 0, so k = 2 picks the third.
  const std::string filter = "select=eq(n\\," + std::to_string(k) + "),scale=in_color_matrix=bt709:in_range=tv";
  // An empty return makes the caller's size comparison fail, so a broken ffmpeg run cannot pass as
  // a match.
  if (!Tool("ffmpeg", "-v error -y -i " + Q(input) + " -vf '" + filter + "' -frames:v 1 -pix_fmt bgr0 -f rawvideo " +
                          Q(out)))
    return {};
  const std::string bytes = testsupport::ReadFile(out);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Mean absolute difference over blue, green and red.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Unequal sizes would be read out of range and empty ones would divide by zero; 1e9 fails any
  // bound used here.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  std::size_t n = 0;
  // Steps by whole pixels and leaves out the fourth byte, which is padding. One pixel differing by
  // 3, 0 and 6 gives a mean of 3.
  for (std::size_t i = 0; i < a.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      sum += std::abs(int(a[i + c]) - int(b[i + c]));
      ++n;
    }
  }
  return sum / double(n);
}

// A clip of the file-I/O or sequence kinds for the generator's own decode.
class DecodedClips : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "oiiotool"}) {
      // Skipping inside SetUp also keeps the test body from running, so a machine without the
      // tools reports a skip and not a failure.
      if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    }
    ASSERT_TRUE(imagegen_test::PreloadKelFileIO());
    generator = std::make_unique<CImageGenerator>(imagegen_test::NoHost(), ImageClipAccess{});
  }

  // A picture with a red square at the top left over ffmpeg's test pattern.
  std::string Source(int w, int h, int frames) {
    // The square covers a quarter of each side: 80 x 45 in a 320 x 180 picture. The pattern around
    // it changes with time, which lets the comparison tell one frame from another.
    return "-f lavfi -i 'testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) +
           ":rate=25,drawbox=x=0:y=0:w=" + std::to_string(w / 4) + ":h=" + std::to_string(h / 4) +
           ":color=red:t=fill' -frames:v " + std::to_string(frames);
  }

  // Decodes on the test's thread with the decoder of the clip's kind, as
  // the worker does; `failed` tells whether no image came.
  Picture Decode(testsupport::FakeClip& clip, std::uint32_t frame, bool* failed = nullptr,
                 const EDL_PARAM& param = EDL_PARAM{nullptr, 100, FLIP_TYPE_NONE}) {
    // The codec picks one of the two non-RAW decoders; RAW codecs belong to the other fixture.
    // Both readers are members, so a second Decode in the same test goes on with the reader the
    // first one used.
    std::unique_ptr<CImageObject> image;
    if (DecoderForCodec(clip.codec) == ImageDecoderKind::kSequence) {
      image = DecSeq(*generator, &clip, frame, seqReader, param);
    } else {
      image = DecQuarro(*generator, &clip, frame, quarroReader, param);
    }
    // Set before the conversion to a Picture, because an empty Picture alone could also come from
    // a failing getter.
    if (failed != nullptr) *failed = image == nullptr;
    return PictureOf(image.get());
  }

  // k counts frames within `input`, not within the clip: for a sequence, `input` is the single
  // file of the wanted frame and k is 0. The bound is the mean difference per colour byte.
  void ExpectLikeFfmpeg(const Picture& p, const fs::path& input, int k, double bound) {
    ASSERT_FALSE(p.bgrx.empty());
    const std::vector<std::uint8_t> reference = FfmpegBgr0(input, k, dir.path());
    // Equal sizes are required first, as MeanDifference would otherwise only return its failure
    // value.
    ASSERT_EQ(reference.size(), p.bgrx.size());
    const double mad = MeanDifference(p.bgrx, reference);
    // Keeps the measured value in the test report even when the check passes, which helps when a
    // bound has to be chosen again.
    RecordProperty("mean_difference", std::to_string(mad));
    EXPECT_LT(mad, bound);
    // The red square stays red.
    const std::uint8_t* red = p.At(p.width / 16, p.height / 16);
    EXPECT_GT(red[2], 180) << int(red[0]) << " " << int(red[1]) << " " << int(red[2]);
    EXPECT_LT(red[1], 70);
    EXPECT_LT(red[0], 70);
  }

  TempDir dir;
  std::unique_ptr<CImageGenerator> generator;
  CQuarroReader quarroReader;
  CSeqReader seqReader;
};

testsupport::FakeClip CodecClip(const fs::path& path, std::uint32_t codec, std::uint16_t w, std::uint16_t h,
                                std::uint32_t frames) {
  testsupport::FakeClip clip;
  clip.codec = codec;
  clip.path = path.wstring();
  clip.durationFrames = frames;
  // Without this flag the decoders give no image, whatever size is filled in below; the format,
  // colour and depth codes are left to each test.
  clip.hasVideoFormat = true;
  clip.videoFormat.width = w;
  clip.videoFormat.height = h;
  clip.videoFormat.frameMode = 0x40000019;
  return clip;
}

TEST_F(DecodedClips, H264MxfThroughTheFileIoReader) {
  const fs::path file = dir / "A001.MXF";
  // With -g 1 each frame is coded on its own, so frame 1 can be decoded without its neighbours.
  ASSERT_TRUE(Tool("ffmpeg", "-v error -y " + Source(320, 180, 3) +
                                 " -c:v libx264 -pix_fmt yuv420p -colorspace bt709 -g 1 -f mxf " + Q(file)));
  testsupport::FakeClip clip = CodecClip(file, 10, 320, 180, 3);
  clip.videoFormat.formatCode = 10;
  clip.videoFormat.colorCode = 1;
  clip.videoFormat.bitDepth = 10;
  const Picture p = Decode(clip, 1);
  ASSERT_EQ(p.width, 320u);
  ASSERT_EQ(p.height, 180u);
  EXPECT_EQ(p.frame, 1u);
  // Both sides decode the same coded file, so the bound covers differences in conversion and not
  // the codec's own loss.
  ExpectLikeFfmpeg(p, file, 1, 4.0);
}

TEST_F(DecodedClips, ProResMovThroughTheFileIoReaderAndPastTheEnd) {
  const fs::path file = dir / "A002.MOV";
  ASSERT_TRUE(Tool("ffmpeg", "-v error -y " + Source(320, 180, 3) +
                                 " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -colorspace bt709 " + Q(file)));
  testsupport::FakeClip clip = CodecClip(file, 18, 320, 180, 3);
  clip.videoFormat.formatCode = 18;
  clip.videoFormat.colorCode = 1;
  clip.videoFormat.bitDepth = 10;
  // Frame 7 of a 3-frame clip: its last frame.
  const Picture p = Decode(clip, 7);
  // The request for 7 is brought down to 2, and the image reports the frame it holds, not the one
  // asked for.
  EXPECT_EQ(p.frame, 2u);
  ExpectLikeFfmpeg(p, file, 2, 4.0);
}

TEST_F(DecodedClips, DpxSequenceAndAFramePastTheEnd) {
  ASSERT_TRUE(Tool("ffmpeg", "-v error -y " + Source(64, 32, 100) + " -pix_fmt gbrp10be -start_number 0 " +
                                 Q(dir / "A003_%04d.dpx")));
  // The clip's path names the first file only; the other frames are found by their numbers.
  testsupport::FakeClip clip = CodecClip(dir / "A003_0000.dpx", 20, 64, 32, 100);
  clip.videoFormat.formatCode = 25;
  clip.videoFormat.bitDepth = 16;
  clip.videoFormat.colorCode = 2;
  const Picture p = Decode(clip, 500);
  // A hundred files numbered from 0 end at 99, so 500 is brought down to that.
  EXPECT_EQ(p.frame, 99u);
  // Full-range samples stay full range (read as code levels the mean
  // difference is above 5).
  ExpectLikeFfmpeg(p, dir / "A003_0099.dpx", 0, 2.0);
}

TEST_F(DecodedClips, HalfFloatOpenExrSequence) {
  ASSERT_TRUE(Tool("ffmpeg", "-v error -y " + Source(64, 32, 1) + " " + Q(dir / "src.png")));
  // The EXR is made from the PNG, which then serves as the reference, so the comparison does not
  // need ffmpeg to read the EXR.
  ASSERT_TRUE(Tool("oiiotool", Q(dir / "src.png") + " -d half -o " + Q(dir / "A004_0001.exr")));
  testsupport::FakeClip clip = CodecClip(dir / "A004_0001.exr", 22, 64, 32, 1);
  clip.videoFormat.formatCode = 23;
  clip.videoFormat.bitDepth = 16;
  clip.videoFormat.colorCode = 2;
  // Clip frames count from the sequence's first file: frame 0 is the file numbered 0001.
  const Picture p = Decode(clip, 0);
  ASSERT_EQ(p.width, 64u);
  ExpectLikeFfmpeg(p, dir / "src.png", 0, 1.0);
}

TEST_F(DecodedClips, NoPictureSizeOrALargerLaterFrameGivesNoImage) {
  // Both files fit one name pattern and so form one sequence, though the second has twice the
  // width and height.
  ASSERT_TRUE(Tool("ffmpeg", "-v error -y " + Source(64, 32, 1) + " -pix_fmt gbrp10be " + Q(dir / "A005_0000.dpx")));
  ASSERT_TRUE(Tool("ffmpeg", "-v error -y " + Source(128, 64, 1) + " -pix_fmt gbrp10be " + Q(dir / "A005_0001.dpx")));
  testsupport::FakeClip clip = CodecClip(dir / "A005_0000.dpx", 20, 64, 32, 2);
  clip.videoFormat.formatCode = 25;
  clip.videoFormat.bitDepth = 16;
  // Starts at true so that the first Decode has to clear it.
  bool failed = true;
  EXPECT_EQ(Decode(clip, 0, &failed).width, 64u);
  EXPECT_FALSE(failed);
  // Frame 1 is larger than the buffers the sequence's first frame sized.
  Decode(clip, 1, &failed);
  EXPECT_TRUE(failed);

  for (auto size : {std::pair<std::uint16_t, std::uint16_t>{0, 32}, {64, 0}}) {
    testsupport::FakeClip none = clip;
    none.videoFormat.width = size.first;
    none.videoFormat.height = size.second;
    Decode(none, 0, &failed);
    EXPECT_TRUE(failed);
    // Codec 10 sends the same empty size through the file-I/O decoder, so both decoders are shown
    // to refuse it.
    none.codec = 10;
    Decode(none, 0, &failed);
    EXPECT_TRUE(failed);
  }
  testsupport::FakeClip noFormat = clip;
  noFormat.hasVideoFormat = false;
  Decode(noFormat, 0, &failed);
  EXPECT_TRUE(failed);
}

// The clip's metadata names a larger picture than its frames hold: the
// frame's planes are handed over with their true sizes, so the conversion
// refuses them instead of reading past them; with a squeeze the picture is
// fitted into the buffer the metadata sizes.
TEST_F(DecodedClips, FramesSmallerThanTheMetadataSaysFailCleanly) {
  const fs::path file = dir / "A006.MXF";
  ASSERT_TRUE(Tool("ffmpeg", "-v error -y " + Source(160, 90, 1) + " -c:v libx264 -pix_fmt yuv420p -g 1 -f mxf " +
                                 Q(file)));
  // The metadata claims 320 x 180 while the file holds 160 x 90.
  testsupport::FakeClip clip = CodecClip(file, 10, 320, 180, 1);
  clip.videoFormat.formatCode = 10;
  clip.videoFormat.colorCode = 1;
  clip.videoFormat.bitDepth = 10;
  bool failed = false;
  Decode(clip, 0, &failed);
  EXPECT_TRUE(failed);

  clip.videoFormat.width = 160;
  clip.videoFormat.height = 90;
  // EDL_PARAM holds a pointer to this, so it must live until Decode returns.
  ColorParam colour = DefaultImageColorParam();
  // Squeeze and vertical flip leave the output at the size the metadata gives, 160 x 90.
  const Picture p = Decode(clip, 0, &failed, EDL_PARAM{&colour, 200, FLIP_TYPE_VERTICAL});
  ASSERT_FALSE(failed);
  EXPECT_EQ(p.width, 160u);
  EXPECT_EQ(p.height, 90u);
}

// ---------------------------------------------------------------- RAW

KitClipSource* g_imageSource = nullptr;

// A frame of our RAW coding: red sites bright, green and blue dark.
Bytes RedRawFrame(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint16_t> mosaic(std::size_t{w} * h);
  // In each 2 x 2 block only the site with even x and even y is bright: (2, 4) gets 5000 and (3,
  // 4) gets 700.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) mosaic[std::size_t{y} * w + x] = (x % 2 == 0 && y % 2 == 0) ? 5000 : 700;
  tolvane_dev::RawFrameInfo info;
  info.width = w;
  info.height = h;
  // Sized before encoding from the frame's dimensions, then cut to the bytes really written so
  // that the MXF carries no tail.
  Bytes out(static_cast<std::size_t>(tolvane_dev::rawFrameByteSize(w, h)));
  std::size_t written = 0;
  EXPECT_EQ(tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written), 0);
  out.resize(written);
  return out;
}

class RawClipsThreaded : public ::testing::Test {
 protected:
  // May be called again within a test: it replaces the file and brings the source and the clip
  // back in step. Codec and picture size are left to the test, which may name a size other than w
  // x h.
  void Write(std::uint32_t w, std::uint32_t h, int frames) {
    testsupport::KitClip kit = testsupport::K90Clip(frames, 0, 0, 3);
    const Bytes frame = RedRawFrame(w, h);
    // The same encoded frame serves for each index, captured by value so that the callback owns
    // its bytes.
    kit.picture = [frame](int) { return frame; };
    source.path = (dir / "R001.MXF").wstring();
    source.frames = static_cast<std::uint32_t>(frames);
    testsupport::WriteKitMxf(dir / "R001.MXF", kit);
    clip.path = source.path;
    clip.durationFrames = source.frames;
    clip.hasVideoFormat = true;
  }
  void SetUp() override {
    g_imageSource = &source;
    access.k90Source = [](IClip*) -> std::unique_ptr<IK90ClipSource> {
      // Each opening gets a copy of its own, so a reader that owns and destroys its source leaves
      // the fixture's one alone.
      auto copy = std::make_unique<KitClipSource>();
      *copy = *g_imageSource;
      return copy;
    };
    // Made last, because it takes the access with the callback already filled in.
    generator = std::make_unique<CImageGenerator>(imagegen_test::NoHost(), access);
  }
  void TearDown() override { g_imageSource = nullptr; }

  TempDir dir;
  KitClipSource source;
  testsupport::FakeClip clip;
  ImageClipAccess access;
  std::unique_ptr<CImageGenerator> generator;
};

TEST_F(RawClipsThreaded, WholeFramesAtSizeModesFiveAndOne) {
  Write(1024, 540, 2);
  clip.codec = 5;
  // The metadata names 4096 x 2160 although the file's frames are 1024 x 540. The output follows
  // the metadata: mode 5 gives an eighth, 512 x 270, and mode 1 the full size.
  clip.videoFormat.width = 4096;
  clip.videoFormat.height = 2160;
  struct Case {
    std::int32_t mode;
    std::uint32_t width, height;
  };
  for (const Case& c : {Case{5, 512, 270}, Case{1, 4096, 2160}}) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(generator->SetSizeMode(c.mode), rc::OK);
    // A fresh reader for each mode starts its read count at zero.
    CK90RawReader reader;
    EDL_PARAM param{nullptr, 100, FLIP_TYPE_NONE};
    std::unique_ptr<CImageObject> image = DecRaw(*generator, &clip, 1, reader, param);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(reader.GetReadCount(), 1u);  // one whole frame
    const Picture p = PictureOf(image.get());
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.frame, 1u);
    const std::uint8_t* centre = p.At(p.width / 2, p.height / 2);
    // Red must lead by a clear margin, which fails if the mosaic is read with another colour order
    // or the channels are exchanged.
    EXPECT_GT(centre[2], centre[1] + 40) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
    EXPECT_GT(centre[2], centre[0] + 40);
    IMAGE_INFO info;
    ASSERT_EQ(image->GetImageInfo(&info), rc::OK);
    // The source size stays the full one in both modes, even when the picture itself is an eighth.
    EXPECT_EQ(info.sourceWidth, 4096);
    EXPECT_EQ(info.path, source.path);
  }
}

TEST_F(RawClipsThreaded, PrefixReadAndItsFallback) {
  // 2048 x 1080 is the size codec 11's picture-format code (65) names: the
  // eighth-size decode needs only the coarse layers.
  Write(2048, 1080, 1);
  clip.codec = 11;
  clip.videoFormat.width = 2048;
  clip.videoFormat.height = 1080;
  ASSERT_EQ(generator->SetSizeMode(5), rc::OK);
  EDL_PARAM param{nullptr, 100, FLIP_TYPE_NONE};
  Picture prefix;
  {
    CK90RawReader reader;
    std::unique_ptr<CImageObject> image = DecRaw(*generator, &clip, 0, reader, param);
    ASSERT_NE(image, nullptr);
    // Zero together with a valid image is what proves the prefix path was taken.
    EXPECT_EQ(reader.GetReadCount(), 0u);  // no whole frame was read
    prefix = PictureOf(image.get());
    // 2048 / 8 = 256 and 1080 / 8 = 135.
    EXPECT_EQ(prefix.width, 256u);
    EXPECT_EQ(prefix.height, 135u);
  }
  // Codec 13 always reads whole frames.
  clip.codec = 13;
  {
    CK90RawReader reader;
    std::unique_ptr<CImageObject> image = DecRaw(*generator, &clip, 0, reader, param);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(reader.GetReadCount(), 1u);
  }
  // A frame smaller than the code's size: the prefix its own size needs is
  // too short for the output, the development refuses it and the whole frame
  // is read.
  Write(256, 128, 1);
  // Back to 11, because with 13 the whole frame would be read anyway and the fallback would go
  // untested.
  clip.codec = 11;
  {
    CK90RawReader reader;
    std::unique_ptr<CImageObject> image = DecRaw(*generator, &clip, 0, reader, param);
    ASSERT_NE(image, nullptr);
    // The refused prefix is not counted; the one read is the fallback's whole frame.
    EXPECT_EQ(reader.GetReadCount(), 1u);
    EXPECT_EQ(PictureOf(image.get()).width, 256u);
  }
}

TEST_F(RawClipsThreaded, ThroughTheWorkerWithASqueezeAndNoSourceNoImage) {
  Write(1024, 540, 1);
  clip.codec = 5;
  clip.videoFormat.width = 4096;
  clip.videoFormat.height = 2160;
  ASSERT_EQ(generator->SetSizeMode(5), rc::OK);
  ColorParam colour;
  ImageRequest request{&clip, 0, 4};
  EDL_PARAM param{&colour, 200, FLIP_TYPE_HORIZONTAL};
  CImageResult result;
  // The synchronous form: the worker does the decode, but the result is final when the call
  // returns.
  ASSERT_EQ(generator->CreateImage(&request, &param, 1, 0, 0, &result), rc::OK);
  ASSERT_EQ(result.GetState(), CResult::RESULT_STATE_COMPLETED);
  // Still 4096 / 8, as the squeeze of 200 does not change the output size.
  EXPECT_EQ(PictureOf(result.GetImage()).width, 512u);
  // A frame the clip does not have, and a clip the reader cannot open.
  request.frame = 5;
  ASSERT_EQ(generator->CreateImage(&request, &param, 1, 0, 0, &result), rc::OK);
  EXPECT_EQ(result.GetState(), CResult::RESULT_STATE_FAILED);
  // Takes effect at the next opening, since the callback copies the source then. The frame goes
  // back to 0 so that only the missing file can cause the failure.
  g_imageSource->path = (dir / "missing.MXF").wstring();
  request.frame = 0;
  ASSERT_EQ(generator->CreateImage(&request, &param, 1, 0, 0, &result), rc::OK);
  EXPECT_EQ(result.GetState(), CResult::RESULT_STATE_FAILED);
  // The result has been used since the first, successful request, so this also shows that the
  // earlier image is no longer attached.
  EXPECT_EQ(result.GetImage(), nullptr);
}

}  // namespace
