// Reading NonRealTimeMeta sidecars into block 1: one full document, one small
// variant per element with the exact log lines each produces, the documents
// that fail the read, the frame-mode pass and the time-code values.
#include "NrtMetaTest.h"
#include "NrtLogText.h"

#include <fendrel/ResultCodes.h>
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using corvel::CLIP_INFO;
using corvel::CTimecode;
using nrt_test::LogLines;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string I0(const std::string& text) { return "[0] [INFO_] " + text; }     // CRV_LOG severity 3
// The entry with status "increment" in the full document leads to this line, so it appears in the
// expected logs of most variants. Its place among the other lines also marks when the change table
// was read.
const std::string kIncrement = I2("<CNrtMeta::LoadLtcChangeTable> <not supported status name exists>");

// A sidecar as an ordered list of root children that a variant can replace,
// remove or add to.
class Doc {
 public:
  // Replaces the first part with this key where it stands, so a variant does not change the order
  // of the elements. A new key goes to the end. Order matters because the reader works through the
  // root children in turn.
  Doc& Set(const std::string& key, const std::string& xml) {
    for (auto& part : m_parts) {
      if (part.first == key) {
        part.second = xml;
        return *this;
      }
    }
    m_parts.emplace_back(key, xml);
    return *this;
  }
  // Leaves an empty entry in the list, which Text skips. A later Set with the same key would put
  // the element back in its old place, so moving one takes Remove followed by InsertBefore.
  Doc& Remove(const std::string& key) { return Set(key, ""); }
  // The new part is stored under the key "inserted". Returning straight after the insertion
  // matters, since inserting into the vector invalidates the iterator. If the key is not found,
  // the part goes through Set, at the end or in place of an earlier "inserted" one.
  Doc& InsertBefore(const std::string& key, const std::string& xml) {
    for (auto it = m_parts.begin(); it != m_parts.end(); ++it) {
      if (it->first == key) {
        m_parts.insert(it, {"inserted", xml});
        return *this;
      }
    }
    return Set("inserted", xml);
  }
  // Changes the opening tag alone. Text still closes with NonRealTimeMeta, so the new tag has to
  // open an element of that exact name or the document is not well formed.
  Doc& Root(const std::string& open) {
    m_root = open;
    return *this;
  }
  // Writes the declaration, the opening tag, the non-empty parts in list order and the closing
  // tag. Nothing is escaped or checked, which lets a variant put in any markup.
  std::string Text() const {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + m_root + "\n";
    for (const auto& part : m_parts) {
      if (!part.second.empty()) text += "  " + part.second + "\n";
    }
    return text + "</NonRealTimeMeta>\n";
  }

 private:
  // The cdl prefix is declared here because the colour correction elements use it. A variant that
  // replaces the root has to declare it again while it keeps that part.
  std::string m_root =
      R"(<NonRealTimeMeta xmlns="urn:schemas-tervalo:nonRealTimeMeta" xmlns:cdl="urn:ASC:CDL:v1.01" lastUpdate="2019-01-24T01:02:03Z">)";
  // A list of pairs and not a map, because the order of the elements is part of what is tested.
  std::vector<std::pair<std::string, std::string>> m_parts;
};

// Many values are written in a form that the reader rewrites, and two item names change as well:
// ShutterSpeed_Angle is stored as ShutterSpeedAngle, and ImageSensorEffectiveWidth as
// ImageSensorDimensionEffectiveWidth. The empty ChangeTable between the groups must be passed over
// without a log line or a group of its own.
const char* const kReadAcquisition = R"(<AcquisitionRecord>
    <Group name="CameraUnitMetadataSet">
      <Item name="ShutterSpeed_Angle" value="180deg"/>
      <Item name="CameraMasterGainAdjustment" value="3db"/>
      <Item name="CameraMasterBlackLevel" value="3%"/>
      <Item name="ElectricalExtenderMagnification" value="200"/>
      <Item name="WhiteBalance" value="5600K"/>
      <Item name="TintCorrection" value="0.05"/>
      <Item name="ISOSensitivity" value="800"/>
      <Item name="ExposureIndexOfPhotoMeter" value="1600"/>
      <Item name="ImageSensorEffectiveWidth" value="4096"/>
      <Item name="ImageOrientation" value="HorizontalFlip"/>
      <Item name="CaptureGammaEquation" value="Q-Log3/Q-Gamut3.Cine"/>
    </Group>
    <ChangeTable name="LensUnitMetadataSet"/>
    <Group name="LensUnitMetadataSet">
      <Item name="IrisFNumber" value="2.8"/>
      <Item name="FocusPositionFromImagePlane" value="3.5"/>
      <Item name="LensZoomActualFocalLength" value="24mm"/>
      <Item name="LensZoom35mmStillCameraEquivalent" value="0.035"/>
      <Item name="MacroSetting" value="ON"/>
    </Group>
    <Group name="TavrinK90CameraMetadataSet">
      <Item name="LEDWallMoireAlertLevel" value="3"/>
      <Item name="LEDWallColorTemperature" value="5600K"/>
    </Group>
  </AcquisitionRecord>)";

// MarkIn and MarkOut are offsets from the start time code, not frame numbers of their own, so
// their expected values depend on the change table in the same document.
const char* const kUserMetadata = R"(<UserDescriptiveMetadata>
    <Meta name="Circle" content="true"/>
    <Meta name="Project" content="Harbour"/>
    <Meta name="DirectorName" content="A. Director"/>
    <Meta name="DirectorOfPhotographyName" content="B. Camera"/>
    <Meta name="Production" content="Studio North"/>
    <Meta name="Scene" content="12A"/>
    <Meta name="Cut" content="4"/>
    <Meta name="Take" content="3"/>
    <Meta name="CameraIndex" content="A"/>
    <Meta name="Reel" content="R007"/>
    <Meta name="Shot" content="wide"/>
    <Meta name="MarkIn" content="20"/>
    <Meta name="MarkOut" content="200"/>
  </UserDescriptiveMetadata>)";

// The texts go in unescaped, which lets one variant pass a whole element as the saturation. An
// empty saturation drops the SatNode altogether, whereas an empty slope, offset or power leaves an
// empty element behind; the two cases are read differently.
std::string CdlXml(const std::string& slope, const std::string& offset, const std::string& power,
                   const std::string& saturation) {
  std::string sat = saturation.empty()
                        ? std::string()
                        : "<cdl:SatNode><cdl:Saturation>" + saturation + "</cdl:Saturation></cdl:SatNode>";
  return "<ExtendedContents><cdl:ColorCorrectionCollection><cdl:ColorCorrection id=\"cc1\"><cdl:SOPNode>"
         "<cdl:Slope>" + slope + "</cdl:Slope><cdl:Offset>" + offset + "</cdl:Offset><cdl:Power>" + power +
         "</cdl:Power></cdl:SOPNode>" + sat + "</cdl:ColorCorrection></cdl:ColorCorrectionCollection>"
         "</ExtendedContents>";
}

// Builds the base document that most tests edit. The change table has to stand before KeyFrame,
// because the key frame is counted from the start known at that moment. Tests take a new copy for
// each edit, and any change here must be matched in ExpectFullDocument.
Doc FullDoc() {
  Doc d;
  d.Set("TargetMaterial",
        R"(<TargetMaterial umidRef="060A2B340101010501010D43130000000D7E4F2A0A5005D5080046020117A5C6" status="original"/>)")
      .Set("Duration", R"(<Duration value="250"/>)")
      .Set("LtcChangeTable", R"(<LtcChangeTable tcFps="25" halfStep="true">
    <LtcChange frameCount="0" status="increment" value="01020304"/>
    <LtcChange frameCount="249" status="end" value="00120304"/>
  </LtcChangeTable>)")
      .Set("CreationDate", R"(<CreationDate value="2019-01-23T12:34:56+09:00"/>)")
      .Set("LastUpdate", R"(<LastUpdate value="2019-01-24T01:02:03Z"/>)")
      .Set("TypicalUbit", R"(<TypicalUbit value="0A0B0C0D"/>)")
      .Set("KeyFrame", R"(<KeyFrame frameCount="10"/>)")
      .Set("VideoFormat", R"(<VideoFormat>
    <VideoRecPort port="DIRECT"/>
    <VideoFrame videoCodec="AVC100_1920_1080_H422IP@L41" captureFps="25p" formatFps="25p" recFps="25p" clipBegin="5"/>
    <VideoLayout pixel="1920" numOfVerticalLine="1080" aspectRatio="16:9" pixelAspect="1.5:1" flip="horizontal"/>
  </VideoFormat>)")
      .Set("AudioFormat", R"(<AudioFormat numOfChannel="2">
    <AudioRecPort port="DIRECT" audioCodec="LPCM24" trackDst="CH1"/>
    <AudioRecPort port="DIRECT" audioCodec="NonLPCM24" trackDst="CH2" samplingRate="96000"/>
  </AudioFormat>)")
      .Set("Device", R"(<Device manufacturer="Tervalo" modelName="VR-20" serialNo="1001"/>)")
      .Set("Camera", R"(<Camera manufacturer="Tervalo" modelName="K90" serialNo="2002"/>)")
      .Set("Lens", R"(<Lens modelName="Prime 50"/>)")
      .Set("Description", R"(<Description>Sunset &amp; sea</Description>)")
      .Set("RecordingMode", R"(<RecordingMode type="normal" cacheRec="true"/>)")
      .Set("AcquisitionRecord", kReadAcquisition)
      .Set("UserDescriptiveMetadata", kUserMetadata)
      .Set("ExtendedContents", CdlXml("1.1 1.0 0.9", "0.01 0.0 -0.01", "1.0 1.0 1.2", "1.23456"))
      .Set("PlanningMetadataRef", R"(<PlanningMetadataRef uri="plan.xml"/>)");
  return d;
}

// 04:03:02:01 at 25 frames per second.
constexpr std::uint32_t kStartFrame = (4 * 3600 + 3 * 60 + 2) * 25 + 1;

// Holds copies, so a result stays usable after the model is destroyed or has read another file.
struct ReadResult {
  bool ok = false;
  CLIP_INFO info;
  std::vector<std::string> logs;
};

