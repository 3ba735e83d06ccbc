// The parallel recording-codec writer: the same edit units as the
// synchronous writer, also with the encoder's output held back; short jobs;
// an encoder that fails while pictures are pending.
#include "TestSupport.h"
#include "Tools.h"
#include "WriterTestSupport.h"
#include "helvo/HelvoEncoder.h"
#include "writers/FormatHelvo.h"
#include "writers/FormatHelvoParallel.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using writertest::Job;

// Builds a three-plane 10-bit picture whose first plane depends on the frame number, so two
// pictures that change places change the packet checksums. The words are filled in place through
// GetPlane.
std::shared_ptr<CBufVideo> ParallelPicture(int frame) {
  VideoFrameFormat f;
  f.width = 1920;
  f.height = 1080;
  f.bits = 10;
  f.chromaLayout = 2;
  f.colorModel = 1;
  f.writerFlag = 1;
  auto buf = std::make_shared<CBufVideo>(f);
  for (std::uint32_t p = 0; p < 3; ++p) {
    auto* words = reinterpret_cast<std::uint16_t*>(buf->GetPlane(p));
    const std::size_t n = buf->GetPlaneSize(p) / 2;
    for (std::size_t i = 0; i < n; ++i) {
      // The ramp stays within 64 to 863: frame 0 starts 64, 67, 70, while frame 1 starts at 64 +
      // 97 = 161. Planes 1 and 2 are flat, at 350 and 400.
      words[i] = static_cast<std::uint16_t>(p == 0 ? 64 + (i * 3 + static_cast<std::size_t>(frame) * 97) % 800 : 300 + 50 * p);
    }
  }
  return buf;
}

// Frame f's sound: every sample of channel c holds 100 * f + c + 1.
std::shared_ptr<CBufAudio> MarkedSound(int frame) {
  // One edit unit of sound at 25 frames per second is 48000 / 25 = 1920 samples for each channel.
  auto buf = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 2, 16});
  EXPECT_TRUE(buf->SetSampleCount(1920));
  for (std::uint32_t c = 0; c < 2; ++c) {
    auto* s = reinterpret_cast<std::int16_t*>(buf->GetPlane(c));
    // Frame 2 holds 201 in channel 0 and 202 in channel 1, so sound written beside the wrong
    // picture, or in the wrong channel, changes the checksums.
    for (std::uint32_t i = 0; i < 1920; ++i) s[i] = static_cast<std::int16_t>(100 * frame + static_cast<int>(c) + 1);
  }
  return buf;
}

// The frame count given here must equal the number of frames the test means to send, because the
// writer finishes its file on the last frame of the job.
void ParallelJob(Job& job, std::uint32_t frames) {
  job.clip.frameMode = corvel::FRAMEMODE_25;
  job.clip.hasAudio = true;
  job.clip.audioFormat.channelCount = 2;
  job.clip.sourcePackageNameReadable = true;
  job.clip.sourcePackageName = L"ABCDEFG/";
  job.property.frameCount = frames;
}

// Takes the synchronous type by reference, and the parallel writer is passed through the same
// parameter, so both get an identical job and identical input.
std::vector<corvel::RESULT> Export(tavrin::CFormatHelvo& writer, const std::filesystem::path& file, std::uint32_t frames) {
  Job job;
  ParallelJob(job, frames);
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, file.wstring(), 0, job);
  std::vector<corvel::RESULT> results;
  for (std::uint32_t f = 0; f < frames; ++f) {
    auto picture = ParallelPicture(static_cast<int>(f));
    auto sound = MarkedSound(static_cast<int>(f));
    // A failure does not stop the loop. The caller compares the whole vector, which shows which
    // frame failed. The writer gets raw pointers, and this function lets go of both buffers at the
    // end of each turn.
    results.push_back(writer.Process(f, {picture.get(), sound.get()}));
  }
  return results;
}

// Per-packet checksums of every stream, copied without decoding.
std::string PacketChecksums(const std::filesystem::path& file) {
  // The grep drops the header lines, which start with #, and leaves one line for each packet. The
  // pipeline ends with grep, so a failure of ffmpeg does not show in the status; it shows as
  // missing lines in the text returned here.
  return testsupport::Run("ffmpeg -hide_banner -loglevel error -nostdin -i '" + file.string() +
                          "' -map 0 -c copy -f framemd5 - | grep -v '^#'")
      .second;
}

