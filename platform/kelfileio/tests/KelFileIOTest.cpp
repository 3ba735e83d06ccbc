// libKelFileIO.so loaded by name as the engine loads it, on clips the ffmpeg
// command line makes; every picture is compared with ffmpeg's own decode
// and pixel conversion of the same file.
#include "kelfileio/KelFileIO.h"

#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using testsupport::Ffmpeg;

namespace {

// Nothing here closes the module again, so the entry points stay callable for the whole test run.
// A failed load leaves every pointer null.
struct Library {
  void* module = nullptr;
  GetFileIOInstanceFn get = nullptr;
  ReleaseFileIOInstanceFn release = nullptr;
  KelFileIOTestForceNativeFn force = nullptr;
};

const Library& Lib() {
  // The function-local static runs the load once, at the first call, and later calls share its
  // result. RTLD_NOW resolves undefined symbols at the load, so a missing dependency shows up here
  // and not in the middle of a test. RTLD_LOCAL keeps the library's symbols out of the global
  // scope, which is why each entry point is fetched with dlsym.
  static Library lib = [] {
    Library l;
    l.module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (l.module != nullptr) {
      l.get = reinterpret_cast<GetFileIOInstanceFn>(dlsym(l.module, "GetFileIOInstance"));
      l.release = reinterpret_cast<ReleaseFileIOInstanceFn>(dlsym(l.module, "ReleaseFileIOInstance"));
      l.force = reinterpret_cast<KelFileIOTestForceNativeFn>(dlsym(l.module, "KelFileIOTestForceNative"));
    }
    return l;
  }();
  return lib;
}

// IKelFileIO's destructor is protected, so an instance cannot be deleted from here; it has to go
// back through the library's own release entry. unique_ptr skips the deleter for a null pointer.
struct InstanceDeleter {
  void operator()(IKelFileIO* i) const { Lib().release(i); }
};
using InstancePtr = std::unique_ptr<IKelFileIO, InstanceDeleter>;

InstancePtr NewInstance() {
  IKelFileIO* raw = nullptr;
  // EXPECT and not ASSERT: a fatal assertion returns void and would not compile in a function that
  // returns a value.
  EXPECT_EQ(0, Lib().get(&raw));
  return InstancePtr(raw);
}

std::string Slurp(const fs::path& p) { return testsupport::ReadFile(p); }

// The clips, made once per run.
class KelFileIOTest : public ::testing::Test {
 protected:
  // Runs once per suite, not per test. KelFileIOFrames inherits it, so that suite and
  // KelFileIOTest each make their own set of clips in the same static members, one suite after the
  // other.
  static void SetUpTestSuite() {
    ASSERT_NE(nullptr, Lib().get) << dlerror();
    if (!testsupport::HaveTool("ffmpeg")) return;
    s_dir = std::make_unique<testsupport::TempDir>();
    // Tests rely on these numbers: 12 frames is what Open has to report, and 384 is a multiple of
    // 48, so a V210 row is 8 whole groups without padding.
    const std::string src = "-f lavfi -i testsrc2=size=384x216:rate=25 -frames:v 12 ";
    // The chain stops at the first clip that fails, and SetUp then fails each test. avci.mxf holds
    // key frames alone (keyint=1), while avclg.mxf has groups of 6 with B pictures, so its decode
    // order differs from its display order.
    s_made = Ffmpeg(src + "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le " + Path("p422.mov")) &&
             Ffmpeg(src + "-vf format=yuva444p10le -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le " +
                    Path("p4444.mov")) &&
             Ffmpeg(src + "-c:v libx264 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf " + Path("avci.mxf")) &&
             Ffmpeg(src + "-c:v libx264 -pix_fmt yuv422p10le -g 6 -bf 2 -f mxf " + Path("avclg.mxf")) &&
             Ffmpeg(src + "-c:v mpeg4 -qscale:v 2 -bf 2 " + Path("mpeg4.mov"));
  }
  static void TearDownTestSuite() { s_dir.reset(); }
  void SetUp() override {
    QM_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(s_made) << "ffmpeg could not make the clips";
  }

  // Valid only between SetUpTestSuite and TearDownTestSuite, while s_dir is set.
  static std::string Path(const std::string& name) { return (s_dir->path() / name).string(); }
  static std::wstring WPath(const std::string& name) { return (s_dir->path() / name).wstring(); }

