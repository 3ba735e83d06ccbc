// The Broadcast WAV writer: file per selected pair, the 654-byte header, the
// time reference, sizes patched on the last frame or at Close after an early
// stop, the existing-file guard before any file, and the 4 GiB limit; sox
// and ffprobe read the files.
#include "LogCapture.h"
#include "Tools.h"
#include "WriterTestSupport.h"
#include "writers/FormatBWF.h"

#include <gtest/gtest.h>

#include <regex>

using corvel::RESULT;
namespace rc = corvel::rc;
using namespace writertest;

namespace {

// One frame of one pair is 1600 samples * 6 bytes = 9600 bytes, the unit of the file sizes below.
// The jobs use a 23.976 clip, where a frame would last 2002 samples, so the sizes also show that
// the writer goes by the buffer's sample count.
constexpr std::uint32_t kSamples = 1600;  // 30 frames per second at 48 kHz

// The converter's output: one plane per channel pair, 24-bit samples, two
// channels a plane; each byte tells plane, frame and position apart.
std::shared_ptr<CBufAudio> Audio(std::uint32_t planes, std::uint64_t frame, std::uint32_t samples = kSamples) {
  // The block size is 2 channels * 3 bytes = 6.
  AudioFrameFormat f;
  f.channels = 2;
  f.sampleRate = 48000;
  f.blockSize = 6;
  f.bitsPerSample = 24;
  auto buf = std::make_shared<CBufAudio>(planes, f);
  buf->SetSampleCount(samples);
  for (std::uint32_t p = 0; p < planes; ++p) {
    std::uint8_t* d = buf->GetPlane(p);
    // The sum is cut to its low 8 bits. Byte 3 of plane 2 in frame 1 is 128 + 7 + 39 = 174.
    for (std::uint32_t i = 0; i < buf->GetPlaneSize(p); ++i)
      d[i] = static_cast<std::uint8_t>(p * 64 + frame * 7 + i * 13);
  }
  return buf;
}

// Bit n selects plane n, which goes to the file numbered n + 1: mask 0x05 selects planes 0 and 2
// and so A001_01.wav and A001_03.wav.
corvel::ParamBWF Pairs(std::uint32_t mask) {
  corvel::ParamBWF p;
  p.channel_pairs = mask;
  return p;
}

// A writer that is open and initialised on a folder and ready for frames; its files appear only
// with the first accepted frame. Members are destroyed in reverse order, so the writer closes its
// files while the job it was set up from still exists.
struct BwfJob {
  Job job;
  CFormatBWF writer;
  fs::path dir;
  BwfJob(const fs::path& folder, std::uint32_t mask, std::uint32_t frames, std::uint32_t duplication = 0)
      : dir(folder) {
    job.clip.frameMode = corvel::FRAMEMODE_23_976;
    job.clip.startFrame = 86400;  // 01:00:00:00
    job.clip.hasAudio = true;
    job.clip.audioFormat.samplingRate = 48000;
    job.clip.audioFormat.channelCount = 8;
    job.property.frameCount = frames;
    job.property.option.duplication = duplication;
    OpenAndInitialize(writer, boost::any(Pairs(mask)), W(dir / "A001_"), 0, job);
  }
  // Spells the name out rather than asking PlaneFileName, so a change in the writer's naming makes
  // the tests fail.
  fs::path File(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "A001_%02d.wav", number);
    return dir / name;
  }
  // Process gets a bare pointer to a buffer that is freed on return, so the writer must have used
  // the samples by then.
  RESULT Frame(std::uint64_t frame, std::uint32_t planes = 8) {
    auto buf = Audio(planes, frame);
    return writer.Process(frame, {buf.get()});
  }
};

}  // namespace

