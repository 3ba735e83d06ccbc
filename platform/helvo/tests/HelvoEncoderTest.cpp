// The encoder over libx264, synchronous mode: formats and settings it takes,
// what ffprobe and ffmpeg read from its pictures, the byte budget and
// repeatable output.
#include "HelvoTestSupport.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using helvotest::EncodeSync;
using helvotest::MakeEncoder;
using helvotest::Settings;

// One row of the table below: a format code Initialize accepts and the picture size limit it must
// report for that code.
struct FormatCase {
  std::int32_t code;
  std::uint32_t budget;
};

// Each code gets an encoder of its own, because a second Initialize on the same one answers
// HELVO_ERR_STATE.
TEST(HelvoEncoder, EveryFormatCodeReportsItsBudget) {
  // Every budget is a whole number of KiB: 462848 is 452 * 1024, 559104 is 546 * 1024, 1250304 is
  // 1221 * 1024 and 1999872 is 1953 * 1024.
  const FormatCase cases[] = {
      {1102, 462848},  {1104, 559104},  {1105, 462848},  {1106, 559104},  {1107, 462848},  {1702, 462848},
      {1703, 462848},  {1704, 462848},  {1705, 462848},  {1706, 462848},  {1707, 462848},  {1802, 1250304},
      {1804, 1250304}, {1805, 1250304}, {1806, 1250304}, {1807, 1250304}, {2202, 1999872}, {2204, 1999872},
      {2205, 1999872}, {2206, 1999872}, {2207, 1999872}, {1902, 1250304}, {1903, 1250304}, {1904, 1250304},
      {1905, 1250304}, {1906, 1250304}, {1907, 1250304}, {2302, 1999872}, {2303, 1999872}, {2304, 1999872},
      {2305, 1999872}, {2306, 1999872}, {2307, 1999872}};
  const auto settings = Settings(false, 1, false, 2);
  for (const auto& c : cases) {
    auto e = MakeEncoder();
    ASSERT_NE(e, nullptr);
    std::uint32_t maxBytes = 0;
    // Starts at 7 so that the zero expected below can only come from Initialize writing it.
    std::uint32_t second = 7;
    EXPECT_EQ(e->Initialize(c.code, settings.data(), &maxBytes, &second), helvo::HELVO_OK) << c.code;
    EXPECT_EQ(maxBytes, c.budget) << c.code;
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(e->CheckStatus(), helvo::HELVO_OK);
  }
}

TEST(HelvoEncoder, RefusesUnknownCodesAndBadSettings) {
  const auto good = Settings(false, 1, false, 2);
  // 0, 1101, 2308 and -1102 lie outside the range of codes; 1103, 1108, 1803 and 2203 are gaps
  // inside it. The last digit alone does not decide: 1703, 1903 and 2303 are accepted.
  for (const std::int32_t code : {0, 1101, 1103, 1803, 2203, 1108, 2308, -1102}) {
    auto e = MakeEncoder();
    std::uint32_t maxBytes = 0;
    EXPECT_NE(e->Initialize(code, good.data(), &maxBytes, nullptr), helvo::HELVO_OK) << code;
    EXPECT_NE(e->CheckStatus(), helvo::HELVO_OK) << "a refused encoder does not accept pictures";
  }
  auto wrongSize = good;
  // One byte differs from the good record, so the refusal can only come from it: 100 is not the
  // record size of 120.
  wrongSize[0] = 100;
  auto wrongMode = good;
  // Byte 44 selects the mode: 0 is synchronous and 1 is threaded, so 2 is neither.
  wrongMode[44] = 2;
  // The casts give the three entries one type, which the braced list needs for its element type to
  // be deduced; a bare nullptr would not match the others.
  for (const unsigned char* record : {static_cast<const unsigned char*>(wrongSize.data()), static_cast<const unsigned char*>(wrongMode.data()), static_cast<const unsigned char*>(nullptr)}) {
    auto e = MakeEncoder();
    std::uint32_t maxBytes = 0;
    EXPECT_EQ(e->Initialize(1104, record, &maxBytes, nullptr), helvo::HELVO_ERR_ARGUMENT);
  }
  auto e = MakeEncoder();
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(1104, good.data(), &maxBytes, nullptr), helvo::HELVO_OK);
  // The arguments are the ones just accepted, so the answer depends on the encoder's state alone.
  EXPECT_EQ(e->Initialize(1104, good.data(), &maxBytes, nullptr), helvo::HELVO_ERR_STATE);
}

