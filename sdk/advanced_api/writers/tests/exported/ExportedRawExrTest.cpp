// A camera RAW clip exported as an OpenEXR sequence through the engine's
// exported interface alone (libFendrel.so), with the clip's per-frame
// metadata as header attributes: exrheader and oiiotool read the frames
// back. The clip is written beforehand by raw_player_fixture.
#include "ExportedSequenceFixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace raw_exr_export {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using namespace std::chrono_literals;

// Also fixed by hand further down: the four expected file names and the "00:00:00:04" duration
// must change with this count. The time code check appends the frame index as one digit, so it
// holds for at most 10 frames.
constexpr int kFrames = 4;

// Pairs the value put into the job with the text looked for in the written header, so each case
// checks that the requested compression reached the file.
struct ExrCase {
  corvel::EXR_COMPRESSION compression;
  const char* exrheaderName;  // exrheader's name of the compression
};

class ExportedRawExr : public ::testing::TestWithParam<ExrCase> {};

TEST_P(ExportedRawExr, FramesCarryTheClipsMetadata) {
  QM_REQUIRE_TOOL("exrheader");
  QM_REQUIRE_TOOL("oiiotool");
  corvel::ILocalHost* host = exportedtest::EngineHost();
  ASSERT_NE(host, nullptr);
  testsupport::TempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  // The fixture program gets the folder and the frame count as arguments. Both paths are in single
  // quotes so that the shell keeps one with spaces whole.
  const std::string make = std::string("'") + RAW_PLAYER_FIXTURE + "' '" + src.string() + "' " +
                           std::to_string(kFrames);
  ASSERT_EQ(std::system(make.c_str()), 0);

  // Capturing starts before the scan, so a failed scan, preparation or export can print the
  // engine's own lines.
  testsupport::LogCapture log(2);
  corvel::IStructure* structure = nullptr;
  // A failed scan gives an empty list and so stops at the size check. The structure left in the
  // last argument is this test's to delete.
  const std::vector<corvel::IClip*> clips = exportedtest::ScanFolder(host, src, &structure);
  ASSERT_EQ(clips.size(), 1u) << log.Text();
  corvel::IClip* clip = clips[0];
  corvel::IClipMeta* meta = nullptr;
  ASSERT_EQ(clip->GetClipMeta(&meta), rc::OK);
  corvel::VIDEO_FORMAT v;
  ASSERT_EQ(meta->GetVideoFormat(&v), rc::OK);
  ASSERT_GT(v.width, 0u);
  ASSERT_GT(v.height, 0u);

  corvel::TRANSCODE_PARAM job;
  job.video_format = corvel::FORMAT_TYPE_EXR;
  corvel::ParamEXR exr;
  // The output keeps the clip's own size, which must fit 16 bits; the header and pixel checks
  // below compare with the same two numbers.
  exr.width = static_cast<std::uint16_t>(v.width);
  exr.height = static_cast<std::uint16_t>(v.height);
  exr.bit_depth = 16;
  exr.compression = GetParam().compression;
  exr.add_metadata = true;
  exr.source_path = (src / "A001C001.MXF").wstring();
  exr.application = "Quillmar";
  exr.version = "9.8.7";
  job.video_param = exr;
  job.audio_format = corvel::FORMAT_NONE;
  // Seven digits, zero padded. No start number is set, and the expected names count from 0 even
  // though the clip's time code starts at frame 90000.
  job.output_path = (out / "R001_%07d.exr").wstring();
  job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
  job.framing.flip = 1;

  corvel::ITranscoder* t = nullptr;
  ASSERT_EQ(host->CreateTranscoder(&t), rc::OK);
  testsupport::RecordingListener listener;
  corvel::CTranscodeResult result;
  ASSERT_EQ(t->Prepare(&clip, &job), rc::OK) << log.Text();
  // Attached before Start so that no state of the running job is missed.
  t->SetStateListener(&listener);
  // The last frame is inclusive: 4 frames are the range 0 to 3.
  corvel::TRANSCODE_RANGE range{clip, 0, kFrames - 1};
  corvel::TRANSCODE_OPTION option;
  ASSERT_EQ(t->Start(&range, &option, &result), rc::OK);
  ASSERT_TRUE(listener.WaitFinal(120s));
  // Taken once the job has ended and before the transcoder is deleted; the emptiness check must
  // precede back().
  const auto states = listener.StateEvents();
  host->DeleteTranscoder(t);
  ASSERT_FALSE(states.empty());
  ASSERT_EQ(states.back().state, 6u) << std::hex << states.back().code << "\n" << log.Text();

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, while the comparison and the time code check by
  // index need the names in frame order.
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"R001_0000000.exr", "R001_0000001.exr", "R001_0000002.exr",
                                             "R001_0000003.exr"};
  ASSERT_EQ(names, expected);
  // A data window names its last pixel, not its size: 1920 x 1080 would read "(0 0) - (1919
  // 1079)".
  const std::string window =
      "(0 0) - (" + std::to_string(v.width - 1) + " " + std::to_string(v.height - 1) + ")";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const auto [status, header] = testsupport::Run("exrheader '" + (out / name).string() + "'");
    ASSERT_EQ(status, 0) << header;
    // Matches only the start of the compression text, so anything exrheader prints after "zip" is
    // ignored.
    EXPECT_NE(header.find(std::string("compression (type compression): ") + GetParam().exrheaderName),
              std::string::npos)
        << name << "\n" << header;
    EXPECT_NE(header.find("dataWindow (type box2i): " + window), std::string::npos) << name << "\n" << header;
    EXPECT_NE(header.find("Tavrin/AppName (type string): \"Quillmar\""), std::string::npos) << header;
    EXPECT_NE(header.find("Tavrin/AppVersion (type string): \"9.8.7\""), std::string::npos) << header;
    // The clip's own metadata as "mxf/" strings, its rate and the time code
    // of each frame (the fixture's clip starts at frame 90000 at 24p).
    for (const char* attribute : {"mxf/Camera (type string): \"K90\"", "mxf/Format FPS (type string): \"24p\"",
                                  "mxf/Start (type string): \"01:02:30:00\"",
                                  "mxf/Duration (type string): \"00:00:00:04\"",
                                  "framesPerSecond (type rational): 24/1"}) {
      EXPECT_NE(header.find(attribute), std::string::npos) << attribute << "\n" << name << "\n" << header;
    }
    // Frame 90000 at 24p is 3750 seconds, or 01:02:30:00; file i must carry i frames more, so the
    // last one reads 01:02:30:03.
    const std::string timecode = "time 01:02:30:0" + std::to_string(i);
    EXPECT_NE(header.find(timecode), std::string::npos) << timecode << "\n" << header;

    // oiiotool reads the header and decodes every pixel.
    const auto [read, info] =
        testsupport::Run("oiiotool --info -v '" + (out / name).string() + "' --printstats");
    ASSERT_EQ(read, 0) << info;
    // The 16-bit depth asked for in the job must arrive as half floats, in three channels.
    EXPECT_NE(info.find(std::to_string(v.width) + " x " + std::to_string(v.height) + ", 3 channel, half openexr"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("Stats Min"), std::string::npos) << info;
  }
  // Deleted last, because the clip used throughout came from this structure's list.
  host->DeleteStructure(structure);
}

INSTANTIATE_TEST_SUITE_P(Compressions, ExportedRawExr,
                         ::testing::Values(ExrCase{corvel::EXR_UNCOMPRESS, "none"}, ExrCase{corvel::EXR_ZIP, "zip"}));

}  // namespace raw_exr_export
