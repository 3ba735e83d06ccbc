// CNrtMeta::InheritFromXML: a record's NRT items copied into an existing
// sidecar, each step at its anchor; a step that fails writes nothing.
#include "NrtImportFixtures.h"
#include "NrtLogText.h"
#include "NrtMetaTest.h"

#include "TestSupport.h"
#include "nrt/XMLParser.h"

#include <platform/os/Text.h>

#include <gtest/gtest.h>

#include <functional>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace fs = std::filesystem;
using corvel::CLIP_INFO;
using corvel::CTime;
using corvel::CTimecode;
using nrt_fixture::Wide;
using nrt_test::LogLines;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {


// Runs the sidecar inherit on small documents built from the fragments below and compares what is
// left on disk. A test writes the document to the fixture's path, fills a source record, calls
// InheritFromXML on the model and reads the file back. Successful runs are compared as an outline
// of elements and attributes, failed ones as raw text, and the table also compares log lines.
// Frame positions are tied together by kStart, which is both the model's start timecode and the
// base for At. This opening leaves the root element unclosed; InheritDoc closes it.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<NonRealTimeMeta xmlns=\"urn:schemas-tervalo:nonRealTimeMeta\" lastUpdate=\"2024-01-01T00:00:00Z\">";

// A sidecar of the given root children.
std::string InheritDoc(const std::string& children) { return kHead + children + "</NonRealTimeMeta>\n"; }

const std::string kCreation = "<CreationDate value=\"2024-01-01T00:00:00Z\"/>";
const std::string kLastUpdate = "<LastUpdate value=\"2024-01-02T00:00:00Z\"/>";
// VideoLayout carries flip but no pixelAspect, so a removed flip and an added pixelAspect both
// show up in an outline. The single VideoFormat is also the anchor that TypicalUbit and KeyFrame
// are placed before.
const std::string kVideo =
    "<VideoFormat><VideoRecPort port=\"DIRECT\"/><VideoFrame videoCodec=\"RAW_4096_2160\" formatFps=\"24p\"/>"
    "<VideoLayout pixel=\"4096\" numOfVerticalLine=\"2160\" aspectRatio=\"16:9\" flip=\"normal\"/></VideoFormat>";
// Anchor for Camera and Device, which go directly after it; their steps need exactly one of these
// in the document.
const std::string kAudio = "<AudioFormat numOfChannel=\"0\"/>";
const std::string kRecord = "<AcquisitionRecord><Group name=\"G\"><Item name=\"A\" value=\"1\"/></Group></AcquisitionRecord>";
const std::string kExtended = "<ExtendedContents/>";
// Holds each anchor exactly once, so no step of a full source fails on it. TypicalUbit, KeyFrame,
// Device, Camera, Description and UserDescriptiveMetadata are absent and must be created. It must
// stay below its fragments: these strings are initialised in order of definition, and an earlier
// kBase would join strings not yet constructed.
const std::string kBase = "<Duration value=\"100\"/>" + kCreation + kLastUpdate + kVideo + kAudio +
                          "<RecordingMode type=\"normal\" cacheRec=\"false\"/>" + kRecord + kExtended;

// Well above zero so that a mark can lie before the start: At(-3) is frame 86397, and the inherit
// writes it as -3.
constexpr std::uint32_t kStart = 86400;

// The offset is signed and the sum is formed in 64 bits before the cast, so a negative offset is
// fine as long as kStart + offset does not drop below zero.
CTimecode At(std::int64_t offset) {
  CTimecode tc;
  tc.SetFrameMode(corvel::FRAMEMODE_24);
  tc.SetFrame(static_cast<std::uint32_t>(kStart + offset));
  return tc;
}

// A record with every item the inherit copies.
CLIP_INFO FullSource() {
  CLIP_INFO s;
  // Nine hours ahead, which the sidecar must show as the suffix +09:00 with the clock time itself
  // unshifted.
  const CTime::TIMEZONE_INFO tokyo{true, 9, 0};
  s.creationDateRaw.SetTime(2023, 3, 4, 5, 6, 7, &tokyo);
  s.lastUpdateNodeRaw.SetTime(2023, 3, 5, 6, 7, 8, &tokyo);
  s.typicalUbitPresent = true;
  s.typicalUbit = L"01020304";
  s.keyFramePresent = true;
  s.keyFrame = At(10);
  s.videoFormatPresent = true;
  // Expected in the sidecar as the text 1.25:1, in an attribute the base document does not have.
  s.pixelAspect = corvel::PIXEL_ASPECT_1_25_1;
  s.flip = static_cast<corvel::FLIP_TYPE>(9);  // unknown: the attribute goes
  s.cameraPresent = true;
  s.cameraManufacturer = L"Tavrin";
  s.cameraModelName = L"K90";
  s.cameraSerialNo = L"C1";
  s.devicePresent = true;
  s.deviceManufacturer = L"Tavrin";
  s.deviceModelName = L"REC";
  // An empty serial number still produces the attribute, as serialNo with an empty value. Empty
  // user metadata behaves differently: the empty project below yields no Meta element.
  s.deviceSerialNo = L"";
  s.descriptionPresent = true;
  s.description = L"a <description> & more";
  s.recordingModePresent = true;
  // Differs from the base document's normal mode, so the inserted RecordingMode can be told apart
  // from the existing one, which stays.
  s.recordingModeType = L"slow";
  s.cacheRec = true;
  s.userDescriptiveMetadataPresent = true;
  s.circle = L"true";
  s.project = L"";
  s.scene = L"12";
  s.take = L"3";
  s.shot = L"S";
  s.reel = L"R1";
  // Marks are stored as absolute timecodes but written relative to the model's start: -3 and 5
  // here.
  s.markIn = At(-3);
  s.markOut = At(5);
  return s;
}

// Root children as "Name" or "Name a=v ..." for the attributes asked.
std::vector<std::string> Outline(const fs::path& path) {
  corvel::CXMLParser parser;
  // The marker makes an unparsable file show up as a plain mismatch in the comparison instead of a
  // null root being dereferenced.
  if (!parser.Read(Wide(path).c_str())) return {"<unreadable>"};
  std::vector<std::string> out;
  for (auto* e = parser.GetRootElement()->getFirstElementChild(); e != nullptr; e = e->getNextElementSibling()) {
    std::string line = platform::os::WideToUtf8(corvel::XmlToWide(e->getTagName()));
    auto* attrs = e->getAttributes();
    for (XMLSize_t i = 0; i < attrs->getLength(); ++i) {
      line += " " + platform::os::WideToUtf8(corvel::XmlToWide(attrs->item(i)->getNodeName())) + "=" +
              platform::os::WideToUtf8(corvel::XmlToWide(attrs->item(i)->getNodeValue()));
    }
    const std::string text = platform::os::WideToUtf8(corvel::XmlToWide(e->getTextContent()));
    // Text is shown only for elements without child elements, since getTextContent would otherwise
    // gather the text of the whole subtree.
    if (e->getFirstElementChild() == nullptr && !text.empty()) line += " [" + text + "]";
    // Goes one level down and no further: the record's Group is listed, the Item inside it is not.
    for (auto* c = e->getFirstElementChild(); c != nullptr; c = c->getNextElementSibling()) {
      line += " {" + platform::os::WideToUtf8(corvel::XmlToWide(c->getTagName()));
      auto* ca = c->getAttributes();
      for (XMLSize_t i = 0; i < ca->getLength(); ++i)
        line += " " + platform::os::WideToUtf8(corvel::XmlToWide(ca->item(i)->getNodeName())) + "=" +
                platform::os::WideToUtf8(corvel::XmlToWide(ca->item(i)->getNodeValue()));
      line += "}";
    }
    out.push_back(line);
  }
  return out;
}

// Gives each test its own directory and model. The model's first clip supplies the start that key
// frame and marks are measured from; the source records leave their own ltcStart unset.
class Inherit : public ::testing::Test {
 protected:
  Inherit() {
    model_.m_clipInfo[0].ltcStart.SetFrameMode(corvel::FRAMEMODE_24);
    model_.m_clipInfo[0].ltcStart.SetFrame(kStart);
  }
  TempDir dir_;
  // Initialised from dir_, so it has to be declared after it.
  fs::path path_ = dir_ / "A001C002M01.xml";
  CImportProbe model_;
};

TEST_F(Inherit, EveryStepAtItsAnchor) {
  WriteFile(path_, InheritDoc(kBase));
  const CLIP_INFO source = FullSource();
  // An assertion, because after a failed inherit the outline would only describe the untouched
  // input.
  ASSERT_TRUE(model_.InheritFromXML(Wide(path_), &source, false, true));
  // The order follows from where each step inserts. TypicalUbit and then KeyFrame go before
  // VideoFormat, and Description and then RecordingMode before AcquisitionRecord, so each pair
  // keeps its step order. Camera and then Device go directly after AudioFormat, so the later
  // Device ends up first. Dates are replaced in place. The key frame is 86410 - 86400 = 10, and
  // the unknown flip removes flip="normal".
  const std::vector<std::string> expected = {
      "Duration value=100",
      "CreationDate value=2023-03-04T05:06:07+09:00",
      "LastUpdate value=2023-03-05T06:07:08+09:00",
      "TypicalUbit value=01020304",
      "KeyFrame frameCount=10",
      "VideoFormat {VideoRecPort port=DIRECT} {VideoFrame formatFps=24p videoCodec=RAW_4096_2160} {VideoLayout "
      "aspectRatio=16:9 numOfVerticalLine=2160 pixel=4096 pixelAspect=1.25:1}",
      "AudioFormat numOfChannel=0",
      "Device manufacturer=Tavrin modelName=REC serialNo=",
      "Camera manufacturer=Tavrin modelName=K90 serialNo=C1",
      "RecordingMode cacheRec=false type=normal",
      "Description [a <description> & more]",
      "RecordingMode cacheRec=true type=slow",
      "AcquisitionRecord {Group name=G}",
      "UserDescriptiveMetadata {Meta content=true name=Circle} {Meta content=R1 name=Reel} {Meta content=12 "
      "name=Scene} {Meta content=3 name=Take} {Meta content=S name=Shot} {Meta content=-3 name=MarkIn} {Meta "
      "content=5 name=MarkOut}",
      "ExtendedContents",
  };
  EXPECT_EQ(Outline(path_), expected);
}

// Each case isolates one step or one anchor rule by the combination of document and source record.
// A missing or repeated anchor is an error for some steps, while others fall back to another
// place.
TEST_F(Inherit, Table) {
  struct Case {
    const char* what;
    std::string document;
    std::function<void(CLIP_INFO&)> edit;
    bool keepLastUpdate;
    bool positions;
    bool ok;
    // Compared exactly, so an empty list means the call must log nothing.
    std::vector<std::string> log;
    std::vector<std::string> outline;  // when ok
  };
  const std::string udm = "<UserDescriptiveMetadata><Meta name=\"Reel\" content=\"old\"/></UserDescriptiveMetadata>";
  // Wraps a setter so that it starts from an empty record instead of the full one. Steps whose
  // items are absent are then skipped, and the outcome belongs to the step under test. The setter
  // is captured by value because the returned lambda outlives this call.
  auto only = [](std::function<void(CLIP_INFO&)> set) {
    return [set](CLIP_INFO& s) {
      s = CLIP_INFO{};
      set(s);
    };
  };
  const std::vector<Case> cases = {
      {"two AudioFormat elements: fails at the camera step, nothing written",
       InheritDoc(kBase + kAudio), [](CLIP_INFO&) {}, false, true, false,
       {E("<CNrtMeta::InheritCamera> <The Number of AudioFormat Node isn't 1>")}, {}},
      {"the LastUpdate element kept", InheritDoc(kCreation + kLastUpdate),
       only([](CLIP_INFO& s) {
         // A date differing from the document's, so an overwrite despite keepLastUpdate would show
         // in the outline.
         s.lastUpdateNodeRaw.SetTime(2023, 1, 1, 0, 0, 0, nullptr);
       }),
       true, true, true, {}, {"CreationDate value=2024-01-01T00:00:00Z", "LastUpdate value=2024-01-02T00:00:00Z"}},
      {"no LastUpdate element: nothing to do", InheritDoc(kCreation),
       only([](CLIP_INFO& s) { s.lastUpdateNodeRaw.SetTime(2023, 1, 1, 0, 0, 0, nullptr); }), false, true, true, {},
       {"CreationDate value=2024-01-01T00:00:00Z"}},
      {"two LastUpdate elements", InheritDoc(kLastUpdate + kLastUpdate),
       only([](CLIP_INFO& s) { s.lastUpdateNodeRaw.SetTime(2023, 1, 1, 0, 0, 0, nullptr); }), false, true, false,
       {E("<CNrtMeta::InheritLastUpdateNode> <There are some LastUpdate Nodes>")}, {}},
      {"no CreationDate element", InheritDoc(kVideo),
       only([](CLIP_INFO& s) { s.creationDateRaw.SetTime(2023, 1, 1, 0, 0, 0, nullptr); }), false, true, false,
       {E("<CNrtMeta::InheritCreationDate> <The Number of CreationDate Node isn't 1>")}, {}},
      {"without positions: no key frame, no marks", InheritDoc(kVideo + udm),
       only([](CLIP_INFO& s) {
         // Both the key frame and the mark are valid here, so only the positions flag can keep
         // them out. The cut is not a position and is still added, after the existing Reel, which
         // an empty source reel leaves at its old value.
         s.keyFramePresent = true;
         s.keyFrame = At(1);
         s.userDescriptiveMetadataPresent = true;
         s.markIn = At(2);
         s.cut = L"7";
       }),
       false, false, true, {},
       {"VideoFormat {VideoRecPort port=DIRECT} {VideoFrame formatFps=24p videoCodec=RAW_4096_2160} {VideoLayout "
        "aspectRatio=16:9 flip=normal numOfVerticalLine=2160 pixel=4096}",
        "UserDescriptiveMetadata {Meta content=old name=Reel} {Meta content=7 name=Cut}"}},
      {"typical user bits without a VideoFormat", InheritDoc(kAudio),
       only([](CLIP_INFO& s) {
         // Missing and repeated VideoFormat share one message; this case covers none at all, the
         // key frame case below covers two.
         s.typicalUbitPresent = true;
         s.typicalUbit = L"00";
       }),
       false, true, false, {E("<CNrtMeta::InheritTypicalUbit> <There are some VideoFormat Nodes or no Node>")}, {}},
      {"key frame with two VideoFormat elements", InheritDoc(kVideo + kVideo),
       only([](CLIP_INFO& s) {
         // Offset 0 is a valid key frame, so the step gets as far as looking for its anchor. A
         // default CTimecode, as in the case after this one, is skipped without an error.
         s.keyFramePresent = true;
         s.keyFrame = At(0);
       }),
       false, true, false, {E("<CNrtMeta::InheritKeyFrame> <There are some VideoFormat Nodes or no Node>")}, {}},
      {"an invalid key frame is passed over", InheritDoc(kVideo),
       only([](CLIP_INFO& s) { s.keyFramePresent = true; }), false, true, true, {},
       {"VideoFormat {VideoRecPort port=DIRECT} {VideoFrame formatFps=24p videoCodec=RAW_4096_2160} {VideoLayout "
        "aspectRatio=16:9 flip=normal numOfVerticalLine=2160 pixel=4096}"}},
      {"video format: flip set, pixel aspect removed", InheritDoc(kVideo),
       only([](CLIP_INFO& s) {
         // The two values take opposite paths: an unknown pixel aspect yields no attribute, while
         // flip 4 replaces normal with rotational.
         s.videoFormatPresent = true;
         s.pixelAspect = corvel::PIXEL_ASPECT_UNKNOWN;
         s.flip = corvel::FLIP_TYPE(4);
       }),
       false, true, true, {},
       {"VideoFormat {VideoRecPort port=DIRECT} {VideoFrame formatFps=24p videoCodec=RAW_4096_2160} {VideoLayout "
        "aspectRatio=16:9 flip=rotational numOfVerticalLine=2160 pixel=4096}"}},
      {"device with two AudioFormat elements", InheritDoc(kAudio + kAudio),
       only([](CLIP_INFO& s) { s.devicePresent = true; }), false, true, false,
       {E("<CNrtMeta::InheritDevice> <The Number of AudioFormat Node isn't 1>")}, {}},
      {"AudioFormat last: Camera appended to the root", InheritDoc(kAudio),
       only([](CLIP_INFO& s) { s.cameraPresent = true; }), false, true, true, {},
       {"AudioFormat numOfChannel=0", "Camera manufacturer= modelName= serialNo="}},
      {"two AcquisitionRecord elements", InheritDoc(kRecord + kRecord),
       only([](CLIP_INFO& s) { s.descriptionPresent = true; }), false, true, false,
       {E("<CNrtMeta::InheritDescription> <There are some AcquisitionRecord Nodes>")}, {}},
      {"recording mode with two ExtendedContents", InheritDoc(kExtended + kExtended),
       only([](CLIP_INFO& s) { s.recordingModePresent = true; }), false, true, false,
       {E("<CNrtMeta::InheritRecordingMode> <There are some ExtendedContents Nodes>")}, {}},
      {"no record: before ExtendedContents; neither: at the end", InheritDoc(kExtended),
       only([](CLIP_INFO& s) {
         // With no AcquisitionRecord to go before, the description falls back to ExtendedContents
         // as its anchor.
         s.descriptionPresent = true;
         s.description = L"d";
       }),
       false, true, true, {}, {"Description [d]", "ExtendedContents"}},
      {"user metadata with two ExtendedContents", InheritDoc(kExtended + kExtended),
       only([](CLIP_INFO& s) { s.userDescriptiveMetadataPresent = true; }), false, true, false,
       {E("<CNrtMeta::InheritUserDescriptiveMetadata> <There are some ExtendedContents Nodes>"),
        E("<CNrtMeta::InheritUserDescriptiveMetadata> <The Number of UserDescriptiveMetadata Node isn't 1>")},
       {}},
      {"nothing present: the document stays as it was", InheritDoc(kBase), only([](CLIP_INFO&) {}), false, true, true, {},
       {"Duration value=100", "CreationDate value=2024-01-01T00:00:00Z", "LastUpdate value=2024-01-02T00:00:00Z",
        "VideoFormat {VideoRecPort port=DIRECT} {VideoFrame formatFps=24p videoCodec=RAW_4096_2160} {VideoLayout "
        "aspectRatio=16:9 flip=normal numOfVerticalLine=2160 pixel=4096}",
        "AudioFormat numOfChannel=0", "RecordingMode cacheRec=false type=normal", "AcquisitionRecord {Group name=G}",
        "ExtendedContents"}},
  };
  // The file is rewritten for each case, so no case sees the result of the one before; the model
  // is shared by all of them.
  for (const Case& c : cases) {
    WriteFile(path_, c.document);
    CLIP_INFO source = FullSource();
    c.edit(source);
    // Starts as the opposite of the expected result, so the check passes only if the call really
    // assigned it.
    bool ok = !c.ok;
    const auto log = LogLines([&] { ok = model_.InheritFromXML(Wide(path_), &source, c.keepLastUpdate, c.positions); });
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(log, c.log) << c.what;
    if (c.ok) {
      EXPECT_EQ(Outline(path_), c.outline) << c.what;
    } else {
      // Byte equality, stricter than an outline. In the first case the date, user bit, key frame
      // and video steps come before the failing camera step, and none of their changes may reach
      // the disk.
      EXPECT_EQ(ReadFile(path_), c.document) << c.what;
    }
  }
}

// An empty path and a null record give the same single log line. For unreadable input only the
// result is checked, as the log lines are discarded.
TEST_F(Inherit, ArgumentsAndUnreadableFiles) {
  const CLIP_INFO source = FullSource();
  bool ok = true;
  const std::string nullLine = E("<CNrtMeta::InheritFromXML> <pPath || pNrtMeta == NULL>");
  EXPECT_EQ(LogLines([&] { ok = model_.InheritFromXML(L"", &source, false, true); }), std::vector<std::string>{nullLine});
  EXPECT_FALSE(ok);
  EXPECT_EQ(LogLines([&] { ok = model_.InheritFromXML(Wide(path_), nullptr, false, true); }),
            std::vector<std::string>{nullLine});
  EXPECT_FALSE(ok);
  LogLines([&] { ok = model_.InheritFromXML(Wide(dir_ / "missing.xml"), &source, false, true); });
  EXPECT_FALSE(ok);
  // The root is never closed, so the parse fails; the file must keep exactly this text.
  WriteFile(path_, "<NonRealTimeMeta>");
  LogLines([&] { ok = model_.InheritFromXML(Wide(path_), &source, false, true); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(path_), "<NonRealTimeMeta>");
}

}  // namespace
