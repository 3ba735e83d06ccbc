// The H.264 output encoder: settings per video type, the settings check, the
// coded pictures as ffprobe and ffmpeg read them, the output stream calls and
// the room the stream gives.
#include "AvcTestSupport.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace {

using avctest::MemoryStream;
using avctest::PutU32;
using avctest::U32At;

// Messages of the callback slots: (slot, text).
std::vector<std::pair<int, std::string>> g_messages;

// Text past 1023 characters is cut, since vsnprintf writes at most the buffer size and ends it
// with a null. The caller keeps ownership of `args` and must still call va_end on it.
std::string Format(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

int ErrorSlot(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_messages.emplace_back(7, Format(format, args));
  va_end(args);
  return 0;
}

// The count goes in front of the text, so progress 2 with "ok" is stored as "2 ok". Tests tell it
// from other messages by slot number 8, not by the text.
int ProgressSlot(int progress, const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_messages.emplace_back(8, std::to_string(progress) + " " + Format(format, args));
  va_end(args);
  return 0;
}

// Serves the warning, information and debug slots alike, so a stored 10 does not tell which of the
// three was called.
int InfoSlot(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_messages.emplace_back(10, Format(format, args));
  va_end(args);
  return 0;
}

// Value initialisation leaves the six reserved slots null.
h264_callbacks Callbacks() {
  h264_callbacks c{};
  c.err_printf = ErrorSlot;
  c.prg_printf = ProgressSlot;
  c.wrn_printf = InfoSlot;
  c.inf_printf = InfoSlot;
  c.dbg_printf = InfoSlot;
  return c;
}

// Starts from a zeroed record. A failed call is recorded by EXPECT, but the record is still
// returned, so the calling test runs on with whatever was filled in.
std::vector<unsigned char> Defaults(int type, int width, int height, double fps, int pal) {
  std::vector<unsigned char> r(H264_SETTINGS_SIZE);
  const h264_callbacks cb = Callbacks();
  EXPECT_EQ(h264OutVideoDefaultSettings(type, width, height, fps, pal, &cb, r.data(), 0), H264_OK);
  return r;
}

// Ends the stream before releasing the encoder. It also runs for encoders a test has already ended
// with h264OutVideoDone and for one that never got a stream, so Done has to accept both.
// unique_ptr skips it for null.
struct EncoderDeleter {
  void operator()(h264_encoder* e) const {
    h264OutVideoDone(e, 1);
    h264OutVideoFree(e);
  }
};
using EncoderPtr = std::unique_ptr<h264_encoder, EncoderDeleter>;

// The stream must outlive the returned encoder, whose deleter still calls Done. Callers therefore
// declare the stream first, as locals are destroyed in reverse order. The callback record is gone
// once this returns, yet tests expect messages from later calls, so the encoder cannot rely on its
// address. Callers check for null themselves.
EncoderPtr Open(const std::vector<unsigned char>& settings, MemoryStream& stream) {
  const h264_callbacks cb = Callbacks();
  EncoderPtr e(h264OutVideoNew(&cb, settings.data(), 0, -1, 0, 0));
  EXPECT_NE(e, nullptr);
  if (e != nullptr) {
    EXPECT_EQ(h264OutVideoInit(e.get(), &stream.bs, 0), H264_OK);
  }
  return e;
}

TEST(AvcEncoder, VideoTypesGiveSizeClassLevelAndFrameBytes) {
  struct Case {
    int type, width, height;
    double fps;
    int pal;
    std::uint32_t codecClass, level, bytes;
  };
  // The rows vary one input against another: type 88 keeps level 41 at 29.97 and 25 frames a
  // second, but its byte count goes from 462848 to 559104 with PAL. At 50 the level rises to 42
  // and the bytes stay. Types 98 and 99 at 25 share level 51 and differ in class and bytes.
  const Case cases[] = {
      {88, 1920, 1080, 30000.0 / 1001, 0, 0, 41, 462848}, {88, 1920, 1080, 25.0, 1, 0, 41, 559104},
      {88, 1920, 1080, 50.0, 1, 0, 42, 559104},           {88, 1920, 1080, 60000.0 / 1001, 0, 0, 42, 462848},
      {93, 2048, 1080, 24.0, 0, 0, 42, 462848},           {93, 2048, 1080, 60000.0 / 1001, 0, 0, 50, 462848},
      {98, 3840, 2160, 25.0, 1, 0, 51, 1250304},          {99, 3840, 2160, 25.0, 1, 1, 51, 1999872},
      {99, 3840, 2160, 50.0, 1, 1, 52, 1999872},          {94, 4096, 2160, 24.0, 0, 0, 51, 1250304},
      {95, 4096, 2160, 30000.0 / 1001, 0, 1, 52, 1999872},
  };
  for (const auto& c : cases) {
    const auto r = Defaults(c.type, c.width, c.height, c.fps, c.pal);
    EXPECT_EQ(U32At(r, H264_OFS_CODEC_CLASS), c.codecClass) << c.type << " " << c.fps;
    EXPECT_EQ(U32At(r, H264_OFS_LEVEL), c.level) << c.type << " " << c.fps;
    EXPECT_EQ(U32At(r, H264_OFS_FRAME_BYTES), c.bytes) << c.type << " " << c.fps;
    // With null callbacks a good record must still check, even when reporting is asked for.
    EXPECT_EQ(h264OutVideoChkSettings(nullptr, r.data(), 1, 0), 0) << c.type;
  }
  // Type 0 (a size without a type) and a type that does not give the size.
  for (const auto& [type, w, h] : {std::tuple{0, 1280, 720}, std::tuple{93, 1920, 1080}}) {
    // The 0xAA fill proves that the record is written despite the error: an untouched size field
    // would read 0xAAAAAAAA, not 3264.
    std::vector<unsigned char> r(H264_SETTINGS_SIZE, 0xAA);
    g_messages.clear();
    const h264_callbacks cb = Callbacks();
    EXPECT_EQ(h264OutVideoDefaultSettings(type, w, h, 25.0, 1, &cb, r.data(), 0), H264_ERROR);
    EXPECT_EQ(U32At(r, H264_OFS_RECORD_SIZE), H264_SETTINGS_SIZE);
    // Counted before the check below, which may report an error of its own. ASSERT stops the test
    // here if the list is empty, as the next line indexes it.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].first, 7);
    EXPECT_EQ(h264OutVideoChkSettings(&cb, r.data(), 1, 0), 1);
  }
}

TEST(AvcEncoder, CheckRefusesRecordsItCannotCodeAndReportsWhy) {
  const auto good = Defaults(88, 1920, 1080, 25.0, 1);
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
  };
  // Each value is written over one field of a good type 88 record. Width 1280 contradicts the
  // type, speed 16 is one past the top of the range, and primaries 300 exceed the 8 bits H.264
  // gives that code.
  const Case cases[] = {
      {"record size", H264_OFS_RECORD_SIZE, 120},
      {"video type", H264_OFS_VIDEO_TYPE, 7},
      {"width", H264_OFS_WIDTH, 1280},
      {"range", H264_OFS_RANGE, 3},
      {"second VUI block differs", H264_OFS_VUI_BLOCK2, 9},
      {"depth", H264_OFS_BIT_DEPTH, 8},
      {"primaries", H264_OFS_COLOUR_PRIMARIES, 300},
      {"speed", H264_OFS_SPEED, 16},
  };
  const h264_callbacks cb = Callbacks();
  for (const auto& c : cases) {
    auto r = good;
    PutU32(r, c.offset, c.value);
    g_messages.clear();
    EXPECT_EQ(h264OutVideoChkSettings(&cb, r.data(), 1, 0), 1) << c.what;
    ASSERT_EQ(g_messages.size(), 1u) << c.what;
    EXPECT_EQ(g_messages[0].first, 7);
    // Cleared again so that the silent call is judged only by its own messages.
    g_messages.clear();
    EXPECT_EQ(h264OutVideoChkSettings(&cb, r.data(), 0, 0), 1) << c.what;
    EXPECT_TRUE(g_messages.empty()) << "report 0 stays silent";
    EXPECT_EQ(h264OutVideoNew(&cb, r.data(), 0, -1, 0, 0), nullptr) << c.what;
  }
  auto badRate = good;
  const double rate = 26.5;
  // The rate is an 8-byte double, which PutU32 cannot write. memcpy also avoids any alignment
  // demand on the byte buffer.
  std::memcpy(badRate.data() + H264_OFS_FRAME_RATE, &rate, 8);
  EXPECT_EQ(h264OutVideoChkSettings(&cb, badRate.data(), 1, 0), 1);
  EXPECT_EQ(h264OutVideoPerformance(badRate.data(), 0, 16, 0, &cb), H264_ERROR);
}