TEST(HelvoEncoder, RefusesShortPlanesAndSmallRoomWithoutWriting) {
  auto e = MakeEncoder();
  std::vector<unsigned char> out;
  const auto pic = helvotest::Smooth(1920, 1080, 0);
  // The room of 600000 bytes exceeds the 559104 of format 1104, which leaves the missing
  // Initialize as the reason for the refusal.
  EXPECT_EQ(EncodeSync(*e, pic, out, 600000), helvo::HELVO_ERR_STATE) << "before Initialize";
  const auto settings = Settings(false, 1, false, 2);
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(1104, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);

  std::uint32_t bytes = maxBytes;
  out.assign(maxBytes, 0);
  // The buffer itself is complete; only the size stated is one 16-bit sample less than the 1920 *
  // 1080 * 2 = 4147200 bytes of the luma plane.
  EXPECT_EQ(e->Encode(pic.y.data(), pic.bytes(0) - 2, pic.cb.data(), pic.bytes(1), pic.cr.data(), pic.bytes(2), false,
                      out.data(), &bytes, 0),
            helvo::HELVO_ERR_ARGUMENT);
  // A null plane is refused even though its stated size is right.
  EXPECT_EQ(e->Encode(pic.y.data(), pic.bytes(0), nullptr, pic.bytes(1), pic.cr.data(), pic.bytes(2), false,
                      out.data(), &bytes, 0),
            helvo::HELVO_ERR_ARGUMENT);

  // Ten bytes of room: nothing is written past them; the size needed comes back.
  std::vector<unsigned char> small(64, 0xAB);
  // This variable goes both ways: the room on entry, the coded size on return. It has to be set
  // again before each call that relies on the room.
  bytes = 10;
  EXPECT_EQ(e->Encode(pic.y.data(), pic.bytes(0), pic.cb.data(), pic.bytes(1), pic.cr.data(), pic.bytes(2), false,
                      small.data(), &bytes, 0),
            helvo::HELVO_ERR_OUTPUT_ROOM);
  EXPECT_GT(bytes, 10u);
  // All 64 bytes are compared, including the ten offered as room, so a partly copied picture would
  // fail as well.
  for (unsigned char b : small) ASSERT_EQ(b, 0xAB);

  // The synchronous encoder has no queue to poll.
  EXPECT_NE(e->PollOutput(), helvo::HELVO_OK);
}

// Pictures are joined with nothing between them, which Annex B allows since start codes mark each
// NAL unit. Opening the file empties it, so a name can be used again, and the stream is closed on
// return, before a tool reads the file.
void WriteStream(const std::filesystem::path& file, const std::vector<std::vector<unsigned char>>& pictures) {
  std::ofstream out(file, std::ios::binary);
  for (const auto& p : pictures) out.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
}