TEST(FormatHelvoParallelThreaded, EditUnitsEqualTheSynchronousWritersAlsoWithDelayedOutput) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  constexpr std::uint32_t kFrames = 6;
  tavrin::CFormatHelvo sync;
  const auto syncResults = Export(sync, dir / "sync.mxf", kFrames);
  ASSERT_EQ(syncResults, std::vector<corvel::RESULT>(kFrames, 0));
  const std::string expected = PacketChecksums(dir / "sync.mxf");
  // Two files that cannot be read would both give empty text and compare equal, so the reference
  // must hold something before it is used.
  ASSERT_FALSE(expected.empty());

  // Delay 0 is the plain case. Delay 3 is longer than the writer's count of 2 and shorter than the
  // 6 frames, so output is still held back while later pictures arrive.
  for (const std::uint32_t delay : {0u, 3u}) {
    SCOPED_TRACE(delay);
    setTavrinHelvoTestOutputDelay(delay);
    const auto file = dir / ("parallel" + std::to_string(delay) + ".mxf");
    std::vector<std::wstring> unfinished;
    {
      // The inner scope ends the parallel writer before the delay is put back and before its file
      // is read. The unfinished list is declared outside the scope so that it outlives the writer.
      tavrin::parallel::CFormatHelvo parallel(tavrin::parallel::defaultHelvoEncoderEntryPoints(), 2);
      EXPECT_EQ(parallel.GetParallelCount(), 2u);
      EXPECT_EQ(Export(parallel, file, kFrames), std::vector<corvel::RESULT>(kFrames, 0));
      parallel.GetUnfinishedOutput(&unfinished);
    }
    // The delay is set through a free function, not on one writer, so it is put back to 0 for
    // whatever runs next.
    setTavrinHelvoTestOutputDelay(0);
    EXPECT_TRUE(unfinished.empty());
    EXPECT_EQ(PacketChecksums(file), expected) << "every picture sits with its own sound and ANC";
  }
}

// Jobs no longer than the writer's count of 2 are the edge: with one frame the first picture is
// also the last, so starting and finishing fall in the same call.
TEST(FormatHelvoParallelThreaded, OneAndTwoFrameJobsFinishOnTheLastPicture) {
  QM_REQUIRE_TOOL("ffprobe");
  testsupport::TempDir dir;
  for (const std::uint32_t frames : {1u, 2u}) {
    const auto file = dir / ("short" + std::to_string(frames) + ".mxf");
    tavrin::parallel::CFormatHelvo writer(tavrin::parallel::defaultHelvoEncoderEntryPoints(), 2);
    EXPECT_EQ(Export(writer, file, frames), std::vector<corvel::RESULT>(frames, 0));
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    EXPECT_TRUE(unfinished.empty());
    // Counting frames makes ffprobe decode the stream, so nb_read_frames is the number really
    // found in the file. Only video is selected, hence the first entry is the picture stream.
    const auto tree = testsupport::Ffprobe(file, "-count_frames -show_streams -select_streams v");
    EXPECT_EQ(tree.get_child("streams").begin()->second.get<int>("nb_read_frames"), static_cast<int>(frames));
  }
}

// Accepts pictures, then reports an encoder error at its ready test.
class BrokenHelvoEncoder : public helvo::HelvoEncoder {
 public:
  // Starting succeeds and names an output size of 1024 bytes, so the job gets past its setup and
  // the only error comes later, from PollOutput.
  std::int32_t Initialize(std::int32_t, const void*, std::uint32_t* maxOutputBytes, std::uint32_t*) override {
    *maxOutputBytes = 1024;
    return 0;
  }
  std::int32_t CheckStatus() override { return 0; }
  // Reports success but leaves the output memory and its byte count untouched.
  std::int32_t Encode(const void*, std::uint32_t, const void*, std::uint32_t, const void*, std::uint32_t, bool, void*,
                      std::uint32_t*, std::int32_t) override {
    return 0;
  }
  std::int32_t EndOfStream() override { return 0; }
  // The negative result is the error that the writer's worker meets after a picture has been
  // accepted.
  std::int32_t PollOutput() override { return -1; }
  std::int32_t FetchOutput(void*, std::uint32_t* bytes) override {
    *bytes = 0;
    return 0;
  }
};

