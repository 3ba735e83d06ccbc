/*
 * Checks how WAV files lying beside an image sequence become per-frame audio. The file tests write
 * names such as A001_C002_01.wav into a temporary folder, open a SeqAudioReader with the path of a
 * frame, and compare channel layout, format and bytes with sox, soxi or a pattern made by the
 * test. The frame itself is never created, since only its name leads to the WAV files. The cadence
 * test needs no files: it asks silent readers how many samples each frame holds. The last test
 * reads one set from four threads.
 */
#include "SeqTestSupport.h"
#include "TestSupport.h"
#include "Tools.h"
#include "sequence/SeqAudioReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using namespace seq_test;

namespace {

// In these mode numbers the low byte holds the nominal rate and the top bits hold flags. A plain
// 30 runs at 30000/1001 fps, 0x8000001E has the same cadence with the drop-frame bit, and
// 0x40000018, used further down, is exactly 24 fps.
constexpr std::int32_t k2997 = 30;
constexpr std::int32_t k2997Df = static_cast<std::int32_t>(0x8000001Eu);
constexpr std::int32_t k5994 = 60;

// A silent reader's frame rule at a phase.
std::unique_ptr<DummyAudioReader> Rule(std::int32_t mode, std::uint64_t phase) {
  auto r = std::make_unique<DummyAudioReader>(mode, 2);
  r->SetPhase(phase);
  return r;
}

// sox: a PCM WAV file (format tag 1, "wavpcm") of `length` seconds of a
// tone, or of an exact sample count ("1601s").
bool Sox(const fs::path& out, int channels, int bits, int rate, const std::string& length) {
  return Tool("sox", "-n -r " + std::to_string(rate) + " -b " + std::to_string(bits) + " -c " +
                         std::to_string(channels) + " -t wavpcm " + Q(out) + " synth " + length + " sine 440");
}

// std::stoi stops at the newline that ends the tool's output. A failed call gives -1, which equals
// no channel count, depth, rate or length expected here, so the comparison fails.
int Soxi(const std::string& flag, const fs::path& file) {
  const auto [status, out] = Shell("soxi " + flag + " " + Q(file));
  return status == 0 ? std::stoi(out) : -1;
}

// A WAV file in the extensible form (format tag 0xFFFE, a 22-byte extension
// with valid bits, channel mask and the PCM sub-format) around the samples.
// Offsets in the file: tag 20, block align 32, extension size 36, valid
// bits 38, sub-format 44 to 59, "data" at 60.
Bytes ExtensibleWav(std::uint16_t channels, std::uint16_t bits, std::uint16_t validBits, const Bytes& samples) {
  // Appends the n low bytes of v, lowest first, as RIFF stores numbers: 0xFFFE in two bytes
  // becomes FE FF.
  auto le = [](Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // Bytes of one sample across all channels: 24-bit stereo gives 2 * 3 = 6. The byte rate and the
  // block align field both build on it.
  const std::uint32_t block = channels * (bits / 8u);
  Bytes b{'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own eight-byte header. Up to the samples there are 12 + 8 + 40 +
  // 8 = 68 bytes, so 60 plus the samples remain.
  le(b, static_cast<std::uint32_t>(60 + samples.size()), 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le(b, 40, 4);
  le(b, 0xFFFE, 2);
  le(b, channels, 2);
  le(b, 48000, 4);
  le(b, 48000 * block, 4);
  le(b, block, 2);
  le(b, bits, 2);
  le(b, 22, 2);
  le(b, validBits, 2);
  le(b, 0, 4);
  b.insert(b.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  le(b, static_cast<std::uint32_t>(samples.size()), 4);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

// Flattens the readers into a list of signed channel counts in channel order, so one comparison
// covers count, order and silence. A mono file followed by its silent filler reads as 1, -1.
std::vector<int> ChannelsOf(const SeqAudioReader& set) {
  std::vector<int> out;
  for (std::size_t i = 0; i < set.GetReaderCount(); ++i) {
    const AbstractAudioReader& r = set.GetReader(i);
    out.push_back(r.IsReal() ? r.GetChannelCount() : -r.GetChannelCount());  // negative: silence
  }
  return out;
}

// googletest builds a new fixture object for each test, so each one starts with an empty folder. A
// skip in SetUp also keeps the test body from running.
class SeqAudioFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTool("sox") || !testsupport::HaveTool("soxi")) GTEST_SKIP() << "sox missing";
  }
  fs::path Frame() const { return dir_ / "A001_C002_0001.dpx"; }
  // Numbers are padded to two digits: 3 gives A001_C002_03.wav and 12 gives A001_C002_12.wav.
  fs::path Wav(int n) const { return dir_ / ("A001_C002_" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".wav"); }
  testsupport::TempDir dir_;
};

}  // namespace

// At 30000/1001 fps a frame lasts 48000 * 1001 / 30000 = 1601.6 samples, so whole counts of 1601
// and 1602 alternate and five frames make exactly 8008. At 60000/1001 fps it is 800.8 samples, or
// 4004 in five frames. The phase says where in the five-frame pattern frame 0 starts: phase 1
// turns 1602, 1601, 1602, 1601, 1602 into 1601, 1602, 1601, 1602, 1602. The other modes have a
// constant count.
TEST(AudioCadence, SamplesPerFrameAndFirstSamples) {
  struct Case {
    std::int32_t mode;
    std::uint64_t phase;
    std::vector<std::uint32_t> samples;  // frames 0..4
    std::uint64_t firstOfFrame5;
  };
  const Case cases[] = {
      {k2997, 0, {1602, 1601, 1602, 1601, 1602}, 8008},
      {k2997Df, 0, {1602, 1601, 1602, 1601, 1602}, 8008},
      {k2997, 1, {1601, 1602, 1601, 1602, 1602}, 8008},
      {k5994, 0, {801, 801, 800, 801, 801}, 4004},
      {static_cast<std::int32_t>(0x8000003Cu), 2, {800, 801, 801, 801, 801}, 4004},
      {48, 0, {1001, 1001, 1001, 1001, 1001}, 5005},
      {0x40000018, 0, {2000, 2000, 2000, 2000, 2000}, 10000},
      {0x40000019, 0, {1920, 1920, 1920, 1920, 1920}, 9600},
      {0x4000001E, 0, {1600, 1600, 1600, 1600, 1600}, 8000},
      {static_cast<std::int32_t>(0xC000001Eu), 0, {1600, 1600, 1600, 1600, 1600}, 8000},
      {0x40000032, 0, {960, 960, 960, 960, 960}, 4800},
      {0x4000003C, 0, {800, 800, 800, 800, 800}, 4000},
      {24, 0, {2002, 2002, 2002, 2002, 2002}, 10010},
      {0, 0, {2002, 2002, 2002, 2002, 2002}, 10010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << " phase " << c.phase);
    const auto rule = Rule(c.mode, c.phase);
    const DummyAudioReader& r = *rule;
    std::uint64_t first = 0;
    for (std::uint64_t k = 0; k < 5; ++k) {
      EXPECT_EQ(r.GetSampleCount(k), c.samples[k]) << k;
      // The first sample must equal the sum of all earlier counts, so that consecutive frames
      // neither overlap nor leave a gap.
      EXPECT_EQ(r.GetFirstSample(k), first) << k;
      first += c.samples[k];
    }
    EXPECT_EQ(r.GetFirstSample(5), c.firstOfFrame5);
    // The pattern repeats every five frames, whatever the phase, so frame 10 starts at twice the
    // offset of frame 5.
    EXPECT_EQ(r.GetFirstSample(10), 2 * c.firstOfFrame5);
  }
  const auto r = Rule(k2997, 0);
  // Without a loop: 1602 + 1601 + 1602 = 4805, and the next 1601 leads to 6406.
  EXPECT_EQ(r->GetFirstSample(3), 4805u);
  EXPECT_EQ(r->GetFirstSample(4), 6406u);
}

TEST_F(SeqAudioFiles, EightStereoFilesGiveSixteenChannels) {
  for (int n = 1; n <= 8; ++n) ASSERT_TRUE(Sox(Wav(n), 2, 24, 48000, "0.1"));
  const SeqAudioReader set(Frame().wstring(), 0x40000018, 16);
  // Eight stereo files fill the sixteen channels asked for, so no silent reader is added.
  EXPECT_EQ(ChannelsOf(set), std::vector<int>(8, 2));
  EXPECT_EQ(set.GetBufferDescription().channelCount, 16);
  EXPECT_EQ(set.GetBufferDescription().formats.size(), 16u);
  // GetAudioFormat describes the first file alone, two channels, while the buffer description
  // covers the whole set of sixteen.
  EXPECT_EQ(set.GetAudioFormat().present, 1);
  EXPECT_EQ(set.GetAudioFormat().channelCount, Soxi("-c", Wav(1)));
  EXPECT_EQ(set.GetAudioFormat().formats.at(0).bitDepth, Soxi("-b", Wav(1)));
  EXPECT_EQ(static_cast<int>(set.GetAudioFormat().formats.at(0).samplingRate), Soxi("-r", Wav(1)));
}

// A file with an odd channel count must not push a following stereo pair onto an odd channel, so a
// silent channel goes between them. For mono then stereo the readers hold 1 + 1 + 2 channels, and
// six silent pairs bring the total to 16. Consecutive mono files need no filler and sit side by
// side.
TEST_F(SeqAudioFiles, OddChannelCountsKeepPairsOnEvenChannels) {
  struct Case {
    std::vector<int> files;  // channels of _01, _02, ... (0: no file)
    std::vector<int> readers;
    int channelCount;
  };
  const Case cases[] = {
      // mono then stereo: silence between them
      {{1, 2}, {1, -1, 2, -2, -2, -2, -2, -2, -2}, 4},
      // three channels then stereo: silence after the third
      {{3, 2}, {3, -1, 2, -2, -2, -2, -2, -2}, 6},
      // sixteen mono files
      {std::vector<int>(16, 1), std::vector<int>(16, 1), 16},
      // only _01, stereo
      {{2}, {2, -2, -2, -2, -2, -2, -2, -2}, 2},
      // mono, missing, mono: the real channels up to the last, rounded up
      {{1, 0, 1}, {1, -1, 1, -1, -2, -2, -2, -2, -2, -2}, 4},
      // three channels alone: rounded up to four
      {{3}, {3, -1, -2, -2, -2, -2, -2, -2}, 4},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, so that files of one case are not picked up as companions in
    // the next.
    testsupport::TempDir dir;
    std::string trace;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      trace += std::to_string(c.files[i]) + " ";
      // A zero leaves a hole in the numbering: with files 1, 0, 1 the names _01 and _03 exist, and
      // the search must go on past the missing _02.
      if (c.files[i] == 0) continue;
      const fs::path wav = dir / ("A001_C002_" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + ".wav");
      ASSERT_TRUE(Sox(wav, c.files[i], 16, 48000, "0.05"));
      // Confirms with soxi that the file has the intended channels before the reader is judged by
      // it.
      ASSERT_EQ(Soxi("-c", wav), c.files[i]);
    }
    SCOPED_TRACE(trace);
    const SeqAudioReader set((dir / "A001_C002_0001.dpx").wstring(), 0x40000018, 16);
    EXPECT_EQ(ChannelsOf(set), c.readers);
    EXPECT_EQ(set.GetBufferDescription().channelCount, c.channelCount);
    EXPECT_EQ(set.GetBufferDescription().formats.size(), static_cast<std::size_t>(c.channelCount));
    EXPECT_EQ(set.GetAudioFormat().channelCount, c.files[0]);
    EXPECT_EQ(set.GetAudioFormat().formats.at(0).bitDepth, 16);
    auto buffers = const_cast<SeqAudioReader&>(set).GetAudio(0);
    // The silent pairs after the last real channel get no buffers: mono then stereo gives 4, not
    // 16. The 0.05 seconds in each file are 2400 samples, enough to fill the 2000 of frame 0 at 3
    // bytes each.
    EXPECT_EQ(buffers.size(), static_cast<std::size_t>(c.channelCount));
    for (const auto& b : buffers) EXPECT_EQ(b->getLength(), 3u * 2000);
  }
}

// The buffer description is still marked present, but with zero channels, while the audio format
// is marked absent. Eight silent stereo readers exist all the same, and GetAudio returns an empty
// list instead of sixteen silent buffers.
TEST_F(SeqAudioFiles, NoCompanionFileMeansNoChannels) {
  SeqAudioReader set(Frame().wstring(), k2997, 16);
  EXPECT_EQ(set.GetBufferDescription().present, 1);
  EXPECT_EQ(set.GetBufferDescription().channelCount, 0);
  EXPECT_TRUE(set.GetBufferDescription().formats.empty());
  EXPECT_EQ(set.GetAudioFormat().present, 0);
  EXPECT_EQ(set.GetAudioFormat().channelCount, 0);
  EXPECT_EQ(set.GetReaderCount(), 8u);
  EXPECT_TRUE(set.GetAudio(3).empty());
}

TEST_F(SeqAudioFiles, UnusableFilesBecomeSilenceWithTheHintsChannels) {
  ASSERT_TRUE(Sox(dir_ / "a.wav", 1, 16, 48000, "0.05"));
  // A small valid file with the 44-byte PCM header. The cases damage it in one place: format size
  // at 16, tag at 20, channels at 22, data size at 40.
  const Bytes mono = ReadBytes(dir_ / "a.wav");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Bytes extensible = ExtensibleWav(2, 24, 24, Bytes(600, 0x11));
  auto patchedFrom = [](const Bytes& base, std::size_t offset, std::uint32_t value, int bytes) {
    // Capturing by value copies the whole base file into the returned function, so each case
    // damages its own copy. The value goes in lowest byte first, and at() throws if an offset lies
    // outside the file.
    return [=](const fs::path& p) {
      Bytes b = base;
      for (int i = 0; i < bytes; ++i) b.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
      WriteBytes(p, b);
    };
  };
  auto patched = [&](std::size_t offset, std::uint32_t value, int bytes) { return patchedFrom(mono, offset, value, bytes); };
  auto patchedExtensible = [&](std::size_t offset, std::uint32_t value, int bytes) {
    return patchedFrom(extensible, offset, value, bytes);
  };
  // Each patched case breaks one rule and leaves the rest of the file valid, so a failure points
  // at one check. For 24-bit stereo the block align must be 2 * 3 = 6, which makes 8 and 0 wrong,
  // and 32 valid bits do not fit a 24-bit container. The chunk size 0xFFFFFFF0 added to the
  // chunk's data offset 20 would wrap to 4 in 32 bits, so a reader must compare it with the file
  // size without overflowing.
  const Case cases[] = {
      {"44.1 kHz", [&](const fs::path& p) { ASSERT_TRUE(Sox(p, 2, 16, 44100, "0.05")); }},
      {"32-bit float", [&](const fs::path& p) { ASSERT_TRUE(Tool("sox", "-n -r 48000 -e floating-point -b 32 -c 2 -t wavpcm " + Q(p) + " synth 0.05 sine 440")); }},
      {"8-bit", [&](const fs::path& p) { ASSERT_TRUE(Sox(p, 2, 8, 48000, "0.05")); }},
      {"extensible, floating-point sub-format", patchedExtensible(44, 3, 1)},
      {"extensible, unknown sub-format", patchedExtensible(50, 0x11, 1)},
      {"extensible, valid bits 0", patchedExtensible(38, 0, 2)},
      {"extensible, valid bits above the container", patchedExtensible(38, 32, 2)},
      {"extensible, block align of more than one sample a channel", patchedExtensible(32, 8, 2)},
      {"extensible, block align 0", patchedExtensible(32, 0, 2)},
      {"extensible, extension shorter than 22 bytes", patchedExtensible(36, 6, 2)},
      {"extensible, fmt chunk without the extension", patchedExtensible(16, 18, 4)},
      {"extensible, 32-bit samples", [&](const fs::path& p) {
         ASSERT_TRUE(Tool("sox", "-n -r 48000 -b 32 -c 3 -t wav " + Q(p) + " synth 0.05 sine 440"));
       }},
      {"not RIFF", [&](const fs::path& p) { WriteBytes(p, Bytes(100, 'x')); }},
      {"truncated header", [&](const fs::path& p) { WriteBytes(p, Bytes(mono.begin(), mono.begin() + 20)); }},
      {"no data chunk", [&](const fs::path& p) { WriteBytes(p, Bytes(mono.begin(), mono.begin() + 36)); }},
      {"format tag 3", patched(20, 3, 2)},
      {"zero channels", patched(22, 0, 2)},
      {"empty data chunk", patched(40, 0, 4)},
      {"fmt chunk shorter than 16", patched(16, 8, 4)},
      {"chunk size past the end", patched(16, 0xFFFFFFF0u, 4)},
      {"a folder", [&](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    // An ASSERT that fails inside make leaves only that function. The test is then marked failed,
    // but the checks below still run.
    c.make(dir / "A001_C002_01.wav");
    const SeqAudioReader set((dir / "A001_C002_0001.dpx").wstring(), 0x40000019, 16);
    // The bad file is replaced by a silent stereo reader and no longer counts as a real channel,
    // so the set looks as if no file were there.
    EXPECT_FALSE(set.GetReader(0).IsReal());
    EXPECT_EQ(set.GetReader(0).GetChannelCount(), 2);
    EXPECT_EQ(set.GetBufferDescription().channelCount, 0);
    EXPECT_EQ(set.GetAudioFormat().present, 0);
  }
}

TEST_F(SeqAudioFiles, ExtensiblePcmFilesAreRead) {
  // Channel c of sample s holds s, c, 0x40 + c (24-bit) or s, c (16-bit).
  auto samples = [](int channels, int bytes, int count) {
    Bytes pcm;
    for (int s = 0; s < count; ++s) {
      for (int c = 0; c < channels; ++c) {
        pcm.push_back(static_cast<std::uint8_t>(s));
        pcm.push_back(static_cast<std::uint8_t>(c));
        if (bytes == 3) pcm.push_back(static_cast<std::uint8_t>(0x40 + c));
      }
    }
    return pcm;
  };
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;
    int channels;
    int bits;
    // False for files written by ffmpeg or sox, whose samples are compared with what sox decodes
    // instead.
    bool known;  // the samples follow the pattern above
  };
  const Case cases[] = {
      {"24-bit stereo from ffmpeg",
       [](const fs::path& p) {
         return testsupport::Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t 0.1 -c:a pcm_s24le " +
                                    Q(p));
       },
       2, 24, false},
      {"16-bit four channels from ffmpeg",
       [](const fs::path& p) {
         return testsupport::Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -ac 4 -t 0.1 -c:a pcm_s16le " +
                                    Q(p));
       },
       4, 16, false},
      {"24-bit three channels from sox",
       [](const fs::path& p) { return Tool("sox", "-n -r 48000 -b 24 -c 3 -t wav " + Q(p) + " synth 0.1 sine 440"); }, 3,
       24, false},
      {"20 valid bits in 24",
       [&](const fs::path& p) {
         // Only 20 of the 24 bits are declared valid, yet the depth is expected as 24 and the
         // bytes unchanged. Sample 7 has its lowest byte at 7, inside the four bits that are not
         // valid, and that byte must still come through.
         WriteBytes(p, ExtensibleWav(2, 24, 20, samples(2, 3, 2500)));
         return true;
       },
       2, 24, true},
      {"16-bit stereo",
       [&](const fs::path& p) {
         WriteBytes(p, ExtensibleWav(2, 16, 16, samples(2, 2, 2500)));
         return true;
       },
       2, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The ffmpeg check covers every case without a known pattern, the one made by sox included.
    if (!c.known && !testsupport::HaveTool("ffmpeg")) {
      EXPECT_NE(std::getenv("CI"), std::string("true")) << "ffmpeg is required";
      continue;
    }
    testsupport::TempDir dir;
    const fs::path wav = dir / "A001_C002_01.wav";
    ASSERT_TRUE(c.make(wav));
    const Bytes file = ReadBytes(wav);
    // The tag occupies bytes 20 and 21, so the file must have at least 22 bytes before it is
    // looked at.
    ASSERT_GE(file.size(), 22u);
    // A tool that wrote the plain PCM form would let the case pass without testing the extensible
    // header at all.
    ASSERT_EQ(file[20] | (file[21] << 8), 0xFFFE) << "not the extensible form";
    SeqAudioReader set((dir / "A001_C002_0001.dpx").wstring(), 0x40000018, 16);
    ASSERT_TRUE(set.GetReader(0).IsReal());
    EXPECT_EQ(set.GetAudioFormat().channelCount, c.channels);
    EXPECT_EQ(set.GetAudioFormat().formats.at(0).bitDepth, c.bits);
    EXPECT_EQ(set.GetAudioFormat().formats.at(0).samplingRate, 48000u);
    // Rounds up to an even number: 3 becomes 4 by a silent channel, while 2 and 4 stay.
    EXPECT_EQ(set.GetBufferDescription().channelCount, (c.channels + 1) & ~1);
    const auto frame0 = set.GetAudio(0);
    ASSERT_GE(frame0.size(), static_cast<std::size_t>(c.channels));
    if (c.known) {
      // Sample 7 of the last channel.
      const std::uint8_t* last = frame0[static_cast<std::size_t>(c.channels) - 1]->getData() + 3 * 7;
      // Expected bytes for sample 7 of a stereo file: 24-bit input keeps 7, 1, 0x41, while 16-bit
      // input 7, 1 is widened with a zero low byte to 0, 7, 1.
      const int top = c.channels - 1;
      if (c.bits == 24) {
        EXPECT_EQ((std::vector<int>{last[0], last[1], last[2]}), (std::vector<int>{7, top, 0x40 + top}));
      } else {
        EXPECT_EQ((std::vector<int>{last[0], last[1], last[2]}), (std::vector<int>{0, 7, top}));
      }
    } else {
      // What the tools wrote, as sox reads it: its channels, depth and rate,
      // and its first frame's samples as interleaved 24-bit words.
      EXPECT_EQ(Soxi("-c", wav), c.channels);
      EXPECT_EQ(Soxi("-b", wav), c.bits);
      EXPECT_EQ(Soxi("-r", wav), 48000);
      const fs::path raw = dir / "frame0.s24";
      // Takes the first 2000 samples of each channel, which is exactly frame 0 at 24 fps. sox
      // widens 16-bit input to 24 bits as well, so both depths compare byte for byte.
      ASSERT_TRUE(Tool("sox", Q(wav) + " -t s24 " + Q(raw) + " trim 0 2000s"));
      const Bytes decoded = ReadBytes(raw);
      ASSERT_EQ(decoded.size(), std::size_t{3} * 2000 * static_cast<std::size_t>(c.channels));
      Bytes delivered;
      // The reader gives one buffer per channel while sox writes interleaved samples, so the
      // channels are woven together before the comparison.
      for (std::size_t s = 0; s < 2000; ++s) {
        for (std::size_t ch = 0; ch < static_cast<std::size_t>(c.channels); ++ch) {
          const std::uint8_t* p = frame0[ch]->getData() + 3 * s;
          delivered.insert(delivered.end(), p, p + 3);
        }
      }
      EXPECT_TRUE(delivered == decoded) << "the samples differ from sox's";
      // Guards against a comparison of silence with silence, which would succeed without proving
      // anything.
      EXPECT_NE(std::count(decoded.begin(), decoded.end(), 0), static_cast<std::ptrdiff_t>(decoded.size()));
    }
  }
}

TEST_F(SeqAudioFiles, SamplesAreDelivered24BitLittleEndianFrameByFrame) {
  // 16-bit stereo, 2500 sample frames: frame 0 full, frame 1 partly, frame 2 beyond.
  Bytes pcm;
  for (std::uint32_t s = 0; s < 2500; ++s) {
    // 0x1234 has two different bytes, so swapped bytes would show: it is stored as 34 12 and must
    // be delivered as 00 34 12.
    const std::uint16_t left = s == 0 ? 0x1234 : static_cast<std::uint16_t>(s);
    const std::uint16_t right = static_cast<std::uint16_t>(0x8000u + s);
    for (std::uint16_t v : {left, right}) {
      pcm.push_back(static_cast<std::uint8_t>(v));
      pcm.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  WriteWav(Wav(1), 2, 48000, 16, pcm);
  // soxi counts samples per channel, so stereo does not double the number.
  ASSERT_EQ(Soxi("-s", Wav(1)), 2500);
  SeqAudioReader set(Frame().wstring(), 0x40000018, 2);  // 24 fps: 2000 per frame
  ASSERT_EQ(set.GetBufferDescription().channelCount, 2);

  auto frame0 = set.GetAudio(0);
  ASSERT_EQ(frame0.size(), 2u);
  const std::uint8_t* l = frame0[0]->getData();
  EXPECT_EQ(l[0], 0x00);
  EXPECT_EQ(l[1], 0x34);
  EXPECT_EQ(l[2], 0x12);
  // Sample 5 of the right channel is 0x8005 and arrives as 00 05 80. The high byte proves that the
  // sign bit stays at the top.
  EXPECT_EQ(frame0[1]->getData()[3 * 5 + 2], 0x80);
  EXPECT_EQ(frame0[1]->getData()[3 * 5 + 1], 0x05);

  auto frame2 = set.GetAudio(2);  // beyond the end: zeros, full length
  EXPECT_EQ(frame2[0]->getLength(), 6000u);
  EXPECT_EQ(std::count(frame2[0]->getData(), frame2[0]->getData() + 6000, 0), 6000);

  auto frame1 = set.GetAudio(1);  // seek back: 500 samples, then zeros
  ASSERT_EQ(frame1[0]->getLength(), 6000u);
  // Frame 1 starts at sample 2000, which is 0x07D0, so its middle and high bytes are D0 and 07.
  EXPECT_EQ(frame1[0]->getData()[1], static_cast<std::uint8_t>(2000 & 0xFF));
  EXPECT_EQ(frame1[0]->getData()[2], static_cast<std::uint8_t>(2000 >> 8));
  // The file's last sample, 2499, sits at position 499 of the frame. From byte 3 * 500 = 1500 on,
  // the remaining 4500 bytes must be zero.
  EXPECT_EQ(frame1[0]->getData()[3 * 499 + 1], static_cast<std::uint8_t>(2499 & 0xFF));
  EXPECT_EQ(std::count(frame1[0]->getData() + 1500, frame1[0]->getData() + 6000, 0), 4500);

  // Sequential reads after a seek give the same bytes as fresh reads.
  auto again = set.GetAudio(0);
  EXPECT_EQ(again[0]->bytes(), frame0[0]->bytes());
}

TEST_F(SeqAudioFiles, TwentyFourBitSamplesAreCopiedAndManyChannelsGiveSixteen) {
  // 18 channels of 24-bit: channel c of sample s holds bytes s, c, 0x7F.
  Bytes pcm;
  for (std::uint32_t s = 0; s < 10; ++s) {
    // The channel number is part of each sample, so a buffer filled from the wrong channel would
    // show up.
    for (std::uint32_t c = 0; c < 18; ++c) pcm.insert(pcm.end(), {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(c), 0x7F});
  }
  WriteWav(Wav(1), 18, 48000, 24, pcm);
  ASSERT_EQ(Soxi("-c", Wav(1)), 18);
  SeqAudioReader set(Frame().wstring(), 0x4000003C, 16);
  // One file with 18 channels already covers the sixteen asked for, so there are no silent
  // readers. The description still reports 18, while GetAudio delivers the first 16.
  ASSERT_EQ(set.GetReaderCount(), 1u);
  EXPECT_EQ(set.GetBufferDescription().channelCount, 18);
  auto buffers = set.GetAudio(0);
  ASSERT_EQ(buffers.size(), 16u);
  // Reads sample 7 of channel 15, the last one delivered. Its bytes 7, 15, 0x7F are copied without
  // conversion.
  EXPECT_EQ(buffers[15]->getData()[3 * 7 + 0], 7);
  EXPECT_EQ(buffers[15]->getData()[3 * 7 + 1], 15);
  EXPECT_EQ(buffers[15]->getData()[3 * 7 + 2], 0x7F);
  EXPECT_EQ(buffers[0]->getLength(), 3u * 800);
}

TEST_F(SeqAudioFiles, ManyChannelsWithoutDataNeedNoLargeMemory) {
  // 65535 channels announced over a few bytes of data: every frame is silence
  // of 16 channels, and nothing sized by channels x samples is allocated.
  WriteWav(Wav(1), 65535, 48000, 24, Bytes(30, 1));
  SeqAudioReader set(Frame().wstring(), 0x40000018, 16);
  ASSERT_TRUE(set.GetReader(0).IsReal());
  auto buffers = set.GetAudio(0);
  EXPECT_EQ(buffers.size(), 16u);
  EXPECT_EQ(buffers[3]->getLength(), 6000u);
}

// In the 29.97 and 59.94 cases the expected phase is the lowest one at which the file holds a
// whole number of frames, apart from full five-frame rounds. 3204 samples are 1602 + 1602, which
// only phase 4 starts with. 8008 + 4804 leaves 4804 = 1601 + 1602 + 1601, which is phase 1. 8008
// fits every phase, so it gives 0. At 24 fps the count is constant and the phase stays 0.
TEST_F(SeqAudioFiles, CadencePhaseFollowsTheFirstFilesLength) {
  struct Case {
    std::int32_t mode;
    int samples;
    std::uint64_t phase;
    std::uint32_t frame0;
  };
  const Case cases[] = {
      {k2997, 1601, 1, 1601}, {k2997Df, 8008 + 4804, 1, 1601}, {k2997, 3204, 4, 1602},
      {k2997, 8008, 0, 1602}, {k5994, 800, 2, 800},             {k5994, 2403, 3, 801},
      {0x40000018, 1601, 0, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.samples);
    testsupport::TempDir dir;
    const fs::path wav = dir / "A001_C002_01.wav";
    ASSERT_TRUE(Sox(wav, 2, 24, 48000, std::to_string(c.samples) + "s"));
    ASSERT_EQ(Soxi("-s", wav), c.samples);
    const SeqAudioReader set((dir / "A001_C002_0001.dpx").wstring(), c.mode, 16);
    // Silent readers must share the phase of the first file, or their buffers would differ in
    // length from the real ones.
    for (std::size_t i = 0; i < set.GetReaderCount(); ++i) EXPECT_EQ(set.GetReader(i).GetPhase(), c.phase);
    EXPECT_EQ(set.GetReader(0).GetSampleCount(0), c.frame0);
  }
}

// The frame number and the separators before it are dropped, then an underscore and a two-digit
// file number are added: "clip.-_000123.exr" with number 12 gives "clip_12.wav". A name without a
// number is used whole.
TEST(SeqAudioNames, CompanionFilesAreNamedAfterTheClip) {
  EXPECT_EQ(SeqAudioReader::CompanionPath(L"D:/shoot/A001_C002_0001.dpx", 1), L"D:/shoot/A001_C002_01.wav");
  EXPECT_EQ(SeqAudioReader::CompanionPath(L"/m/clip.-_000123.exr", 12), L"/m/clip_12.wav");
  EXPECT_EQ(SeqAudioReader::CompanionPath(L"/m/still.tif", 3), L"/m/still_03.wav");
  const auto format = AbstractAudioReader::MakeChannelFormat(16);
  EXPECT_EQ(format.port, L"OTHERS");
  EXPECT_EQ(format.audioCodec, L"LPCM");
  EXPECT_EQ(format.samplingRate, 48000u);
  const std::array<std::uint8_t, 24> pattern = {0x85, 0x08, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0xE0, 0x88};
  EXPECT_EQ(format.channelStatus, pattern);
}

// A suite name of its own lets a test filter run the threaded test alone. The folder and the tool
// check are inherited.
class SeqAudioThreaded : public SeqAudioFiles {};

TEST_F(SeqAudioThreaded, ConcurrentReadsMatchSequentialReads) {
  // One second of 16-bit stereo. Thirty frames need 48048 samples, so the last frame runs past the
  // end of the file and covers the silent tail too.
  Bytes pcm(4 * 48000);
  // i * 7 alone repeats every 256 bytes. The added i / 4096 changes the pattern along the file, so
  // data from a wrong offset is noticed.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  WriteWav(Wav(1), 2, 48000, 16, pcm);
  SeqAudioReader set(Frame().wstring(), k2997, 2);
  std::vector<std::vector<std::uint8_t>> expected;
  // The reference is read by one thread before the others start, and afterwards it is only read,
  // so it needs no lock.
  for (std::uint64_t k = 0; k < 30; ++k) expected.push_back(set.GetAudio(k).at(1)->bytes());
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        // Threads 0 and 2 share the even frames, and 1 and 3 the odd ones. Each frame is thus
        // wanted by two threads while others move the same reader to different places.
        for (std::uint64_t k = static_cast<std::uint64_t>(t); k < 30; k += 2) {
          if (set.GetAudio(k).at(1)->bytes() != expected[k]) ++mismatches;
        }
      }
    });
  }
  // All threads must have ended before the counter is judged and before the reader set they refer
  // to is destroyed.
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}
