// The studio-profile encoder over libavcodec's JPEG 2000 coder: the format
// codes it takes, what ffprobe and ffmpeg read from its pictures, the byte
// count of every picture with its zero tail, and its refusals.
#include "mp4enc/Mp4Encoder.h"

#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The tests build 1920x1080 test pictures in memory, either colour bars over a gradient or seeded
// noise, and pass them through the encoder's C entry points. Make yields an encoder ready for
// pictures and the Encode helper turns vectors into the pointer and byte-size arguments, after
// which a test judges the result code, the coded size and the whole output buffer. Where the
// picture itself matters, the coded bytes go to a temporary file that ffprobe describes or Decode
// turns back into planes. The start level for tests is process-wide state, so the one test that
// sets it puts it back at once.
constexpr int kW = 1920;
constexpr int kH = 1080;

// The interface's destructor is protected, so the default deleter would not compile; release has
// to go through the library's own function.
struct EncoderDeleter {
  void operator()(mp4enc::Mp4EncAPI* e) const { destroyMP4encAPI(e); }
};
using EncoderPtr = std::unique_ptr<mp4enc::Mp4EncAPI, EncoderDeleter>;

mp4enc::Mp4EncSettings Settings() {
  // Static, because the returned record carries a pointer to this array and would otherwise dangle
  // once the function returns.
  static const char kEmpty[] = "";
  mp4enc::Mp4EncSettings s{};
  const std::int32_t head[6] = {8, 0, 16, -1, 1, 1};
  std::memcpy(s.head, head, sizeof head);
  s.mode = 11;
  s.name = kEmpty;
  return s;
}

// Null stands for both a failed creation and a refused code, so callers assert on it before use.
// The local record may die here: Initialize only checks that its pointer is not null.
EncoderPtr Make(std::uint32_t code) {
  EncoderPtr e(createMP4encAPI());
  const auto settings = Settings();
  if (e == nullptr || e->Initialize(code, &settings, 0) != mp4enc::MP4ENC_OK) return nullptr;
  return e;
}

// Three planes of 16-bit words: A, B, C as the encoder takes them.
struct Picture {
  bool rgb = false;
  std::vector<std::uint16_t> a, b, c;
  // Half of 1920 is 960, the same as the encoder's (width + 1) / 2 because the width is even.
  int chromaWidth() const { return rgb ? kW : kW / 2; }
};

// Full-scale 16-bit words of a 10-bit legal level.
constexpr std::uint16_t Word(int tenBit) { return static_cast<std::uint16_t>(tenBit << 6); }

// Top half: red, green and blue bars (Y'CbCr: the BT.709 legal values of
// the same colours); bottom half: a gradient moving with `frame`.
Picture Bars(bool rgb, int frame) {
  Picture p;
  p.rgb = rgb;
  const int cw = p.chromaWidth();
  p.a.resize(std::size_t{kW} * kH);
  p.b.resize(std::size_t(cw) * kH);
  p.c.resize(std::size_t(cw) * kH);
  // Red, green, blue: {G, B, R} for RGB, {Y, Cb, Cr} otherwise.
  const int rgbBars[3][3] = {{64, 64, 940}, {940, 64, 64}, {64, 940, 64}};
  const int yccBars[3][3] = {{250, 409, 960}, {691, 167, 105}, {127, 960, 471}};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Thirds of the row by integer division: x = 639 gives 1917 / 1920 = 0, x = 640 gives 1 and
      // x = 1919 gives 2, so the index stays within the three bars.
      const int bar = x * 3 / kW;
      const bool top = y < kH / 2;
      // The remainder is at most 875, which keeps the gradient in 64..939. For x = 0, y = 540,
      // frame = 1 it is 64 + 1637 % 876 = 825.
      const int grad = 64 + ((x + 3 * y + 17 * frame) % 876);
      p.a[std::size_t(y) * kW + x] = Word(top ? (rgb ? rgbBars : yccBars)[bar][0] : grad);
    }
    for (int x = 0; x < cw; ++x) {
      // Divided by this plane's own width, so the bars line up with plane A: at 960 samples a row
      // the first edge is at 320, which is column 640 there.
      const int bar = x * 3 / cw;
      const bool top = y < kH / 2;
      const int grad = 64 + ((2 * x + y + 5 * frame) % 876);
      p.b[std::size_t(y) * cw + x] = Word(top ? (rgb ? rgbBars : yccBars)[bar][1] : grad);
      // The gradient of plane C is plane B's mirrored: 64 becomes 940 and 939 becomes 65, so
      // swapped planes would not compare equal.
      p.c[std::size_t(y) * cw + x] = Word(top ? (rgb ? rgbBars : yccBars)[bar][2] : 940 - (grad - 64));
    }
  }
  return p;
}

