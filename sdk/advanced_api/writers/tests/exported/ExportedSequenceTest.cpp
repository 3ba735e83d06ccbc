// A DPX sequence with a companion WAV file exported through the engine's
// exported interface alone (libFendrel.so): 10-bit DPX frames and Broadcast
// WAV files, read back by oiiotool and sox; the duplicate-file policy; and a
// job cancelled halfway.
#include "ExportedSequenceFixture.h"

#include <cstdint>
#include <fstream>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using namespace std::chrono_literals;

namespace {

using exportedtest::ExportedSequence;
using exportedtest::FilesIn;

// The total file size a DPX file's header gives (bytes 16-19, in the byte
// order its magic number shows), or 0 when it has no DPX header.
std::uintmax_t DpxDeclaredSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[20] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return 0;
  const bool big = h[0] == 'S' && h[1] == 'D' && h[2] == 'P' && h[3] == 'X';
  const bool little = h[0] == 'X' && h[1] == 'P' && h[2] == 'D' && h[3] == 'S';
  if (!big && !little) return 0;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size = size << 8 | h[big ? 16 + i : 19 - i];
  return size;
}

TEST_F(ExportedSequence, TenBitDpxAndBroadcastWavReadBackWithTheClipsTimecodes) {
  const Outcome o = Run(Job(), 0);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  std::vector<std::string> expected;
  for (int i = 0; i < frames; ++i) expected.push_back("B001_" + std::to_string(86400 + i).insert(0, 2, '0') + ".dpx");
  expected.push_back("B001_01.wav");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(out), expected);
  for (int i = 0; i < frames; ++i) {
    const std::string info = Info(out / ("B001_00" + std::to_string(86400 + i) + ".dpx"));
    EXPECT_NE(info.find("320 x  240, 3 channel, uint10 dpx"), std::string::npos) << info;
    char tc[24];
    std::snprintf(tc, sizeof tc, "01:00:00:%02d", i);
    EXPECT_NE(info.find(tc), std::string::npos) << i << "\n" << info;
  }
  const auto [status, text] = testsupport::Run("sox --i '" + (out / "B001_01.wav").string() + "'");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Channels       : 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Sample Rate    : 48000"), std::string::npos) << text;
  EXPECT_NE(text.find("Precision      : 24-bit"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(frames * 2000) + " samples"), std::string::npos) << text;
}

TEST_F(ExportedSequence, ExistingOutputsFailWithDuplicationZeroAndGoToASubFolderWithTwo) {
  ASSERT_EQ(Run(Job(), 0).state, 6u);
  const auto before = FilesIn(out);
  const Outcome again = Run(Job(), 0);
  EXPECT_EQ(again.state, 7u);
  EXPECT_EQ(again.code, static_cast<corvel::RESULT>(0x82000011));
  EXPECT_EQ(FilesIn(out), before);
  const Outcome sub = Run(Job(), 2);
  ASSERT_EQ(sub.state, 6u) << std::hex << sub.code;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(out))
    if (e.is_directory()) folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(FilesIn(folders[0]).size(), static_cast<std::size_t>(frames + 1));
}

TEST_F(ExportedSequence, ACancelledJobLeavesWholeFramesAndReadableSound) {
  // Enough frames that the job is still running when it is cancelled.
  TearDown();
  structure = nullptr;
  fs::remove_all(src);
  fs::remove_all(out);
  frames = 240;
  SetUp();
  const Outcome o = Run(Job(), 0, true);
  ASSERT_EQ(o.state, 5u) << std::hex << o.code;
  const auto names = FilesIn(out);
  std::vector<std::string> pictures;
  for (const auto& n : names) {
    EXPECT_TRUE(n.ends_with(".dpx") || n == "B001_01.wav") << "a temporary file stayed: " << n;
    if (n.ends_with(".dpx")) pictures.push_back(n);
  }
  ASSERT_FALSE(pictures.empty());
  EXPECT_LT(pictures.size(), static_cast<std::size_t>(frames));
  // Every frame file there is whole: as long as the file size its header
  // gives, and as long as every other frame (oiiotool reads a cut-off DPX
  // file without an error, so it cannot tell). oiiotool reads the pixels of
  // the last one, the frame the cancel came nearest to.
  std::sort(pictures.begin(), pictures.end());
  const std::uintmax_t whole = fs::file_size(out / pictures.front());
  for (const auto& p : pictures) {
    const std::uintmax_t size = fs::file_size(out / p);
    EXPECT_EQ(size, whole) << p;
    EXPECT_EQ(size, DpxDeclaredSize(out / p)) << p;
  }
  const auto [readStatus, readText] =
      testsupport::Run("oiiotool '" + (out / pictures.back()).string() + "' --printstats");
  EXPECT_EQ(readStatus, 0) << pictures.back() << "\n" << readText;
  // The sound holds whole frames of samples and is named as unfinished.
  const auto [status, text] = testsupport::Run("sox --i -s '" + (out / "B001_01.wav").string() + "'");
  ASSERT_EQ(status, 0) << text;
  const long samples = std::stol(text);
  EXPECT_GT(samples, 0);
  EXPECT_EQ(samples % 2000, 0);
  EXPECT_LT(samples / 2000, frames);  // not the whole clip
  EXPECT_NE(o.text.find(L"B001_01.wav"), std::wstring::npos);
}

