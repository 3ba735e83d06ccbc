// A DPX sequence clip with its WAV exported as studio-profile MXF (id 6)
// through the engine's exported interface alone (libFendrel.so): ffprobe
// and ffmpeg accept the file; a cancelled job names its unfinished file.
#include "ExportedSequenceFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace vesp_export {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using namespace std::chrono_literals;

// Drives the engine from a generated DPX clip to a studio-profile MXF and judges the result with
// outside decoders. MakeClip has to come first, since it sets the host, the folders and the
// scanned clip that the other methods use. Export and ExportDpx16 differ only in the job they
// build; both hand it to Run, which returns the job's state, code, log and text. The round-trip
// test also scans the written file back in and exports both clips as 16-bit DPX to compare them.
// Structures opened by a scan stay held by the fixture until they are deleted through the host.
class ExportedVesp : public ::testing::Test {
 protected:
  // A 320x240 DPX sequence at 25 frames a second from 01:00:00:00 and one
  // stereo WAV, scanned as one clip.
  void MakeClip(int frames) {
    QM_REQUIRE_TOOL("oiiotool");
    QM_REQUIRE_TOOL("ffmpeg");
    QM_REQUIRE_TOOL("ffprobe");
    host = exportedtest::EngineHost();
    ASSERT_NE(host, nullptr);
    src = dir.path() / "src";
    out = dir.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    // A fatal assertion inside the helper returns only from the helper, so this wrapper is what
    // stops the scan from running on a half-made clip.
    ASSERT_NO_FATAL_FAILURE(exportedtest::MakeDpxClip(
        src, frames, "topleft=0.9,0.1,0.1:topright=0.1,0.9,0.1:bottomleft=0.1,0.1,0.9:bottomright=1,1,1", 25));
    clip = Scan(src, &structure);
    ASSERT_NE(clip, nullptr);
  }
  // The one clip of a folder, scanned; null when there is not exactly one.
  corvel::IClip* Scan(const fs::path& folder, corvel::IStructure** opened) {
    const std::vector<corvel::IClip*> clips = exportedtest::ScanFolder(host, folder, opened);
    // A folder with no clip or with several gives null, but the structure has still gone to the
    // caller's pointer and still has to be deleted.
    return clips.size() == 1 ? clips[0] : nullptr;
  }
  // Runs after failed and skipped tests too, so each structure is tested for null; a non-null one
  // implies that the host was set.
  void TearDown() override {
    if (structure != nullptr) host->DeleteStructure(structure);
    if (written != nullptr) host->DeleteStructure(written);
  }

  using Outcome = exportedtest::Outcome;
  Outcome Export(std::uint32_t profile, int frames, bool cancel) {
    corvel::TRANSCODE_PARAM job;
    job.video_format = corvel::FORMAT_TYPE_VESP;
    job.video_param = corvel::ParamVesp{profile, false};
    // No separate sound file is requested; the first test still expects the clip's sound as
    // streams inside the MXF.
    job.audio_format = corvel::FORMAT_NONE;
    job.output_path = (out / "B001_%07d.dpx").wstring();
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
    job.framing.flip = 1;
    return Run(clip, job, frames, cancel);
  }
  // A 16-bit 1920x1080 DPX export of the clip into the folder.
  Outcome ExportDpx16(corvel::IClip* from, const fs::path& folder, int frames) {
    corvel::TRANSCODE_PARAM job = exportedtest::Dpx16Job(1920, 1080, folder / "D_%07d.dpx");
    job.color_param.oct_lut_enable = false;
    return Run(from, job, frames, false);
  }
  Outcome Run(corvel::IClip* from, const corvel::TRANSCODE_PARAM& job, int frames, bool cancel) {
    exportedtest::RunSettings how;
    how.logLevel = 3;
    how.cancel = cancel;
    how.cancelAfter = 2;
    how.progressWait = 120s;
    how.finalWait = 300s;
    // The job takes the index of the last frame, not a count: 3 frames give 2. A count of 0 would
    // wrap to a huge unsigned value, so frames must be at least 1.
    return exportedtest::RunJob(host, from, job, static_cast<std::uint64_t>(frames - 1), how);
  }