TEST(FormatHelvoParallelThreaded, EncoderErrorEndsTheJobWithoutHanging) {
  testsupport::TempDir dir;
  BrokenHelvoEncoder broken;
  // The encoder lives on the test's stack, so the make function only hands out its address and the
  // release function does nothing. It is declared before the writer and therefore outlives it.
  tavrin::parallel::CFormatHelvo writer(
      {[&broken] { return static_cast<helvo::HelvoEncoder*>(&broken); }, [](helvo::HelvoEncoder*) {}}, 2);
  Job job;
  ParallelJob(job, 3);
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, (dir / "broken.mxf").wstring(), 0, job);
  auto picture = ParallelPicture(0);
  auto sound = MarkedSound(0);
  // Frame 0 is accepted; the worker then meets the error.
  EXPECT_EQ(writer.Process(0, {picture.get(), sound.get()}), 0);
  corvel::RESULT r1 = 0;
  // Frame 1 fails once the worker has ended (within the suites' bound); the
  // last frame never waits.
  testsupport::WaitUntil(
      [&] {
        // Frame 1 is offered again on each turn until it is refused, since the moment at which the
        // worker ends is not fixed. r1 keeps the last answer for the check after the wait.
        r1 = writer.Process(1, {picture.get(), sound.get()});
        return r1 != 0;
      },
      std::chrono::milliseconds(10));
  EXPECT_NE(r1, 0);
  const corvel::RESULT r2 = writer.Process(2, {picture.get(), sound.get()});
  // Either code is accepted for the last frame; what matters is that the call returns with a
  // failure.
  EXPECT_TRUE(r2 == corvel::rc::WRITE_FAILED || r2 == corvel::rc::FAIL) << std::hex << r2;
  std::vector<std::wstring> unfinished;
  writer.GetUnfinishedOutput(&unfinished);
  // The job never completed, so its one file must still be named as unfinished.
  EXPECT_EQ(unfinished.size(), 1u);
}

// Refuses to start; counts the pictures it is asked to code.
class RefusingHelvoEncoder : public BrokenHelvoEncoder {
 public:
  // Any result but 0 counts as a refusal, here 7. The output sizes are left unset, so nothing may
  // rely on them afterwards.
  std::int32_t Initialize(std::int32_t, const void*, std::uint32_t*, std::uint32_t*) override { return 7; }
  std::int32_t Encode(const void*, std::uint32_t, const void*, std::uint32_t, const void*, std::uint32_t, bool, void*,
                      std::uint32_t*, std::int32_t) override {
    ++encoded;
    return 0;
  }
  int encoded = 0;
};

// An encoder that cannot be made, or refuses to start, is never used: every
// frame fails with 0x80000001, the last one too, without waiting.
TEST(FormatHelvoParallelThreaded, EncoderThatIsMissingOrRefusesFailsEveryFrame) {
  // The first pass makes no encoder at all, with a null pointer from the make function. The second
  // makes one that refuses Initialize. Folder, encoder, writer and job are new in each pass.
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "refused initialise" : "no encoder");
    testsupport::TempDir dir;
    RefusingHelvoEncoder refusing;
    tavrin::parallel::CFormatHelvo writer(
        {[&refusing, made] { return made ? static_cast<helvo::HelvoEncoder*>(&refusing) : nullptr; },
         [](helvo::HelvoEncoder*) {}},
        2);
    Job job;
    ParallelJob(job, 3);
    const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
    writertest::OpenAndInitialize(writer, param, (dir / "refused.mxf").wstring(), 0, job);
    auto picture = ParallelPicture(0);
    auto sound = MarkedSound(0);
    // Unlike the error met while polling, this one already shows on frame 0, so no call needs to
    // be repeated.
    for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(writer.Process(f, {picture.get(), sound.get()}), corvel::rc::FAIL) << f;
    // This check has its weight in the second pass, where an encoder exists and could have been
    // given pictures.
    EXPECT_EQ(refusing.encoded, 0);
  }
}

}  // namespace