TEST(AvcEncoder, PicturesLeaveThroughTheStreamAndDecodeWithTheirColours) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  auto settings = Defaults(88, 1920, 1080, 30000.0 / 1001, 0);
  // Colour index 6: BT.2020, ST 2084, video range.
  PutU32(settings, H264_OFS_VUI_PRESENT, 1);
  PutU32(settings, H264_OFS_COLOUR_PRIMARIES, 9);
  PutU32(settings, H264_OFS_TRANSFER, 16);
  PutU32(settings, H264_OFS_MATRIX, 9);
  PutU32(settings, H264_OFS_RANGE, 2);
  // Must follow the last change to the first block: the check refuses a record whose two blocks
  // differ, and Open would then get no encoder.
  std::memcpy(settings.data() + H264_OFS_VUI_BLOCK2, settings.data() + H264_OFS_VUI_BLOCK, H264_VUI_BLOCK_SIZE);
  // Level 2 is needed for the progress messages counted after the loop.
  PutU32(settings, H264_OFS_LOG_LEVEL, 2);
  const h264_callbacks cb = Callbacks();
  ASSERT_EQ(h264OutVideoPerformance(settings.data(), 0, 15, 0, &cb), H264_OK);
  // The stream has room for 472576 bytes, more than the type's limit, so the 462848 bound tested
  // below has to come from the settings and not from the stream.
  MemoryStream stream(462848 + 9728);
  auto e = Open(settings, stream);
  ASSERT_NE(e, nullptr);
  // Drops messages from opening, leaving those of the three coded frames.
  g_messages.clear();
  std::string coded;
  std::vector<avctest::Frame> frames;
  for (int f = 0; f < 3; ++f) {
    frames.push_back(avctest::SmoothFrame(1920, 1080, f));
    // Taken after push_back and used before the next one, because growing the vector moves the
    // frames. The frames are kept for the comparison with the decoded samples.
    const h264_frame d = frames.back().descriptor();
    ASSERT_EQ(h264OutVideoPutFrameV(e.get(), &d, 0), H264_OK);
    ASSERT_EQ(stream.lengths.size(), static_cast<std::size_t>(f + 1));
    ASSERT_GT(stream.length, 0u);
    ASSERT_LE(stream.length, 462848u);
    coded += stream.picture();
  }
  // `confirmed` runs on over all pictures, while `length` is compared per picture, so the total
  // must equal the joined bytes.
  EXPECT_EQ(stream.confirmed, coded.size()) << "each picture is confirmed once";
  int progress = 0;
  for (const auto& [slot, text] : g_messages) progress += slot == 8 ? 1 : 0;
  EXPECT_EQ(progress, 3) << "log level 2 reports each frame's progress";
  EXPECT_EQ(h264OutVideoDone(e.get(), 0), H264_OK);

  const auto file = dir / "p.h264";
  testsupport::WriteFile(file, coded);
  // -count_frames makes ffprobe decode the stream, which is what fills nb_read_frames.
  const auto tree = testsupport::Ffprobe(file, "-f h264 -count_frames -show_streams");
  const auto& s = tree.get_child("streams").begin()->second;
  EXPECT_EQ(s.get<std::string>("codec_name"), "h264");
  EXPECT_EQ(s.get<std::string>("profile"), "High 4:2:2 Intra");
  EXPECT_EQ(s.get<std::string>("pix_fmt"), "yuv422p10le");
  EXPECT_EQ(s.get<int>("level"), 41);
  EXPECT_EQ(s.get<int>("nb_read_frames"), 3);
  // The empty default turns a missing tag into a failed comparison instead of an exception from
  // the property tree.
  EXPECT_EQ(s.get<std::string>("color_primaries", ""), "bt2020");
  EXPECT_EQ(s.get<std::string>("color_transfer", ""), "smpte2084");
  EXPECT_EQ(s.get<std::string>("color_space", ""), "bt2020nc");
  EXPECT_EQ(s.get<std::string>("color_range", ""), "tv");

  // The descriptor carries Cr in plane 1 and Cb in plane 2: decoded Cb and
  // Cr are the frame's own.
  const auto raw = dir / "p.yuv";
  ASSERT_TRUE(testsupport::Ffmpeg("-f h264 -i '" + file.string() + "' -f rawvideo -pix_fmt yuv422p10le '" +
                                  raw.string() + "'"));
  const std::string bytes = testsupport::ReadFile(raw);
  const std::size_t luma = 1920u * 1080u;
  const std::size_t chroma = 960u * 1080u;
  // One frame holds 2073600 luma and 2 x 1036800 chroma samples, 4147200 in all, at 2 bytes each.
  // Three frames make 24883200 bytes.
  ASSERT_EQ(bytes.size(), 3 * (luma + 2 * chroma) * 2);
  for (std::size_t f = 0; f < 3; ++f) {
    // The offset is added after the cast, so it counts samples: frame 1 starts at sample 4147200.
    // The raw file stores Y, then Cb, then Cr.
    const auto* w = reinterpret_cast<const std::uint16_t*>(bytes.data()) + f * (luma + 2 * chroma);
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < luma; ++i) sum[0] += std::abs(int(w[i]) - int(frames[f].y[i]));
    for (std::size_t i = 0; i < chroma; ++i) {
      sum[1] += std::abs(int(w[luma + i]) - int(frames[f].cb[i]));
      sum[2] += std::abs(int(w[luma + chroma + i]) - int(frames[f].cr[i]));
    }
    // The bound is the mean absolute difference per sample, on the 10-bit scale of 0 to 1023.
    // Coding is lossy, so exact equality cannot be asked.
    EXPECT_LT(sum[0] / luma, 4.0) << f;
    EXPECT_LT(sum[1] / chroma, 4.0) << f;
    EXPECT_LT(sum[2] / chroma, 4.0) << f;
  }
}