// The vector's size is the room offered. The encoder replaces it with the coded size only on
// success, so after a refusal `coded` holds the room, not a picture size.
std::int32_t Encode(mp4enc::Mp4EncAPI& e, const Picture& p, std::vector<unsigned char>& out, std::uint32_t* coded) {
  std::uint32_t bytes = static_cast<std::uint32_t>(out.size());
  const std::int32_t r = e.Encode(p.a.data(), static_cast<std::uint32_t>(p.a.size() * 2), p.b.data(),
                                  static_cast<std::uint32_t>(p.b.size() * 2), p.c.data(),
                                  static_cast<std::uint32_t>(p.c.size() * 2), out.data(), &bytes, 0, 0, false);
  if (coded != nullptr) *coded = bytes;
  return r;
}

struct CodeCase {
  std::uint32_t code;
  std::uint32_t profile;
  std::uint32_t depth;
  bool rgb;
  std::uint32_t frameBytes;
};

TEST(Mp4Encoder, EveryFormatCodeDescribesItsPictureAndByteCount) {
  // The byte counts follow from bit rate / 8 / nominal frame rate. Code 203 (29.97) counts as 30:
  // 225000000 / 8 / 30 = 937500, the same as 180000000 / 8 / 24 for code 200.
  const CodeCase cases[] = {
      {200, 0, 10, false, 937500},   {201, 0, 10, false, 937500},   {202, 0, 10, false, 937500},
      {203, 0, 10, false, 937500},   {111, 0, 10, false, 937500},   {112, 0, 10, false, 937500},
      {100, 1, 10, false, 1875000},  {101, 1, 10, false, 1875000},  {102, 1, 10, false, 1875000},
      {103, 1, 10, false, 1875000},  {400, 1, 10, false, 1875000},  {401, 1, 10, false, 1875000},
      {300, 2, 10, true, 1875000},   {301, 2, 10, true, 1875000},   {302, 2, 10, true, 1875000},
      {303, 2, 10, true, 1875000},   {508, 2, 10, true, 1875000},   {509, 2, 10, true, 1875000},
      {500, 3, 10, true, 3750000},   {501, 3, 10, true, 3750000},   {502, 3, 10, true, 3750000},
      {503, 3, 10, true, 3750000},   {611, 3, 10, true, 3750000},   {612, 3, 10, true, 3750000},
      {1000, 4, 12, true, 3750000},  {1001, 4, 12, true, 3750000},  {1002, 4, 12, true, 3750000},
      {1003, 4, 12, true, 3750000},  {1111, 4, 12, true, 3750000},  {1112, 4, 12, true, 3750000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    mp4enc::Mp4EncFormat f{};
    ASSERT_TRUE(mp4enc::mp4encFormatOf(c.code, &f));
    EXPECT_EQ(f.profile, c.profile);
    EXPECT_EQ(f.depth, c.depth);
    EXPECT_EQ(f.rgb, c.rgb);
    EXPECT_EQ(f.frameBytes, c.frameBytes);
  }
}

TEST(Mp4Encoder, InitialiseRefusesUnknownCodesAMissingRecordAndASecondCall) {
  const auto settings = Settings();
  // Mostly the direct neighbours of the valid runs, such as 99 and 104 around 100..103, plus zero
  // and the largest value.
  for (std::uint32_t code : {0u, 1u, 99u, 104u, 113u, 204u, 402u, 510u, 613u, 1004u, 1110u, 1113u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    EncoderPtr e(createMP4encAPI());
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->Initialize(code, &settings, 0), mp4enc::MP4ENC_OK);
    // The format stays hidden until the whole initialisation has succeeded.
    EXPECT_EQ(e->Format(), nullptr);
  }
  EncoderPtr e(createMP4encAPI());
  // A refused call leaves the encoder uninitialised, not spent, which is why the same one accepts
  // the next call.
  EXPECT_EQ(e->Initialize(102, nullptr, 0), mp4enc::MP4ENC_ERR_ARGUMENT);
  ASSERT_EQ(e->Initialize(102, &settings, 0), mp4enc::MP4ENC_OK);
  EXPECT_EQ(e->Initialize(102, &settings, 0), mp4enc::MP4ENC_ERR_STATE);
  destroyMP4encAPI(nullptr);
}

TEST(Mp4Encoder, EncodeRefusesMissingOrShortPlanesAndAnEncoderNotInitialised) {
  EncoderPtr fresh(createMP4encAPI());
  const Picture yuv = Bars(false, 0);
  std::vector<unsigned char> out(937500);
  // The picture and the room are valid here, so only the missing initialisation can cause the
  // refusal.
  EXPECT_EQ(Encode(*fresh, yuv, out, nullptr), mp4enc::MP4ENC_ERR_STATE);

  auto e = Make(202);
  ASSERT_NE(e, nullptr);
  std::uint32_t bytes = static_cast<std::uint32_t>(out.size());
  const auto full = static_cast<std::uint32_t>(yuv.a.size() * 2);
  const auto half = static_cast<std::uint32_t>(yuv.b.size() * 2);
  // One word short: 4147198 bytes where the plane needs 1920 * 1080 * 2 = 4147200.
  EXPECT_EQ(e->Encode(yuv.a.data(), full - 2, yuv.b.data(), half, yuv.c.data(), half, out.data(), &bytes, 0, 0, false),
            mp4enc::MP4ENC_ERR_ARGUMENT);
  EXPECT_EQ(e->Encode(yuv.a.data(), full, yuv.b.data(), half, nullptr, half, out.data(), &bytes, 0, 0, false),
            mp4enc::MP4ENC_ERR_ARGUMENT);
  EXPECT_EQ(e->Encode(yuv.a.data(), full, yuv.b.data(), half, yuv.c.data(), half, out.data(), nullptr, 0, 0, false),
            mp4enc::MP4ENC_ERR_ARGUMENT);
  // An RGB format needs full-width B and C planes.
  auto rgb = Make(302);
  ASSERT_NE(rgb, nullptr);
  // The 4:2:2 picture's B and C planes have 2073600 bytes each, half of what the RGB format asks
  // for.
  EXPECT_EQ(Encode(*rgb, yuv, out, nullptr), mp4enc::MP4ENC_ERR_ARGUMENT);
}

// Decoded planes of a codestream, by ffmpeg, as 16-bit words of `pixFmt`.
std::vector<std::uint16_t> Decode(const std::filesystem::path& file, const std::string& pixFmt) {
  const auto raw = file.string() + ".raw";
  // The demuxer is named because the file is a bare codestream. An empty result means failure,
  // which callers detect by its size.
  if (!testsupport::Ffmpeg("-f j2k_pipe -i '" + file.string() + "' -f rawvideo -pix_fmt " + pixFmt + " '" + raw + "'"))
    return {};
  const std::string bytes = testsupport::ReadFile(raw);
  std::vector<std::uint16_t> words(bytes.size() / 2);
  // Copied without swapping bytes: the callers ask for little-endian formats, so the words are
  // right on a little-endian host.
  std::memcpy(words.data(), bytes.data(), words.size() * 2);
  return words;
}

struct ProfileCase {
  std::uint32_t code;
  // Both RGB depths are expected as rgb48le, so this name cannot tell 10 from 12 bits; rawBits
  // does that.
  const char* probedPixFmt;
  int rawBits;
  const char* planarPixFmt;  // the decoded planes in the encoder's plane order
};

TEST(Mp4Encoder, FfprobeReadsEachProfilesChromaAndDepthAndFfmpegDecodesThePicture) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("ffmpeg");
  // One code from each of the five profiles, all from the 25 frames a second column.
  const ProfileCase cases[] = {{202, "yuv422p10le", 10, "yuv422p10le"},
                               {102, "yuv422p10le", 10, "yuv422p10le"},
                               {302, "rgb48le", 10, "gbrp10le"},
                               {502, "rgb48le", 10, "gbrp10le"},
                               {1002, "rgb48le", 12, "gbrp12le"}};
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto e = Make(c.code);
    ASSERT_NE(e, nullptr);
    const mp4enc::Mp4EncFormat format = *e->Format();
    const Picture picture = Bars(format.rgb, 1);
    // Filled with a non-zero byte so that the zero tail checked below must have been written by
    // the encoder.
    std::vector<unsigned char> out(format.frameBytes, 0xAB);
    std::uint32_t coded = 0;
    ASSERT_EQ(Encode(*e, picture, out, &coded), mp4enc::MP4ENC_OK);
    ASSERT_GT(coded, 0u);
    ASSERT_LE(coded, format.frameBytes);
    // The rest of the room is zero bytes.
    for (std::size_t i = coded; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "byte " << i;

    const auto file = dir / std::string("p").append(std::to_string(c.code)).append(".j2k");
    // Only the coded bytes are written, without the tail. The temporary stream closes at the end
    // of the statement, so the file is complete before ffprobe opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), coded);
    const auto tree = testsupport::Ffprobe(file, "-f j2k_pipe -show_streams");
    const auto& s = tree.get_child("streams").begin()->second;
    EXPECT_EQ(s.get<std::string>("codec_name"), "jpeg2000");
    EXPECT_EQ(s.get<std::string>("pix_fmt"), c.probedPixFmt);
    EXPECT_EQ(s.get<int>("bits_per_raw_sample"), c.rawBits);
    EXPECT_EQ(s.get<int>("width"), kW);
    EXPECT_EQ(s.get<int>("height"), kH);

    // ffmpeg's decode gives the planes back within the coding loss; the red
    // bar stays red.
    const auto words = Decode(file, c.planarPixFmt);
    const std::size_t cw = std::size_t(picture.chromaWidth());
    // Must hold before the loops below index `words`: 4147200 words for 4:2:2 and 6220800 for RGB.
    ASSERT_EQ(words.size(), std::size_t{kW} * kH + 2 * cw * kH);
    // Brings the input's top-aligned words to the decoded depth: 6 bits for 10-bit formats, 4 for
    // 12-bit ones, where level 940 becomes 3760. The encoder's rounding changes nothing here, as
    // the low six bits of the bars' words are zero.
    const unsigned shift = 16 - format.depth;
    const std::vector<std::uint16_t>* planes[3] = {&picture.a, &picture.b, &picture.c};
    std::size_t offset = 0;
    for (int p = 0; p < 3; ++p) {
      const auto& in = *planes[p];
      double error = 0;
      for (std::size_t i = 0; i < in.size(); ++i)
        error += std::abs(int(words[offset + i]) - int(in[i] >> shift));
      // Mean absolute error per sample. A 12-bit step is a quarter of a 10-bit one, so 24 and 6
      // are the same tolerance.
      EXPECT_LT(error / double(in.size()), format.depth == 12 ? 24.0 : 6.0) << "plane " << p;
      offset += in.size();
    }
    if (format.rgb) {
      // Row 270 and column 320, the middle of the first bar, which spans columns 0..639 of the top
      // 540 rows.
      const std::size_t centre = std::size_t(kH / 4) * kW + kW / 6;  // the red bar
      const std::size_t plane = std::size_t{kW} * kH;
      // At 10 bits the limits are 127 and 767 against the bar's levels 64 and 940; at 12 bits they
      // are 511 and 3071 against 256 and 3760.
      const int top = (1 << format.depth) - 1;
      EXPECT_LT(words[centre], top / 8) << "green";
      EXPECT_LT(words[plane + centre], top / 8) << "blue";
      EXPECT_GT(words[2 * plane + centre], top * 3 / 4) << "red";
    }
  }
}