TEST(HelvoEncoder, FfmpegReadsHigh422IntraAtTheLevelAndDecodesThePicture) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  auto e = MakeEncoder();
  const auto settings = Settings(false, 1, false, 2);
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(1106, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);  // 1920x1080 50, level 42
  std::vector<std::vector<unsigned char>> coded;
  std::vector<helvotest::Picture> pictures;
  for (int f = 0; f < 3; ++f) {
    // The source pictures are kept because the decoded planes are compared with them further down.
    pictures.push_back(helvotest::Smooth(1920, 1080, f));
    std::vector<unsigned char> out;
    ASSERT_EQ(EncodeSync(*e, pictures.back(), out, maxBytes), helvo::HELVO_OK);
    ASSERT_LE(out.size(), maxBytes);
    coded.push_back(out);
  }
  const auto file = dir / "p.h264";
  WriteStream(file, coded);
  // A raw stream has no container to state its length; -count_frames makes ffprobe decode it all
  // and fill in nb_read_frames.
  const auto tree = testsupport::Ffprobe(file, "-f h264 -count_frames -show_streams");
  const auto& s = tree.get_child("streams").begin()->second;
  EXPECT_EQ(s.get<std::string>("codec_name"), "h264");
  EXPECT_EQ(s.get<std::string>("profile"), "High 4:2:2 Intra");
  EXPECT_EQ(s.get<std::string>("pix_fmt"), "yuv422p10le");
  EXPECT_EQ(s.get<int>("level"), 42);
  EXPECT_EQ(s.get<int>("width"), 1920);
  EXPECT_EQ(s.get<int>("height"), 1080);
  EXPECT_EQ(s.get<int>("nb_read_frames"), 3);

  // The decoded planes are the pictures given (within coding loss): the
  // plane layout and the 10-bit words are read as meant.
  const auto raw = dir / "p.yuv";
  ASSERT_TRUE(testsupport::Ffmpeg("-f h264 -i '" + file.string() + "' -f rawvideo -pix_fmt yuv422p10le '" +
                                  raw.string() + "'"));
  const std::string bytes = testsupport::ReadFile(raw);
  const std::size_t lumaWords = 1920u * 1080u;
  const std::size_t chromaWords = 960u * 1080u;
  // One frame is 2073600 + 2 * 1036800 = 4147200 words, or 8294400 bytes, and three make 24883200.
  // The check must stop the test on failure, since the loops below index the buffer on the
  // strength of it.
  ASSERT_EQ(bytes.size(), 3 * (lumaWords + 2 * chromaWords) * 2);
  for (std::size_t f = 0; f < 3; ++f) {
    // The offset is added after the cast and so counts words, not bytes: frame 1 starts at word
    // 4147200.
    const auto* words = reinterpret_cast<const std::uint16_t*>(bytes.data()) + f * (lumaWords + 2 * chromaWords);
    const auto& p = pictures[f];
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < lumaWords; ++i) sum[0] += std::abs(int(words[i]) - int(p.y[i]));
    for (std::size_t i = 0; i < chromaWords; ++i) {
      sum[1] += std::abs(int(words[lumaWords + i]) - int(p.cb[i]));
      sum[2] += std::abs(int(words[lumaWords + chromaWords + i]) - int(p.cr[i]));
    }
    // The limit is a mean difference of 4 steps on the 10-bit scale of 0 to 1023, taken for each
    // plane and frame separately so that a bad plane cannot hide behind good ones.
    EXPECT_LT(sum[0] / lumaWords, 4.0) << "frame " << f;
    EXPECT_LT(sum[1] / chromaWords, 4.0) << "frame " << f;
    EXPECT_LT(sum[2] / chromaWords, 4.0) << "frame " << f;
  }
}

// The two inputs put into the settings record, then the names ffprobe must print for them.
struct ColourCase {
  std::uint32_t profileCode;
  bool flag;
  const char* primaries;
  const char* transfer;
  const char* matrix;
  const char* range;
};

