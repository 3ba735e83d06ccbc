// New sidecars from MXF files (CNrtMeta::Write): the generated document is
// well formed (xmllint), stamped and read back by the sidecar reader to the
// values the import gives; embedded documents are taken as they are; a
// failed generation leaves nothing behind. CNrtMeta::InheritFromXML copies a
// record's items into an existing sidecar.
#include "NrtImportFixtures.h"
#include "NrtLogText.h"
#include "NrtMetaTest.h"

#include <fendrel/ResultCodes.h>
#include "TestSupport.h"
#include "Tools.h"
#include "nrt/XMLParser.h"
#include "mxf/MxfMeta.h"

#include <platform/os/Text.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace nrt_fixture;
using corvel::CLIP_INFO;
using nrt_test::LogLines;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {


// File names only. A set is used because directory iteration has no defined order, and comparing
// the whole set also exposes leftover temporary files.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Turns wide text into UTF-8 so that failure messages are readable.
std::string Narrow(const std::wstring& w) { return platform::os::WideToUtf8(w); }

// Each test gets its own folder, one open clip and a fixed time zone. The fixture owns the reader,
// so the reference from Open stays valid for the rest of the test unless Open is called again.
// With the zone at UTC0, written stamps end in "Z" on whatever machine runs the tests.
class NewSidecar : public ::testing::Test {
 protected:
  // Writes the clip and opens it with the format reader.
  CMxfMeta& Open(const Clip& clip, const std::string& name = "A001C002.mxf") {
    mxfPath_ = dir_ / name;
    WriteClip(mxfPath_, clip);
    // Destroys the reader of an earlier Open, so a reference returned by that call must not be
    // used afterwards.
    mxf_ = std::make_unique<CMxfMeta>();
    mxf_->ReadMeta(Wide(mxfPath_), 0);
    return *mxf_;
  }
  // Only the path; the file exists once a test or a successful Write has created it.
  fs::path Sidecar() const { return dir_ / "A001C002M01.xml"; }

  TempDir dir_;
  fs::path mxfPath_;
  std::unique_ptr<CMxfMeta> mxf_;
  testsupport::ScopedTimeZone zone_{"UTC0"};
};

// Items of both blocks' groups: (group, item) -> (block 0 text, block 1 text).
using ItemKey = std::pair<std::wstring, std::wstring>;

// Import a full clip into block 0, write its sidecar, read the sidecar into
// block 1 and compare the two blocks item by item.
TEST_F(NewSidecar, GeneratedSidecarReadsBackToTheImportedValues) {
  CMxfMeta& mxf = Open(FullClip());
  CImportProbe model;
  // One model serves both reads: the clip goes into block 0 and the sidecar into block 1, so the
  // second read must leave the first block alone.
  ASSERT_TRUE(model.Read(corvel::METADATATYPE_MXF, Wide(mxfPath_), &mxf));
  ASSERT_TRUE(model.Write(Wide(Sidecar()), &mxf, false));
  // The tool is optional. Without it only this check is skipped, and the read below still proves
  // that the document parses.
  if (testsupport::HaveTool("xmllint")) {
    EXPECT_EQ(testsupport::XmllintErrors(Sidecar()), "");
  }
  ASSERT_TRUE(model.Read(corvel::METADATATYPE_NRT_XML, Wide(Sidecar()), nullptr));
  const CLIP_INFO& clip = model.m_clipInfo[0];
  const CLIP_INFO& side = model.m_clipInfo[1];
  ASSERT_TRUE(side.bValid);

  // Generic fields.
  EXPECT_EQ(side.targetMaterialUmidRef, clip.targetMaterialUmidRef);
  EXPECT_EQ(side.duration.GetFrame(), clip.duration.GetFrame());
  // A frame count means a time only together with its frame mode, so both have to survive.
  EXPECT_EQ(side.duration.GetFrameMode(), clip.duration.GetFrameMode());
  EXPECT_EQ(side.tcFps, clip.tcFps);
  EXPECT_EQ(side.halfStep, clip.halfStep);
  EXPECT_EQ(side.ltcStart.GetFrame(), clip.ltcStart.GetFrame());
  EXPECT_EQ(side.ltcEnd.GetFrame(), clip.ltcEnd.GetFrame());
  // Dates are compared in their text form, which also makes a mismatch readable.
  EXPECT_EQ(CNrtMeta::GetDateTime(side.creationDate), CNrtMeta::GetDateTime(clip.creationDate));
  EXPECT_EQ(side.lastUpdateNodePresent, clip.lastUpdateNodePresent);
  EXPECT_EQ(CNrtMeta::GetDateTime(side.lastUpdateNode), CNrtMeta::GetDateTime(clip.lastUpdateNode));
  EXPECT_EQ(side.formatFps, clip.formatFps);
  EXPECT_EQ(side.captureFps, clip.captureFps);
  EXPECT_EQ(side.pixel, clip.pixel);
  EXPECT_EQ(side.numOfVerticalLine, clip.numOfVerticalLine);
  EXPECT_EQ(side.aspectRatio, clip.aspectRatio);
  EXPECT_EQ(side.numOfChannel, clip.numOfChannel);
  // Must stop the test on a mismatch, because the loop indexes both lists by the size of the
  // first.
  ASSERT_EQ(side.audioChannels.size(), clip.audioChannels.size());
  for (std::size_t i = 0; i < clip.audioChannels.size(); ++i) {
    EXPECT_EQ(side.audioChannels[i].audioCodec, clip.audioChannels[i].audioCodec);
    EXPECT_EQ(side.audioChannels[i].bitDepth, clip.audioChannels[i].bitDepth);
    EXPECT_EQ(side.audioChannels[i].trackDst, clip.audioChannels[i].trackDst);
    EXPECT_EQ(side.audioChannels[i].samplingRate, clip.audioChannels[i].samplingRate);
    // By design: the kit writes port "DIRECT", the import says "MXF".
    EXPECT_EQ(side.audioChannels[i].port, L"DIRECT");
  }
  ASSERT_TRUE(side.ascCdlPresent);
  // One element of each triple is sampled, each at a different index. The comparison is exact, so
  // the text form in the sidecar must not lose precision for these values.
  EXPECT_EQ(side.ascCdl.slope[0], clip.ascCdl.slope[0]);
  EXPECT_EQ(side.ascCdl.offset[2], clip.ascCdl.offset[2]);
  EXPECT_EQ(side.ascCdl.power[1], clip.ascCdl.power[1]);
  EXPECT_EQ(side.ascCdl.saturation, clip.ascCdl.saturation);

  // Acquisition items.
  std::map<ItemKey, std::pair<std::wstring, std::wstring>> differ;
  // Each item ends up in one of four ways: equal, different, only in block 0 or only in block 1.
  // Equal items are recorded nowhere, so the three containers together account for everything that
  // does not agree.
  std::set<ItemKey> onlyClip, onlySidecar;
  for (const auto& [group, items] : clip.acquisitionGroups) {
    const auto other = side.acquisitionGroups.find(group);
    for (const auto& [name, value] : items) {
      // The end() test has to come first, since it keeps the lookup from going through an invalid
      // iterator when the sidecar lacks the whole group.
      if (other == side.acquisitionGroups.end() || other->second.count(name) == 0) {
        onlyClip.insert({group, name});
      } else if (other->second.at(name) != value) {
        differ[{group, name}] = {value, other->second.at(name)};
      }
    }
  }
  // The second pass looks only for items that block 0 lacks; differing values were already found
  // in the first.
  for (const auto& [group, items] : side.acquisitionGroups) {
    const auto other = clip.acquisitionGroups.find(group);
    for (const auto& [name, value] : items)
      if (other == clip.acquisitionGroups.end() || other->second.count(name) == 0) onlySidecar.insert({group, name});
  }
  // Text forms that differ by design: the writer's codecs and the import's
  // value texts are two families (dotted or unit forms against plain ones,
  // two AutoExposureMode and GammaForCDL tables).
  const std::map<ItemKey, std::pair<std::wstring, std::wstring>> expectedDiffer = {
      {{L"CameraPostureMetadataSet", L"CameraRollAngle"}, {L"0.34292", L"0.342917deg"}},
      {{L"CameraPostureMetadataSet", L"CameraTiltAngle"}, {L"-1.50000", L"-1.5deg"}},
      {{L"CameraUnitMetadataSet", L"AutoExposureMode"}, {L"GainPriorityAutoExposureMode", L"GainPriorityExposureMode"}},
      {{L"CameraUnitMetadataSet", L"CameraKneePoint"}, {L"95.0%", L"95%"}},
      {{L"CameraUnitMetadataSet", L"CameraKneeSlope"}, {L"1/2", L"1:2"}},
      {{L"CameraUnitMetadataSet", L"ColorForCDL"}, {L"rec709", L"Rec709"}},
      {{L"CameraUnitMetadataSet", L"GammaForCDL"}, {L"q-log3", L"t-log3"}},
      {{L"CameraUnitMetadataSet", L"ShutterSpeedTime"}, {L"1/48", L"20.83ms"}},
      {{L"LensUnitMetadataSet", L"FocusPositionFromFrontLensVertex"}, {L"2.4", L"2.400m"}},
      {{L"TavrinK90CameraMetadataSet", L"CameraProcessDiscriminationCode"}, {L"0021", L"0021h"}},
  };
  // The pairs hold the import's text first and the sidecar's second, for example 1/48 s against
  // 20.83ms. The whole map is compared, so an item that starts to agree fails the test just as a
  // new difference does, and the table must then be updated.
  EXPECT_EQ(differ, expectedDiffer);
  // Items one side alone has: the import's fallback to the picture
  // descriptor's gamma and its Cooke lens group (the writer has no registry
  // for the lens attribute set); the writer's capture frame rate item.
  std::set<ItemKey> expectedOnlyClip = {{L"CameraUnitMetadataSet", L"CaptureGammaEquation"}};
  // The lens names are taken from the block itself, so this expectation follows the fixture clip.
  // If the clip had no such group, at() would throw and fail the test.
  for (const auto& [name, value] : clip.acquisitionGroups.at(L"CookeProtocolLensMetadataSet"))
    expectedOnlyClip.insert({L"CookeProtocolLensMetadataSet", name});
  EXPECT_EQ(onlyClip, expectedOnlyClip);
  EXPECT_EQ(onlySidecar, (std::set<ItemKey>{{L"CameraUnitMetadataSet", L"CaptureFrameRate"}}));
  // Everything else agrees, the normalised names and values included
  // (ShutterSpeed_Angle, ImageSensorEffectiveWidth, "6.00db", "2.500m",
  // "50.00mm", "HorizontalFlip").
  EXPECT_EQ(side.acquisitionGroups.at(L"CameraUnitMetadataSet").at(L"ShutterSpeedAngle"), L"18000");
  EXPECT_EQ(side.acquisitionGroups.at(L"TavrinK90CameraMetadataSet").at(L"ImageOrientation"), L"horizontal");
}

TEST_F(NewSidecar, EmbeddedDocumentsComeFirst) {
  // The document carries two different dates: the lastUpdate attribute of the root, which each
  // write replaces, and the LastUpdate element, which changes only on request. The duration of 7
  // identifies this copy.
  const std::string embedded =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta xmlns=\"urn:schemas-tervalo:nonRealTimeMeta\" "
      "lastUpdate=\"2000-01-01T00:00:00Z\"><Duration value=\"7\"/><LastUpdate value=\"2020-06-01T12:00:00+09:00\"/>"
      "<Description>from the file</Description></NonRealTimeMeta>";
  Clip clip = K90Clip();
  clip.metadata->setNRTDescriptiveMetadata(embedded);
  CMxfMeta& mxf = Open(clip);
  ASSERT_EQ(mxf.m_nrtXml, embedded);
  CImportProbe model;

  struct Case {
    const char* what;
    std::string readerText;  // the XML event's text the reader kept
    bool updateLastUpdate;
    const char* duration;
    const char* lastUpdate;
  };
  // Swaps the nine characters value="7" for value="9". The two documents then differ only in their
  // duration, which shows the source Write has used.
  const std::string other = std::string(embedded).replace(embedded.find("value=\"7\""), 9, "value=\"9\"");
  // In the first case the reader's text (9) wins over the descriptive metadata (7). The other two
  // leave that text empty, so the metadata is used. In the last, 12:00 at +09:00 becomes 03:00
  // UTC, the same instant in the local zone.
  const std::vector<Case> cases = {
      {"embedded text", other, false, "9", "2020-06-01T12:00:00+09:00"},
      {"descriptive metadata of the view", "", false, "7", "2020-06-01T12:00:00+09:00"},
      {"LastUpdate brought up to date", "", true, "7", "2020-06-01T03:00:00Z"},
  };
  for (const Case& c : cases) {
    mxf.m_nrtXml = c.readerText;
    ASSERT_TRUE(model.Write(Wide(Sidecar()), &mxf, c.updateLastUpdate)) << c.what;
    corvel::CXMLParser parser;
    ASSERT_TRUE(parser.Read(Wide(Sidecar()).c_str())) << c.what;
    // Returns "<missing>" unless the tag occurs exactly once, so a duplicated element fails the
    // comparison too.
    auto attr = [&parser](const char16_t* tag, const char16_t* name) {
      auto* list = parser.GetDocument()->getElementsByTagName(reinterpret_cast<const XMLCh*>(tag));
      if (list->getLength() != 1) return std::wstring(L"<missing>");
      return corvel::XmlToWide(static_cast<xercesc::DOMElement*>(list->item(0))->getAttribute(
          reinterpret_cast<const XMLCh*>(name)));
    };
    EXPECT_EQ(Narrow(attr(u"Duration", u"value")), c.duration) << c.what;
    EXPECT_EQ(Narrow(attr(u"LastUpdate", u"value")), c.lastUpdate) << c.what;
    // The root is stamped with the time of the write (UTC here: "Z").
    const std::wstring stamp = attr(u"NonRealTimeMeta", u"lastUpdate");
    corvel::CTime stamped;
    ASSERT_TRUE(CNrtMeta::ConvTimeFrmStr2CTime(stamp, &stamped)) << Narrow(stamp);
    EXPECT_EQ(stamp.back(), L'Z');
    // The exact time of the write is unknown here, so a lower bound on the year has to do. It also
    // rules out the embedded stamp from 2000.
    EXPECT_GE(stamped.GetYear(), 2024) << Narrow(stamp);
    EXPECT_NE(Narrow(stamp), "2000-01-01T00:00:00Z");
    // The DOM writer's layout, not the text as embedded.
    const std::string text = ReadFile(Sidecar());
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Description>from the file</Description>"), std::string::npos);
  }
  // All three writes went to the same path, and none may leave a temporary file beside it.
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"A001C002.mxf", "A001C002M01.xml"}));
}