class NrtRead : public ::testing::Test {
 protected:
  // Uses one default name, so repeated calls in a loop write to the same file. Tests that want to
  // keep two documents apart pass names of their own.
  fs::path Write(const std::string& text, const std::string& name = "C0001M01.xml") {
    const fs::path p = m_dir / name;
    WriteFile(p, text);
    return p;
  }

  // Reads the file into `meta` and returns block 1 as the read left it.
  ReadResult ReadInto(CNrtMeta& meta, const fs::path& path) {
    // Block 1 is copied whatever the read returned, because the failure tests need to see what a
    // failed read leaves behind. The log is captured around the read alone, so lines from writing
    // the file or from later queries do not mix in.
    ReadResult r;
    r.logs = LogLines([&] { r.ok = meta.Read(corvel::METADATATYPE_NRT_XML, path.wstring(), nullptr); });
    r.info = CNrtMetaTestAccess::Block(meta, 1);
    return r;
  }
  // Uses a new model for each document, so nothing is carried over from an earlier read. Block 0
  // is empty too, which means there is no clip-file frame mode to fall back on.
  ReadResult ReadText(const std::string& text) {
    CNrtMeta meta;
    return ReadInto(meta, Write(text));
  }

  // The expected times are written for UTC. With the zone fixed for the length of the test, they
  // do not depend on the settings of the machine.
  testsupport::ScopedTimeZone m_zone{"UTC"};
  TempDir m_dir;
};

// Compares every part with EXPECT, so one wrong part does not hide the others. The last three
// arguments describe the zone: its side, hours and minutes, where the side is significant even for
// an offset of zero.
void ExpectTime(const corvel::CTime& t, int y, int mo, int d, int h, int mi, int s, bool east, int zh, int zm) {
  EXPECT_TRUE(t.IsValid());
  EXPECT_EQ(t.GetYear(), y);
  EXPECT_EQ(t.GetMonth(), mo);
  EXPECT_EQ(t.GetDay(), d);
  EXPECT_EQ(t.GetHour(), h);
  EXPECT_EQ(t.GetMinute(), mi);
  EXPECT_EQ(t.GetSecond(), s);
  EXPECT_EQ(t.GetTimeZoneInfo().east, east);
  EXPECT_EQ(t.GetTimeZoneInfo().hours, zh);
  EXPECT_EQ(t.GetTimeZoneInfo().minutes, zm);
}

// Checks block 1 against FullDoc. Two variants use it too, to show that their change has no effect
// at all. An ASSERT inside it ends this helper and not the calling test.
void ExpectFullDocument(const CLIP_INFO& info) {
  EXPECT_TRUE(info.bValid);
  ExpectTime(info.lastUpdate, 2019, 1, 24, 1, 2, 3, false, 0, 0);
  EXPECT_EQ(info.targetMaterialUmidRef, L"060A2B340101010501010D43130000000D7E4F2A0A5005D5080046020117A5C6");
  EXPECT_EQ(info.targetMaterialStatus, L"original");
  EXPECT_EQ(info.duration, CTimecode(250, corvel::FRAMEMODE_25));
  EXPECT_EQ(info.tcFps, 25);
  EXPECT_TRUE(info.halfStep);
  // The value 01020304 is read from the back as 04:03:02:01. That is 14582 seconds times 25 plus
  // 1, or frame 364551. The end value 00120304 is 04:03:12:00, frame 364800, which is 249 later.
  EXPECT_EQ(info.ltcStart, CTimecode(kStartFrame, corvel::FRAMEMODE_25));
  EXPECT_EQ(info.ltcEnd, CTimecode(kStartFrame + 249, corvel::FRAMEMODE_25));
  // The plain date is converted and the raw one below stays as written: 12:34:56 at nine hours
  // east becomes 03:34:56 with a zero offset.
  ExpectTime(info.creationDate, 2019, 1, 23, 3, 34, 56, false, 0, 0);
  ExpectTime(info.creationDateRaw, 2019, 1, 23, 12, 34, 56, true, 9, 0);
  EXPECT_TRUE(info.lastUpdateNodePresent);
  ExpectTime(info.lastUpdateNode, 2019, 1, 24, 1, 2, 3, false, 0, 0);
  // A time ending in Z is kept in the raw field as east with offset zero, while the converted
  // field has the east mark off. The two fields differ here although the clock time is the same.
  ExpectTime(info.lastUpdateNodeRaw, 2019, 1, 24, 1, 2, 3, true, 0, 0);
  EXPECT_TRUE(info.typicalUbitPresent);
  EXPECT_EQ(info.typicalUbit, L"0A0B0C0D");
  EXPECT_TRUE(info.keyFramePresent);
  // Counts from the start time code: 364551 plus 10 gives frame 364561.
  EXPECT_EQ(info.keyFrame, CTimecode(kStartFrame + 10, corvel::FRAMEMODE_25));

  EXPECT_TRUE(info.videoFormatPresent);
  EXPECT_EQ(info.videoRecPort, L"DIRECT");
  // One identifier fills two fields. "AVC100_1920_1080_H422IP@L41" gives this name and, from its
  // last part, the profile below. It names no camera, so the camera type stays empty.
  EXPECT_EQ(info.videoCodecName, L"Helvo Intra VBR100");
  EXPECT_EQ(info.videoCodecProfile, L"H422IP@L41");
  EXPECT_EQ(info.cameraType, L"");
  EXPECT_EQ(info.formatFps, L"25p");
  EXPECT_EQ(info.captureFps, L"25p");
  EXPECT_EQ(info.recFps, L"25p");
  EXPECT_EQ(info.clipBegin, 5u);
  EXPECT_EQ(info.pixel, 1920);
  EXPECT_EQ(info.numOfVerticalLine, 1080);
  EXPECT_EQ(info.aspectRatio, L"16:9");
  EXPECT_EQ(info.pixelAspect, corvel::PIXEL_ASPECT_1_5_1);
  EXPECT_EQ(info.flip, corvel::FLIP_TYPE_HORIZONTAL);

  EXPECT_TRUE(info.audioFormatPresent);
  EXPECT_EQ(info.numOfChannel, 2);
  ASSERT_EQ(info.audioChannels.size(), 2u);
  EXPECT_EQ(info.audioChannels[0].port, L"DIRECT");
  // "LPCM24" is split into the codec name and a depth of 24 bits, and "NonLPCM24" becomes "Non
  // LPCM".
  EXPECT_EQ(info.audioChannels[0].audioCodec, L"LPCM");
  EXPECT_EQ(info.audioChannels[0].trackDst, L"CH1");
  EXPECT_EQ(info.audioChannels[0].bitDepth, 24);
  // The first port gives no samplingRate, so 48000 is the default. The second port overrides it
  // with 96000.
  EXPECT_EQ(info.audioChannels[0].samplingRate, 48000u);
  EXPECT_EQ(info.audioChannels[1].audioCodec, L"Non LPCM");
  EXPECT_EQ(info.audioChannels[1].samplingRate, 96000u);
  // The document has no channel status, so the bytes must be zero and not left from elsewhere.
  for (std::uint8_t b : info.audioChannels[1].channelStatus) EXPECT_EQ(b, 0);

  EXPECT_TRUE(info.devicePresent);
  EXPECT_EQ(info.deviceManufacturer, L"Tervalo");
  EXPECT_EQ(info.deviceModelName, L"VR-20");
  EXPECT_EQ(info.deviceSerialNo, L"1001");
  EXPECT_TRUE(info.cameraPresent);
  EXPECT_EQ(info.cameraModelName, L"K90");
  EXPECT_EQ(info.cameraSerialNo, L"2002");
  EXPECT_TRUE(info.descriptionPresent);
  EXPECT_EQ(info.description, L"Sunset & sea");
  EXPECT_TRUE(info.recordingModePresent);
  EXPECT_TRUE(info.cacheRec);
  EXPECT_EQ(info.recordingModeType, L"normal");

  EXPECT_TRUE(info.acquisitionRecordPresent);
  // The maps are compared whole, so an extra group or item fails as well as a missing one. Worked
  // values: 180deg times 60 is 10800, a tint of 0.05 times 100000 is 5000, and 0.035 metres is
  // 35mm. The alert level 3 turns into "Middle". WhiteBalance loses its K, while
  // LEDWallColorTemperature keeps it.
  const corvel::ACQUISITION_GROUPS expected = {
      {L"CameraUnitMetadataSet",
       {{L"ShutterSpeedAngle", L"10800"},
        {L"CameraMasterGainAdjustment", L"3.00dB"},
        {L"CameraMasterBlackLevel", L"3.0%"},
        {L"ElectricalExtenderMagnification", L"200%"},
        {L"WhiteBalance", L"5600"},
        {L"TintCorrection", L"5000"},
        {L"ISOSensitivity", L"800"},
        {L"ExposureIndexOfPhotoMeter", L"1600"},
        {L"ImageSensorDimensionEffectiveWidth", L"4096"},
        {L"ImageOrientation", L"horizontal"},
        {L"CaptureGammaEquation", L"Q-Log3/Q-Gamut3.Cine"}}},
      {L"LensUnitMetadataSet",
       {{L"IrisFNumber", L"2.8"},
        {L"FocusPositionFromImagePlane", L"3.5m"},
        {L"LensZoomActualFocalLength", L"24mm"},
        {L"LensZoom35mmStillCameraEquivalent", L"35mm"},
        {L"MacroSetting", L"ON"}}},
      {L"TavrinK90CameraMetadataSet",
       {{L"LEDWallMoireAlertLevel", L"Middle"}, {L"LEDWallColorTemperature", L"5600K"}}},
  };
  EXPECT_EQ(info.acquisitionGroups, expected);

  EXPECT_TRUE(info.userDescriptiveMetadataPresent);
  EXPECT_EQ(info.circle, L"true");
  EXPECT_EQ(info.project, L"Harbour");
  EXPECT_EQ(info.directorName, L"A. Director");
  EXPECT_EQ(info.directorOfPhotographyName, L"B. Camera");
  EXPECT_EQ(info.production, L"Studio North");
  EXPECT_EQ(info.scene, L"12A");
  EXPECT_EQ(info.cut, L"4");
  EXPECT_EQ(info.take, L"3");
  EXPECT_EQ(info.cameraIndex, L"A");
  EXPECT_EQ(info.reel, L"R007");
  EXPECT_EQ(info.shot, L"wide");
  // Both marks are offsets from the start: 364551 plus 20 is 364571, and plus 200 is 364751.
  EXPECT_EQ(info.markIn, CTimecode(kStartFrame + 20, corvel::FRAMEMODE_25));
  EXPECT_EQ(info.markOut, CTimecode(kStartFrame + 200, corvel::FRAMEMODE_25));

  EXPECT_TRUE(info.ascCdlPresent);
  EXPECT_FLOAT_EQ(info.ascCdl.slope[0], 1.1f);
  EXPECT_FLOAT_EQ(info.ascCdl.slope[2], 0.9f);
  EXPECT_FLOAT_EQ(info.ascCdl.offset[0], 0.01f);
  EXPECT_FLOAT_EQ(info.ascCdl.offset[2], -0.01f);
  EXPECT_FLOAT_EQ(info.ascCdl.power[2], 1.2f);
  // The document says 1.23456, so the saturation is rounded to three decimals on the way in.
  EXPECT_FLOAT_EQ(info.ascCdl.saturation, 1.235f);
}

}  // namespace