  // ffmpeg's decode of the whole file, converted by the arguments, as bytes.
  static std::string FfmpegRaw(const std::string& name, const std::string& args) {
    const std::string out = Path(name + ".raw");
    // Several cases decode the same clip with different arguments, such as p422.mov to v210 and to
    // yuv422p10le, into the same output name. Without the removal, a failed run could leave the
    // earlier conversion to be compared.
    fs::remove(out);
    // Passthrough keeps ffmpeg from repeating or dropping pictures to hold a constant rate, so
    // picture k starts at k times the picture size.
    EXPECT_TRUE(Ffmpeg("-i " + Path(name) + " " + args + " -fps_mode passthrough -f rawvideo " + out));
    return Slurp(out);
  }

  static inline std::unique_ptr<testsupport::TempDir> s_dir;
  static inline bool s_made = false;
};

// Byte size of one picture of the type.
std::size_t PictureBytes(std::uint32_t type, std::size_t w, std::size_t h) {
  // V210 packs 48 pixels into 128 bytes and rounds a row up to whole groups: a width of 384 gives
  // 8 groups, 1024 bytes a row and 221184 bytes for 216 rows. The default is 4:2:2 in 16-bit
  // words: 2wh bytes of luma plus 2wh of chroma, 331776 at this size.
  switch (type) {
    case KEL_PIXEL_V210: return (w + 47) / 48 * 128 * h;
    case KEL_PIXEL_Y416: return 8 * w * h;
    case KEL_PIXEL_GBR10:
    case KEL_PIXEL_GBR12: return 6 * w * h;
    case KEL_PIXEL_UYVY: return 2 * w * h;
    default: return 4 * w * h;
  }
}

// The A, Y, Cb, Cr words of Y416 from ffmpeg's planar yuva444p10le.
std::string PlanarToY416(const std::string& planar, std::size_t n) {
  std::string out(planar.size(), '\0');
  // n is the pixel count of one picture. Four planes of 16-bit words make 8n bytes, with Y at 0,
  // Cb at 2n, Cr at 4n and A at 6n. A partial picture at the end is not converted; its bytes stay
  // zero in the output.
  const std::size_t frames = planar.size() / (8 * n);
  for (std::size_t f = 0; f < frames; ++f) {
    const char* in = planar.data() + f * 8 * n;
    char* o = out.data() + f * 8 * n;
    for (std::size_t i = 0; i < n; ++i) {
      // For n = 82944 and i = 1, the alpha word at byte 497666 of the planar picture goes to byte
      // 8 of the packed one, followed by Y, Cb and Cr at 10, 12 and 14.
      std::memcpy(o + 8 * i, in + 6 * n + 2 * i, 2);  // A
      std::memcpy(o + 8 * i + 2, in + 2 * i, 2);      // Y
      std::memcpy(o + 8 * i + 4, in + 2 * n + 2 * i, 2);
      std::memcpy(o + 8 * i + 6, in + 4 * n + 2 * i, 2);
    }
  }
  return out;
}

// One clip read as one pixel type. A requested type of 0 leaves the choice to the reader, and
// expected is the type it must then report. ffmpegArgs must yield the same byte layout as
// expected, except for Y416, whose planar output the test reorders itself.
struct Case {
  const char* file;
  std::uint32_t requested;
  std::uint32_t expected;
  const char* ffmpegArgs;
};

class KelFileIOFrames : public KelFileIOTest, public ::testing::WithParamInterface<Case> {};

TEST_P(KelFileIOFrames, EveryFrameInAnyOrderEqualsFfmpegsDecode) {
  const Case c = GetParam();
  std::string expected = FfmpegRaw(c.file, c.ffmpegArgs);
  constexpr std::size_t w = 384, h = 216;
  if (c.expected == KEL_PIXEL_Y416) expected = PlanarToY416(expected, w * h);
  const std::size_t bytes = PictureBytes(c.expected, w, h);
  // Guards the memcmp below against running past the expected bytes, and shows that ffmpeg
  // delivered exactly 12 pictures.
  ASSERT_EQ(12 * bytes, expected.size());

  InstancePtr io = NewInstance();
  ASSERT_EQ(12, io->Open(WPath(c.file).c_str(), c.requested));
  // Builds 36 reads: 11 down to 0, a shuffle, then 0 up to 11. Each frame is thus read three
  // times, reached from different neighbours, so a picture that depended on what was read before
  // would differ. The fixed seed repeats the same shuffle on each run.
  std::vector<int> order(12);
  for (int i = 0; i < 12; ++i) order[i] = 11 - i;  // backward
  std::vector<int> shuffled(order);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  order.insert(order.end(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  for (int k : order) {
    QuarroFrameInfo info;
    ASSERT_EQ(0, io->Read(k, -1, &info, 0, 0, 0)) << "frame " << k;
    ASSERT_NE(nullptr, info.frame);
    EXPECT_EQ(w, info.width);
    EXPECT_EQ(h, info.height);
    EXPECT_EQ(c.expected, info.pixelType);
    EXPECT_EQ(0, std::memcmp(info.data, expected.data() + k * bytes, bytes)) << c.file << " frame " << k;
    // The record is a plain struct that releases nothing by itself, so each picture is given back
    // by hand before the next read.
    info.frame->Release();
  }
}

// The rows with a request of 0 pin down the native types: V210 for 4:2:2 ProRes, Y416 for 4444,
// P210 for H.264 and YUV10 for MPEG-4 Part 2. The other rows check a conversion away from the
// native type.
INSTANTIATE_TEST_SUITE_P(
    Clips, KelFileIOFrames,
    ::testing::Values(Case{"p422.mov", 0, KEL_PIXEL_V210, "-c:v v210"},
                      Case{"p422.mov", KEL_PIXEL_YUV10, KEL_PIXEL_YUV10, "-pix_fmt yuv422p10le"},
                      Case{"p4444.mov", 0, KEL_PIXEL_Y416, "-pix_fmt yuva444p10le"},
                      Case{"p4444.mov", KEL_PIXEL_GBR10, KEL_PIXEL_GBR10, "-pix_fmt gbrp10le"},
                      Case{"avci.mxf", 0, KEL_PIXEL_P210, "-pix_fmt p210le"},
                      Case{"avci.mxf", KEL_PIXEL_V210, KEL_PIXEL_V210, "-c:v v210"},
                      Case{"avclg.mxf", 0, KEL_PIXEL_P210, "-pix_fmt p210le"},
                      Case{"avclg.mxf", KEL_PIXEL_YUV10, KEL_PIXEL_YUV10, "-pix_fmt yuv422p10le"},
                      Case{"mpeg4.mov", 0, KEL_PIXEL_YUV10, "-pix_fmt yuv422p10le"}),
    [](const ::testing::TestParamInfo<Case>& i) {
      // Test names may hold only letters, digits and underscores, so the extension with its dot is
      // cut off. The requested type keeps the names of one clip apart: p422_0 and p422_8202.
      std::string n = i.param.file;
      n = n.substr(0, n.find('.'));
      return n + "_" + std::to_string(i.param.requested);
    });

TEST_F(KelFileIOTest, TheMpeg4ClipIsMpeg4AndTheLongGopClipHasPredictedPictures) {
  QM_REQUIRE_TOOL("ffprobe");
  auto codec = testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 " +
                                Path("mpeg4.mov"));
  // The first five characters are compared because the tool's output ends in a line break.
  EXPECT_EQ("mpeg4", codec.second.substr(0, 5));
  auto types = testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
                                Path("avclg.mxf"));
  EXPECT_NE(std::string::npos, types.second.find('B'));
}

TEST_F(KelFileIOTest, YvuOrderSwapsTheChromaPlanesOfYuv) {
  InstancePtr a = NewInstance();
  InstancePtr b = NewInstance();
  ASSERT_EQ(12, a->Open(WPath("p422.mov").c_str(), KEL_PIXEL_YUV10));
  ASSERT_EQ(12, b->Open(WPath("p422.mov").c_str(), KEL_PIXEL_YVU10));
  QuarroFrameInfo fa, fb;
  ASSERT_EQ(0, a->Read(5, -1, &fa, 0, 0, 0));
  ASSERT_EQ(0, b->Read(5, -1, &fb, 0, 0, 0));
  EXPECT_EQ(KEL_PIXEL_YVU10, fb.pixelType);
  const std::size_t wh = 384 * 216;
  EXPECT_EQ(0, std::memcmp(fa.data, fb.data, 2 * wh));
  // Luma takes 2wh bytes and each 4:2:2 chroma plane wh, as half the samples have two bytes each.
  // With wh = 82944, the U plane at byte 165888 of the first picture must be found at 248832 of
  // the second, and V the other way round.
  EXPECT_EQ(0, std::memcmp(fa.data + 2 * wh, fb.data + 3 * wh, wh));
  EXPECT_EQ(0, std::memcmp(fa.data + 3 * wh, fb.data + 2 * wh, wh));
  fa.frame->Release();
  fb.frame->Release();
}

TEST_F(KelFileIOTest, AFrameOutlivesItsInstanceWhichAnswersGoneAfterTheHandBack) {
  // A raw pointer, because the test hands the instance back itself; an InstancePtr would release
  // it a second time at the end.
  IKelFileIO* io = nullptr;
  ASSERT_EQ(0, Lib().get(&io));
  ASSERT_EQ(12, io->Open(WPath("avclg.mxf").c_str(), 0));
  QuarroFrameInfo info;
  ASSERT_EQ(0, io->Read(3, 3, &info, 0, 0, 0));
  // A request of 0 gives P210 for this clip, so the picture is 4wh bytes.
  const std::string copy(reinterpret_cast<const char*>(info.data), 4 * 384 * 216);
  Lib().release(io);
  // The instance lives on for its frame: its data are intact (ASan checks
  // the read), and a read answers that the instance was handed back.
  EXPECT_EQ(0, std::memcmp(copy.data(), info.data, copy.size()));
  QuarroFrameInfo again;
  // Has to come before info.frame is released: the outstanding frame is what keeps the instance
  // there to answer.
  EXPECT_EQ(KELFILEIO_GONE, io->Read(4, 4, &again, 0, 0, 0));
  EXPECT_EQ(nullptr, again.frame);
  info.frame->Release();
}

TEST_F(KelFileIOTest, FramesOutsideTheClipAndAnUnopenedInstanceAreRefused) {
  InstancePtr io = NewInstance();
  QuarroFrameInfo info;
  // EXPECT_GT(0, x) demands a negative answer; 0 would count as a successful read.
  EXPECT_GT(0, io->Read(0, 0, &info, 0, 0, 0));
  EXPECT_EQ(-1, io->Reserved());
  ASSERT_EQ(12, io->Open(WPath("p422.mov").c_str(), 0));
  // One below the first frame, one past the last, and the largest int, where adding 1 to the frame
  // number would overflow.
  for (int k : {-1, 12, 0x7FFFFFFF}) {
    EXPECT_GT(0, io->Read(k, -1, &info, 0, 0, 0)) << k;
    // The same record serves each refused read, so this also shows that a refusal hands out no
    // frame the caller would have to release.
    EXPECT_EQ(nullptr, info.frame);
  }
  EXPECT_GT(0, io->Read(0, -1, nullptr, 0, 0, 0));
}

// The lines the decoding libraries sent to the log handler.
std::mutex g_logMutex;
// Global because FileIOLogFn carries no context pointer. The mutex guards it, so lines may arrive
// from threads other than the test's.
std::vector<std::pair<std::int32_t, std::string>> g_logLines;
void CollectLogLine(std::int32_t severity, const char* text) {
  std::lock_guard lock(g_logMutex);
  // The text is copied into a std::string, so nothing depends on the library's buffer after the
  // call returns.
  g_logLines.emplace_back(severity, text);
}

// A clip cut short: what the demuxer and the decoder say of it goes to the
// handler the caller set, as whole lines with a severity, and nothing to
// the console.
TEST_F(KelFileIOTest, LibraryMessagesGoToTheLogHandler) {
  // Looked up here and not in Lib(), since callers are meant to cope with this entry being absent;
  // this test alone requires it.
  const auto setLog = reinterpret_cast<SetFileIOLogFn>(dlsym(Lib().module, "SetFileIOLog"));
  ASSERT_NE(nullptr, setLog);
  const fs::path cut = s_dir->path() / "cut.mxf";
  fs::copy_file(Path("avci.mxf"), cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  setLog(&CollectLogLine);
  testing::internal::CaptureStderr();
  {
    // The inner scope hands the instance back while stderr is still captured and the handler still
    // set, so messages sent on closing are checked too.
    InstancePtr io = NewInstance();
    const std::int32_t frames = io->Open(cut.wstring().c_str(), 0);
    // Asks for at least the 12 frames of the uncut clip, even when Open fails or counts fewer, so
    // that reads reach past the cut. The answers don't matter here, only the messages.
    for (std::int32_t k = 0; k < std::max(frames, 12); ++k) {
      QuarroFrameInfo info;
      io->Read(k, -1, &info, 0, 0, 0);
      if (info.frame != nullptr) info.frame->Release();
    }
  }
  const std::string console = testing::internal::GetCapturedStderr();
  // Detached before the lines are examined, so that later tests add nothing to them.
  setLog(nullptr);
  EXPECT_EQ(console, "");
  std::lock_guard lock(g_logMutex);
  ASSERT_FALSE(g_logLines.empty());
  for (const auto& [severity, text] : g_logLines) {
    EXPECT_TRUE(severity >= 1 && severity <= 3) << severity;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

// Full-range pictures keep their codes and the frame record says so: a
// 10-bit H.264 stream flagged full range gives ffmpeg's own (unconverted)
// decode, an 8-bit one (decoded to a full-range format) keeps its white
// above video-range white; a video-range stream is said to be video range.
TEST_F(KelFileIOTest, FullRangePicturesKeepTheirCodesAndSaySo) {
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=384x216:rate=25 -frames:v 1 -vf scale=out_range=pc "
                     "-pix_fmt yuv422p10le -color_range pc -c:v libx264 -x264-params keyint=1 -f mxf " +
                     Path("full10.mxf")));
  ASSERT_TRUE(Ffmpeg("-f lavfi -i color=white:size=384x216:rate=25 -frames:v 1 -vf scale=out_range=pc "
                     "-pix_fmt yuvj420p -c:v libx264 " + Path("full8.mov")));
  const std::size_t wh = 384 * 216;
  // The instance goes back when the lambda returns, yet the caller goes on using the picture: the
  // frame in the record keeps it alive until its release.
  auto readFirst = [](const std::string& name, QuarroFrameInfo* info) {
    InstancePtr io = NewInstance();
    ASSERT_GE(io->Open(WPath(name).c_str(), 0), 1) << name;
    ASSERT_EQ(0, io->Read(0, -1, info, 0, 0, 0)) << name;
    EXPECT_EQ(KEL_PIXEL_P210, info->pixelType) << name;
  };
  auto luma = [](const QuarroFrameInfo& f, std::size_t i) {
    std::uint16_t v;
    std::memcpy(&v, f.data + 2 * i, 2);
    // P210 holds the value in the top 10 bits: the word 65472 is code 1023. The shift makes it
    // comparable with yuv422p10le, which keeps its value in the low bits.
    return v >> 6;
  };
  QuarroFrameInfo video, full10, full8;
  readFirst("avci.mxf", &video);
  readFirst("full10.mxf", &full10);
  readFirst("full8.mov", &full8);
  EXPECT_FALSE(QuarroFrameFullRange(video));
  EXPECT_TRUE(QuarroFrameFullRange(full10));
  EXPECT_TRUE(QuarroFrameFullRange(full8));
  const std::string theirs = FfmpegRaw("full10.mxf", "-pix_fmt yuv422p10le");
  ASSERT_GE(theirs.size(), 2 * wh);
  int differing = 0;
  for (std::size_t i = 0; i < wh; ++i) {
    std::uint16_t v;
    std::memcpy(&v, theirs.data() + 2 * i, 2);
    // Counts the mismatches and so reports one number instead of up to 82944 separate failures.
    differing += luma(full10, i) != v;
  }
  EXPECT_EQ(differing, 0);
  // Full-range 8-bit white is 255, or 1020 in 10 bits; video-range white would be 235, or 940. The
  // limit of 1016 leaves room for one 8-bit step of coding loss. Index wh / 2 is the first pixel
  // of row 108, mid-height.
  EXPECT_GE(luma(full8, wh / 2), 1016);
  for (QuarroFrameInfo* f : {&video, &full10, &full8})
    if (f->frame != nullptr) f->frame->Release();
}

TEST_F(KelFileIOTest, TheTestHookForcesTheNativeType) {
  ASSERT_NE(nullptr, Lib().force);
  Lib().force(KEL_PIXEL_UYVY);
  InstancePtr io = NewInstance();
  const int n = io->Open(WPath("mpeg4.mov").c_str(), 0);
  // The forced type is process-wide and acts at the open, so it is taken back right after Open and
  // before the assertion; a failure there would otherwise leave it set for later tests.
  Lib().force(0);
  ASSERT_EQ(12, n);
  QuarroFrameInfo info;
  ASSERT_EQ(0, io->Read(2, -1, &info, 0, 0, 0));
  EXPECT_EQ(KEL_PIXEL_UYVY, info.pixelType);
  const std::string expected = FfmpegRaw("mpeg4.mov", "-pix_fmt uyvy422");
  const std::size_t bytes = 2 * 384 * 216;
  // UYVY has 2 bytes a pixel, so frame 2 starts at byte 331776 of ffmpeg's output.
  EXPECT_EQ(0, std::memcmp(info.data, expected.data() + 2 * bytes, bytes));
  info.frame->Release();
  // A type asked for wins over the forced one.
  Lib().force(KEL_PIXEL_UYVY);
  InstancePtr asked = NewInstance();
  ASSERT_EQ(12, asked->Open(WPath("mpeg4.mov").c_str(), KEL_PIXEL_YVU10));
  Lib().force(0);
  ASSERT_EQ(0, asked->Read(2, -1, &info, 0, 0, 0));
  EXPECT_EQ(KEL_PIXEL_YVU10, info.pixelType);
  info.frame->Release();
}

TEST_F(KelFileIOTest, HostileFilesFailCleanly) {
  const std::string whole = Slurp(Path("avclg.mxf"));
  const std::string mov = Slurp(Path("p422.mov"));
  std::string corrupt = whole;
  std::mt19937 rng(3);
  // Damage starts a third of the way in and hits every 97th byte, leaving the head of the file
  // intact so that the open has a chance to succeed and the reads meet the bad data. The fixed
  // seed makes the damage repeatable.
  for (std::size_t i = corrupt.size() / 3; i < corrupt.size(); i += 97) corrupt[i] = static_cast<char>(rng());
  std::string movCorrupt = mov;
  // Here just the first 64 bytes are spared, so the damage also reaches the container's own
  // structures.
  for (std::size_t i = 64; i < movCorrupt.size(); i += 53) movCorrupt[i] = static_cast<char>(rng());
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty.mxf", ""},
      {"garbage.mov", std::string(5000, '\x5A')},
      {"head.mxf", whole.substr(0, 600)},
      {"half.mxf", whole.substr(0, whole.size() / 2)},
      {"half.mov", mov.substr(0, mov.size() / 2)},
      {"tail.mov", mov.substr(mov.size() / 2)},
      {"corrupt.mxf", corrupt},
      {"corrupt.mov", movCorrupt},
  };
  for (const auto& [name, bytes] : files) {
    testsupport::WriteFile(s_dir->path() / name, bytes);
    InstancePtr io = NewInstance();
    const int n = io->Open(WPath(name).c_str(), 0);
    if (n < 1) continue;  // refused at the open
    // Whatever opens reads each frame to a picture or a negative answer.
    for (int k = n - 1; k >= 0; --k) {
      QuarroFrameInfo info;
      const int r = io->Read(k, -1, &info, 0, 0, 0);
      // Two outcomes are allowed: 0 with a frame to release, or a negative answer with the frame
      // still null. A mixture would make the caller leak a frame or use a null one.
      if (r == 0) {
        ASSERT_NE(nullptr, info.frame) << name;
        info.frame->Release();
      } else {
        EXPECT_GT(0, r) << name;
        EXPECT_EQ(nullptr, info.frame) << name;
      }
    }
  }
  InstancePtr io = NewInstance();
  // Open fails with anything below 1, so 0 passes here, unlike in the checks on Read.
  EXPECT_GT(1, io->Open(WPath("missing.mxf").c_str(), 0));
  EXPECT_GT(1, io->Open(nullptr, 0));
  EXPECT_GT(1, io->Open(L"", 0));
}

TEST_F(KelFileIOTest, PathsTravelAsUtf8) {
  // The name is written as UTF-8 bytes: C3 A9 is U+00E9 and E4 B8 AD is U+4E2D, the two characters
  // the wide path spells out below.
  fs::copy_file(s_dir->path() / "p422.mov", s_dir->path() / "cl\xc3\xa9\xe4\xb8\xad.mov");
  std::wstring wide;
  // Widening byte by byte is right only for an ASCII directory name. The cast to unsigned char
  // keeps a byte above 127 from being sign-extended into a huge wide character.
  for (char ch : s_dir->path().string()) wide += static_cast<wchar_t>(static_cast<unsigned char>(ch));
  wide += L"/cl\u00e9\u4e2d.mov";
  InstancePtr io = NewInstance();
  EXPECT_EQ(12, io->Open(wide.c_str(), 0));
}

// Clips with sound: ProRes with 24-bit PCM at 23.976 and 29.97 frames a
// second, 44.1 kHz sound, 16-bit and floating-point codings. Each frame's
// span of samples is compared with ffmpeg's decode of the whole sound.
class KelFileIOAudio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(nullptr, Lib().get) << dlerror();
    if (!testsupport::HaveTool("ffmpeg")) return;
    s_dir = std::make_unique<testsupport::TempDir>();
    // Picture and sound made apart and put together (ffmpeg cuts the sound
    // short when one run makes both and stops at a frame count).
    const std::string tone = "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*1000*t)|t/4-0.5:d=1.1:s=";
    // Makes the picture, then the sound, then joins them, copying the picture and coding the sound
    // as asked. The bars in tone separate three channels: two sines and a slow ramp, so swapped
    // channels or shifted spans change the bytes. Its 1.1 s outlast 24 frames at each rate used,
    // the longest being 1.001 s at 24000/1001.
    auto clip = [&](const std::string& rate, const std::string& sr, const std::string& codec, const std::string& name) {
      const std::string video = Path(name + ".v.mov");
      const std::string sound = Path(name + ".wav");
      return Ffmpeg("-f lavfi -i testsrc2=size=128x72:rate=" + rate + " -frames:v 24 -c:v prores_ks -profile:v 0 " + video) &&
             Ffmpeg(tone + sr + "\" -c:a pcm_s24le " + sound) &&
             Ffmpeg("-i " + video + " -i " + sound + " -map 0:v -map 1:a -c:v copy -c:a " + codec + " " + Path(name));
    };
    s_made = clip("24000/1001", "48000", "pcm_s24le", "s24.mov") && clip("30000/1001", "48000", "pcm_s24le", "ntsc.mov") &&
             clip("25", "48000", "pcm_s16le", "s16.mov") && clip("25", "44100", "pcm_s24le", "cd.mov") &&
             clip("25", "48000", "pcm_f32le", "f32.mov") &&
             Ffmpeg("-f lavfi -i testsrc2=size=128x72:rate=25 -frames:v 4 -c:v prores_ks " + Path("mute.mov"));
  }
  static void TearDownTestSuite() { s_dir.reset(); }
  void SetUp() override {
    QM_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(s_made) << "ffmpeg could not make the clips";
  }
  static std::string Path(const std::string& name) { return (s_dir->path() / name).string(); }
  static std::wstring WPath(const std::string& name) { return (s_dir->path() / name).wstring(); }
  // ffmpeg's decode of the sound as interleaved 24-bit little-endian words.
  static std::string FfmpegPcm(const std::string& name) {
    const std::string out = Path(name + ".s24");
    fs::remove(out);
    EXPECT_TRUE(Ffmpeg("-i " + Path(name) + " -map 0:a -c:a pcm_s24le -f s24le " + out));
    return Slurp(out);
  }
  static inline std::unique_ptr<testsupport::TempDir> s_dir;
  static inline bool s_made = false;
};

