// The sequence player on DPX and OpenEXR sequences that oiiotool makes:
// readying, playing to the end in order, a still, a speed change, the clip's
// duration against the files on disk (frames past the last file delivered
// white), a frame whose bytes cannot be unpacked delivered white and never
// with an earlier picture, numbering from 86400, the refusals, the stubs and
// the 12M option, the displayed levels of DPX files by the reference codes
// they state, and the factory table's entry.
#include "KindPlayerTestDoubles.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "playback/PlayerFactory.h"
#include "playback/SeqPlayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace seq_player_test {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using corvel::CSeqPlayer;
using kind_player_test::Capture;
using kind_player_test::Listener;
using kind_player_test::SeqClip;
using testsupport::LogCapture;

constexpr int kW = 64;
constexpr int kH = 36;
const char* const kPattern = "--pattern fill:topleft=0.1,0.2,0.3:topright=0.9,0.5,0.2:bottomleft=0.3,0.3,0.3:"
                             "bottomright=0.7,0.8,0.9 64x36 3";

class SeqPlayerThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
    player = std::make_unique<CSeqPlayer>();
    ASSERT_EQ(player->Initialize(0), rc::OK);
    player->SetVideoCapture(&capture);
    player->SetStateListener(&listener);
    player->SetLoopMode(false);
  }
  void TearDown() override {
    if (player) player->Finalize();
    player.reset();
  }
  // Frames first .. first + count - 1 of stem_NNNN.ext, copies of one picture
  // oiiotool writes; the first file.
  fs::path Make(const std::string& stem, const std::string& ext, const std::string& depth, int first, int count) {
    fs::path firstPath;
    for (int i = first; i < first + count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s_%04d.%s", stem.c_str(), i, ext.c_str());
      const fs::path p = dir.path() / name;
      if (i == first) {
        firstPath = p;
        EXPECT_EQ(0, testsupport::Run(std::string("oiiotool ") + kPattern + " -d " + depth + " -o '" + p.string() + "'")
                         .first);
      } else {
        std::error_code ec;
        fs::copy_file(firstPath, p, fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
      }
    }
    return firstPath;
  }
  std::vector<int> PlayToEnd(std::size_t expected) {
    listener.Clear();
    EXPECT_EQ(player->Play(-1, -1), rc::OK);
    EXPECT_TRUE(capture.WaitFrames(expected));
    EXPECT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
    return capture.Numbers();
  }
  static std::vector<int> Range(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
  }

  testsupport::TempDir dir;
  Capture capture;
  Listener listener;
  std::unique_ptr<CSeqPlayer> player;
};

TEST_F(SeqPlayerThreaded, ADpxSequencePlaysEveryFrameInOrderAtTheClipsSize) {
  auto clip = SeqClip(Make("A", "dpx", "uint10", 1, 8), 20);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  EXPECT_EQ(listener.Ready(), (std::vector<std::pair<std::int32_t, corvel::RESULT>>{{1, 0}}));
  std::int32_t codec = 0;
  player->GetCodecType(&codec);
  EXPECT_EQ(codec, 20);
  EXPECT_EQ(PlayToEnd(8), Range(8));
  for (const auto& d : capture.Frames()) {
    EXPECT_EQ(d.status, 0) << d.frame;
    EXPECT_EQ(d.width, static_cast<std::uint32_t>(kW));
    EXPECT_EQ(d.height, static_cast<std::uint32_t>(kH));
  }
}

TEST_F(SeqPlayerThreaded, AStillCarriesTheMetadataOfItsFile) {
  // Numbered from 86400: frame 0 is the file numbered 86400.
  auto clip = SeqClip(Make("T", "dpx", "uint10", 86400, 3), 20);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  EXPECT_EQ(fs::path(player->ReadStage().GetFilePath(0)).filename(), "T_86400.dpx");
  ASSERT_EQ(player->Cueup(2, false), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(1));
  EXPECT_EQ(capture.Numbers().front(), 2);
  EXPECT_EQ(capture.Frames().front().status, 0);
  EXPECT_TRUE(capture.WaitMetas(1));  // a still is not playing: metadata goes with it
}