  testsupport::TempDir dir;
  fs::path src, out;
  corvel::ILocalHost* host = nullptr;
  corvel::IStructure* structure = nullptr;
  corvel::IStructure* written = nullptr;  // the folder of the file we wrote
  corvel::IClip* clip = nullptr;
};

// 16-bit RGB words of a DPX frame, decoded by ffmpeg.
std::vector<std::uint16_t> Rgb48(const fs::path& dpx, const fs::path& raw) {
  // A failed decode gives an empty vector, which the callers' size assertion turns into a test
  // failure.
  if (!testsupport::Ffmpeg("-i '" + dpx.string() + "' -f rawvideo -pix_fmt rgb48le '" + raw.string() + "'")) return {};
  const std::string bytes = testsupport::ReadFile(raw);
  std::vector<std::uint16_t> words(bytes.size() / 2);
  // The little-endian words are copied unchanged, which gives the right values on a little-endian
  // machine.
  std::memcpy(words.data(), bytes.data(), words.size() * 2);
  return words;
}

TEST_F(ExportedVesp, ASequenceClipBecomesAStudioProfileFileFfmpegDecodes) {
  constexpr int kFrames = 3;
  MakeClip(kFrames);
  // A fatal failure or a skip in MakeClip leaves only that method, so the test has to stop itself
  // before it uses a null clip.
  if (HasFatalFailure() || IsSkipped()) return;
  const Outcome o = Export(2, kFrames, false);
  ASSERT_EQ(o.code, rc::OK) << std::hex << o.code << "\n" << o.log;
  // The output pattern's frame number is dropped and its extension replaced: B001_%07d.dpx becomes
  // B001_.mxf.
  const fs::path file = out / "B001_.mxf";
  ASSERT_TRUE(fs::exists(file));
  const auto tree = testsupport::Ffprobe(file, "-count_frames -show_streams -show_format");
  int audio = 0;
  bool video = false;
  for (const auto& [key, s] : tree.get_child("streams")) {
    const std::string type = s.get<std::string>("codec_type", "");
    if (type == "video") {
      video = true;
      EXPECT_EQ(s.get<std::string>("codec_name"), "jpeg2000");
      EXPECT_EQ(s.get<std::string>("pix_fmt"), "rgb48le");
      EXPECT_EQ(s.get<int>("width"), 1920);
      // ffprobe reports this field only because -count_frames makes it decode the stream.
      EXPECT_EQ(s.get<int>("nb_read_frames"), kFrames);
    } else if (type == "audio") {
      ++audio;
      EXPECT_EQ(s.get<std::string>("codec_name"), "pcm_s24le");
    }
  }
  EXPECT_TRUE(video);
  // The one stereo WAV is expected as two separate audio streams.
  EXPECT_EQ(audio, 2);
  EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), "01:00:00:00");
  const auto [status, md5] = testsupport::Run("ffmpeg -v error -i '" + file.string() + "' -f framemd5 -");
  EXPECT_EQ(status, 0);
  int videoFrames = 0;
  // framemd5 prints one line per frame, starting with the stream index, so this counts the lines
  // of stream 0. Stepping on by one keeps the search from finding the same line again.
  for (std::size_t at = 0; (at = md5.find("\n0,", at)) != std::string::npos; ++at) ++videoFrames;
  EXPECT_EQ(videoFrames, kFrames);
  // The top-left corner of the source is red; so is the picture's (the 4:3
  // source stands between 240-pixel bars).
  const auto raw = dir.path() / "f0.raw";
  ASSERT_TRUE(testsupport::Ffmpeg("-i '" + file.string() + "' -map 0:v -frames:v 1 -f rawvideo -pix_fmt rgb48le '" +
                                  raw.string() + "'"));
  const std::string rgb = testsupport::ReadFile(raw);
  ASSERT_EQ(rgb.size(), 1920u * 1080u * 6u);
  // Row 20, column 260: the 4:3 picture is 1440 wide and starts at column 240, so this is 20
  // pixels inside it. The pixel index 38,660 times 6 bytes gives offset 231,960.
  const std::size_t px = (std::size_t{20} * 1920 + 260) * 6;
  // Without the unsigned casts, a byte of 0x80 or more could sign-extend and spoil the combined
  // word.
  auto word = [&](std::size_t at) { return static_cast<unsigned char>(rgb[at]) | static_cast<unsigned char>(rgb[at + 1]) << 8; };
  EXPECT_GT(word(px), word(px + 2) + 20000) << "red above green";
  EXPECT_GT(word(px), word(px + 4) + 20000) << "red above blue";
}