TEST_F(KelFileIOAudio, EachFramesSpanInAnyOrderEqualsFfmpegsDecode) {
  struct Case {
    const char* file;
    int num, den;
    int sampleRate;
  };
  for (const Case c : {Case{"s24.mov", 24000, 1001, 48000}, Case{"ntsc.mov", 30000, 1001, 48000},
                       Case{"s16.mov", 25, 1, 48000}, Case{"cd.mov", 25, 1, 44100}, Case{"f32.mov", 25, 1, 48000}}) {
    SCOPED_TRACE(c.file);
    InstancePtr io = NewInstance();
    ASSERT_EQ(24, io->Open(WPath(c.file).c_str(), 0));
    KelAudioInfo info;
    ASSERT_EQ(0, io->GetAudioInfo(&info));
    EXPECT_EQ(c.sampleRate, info.sampleRate);
    ASSERT_EQ(3, info.channels);
    const std::string pcm = FfmpegPcm(c.file);
    // Room for 2002 samples of 3 channels at 3 bytes, the longest span among the cases: 48000 x
    // 1001 / 24000.
    std::vector<std::uint8_t> buffer(3 * 3 * 2002);
    // Forward, a jump back (a seek), then forward again past a gap.
    for (int k : {0, 1, 2, 3, 17, 5, 6, 20, 23, 9}) {
      // Both bounds are rounded down, and one frame's end is the next one's first, so the spans
      // join without gap or overlap. For ntsc.mov, frame 1 runs from 1601 (1601.6) to 3203
      // (3203.2), which is 1602 samples.
      const std::int64_t first = std::int64_t{k} * c.sampleRate * c.den / c.num;
      const std::int64_t end = std::int64_t{k + 1} * c.sampleRate * c.den / c.num;
      std::int32_t written = -1;
      const int n = io->ReadAudio(k, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &written, 3, 0);
      ASSERT_EQ(end - first, n) << k;
      ASSERT_EQ(9 * n, written);
      // Keeps the comparison inside ffmpeg's output; 9 is the bytes of one sample across three
      // channels.
      ASSERT_LE(static_cast<std::size_t>(9 * end), pcm.size());
      EXPECT_EQ(0, std::memcmp(buffer.data(), pcm.data() + 9 * first, static_cast<std::size_t>(9 * n))) << k;
    }
  }
}