TEST_F(SeqPlayerThreaded, DoubleSpeedStepsByTwo) {
  auto clip = SeqClip(Make("S", "dpx", "uint10", 1, 8), 20);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->SetSpeed(2.0f), rc::OK);
  listener.Clear();
  ASSERT_EQ(player->Play(-1, -1), rc::OK);
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  EXPECT_EQ(capture.Numbers(), (std::vector<int>{0, 2, 4, 6, 7}));
}

TEST_F(SeqPlayerThreaded, TheClipsDurationWinsOverTheFilesOnDisk) {
  // OpenEXR: its good frames come out other than white with the default
  // colour setting.
  const fs::path first = Make("D", "exr", "half", 1, 6);
  struct Case {
    int duration;
    int failedFrom;  // frames from here on are past the last file
  };
  for (const Case c : {Case{4, 4}, Case{8, 6}}) {
    SCOPED_TRACE(c.duration);
    auto clip = SeqClip(first, 22);
    clip->SetDuration(corvel::CTimecode(static_cast<std::uint32_t>(c.duration), corvel::FRAMEMODE_24));
    LogCapture log(3);
    ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
    const std::string line = "<corvel::CSeqPlayer::Ready><Duration 6 not match with Clip duration " +
                             std::to_string(c.duration) + ">";
    EXPECT_TRUE(log.Has(line)) << line;
    capture.Clear();
    EXPECT_EQ(PlayToEnd(static_cast<std::size_t>(c.duration)), Range(c.duration));
    for (const auto& d : capture.Frames()) {
      const bool past = d.frame >= c.failedFrom;
      EXPECT_EQ(d.status != 0, past) << d.frame;
      EXPECT_EQ(d.white, past) << d.frame;  // a failed frame is painted 255
    }
  }
}

// A frame whose packed bytes cannot be unpacked, after a good frame, comes
// out failed and white, never with the picture of the frame before.
TEST_F(SeqPlayerThreaded, AFrameThatCannotBeUnpackedIsDeliveredWhite) {
  const fs::path first = Make("E", "exr", "half", 1, 3);
  const fs::path second = dir.path() / "E_0002.exr";
  std::string bytes = testsupport::ReadFile(second);
  ASSERT_GT(bytes.size(), 400u);
  for (std::size_t i = bytes.size() - 200; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5A ^ i);
  testsupport::WriteFile(second, bytes);
  auto clip = SeqClip(first, 22);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  EXPECT_EQ(PlayToEnd(3), Range(3));
  const auto frames = capture.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].status, 0);
  EXPECT_FALSE(frames[0].white);
  EXPECT_NE(frames[1].status, 0);
  EXPECT_TRUE(frames[1].white);
  EXPECT_EQ(frames[2].status, 0);
  EXPECT_FALSE(frames[2].white);
}

