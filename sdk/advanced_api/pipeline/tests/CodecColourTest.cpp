// A ProRes 4:2:2 clip from the ffmpeg command line exported through the
// codec graph (file-I/O reader, colour converter) to the 16-bit RGB frames a
// DPX writer asks for, at the default colour settings: the writer's pixels
// equal ffmpeg's own rgb48le decode of the same frames.
#include "pipeline/GraphFamily.h"
#include "pipeline/ReaderNodes.h"

#include "FileIOLibrary.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "transcode/RecordingWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace rc = corvel::rc;

namespace {

constexpr std::uint32_t kCodecWidth = 128;
constexpr std::uint32_t kCodecHeight = 72;
constexpr int kCodecFrames = 3;

// The writer's pictures, kept per frame: every plane's bytes in order.
struct CapturedPictures {
  std::mutex mutex;
  std::map<std::uint64_t, std::vector<std::string>> planes;
};

class CapturingVideoWriter final : public testsupport::RecordingVideoWriter {
 public:
  CapturingVideoWriter(testsupport::WriterScript script, std::shared_ptr<testsupport::WriterRecord> record,
                       std::shared_ptr<CapturedPictures> pictures)
      : RecordingVideoWriter(std::move(script), std::move(record)), m_pictures(std::move(pictures)) {}
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override {
    std::vector<std::string> planes;
    if (!buffers.empty() && buffers[0] != nullptr)
      for (std::uint32_t i = 0; i < buffers[0]->GetPlaneCount(); ++i)
        planes.emplace_back(reinterpret_cast<const char*>(buffers[0]->GetPlane(i)), buffers[0]->GetPlaneSize(i));
    {
      std::lock_guard lock(m_pictures->mutex);
      m_pictures->planes[frame] = std::move(planes);
    }
    return RecordingVideoWriter::Process(frame, std::move(buffers));
  }

 private:
  std::shared_ptr<CapturedPictures> m_pictures;
};

std::uint16_t Sample16(const std::string& bytes, std::size_t index) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                    static_cast<unsigned char>(bytes[2 * index + 1]) << 8);
}