TEST(BwfFiles, OneFilePerSelectedPairWithTheHeader) {
  testsupport::TempDir dir;
  BwfJob j(dir.path(), 0x05, 10);
  EXPECT_EQ(j.writer.BasePath(), W(dir / "A001"));
  EXPECT_EQ(j.writer.Planes(), (std::vector<int>{0, 2}));
  for (std::uint64_t f = 0; f < 10; ++f) ASSERT_EQ(j.Frame(f), rc::OK) << f;
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"A001_01.wav", "A001_03.wav"}));
  std::vector<std::wstring> unfinished;
  // The tenth of ten frames finishes the files, so nothing is listed here and the sizes below are
  // already right without a call to Close.
  j.writer.GetUnfinishedOutput(&unfinished);
  EXPECT_TRUE(unfinished.empty());
  for (const int number : {1, 3}) {
    SCOPED_TRACE(number);
    const std::string b = testsupport::ReadFile(j.File(number));
    // Ten frames give 96000 bytes after the header. The RIFF size leaves out the first 8 bytes of
    // the file: 96654 - 8 = 96646.
    ASSERT_EQ(b.size(), 654u + 96000);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(LE32(b, 4), 96646u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(LE32(b, 16), 16u);
    EXPECT_EQ(LE16(b, 20), 1u);
    EXPECT_EQ(LE16(b, 22), 2u);
    EXPECT_EQ(LE32(b, 24), 48000u);
    EXPECT_EQ(LE32(b, 28), 288000u);
    EXPECT_EQ(LE16(b, 32), 6u);
    EXPECT_EQ(LE16(b, 34), 24u);
    EXPECT_EQ(b.substr(36, 4), "bext");
    // The bext body starts at byte 44 and is 602 bytes long, so the data chunk starts at 646 and
    // the samples at 654.
    EXPECT_EQ(LE32(b, 40), 602u);
    EXPECT_TRUE(AllBytes(b, 44, 338, 0));  // description to origination time
    // At 23.976 a frame lasts 48000 * 1001 / 24000 = 2002 samples. The product, 172972800, fits
    // the low 32 bits, so the high half at 386 is zero.
    EXPECT_EQ(LE32(b, 382), 86400u * 2002);
    EXPECT_EQ(LE32(b, 386), 0u);
    EXPECT_EQ(LE16(b, 390), 1u);
    EXPECT_TRUE(AllBytes(b, 392, 254, 0));  // UMID, loudness, reserved; no coding history
    EXPECT_EQ(b.substr(646, 4), "data");
    EXPECT_EQ(LE32(b, 650), 96000u);
    // The samples: plane 0 or 2 of each frame, in frame order.
    const std::uint32_t plane = number == 1 ? 0 : 2;
    for (std::uint64_t f = 0; f < 10; ++f) {
      auto expected = Audio(8, f);
      ASSERT_EQ(0, std::memcmp(b.data() + 654 + f * 9600, expected->GetPlane(plane), 9600)) << f;
    }
  }
}

// The reference is the start frame times the samples per frame, rounded to the nearest sample. The
// 29.97 case comes to 16605382393.6 and so to 16605382394; the 15000 in its formula is half the
// divisor. The start frame of the job adds to that of the clip, as in 86400 + 24 = 86424.
TEST(BwfFiles, TimeReferenceInSixtyFourBits) {
  struct Case {
    corvel::FRAMEMODE mode;
    std::uint32_t start;
    std::uint32_t startFrame;
    std::uint32_t rate;
    std::uint64_t reference;
  };
  for (const Case c : {
           Case{corvel::FRAMEMODE_23_976, 86400, 0, 48000, 86400ull * 2002},
           Case{corvel::FRAMEMODE_23_976, 86400, 24, 48000, 86424ull * 2002},
           Case{corvel::FRAMEMODE_25, 90000, 0, 48000, 90000ull * 1920},
           // 23:59:59:29 at 29.97 and 192 kHz: past 32 bits.
           Case{corvel::FRAMEMODE_29_97, 2591999, 0, 192000, (2591999ull * 192000 * 1001 + 15000) / 30000},
           // No frame rate: nothing to count from.
           Case{corvel::FRAMEMODE_NONE, 100, 0, 48000, 0},
       }) {
    SCOPED_TRACE(c.start);
    Job job;
    job.clip.frameMode = c.mode;
    job.clip.startFrame = c.start;
    job.clip.hasAudio = true;
    job.clip.audioFormat.samplingRate = c.rate;
    job.property.startFrame = c.startFrame;
    CFormatBWF w;
    // No frame is processed in this test, so nothing is created under this path.
    WRITER_TARGET t{L"/out/A001_", 0};
    const boost::any p(Pairs(1));
    ASSERT_EQ(w.Open(&p, &t), rc::OK);
    ASSERT_EQ(w.Initialize(&job.property), rc::OK);
    EXPECT_EQ(w.TimeReference(), c.reference);
    AudioFrameFormat f{2, c.rate, 6, 24};
    const auto h = w.BuildHeader(f);
    const std::string b(h.begin(), h.end());
    EXPECT_EQ(LE32(b, 382), static_cast<std::uint32_t>(c.reference));
    EXPECT_EQ(LE32(b, 386), static_cast<std::uint32_t>(c.reference >> 32));
  }
  // Checks the test's own number: if the 29.97 case fitted 32 bits, the high half of the field
  // would be compared with zero in each case.
  EXPECT_GT((2591999ull * 192000 * 1001 + 15000) / 30000, 0xFFFFFFFFull);
}