TEST_F(SeqPlayerThreaded, ReadyRefusals) {
  const fs::path first = Make("R", "dpx", "uint10", 1, 2);
  struct Case {
    const char* name;
    std::int32_t state;
    bool available;
    bool null;
    const char* line;
  };
  const Case cases[] = {
      {"null clip", corvel::CLIP_STATE_SINGLE, true, true, nullptr},
      {"unavailable clip", corvel::CLIP_STATE_SINGLE, false, false, nullptr},
      {"clip of chunk files", corvel::CLIP_STATE_CHUNKS, true, false, "<CSeqPlayer::Ready> <Not support chunks>"},
      {"chunk file missing", corvel::CLIP_STATE_CHUNK_MISSING, true, false, "<CSeqPlayer::Ready> <Not support chunks>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto refused = SeqClip(first, 20, c.state);
    if (!c.available) refused->SetUnavailable();
    EXPECT_EQ(player->Ready(c.null ? nullptr : refused.get(), false), rc::INVALID_ARG);
    if (c.line != nullptr) {
      EXPECT_TRUE(log.Has(c.line));
    }
  }
  // The files are gone: a sequence without frames.
  auto gone = SeqClip(first, 20);
  fs::remove_all(dir.path() / "R_0001.dpx");
  fs::remove_all(dir.path() / "R_0002.dpx");
  EXPECT_EQ(player->Ready(gone.get(), false), rc::INVALID_ARG);
  EXPECT_TRUE(listener.Ready().empty());
}

TEST_F(SeqPlayerThreaded, StubsAndThe12MOption) {
  const std::vector<corvel::EDL_PARAM> params(1);
  EXPECT_EQ(player->SetEDLParameters(&params, 1), rc::OK);
  EXPECT_EQ(player->ReadyClips({nullptr}, {corvel::EDIT_RANGE{}}, params, false, 0), rc::NOT_PROVIDED);
  const corvel::DEBAYER_SETTING debayer{};
  EXPECT_EQ(player->SetDebayerSetting(&debayer), rc::NOT_SUPPORTED);
  EXPECT_EQ(player->SetSharpness(2), rc::NOT_PROVIDED);
  EXPECT_FALSE(player->Use12M());
  EXPECT_EQ(player->SetPlayerOptions(1), rc::OK);
  EXPECT_TRUE(player->Use12M());
  EXPECT_EQ(player->SetPlayerOptions(0), rc::OK);
  EXPECT_FALSE(player->Use12M());
  EXPECT_EQ(player->EnableFrameMetadata(true), rc::OK);
  EXPECT_TRUE(player->FrameMetadataOn());
  corvel::EFFECTIVE_AREA area{};
  EXPECT_EQ(player->GetEffectiveArea(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(player->GetEffectiveArea(&area), rc::OK);  // one stage from Initialize
  // None of them readied anything.
  corvel::IClip* current = nullptr;
  EXPECT_EQ(player->GetCurrentClip(&current), rc::NOT_PREPARED);
}

// The 12M option reaches the metadata of a 59.94 DPX frame: its stored
// frame field 10 counts frame pairs (frame 20) with the option, and is taken
// as stored without it. Only the low byte of the options counts: a caller's
// 0x100 leaves the time code as stored, 0x101 sets the option.
TEST_F(SeqPlayerThreaded, The12MOptionChangesTheTimeCodeOfAFastDpxFrame) {
  const fs::path p = dir.path() / "F_0001.dpx";
  ASSERT_EQ(0, testsupport::Run(std::string("oiiotool ") + kPattern +
                                " -d uint10 --attrib dpx:FrameRate 59.94 --attrib:type=timecode smpte:TimeCode "
                                "01:00:00:10 -o '" + p.string() + "'")
                   .first);
  auto clip = SeqClip(p, 20);
  struct Case {
    int options;         // as a caller holding a wider number passes it
    std::int64_t shift;  // frames past the time code as stored
  };
  const Case cases[] = {{0, 0}, {1, 10}, {0x100, 0}, {0x101, 10}};
  corvel::IPlayer& asCalled = *player;
  std::int64_t stored = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    capture.Clear();
    ASSERT_EQ(asCalled.SetPlayerOptions(c.options), rc::OK);
    ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
    ASSERT_EQ(player->Cueup(0, false), rc::OK);  // a still carries its metadata
    ASSERT_TRUE(capture.WaitMetas(1));
    const auto meta = capture.Meta(0);
    ASSERT_TRUE(meta);
    corvel::CTimecode start;
    ASSERT_EQ(meta->GetStartTimecode(&start), rc::OK);
    const auto frame = static_cast<std::int64_t>(start.GetFrame());
    if (stored < 0) stored = frame;  // the first case takes it as stored
    EXPECT_EQ(frame - stored, c.shift);
  }
}

// Greys of 10-bit code 124 (left half) and 895 (right half) in DPX files
// that state full-range reference codes (0 and 1023), video-range codes (64
// and 940) and none (oiiotool leaves them undefined, ffmpeg writes 0 and 0),
// shown with the clip's own colour setting (no range chosen): the file that
// states video levels is shown at video levels, every other one full range.
// Both byte orders are read without the image library.
TEST_F(SeqPlayerThreaded, DisplayedGreysFollowTheReferenceCodesADpxStates) {
  QM_REQUIRE_TOOL("ffmpeg");
  constexpr double kDark = 124, kLight = 895;
  const auto full = [](double code) { return code * 255.0 / 1023.0; };
  const auto video = [](double code) { return (code - 64.0) * 255.0 / 876.0; };
  const std::string greys = "oiiotool --pattern constant:color=" + std::to_string(kDark / 1023) + " 32x36 3 "
                            "--pattern constant:color=" + std::to_string(kLight / 1023) + " 32x36 3 --mosaic 2x1 "
                            "-d uint10 ";
  const auto codes = [](int low, int high) {
    return "--attrib:type=int dpx:LowData " + std::to_string(low) + " --attrib:type=int dpx:HighData " +
           std::to_string(high) + " ";
  };
  const fs::path none = dir.path() / "N_0001.dpx";
  ASSERT_EQ(0, testsupport::Run(greys + "-o '" + none.string() + "'").first);
  const fs::path ffmpeg = dir.path() / "F_0001.dpx";
  ASSERT_TRUE(testsupport::Ffmpeg("-i '" + none.string() + "' -pix_fmt gbrp10le '" + ffmpeg.string() + "'"));
  const fs::path stated[] = {dir.path() / "U_0001.dpx", dir.path() / "V_0001.dpx"};
  ASSERT_EQ(0, testsupport::Run(greys + codes(0, 1023) + "-o '" + stated[0].string() + "'").first);
  ASSERT_EQ(0, testsupport::Run(greys + codes(64, 940) + "--attrib oiio:Endian big -o '" + stated[1].string() + "'")
                   .first);
  struct Case {
    fs::path file;
    bool fullRange;
  };
  const Case cases[] = {{stated[0], true}, {stated[1], false}, {none, true}, {ffmpeg, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    auto clip = SeqClip(c.file, 20);
    capture.Clear();
    LogCapture log(3);
    ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
    ASSERT_EQ(player->Cueup(0, false), rc::OK);
    ASSERT_TRUE(capture.WaitFrames(1));
    const auto shown = capture.Last();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->GetWidth(), static_cast<std::uint32_t>(kW));
    ASSERT_GE(shown->GetPictureSize(), static_cast<std::uint32_t>(4 * kW * kH));
    const std::uint8_t* bgrx = shown->GetPicture();
    const auto rule = c.fullRange ? +full : +video;
    for (const int x : {8, 48}) {
      const double expected = rule(x < 32 ? kDark : kLight);
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(bgrx[4 * (18 * kW + x) + channel], expected, 1.0) << "x=" << x << " channel " << channel;
    }
    EXPECT_FALSE(log.Has("read using oiio"));
  }
}

TEST(SeqPlayerFactory, TheTableMakesASequencePlayer) {
  EXPECT_EQ(CreateSeqPlayer(nullptr, nullptr), rc::INVALID_ARG);
  const PlayerFactory factory = GetPlayerFactory(PlayerKind::Seq);
  ASSERT_TRUE(factory);
  corvel::IPlayer* made = nullptr;
  ASSERT_EQ(factory(nullptr, &made), rc::OK);
  std::unique_ptr<corvel::IPlayer> owned(made);
  EXPECT_NE(dynamic_cast<CSeqPlayer*>(made), nullptr);
}

}  // namespace seq_player_test
