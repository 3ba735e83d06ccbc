/*
 * Exercises CNrtMeta on its own, almost without files: a test builds a fresh model, puts blocks,
 * stored records, queued edits or a camera kind in place through CNrtMetaTestAccess, then calls
 * the public methods and checks result codes, outputs and log lines. Block 0 belongs to the clip
 * file and block 1 to the sidecar, and the read tests check which state a read may reset. The one
 * test that parses a real sidecar relies on the global environment, which starts the XML platform
 * before the first test runs.
 */
#include "NrtMetaTest.h"

#include <fendrel/Log.h>
#include <fendrel/ResultCodes.h>
#include "TestSupport.h"
#include "nrt/XMLParser.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cfloat>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using corvel::CLIP_INFO;
using corvel::CXMLParser;
using nrt_test::LogLines;
using testsupport::TempDir;
namespace rc = corvel::rc;

namespace {

// Sidecar reads need the XML platform for the whole program.
class XmlPlatformForModel : public ::testing::Environment {
 public:
  void SetUp() override {
    // The platform is started only if nothing else in the program has done so already.
    if (!CXMLParser::IsInitialized()) CXMLParser::OneTimeInitialize();
  }
};
// Registered during static initialisation, so it is in place before the tests run. googletest
// takes ownership of the object, so nothing here deletes it.
const auto* const kPlatform = ::testing::AddGlobalTestEnvironment(new XmlPlatformForModel);

}  // namespace

TEST(NrtMeta, NewModelHoldsNothing) {
  CNrtMeta meta;
  // Starts as the opposite of the expected value, which proves that the method writes its output
  // even when it returns FAIL.
  bool modified = true;
  EXPECT_EQ(meta.IsModified(&modified), rc::FAIL);
  EXPECT_FALSE(modified);
  CLIP_INFO out;
  EXPECT_EQ(meta.GetNrtData(0, &out), rc::FAIL);
  EXPECT_EQ(meta.GetNrtData(1, &out), rc::FAIL);
  // The null output is reported ahead of the empty block: INVALID_ARG, not FAIL.
  EXPECT_EQ(meta.GetNrtData(1, nullptr), rc::INVALID_ARG);

  bool hfr = true;
  std::int32_t result = 0;
  const auto lines = LogLines([&] { result = meta.IsHighFrameRate(&hfr); });
  EXPECT_EQ(result, rc::FAIL);
  EXPECT_FALSE(hfr);
  EXPECT_EQ(lines, std::vector<std::string>{"[0] [ERROR] <CNrtMeta::IsHighFrameRate> <MXF Meta is invalid>"});

  for (int block : {0, 1}) {
    const CLIP_INFO& info = CNrtMetaTestAccess::Block(meta, block);
    const corvel::ColorCorrection& cdl = info.ascCdl;
    for (float v : {cdl.slope[0], cdl.slope[1], cdl.slope[2], cdl.offset[0], cdl.offset[1], cdl.offset[2],
                    cdl.power[0], cdl.power[1], cdl.power[2], cdl.saturation}) {
      // FLT_MIN, the smallest positive normal float, marks a CDL number as not set. Zero would not
      // do, since it is an ordinary offset.
      EXPECT_EQ(v, FLT_MIN);
    }
    EXPECT_FALSE(info.ascCdlPresent);
  }
  EXPECT_EQ(CNrtMetaTestAccess::Loading(meta), nullptr);
}

TEST(NrtMeta, ReadRefusesEmptyPathAndUnknownTypeWithoutTouchingBlocks) {
  CNrtMeta meta;
  CLIP_INFO& sidecar = CNrtMetaTestAccess::Block(meta, 1);
  // These values are markers: a refused read has to return before it resets the block or the
  // camera kind.
  sidecar.bValid = true;
  sidecar.description = L"kept";
  CNrtMetaTestAccess::SetCameraKind(meta, CNrtMeta::CAMERA_K90);

  bool r1 = true;
  bool r2 = true;
  const auto lines = LogLines([&] {
    r1 = meta.Read(corvel::METADATATYPE_NRT_XML, L"", nullptr);
    // The path is not empty here, so only the type can cause the refusal.
    r2 = meta.Read(static_cast<corvel::METADATATYPE>(2), L"/tmp/x.xml", nullptr);
  });
  EXPECT_FALSE(r1);
  EXPECT_FALSE(r2);
  EXPECT_EQ(lines, (std::vector<std::string>{"[0] [ERROR] <CNrtMeta::Read> <pPath == NULL>",
                                             "[0] [ERROR] <CNrtMeta::Read> <METADATATYPE is unknown>"}));
  EXPECT_TRUE(sidecar.bValid);
  EXPECT_EQ(sidecar.description, L"kept");
  EXPECT_EQ(CNrtMetaTestAccess::CameraKind(meta), CNrtMeta::CAMERA_K90);
}