class CodecColour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::HaveTool("ffmpeg")) return;
    s_dir = std::make_unique<testsupport::TempDir>();
    const fs::path clip = s_dir->path() / "c.mov";
    // Legal-range Y'CbCr with the Rec.709 matrix, said so in the file.
    s_made = testsupport::Ffmpeg("-f lavfi -i testsrc=size=" + std::to_string(kCodecWidth) + "x" +
                                 std::to_string(kCodecHeight) + ":rate=24 -frames:v " + std::to_string(kCodecFrames) +
                                 " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -colorspace bt709 "
                                 "-color_primaries bt709 -color_trc bt709 -color_range tv '" + clip.string() + "'") &&
             testsupport::Ffmpeg("-i '" + clip.string() +
                                 "' -vf scale=in_color_matrix=bt709:in_range=tv:out_range=pc -pix_fmt rgb48le "
                                 "-f rawvideo '" + (s_dir->path() / "c.rgb48").string() + "'");
    // Two flat colours side by side, neither a primary, so no channel clips.
    const fs::path flat = s_dir->path() / "flat.mov";
    const std::string half = std::to_string(kCodecWidth / 2) + "x" + std::to_string(kCodecHeight);
    s_flatMade = testsupport::Ffmpeg("-f lavfi -i 'color=c=0x40B080:s=" + half + ":r=24[a];color=c=0xC06040:s=" + half +
                                     ":r=24[b];[a][b]hstack[out0]' -frames:v " + std::to_string(kCodecFrames) + " -c:v prores_ks -profile:v 2 "
                                     "-pix_fmt yuv422p10le -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
                                     "-color_range tv '" + flat.string() + "'") &&
                 testsupport::Ffmpeg("-i '" + flat.string() +
                                     "' -vf scale=in_color_matrix=bt709:in_range=tv:out_range=pc -pix_fmt rgb48le "
                                     "-f rawvideo '" + (s_dir->path() / "flat.rgb48").string() + "'");
  }
  static void TearDownTestSuite() { s_dir.reset(); }

  void SetUp() override {
    QM_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(s_made);
    ASSERT_TRUE(pipelinetest::RealFileIOSymbol().m_valid);
    SetFileIOSymbol(&pipelinetest::RealFileIOSymbol());
    clip.codec = 18;
    clip.path = (s_dir->path() / "c.mov").wstring();
    clip.hasVideoFormat = true;
    clip.videoFormat.width = kCodecWidth;
    clip.videoFormat.height = kCodecHeight;
    clip.videoFormat.bitDepth = 10;
    clip.videoFormat.formatCode = 18;
    clip.videoFormat.colorCode = 1;
    property.clip = &clip;
    job.output_path = (dir.path() / "clip_%07d.dpx").wstring();
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
    job.framing.flip = 1;
  }
  void TearDown() override { SetFileIOSymbol(nullptr); }

  // Runs every frame through the codec graph; the writer's pictures.
  std::shared_ptr<CapturedPictures> Export(const ColorParam& colour) {
    auto pictures = std::make_shared<CapturedPictures>();
    auto record = std::make_shared<testsupport::WriterRecord>();
    testsupport::WriterScript script;
    // What the DPX writer asks for at 16 bits: full-range RGB in three planes.
    script.format = VideoFrameFormat{kCodecWidth, kCodecHeight, 16, 0, 1, 0, 0, 0.0f};
    job.color_param = colour;
    CGraphTranscode_Codec_V graph;
    EXPECT_EQ(graph.SetOption(&job, {std::make_shared<CapturingVideoWriter>(script, record, pictures)}), rc::OK);
    corvel::TRANSCODE_RANGE range{&clip, 0, kCodecFrames - 1};
    corvel::TRANSCODE_OPTION option;
    EXPECT_EQ(graph.SetParam(&range, &option), rc::OK);
    testsupport::LogCapture log(2);
    EXPECT_EQ(graph.Create(), rc::OK) << log.Text();
    EXPECT_EQ(graph.Prepare(), rc::OK) << log.Text();
    for (std::uint64_t f = 0; f < kCodecFrames; ++f) EXPECT_EQ(graph.Process(&f), rc::OK) << f << "\n" << log.Text();
    graph.Unprepare();
    graph.Finalize();
    graph.CloseFormats();
    return pictures;
  }

  static inline std::unique_ptr<testsupport::TempDir> s_dir;
  static inline bool s_made = false;
  static inline bool s_flatMade = false;
  testsupport::TempDir dir;
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
  corvel::TRANSCODE_PARAM job;
};

