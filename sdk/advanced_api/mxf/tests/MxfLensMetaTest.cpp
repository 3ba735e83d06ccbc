// The lens startup command collected over the first frames of a clip.
#include "MxfTestSupport.h"
#include "WidePath.h"
#include "TestSupport.h"
#include "mxf/MxfLensMeta.h"
#include "mxf/MxfMeta.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace mxf_test;

namespace {


// A K70 RAW clip (or another RAW camera) whose frames carry user-defined
// sets, one per entry of a frame's list: {local tag, bytes}.
using FrameSets = std::map<int, std::vector<std::map<std::uint16_t, Bytes>>>;

// Each map in a frame's list becomes one user-defined set, and the sets of a frame share one data
// element. The default profile makes the clip K70 RAW; passing 0x310 gives K90 RAW with the same
// sets.
fs::path WriteLensClip(const fs::path& dir, const std::string& name, int frames, const FrameSets& sets,
                       std::uint16_t profile = 0x410) {
  KitClip clip;
  clip.frames = frames;
  clip.metadata->setEssenceFormat(5);
  clip.metadata->setProfileAndLevel(profile);
  clip.metadata->setDisplaySize({6048, 4032});
  // The callback holds its own copy of the map, so it does not depend on the caller's object while
  // the file is being written.
  clip.data = [sets](int n) {
    std::vector<std::shared_ptr<MetadataRoot>> roots;
    const auto it = sets.find(n);
    if (it != sets.end())
      for (const auto& properties : it->second) roots.push_back(MakeUserSet(properties));
    // A frame without an entry still gets a data element, whose two zero bytes stand for an array
    // of no packets.
    return roots.empty() ? Bytes{0x00, 0x00} : EncodeAncElement(roots);
  };
  const fs::path file = dir / name;
  WriteKitMxf(file, clip);
  return file;
}

constexpr std::uint16_t kLeader = 0xE20A, kShading = 0xE20B, kDistortion = 0xE20C, kInertialCal = 0xE20D,
                        kTrailer = 0xE210, kExtension = 0xE211, kInertialTracking = 0xE208;

TEST(BytesToHexString, UpperCaseTwoDigitsPerByte) {
  EXPECT_EQ(BytesToHexString({}), L"");
  // Small bytes keep their leading zero (0x0F becomes 0F). Without it the joined text could not be
  // split back into bytes.
  EXPECT_EQ(BytesToHexString({0x00, 0x0F, 0xAB, 0xFF}), L"000FABFF");
}

TEST(MxfLensMeta, PartsAcrossFramesJoinInKeyOrder) {
  testsupport::TempDir dir;
  const FrameSets sets = {
      {0, {{{kLeader, {0x4C, 0x01}}}}},
      {1, {{{kShading, {0x53, 0xAA}}}}},
      {2, {{{kDistortion, {0x44, 0xBB}}}}},
      {3, {{{kExtension, {0x44, 0x02, 0xD2}}}}},
      {4, {{{kExtension, {0x44, 0x01, 0xD1}}}}},
      {5, {{{kInertialCal, {0x49, 0xCC}}}, {{kTrailer, {0x54, 0xEE}}}}},
      // An extension numbered 0 is dropped with a log line; an unknown part
      // is dropped silently.
      {6, {{{kExtension, {0x53, 0x00, 0x11}}}, {{kExtension, {0x58, 0x01, 0x22}}}}},
      // A part met again replaces the earlier one; only the first lens item
      // of a set counts.
      {7, {{{kShading, {0x53, 0xAB}}, {kTrailer, {0x00}}}}},
  };
  const fs::path file = WriteLensClip(dir.path(), "k70.mxf", 9, sets);

  LogCapture log;
  const CMxfLensMeta lens(W(file));
  // The parts come out in key order and not in arrival order: the calibration arrived in frame 5
  // but follows the extensions, and extension 1 precedes 2 although it came a frame later. An
  // extension's first byte names its part and its second the number, and neither goes into the
  // text: 44 02 D2 adds only D2.
  EXPECT_EQ(lens.GetStartupCommand(), L"4C01" L"53AB" L"44BB" L"D1" L"D2" L"49CC" L"54EE");
  // Seven are left: leader, shading, distortion, its two extensions, calibration and trailer. The
  // second shading replaced the first under the same key, and the two odd extensions of frame 6
  // were not stored.
  EXPECT_EQ(lens.GetParts().size(), 7u);
  EXPECT_EQ(lens.GetParts().at(CMxfLensMeta::kDistortionKey + 2), L"D2");
  EXPECT_TRUE(lens.HasParts());
  EXPECT_FALSE(lens.HasInertialData());
  EXPECT_EQ(lens.GetFramesRead(), 9);  // frames 0 to 8: all below the duration
  EXPECT_TRUE(log.Has("[INFO_] <CMxfLensMeta::dataElement> Unknown Extension : [530011]"));

  // The header-metadata reader keeps the text for a K70 RAW clip.
  CMxfMeta meta;
  ASSERT_EQ(meta.ReadMeta(W(file), 0), 6u);
  EXPECT_EQ(meta.m_lensStartupCommand, lens.GetStartupCommand());
  EXPECT_FALSE(meta.m_lensInertial);
}

TEST(MxfLensMeta, FramesReadDependOnWhatFrameZeroShows) {
  testsupport::TempDir dir;
  struct Case {
    const char* label;
    int frames;
    FrameSets sets;
    int framesRead;
    bool inertial;
  };
  // A leader in frame 0 makes the reader go on to 32 frames or the end of the clip, hence 32 of 40
  // and 6 of 6. Without one it stops after four frames, or earlier if the clip is shorter.
  // Inertial tracking ends the search at once: found in frame 2, it has taken reads of frames 0, 1
  // and 2, so 3.
  const Case cases[] = {
      {"leader_in_frame_0", 40, {{0, {{{kLeader, {0x01}}}}}}, 32, false},
      {"leader_short_clip", 6, {{0, {{{kLeader, {0x01}}}}}}, 6, false},
      {"nothing", 10, {}, 4, false},
      {"inertial_in_frame_2", 10, {{2, {{{kInertialTracking, {0x01}}}}}}, 3, true},
      {"inertial_in_frame_0", 10, {{0, {{{kInertialTracking, {0x01}}}}}}, 1, true},
      {"one_frame", 1, {}, 1, false},
  };
  for (const Case& c : cases) {
    const fs::path file = WriteLensClip(dir.path(), std::string(c.label) + ".mxf", c.frames, c.sets);
    const CMxfLensMeta lens(W(file));
    EXPECT_EQ(lens.GetFramesRead(), c.framesRead) << c.label;
    EXPECT_EQ(lens.HasInertialData(), c.inertial) << c.label;
  }
}

TEST(MxfLensMeta, OnlyCompressedAndK70CodecsFillTheLensText) {
  testsupport::TempDir dir;
  // Both clips carry the same sets, so the differing results below come from the codec alone.
  const FrameSets sets = {{0, {{{kLeader, {0x4C}}}, {{kInertialTracking, {0x01}}}}}};
  const fs::path k90 = WriteLensClip(dir.path(), "k90.mxf", 2, sets, 0x310);
  const fs::path k70 = WriteLensClip(dir.path(), "k70.mxf", 2, sets, 0x410);

  CMxfMeta meta90;
  ASSERT_EQ(meta90.ReadMeta(W(k90), 0), 5u);
  EXPECT_TRUE(meta90.m_lensStartupCommand.empty());
  EXPECT_FALSE(meta90.m_lensInertial);
  CMxfMeta meta70;
  ASSERT_EQ(meta70.ReadMeta(W(k70), 0), 6u);
  EXPECT_EQ(meta70.m_lensStartupCommand, L"4C");
  EXPECT_TRUE(meta70.m_lensInertial);

  // Opening tells whether frame 0 was parsed and the essence is K70 RAW.
  CMxfLensMeta lens90(W(k90));
  // The lens reader itself collects the text from any of these clips; it is CMxfMeta that leaves
  // its field empty for K90 RAW. The return value of Initialize is what tells the two codecs
  // apart.
  EXPECT_EQ(lens90.GetStartupCommand(), L"4C");
  EXPECT_FALSE(lens90.Initialize(W(k90)));
  CMxfLensMeta lens70(W(k70));
  EXPECT_TRUE(lens70.Initialize(W(k70)));
}

TEST(MxfLensMeta, FailuresStayInsideTheReader) {
  testsupport::TempDir dir;
  {
    LogCapture log;
    const CMxfLensMeta lens(W(dir / "missing.mxf"));
    EXPECT_TRUE(lens.GetStartupCommand().empty());
    EXPECT_FALSE(lens.HasInertialData());
    // The constructor reports the failure through the log and not by throwing, so callers have to
    // recognise it by the empty text and the count of 0.
    EXPECT_EQ(lens.GetFramesRead(), 0);
    EXPECT_TRUE(log.Has("[ERROR] <CMxfLensMeta::Initialize> <MXF file NG>"));
  }
  {
    WriteBytes(dir / "text.mxf", Bytes(100, 'x'));
    LogCapture log;
    const CMxfLensMeta lens(W(dir / "text.mxf"));
    EXPECT_TRUE(lens.GetStartupCommand().empty());
    EXPECT_TRUE(log.Has("[ERROR] <CMxfLensMeta::Initialize> <exception in reading " + (dir / "text.mxf").string()));
  }
  {
    LogCapture log;
    CMxfLensMeta lens(W(dir / "missing.mxf"));
    Bytes element = EncodeAncElement({MakeUserSet({{kLeader, {0x01}}})});
    // One byte beyond the packet array makes the element's length disagree with its contents. The
    // whole element is then dropped, including the leader that was well formed, and the exception
    // stays inside dataElement.
    element.push_back(0);
    lens.dataElement(element.data(), element.size());
    EXPECT_TRUE(lens.GetStartupCommand().empty());
    EXPECT_TRUE(log.Has("[ERROR] <CMxfLensMeta::dataElement> <exception assertion failure: valid external length>"));
  }
}

}  // namespace