TEST(NrtMeta, ClipFileReadResetsCameraKindSidecarReadKeepsIt) {
  TempDir dir;
  const fs::path sidecar = dir / "C0001M01.xml";
  // A bare root element is enough for the sidecar read to succeed.
  testsupport::WriteFile(sidecar, "<NonRealTimeMeta lastUpdate=\"2019-01-23T12:34:56Z\"/>");

  CNrtMeta meta;
  CNrtMetaTestAccess::SetCameraKind(meta, CNrtMeta::CAMERA_QRT_K50);
  EXPECT_TRUE(meta.Read(corvel::METADATATYPE_NRT_XML, sidecar.wstring(), nullptr));
  EXPECT_EQ(CNrtMetaTestAccess::CameraKind(meta), CNrtMeta::CAMERA_QRT_K50);

  CNrtMetaTestAccess::Block(meta, 0).bValid = true;
  // No such clip exists and no reader is passed, so the result is ignored. Only the reset matters,
  // and it must happen even then.
  meta.Read(corvel::METADATATYPE_MXF, (dir / "C0001.MXF").wstring(), nullptr);
  EXPECT_EQ(CNrtMetaTestAccess::CameraKind(meta), CNrtMeta::CAMERA_NONE);
  EXPECT_FALSE(CNrtMetaTestAccess::Block(meta, 0).bValid);
}

TEST(NrtMeta, HighFrameRateFollowsCodecText) {
  struct Case {
    const wchar_t* codec;
    bool hfr;
  };
  // The last case contains the letters HFR but must give false, so a plain search for them would
  // not pass.
  for (const Case& c : {Case{L"RAW HQ HFR", true}, Case{L"RAW", false}, Case{L"HFR RAW", false}}) {
    CNrtMeta meta;
    CLIP_INFO& clip = CNrtMetaTestAccess::Block(meta, 0);
    clip.bValid = true;
    clip.videoFormatPresent = true;
    clip.videoCodecName = c.codec;
    bool hfr = !c.hfr;
    EXPECT_EQ(meta.IsHighFrameRate(&hfr), rc::OK);
    // A narrow stream cannot print wide text, so a failure shows the pointer instead.
    EXPECT_EQ(hfr, c.hfr) << static_cast<const void*>(c.codec);
  }
  CNrtMeta meta;
  EXPECT_EQ(meta.IsHighFrameRate(nullptr), rc::INVALID_ARG);
}

TEST(NrtMeta, StoredBlocksComeBackOnce) {
  CNrtMeta meta;
  CLIP_INFO first;
  first.description = L"first";
  first.acquisitionGroups[L"G"][L"I"] = L"V";
  CLIP_INFO second;
  second.description = L"second";
  CNrtMetaTestAccess::Stored(meta)[0] = first;
  CNrtMetaTestAccess::Stored(meta)[1] = second;

  CLIP_INFO out;
  EXPECT_EQ(meta.LoadNrtData(0, nullptr), rc::INVALID_ARG);
  ASSERT_EQ(meta.LoadNrtData(0, &out), rc::OK);
  EXPECT_EQ(out.description, L"first");
  EXPECT_EQ(out.acquisitionGroups.at(L"G").at(L"I"), L"V");
  // The first load took record 0 out of the map, so a repeat finds nothing and only record 1
  // remains.
  EXPECT_EQ(meta.LoadNrtData(0, &out), rc::FAIL);
  EXPECT_EQ(CNrtMetaTestAccess::Stored(meta).size(), 1u);
  EXPECT_EQ(meta.LoadNrtData(7, &out), rc::FAIL);
}

TEST(NrtMeta, ModifiedWhileEditsAreQueued) {
  CNrtMeta meta;
  CNrtMetaTestAccess::Edits(meta).push_back(corvel::NRT_EDIT{L"Scene", boost::any(std::wstring(L"12"))});
  bool modified = false;
  EXPECT_EQ(meta.IsModified(&modified), rc::OK);
  EXPECT_TRUE(modified);
  meta.ClearModified();
  // FAIL together with false is the normal answer for a model without queued edits, as in a new
  // one.
  EXPECT_EQ(meta.IsModified(&modified), rc::FAIL);
  EXPECT_FALSE(modified);
  meta.ClearModified();  // empty queue: nothing to do
  EXPECT_EQ(meta.IsModified(nullptr), rc::INVALID_ARG);
}

TEST(NrtMeta, AudioCodecTypes) {
  struct Case {
    const wchar_t* text;
    const wchar_t* type;
    bool logged;
  };
  // Only the first two texts pass silently. Others are logged and fall back to LPCM with 24 bits,
  // so "LPCM16" gives 24 and not 16, and the match depends on letter case.
  const Case cases[] = {
      {L"LPCM24", L"LPCM", false},
      {L"NonLPCM24", L"Non LPCM", false},
      {L"LPCM16", L"LPCM", true},
      {L"lpcm24", L"LPCM", true},
  };
  for (const Case& c : cases) {
    std::wstring type;
    std::uint8_t bits = 0;
    const auto lines = LogLines([&] { CNrtMeta::ParseAudioCodecType(c.text, &type, &bits); });
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(lines.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(lines[0], "[0] [ERROR] <CNrtMeta::ParseAudioCodecType> <irregular audio codec type>");
    }
  }
}