TEST_F(NewSidecar, AudioChannelEntries) {
  // Both sides of the limit: 64 channels are the most that get entries, and 65 is the first count
  // refused.
  for (const std::uint32_t channels : {64u, 65u}) {
    Clip clip = K90Clip();
    clip.frames = 1;
    clip.metadata->setChannelCount(channels);
    CMxfMeta& mxf = Open(clip);
    CImportProbe model;
    bool ok = false;
    const auto log = LogLines([&] { ok = model.Write(Wide(Sidecar()), &mxf, false); });
    ASSERT_TRUE(ok) << channels;
    const std::string text = ReadFile(Sidecar());
    std::size_t ports = 0;
    // Counts the start tags; searching from at + 1 steps past the match just found.
    for (std::size_t at = text.find("<AudioRecPort"); at != std::string::npos; at = text.find("<AudioRecPort", at + 1))
      ++ports;
    if (channels == 64) {
      EXPECT_EQ(ports, 64u);
      // With 64 entries in total, a last channel of CH64 means the numbering starts at 1, not 0.
      EXPECT_NE(text.find("trackDst=\"CH64\""), std::string::npos);
      EXPECT_TRUE(log.empty()) << log.front();
    } else {
      // A count above the limit is not cut down to 64. The write still succeeds, but the sidecar
      // declares no channels and the refused number goes to the log.
      EXPECT_EQ(ports, 0u);
      EXPECT_NE(text.find("<AudioFormat numOfChannel=\"0\"/>"), std::string::npos) << text;
      EXPECT_EQ(log, std::vector<std::string>{E("<CNrtMeta::Write> <num of channel(65) is not correct>")});
    }
    if (testsupport::HaveTool("xmllint")) {
      EXPECT_EQ(testsupport::XmllintErrors(Sidecar()), "");
    }
  }
}