TEST(Mp4Encoder, NoisePicturesStayWithinTheSmallestByteCountAndDecode) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  // The lowest byte count of each plane layout: 937500 for 4:2:2 and 1875000 for RGB.
  for (std::uint32_t code : {200u, 300u}) {
    SCOPED_TRACE(code);
    auto e = Make(code);
    ASSERT_NE(e, nullptr);
    const auto format = *e->Format();
    Picture p;
    p.rgb = format.rgb;
    // A fixed seed makes the noise, and so the coded size, repeatable from run to run.
    std::mt19937 random(7);
    for (auto* plane : {&p.a, &p.b, &p.c}) {
      plane->resize(std::size_t(plane == &p.a ? kW : p.chromaWidth()) * kH);
      // Keeps the low 16 bits of each draw. Words near the maximum also reach the encoder's clamp:
      // (65535 + 32) >> 6 is 1024, which must become 1023.
      for (auto& w : *plane) w = static_cast<std::uint16_t>(random());
    }
    std::vector<unsigned char> out(format.frameBytes, 0xCD);
    std::uint32_t coded = 0;
    ASSERT_EQ(Encode(*e, p, out, &coded), mp4enc::MP4ENC_OK);
    EXPECT_LE(coded, format.frameBytes);
    // Noise fills the budget well beyond the easy pictures' sizes.
    EXPECT_GT(coded, format.frameBytes / 4);
    for (std::size_t i = coded; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "byte " << i;
    const auto file = dir / "noise.j2k";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), coded);
    EXPECT_FALSE(Decode(file, format.rgb ? "gbrp10le" : "yuv422p10le").empty());
  }
}