TEST(AvcEncoder, WithoutTheVuiFlagTheColourIsUnspecified) {
  QM_REQUIRE_TOOL("ffprobe");
  testsupport::TempDir dir;
  auto settings = Defaults(93, 2048, 1080, 24.0, 0);
  PutU32(settings, H264_OFS_COLOUR_PRIMARIES, 9);  // ignored without offset 12
  // Even with the colour flag off the two blocks must match, or the record would not check.
  std::memcpy(settings.data() + H264_OFS_VUI_BLOCK2, settings.data() + H264_OFS_VUI_BLOCK, H264_VUI_BLOCK_SIZE);
  MemoryStream stream(462848 + 9728);
  auto e = Open(settings, stream);
  ASSERT_NE(e, nullptr);
  auto frame = avctest::SmoothFrame(2048, 1080, 0);
  const h264_frame d = frame.descriptor();
  ASSERT_EQ(h264OutVideoPutFrameV(e.get(), &d, 0), H264_OK);
  testsupport::WriteFile(dir / "u.h264", stream.picture());
  const auto tree = testsupport::Ffprobe(dir / "u.h264", "-f h264 -show_streams");
  const auto& s = tree.get_child("streams").begin()->second;
  EXPECT_EQ(s.get<int>("level"), 42);
  // Accepts both a missing tag and an explicit "unknown".
  EXPECT_EQ(s.get<std::string>("color_primaries", "unknown"), "unknown");
}