// Camera texts with invalid UTF-8 or characters XML cannot carry: the new
// sidecar stays readable; the controls are dropped, U+007F is a reference.
TEST_F(NewSidecar, HostileItemTextsStillReadBack) {
  Clip clip = K90Clip();
  clip.frames = 1;
  auto camera = CameraUnitMetadata::create();
  // Ten bytes: "K90", two control characters, " cam" and U+007F. The space also ends the \x1F
  // escape, which would otherwise swallow any hex digits that follow it.
  camera->setCameraAttributes(std::string("K90\x01\x1F cam\x7F", 10));
  camera->setWhiteBalance(4300);
  auto lens = LensUnitMetadata::create();
  // The bytes FF and FE never occur in valid UTF-8.
  lens->setLensAttributes("bad \xFF\xFE utf-8");
  // A sound item beside the broken one, as the white balance is for the camera set: one bad text
  // must not cost its neighbours.
  lens->setIrisRingPosition(7);
  clip.sets = {camera, lens};
  CMxfMeta& mxf = Open(clip);
  CImportProbe model;
  ASSERT_TRUE(model.Write(Wide(Sidecar()), &mxf, false));
  if (testsupport::HaveTool("xmllint")) {
    EXPECT_EQ(testsupport::XmllintErrors(Sidecar()), "");
  }
  ASSERT_TRUE(model.Read(corvel::METADATATYPE_NRT_XML, Wide(Sidecar()), nullptr));
  const auto& groups = model.m_clipInfo[1].acquisitionGroups;
  // Both controls are gone, while U+007F comes back as a character because the parser resolves the
  // reference.
  EXPECT_EQ(groups.at(L"CameraUnitMetadataSet").at(L"CameraAttributes"), L"K90 cam\u007F");
  EXPECT_EQ(groups.at(L"CameraUnitMetadataSet").at(L"WhiteBalance"), L"4300");
  // The text codec of the acquisition record escapes the broken bytes itself.
  EXPECT_EQ(groups.at(L"LensUnitMetadataSet").at(L"IrisRingPosition"), L"7");
  // Only the presence of the item is checked, not the escaped form of its text.
  EXPECT_EQ(groups.at(L"LensUnitMetadataSet").count(L"LensAttributes"), 1u);
}