// The engine library does not link the image library: programs that start
// the engine load it only when they read a sequence, from the module beside
// the engine (the tests above read their sequences through it).
TEST(ExportedImageLibrary, OnlyTheModuleBesideTheEngineLinksIt) {
  QM_REQUIRE_TOOL("readelf");
  const fs::path engine = ENGINE_LIBRARY;
  const fs::path module = engine.parent_path() / "libFendrelImageIO.so";
  ASSERT_TRUE(fs::exists(module)) << module;
  const auto [engineStatus, engineNeeds] = testsupport::Run("readelf -d '" + engine.string() + "'");
  ASSERT_EQ(engineStatus, 0) << engineNeeds;
  EXPECT_NE(engineNeeds.find("(NEEDED)"), std::string::npos) << engineNeeds;
  EXPECT_EQ(engineNeeds.find("OpenImageIO"), std::string::npos) << engineNeeds;
  const auto [moduleStatus, moduleNeeds] = testsupport::Run("readelf -d '" + module.string() + "'");
  ASSERT_EQ(moduleStatus, 0) << moduleNeeds;
  EXPECT_NE(moduleNeeds.find("[libOpenImageIO.so"), std::string::npos) << moduleNeeds;
}

// At identity colour (the clip's gamut and curve kept, no output LUT) the
// 16-bit frames written equal ffmpeg's rgb48le decode of the source frames
// within one code value.
TEST_F(ExportedSequence, SixteenBitFramesAtIdentityColourEqualFfmpegsDecodeOfTheSource) {
  corvel::TRANSCODE_PARAM job = Job();
  corvel::ParamDPX dpx = boost::any_cast<corvel::ParamDPX>(job.video_param);
  dpx.bit_depth = 16;
  job.video_param = dpx;
  job.audio_format = corvel::FORMAT_NONE;
  job.audio_param = boost::any();
  job.color_param.oct_lut_enable = false;
  const Outcome o = Run(job, 0);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  const std::string source = DecodeRgb48(src / "A001_0001.dpx");
  const std::string written = DecodeRgb48(out / "B001_0086400.dpx");
  ASSERT_EQ(source.size(), 320u * 240u * 6u);
  ASSERT_EQ(written.size(), source.size());
  int worst = 0;
  int lowest = 65535;
  int highest = 0;
  for (std::size_t i = 0; i + 1 < source.size(); i += 2) {
    const int a = static_cast<unsigned char>(source[i]) | static_cast<unsigned char>(source[i + 1]) << 8;
    const int b = static_cast<unsigned char>(written[i]) | static_cast<unsigned char>(written[i + 1]) << 8;
    worst = std::max(worst, std::abs(a - b));
    lowest = std::min(lowest, a);
    highest = std::max(highest, a);
  }
  EXPECT_LE(worst, 1);
  EXPECT_GT(highest - lowest, 40000);  // the gradient spans most of the range
}

// A ProRes clip (file-I/O reader, codec converter) exported as 16-bit DPX
// frames that ffmpeg decodes.
TEST(ExportedProRes, FramesOfAProResClipBecomeDpxFiles) {
  QM_REQUIRE_TOOL("ffmpeg");
  corvel::ILocalHost* host = exportedtest::EngineHost();
  ASSERT_NE(host, nullptr);
  testsupport::TempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path out = dir.path() / "out";
  fs::create_directories(src);
  fs::create_directories(out);
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=24 -frames:v 3 -c:v prores_ks -profile:v 3 "
                                  "-pix_fmt yuv422p10le -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
                                  "-color_range tv '" + (src / "P001.mov").string() + "'"));
  corvel::IStructure* structure = nullptr;
  const std::vector<corvel::IClip*> clips = exportedtest::ScanFolder(host, src, &structure);
  ASSERT_EQ(clips.size(), 1u);
  corvel::IClip* clip = clips[0];

  corvel::TRANSCODE_PARAM job = exportedtest::Dpx16Job(320, 240, out / "P_%07d.dpx");
  // A Rec.709 video clip: its gamut, curve and legal range in; the same
  // gamut and the Rec.709 curve out.
  job.color_param.input_color = 7;
  job.color_param.ict_color = 7;
  job.color_param.input_gamma = 10;
  job.color_param.input_range = 2;
  job.color_param.oct_lut_enable = true;
  job.color_param.oct_lut_name = L"REC709";
  testsupport::LogCapture log(2);
  corvel::ITranscoder* t = nullptr;
  ASSERT_EQ(host->CreateTranscoder(&t), rc::OK);
  testsupport::RecordingListener listener;
  corvel::CTranscodeResult result;
  ASSERT_EQ(t->Prepare(&clip, &job), rc::OK) << log.Text();
  t->SetStateListener(&listener);
  corvel::TRANSCODE_RANGE range{clip, 0, 2};
  corvel::TRANSCODE_OPTION option;
  ASSERT_EQ(t->Start(&range, &option, &result), rc::OK);
  ASSERT_TRUE(listener.WaitFinal());
  const auto states = listener.StateEvents();
  host->DeleteTranscoder(t);
  ASSERT_EQ(states.back().state, 6u) << std::hex << states.back().code << "\n" << log.Text();
  for (int f = 0; f < 3; ++f) {
    const fs::path raw = dir.path() / ("frame" + std::to_string(f) + ".rgb48");
    ASSERT_TRUE(testsupport::Ffmpeg("-i '" + (out / ("P_000000" + std::to_string(f) + ".dpx")).string() +
                                    "' -pix_fmt rgb48le -f rawvideo '" + raw.string() + "'"));
    EXPECT_EQ(fs::file_size(raw), 320u * 240u * 6u);
  }
  host->DeleteStructure(structure);
}

}  // namespace