// IsOutputFile accepts just the names this writer would produce: plane 1 is not selected, so
// A001_02.wav is refused, as are a one-digit number and another base name. SetDirectory changes
// the folder and keeps the base A001.
TEST(BwfFiles, NamesAndQueries) {
  CFormatBWF w;
  WRITER_TARGET t{L"/out/A001_", 0};
  const boost::any p(Pairs(0x105));  // only the low 8 bits count
  ASSERT_EQ(w.Open(&p, &t), rc::OK);
  EXPECT_EQ(w.BasePath(), L"/out/A001");
  EXPECT_EQ(w.Planes(), (std::vector<int>{0, 2}));
  EXPECT_EQ(w.PlaneFileName(0), L"/out/A001_01.wav");
  EXPECT_EQ(w.PlaneFileName(7), L"/out/A001_08.wav");
  EXPECT_TRUE(w.IsOutputFile(L"A001_01.wav"));
  EXPECT_TRUE(w.IsOutputFile(L"A001_03.wav"));
  EXPECT_FALSE(w.IsOutputFile(L"A001_02.wav"));
  EXPECT_FALSE(w.IsOutputFile(L"A001_09.wav"));
  EXPECT_FALSE(w.IsOutputFile(L"A001_1.wav"));
  EXPECT_FALSE(w.IsOutputFile(L"B001_01.wav"));
  ASSERT_EQ(w.SetDirectory(L"/out/A001C002"), rc::OK);
  EXPECT_EQ(w.PlaneFileName(2), L"/out/A001C002/A001_03.wav");
  // The base name and the size below start with other values, so the test shows that the calls
  // store an empty name and 0 rather than leave their argument alone.
  std::wstring base = L"x";
  ASSERT_EQ(w.GetBaseName(&base), rc::OK);
  EXPECT_EQ(base, L"");
  EXPECT_EQ(w.GetKind(), 2u);
  EXPECT_EQ(w.GetParallelCount(), 1u);
  std::uint64_t size = 5;
  EXPECT_EQ(w.GetFrameSize(&size), rc::OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(w.GetFrameSize(nullptr), rc::FAIL);
  EXPECT_EQ(w.GetVideoFormat(nullptr), rc::OK);
  // Trailing '-' or '_' goes once; '.' stays; a one-character path stays.
  for (const auto& [target, basePath] : {std::pair<std::wstring, std::wstring>{L"/out/A001-", L"/out/A001"},
                                         {L"/out/A001__", L"/out/A001_"}, {L"/out/A001.", L"/out/A001."},
                                         {L"_", L"_"}}) {
    CFormatBWF b;
    WRITER_TARGET bt{target, 0};
    ASSERT_EQ(b.Open(&p, &bt), rc::OK);
    EXPECT_EQ(b.BasePath(), basePath);
  }
}

// Open accepts the parameter of another format, but the writer then has nothing to write: Process
// reports success and the folder stays empty.
TEST(BwfFiles, NoParameterNoFiles) {
  testsupport::TempDir dir;
  Job job;
  CFormatBWF w;
  WRITER_TARGET t{W(dir / "A001_"), 0};
  const boost::any tif(corvel::ParamTIF{});
  ASSERT_EQ(w.Open(&tif, &t), rc::OK);
  ASSERT_EQ(w.Initialize(&job.property), rc::OK);
  auto buf = Audio(2, 0);
  EXPECT_EQ(w.Process(0, {buf.get()}), rc::OK);
  EXPECT_TRUE(Listing(dir.path()).empty());
}

// Mask 0x03 asks for planes 0 and 1, and the buffer of frame 1 holds plane 0 only. File 1 gets
// three frames and file 2 two, with a data size of 19200. No silence is put in, so the second file
// ends up one frame shorter while Process still returns OK.
TEST(BwfFiles, AMissingPlaneWritesNothingThatFrame) {
  testsupport::TempDir dir;
  BwfJob j(dir.path(), 0x03, 3);
  ASSERT_EQ(j.Frame(0, 2), rc::OK);
  ASSERT_EQ(j.Frame(1, 1), rc::OK);  // no plane 1 in this buffer
  ASSERT_EQ(j.Frame(2, 2), rc::OK);
  EXPECT_EQ(fs::file_size(j.File(1)), 654u + 3 * 9600);
  const std::string b = testsupport::ReadFile(j.File(2));
  EXPECT_EQ(b.size(), 654u + 2 * 9600);
  EXPECT_EQ(LE32(b, 650), 2u * 9600);
}

// A picture buffer, an empty list and a null pointer each fail before a file is created.
TEST(BwfFiles, RefusedBuffers) {
  testsupport::TempDir dir;
  BwfJob j(dir.path(), 0x01, 3);
  auto video = Picture(4, 2, Samples::U16);
  EXPECT_EQ(j.writer.Process(0, {video.get()}), rc::FAIL);
  EXPECT_EQ(j.writer.Process(0, {}), rc::FAIL);
  EXPECT_EQ(j.writer.Process(0, {nullptr}), rc::FAIL);
  EXPECT_TRUE(Listing(dir.path()).empty());
}

// The existing file belongs to the last of three selected pairs. The guard looks at all the names
// before it creates the first, so a refusal leaves no A001_01.wav or A001_02.wav behind.
TEST(BwfExisting, NoFileIsMadeBeforeTheGuard) {
  testsupport::TempDir dir;
  BwfJob j(dir.path(), 0x07, 3);
  testsupport::WriteFile(j.File(3), "old");
  EXPECT_EQ(j.Frame(0), rc::ALREADY_EXISTS);
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"A001_03.wav"});
  EXPECT_EQ(testsupport::ReadFile(j.File(3)), "old");
  // The file that stopped the writer is not its own output, so it must not be listed.
  std::vector<std::wstring> unfinished;
  j.writer.GetUnfinishedOutput(&unfinished);
  EXPECT_TRUE(unfinished.empty());

  // Duplication 2 refuses the same way; duplication 1 overwrites.
  testsupport::TempDir other;
  BwfJob k(other.path(), 0x03, 1, 2);
  testsupport::WriteFile(k.File(2), "old");
  EXPECT_EQ(k.Frame(0), rc::ALREADY_EXISTS);
  EXPECT_EQ(Listing(other.path()), std::set<std::string>{"A001_02.wav"});
  // The old three-byte file is still in the folder; a size of exactly 654 + 9600 shows that it was
  // replaced and not added to.
  BwfJob l(other.path(), 0x03, 1, 1);
  EXPECT_EQ(l.Frame(0), rc::OK);
  EXPECT_EQ(fs::file_size(l.File(2)), 654u + 9600);
}