TEST_F(NewSidecar, FailedGenerationLeavesNothingBehind) {
  // Differs from anything the cases could produce, so a touched sidecar is noticed.
  const std::string old = "<?xml version=\"1.0\"?><NonRealTimeMeta><Duration value=\"1\"/></NonRealTimeMeta>";
  struct Case {
    const char* what;
    std::string embedded;
  };
  // The first text has no markup at all and the second never closes its root. The third has
  // matching tags but refers to an external entity, and Write must refuse that as well.
  const std::vector<Case> cases = {
      {"not XML", "this is not XML"},
      {"unclosed root", "<NonRealTimeMeta><Duration value=\"1\"/>"},
      {"external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/passwd\">]><NonRealTimeMeta>&e;</NonRealTimeMeta>"},
  };
  Clip clip = K90Clip();
  clip.frames = 1;
  CMxfMeta& mxf = Open(clip);
  // Each case runs twice: without a sidecar, where none may appear, and over an older one, which
  // must keep its content byte for byte.
  for (const bool existing : {false, true}) {
    for (const Case& c : cases) {
      // The starting state is restored for each case, so one case cannot affect the next. Removing
      // a missing file is not an error.
      if (existing) WriteFile(Sidecar(), old);
      else fs::remove(Sidecar());
      mxf.m_nrtXml = c.embedded;
      CImportProbe model;
      bool ok = true;
      // The captured lines are dropped, because the wording of these errors is not part of this
      // test.
      LogLines([&] { ok = model.Write(Wide(Sidecar()), &mxf, false); });
      EXPECT_FALSE(ok) << c.what;
      if (existing) {
        EXPECT_EQ(ReadFile(Sidecar()), old) << c.what;
        EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"A001C002.mxf", "A001C002M01.xml"})) << c.what;
      } else {
        // The listing would also show a half-written temporary file, which a check of the sidecar
        // path alone would miss.
        EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{"A001C002.mxf"}) << c.what;
      }
    }
  }
  // Once the file is sound again the sidecar can be generated.
  mxf.m_nrtXml.clear();
  // The reader has just been through six failed writes, three cases in two rounds, and must still
  // be usable.
  CImportProbe model;
  EXPECT_TRUE(model.Write(Wide(Sidecar()), &mxf, false));
}