TEST(AvcEncoder, PictureOverTheStreamsRoomFailsWithoutWritingPastIt) {
  const auto settings = Defaults(88, 1920, 1080, 25.0, 1);
  // Room for less than a picture even at the coarsest quantiser (about 750
  // bytes at 1920x1080).
  MemoryStream stream(200);
  auto e = Open(settings, stream);
  ASSERT_NE(e, nullptr);
  auto noise = avctest::NoiseFrame(1920, 1080, 7);
  const h264_frame d = noise.descriptor();
  g_messages.clear();
  EXPECT_EQ(h264OutVideoPutFrameV(e.get(), &d, 0), H264_ERROR);
  EXPECT_EQ(stream.confirmed, 0u);
  EXPECT_TRUE(stream.lengths.empty());
  // The size has to be compared with the stream's room before any request is made, so a refused
  // picture leaves no trace in the stream.
  EXPECT_EQ(stream.largestRequest, 0u) << "nothing asked of the stream";
  bool reported = false;
  // Searches every message, since others may come with it. The error must name the stream's room,
  // here 200 bytes, and not the 559104 of the settings.
  for (const auto& [slot, text] : g_messages) reported = reported || (slot == 7 && text.find("200 bytes") != std::string::npos);
  EXPECT_TRUE(reported);

  // Noise fits a small room after coarser codings.
  MemoryStream small(20000);
  // The same settings and noise frame now meet a room of 20000 bytes, still far below the picture
  // limit of 559104, so the stream's room is the bound that forces the coarser coding.
  auto e2 = Open(settings, small);
  ASSERT_EQ(h264OutVideoPutFrameV(e2.get(), &d, 0), H264_OK);
  EXPECT_LE(small.length, 20000u);
  EXPECT_GT(small.length, 0u);
}