TEST_F(KelFileIOAudio, TheFramesOfNtscSoundFollowTheCadence) {
  InstancePtr io = NewInstance();
  ASSERT_EQ(24, io->Open(WPath("ntsc.mov").c_str(), 0));
  std::vector<std::uint8_t> buffer(3 * 3 * 2002);
  std::vector<int> counts;
  for (int k = 0; k < 5; ++k) counts.push_back(io->ReadAudio(k, buffer.data(), 9 * 2002, nullptr, 3, 0));
  // The bounds k x 1601.6, rounded down, are 0, 1601, 3203, 4804, 6406 and 8008; their differences
  // are these counts. Five frames make exactly 8008 samples, after which the pattern repeats. The
  // reads also pass null for written, which must be accepted.
  EXPECT_EQ((std::vector<int>{1601, 1602, 1601, 1602, 1602}), counts);
}

TEST_F(KelFileIOAudio, NoSoundSmallBuffersAndWrongCallsAreAnswered) {
  InstancePtr mute = NewInstance();
  ASSERT_EQ(4, mute->Open(WPath("mute.mov").c_str(), 0));
  KelAudioInfo info;
  // Preset to a wrong value, to show that the record is cleared even when the answer is that there
  // is no sound.
  info.channels = 7;
  EXPECT_EQ(KELFILEIO_NO_AUDIO, mute->GetAudioInfo(&info));
  EXPECT_EQ(0, info.channels);
  std::vector<std::uint8_t> buffer(9 * 2002);
  EXPECT_EQ(KELFILEIO_NO_AUDIO, mute->ReadAudio(0, buffer.data(), 9 * 2002, nullptr, 3, 0));

  InstancePtr io = NewInstance();
  EXPECT_GT(0, io->GetAudioInfo(&info));  // nothing opened
  ASSERT_EQ(24, io->Open(WPath("s24.mov").c_str(), 0));
  EXPECT_GT(0, io->GetAudioInfo(nullptr));
  // Never more samples than the buffer holds.
  std::int32_t written = 0;
  // 908 bytes hold 100 whole samples of 9 bytes; the 8 left over stay unused.
  EXPECT_EQ(100, io->ReadAudio(0, buffer.data(), 9 * 100 + 8, &written, 3, 0));
  EXPECT_EQ(900, written);
  // Less than one sample fits. That is an answer of 0, not a failure.
  EXPECT_EQ(0, io->ReadAudio(0, buffer.data(), 8, &written, 3, 0));
  EXPECT_GT(0, io->ReadAudio(0, buffer.data(), 9 * 2002, &written, 2, 0));  // not the file's channels
  EXPECT_GT(0, io->ReadAudio(-1, buffer.data(), 9 * 2002, &written, 3, 0));
  EXPECT_GT(0, io->ReadAudio(0, nullptr, 9 * 2002, &written, 3, 0));
  // Past the end of the sound: no samples.
  EXPECT_EQ(0, io->ReadAudio(500, buffer.data(), 9 * 2002, &written, 3, 0));
  EXPECT_EQ(0, written);
  // And back to the start after it.
  EXPECT_EQ(2002, io->ReadAudio(0, buffer.data(), 9 * 2002, &written, 3, 0));
}

// A plain TEST without the fixtures, so it needs neither clips nor ffmpeg.
TEST(KelFileIOEntryPoints, NullArgumentsAreRefused) {
  ASSERT_NE(nullptr, Lib().get);
  EXPECT_GT(0, Lib().get(nullptr));
  EXPECT_GT(0, Lib().release(nullptr));
}

}  // namespace