TEST_F(NewSidecar, ArgumentsAndUnwritableFolder) {
  Clip clip = K90Clip();
  clip.frames = 1;
  CMxfMeta& mxf = Open(clip);
  CImportProbe model;
  // One message covers three refusals: an empty path, a null reader and a reader that has no
  // metadata.
  const std::string nullLine = E("<CNrtMeta::Write> <pPath || pMxfMeta || pMxfMeta->m_metadata == NULL>");
  bool ok = true;
  EXPECT_EQ(LogLines([&] { ok = model.Write(L"", &mxf, false); }), std::vector<std::string>{nullLine});
  EXPECT_FALSE(ok);
  EXPECT_EQ(LogLines([&] { ok = model.Write(Wide(Sidecar()), nullptr, false); }), std::vector<std::string>{nullLine});
  EXPECT_FALSE(ok);
  // Never given a file, so the pointer to it is valid but its metadata is null.
  CMxfMeta empty;
  EXPECT_EQ(LogLines([&] { ok = model.Write(Wide(Sidecar()), &empty, false); }), std::vector<std::string>{nullLine});
  EXPECT_FALSE(ok);
  // The parent folders do not exist and Write must not create them. The arguments are valid, so
  // this failure has its own message.
  EXPECT_EQ(LogLines([&] { ok = model.Write(Wide(dir_ / "no" / "such" / "x.xml"), &mxf, false); }),
            std::vector<std::string>{E("<CNrtMeta::Write> <cannot open xml file>")});
  EXPECT_FALSE(ok);
}