// Default colour settings (linear curve, the clip's gamut kept, no LUT): the
// decoded picture keeps its levels, so the 16-bit frames are ffmpeg's rgb48le
// decode. Tolerances, in 16-bit codes (64 = one 10-bit step):
// - neutral pixels (no chroma) inside neutral areas: at most 328 (0.5 %)
//   apart, every one of them; ffmpeg's fixed-point expansion of legal range
//   puts white (940) at 65283, 252 below full scale, where we give 65535;
// - all samples: mean below 1100 (1.7 %): ffmpeg's scale puts every
//   channel up to 0.4 % lower, and chroma edges of the 4:2:2 picture differ
//   by interpolation.
// With the development's linear levels (512..6023) instead of the picture's
// the mean is tens of thousands.
TEST_F(CodecColour, DefaultSettingsGiveFfmpegsRgb48Decode) {
  ColorParam colour;
  colour.oct_lut_enable = false;
  const auto pictures = Export(colour);
  const std::string reference = testsupport::ReadFile(s_dir->path() / "c.rgb48");
  const std::size_t pixels = std::size_t{kCodecWidth} * kCodecHeight;
  ASSERT_EQ(reference.size(), pixels * 6u * kCodecFrames);
  std::lock_guard lock(pictures->mutex);
  ASSERT_EQ(pictures->planes.size(), static_cast<std::size_t>(kCodecFrames));
  for (int f = 0; f < kCodecFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const std::vector<std::string>& planes = pictures->planes[static_cast<std::uint64_t>(f)];
    ASSERT_EQ(planes.size(), 3u);
    for (const std::string& plane : planes) ASSERT_EQ(plane.size(), pixels * 2u);
    double sum = 0.0;
    int worstNeutral = 0;
    std::size_t neutral = 0;
    int lowest = 65535;
    int highest = 0;
    // Neutral in ffmpeg's decode, with both row neighbours neutral too (the
    // chroma of a pixel pair reaches its neighbours).
    auto isNeutral = [&](std::size_t i) {
      int lo = 65535;
      int hi = 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const int v = Sample16(reference, (static_cast<std::size_t>(f) * pixels + i) * 3 + c);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      return hi - lo <= 64;
    };
    for (std::size_t i = 0; i < pixels; ++i) {
      int theirs[3];
      int ours[3];
      for (std::size_t c = 0; c < 3; ++c) {
        ours[c] = Sample16(planes[c], i);
        theirs[c] = Sample16(reference, (static_cast<std::size_t>(f) * pixels + i) * 3 + c);
        sum += std::abs(ours[c] - theirs[c]);
        lowest = std::min(lowest, theirs[c]);
        highest = std::max(highest, theirs[c]);
      }
      const std::size_t x = i % kCodecWidth;
      if (x > 0 && x + 1 < kCodecWidth && isNeutral(i - 1) && isNeutral(i) && isNeutral(i + 1)) {
        ++neutral;
        for (std::size_t c = 0; c < 3; ++c) worstNeutral = std::max(worstNeutral, std::abs(ours[c] - theirs[c]));
      }
    }
    const double mean = sum / static_cast<double>(pixels * 3);
    EXPECT_LT(mean, 1100.0);
    EXPECT_GT(neutral, pixels / 10);  // black, white and grey areas of the pattern
    EXPECT_LE(worstNeutral, 328) << "over " << neutral << " neutral pixels";
    EXPECT_GT(highest - lowest, 60000);  // the pattern spans the range
  }
}

// Saturation of legal-range Y'CbCr: the colour-difference samples span
// 224/219 of the luma codes, so with the plain matrix every colour comes out
// that much more saturated. Inside each flat half, every channel equals
// ffmpeg's decode stretched by its own scale (it puts white at 65283, not
// 65535) within 0.3 %; the unscaled matrix misses one channel by over 400.
TEST_F(CodecColour, LegalRangeColoursKeepTheirSaturation) {
  ASSERT_TRUE(s_flatMade);
  clip.path = (s_dir->path() / "flat.mov").wstring();
  ColorParam colour;
  colour.oct_lut_enable = false;
  const auto pictures = Export(colour);
  const std::string reference = testsupport::ReadFile(s_dir->path() / "flat.rgb48");
  const std::size_t pixels = std::size_t{kCodecWidth} * kCodecHeight;
  ASSERT_EQ(reference.size(), pixels * 6u * kCodecFrames);
  std::lock_guard lock(pictures->mutex);
  ASSERT_EQ(pictures->planes.size(), static_cast<std::size_t>(kCodecFrames));
  const std::vector<std::string>& planes = pictures->planes.begin()->second;
  ASSERT_EQ(planes.size(), 3u);
  for (const std::size_t x : {kCodecWidth / 4, 3 * kCodecWidth / 4}) {
    const std::size_t i = std::size_t{kCodecHeight / 2} * kCodecWidth + x;
    for (std::size_t c = 0; c < 3; ++c) {
      const double theirs = Sample16(reference, i * 3 + c) * 65535.0 / 65283.0;
      EXPECT_NEAR(Sample16(planes[c], i), theirs, 200.0) << "x " << x << " channel " << c;
    }
  }
}

}  // namespace