TEST(AvcEncoder, BadFramesAndCallsOutOfOrderAreRefused) {
  const auto settings = Defaults(88, 1920, 1080, 25.0, 1);
  auto frame = avctest::SmoothFrame(1920, 1080, 0);
  const h264_callbacks cb = Callbacks();
  // Not initialised.
  EncoderPtr bare(h264OutVideoNew(&cb, settings.data(), 0, -1, 0, 0));
  ASSERT_NE(bare, nullptr);
  h264_frame d = frame.descriptor();
  EXPECT_EQ(h264OutVideoPutFrameV(bare.get(), &d, 0), H264_ERROR);
  EXPECT_EQ(h264OutVideoPutFrameV(nullptr, &d, 0), H264_ERROR);
  EXPECT_EQ(h264OutVideoInit(bare.get(), nullptr, 0), H264_ERROR);

  MemoryStream stream(462848 + 9728);
  auto e = Open(settings, stream);
  ASSERT_NE(e, nullptr);
  // The refused second call must leave the first attachment working, as a good frame is coded with
  // this encoder further down.
  EXPECT_EQ(h264OutVideoInit(e.get(), &stream.bs, 0), H264_ERROR) << "initialised twice";
  struct Bad {
    const char* what;
    void (*spoil)(h264_frame&);
  };
  // Each entry spoils one descriptor field. A row of 1920 samples takes 3840 bytes, so a stride of
  // 1920 is too short. Planes state the full picture size, chroma included, so a height of 540 or
  // a width of 960 is refused.
  const Bad cases[] = {
      {"fourcc", [](h264_frame& f) { f.fourcc = 0x32315659; }},
      {"null plane", [](h264_frame& f) { f.plane[2].data = nullptr; }},
      {"short luma stride", [](h264_frame& f) { f.plane[0].stride = 1920; }},
      {"plane height", [](h264_frame& f) { f.plane[1].height = 540; }},
      {"plane width", [](h264_frame& f) { f.plane[0].width = 960; }},
  };
  for (const auto& c : cases) {
    // A fresh descriptor for each case keeps one fault from carrying over to the next.
    h264_frame bad = frame.descriptor();
    c.spoil(bad);
    EXPECT_EQ(h264OutVideoPutFrameV(e.get(), &bad, 0), H264_ERROR) << c.what;
  }
  EXPECT_TRUE(stream.lengths.empty());
  // A good frame must still be coded after the refusals, which shows they did not put the encoder
  // out of use.
  ASSERT_EQ(h264OutVideoPutFrameV(e.get(), &d, 0), H264_OK);
  EXPECT_EQ(h264OutVideoDone(e.get(), 0), H264_OK);
  EXPECT_EQ(h264OutVideoPutFrameV(e.get(), &d, 0), H264_ERROR) << "after the end";
}

}  // namespace