TEST_F(NewSidecar, ImageOrientationOfBlockZero) {
  Clip clip = K90Clip();
  clip.frames = 1;
  CMxfMeta& mxf = Open(clip);
  struct Case {
    const char* what;
    bool valid;
    corvel::ACQUISITION_GROUPS groups;
    bool flip;
  };
  // The flip is written only if block 0 is valid and holds the item in the K90 group. Each of the
  // last two cases breaks one of these conditions.
  const std::vector<Case> cases = {
      {"valid block with the item", true, {{L"TavrinK90CameraMetadataSet", {{L"ImageOrientation", L"HorizontalFlip"}}}}, true},
      {"item in another group", true, {{L"CameraUnitMetadataSet", {{L"ImageOrientation", L"HorizontalFlip"}}}}, false},
      {"block not valid", false, {{L"TavrinK90CameraMetadataSet", {{L"ImageOrientation", L"HorizontalFlip"}}}}, false},
  };
  for (const Case& c : cases) {
    // A new model for each case keeps the groups of the previous one out. The clip stays the same,
    // so only block 0 can change the result.
    CImportProbe model;
    model.m_clipInfo[0].bValid = c.valid;
    model.m_clipInfo[0].acquisitionGroups = c.groups;
    ASSERT_TRUE(model.Write(Wide(Sidecar()), &mxf, false)) << c.what;
    // Compares presence with the expected flag, so an unwanted flip fails as well as a missing
    // one.
    EXPECT_EQ(ReadFile(Sidecar()).find("flip=\"horizontal\"") != std::string::npos, c.flip) << c.what;
  }
}

}  // namespace