// Four of ten frames leave both files unfinished. Close then patches the sizes from what was
// written: 4 * 9600 = 38400 for the data and 646 + 38400 = 39046 for RIFF.
TEST(BwfEarlyStop, CloseLeavesReadableFilesAndTheQueryNamesThem) {
  testsupport::TempDir dir;
  BwfJob j(dir.path(), 0x03, 10);
  for (std::uint64_t f = 0; f < 4; ++f) ASSERT_EQ(j.Frame(f), rc::OK);
  std::vector<std::wstring> unfinished;
  j.writer.GetUnfinishedOutput(&unfinished);
  EXPECT_EQ(unfinished, (std::vector<std::wstring>{W(j.File(1)), W(j.File(2))}));
  ASSERT_EQ(j.writer.Close(), rc::OK);
  for (const int number : {1, 2}) {
    const std::string b = testsupport::ReadFile(j.File(number));
    ASSERT_EQ(b.size(), 654u + 4 * 9600);
    EXPECT_EQ(LE32(b, 4), 646u + 4 * 9600);
    EXPECT_EQ(LE32(b, 650), 4u * 9600);
  }
  // The file checks above stand without sox, so its part runs only where it is installed. It
  // counts samples per channel, 4 * 1600 = 6400.
  if (testsupport::HaveTool("sox")) {
    const auto [status, out] = testsupport::Run("sox --i -s '" + j.File(1).string() + "'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::to_string(4 * kSamples) + "\n");
  }
}

TEST(BwfEarlyStop, TheDestructorClosesLikeClose) {
  testsupport::TempDir dir;
  // Declared outside the block, since the file is read after the writer is gone.
  fs::path file;
  {
    BwfJob j(dir.path(), 0x01, 10);
    ASSERT_EQ(j.Frame(0), rc::OK);
    file = j.File(1);
  }
  const std::string b = testsupport::ReadFile(file);
  EXPECT_EQ(LE32(b, 650), 9600u);
}

// The limit is lowered to 654 + 19200 = 19854 bytes, which frame 1 reaches exactly, so reaching
// the limit already counts as too large. The bytes of that frame are in the file when Process
// fails, which is why the data size after Close covers two frames.
TEST(BwfLimit, FourGibibytesThroughTheSeam) {
  testsupport::TempDir dir;
  BwfJob j(dir.path(), 0x01, 10);
  j.writer.SetSizeLimitForTest(654 + 2 * 9600);
  testsupport::LogCapture log;
  ASSERT_EQ(j.Frame(0), rc::OK);
  EXPECT_EQ(j.Frame(1), rc::WRITE_FAILED);
  EXPECT_TRUE(log.Has("[ERROR] <CFormatBWF::Process> <File size is over 4GB>")) << log.Text();
  std::vector<std::wstring> unfinished;
  j.writer.GetUnfinishedOutput(&unfinished);
  EXPECT_EQ(unfinished, std::vector<std::wstring>{W(j.File(1))});
  // Sizes that fit 32 bits are patched at Close.
  ASSERT_EQ(j.writer.Close(), rc::OK);
  EXPECT_EQ(LE32(testsupport::ReadFile(j.File(1)), 650), 2u * 9600);
}

// Two independent readers check the header: sox the channels, rate, depth and 16000 samples per
// channel, ffprobe the time reference, 172972800. All ten frames are written, so the files are
// finished without Close.
TEST(BwfReaders, SoxAndFfprobe) {
  QM_REQUIRE_TOOL("sox");
  QM_REQUIRE_TOOL("ffprobe");
  testsupport::TempDir dir;
  BwfJob j(dir.path(), 0x01, 10);
  for (std::uint64_t f = 0; f < 10; ++f) ASSERT_EQ(j.Frame(f), rc::OK);
  const std::string file = j.File(1).string();
  EXPECT_EQ(testsupport::Run("sox --i -c '" + file + "'").second, "2\n");
  EXPECT_EQ(testsupport::Run("sox --i -r '" + file + "'").second, "48000\n");
  EXPECT_EQ(testsupport::Run("sox --i -b '" + file + "'").second, "24\n");
  EXPECT_EQ(testsupport::Run("sox --i -s '" + file + "'").second, std::to_string(10 * kSamples) + "\n");
  const auto tree = testsupport::Ffprobe(j.File(1), "-show_entries format_tags=time_reference");
  EXPECT_EQ(tree.get<std::string>("format.tags.time_reference", ""), std::to_string(86400ull * 2002));
}