// One picture a case is enough, as the parameter sets that carry the colour description come with
// every picture. Profile 1 appears with both flag values to show that the flag changes the range
// and leaves the rest alone.
TEST(HelvoEncoder, VuiFollowsTheColourProfile) {
  QM_REQUIRE_TOOL("ffprobe");
  const ColourCase cases[] = {
      {1, false, "bt709", "bt709", "bt709", "tv"},
      {1, true, "bt709", "bt709", "bt709", "pc"},
      {4, false, "bt2020", "bt2020-10", "bt2020nc", "tv"},
      {6, false, "bt2020", "smpte2084", "bt2020nc", "tv"},
      {9, false, "bt2020", "arib-std-b67", "bt2020nc", "tv"},
  };
  testsupport::TempDir dir;
  const auto pic = helvotest::Smooth(1920, 1080, 0);
  for (const auto& c : cases) {
    auto e = MakeEncoder();
    const auto settings = Settings(false, c.profileCode, c.flag, 2);
    std::uint32_t maxBytes = 0;
    ASSERT_EQ(e->Initialize(1102, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);
    std::vector<unsigned char> out;
    ASSERT_EQ(EncodeSync(*e, pic, out, maxBytes), helvo::HELVO_OK);
    const auto file = dir / "c.h264";
    WriteStream(file, {out});
    const auto tree = testsupport::Ffprobe(file, "-f h264 -show_streams");
    const auto& s = tree.get_child("streams").begin()->second;
    // The empty default turns a field ffprobe leaves out into a failed comparison instead of an
    // exception, so the remaining cases still run.
    EXPECT_EQ(s.get<std::string>("color_primaries", ""), c.primaries) << c.profileCode;
    EXPECT_EQ(s.get<std::string>("color_transfer", ""), c.transfer) << c.profileCode;
    EXPECT_EQ(s.get<std::string>("color_space", ""), c.matrix) << c.profileCode;
    EXPECT_EQ(s.get<std::string>("color_range", ""), c.range) << c.profileCode << " flag " << c.flag;
  }
}

TEST(HelvoEncoder, NoisePicturesStayWithinTheBudgetAndDecode) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  auto e = MakeEncoder();
  const auto settings = Settings(false, 1, false, 2);
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(1102, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);
  std::vector<std::vector<unsigned char>> coded;
  for (unsigned f = 0; f < 3; ++f) {
    const auto pic = helvotest::Noise(1920, 1080, f + 1);
    std::vector<unsigned char> out;
    // Room well above the budget: the encoder itself keeps to the budget.
    ASSERT_EQ(EncodeSync(*e, pic, out, maxBytes * 4), helvo::HELVO_OK);
    EXPECT_LE(out.size(), maxBytes) << "frame " << f;
    // For format 1102 the floor is 462848 / 8 = 57856 bytes.
    EXPECT_GT(out.size(), maxBytes / 8) << "frame " << f << ": the budget is used, not thrown away";
    coded.push_back(out);
  }
  const auto file = dir / "n.h264";
  WriteStream(file, coded);
  const auto [status, md5] =
      testsupport::Run("ffmpeg -hide_banner -loglevel error -nostdin -f h264 -i '" + file.string() + "' -f framemd5 -");
  EXPECT_EQ(status, 0);
  int frames = 0;
  // framemd5 prints one line a decoded frame, beginning with the stream index and a comma.
  // Searching from the newline keeps other "0," text from counting, and ++pos steps past each
  // match so that the search moves on.
  for (std::size_t pos = 0; (pos = md5.find("\n0,", pos)) != std::string::npos; ++pos) ++frames;
  EXPECT_EQ(frames, 3);
}

TEST(HelvoEncoder, GrainyPicturesKeepTheirGrainWithinTheBudget) {
  // Fine grain decides a camera picture's size: a coarser quantiser throws
  // it away and the size falls steeply. Once the first picture has set the
  // pace, every picture lands near the budget, not far under it.
  auto e = MakeEncoder();
  const auto settings = Settings(false, 1, false, 2);
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(1102, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);
  for (unsigned f = 0; f < 6; ++f) {
    std::vector<unsigned char> out;
    ASSERT_EQ(EncodeSync(*e, helvotest::Grain(1920, 1080, f + 1), out, maxBytes), helvo::HELVO_OK);
    EXPECT_LE(out.size(), maxBytes) << "frame " << f;
    // The first picture is exempt because IntraCoder picks its quantiser from an estimate on bands
    // of the picture; later ones build on real coded sizes. The floor here is 462848 / 2 = 231424
    // bytes, while the core aims at 0.85 of its budget.
    if (f > 0) {
      EXPECT_GT(out.size(), maxBytes / 2) << "frame " << f << ": the grain is coded, not thrown away";
    }
  }
}

TEST(HelvoEncoder, SamePicturesGiveTheSameBytes) {
  std::vector<std::vector<unsigned char>> runs[2];
  // Each run needs a new encoder: the quantiser carries over from picture to picture, so feeding
  // one encoder twice would start the second run from a different state. Three pictures bring that
  // carried state into the comparison.
  for (auto& run : runs) {
    auto e = MakeEncoder();
    const auto settings = Settings(false, 1, false, 2);
    std::uint32_t maxBytes = 0;
    ASSERT_EQ(e->Initialize(1704, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);
    for (int f = 0; f < 3; ++f) {
      std::vector<unsigned char> out;
      ASSERT_EQ(EncodeSync(*e, helvotest::Smooth(2048, 1080, f), out, maxBytes), helvo::HELVO_OK);
      run.push_back(out);
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
  // Without this, an encoder returning the same bytes for any input would pass the comparison
  // above.
  EXPECT_NE(runs[0][0], runs[0][1]) << "different pictures give different bytes";
}

}  // namespace