TEST(Mp4Encoder, APictureBeyondTheFormatsBytesIsCodedAgainAtAHigherRatio) {
  QM_REQUIRE_TOOL("ffmpeg");
  // Ratio 2: a noise picture of profile 0 is far beyond 937 500 bytes at first.
  setMP4encTestStartLevel(1);
  auto e = Make(202);
  // The level was read while Make initialised the encoder, which keeps it. Resetting before the
  // assertion spares later tests even if this one stops there.
  setMP4encTestStartLevel(0);
  ASSERT_NE(e, nullptr);
  Picture p;
  std::mt19937 random(11);
  for (auto* plane : {&p.a, &p.b, &p.c}) {
    plane->resize(std::size_t(plane == &p.a ? kW : p.chromaWidth()) * kH);
    for (auto& w : *plane) w = static_cast<std::uint16_t>(random());
  }
  std::vector<unsigned char> out(937500, 0xEE);
  std::uint32_t coded = 0;
  // The encoder scales the level by the overshoot, rounded up: 5000000 bytes at level 1 would lead
  // to level 6 for the next attempt.
  ASSERT_EQ(Encode(*e, p, out, &coded), mp4enc::MP4ENC_OK);
  EXPECT_LE(coded, 937500u);
  EXPECT_GT(coded, 937500u / 2) << "one step past the budget, not a collapse";
  for (std::size_t i = coded; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "byte " << i;
  testsupport::TempDir dir;
  const auto file = dir / "again.j2k";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), coded);
  EXPECT_EQ(Decode(file, "yuv422p10le").size(), std::size_t{kW} * kH * 2);
}