TEST_F(ExportedVesp, ACancelledJobNamesItsUnfinishedFile) {
  constexpr int kFrames = 60;
  MakeClip(kFrames);
  if (HasFatalFailure() || IsSkipped()) return;
  const Outcome o = Export(0, kFrames, true);
  // State 5 is reached only if the cancel arrives before the last of the 60 frames is done; a
  // finished job would end differently.
  ASSERT_EQ(o.state, 5u) << std::hex << o.code << "\n" << o.log;
  const fs::path file = out / "B001_.mxf";
  EXPECT_TRUE(fs::exists(file));
  EXPECT_NE(o.text.find(L"B001_.mxf"), std::wstring::npos);
}

TEST_F(ExportedVesp, AFileWeWroteReadsBackAsTheSourceWithinTheCodecsLoss) {
  constexpr int kFrames = 2;
  MakeClip(kFrames);
  if (HasFatalFailure() || IsSkipped()) return;
  for (std::uint32_t profile : {1u, 3u, 4u}) {
    SCOPED_TRACE(profile);
    // The previous profile's structure is released before its folder is removed, and the pointer
    // is cleared so that TearDown cannot delete it again if an assertion ends this pass early.
    if (written != nullptr) host->DeleteStructure(written);
    written = nullptr;
    // An emptied folder leaves the new MXF as the only clip, which Scan needs to return non-null.
    fs::remove_all(out);
    fs::create_directories(out);
    const Outcome made = Export(profile, kFrames, false);
    ASSERT_EQ(made.code, rc::OK) << std::hex << made.code << "\n" << made.log;
    const fs::path direct = dir.path() / ("direct" + std::to_string(profile));
    const fs::path back = dir.path() / ("back" + std::to_string(profile));
    fs::create_directories(direct);
    fs::create_directories(back);
    // The reference goes through the same DPX job as the file read back, so scaling to 1920x1080
    // affects both sides and the remaining difference comes from the MXF round trip.
    const Outcome first = ExportDpx16(clip, direct, kFrames);
    ASSERT_EQ(first.code, rc::OK) << std::hex << first.code << "\n" << first.log;
    corvel::IClip* mxf = Scan(out, &written);
    ASSERT_NE(mxf, nullptr) << "the studio-profile file is not listed as one clip";
    const Outcome second = ExportDpx16(mxf, back, kFrames);
    ASSERT_EQ(second.code, rc::OK) << std::hex << second.code << "\n" << second.log;
    const auto a = Rgb48(direct / "D_0000000.dpx", dir.path() / "a.raw");
    const auto b = Rgb48(back / "D_0000000.dpx", dir.path() / "b.raw");
    ASSERT_EQ(a.size(), 1920u * 1080u * 3u);
    ASSERT_EQ(b.size(), a.size());
    // The differences of 6,220,800 words can add up to about 4.1e11, beyond 32 bits but exact in a
    // double.
    double sum = 0;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(int(a[i]) - int(b[i]));
      sum += d;
      worst = std::max(worst, d);
    }
    const double mean = sum / double(a.size());
    // 4:2:2 loses chroma detail at the bars' edges (worst near 24 000 of
    // 65 535 there); on average a 16-bit frame stays within 100 code values.
    EXPECT_LT(mean, 100.0) << "worst " << worst;
  }
}

}  // namespace vesp_export