TEST_F(NrtRead, FullDocumentFillsEveryField) {
  const ReadResult r = ReadText(FullDoc().Text());
  EXPECT_TRUE(r.ok);
  // The full list is compared, so this also shows that Lens and PlanningMetadataRef pass without a
  // log line.
  EXPECT_EQ(r.logs, std::vector<std::string>{kIncrement});
  ExpectFullDocument(r.info);
}

// One small change per element: the read stays true, the element's effect
// (stop, go on or skip) shows in its fields and flags, and the log holds
// exactly the lines listed.
TEST_F(NrtRead, ElementVariants) {
  // The edit changes a new full document, and the check sees block 1 after the read. The log list
  // is compared for equality, order included, so a variant must name every line its document
  // causes.
  struct Variant {
    const char* name;
    std::function<void(Doc&)> edit;
    std::vector<std::string> logs;
    std::function<void(const CLIP_INFO&)> check;
  };
  // The log order shows the order of work. LoadFrameMode runs before the elements are read, so its
  // lines come first although VideoFormat stands later in the document. The rest follows document
  // order, which puts errors from TargetMaterial and Duration before kIncrement and those from
  // later elements after it.
  const std::vector<Variant> variants = {
      {"root without lastUpdate",
       [](Doc& d) { d.Root(R"(<NonRealTimeMeta xmlns:cdl="urn:ASC:CDL:v1.01">)"); },
       {E("<CNrtMeta::LoadRootAttr> <lastUpdate attr not exists>"), kIncrement},
       [](const CLIP_INFO& i) {
         // The missing attribute costs this one field; the read goes on to the elements below the
         // root.
         EXPECT_FALSE(i.lastUpdate.IsValid());
         EXPECT_TRUE(i.videoFormatPresent);
       }},
      {"root in another namespace",
       [](Doc& d) {
         // The root is recognised although its default namespace is a foreign one.
         // DocumentsThatFailTheRead shows the other side: a root with a prefix is refused even in
         // the usual namespace.
         d.Root(R"(<NonRealTimeMeta xmlns="urn:example:other" xmlns:cdl="urn:ASC:CDL:v1.01" lastUpdate="2019-01-24T01:02:03Z">)");
       },
       {kIncrement},
       [](const CLIP_INFO& i) { ExpectFullDocument(i); }},
      {"TargetMaterial without umidRef",
       [](Doc& d) { d.Set("TargetMaterial", R"(<TargetMaterial status="copy"/>)"); },
       {E("<CNrtMeta::LoadTargetMaterial> <umidref attr not exists>"), kIncrement},
       [](const CLIP_INFO& i) {
         EXPECT_TRUE(i.targetMaterialUmidRef.empty());
         // The status is read even though the reference before it is missing, so this error does
         // not end the element.
         EXPECT_EQ(i.targetMaterialStatus, L"copy");
       }},
      {"Duration without value",
       [](Doc& d) { d.Set("Duration", "<Duration/>"); },
       {E("<CNrtMeta::LoadDuration> <value attr not exists>"), kIncrement},
       [](const CLIP_INFO& i) { EXPECT_EQ(i.duration, CTimecode(0, corvel::FRAMEMODE_25)); }},
      {"Duration not a number",
       [](Doc& d) { d.Set("Duration", R"(<Duration value="25 0"/>)"); },
       {E("<CNrtMeta::LoadDuration> <exception>"), kIncrement},
       [](const CLIP_INFO& i) { EXPECT_EQ(i.duration.GetFrame(), 0u); }},
      {"LtcChangeTable without tcFps goes on",
       [](Doc& d) {
         d.Set("LtcChangeTable",
               R"(<LtcChangeTable><LtcChange frameCount="0" status="increment" value="01020304"/></LtcChangeTable>)");
       },
       {E("<CNrtMeta::LoadLtcChangeTable> <tcFps attr not exists>"), kIncrement},
       [](const CLIP_INFO& i) {
         EXPECT_EQ(i.tcFps, 0);
         EXPECT_FALSE(i.halfStep);
         // The missing tcFps does not disturb the start, because the 25 frames per second come
         // from formatFps and not from this attribute.
         EXPECT_EQ(i.ltcStart, CTimecode(kStartFrame, corvel::FRAMEMODE_25));
       }},
      {"only an end entry: start equals end",
       [](Doc& d) {
         d.Set("LtcChangeTable",
               R"(<LtcChangeTable tcFps="25" halfStep="True"><LtcChange frameCount="249" status="end" value="00120304"/></LtcChangeTable>)");
       },
       {},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.halfStep);  // only "true" is true
         EXPECT_EQ(i.ltcEnd, CTimecode(kStartFrame + 249, corvel::FRAMEMODE_25));
         // With no entry at frame 0, the start is copied from the end, here frame 364800, and not
         // worked back by the 249 frames of frameCount.
         EXPECT_EQ(i.ltcStart, i.ltcEnd);
       }},
      {"frameCount 00 is no start entry",
       [](Doc& d) {
         // The start entry is found by the text "0" and not by the number, so "00" does not count
         // as one. Its value is ignored, and the start falls back to the end as in the variant
         // before.
         d.Set("LtcChangeTable", R"(<LtcChangeTable tcFps="25">
    <LtcChange frameCount="00" status="increment" value="01020304"/>
    <LtcChange frameCount="249" status="end" value="00120304"/></LtcChangeTable>)");
       },
       {kIncrement},
       [](const CLIP_INFO& i) { EXPECT_EQ(i.ltcStart, CTimecode(kStartFrame + 249, corvel::FRAMEMODE_25)); }},
      {"one entry both start and end",
       [](Doc& d) {
         d.Set("LtcChangeTable",
               R"(<LtcChangeTable tcFps="25"><LtcChange frameCount="0" status="end" value="01020304"/></LtcChangeTable>)");
       },
       {},
       [](const CLIP_INFO& i) {
         // The two roles are tested separately, frameCount for the start and status for the end,
         // so a single entry can fill both and no increment line is logged.
         EXPECT_EQ(i.ltcStart, CTimecode(kStartFrame, corvel::FRAMEMODE_25));
         EXPECT_EQ(i.ltcEnd, i.ltcStart);
       }},
      {"LtcChange without status stops",
       [](Doc& d) {
         d.Set("LtcChangeTable", R"(<LtcChangeTable tcFps="25"><LtcChange frameCount="0" value="01020304"/>
    <LtcChange frameCount="249" status="end" value="00120304"/></LtcChangeTable>)");
       },
       {E("<CNrtMeta::LoadLtcChangeTable> <status attr not exists>")},
       [](const CLIP_INFO& i) {
         // The start was taken from this entry before its missing status was noticed, so it stays.
         // The end entry after it is no longer read, which leaves the end at frame 0.
         EXPECT_EQ(i.ltcStart, CTimecode(kStartFrame, corvel::FRAMEMODE_25));
         EXPECT_EQ(i.ltcEnd.GetFrame(), 0u);
       }},
      {"LtcChange without frameCount stops",
       [](Doc& d) {
         d.Set("LtcChangeTable",
               R"(<LtcChangeTable tcFps="25"><LtcChange status="end" value="00120304"/></LtcChangeTable>)");
       },
       {E("<CNrtMeta::LoadLtcChangeTable> <frameCount attr not exists>")},
       [](const CLIP_INFO& i) { EXPECT_EQ(i.ltcEnd.GetFrame(), 0u); }},
      {"end entry without value stops",
       [](Doc& d) {
         // The entry before the faulty one has been handled in full, so its start value and its
         // log line both remain.
         d.Set("LtcChangeTable", R"(<LtcChangeTable tcFps="25"><LtcChange frameCount="0" status="increment" value="01020304"/>
    <LtcChange frameCount="249" status="end"/></LtcChangeTable>)");
       },
       {kIncrement, E("<CNrtMeta::LoadLtcChangeTable> <value attr not exists>")},
       [](const CLIP_INFO& i) { EXPECT_EQ(i.ltcStart, CTimecode(kStartFrame, corvel::FRAMEMODE_25)); }},
      {"unknown element in LtcChangeTable stops",
       [](Doc& d) {
         // Reading stops at the unknown element. The end entry behind it is well formed but no
         // longer reached.
         d.Set("LtcChangeTable", R"(<LtcChangeTable tcFps="25"><LtcChange frameCount="0" status="increment" value="01020304"/>
    <Ltc/><LtcChange frameCount="249" status="end" value="00120304"/></LtcChangeTable>)");
       },
       {kIncrement, E("<CNrtMeta::LoadLtcChangeTable> <unknown node exists>")},
       [](const CLIP_INFO& i) { EXPECT_EQ(i.ltcEnd.GetFrame(), 0u); }},
      {"CreationDate not a date",
       [](Doc& d) { d.Set("CreationDate", R"(<CreationDate value="2019-01-23 12:34:56"/>)"); },
       {kIncrement, E("<CNrtMeta::ConvTimeFrmStr2CTime> <can't divide yymmdd and hhmmss>")},
       [](const CLIP_INFO& i) {
         // The text has a blank where the T between date and time belongs, so it cannot be split.
         // Both the converted and the raw date stay invalid, not just one of them.
         EXPECT_FALSE(i.creationDate.IsValid());
         EXPECT_FALSE(i.creationDateRaw.IsValid());
       }},
      {"LastUpdate without value",
       [](Doc& d) { d.Set("LastUpdate", "<LastUpdate/>"); },
       {kIncrement, E("<CNrtMeta::LoadLastUpdate> <value attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.lastUpdateNodePresent);
         EXPECT_FALSE(i.lastUpdateNode.IsValid());
       }},
      {"TypicalUbit with an empty value",
       [](Doc& d) { d.Set("TypicalUbit", R"(<TypicalUbit value=""/>)"); },
       {kIncrement, E("<CNrtMeta::LoadTypicalUbit> <value attr not exists>")},
       [](const CLIP_INFO& i) { EXPECT_FALSE(i.typicalUbitPresent); }},
      {"KeyFrame without frameCount",
       [](Doc& d) { d.Set("KeyFrame", "<KeyFrame/>"); },
       {kIncrement, E("<CNrtMeta::LoadKeyFrame> <frameCount attr not exists>")},
       [](const CLIP_INFO& i) { EXPECT_FALSE(i.keyFramePresent); }},
      {"KeyFrame before LtcChangeTable counts from the cleared start",
       [](Doc& d) {
         // Set would leave the element in its old place after the change table, so the move needs
         // both calls.
         d.Remove("KeyFrame");
         d.InsertBefore("Duration", R"(<KeyFrame frameCount="10"/>)");
       },
       {kIncrement},
       [](const CLIP_INFO& i) {
         EXPECT_TRUE(i.keyFramePresent);
         // At this point the start is still frame 0, so the key frame is 10 and not 364561. The
         // frame mode is right all the same, since it was settled before the first element was
         // read.
         EXPECT_EQ(i.keyFrame, CTimecode(10, corvel::FRAMEMODE_25));
       }},
      {"VideoRecPort without port stops the video format",
       [](Doc& d) {
         d.Set("VideoFormat", R"(<VideoFormat><VideoRecPort/>
    <VideoFrame videoCodec="AVC100_1920_1080_H422IP@L41" formatFps="25p"/></VideoFormat>)");
       },
       {kIncrement, E("<CNrtMeta::LoadVideoFormat> <port attr not exists>")},
       [](const CLIP_INFO& i) {
         // The flag goes up only when the whole element was read without an error. The VideoFrame
         // after the faulty port is not read, so the codec name is empty.
         EXPECT_FALSE(i.videoFormatPresent);
         EXPECT_TRUE(i.videoCodecName.empty());
         EXPECT_TRUE(i.audioFormatPresent);  // the other elements are read
         EXPECT_TRUE(i.bValid);
       }},
      {"VideoFrame without videoCodec",
       [](Doc& d) {
         d.Set("VideoFormat", R"(<VideoFormat><VideoRecPort port="DIRECT"/><VideoFrame formatFps="25p"/></VideoFormat>)");
       },
       {kIncrement, E("<CNrtMeta::LoadVideoFormat> <videoCodec attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.videoFormatPresent);
         // Values read before the error are kept. The flag, not an empty field, tells whether the
         // video format is complete.
         EXPECT_EQ(i.videoRecPort, L"DIRECT");
       }},
      {"VideoFrame without formatFps",
       [](Doc& d) {
         d.Set("VideoFormat",
               R"(<VideoFormat><VideoFrame videoCodec="AVC100_1920_1080_H422IP@L41"/></VideoFormat>)");
       },
       {E("<CNrtMeta::LoadFrameMode> <formatFps attr not exists>"), kIncrement,
        E("<CNrtMeta::LoadVideoFormat> <formatFps attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.videoFormatPresent);
         // The codec name was stored before formatFps was found missing. Two lines are logged for
         // the one attribute, since the frame-mode pass looks for it before LoadVideoFormat does.
         EXPECT_EQ(i.videoCodecName, L"Helvo Intra VBR100");
         EXPECT_EQ(i.ltcStart.GetFrameMode(), corvel::FRAMEMODE_NONE);  // block 0 has none
       }},
      {"VideoLayout without numOfVerticalLine",
       [](Doc& d) {
         d.Set("VideoFormat", R"(<VideoFormat><VideoRecPort port="DIRECT"/>
    <VideoFrame videoCodec="AVC100_1920_1080_H422IP@L41" formatFps="25p"/><VideoLayout pixel="1920"/></VideoFormat>)");
       },
       {kIncrement, E("<CNrtMeta::LoadVideoFormat> <numOfVerticalLine attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.videoFormatPresent);
         EXPECT_EQ(i.pixel, 1920);
       }},
      {"VideoLayout pixel out of range",
       [](Doc& d) {
         // The value is one more than 2147483647, the largest signed 32-bit number. The document
         // has no VideoFrame at all, and the frame-mode pass logs the same line for none as it
         // does for two, so that line means "not exactly one".
         d.Set("VideoFormat",
               R"(<VideoFormat><VideoLayout pixel="2147483648" numOfVerticalLine="1080"/></VideoFormat>)");
       },
       {I2("<CNrtMeta::LoadFrameMode> <There are some VideoFrame Nodes>"), kIncrement,
        E("<CNrtMeta::LoadVideoFormat> <exception>")},
       [](const CLIP_INFO& i) { EXPECT_FALSE(i.videoFormatPresent); }},
      {"VideoLayout texts outside the vocabulary",
       [](Doc& d) {
         // Unknown words for pixelAspect and flip become UNKNOWN without an error or a log line,
         // and numbers may carry a sign. The capital N in "Normal" keeps it from being taken for a
         // known word. The element therefore still counts as complete.
         d.Set("VideoFormat", R"(<VideoFormat><VideoRecPort port="DIRECT"/>
    <VideoFrame videoCodec="AVC100_1920_1080_H422IP@L41" formatFps="25p"/>
    <VideoLayout pixel="-1" numOfVerticalLine="+1080" pixelAspect="1:2" flip="Normal"/></VideoFormat>)");
       },
       {kIncrement},
       [](const CLIP_INFO& i) {
         EXPECT_TRUE(i.videoFormatPresent);
         EXPECT_EQ(i.pixel, -1);
         EXPECT_EQ(i.numOfVerticalLine, 1080);
         EXPECT_EQ(i.pixelAspect, corvel::PIXEL_ASPECT_UNKNOWN);
         EXPECT_EQ(i.flip, corvel::FLIP_TYPE_UNKNOWN);
         EXPECT_TRUE(i.aspectRatio.empty());
         EXPECT_TRUE(i.captureFps.empty());
         EXPECT_EQ(i.clipBegin, 0u);
       }},
      {"unknown element in VideoFormat stops",
       [](Doc& d) {
         d.Set("VideoFormat", R"(<VideoFormat><VideoRecPort port="DIRECT"/><Extra/>
    <VideoFrame videoCodec="AVC100_1920_1080_H422IP@L41" formatFps="25p"/></VideoFormat>)");
       },
       {kIncrement, E("<CNrtMeta::LoadVideoFormat> <unknown node exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.videoFormatPresent);
         // The frame rate text is not stored, since reading ended at the unknown element. The
         // frame-mode pass searched for VideoFrame by itself and logged nothing, so it is not
         // affected.
         EXPECT_TRUE(i.formatFps.empty());
       }},
      {"AudioFormat without numOfChannel goes on",
       [](Doc& d) {
         // Without the attribute the ports are still read and stored, and only the flag shows the
         // gap. The next variant differs: a number that cannot be converted ends the element
         // before the first port.
         d.Set("AudioFormat", R"(<AudioFormat><AudioRecPort port="DIRECT" audioCodec="LPCM24" trackDst="CH1"/></AudioFormat>)");
       },
       {kIncrement, E("<CNrtMeta::LoadAudioFormat> <numOfChannel attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.audioFormatPresent);
         EXPECT_EQ(i.audioChannels.size(), 1u);
       }},
      {"numOfChannel with a letter reads no port",
       [](Doc& d) {
         d.Set("AudioFormat",
               R"(<AudioFormat numOfChannel="2a"><AudioRecPort port="DIRECT" audioCodec="LPCM24" trackDst="CH1"/></AudioFormat>)");
       },
       {kIncrement, E("<CNrtMeta::LoadAudioFormat> <exception>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.audioFormatPresent);
         EXPECT_TRUE(i.audioChannels.empty());
       }},
      {"irregular audio codec still appends the port",
       [](Doc& d) {
         // The depth in the name is not taken over. An unknown codec is logged and stored as LPCM
         // with 24 bits, and the audio format still counts as present.
         d.Set("AudioFormat",
               R"(<AudioFormat numOfChannel="1"><AudioRecPort port="DIRECT" audioCodec="LPCM16" trackDst="CH1"/></AudioFormat>)");
       },
       {kIncrement, E("<CNrtMeta::ParseAudioCodecType> <irregular audio codec type>")},
       [](const CLIP_INFO& i) {
         EXPECT_TRUE(i.audioFormatPresent);
         ASSERT_EQ(i.audioChannels.size(), 1u);
         EXPECT_EQ(i.audioChannels[0].audioCodec, L"LPCM");
         EXPECT_EQ(i.audioChannels[0].bitDepth, 24);
       }},
      {"AudioRecPort without trackDst keeps the ports before it",
       [](Doc& d) {
         d.Set("AudioFormat", R"(<AudioFormat numOfChannel="2">
    <AudioRecPort port="DIRECT" audioCodec="LPCM24" trackDst="CH1"/>
    <AudioRecPort port="DIRECT" audioCodec="LPCM24"/></AudioFormat>)");
       },
       {kIncrement, E("<CNrtMeta::LoadAudioFormat> <trackDst attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.audioFormatPresent);
         // A port is appended only once all its required attributes have been read, so the
         // incomplete second port leaves no half-filled entry.
         EXPECT_EQ(i.audioChannels.size(), 1u);
       }},
      {"Device without modelName goes on",
       [](Doc& d) { d.Set("Device", R"(<Device manufacturer="Tervalo" serialNo="1001"/>)"); },
       {kIncrement, E("<CNrtMeta::LoadDevice> <modelName attr not exists>")},
       [](const CLIP_INFO& i) {
         // The flag stays down, but the serial number and manufacturer are filled, so a missing
         // model name does not end the element.
         EXPECT_FALSE(i.devicePresent);
         EXPECT_EQ(i.deviceSerialNo, L"1001");
         EXPECT_EQ(i.deviceManufacturer, L"Tervalo");
       }},
      {"Camera without modelName goes on",
       [](Doc& d) { d.Set("Camera", R"(<Camera serialNo="2002"/>)"); },
       {kIncrement, E("<CNrtMeta::LoadCamera> <modelName attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.cameraPresent);
         EXPECT_EQ(i.cameraSerialNo, L"2002");
       }},
      {"Description holding only a comment",
       [](Doc& d) { d.Set("Description", "<Description><!-- none --></Description>"); },
       {kIncrement, E("<CNrtMeta::LoadDescription> <Description not exists>")},
       [](const CLIP_INFO& i) { EXPECT_FALSE(i.descriptionPresent); }},
      {"empty Description",
       [](Doc& d) { d.Set("Description", "<Description/>"); },
       {kIncrement},
       [](const CLIP_INFO& i) {
         // An element with no content counts as present with an empty text. In the variant before,
         // the element has a child that is not text, and that counts as a missing description.
         EXPECT_TRUE(i.descriptionPresent);
         EXPECT_TRUE(i.description.empty());
       }},
      {"RecordingMode without cacheRec goes on",
       [](Doc& d) { d.Set("RecordingMode", R"(<RecordingMode type="interval"/>)"); },
       {kIncrement, E("<CNrtMeta::LoadRecordingMode> <cacheRec attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.recordingModePresent);
         EXPECT_EQ(i.recordingModeType, L"interval");
       }},
      {"Group without name keeps the groups before it",
       [](Doc& d) {
         // The group after the nameless one is not read either, so C is absent from the expected
         // map although nothing is wrong with it.
         d.Set("AcquisitionRecord", R"(<AcquisitionRecord><Group name="A"><Item name="x" value="1"/></Group>
    <Group><Item name="y" value="2"/></Group><Group name="C"/></AcquisitionRecord>)");
       },
       {kIncrement, E("<CNrtMeta::LoadAcquisitionRecord> <name attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.acquisitionRecordPresent);
         EXPECT_EQ(i.acquisitionGroups, (corvel::ACQUISITION_GROUPS{{L"A", {{L"x", L"1"}}}}));
       }},
      {"unknown element in a group discards the group",
       [](Doc& d) {
         // A group enters the map after all its items have been read. The item y in group B was
         // good, but it is lost with the group when the unknown element turns up.
         d.Set("AcquisitionRecord", R"(<AcquisitionRecord><Group name="A"><Item name="x" value="1"/></Group>
    <Group name="B"><Item name="y" value="2"/><Value/></Group></AcquisitionRecord>)");
       },
       {kIncrement, E("<CNrtMeta::LoadItem> <unknown node exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.acquisitionRecordPresent);
         EXPECT_EQ(i.acquisitionGroups, (corvel::ACQUISITION_GROUPS{{L"A", {{L"x", L"1"}}}}));
       }},
      {"negative focus distance discards the group",
       [](Doc& d) {
         // The focus distance does not allow a minus sign, and its conversion ends the whole
         // group. The f-number before it is lost too, so the map stays empty.
         d.Set("AcquisitionRecord", R"(<AcquisitionRecord><Group name="L">
    <Item name="IrisFNumber" value="2.8"/><Item name="FocusPositionFromImagePlane" value="-1"/></Group></AcquisitionRecord>)");
       },
       {kIncrement, E("<CNrtMeta::LoadItem> <exception>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.acquisitionRecordPresent);
         EXPECT_TRUE(i.acquisitionGroups.empty());
       }},
      {"unknown element in the record stops it",
       [](Doc& d) {
         d.Set("AcquisitionRecord",
               R"(<AcquisitionRecord><Group name="A"><Item name="x" value="1"/></Group><Note/></AcquisitionRecord>)");
       },
       {kIncrement, E("<CNrtMeta::LoadAcquisitionRecord> <unknown node exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.acquisitionRecordPresent);
         EXPECT_EQ(i.acquisitionGroups.size(), 1u);
       }},
      {"repeated groups and items, item without value",
       [](Doc& d) {
         // Groups and items follow opposite rules. A second group with the same name replaces the
         // first one whole, so "old" is gone. Within a group the first item of a name wins, so x
         // stays "first". An item without a value is kept with an empty text and does not lower
         // the flag.
         d.Set("AcquisitionRecord", R"(<AcquisitionRecord>
    <Group name="A"><Item name="old" value="1"/></Group>
    <Group name="A"><Item name="x" value="first"/><Item name="x" value="second"/><Item name="y"/></Group>
  </AcquisitionRecord>)");
       },
       {kIncrement, I2("<CNrtMeta::LoadItem> <value attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_TRUE(i.acquisitionRecordPresent);
         EXPECT_EQ(i.acquisitionGroups, (corvel::ACQUISITION_GROUPS{{L"A", {{L"x", L"first"}, {L"y", L""}}}}));
       }},
      {"Meta with an unknown name is skipped",
       [](Doc& d) {
         d.Set("UserDescriptiveMetadata",
               R"(<UserDescriptiveMetadata><Meta name="Weather" content="rain"/><Meta name="Scene" content="9"/></UserDescriptiveMetadata>)");
       },
       {kIncrement, W1("<CNrtMeta::LoadUserDescriptiveMetadata> <unknown name exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_TRUE(i.userDescriptiveMetadataPresent);
         EXPECT_EQ(i.scene, L"9");
       }},
      {"MarkIn not a number keeps the Meta before it",
       [](Doc& d) {
         // Meta elements take effect one by one: the scene before the faulty mark stays, and the
         // take after it is not read. The flag tells the two outcomes apart, not the scene.
         d.Set("UserDescriptiveMetadata",
               R"(<UserDescriptiveMetadata><Meta name="Scene" content="9"/><Meta name="MarkIn" content="ten"/><Meta name="Take" content="2"/></UserDescriptiveMetadata>)");
       },
       {kIncrement, E("<CNrtMeta::LoadUserDescriptiveMetadata> <exception>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.userDescriptiveMetadataPresent);
         EXPECT_EQ(i.scene, L"9");
         EXPECT_TRUE(i.take.empty());
         EXPECT_FALSE(i.markIn.IsValid());
       }},
      {"Meta without name stops",
       [](Doc& d) {
         d.Set("UserDescriptiveMetadata",
               R"(<UserDescriptiveMetadata><Meta content="x"/><Meta name="Scene" content="9"/></UserDescriptiveMetadata>)");
       },
       {kIncrement, E("<CNrtMeta::LoadUserDescriptiveMetadata> <name attr not exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.userDescriptiveMetadataPresent);
         EXPECT_TRUE(i.scene.empty());
       }},
      {"unknown element in UserDescriptiveMetadata stops",
       [](Doc& d) {
         d.Set("UserDescriptiveMetadata", R"(<UserDescriptiveMetadata><Item name="Scene" content="9"/></UserDescriptiveMetadata>)");
       },
       {kIncrement, E("<CNrtMeta::LoadUserDescriptiveMetadata> <unknown node exists>")},
       [](const CLIP_INFO& i) { EXPECT_FALSE(i.userDescriptiveMetadataPresent); }},
      {"CDL without saturation is incomplete",
       [](Doc& d) { d.Set("ExtendedContents", CdlXml("1 1 1", "0 0 0", "1 1 1", "")); },
       {kIncrement},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.ascCdlPresent);
         EXPECT_FLOAT_EQ(i.ascCdl.power[2], 1.0f);
         // FLT_MIN stands for "not given" in the colour correction values. As long as one is left,
         // the correction does not count as present, even though slope, offset and power were read
         // and nothing was logged.
         EXPECT_EQ(i.ascCdl.saturation, FLT_MIN);
       }},
      {"CDL triples with blanks and line breaks around and between",
       [](Doc& d) { d.Set("ExtendedContents", CdlXml("\n   1.1  1.0\t0.9\n  ", " 0 0 0", "1 1 1 ", " 0.8\n")); },
       {kIncrement},
       [](const CLIP_INFO& i) {
         // Any run of blanks, tabs and line breaks separates two values, and such runs at either
         // end add no value. The triple would otherwise fail the check for three.
         EXPECT_TRUE(i.ascCdlPresent);
         EXPECT_FLOAT_EQ(i.ascCdl.slope[1], 1.0f);
         EXPECT_FLOAT_EQ(i.ascCdl.slope[2], 0.9f);
         EXPECT_FLOAT_EQ(i.ascCdl.saturation, 0.8f);
       }},
      {"CDL triple with two values",
       [](Doc& d) { d.Set("ExtendedContents", CdlXml("1 1", "0 0 0", "1 1 1", "1")); },
       {kIncrement, E("<CNrtMeta::LoadSOP> <Value Num isn't 3>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.ascCdlPresent);
         // The values are counted before any is stored, so a slope with two numbers leaves even
         // its first entry at FLT_MIN.
         EXPECT_EQ(i.ascCdl.slope[0], FLT_MIN);
       }},
      {"empty CDL slope",
       [](Doc& d) { d.Set("ExtendedContents", CdlXml("", "0 0 0", "1 1 1", "1")); },
       {kIncrement, E("<CNrtMeta::LoadSOP> <pChildNode == NULL>")},
       [](const CLIP_INFO& i) { EXPECT_FALSE(i.ascCdlPresent); }},
      {"CDL value not a number",
       [](Doc& d) { d.Set("ExtendedContents", CdlXml("1 x 1", "0 0 0", "1 1 1", "1")); },
       {kIncrement, E("<CNrtMeta::LoadSOP> <exception>")},
       [](const CLIP_INFO& i) { EXPECT_FALSE(i.ascCdlPresent); }},
      {"saturation element holding an element",
       [](Doc& d) { d.Set("ExtendedContents", CdlXml("1 1 1", "0 0 0", "1 1 1", "<v>1</v>")); },
       {kIncrement, E("<CNrtMeta::LoadSaturation> <Saturation not exists>")},
       [](const CLIP_INFO& i) { EXPECT_FALSE(i.ascCdlPresent); }},
      {"unknown elements inside SOPNode and SatNode are skipped",
       [](Doc& d) {
         // Inside these two nodes an unknown element is logged as information and skipped, so the
         // values after it are read. This is milder than in LtcChangeTable or VideoFormat, where
         // it ends the element.
         d.Set("ExtendedContents", R"(<ExtendedContents><cdl:ColorCorrectionCollection><cdl:ColorCorrection>
    <cdl:SOPNode><cdl:Description>look</cdl:Description><cdl:Slope>1 1 1</cdl:Slope><cdl:Offset>0 0 0</cdl:Offset>
    <cdl:Power>1 1 1</cdl:Power></cdl:SOPNode><cdl:SatNode><cdl:Note/><cdl:Saturation>1</cdl:Saturation></cdl:SatNode>
    </cdl:ColorCorrection></cdl:ColorCorrectionCollection></ExtendedContents>)");
       },
       {kIncrement, I0("<CNrtMeta::LoadSOPNode> <unknown node exists>"),
        I0("<CNrtMeta::LoadSatNode> <unknown node exists>")},
       [](const CLIP_INFO& i) { EXPECT_TRUE(i.ascCdlPresent); }},
      {"two corrections overwrite value by value",
       [](Doc& d) {
         // Neither correction is complete alone: the first lacks offset and power, the second
         // lacks saturation. Together they fill all the values, so the flag goes up with the slope
         // of the second and the saturation 0.5 of the first.
         d.Set("ExtendedContents", R"(<ExtendedContents><cdl:ColorCorrectionCollection>
    <cdl:ColorCorrection><cdl:SOPNode><cdl:Slope>2 2 2</cdl:Slope></cdl:SOPNode><cdl:SatNode><cdl:Saturation>0.5</cdl:Saturation></cdl:SatNode></cdl:ColorCorrection>
    <cdl:ColorCorrection><cdl:SOPNode><cdl:Slope>3 3 3</cdl:Slope><cdl:Offset>0 0 0</cdl:Offset><cdl:Power>1 1 1</cdl:Power></cdl:SOPNode></cdl:ColorCorrection>
  </cdl:ColorCorrectionCollection></ExtendedContents>)");
       },
       {kIncrement},
       [](const CLIP_INFO& i) {
         EXPECT_TRUE(i.ascCdlPresent);
         EXPECT_FLOAT_EQ(i.ascCdl.slope[0], 3.0f);
         EXPECT_FLOAT_EQ(i.ascCdl.saturation, 0.5f);
       }},
      {"ExtendedContents holding something else stops",
       [](Doc& d) {
         std::string xml = CdlXml("1 1 1", "0 0 0", "1 1 1", "1");
         // Searching from the end places the new element behind the collection, so the colour
         // values have been read by the time the error lowers the flag.
         xml.insert(xml.rfind("</ExtendedContents>"), "<Other/>");
         d.Set("ExtendedContents", xml);
       },
       {kIncrement, E("<CNrtMeta::LoadExtendedContents> <unknown node exists>")},
       [](const CLIP_INFO& i) {
         EXPECT_FALSE(i.ascCdlPresent);
         EXPECT_FLOAT_EQ(i.ascCdl.saturation, 1.0f);  // the collection before it was read
       }},
      {"unknown root children are skipped silently",
       [](Doc& d) { d.InsertBefore("Duration", R"(<Stereoscopic3D eye="left"><Anything/></Stereoscopic3D>)"); },
       {kIncrement},
       [](const CLIP_INFO& i) { ExpectFullDocument(i); }},
  };

  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    // Each variant starts from its own full document, so edits do not add up from one to the next.
    Doc doc = FullDoc();
    v.edit(doc);
    const ReadResult r = ReadText(doc.Text());
    EXPECT_TRUE(r.ok);
    // No element error makes the sidecar as a whole invalid. A caller has to look at the flag of
    // the element it needs.
    EXPECT_TRUE(r.info.bValid);
    EXPECT_EQ(r.logs, v.logs);
    v.check(r.info);
  }
}

// Items whose values the reader brings to the texts the clip-file import
// gives them.
TEST_F(NrtRead, ItemValueNormalisation) {
  struct Case {
    const char* item;
    const char* value;
    const wchar_t* stored;
  };
  // The unit text decides how a number is read. "3db" is whole decibels, but "3dB" with a capital
  // B is not taken for a unit and counts as hundredths, giving 0.03dB; 300 gives 3.00dB. Black
  // level counts in tenths, so 30 is 3.0%. A shutter of 180 without "deg" stays as it is. The
  // accepted words for MacroSetting depend on case.
  const Case cases[] = {
      {"ShutterSpeed_Angle", "180deg", L"10800"},
      {"ShutterSpeed_Angle", "180", L"180"},
      {"CameraMasterGainAdjustment", "3dB", L"0.03dB"},
      {"CameraMasterGainAdjustment", "300", L"3.00dB"},
      {"CameraMasterGainAdjustment", "-6db", L"-6.00dB"},
      {"CameraMasterBlackLevel", "30", L"3.0%"},
      {"OpticalExtenderMagnification", "150%", L"150%"},
      {"TintCorrection", "0.5", L"50000"},
      {"TintCorrection", "5000", L"5000"},
      {"IrisTNumber", "300", L"250"},  // above 250: the number is the code itself
      {"LensZoom35mmStillCameraEquivalent", "24mm", L"24mm"},
      {"MacroSetting", "true", L"ON"},
      {"MacroSetting", "ON", L"ON"},
      {"MacroSetting", "True", L"OFF"},
      {"MacroSetting", "off", L"OFF"},
      {"ImageOrientation", "Rotational", L"rotational"},
      {"ImageOrientation", "upside", L"upside"},
      {"LEDWallMoireAlertLevel", "1", L"Low"},
      {"LEDWallMoireAlertLevel", "2", L"Out of Range"},
      {"LEDWallMoireAlertLevel", "5", L"5"},
      {"WhiteBalance", "3200", L"3200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + "=" + c.value);
    Doc doc = FullDoc();
    // The group is called G, a name the reader has no use for, so the rewriting is shown to go by
    // the item name alone.
    doc.Set("AcquisitionRecord", std::string("<AcquisitionRecord><Group name=\"G\"><Item name=\"") + c.item +
                                     "\" value=\"" + c.value + "\"/></Group></AcquisitionRecord>");
    const ReadResult r = ReadText(doc.Text());
    // This has to be an ASSERT, since the lookup of the group below throws if the record was not
    // read.
    ASSERT_TRUE(r.info.acquisitionRecordPresent);
    const auto& group = r.info.acquisitionGroups.at(L"G");
    ASSERT_EQ(group.size(), 1u);
    // The item is taken by position and not by name, because the reader also changes some names,
    // ShutterSpeed_Angle among them. The size check above makes that position unambiguous.
    EXPECT_EQ(group.begin()->second, c.stored);
  }
}

TEST_F(NrtRead, CameraModelFromCameraAttributes) {
  struct Case {
    const char* items;
    const wchar_t* cameraType;
    bool emptyItemCreated;
  };
  // The attribute text is cut at its first blank, so "PAVO-RG810X Mark2" gives the model
  // "PAVO-RG810X". Without the attribute the general name is used, and the lookup leaves an empty
  // CameraAttributes item in the group, which the last column records.
  const Case cases[] = {
      {R"(<Item name="CameraAttributes" value="PAVO-RG810X Mark2"/>)", L"PAVO-RG810X", false},
      {R"(<Item name="CameraAttributes" value="PAVO-RG810B"/>)", L"PAVO-RG810B", false},
      {R"(<Item name="ISOSensitivity" value="800"/>)", L"PAVO-RG810", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    CNrtMeta meta;
    // The kind is set before the read and has to survive it, as the camera type is made from it.
    CNrtMetaTestAccess::SetCameraKind(meta, CNrtMeta::CAMERA_PAVO_RG810);
    Doc doc = FullDoc();
    // The identifier in the full document names no camera. A RAW identifier is needed to get a
    // camera type from the kind.
    doc.Set("VideoFormat",
            R"(<VideoFormat><VideoFrame videoCodec="RAWHQ_4096_2160" formatFps="23.98p"/></VideoFormat>)");
    // The record stands after VideoFormat in the document, yet it decides the camera type. The
    // reader must therefore settle the model after the record has been read and not while it reads
    // VideoFormat.
    doc.Set("AcquisitionRecord", std::string("<AcquisitionRecord><Group name=\"CameraUnitMetadataSet\">") + c.items +
                                     "</Group></AcquisitionRecord>");
    const ReadResult r = ReadInto(meta, Write(doc.Text()));
    EXPECT_EQ(r.info.cameraType, c.cameraType);
    const auto& group = r.info.acquisitionGroups.at(L"CameraUnitMetadataSet");
    // The count is tested first so that the lookup cannot throw when the item is absent. The
    // result is true for an item that exists with an empty text, not for a missing one.
    EXPECT_EQ(group.count(L"CameraAttributes") == 1 && group.at(L"CameraAttributes").empty(), c.emptyItemCreated);
  }
}

// A second sidecar read into the same model must not keep any value of the
// first file that the second does not give, numbers included.
TEST_F(NrtRead, ReadingAgainResetsWhatTheNewDocumentDoesNotGive) {
  CNrtMeta meta;
  const ReadResult first = ReadInto(meta, Write(FullDoc().Text(), "A.xml"));
  ASSERT_TRUE(first.ok);
  // Guards the test itself: if the first file had left the flip at its default, the check for a
  // reset below would prove nothing.
  ASSERT_EQ(first.info.flip, corvel::FLIP_TYPE_HORIZONTAL);

  // VideoFormat and VideoLayout appear again but without flip, pixelAspect, aspectRatio, recFps or
  // clipBegin. This covers a reader that clears fields only when their whole element is missing.
  const ReadResult second = ReadInto(meta, Write(R"(<NonRealTimeMeta lastUpdate="2020-02-02T02:02:02Z">
  <VideoFormat><VideoFrame videoCodec="AVC100_1920_1080_H422IP@L41" formatFps="25p"/>
  <VideoLayout pixel="1280" numOfVerticalLine="720"/></VideoFormat>
</NonRealTimeMeta>)",
                                                 "B.xml"));
  ASSERT_TRUE(second.ok);
  const CLIP_INFO& i = second.info;
  EXPECT_TRUE(i.videoFormatPresent);
  EXPECT_EQ(i.pixel, 1280);
  EXPECT_EQ(i.flip, corvel::FLIP_TYPE_UNKNOWN);
  EXPECT_EQ(i.pixelAspect, corvel::PIXEL_ASPECT_UNKNOWN);
  EXPECT_EQ(i.clipBegin, 0u);
  EXPECT_EQ(i.tcFps, 0);
  EXPECT_FALSE(i.halfStep);
  EXPECT_FALSE(i.cacheRec);
  EXPECT_EQ(i.numOfChannel, 0);
  EXPECT_TRUE(i.audioChannels.empty());
  EXPECT_TRUE(i.aspectRatio.empty());
  EXPECT_TRUE(i.recFps.empty());
  EXPECT_TRUE(i.targetMaterialUmidRef.empty());
  EXPECT_TRUE(i.deviceSerialNo.empty());
  EXPECT_TRUE(i.description.empty());
  EXPECT_TRUE(i.scene.empty());
  EXPECT_TRUE(i.typicalUbit.empty());
  EXPECT_TRUE(i.acquisitionGroups.empty());
  EXPECT_FALSE(i.ascCdlPresent);
  // The colour values go back to their "not given" mark, not to zero, so an incomplete correction
  // in a later file cannot be completed by numbers from the first.
  EXPECT_EQ(i.ascCdl.slope[0], FLT_MIN);
  EXPECT_FALSE(i.creationDate.IsValid());
  EXPECT_EQ(i.ltcStart.GetFrame(), 0u);
  EXPECT_FALSE(i.markIn.IsValid());

  // The queries see the second file only.
  corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_UNKNOWN;
  EXPECT_EQ(meta.GetFlipType(&flip), corvel::rc::OK);
  // The block holds UNKNOWN, which the query turns into the default NONE. A leftover from the
  // first file would show up as HORIZONTAL.
  EXPECT_EQ(flip, corvel::FLIP_TYPE_NONE);
}

TEST_F(NrtRead, DocumentsThatFailTheRead) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no file at all
    std::vector<std::string> logs;    // lines that must be there
  };
  const std::string body = FullDoc().Text();
  const std::string lowerRoot = std::string("<nonRealTimeMeta lastUpdate=\"2019-01-24T01:02:03Z\"/>");
  const std::string prefixedRoot = std::string(
      "<nrt:NonRealTimeMeta xmlns:nrt=\"urn:schemas-tervalo:nonRealTimeMeta\" lastUpdate=\"2019-01-24T01:02:03Z\"/>");
  const Case cases[] = {
      {"root name in another case", lowerRoot, {E("<CNrtMeta::Read> <NonRealTimeMeta node not exists>")}},
      {"prefixed root", prefixedRoot, {E("<CNrtMeta::Read> <NonRealTimeMeta node not exists>")}},
      {"other document", std::string("<ColorDecisionList/>"),
       {E("<CNrtMeta::Read> <NonRealTimeMeta node not exists>")}},
      {"missing file", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNrtMeta meta;
    // A good read first: a failed read afterwards must leave block 1 cleared.
    ASSERT_TRUE(ReadInto(meta, Write(body, "good.xml")).ok);
    // The missing file gets a path inside the test's own directory that is not written by any
    // case, so it cannot exist by chance.
    const fs::path path = c.text ? Write(*c.text) : m_dir / "absent.xml";
    const ReadResult r = ReadInto(meta, path);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.info.bValid);
    EXPECT_FALSE(r.info.videoFormatPresent);
    EXPECT_TRUE(r.info.description.empty());
    // Whatever way the read failed, no block may be left in Loading.
    EXPECT_EQ(CNrtMetaTestAccess::Loading(meta), nullptr);
    // The lines are searched for and not compared as a list, so further lines do not fail the
    // test. The missing file asks for no line at all.
    for (const auto& line : c.logs) EXPECT_NE(std::find(r.logs.begin(), r.logs.end(), line), r.logs.end()) << line;
    CLIP_INFO out;
    // The state is also checked from outside: a query for block 1 answers FAIL, so the good read
    // before it can no longer be seen.
    EXPECT_EQ(meta.GetNrtData(1, &out), corvel::rc::FAIL);
  }
}

TEST_F(NrtRead, ParseErrorIsLoggedWithItsLine) {
  const ReadResult r = ReadText("<NonRealTimeMeta lastUpdate=\"2019-01-24T01:02:03Z\">\n  <Duration value=\"1\"/>\n"
                                "  <Description>open\n</NonRealTimeMeta>\n");
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(r.logs.empty());
  bool found = false;
  // The handler name and the line number must occur in the same log line. Other lines may stand
  // around it, and the exact wording of the message is left open.
  for (const auto& line : r.logs) {
    if (line.find("<CXMLErrorHandler::fatalError>") != std::string::npos &&
        line.find("at line 4") != std::string::npos) {
      found = true;
    }
  }
  EXPECT_TRUE(found) << r.logs.front();
}

// Sidecars come from cards and copies: hostile documents fail or lose the
// element, never the process.
TEST_F(NrtRead, HostileDocuments) {
  const std::string full = FullDoc().Text();
  std::string deep = "<NonRealTimeMeta lastUpdate=\"2019-01-24T01:02:03Z\">";
  // The nested element is unknown to the reader, so the whole tree is skipped and the read
  // succeeds. The test is that 5000 levels are parsed, passed over and released without exhausting
  // the stack.
  for (int i = 0; i < 5000; ++i) deep += "<Stereoscopic3D>";
  for (int i = 0; i < 5000; ++i) deep += "</Stereoscopic3D>";
  deep += "</NonRealTimeMeta>";
  // Announces 65535 channels, the most a 16-bit number can hold, but gives 2000 ports. The read
  // must succeed on the ports that are there.
  std::string manyPorts = "<NonRealTimeMeta lastUpdate=\"2019-01-24T01:02:03Z\"><AudioFormat numOfChannel=\"65535\">";
  for (int i = 0; i < 2000; ++i) manyPorts += "<AudioRecPort port=\"P\" audioCodec=\"LPCM24\" trackDst=\"CH\"/>";
  manyPorts += "</AudioFormat></NonRealTimeMeta>";

  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // The cases divide into documents that cannot be parsed, which fail, and well-formed ones with
  // impossible values, which lose the element but still read as true. In the byte string the
  // length 22 is required, 4 bytes plus the 18 of the tag: the text starts with a zero byte and
  // would otherwise be empty, the same as the case before it.
  const Case cases[] = {
      {"truncated", full.substr(0, full.size() / 2), false},
      {"empty file", "", false},
      {"binary bytes", std::string("\x00\xff\xfe\x01<NonRealTimeMeta/>", 22), false},
      {"deep nesting", deep, true},
      {"many ports", manyPorts, true},
      {"numbers beyond 32 bits",
       R"(<NonRealTimeMeta lastUpdate="2019-01-24T01:02:03Z"><Duration value="99999999999999999999"/><KeyFrame frameCount="-"/><AudioFormat numOfChannel="70000"/></NonRealTimeMeta>)",
       true},
      {"dates out of range", R"(<NonRealTimeMeta lastUpdate="99999-99-99T99:99:99Z"><CreationDate value="T"/></NonRealTimeMeta>)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = ReadText(c.text);
    EXPECT_EQ(r.ok, c.ok);
    // Validity has to go along with the result, so a document that breaks off halfway may not
    // leave a block marked as valid.
    EXPECT_EQ(r.info.bValid, c.ok);
  }
}

// Every well-formed fixture of this suite is well-formed for an independent
// parser too.
TEST_F(NrtRead, FixturesAreWellFormedForXmllint) {
  // Without the tool the test is reported as skipped and ends here, not as passed.
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
  std::vector<std::string> docs = {FullDoc().Text()};
  Doc cdl = FullDoc();
  // Adds the spacing variant and an unknown element, since both are expected to be read as good
  // documents elsewhere in this suite.
  cdl.Set("ExtendedContents", CdlXml("\n   1.1  1.0\t0.9\n  ", " 0 0 0", "1 1 1 ", " 0.8\n"));
  docs.push_back(cdl.Text());
  Doc layout = FullDoc();
  layout.InsertBefore("Duration", R"(<Stereoscopic3D eye="left"><Anything/></Stereoscopic3D>)");
  docs.push_back(layout.Text());
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const fs::path p = Write(docs[i], "lint" + std::to_string(i) + ".xml");
    // The quotes keep a directory name with blanks in one piece. The option suppresses the parsed
    // output, so the exit status is what counts: 0 means well formed.
    const std::string cmd = "xmllint --noout '" + p.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << docs[i];
  }
}

// The time codes of block 1 take the frame mode of the one VideoFrame's
// formatFps together with the drop-frame bit of the first LtcChange value.
TEST_F(NrtRead, FrameModeFromFormatFpsAndFirstLtcDigit) {
  // The two numbers are the expected frame modes without and with the drop-frame bit. Where a rate
  // has a drop-frame form, the second differs in the top bit alone, as in 0x4000001E and
  // 0xC000001E for "30p". Where both are equal, the bit in the time code is ignored. A text
  // without its letter, such as "29.97", gives 0.
  struct Fps {
    const char* text;
    std::uint32_t plain;
    std::uint32_t drop;
  };
  const Fps table[] = {
      {"23.98p", 24, 24},
      {"24p", 0x40000018, 0x40000018},
      {"25p", 0x40000019, 0x40000019},
      {"50i", 0x40000019, 0x40000019},
      {"29.97p", 30, 0x8000001E},
      {"59.94i", 30, 0x8000001E},
      {"47.95p", 48, 48},
      {"30p", 0x4000001E, 0xC000001E},
      {"50p", 0x40000032, 0x40000032},
      {"59.94p", 60, 0x8000003C},
      {"60p", 0x4000003C, 0xC000003C},
      {"29.97", 0, 0},
  };
  struct Digit {
    char c;
    bool drop;
  };
  // The digit is the upper half of the frames byte, so drop frame shows as its bit of value 4. C
  // is binary 1100 and has it, while B is 1011 and has not. Small letters count as hex digits, and
  // G, which is none, is taken as not set.
  const Digit digits[] = {{'0', false}, {'1', false}, {'3', false}, {'4', true}, {'5', true}, {'7', true},
                          {'8', false}, {'B', false}, {'C', true},  {'f', true}, {'G', false}};
  for (const Fps& fps : table) {
    for (const Digit& d : digits) {
      SCOPED_TRACE(std::string(fps.text) + " / " + d.c);
      // The digit and the seven characters after it make up the eight the value needs. Duration
      // stands before both the table and VideoFormat, so its mode can be right only if the mode is
      // worked out ahead of the elements.
      const std::string text = std::string("<NonRealTimeMeta lastUpdate=\"2019-01-24T01:02:03Z\">") +
                               "<Duration value=\"100\"/><LtcChangeTable tcFps=\"30\">" +
                               "<LtcChange frameCount=\"0\" status=\"increment\" value=\"" + d.c + "0000001\"/>" +
                               "</LtcChangeTable><VideoFormat><VideoFrame videoCodec=\"RAWHQ_4096_2160\" formatFps=\"" +
                               fps.text + "\"/></VideoFormat></NonRealTimeMeta>";
      const ReadResult r = ReadText(text);
      const std::uint32_t expected = d.drop ? fps.drop : fps.plain;
      EXPECT_EQ(static_cast<std::uint32_t>(r.info.duration.GetFrameMode()), expected);
      EXPECT_EQ(static_cast<std::uint32_t>(r.info.ltcStart.GetFrameMode()), expected);
      // The document has no end entry, yet the end carries the same mode as the start.
      EXPECT_EQ(static_cast<std::uint32_t>(r.info.ltcEnd.GetFrameMode()), expected);
    }
  }
}

TEST_F(NrtRead, FrameModeFallsBackToTheClipFile) {
  // The rates differ from each other, so neither can be chosen as the one frame mode. The two
  // other documents have a single rate but lack the time-code digit, and they fall back too: both
  // parts are needed.
  const std::string twoFrames = R"(<NonRealTimeMeta lastUpdate="2019-01-24T01:02:03Z">
  <LtcChangeTable tcFps="30"><LtcChange frameCount="0" status="increment" value="00000001"/></LtcChangeTable>
  <VideoFormat><VideoFrame videoCodec="RAWHQ_4096_2160" formatFps="25p"/>
  <VideoFrame videoCodec="RAWHQ_4096_2160" formatFps="50p"/></VideoFormat></NonRealTimeMeta>)";
  const std::string noLtc = R"(<NonRealTimeMeta lastUpdate="2019-01-24T01:02:03Z">
  <VideoFormat><VideoFrame videoCodec="RAWHQ_4096_2160" formatFps="25p"/></VideoFormat></NonRealTimeMeta>)";
  // The entry is neither at frame 0 nor an end, so its value is not needed for reading the table.
  // That is why no line about a missing value is expected.
  const std::string noValue = R"(<NonRealTimeMeta lastUpdate="2019-01-24T01:02:03Z">
  <LtcChangeTable tcFps="30"><LtcChange frameCount="10" status="increment"/></LtcChangeTable>
  <VideoFormat><VideoFrame videoCodec="RAWHQ_4096_2160" formatFps="25p"/></VideoFormat></NonRealTimeMeta>)";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"two VideoFrame elements", twoFrames,
       {I2("<CNrtMeta::LoadFrameMode> <There are some VideoFrame Nodes>"), kIncrement}},
      {"no LtcChange", noLtc, {}},
      {"first LtcChange without value", noValue, {kIncrement}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNrtMeta meta;
    // The mode is one that none of the documents names, so finding it in block 1 proves where it
    // came from. The start alone is set and the block is not marked as valid, so the fallback does
    // not depend on that mark.
    CNrtMetaTestAccess::Block(meta, 0).ltcStart = CTimecode(0, corvel::FRAMEMODE_59_94_DF);
    const ReadResult r = ReadInto(meta, Write(c.text));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.logs, c.logs);
    EXPECT_EQ(r.info.duration.GetFrameMode(), corvel::FRAMEMODE_59_94_DF);
    EXPECT_EQ(r.info.ltcStart.GetFrameMode(), corvel::FRAMEMODE_59_94_DF);
    EXPECT_EQ(r.info.ltcEnd.GetFrameMode(), corvel::FRAMEMODE_59_94_DF);
  }
  // With two VideoFrame elements the last one read still gives the format.
  CNrtMeta meta;
  // The frame mode and the stored rate text can thus disagree: the mode comes from the clip file,
  // while the text is that of the second element.
  EXPECT_EQ(ReadInto(meta, Write(twoFrames)).info.formatFps, L"50p");
}

// Time-code values: eight hex digits, frames pair first; bit 0x40 of the
// frames byte is drop frame, bit 0x80 of the seconds or hours byte the mark
// that a half-step rate turns into the second field of a frame pair.
TEST_F(NrtRead, HexTimecodeValues) {
  // The label is compared with the formatted start, so it checks digits and separator together: a
  // dot in place of the second colon marks drop frame.
  struct Case {
    const char* fps;
    const char* halfStep;
    const char* value;
    const wchar_t* label;  // nothing expected when empty
    std::vector<std::string> logs;
  };
  // With a half-step rate the frame number is doubled and the mark adds one. Frames 01 gives 2
  // without the mark and 3 with it, whether the mark is in the seconds byte 82 or the hours byte
  // 84. For 41 the drop-frame bit is removed first, leaving 1 and so again 3. A value of seven or
  // nine digits is refused, not padded or cut.
  const Case cases[] = {
      {"29.97p", "false", "01020304", L"04:03:02:01", {}},
      {"29.97p", "false", "41020304", L"04:03.02:01", {}},    // drop frame
      {"25p", "false", "24595923", L"23:59:59:24", {}},
      {"59.94p", "true", "01020304", L"04:03:02:02", {}},     // half step: first frame of the pair
      {"59.94p", "true", "01820304", L"04:03:02:03", {}},     // mark in the seconds byte: second frame
      {"59.94p", "true", "01020384", L"04:03:02:03", {}},     // mark in the hours byte
      {"59.94p", "false", "01820304", L"04:03:02:01", {}},    // no half step: the mark is ignored
      {"59.94p", "true", "41820304", L"04:03.02:03", {}},     // drop frame and mark
      {"29.97p", "false", "0102030", L"", {E("<CNrtMeta::ConvFrmHex2Timecode> <The size of timecode Hex isn't 8>")}},
      {"29.97p", "false", "010203040", L"", {E("<CNrtMeta::ConvFrmHex2Timecode> <The size of timecode Hex isn't 8>")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A single entry at frame 0 with status "end" fills both start and end from the same value. It
    // also avoids the increment line, so the expected logs hold nothing but the conversion errors.
    const std::string text = std::string("<NonRealTimeMeta lastUpdate=\"2019-01-24T01:02:03Z\">") +
                             "<LtcChangeTable tcFps=\"30\" halfStep=\"" + c.halfStep + "\">" +
                             "<LtcChange frameCount=\"0\" status=\"end\" value=\"" + c.value + "\"/>" +
                             "</LtcChangeTable><VideoFormat><VideoFrame videoCodec=\"RAWHQ_4096_2160\" formatFps=\"" +
                             c.fps + "\"/></VideoFormat></NonRealTimeMeta>";
    const ReadResult r = ReadText(text);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.logs, c.logs);
    if (std::wstring(c.label).empty()) {
      // A refused value leaves the time codes at frame 0, and the read itself still succeeds.
      EXPECT_EQ(r.info.ltcStart.GetFrame(), 0u);
      EXPECT_EQ(r.info.ltcEnd.GetFrame(), 0u);
    } else {
      EXPECT_EQ(r.info.ltcStart.GetString(true, false), c.label);
      EXPECT_EQ(r.info.ltcEnd, r.info.ltcStart);
    }
  }
}

// Reads and queries of one model from two threads: every query sees either
// no sidecar or a whole one.
class NrtReadThreaded : public NrtRead {};

TEST_F(NrtReadThreaded, ConcurrentReadsAndQueries) {
  // The full document is used because its two channels and three groups give the queries something
  // to recognise a whole block by.
  const fs::path path = Write(FullDoc().Text());
  CNrtMeta meta;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // The thread reads the same file again and again, so a query may fall before the first read,
  // between two or during one. The stop mark is set after the last read and ends the loop below.
  std::thread reader([&] {
    for (int i = 0; i < 40; ++i) meta.Read(corvel::METADATATYPE_NRT_XML, path.wstring(), nullptr);
    stop = true;
  });
  while (!stop) {
    CLIP_INFO info;
    // A failed answer is allowed, as the sidecar may not be there yet. When the call succeeds, the
    // copy must hold both channels and all three groups.
    if (meta.GetNrtData(1, &info) == corvel::rc::OK) {
      if (info.audioChannels.size() != 2 || info.acquisitionGroups.size() != 3) ++torn;
    }
    corvel::PIXEL_ASPECT aspect = corvel::PIXEL_ASPECT_UNKNOWN;
    meta.GetPixelAspect(&aspect);
    // Two values are right: the default 1:1 while no sidecar is seen, and the document's 1.5:1
    // after that. UNKNOWN would mean that the query saw a block still being filled.
    if (aspect != corvel::PIXEL_ASPECT_1_1 && aspect != corvel::PIXEL_ASPECT_1_5_1) ++torn;
  }
  // The join has to come before the end of the test, because the thread uses the model and the
  // path by reference, and a thread still joinable when destroyed would end the process.
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}