TEST(Mp4Encoder, ARoomSmallerThanThePictureWritesNothing) {
  auto e = Make(102);
  ASSERT_NE(e, nullptr);
  const Picture p = Bars(false, 0);
  // Exactly the room given: a write past it is caught by the address sanitizer.
  std::vector<unsigned char> out(2000, 0x5A);
  std::uint32_t coded = 0;
  // The picture is coded within the format's own limit first and only then compared with the 2000
  // bytes offered, before the first byte is copied.
  EXPECT_EQ(Encode(*e, p, out, &coded), mp4enc::MP4ENC_ERR_ROOM);
  for (unsigned char b : out) ASSERT_EQ(b, 0x5A);
  // The encoder goes on with the next picture.
  std::vector<unsigned char> room(1875000);
  // The refusal released the coded packet, so the same encoder and its coder context can be used
  // again.
  EXPECT_EQ(Encode(*e, p, room, &coded), mp4enc::MP4ENC_OK);
}

TEST(Mp4Encoder, TheSamePictureGivesTheSameBytes) {
  auto e = Make(1002);
  auto other = Make(1002);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(other, nullptr);
  const Picture p = Bars(true, 3);
  std::vector<unsigned char> first(3750000), second(3750000), third(3750000);
  ASSERT_EQ(Encode(*e, p, first, nullptr), mp4enc::MP4ENC_OK);
  // The second call reuses the coder context with a later timestamp, while the third comes from a
  // separate encoder; neither may affect the bytes.
  ASSERT_EQ(Encode(*e, p, second, nullptr), mp4enc::MP4ENC_OK);
  ASSERT_EQ(Encode(*other, p, third, nullptr), mp4enc::MP4ENC_OK);
  // Whole buffers are compared, the zero tails included.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, third);
}

}  // namespace
