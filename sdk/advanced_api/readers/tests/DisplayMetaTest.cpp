// Display lists of the clip formats: captions and row counts with and without
// their optional groups, where each value comes from, the value formats, the
// block rules and the failures.
#include "readers/DisplayMeta.h"
#include "readers/K70RawNrtMeta.h"
#include "readers/K90RawNrtMeta.h"
#include "readers/MovNrtMeta.h"
#include "readers/VespNrtMeta.h"

#include <gtest/gtest.h>

#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

using corvel::CLIP_INFO;
using corvel::CTimecode;
using corvel::FRAMEMODE;
using Captions = std::vector<std::wstring>;

namespace {

// The numbers are spelled out instead of being taken from corvel::rc, so these tests also fail
// when a code returned by the models changes its value.
constexpr corvel::RESULT kFail = static_cast<corvel::RESULT>(0x80000001);
constexpr corvel::RESULT kInvalidArg = static_cast<corvel::RESULT>(0x82000002);

// Gives the tests the model's blocks, camera kind and mutex.
template <class T>
struct Model : T {
  // Deriving from the model gives access to its inherited members. The explicit this is needed
  // because T is a template parameter, so names of its base are not looked up otherwise. No lock
  // is taken here: tests change blocks before other threads use the model.
  CLIP_INFO& Block(int i) { return this->m_clipInfo[i]; }
  void SetCameraKind(std::int32_t kind) { this->m_cameraKind = kind; }
  boost::mutex& Mutex() { return this->m_mutex; }
};

// These texts repeat the set names of the library code rather than using its constants. If one of
// them changed on one side only, the rows of that set would come out empty or missing and the
// value tests would fail. The objects must also stay above kItems, which copies them, since
// globals in one source file are initialised in order of definition.
const std::wstring kCums = L"CameraUnitMetadataSet";
const std::wstring kK90 = L"TavrinK90CameraMetadataSet";
const std::wstring kPosture = L"CameraPostureMetadataSet";
const std::wstring kCooke = L"CookeProtocolLensMetadataSet";
const std::wstring kLens = L"LensUnitMetadataSet";

// Every item any list reads, by set.
const std::map<std::wstring, std::vector<std::wstring>> kItems = {
    {kCums,
     {L"AutoExposureMode", L"ExposureIndexOfPhotoMeter", L"AutoFocusSensingAreaSetting",
      L"NeutralDensityFilterWheelSetting", L"ImageSensorDimensionEffectiveWidth",
      L"ImageSensorDimensionEffectiveHeight", L"ImageSensorReadoutMode", L"ShutterSpeedAngle", L"ShutterSpeedTime",
      L"CameraMasterGainAdjustment", L"ISOSensitivity", L"ElectricalExtenderMagnification", L"AutoWhiteBalanceMode",
      L"WhiteBalance", L"TintCorrection", L"CameraMasterBlackLevel", L"CameraKneePoint", L"CameraKneeSlope",
      L"CaptureGammaEquation", L"GammaForCDL", L"CaptureColorPrimaries", L"CameraAttributes"}},
    {kK90,
     {L"EffectiveMarkerAspectRatio", L"UserFrameLine1", L"UserFrameLine2", L"ActiveAreaAspectRatio",
      L"PixelAspectRatio", L"RotaryShutterMode", L"ImageOrientation", L"RawBlackCodeValue", L"RawGrayCodeValue",
      L"RawWhiteCodeValue", L"GammaForLook", L"ColorForLook", L"PreCDLTransform", L"PostCDLTransform",
      L"LookProcessBaked", L"MonitoringCharacteristics", L"MonitoringBaseCurve", L"MonitoringColorPrimaries",
      L"MonitoringCodingEquations", L"MonitoringDescriptions", L"LEDWallColorTemperature",
      L"LightBlendRatioWithLEDWall", L"LEDWallMoireAlertLevel"}},
    {kPosture, {L"CameraTiltAngle", L"CameraRollAngle"}},
    {kCooke,
     {L"FocusDistance", L"ApertureValue", L"ApertureScaleSetting", L"EffectiveFocalLength", L"HyperfocalDistance",
      L"NearFocusDistance", L"FarFocusDistance", L"HorizontalFieldOfView", L"EntrancePupilPosition",
      L"NormalisedZoomValue", L"CookeProtocolUserMetadata", L"LensSerialNumber", L"LensAttributes",
      L"ZeissExtendedData", L"CookeProtocolStartupCommand", L"CookeProtocolInertialDataStatus"}},
    {kLens,
     {L"IrisFNumber", L"IrisTNumber", L"IrisRingPosition", L"FocusPositionFromImagePlane", L"FocusRingPosition",
      L"MacroSetting", L"LensZoom35mmStillCameraEquivalent", L"LensZoomActualFocalLength", L"ZoomRingPosition",
      L"AnamorphicLensSqueezeRatio", L"OpticalExtenderMagnification", L"LensAttributes"}},
};

// Names the optional sets that Fill adds; the two other sets are added in all cases. Braced values
// follow the member order, so {false, true, true} means lens protocol and lens set without
// posture.
struct Groups {
  bool posture = false;
  bool cooke = false;
  bool lens = false;
};

// A block with every field set; each acquisition item's text names its set
// and item ("CameraUnitMetadataSet/ISOSensitivity") so a row shows where its
// value came from. The camera set and the camera-specific set are always
// there; the optional sets as asked.
void Fill(CLIP_INFO& b, Groups g, const std::wstring& tag = L"") {
  // Fill overwrites fields but does not clear acquisitionGroups, so a second call can add a set
  // but not take one away. GroupsForTheSidecarBlock relies on that when it fills block 0 twice. A
  // field that a test wants different has to be changed after Fill.
  b.bValid = true;
  b.creationDate = corvel::CTime(2023, 5, 1, 9, 4, 7, nullptr);
  b.lastUpdate = corvel::CTime(2024, 12, 31, 23, 59, 58, nullptr);
  b.targetMaterialUmidRef = L"060A2B340101010501010D4313000000";
  // At 24 frames a second 86400 frames are 3600 seconds, so the start shows as 01:00:00:00. The
  // duration of 100 frames is 4 seconds and 4 frames. The end 86499 is start plus duration minus
  // 1, shown as 01:00:04:03, so the stored end and the one QuickTime works out agree for this
  // block.
  b.ltcStart = CTimecode(86400, corvel::FRAMEMODE_24);
  b.ltcEnd = CTimecode(86499, corvel::FRAMEMODE_24);
  b.duration = CTimecode(100, corvel::FRAMEMODE_24);
  b.keyFramePresent = true;
  b.keyFrame = CTimecode(86410, corvel::FRAMEMODE_24);
  b.videoFormatPresent = true;
  b.videoCodecName = L"K90 RAW";
  b.videoCodecProfile = L"H422";
  b.formatFps = L"24p";
  b.cameraType = L"K90";
  b.captureFps = L"48p";
  b.pixel = 4096;
  b.numOfVerticalLine = 2160;
  b.aspectRatio = L"17:9";
  b.pixelAspect = corvel::PIXEL_ASPECT_2_1;
  b.flip = corvel::FLIP_TYPE(2);
  b.audioFormatPresent = true;
  b.numOfChannel = 4;
  corvel::AUDIO_CHANNEL_INFO ch;
  ch.audioCodec = L"LPCM";
  ch.bitDepth = 24;
  ch.samplingRate = 48000;
  b.audioChannels.assign(4, ch);
  b.descriptionPresent = true;
  b.description = L"desc" + tag;
  b.recordingModePresent = true;
  b.recordingModeType = L"normal";
  b.lutPresent = true;
  b.lutName = L"look.cube";
  b.userDescriptiveMetadataPresent = true;
  b.circle = L"circle";
  b.project = L"project";
  b.directorName = L"director";
  b.directorOfPhotographyName = L"dop";
  b.production = L"production";
  b.scene = L"scene";
  b.cut = L"cut";
  b.take = L"take";
  b.cameraIndex = L"A";
  b.reel = L"reel";
  b.shot = L"shot";
  // The marks lie 20 and 30 frames after the start: 01:00:00:20 and, since 30 frames are 1 second
  // and 6 frames, 01:00:01:06.
  b.markIn = CTimecode(86420, corvel::FRAMEMODE_24);
  b.markOut = CTimecode(86430, corvel::FRAMEMODE_24);
  b.acquisitionRecordPresent = true;
  for (const auto& [set, items] : kItems) {
    // Skipping the set here keeps it out of the map altogether, which is different from a set
    // without items: an empty sidecar posture set gives no posture rows, while a missing one can
    // give two empty rows.
    if ((set == kPosture && !g.posture) || (set == kCooke && !g.cooke) || (set == kLens && !g.lens)) continue;
    // With the tag "xml:" ApertureValue becomes "xml:CookeProtocolLensMetadataSet/ApertureValue",
    // which tells the values of block 1 from those of block 0.
    for (const auto& item : items) b.acquisitionGroups[set][item] = tag + set + L"/" + item;
  }
}

Captions CaptionsOf(const DisplayMetaList& list) {
  Captions c;
  for (const auto& row : list) c.push_back(row.caption);
  return c;
}

// Joins the pieces in the order given, so the expected list is compared for order as well as
// content. An empty piece stands for an optional group that is not shown.
Captions Cat(std::initializer_list<Captions> parts) {
  Captions all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// ---- each list, piece by piece ----
const Captions kHead7 = {L"Creation Date", L"Last Update", L"UMID", L"Start", L"End", L"Duration", L"Poster Frame"};
// Camera has to stay first: MovList drops the first caption to get the seven video rows of a
// QuickTime clip with video.
const Captions kVideo8 = {L"Camera",      L"Video Codec", L"Resolution",   L"Aspect Ratio",
                          L"Format FPS",  L"Capture FPS", L"Pixel Aspect", L"Flip"};
const Captions kAudio4 = {L"Number of Audio Channels", L"Audio Codec", L"Audio Bit Depth", L"Audio Sampling Rate"};
// The count matters beyond the lists: the posture test finds the row before the closing rows by
// counting back 15. The export test treats these captions as not exported.
const Captions kClosing14 = {L"Description", L"Circle", L"Project", L"Director Name", L"Director of Photography Name",
                             L"Production",  L"Camera Index", L"Reel", L"Scene", L"Cut", L"Take", L"Shot",
                             L"Mark In",     L"Mark Out"};
const Captions kK90Camera17 = {
    L"Exposure Index",        L"ND Filter Wheel",      L"Image Sensor Readout Mode",
    L"Shutter Speed Angle",   L"ISO Sensitivity",      L"White Balance",
    L"Capture Gamma Equation", L"Gamma for CDL",       L"Camera Attributes",
    L"Effective Marker Aspect Ratio", L"Rotary Shutter Mode", L"Raw Black Code",
    L"Raw Gray Code",         L"Raw White Code",       L"Monitoring Characteristics",
    L"Monitoring Base Curve", L"Monitoring Descriptions"};
const Captions kCookeCommon10 = {L"Focus Distance",          L"Aperture Value",
                                 L"Aperture Ring T Stop Position", L"Current Focal Length",
                                 L"Hyperfocal Distance",     L"Near Focus Distance",
                                 L"Far Focus Distance",      L"Horizontal Field of View",
                                 L"Entrance Pupil Position", L"Normalised Zoom Value"};
const Captions kK90Cooke12 = Cat({kCookeCommon10, {L"Cooke Protocol User Metadata", L"Lens Serial Number"}});
const Captions kCooke14 = Cat(
    {kCookeCommon10, {L"Lens Serial Number", L"ZEISS eXtended Data", L"Cooke Distortion Mapping", L"Cooke Inertial Data"}});
const Captions kLens12 = {L"Iris F-Number",      L"Iris T-Number",
                          L"Iris Ring Position", L"Focus Position From Image Plane",
                          L"Focus Ring Position", L"Macro Setting",
                          L"Lens Zoom 35mm Still Camera Equivalent", L"Lens Zoom Actual Focal Length",
                          L"Zoom Ring Position", L"Anamorphic Lens Squeeze Ratio",
                          L"Optical Extender Magnification", L"Lens Attributes"};
const Captions kPosture2 = {L"Camera Tilt Angle", L"Camera Roll Angle"};
// The camera set holds 22 items in kItems; the two missing here are the knee point and the knee
// slope, which only the RG810 list shows.
const Captions kCums20 = {L"Auto Exposure Mode",
                          L"Exposure Index",
                          L"Auto Focus Sensing Area Setting",
                          L"ND Filter Wheel",
                          L"Image Sensor Dimension Effective Width",
                          L"Image Sensor Dimension Effective Height",
                          L"Image Sensor Readout Mode",
                          L"Shutter Speed Angle",
                          L"Shutter Speed Time",
                          L"Camera Master Gain Adjustment",
                          L"ISO Sensitivity",
                          L"Electrical Extender Magnification",
                          L"Auto White Balance Mode",
                          L"White Balance",
                          L"Tint Correction",
                          L"Camera Master Black Level",
                          L"Capture Gamma Equation",
                          L"Gamma for CDL",
                          L"Color Primaries",
                          L"Camera Attributes"};
const Captions kMonitoringTail = {L"Monitoring Characteristics", L"Monitoring Base Curve",
                                  L"Monitoring Color Primaries", L"Monitoring Coding Equations",
                                  L"Monitoring Descriptions"};
const Captions kLookRows = {L"Gamma For Look", L"Color For Look", L"Pre-CDL Transform", L"Post-CDL Transform",
                            L"Look Process Baked"};
const Captions kLedRows = {L"LED Wall Color Temperature", L"Light Blend Ratio with LED Wall",
                           L"LED Wall Moire Alert Level"};
const Captions kRawCodes = {L"Raw Black Code", L"Raw Gray Code", L"Raw White Code"};
const Captions kK70K90Set22 =
    Cat({{L"Effective Marker Aspect Ratio", L"User Frame Line1", L"User Frame Line2", L"Active Area Aspect Ratio",
          L"Pixel Aspect Ratio", L"Image Orientation"},
         kRawCodes, kLookRows, kMonitoringTail, kLedRows});
const Captions kVespK90Set20 =
    Cat({{L"Effective Marker Aspect Ratio", L"User Frame Line1", L"User Frame Line2", L"Active Area Aspect Ratio",
          L"Pixel Aspect Ratio", L"Rotary Shutter Mode", L"Image Orientation"},
         kLookRows, kMonitoringTail, kLedRows});
// RG810 clips are listed by the K70 class with camera kind 8, and these rows take the place of
// both the shared camera rows and the K90 set rows. There are knee rows but no look or LED wall
// rows.
const Captions kRg810Camera20 = {L"Exposure Index",
                                 L"ND Filter Wheel",
                                 L"Image Sensor Dimension Effective Width",
                                 L"Image Sensor Dimension Effective Height",
                                 L"Image Sensor Readout Mode",
                                 L"Shutter Speed Angle",
                                 L"Camera Master Gain Adjustment",
                                 L"ISO Sensitivity",
                                 L"Auto White Balance Mode",
                                 L"White Balance",
                                 L"Camera Knee Point",
                                 L"Camera Knee Slope",
                                 L"Capture Gamma Equation",
                                 L"Camera Attributes",
                                 L"Effective Marker Aspect Ratio",
                                 L"Raw Black Code",
                                 L"Raw Gray Code",
                                 L"Raw White Code",
                                 L"Monitoring Base Curve",
                                 L"Monitoring Descriptions"};
// The first 24 captions, raw codes included, follow kCameraRows of the QuickTime reader; the look
// and monitoring rows come after them from shared tables. There are no LED wall rows.
const Captions kMovCamera34 = Cat({{L"Auto Exposure Mode", L"Exposure Index", L"Auto Focus Sensing Area Setting",
                                    L"Image Sensor Dimension Effective Width",
                                    L"Image Sensor Dimension Effective Height", L"Image Sensor Readout Mode",
                                    L"Camera Master Gain Adjustment", L"ISO Sensitivity",
                                    L"Electrical Extender Magnification", L"Auto White Balance Mode",
                                    L"White Balance", L"Tint Correction", L"Camera Master Black Level",
                                    L"Capture Gamma Equation", L"Gamma for CDL", L"Color Primaries",
                                    L"Camera Attributes", L"Effective Marker Aspect Ratio",
                                    L"Active Area Aspect Ratio", L"Pixel Aspect Ratio", L"Image Orientation"},
                                   kRawCodes, kLookRows, kMonitoringTail});

const Captions kK70Opening22 =
    Cat({kHead7, {L"Recording Mode", L"Drop Frame"}, kVideo8, {L"Embedded 3DLUT"}, kAudio4});

// 7 + 1 + 8 + 4 + 17 + 14 rows give 51. The lens protocol adds 12 and the lens set a single row,
// 64 with both. The posture flag is not looked at, since K90 has no posture rows.
Captions K90List(Groups g) {
  return Cat({kHead7, {L"Drop Frame"}, kVideo8, kAudio4, kK90Camera17, g.cooke ? kK90Cooke12 : Captions{},
              g.lens ? Captions{L"Lens Attributes"} : Captions{}, kClosing14});
}
Captions K70List(Groups g) {
  return Cat({kK70Opening22, kCums20, kK70K90Set22, g.posture ? kPosture2 : Captions{}, g.cooke ? kCooke14 : Captions{},
              g.lens ? kLens12 : Captions{}, kClosing14});
}
// The base is 22 + 20 + 14 = 56 rows. Posture and lens-protocol sets in the block add nothing; the
// lens set adds two rows, so a block with every set gives 58.
Captions Rg810List(Groups g) {
  return Cat({kK70Opening22, kRg810Camera20, g.lens ? Captions{L"Iris F-Number", L"Lens Attributes"} : Captions{},
              kClosing14});
}
Captions VespList(Groups g) {
  return Cat({kHead7,
              {L"Recording Mode", L"Drop Frame", L"Video Codec", L"Resolution", L"Video Signal", L"Sub Sampling",
               L"Video Bit Depth", L"Aspect Ratio", L"Format FPS", L"Capture FPS", L"Pixel Aspect", L"Flip",
               L"Embedded 3DLUT"},
              kAudio4, kCums20, kVespK90Set20, g.posture ? kPosture2 : Captions{}, g.cooke ? kCooke14 : Captions{},
              g.lens ? kLens12 : Captions{}, kClosing14});
}
// The opening has no UMID and no Poster Frame. 6 + 7 + 4 + 34 + 14 rows give 65. Without video the
// Camera caption comes in as well, one row more. The posture flag is not used.
Captions MovList(Groups g, bool video = true) {
  const Captions videoRows = video ? Captions(kVideo8.begin() + 1, kVideo8.end()) : kVideo8;
  return Cat({{L"Creation Date", L"Last Update", L"Start", L"End", L"Duration", L"Drop Frame"}, videoRows, kAudio4,
              kMovCamera34, g.cooke ? kCooke14 : Captions{}, g.lens ? kLens12 : Captions{}, kClosing14});
}

// Builds a model with only block 0 filled, so a test that lists block 1 has to fill it itself. The
// kind here is the camera kind, not the block number that GetDisplayMeta calls kind. The result is
// held by base pointer so that all formats fit one table; tests that need the block cast back to
// the Model wrapper.
template <class T>
std::unique_ptr<CNrtMeta> Make(Groups g, std::int32_t kind, bool video) {
  auto m = std::make_unique<Model<T>>();
  Fill(m->Block(0), g);
  m->Block(0).videoFormatPresent = video;
  m->SetCameraKind(kind);
  return m;
}

// Uses EXPECT because the ASSERT macros of GoogleTest return without a value and cannot stand in a
// function that returns one. After a failure the test goes on with the rows that were added. The
// call locks the model's mutex, so it must not be made by a thread that holds it.
DisplayMetaList ListOf(CNrtMeta& m, std::int32_t kind = 0) {
  DisplayMetaList list;
  EXPECT_EQ(m.GetDisplayMeta(kind, &list), 0);
  return list;
}

}  // namespace

// Compares the complete caption sequence of the formats for chosen optional sets. The cases
// without video show that K90 and Vesp keep their row count while QuickTime grows from 65 to 66.
// The RG810 case with every set shows that sets a list does not use add no rows.
TEST(DisplayMeta, CaptionsAndRowCountsOfEveryFormat) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CNrtMeta>(Groups, std::int32_t, bool)> make;
    std::int32_t cameraKind;
    Groups groups;
    bool video;
    std::size_t count;
    Captions expected;
  };
  const Groups none{}, all{true, true, true};
  const std::vector<Case> cases = {
      {"K90", Make<CK90RawNrtMeta>, 5, none, true, 51, K90List(none)},
      {"K90 lens groups", Make<CK90RawNrtMeta>, 5, all, true, 64, K90List(all)},
      {"K90 lens set only", Make<CK90RawNrtMeta>, 5, {false, false, true}, true, 52, K90List({false, false, true})},
      {"K70", Make<CK70RawNrtMeta>, 6, none, true, 78, K70List(none)},
      {"K70 all groups", Make<CK70RawNrtMeta>, 6, all, true, 106, K70List(all)},
      {"V-QRL posture only", Make<CK70RawNrtMeta>, 15, {true, false, false}, true, 80, K70List({true, false, false})},
      {"RG810", Make<CK70RawNrtMeta>, 8, none, true, 56, Rg810List(none)},
      {"RG810 with every set", Make<CK70RawNrtMeta>, 8, all, true, 58, Rg810List(all)},
      {"Vesp", Make<CVespNrtMeta>, 0, none, true, 78, VespList(none)},
      {"Vesp all groups", Make<CVespNrtMeta>, 8, all, true, 106, VespList(all)},
      {"QuickTime", Make<CMovNrtMeta>, 0, none, true, 65, MovList(none)},
      {"QuickTime lens groups", Make<CMovNrtMeta>, 0, all, true, 91, MovList(all)},
      {"QuickTime without video", Make<CMovNrtMeta>, 0, none, false, 66, MovList(none, false)},
      {"K90 without video", Make<CK90RawNrtMeta>, 5, none, false, 51, K90List(none)},
      {"Vesp without video", Make<CVespNrtMeta>, 0, none, false, 78, VespList(none)},
  };
  for (const Case& k : cases) {
    auto model = k.make(k.groups, k.cameraKind, k.video);
    const DisplayMetaList list = ListOf(*model);
    EXPECT_EQ(list.size(), k.count) << k.name;
    // Checks the expected list against the written count too, so a slip in the caption pieces is
    // told apart from a wrong list of the model.
    EXPECT_EQ(k.expected.size(), k.count) << k.name;
    EXPECT_EQ(CaptionsOf(list), k.expected) << k.name;
  }
}

// The metadata export finds rows by the names of GetMetaNameList; every
// caption that it carries must be one of them, letter for letter.
TEST(DisplayMeta, ExportedCaptionsAreMetaNames) {
  CK90RawNrtMeta names;
  std::vector<std::wstring> list;
  ASSERT_EQ(names.GetMetaNameList(&list), 0);
  ASSERT_EQ(list.size(), 94u);
  const std::set<std::wstring> known(list.begin(), list.end());
  std::set<std::wstring> notExported = {L"Last Update", L"Poster Frame", L"Recording Mode", L"Pixel Aspect", L"Flip"};
  notExported.insert(kClosing14.begin(), kClosing14.end());

  const Groups all{true, true, true};
  std::set<std::wstring> shown;
  for (auto make : {Make<CK90RawNrtMeta>, Make<CK70RawNrtMeta>, Make<CVespNrtMeta>, Make<CMovNrtMeta>}) {
    // Kind 8 makes the K70 class give the RG810 list, the only one with the knee rows. With kind 0
    // alone those captions would not be compared with the names.
    for (const std::int32_t kind : {0, 8}) {
      auto model = make(all, kind, true);
      for (const auto& row : ListOf(*model)) {
        if (notExported.count(row.caption)) continue;
        EXPECT_TRUE(known.count(row.caption)) << std::string(row.caption.begin(), row.caption.end());
        shown.insert(row.caption);
      }
    }
  }
  // And every exported name has a row in some MXF or QuickTime list.
  for (const auto& name : list) EXPECT_TRUE(shown.count(name)) << std::string(name.begin(), name.end());
}

// Where each row's value comes from, for a block with everything set.
TEST(DisplayMeta, ValueSources) {
  const Groups all{true, true, true};
  // Builds the text that Fill stores in an item, so a wrong value in a failure message names the
  // item that was read instead.
  auto item = [](const std::wstring& set, const std::wstring& name) { return set + L"/" + name; };
  const std::map<std::wstring, std::wstring> common = {
      {L"Creation Date", L"2023-05-01 09:04:07"},
      {L"Last Update", L"2024-12-31 23:59:58"},
      {L"UMID", L"060A2B340101010501010D4313000000"},
      {L"Start", L"01:00:00:00"},
      {L"Duration", L"00:00:04:04"},
      {L"Drop Frame", L"NDF"},
      {L"Resolution", L"4096x2160"},
      {L"Aspect Ratio", L"17:9"},
      {L"Format FPS", L"24p"},
      {L"Capture FPS", L"48p"},
      {L"Pixel Aspect", L"2:1"},
      {L"Flip", L"horizontal"},
      {L"Number of Audio Channels", L"4"},
      {L"Audio Codec", L"LPCM"},
      {L"Audio Bit Depth", L"24"},
      {L"Audio Sampling Rate", L"48000"},
      {L"Exposure Index", item(kCums, L"ExposureIndexOfPhotoMeter")},
      {L"ND Filter Wheel", item(kCums, L"NeutralDensityFilterWheelSetting")},  // not a number: unchanged
      {L"White Balance", item(kCums, L"WhiteBalance")},
      {L"Gamma for CDL", item(kCums, L"GammaForCDL")},
      {L"Monitoring Descriptions", item(kK90, L"MonitoringDescriptions")},
      {L"Focus Distance", item(kCooke, L"FocusDistance")},
      {L"Description", L"desc"},
      {L"Camera Index", L"A"},
      {L"Mark In", L"01:00:00:20"},
      {L"Mark Out", L"01:00:01:06"},
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CNrtMeta>(Groups, std::int32_t, bool)> make;
    std::int32_t cameraKind;
    std::map<std::wstring, std::wstring> own;
  };
  // Holds rows that are special to a format or whose source differs. K90 takes Lens Serial Number
  // from the LensAttributes item of the lens-protocol set, K70 and QuickTime from
  // LensSerialNumber. Tint Correction shows 0.00000 because the text that Fill stores is not a
  // number, while the micron rows add "um" to the text as it is.
  const std::vector<Case> cases = {
      {"K90", Make<CK90RawNrtMeta>, 5,
       {{L"End", L"01:00:04:03"},
        {L"Poster Frame", L"01:00:00:10"},
        {L"Camera", L"K90"},
        {L"Video Codec", L"K90 RAW"},
        {L"Rotary Shutter Mode", item(kK90, L"RotaryShutterMode")},
        {L"Cooke Protocol User Metadata", item(kCooke, L"CookeProtocolUserMetadata")},
        {L"Lens Serial Number", item(kCooke, L"LensAttributes")},
        {L"Lens Attributes", item(kLens, L"LensAttributes")}}},
      {"K70", Make<CK70RawNrtMeta>, 6,
       {{L"Recording Mode", L"normal"},
        {L"Embedded 3DLUT", L"look.cube"},
        {L"Camera", L"K90"},
        {L"Shutter Speed Time", item(kCums, L"ShutterSpeedTime") + L"sec"},
        {L"Tint Correction", L"0.00000"},
        {L"Image Sensor Dimension Effective Width", item(kCums, L"ImageSensorDimensionEffectiveWidth") + L"um"},
        {L"Color Primaries", item(kCums, L"CaptureColorPrimaries")},
        {L"Capture Gamma Equation", item(kCums, L"CaptureGammaEquation")},
        {L"Lens Serial Number", item(kCooke, L"LensSerialNumber")},
        {L"ZEISS eXtended Data", L"Available"},
        {L"Cooke Distortion Mapping", L"Available"},
        {L"Cooke Inertial Data", item(kCooke, L"CookeProtocolInertialDataStatus")},
        {L"Camera Tilt Angle", item(kPosture, L"CameraTiltAngle")},
        {L"Lens Attributes", item(kLens, L"LensAttributes")},
        {L"LED Wall Moire Alert Level", item(kK90, L"LEDWallMoireAlertLevel")}}},
      {"RG810", Make<CK70RawNrtMeta>, 8,
       {{L"Camera Knee Point", item(kCums, L"CameraKneePoint")},
        {L"Camera Knee Slope", item(kCums, L"CameraKneeSlope")},
        {L"Iris F-Number", item(kLens, L"IrisFNumber")},
        {L"Lens Attributes", item(kLens, L"LensAttributes")}}},
      {"Vesp", Make<CVespNrtMeta>, 15,
       {{L"Video Signal", L"YCbCr"},
        {L"Sub Sampling", L"4:2:2"},
        {L"Video Bit Depth", L"10"},
        {L"Capture Gamma Equation", item(kCums, L"CaptureGammaEquation")},  // GVX-7100 rule is K70's only
        {L"Rotary Shutter Mode", item(kK90, L"RotaryShutterMode")},
        {L"Iris T-Number", item(kLens, L"IrisTNumber")}}},
      {"QuickTime", Make<CMovNrtMeta>, 0,
       {{L"End", L"01:00:04:03"},  // start + duration - 1, not the block's LTC end
        {L"Video Codec", L"K90 RAW"},
        {L"Image Sensor Dimension Effective Height", item(kCums, L"ImageSensorDimensionEffectiveHeight") + L"um"},
        {L"Raw Gray Code", item(kK90, L"RawGrayCodeValue")},
        {L"Lens Serial Number", item(kCooke, L"LensSerialNumber")}}},
  };
  for (const Case& k : cases) {
    auto model = k.make(all, k.cameraKind, true);
    const DisplayMetaList list = ListOf(*model);
    auto expected = k.own;
    // insert keeps entries that are already there, so a format's own expectation wins over the
    // shared one.
    expected.insert(common.begin(), common.end());
    for (const auto& [caption, value] : expected) {
      const std::wstring* got = list.Find(caption);
      if (got == nullptr) continue;  // a row this format does not have
      EXPECT_EQ(*got, value) << k.name << ": " << std::string(caption.begin(), caption.end());
    }
    // Complements the skip above: a row listed as a format's own must exist, otherwise its absence
    // would pass unnoticed.
    for (const auto& [caption, value] : k.own) EXPECT_NE(list.Find(caption), nullptr) << k.name;
  }
  // The QuickTime End ignores the block's own LTC end.
  auto mov = Make<CMovNrtMeta>({}, 0, true);
  // The cast back is valid because Make built exactly this wrapper type. Frame 5 lies before the
  // start, so an End taken from the block would show 00:00:00:05.
  static_cast<Model<CMovNrtMeta>&>(*mov).Block(0).ltcEnd = CTimecode(5, corvel::FRAMEMODE_24);
  EXPECT_EQ(ListOf(*mov).Value(L"End"), L"01:00:04:03");
}

// Calls the formatters directly first, then checks through real lists that the rows use them.
TEST(DisplayMeta, ValueFormats) {
  namespace dm = corvel::display;
  struct Case {
    std::function<std::wstring(const std::wstring&)> format;
    std::wstring in, out;
  };
  // The ND filter has words for 1 and 65535; other whole numbers n become 1/n as long as they fit
  // 64 unsigned bits, and 18446744073709551615 is the last that does. The angle is in sixtieths of
  // a degree: 10799 / 60 is 179.983, shown as 179.98deg. Tint is in units of 0.00001, so -500
  // gives -0.00500, and text without a number counts as 0. Empty text stays empty in each of them.
  const std::vector<Case> cases = {
      {dm::FormatNdFilterWheel, L"1", L"Clear"},
      {dm::FormatNdFilterWheel, L"65535", L"Close"},
      {dm::FormatNdFilterWheel, L"4", L"1/4"},
      {dm::FormatNdFilterWheel, L"64", L"1/64"},
      {dm::FormatNdFilterWheel, L"0", L"1/0"},
      {dm::FormatNdFilterWheel, L"18446744073709551615", L"1/18446744073709551615"},
      {dm::FormatNdFilterWheel, L"18446744073709551616", L"18446744073709551616"},
      {dm::FormatNdFilterWheel, L"-1", L"-1"},
      {dm::FormatNdFilterWheel, L"ND4", L"ND4"},
      {dm::FormatNdFilterWheel, L"", L""},
      {dm::FormatShutterSpeedAngle, L"10800", L"180.00deg"},
      {dm::FormatShutterSpeedAngle, L"2700", L"45.00deg"},
      {dm::FormatShutterSpeedAngle, L"0", L"0.00deg"},
      {dm::FormatShutterSpeedAngle, L"10799", L"179.98deg"},
      {dm::FormatShutterSpeedAngle, L"172.8deg", L"172.8deg"},
      {dm::FormatShutterSpeedAngle, L"nan", L"nan"},
      {dm::FormatShutterSpeedAngle, L"", L""},
      {dm::FormatShutterSpeedTime, L"1/48", L"1/48sec"},
      {dm::FormatShutterSpeedTime, L"20.8ms", L"20.8ms"},
      {dm::FormatShutterSpeedTime, L"", L""},
      {dm::FormatTintCorrection, L"12345", L"0.12345"},
      {dm::FormatTintCorrection, L"-500", L"-0.00500"},
      {dm::FormatTintCorrection, L"250", L"0.00250"},
      {dm::FormatTintCorrection, L"0", L"0.00000"},
      {dm::FormatTintCorrection, L"abc", L"0.00000"},
      {dm::FormatTintCorrection, L"", L""},
      {dm::FormatMicrons, L"24000", L"24000um"},
      {dm::FormatMicrons, L"", L""},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.format(k.in), k.out) << std::string(k.in.begin(), k.in.end());
  }

  // Wired into the lists: K70 rows read through the formatters, an absent
  // item stays empty (no lone "um").
  Model<CK70RawNrtMeta> k70;
  Fill(k70.Block(0), {});
  auto& cums = k70.Block(0).acquisitionGroups[kCums];
  cums[L"NeutralDensityFilterWheelSetting"] = L"65535";
  cums[L"ShutterSpeedAngle"] = L"10800";
  cums[L"ShutterSpeedTime"] = L"20.8ms";
  cums[L"TintCorrection"] = L"12345";
  cums[L"ImageSensorDimensionEffectiveWidth"] = L"24000";
  cums.erase(L"ImageSensorDimensionEffectiveHeight");
  const DisplayMetaList list = ListOf(k70);
  EXPECT_EQ(list.Value(L"ND Filter Wheel"), L"Close");
  EXPECT_EQ(list.Value(L"Shutter Speed Angle"), L"180.00deg");
  EXPECT_EQ(list.Value(L"Shutter Speed Time"), L"20.8ms");
  EXPECT_EQ(list.Value(L"Tint Correction"), L"0.12345");
  EXPECT_EQ(list.Value(L"Image Sensor Dimension Effective Width"), L"24000um");
  // The item is gone but the row must remain, with an empty value.
  EXPECT_EQ(list.Find(L"Image Sensor Dimension Effective Height")->size(), 0u);

  Model<CK90RawNrtMeta> k90;
  Fill(k90.Block(0), {});
  k90.Block(0).acquisitionGroups[kCums][L"NeutralDensityFilterWheelSetting"] = L"1";
  k90.Block(0).acquisitionGroups[kCums][L"ShutterSpeedAngle"] = L"2700";
  EXPECT_EQ(ListOf(k90).Value(L"ND Filter Wheel"), L"Clear");
  EXPECT_EQ(ListOf(k90).Value(L"Shutter Speed Angle"), L"45.00deg");

  Model<CMovNrtMeta> mov;
  Fill(mov.Block(0), {});
  // 250 units of 0.00001 are 0.0025, printed with five decimals. Tint is the item tried here
  // because the QuickTime list has no ND filter or shutter rows.
  mov.Block(0).acquisitionGroups[kCums][L"TintCorrection"] = L"250";
  EXPECT_EQ(ListOf(mov).Value(L"Tint Correction"), L"0.00250");
}

TEST(DisplayMeta, TimecodeTextsAndDropFrame) {
  struct Case {
    FRAMEMODE mode;
    std::uint32_t start, duration;
    const wchar_t* startText;
    const wchar_t* endText;  // QuickTime: start + duration - 1
    const wchar_t* drop;
  };
  // Drop-frame texts have a dot between minutes and seconds. From 1798, 3 frames at 29.97 DF end
  // on frame 1800, which shows as 00:01.00:02 since the numbers 00 and 01 are skipped at that
  // minute; frame 3600 at 59.94 DF skips four and shows 00:01.00:04. Without drop frame 107892 is
  // counted at 30 a second: 3596 seconds and 12 frames. The 25p case starts on the last frame of
  // the day, so its end wraps to 00:00:00:00.
  const Case cases[] = {
      {corvel::FRAMEMODE_24, 86400, 100, L"01:00:00:00", L"01:00:04:03", L"NDF"},
      {corvel::FRAMEMODE_23_976, 0, 1, L"00:00:00:00", L"00:00:00:00", L"NDF"},
      {corvel::FRAMEMODE_29_97_DF, 1798, 3, L"00:00.59:28", L"00:01.00:02", L"DF"},
      {corvel::FRAMEMODE_59_94_DF, 0, 3601, L"00:00.00:00", L"00:01.00:04", L"DF"},
      {corvel::FRAMEMODE_30_DF, 0, 1, L"00:00.00:00", L"00:00.00:00", L"DF"},
      {corvel::FRAMEMODE_60_DF, 0, 1, L"00:00.00:00", L"00:00.00:00", L"DF"},
      {corvel::FRAMEMODE_29_97, 107892, 2, L"00:59:56:12", L"00:59:56:13", L"NDF"},
      {corvel::FRAMEMODE_25, 25 * 86400 - 1, 2, L"23:59:59:24", L"00:00:00:00", L"NDF"},
      {static_cast<FRAMEMODE>(0x80000018), 24, 1, nullptr, nullptr, L"NDF"},
  };
  for (const Case& k : cases) {
    Model<CMovNrtMeta> mov;
    Model<CK70RawNrtMeta> k70;
    for (CLIP_INFO* b : {&mov.Block(0), &k70.Block(0)}) {
      Fill(*b, {});
      b->ltcStart = CTimecode(k.start, k.mode);
      b->duration = CTimecode(k.duration, k.mode);
      // The stored end is set to the start, so K70 has to repeat the start text as End while
      // QuickTime ends at start + duration - 1. That shows which source each list uses.
      b->ltcEnd = CTimecode(k.start, k.mode);
    }
    const DisplayMetaList m = ListOf(mov);
    const DisplayMetaList r = ListOf(k70);
    SCOPED_TRACE(k.start);
    EXPECT_EQ(m.Value(L"Drop Frame"), k.drop);
    EXPECT_EQ(r.Value(L"Drop Frame"), k.drop);
    // The last case has null texts: for it only the Drop Frame row is checked, which must say NDF
    // although the top bit of the mode is set.
    if (k.startText != nullptr) {
      EXPECT_EQ(m.Value(L"Start"), k.startText);
      EXPECT_EQ(m.Value(L"End"), k.endText);
      EXPECT_EQ(r.Value(L"Start"), k.startText);
      EXPECT_EQ(r.Value(L"End"), k.startText);  // the block's own LTC end
    }
  }
  // Invalid time codes show nothing; Drop Frame never goes empty.
  Model<CMovNrtMeta> mov;
  Fill(mov.Block(0), {});
  // End needs both start and duration, so an invalid start empties it too, while Duration stands
  // on its own and still shows 4 seconds and 4 frames.
  mov.Block(0).ltcStart = CTimecode();
  mov.Block(0).creationDate = corvel::CTime();
  const DisplayMetaList m = ListOf(mov);
  EXPECT_EQ(m.Value(L"Start"), L"");
  EXPECT_EQ(m.Value(L"End"), L"");
  EXPECT_EQ(m.Value(L"Creation Date"), L"");
  EXPECT_EQ(m.Value(L"Drop Frame"), L"NDF");
  EXPECT_EQ(m.Value(L"Duration"), L"00:00:04:04");
}

// Cases that clear a presence flag leave the data behind it in the block, so an empty row shows
// that the flag decides, not the data. Missing data must empty the values without removing rows.
TEST(DisplayMeta, VideoAudioAndUserGroupsEmptyForms) {
  struct Case {
    const char* name;
    std::function<void(CLIP_INFO&)> change;
    std::vector<std::wstring> emptyRows;
    std::map<std::wstring, std::wstring> values;
  };
  // A channel count of 0 empties the count row too, while 4 channels without records keep the 4
  // and lose only the three rows read from the records. Clearing the user fields leaves
  // Description alone, as that has a flag of its own.
  const std::vector<Case> cases = {
      {"no video",
       [](CLIP_INFO& b) { b.videoFormatPresent = false; },
       {L"Video Codec", L"Resolution", L"Aspect Ratio", L"Format FPS", L"Capture FPS", L"Pixel Aspect", L"Flip"},
       {}},
      {"audio without channels",
       [](CLIP_INFO& b) { b.numOfChannel = 0; },
       {L"Number of Audio Channels", L"Audio Codec", L"Audio Bit Depth", L"Audio Sampling Rate"},
       {}},
      {"no audio",
       [](CLIP_INFO& b) { b.audioFormatPresent = false; },
       {L"Number of Audio Channels", L"Audio Codec", L"Audio Bit Depth", L"Audio Sampling Rate"},
       {}},
      {"channels without records",
       [](CLIP_INFO& b) { b.audioChannels.clear(); },
       {L"Audio Codec", L"Audio Bit Depth", L"Audio Sampling Rate"},
       {{L"Number of Audio Channels", L"4"}}},
      {"no user fields",
       [](CLIP_INFO& b) { b.userDescriptiveMetadataPresent = false; },
       {L"Circle", L"Project", L"Director Name", L"Director of Photography Name", L"Production", L"Camera Index",
        L"Reel", L"Scene", L"Cut", L"Take", L"Shot", L"Mark In", L"Mark Out"},
       {{L"Description", L"desc"}}},
      {"no description", [](CLIP_INFO& b) { b.descriptionPresent = false; }, {L"Description"}, {{L"Circle", L"circle"}}},
      {"poster frame flag clear", [](CLIP_INFO& b) { b.keyFramePresent = false; }, {L"Poster Frame"}, {}},
      {"no recording mode, no LUT",
       [](CLIP_INFO& b) {
         b.recordingModePresent = false;
         b.lutPresent = false;
       },
       {L"Recording Mode", L"Embedded 3DLUT"},
       {}},
      {"unset pixel aspect and flip",
       [](CLIP_INFO& b) {
         b.pixelAspect = corvel::PIXEL_ASPECT_UNKNOWN;
         b.flip = corvel::FLIP_TYPE(0);
       },
       {L"Pixel Aspect", L"Flip"},
       {}},
  };
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<CNrtMeta>(Groups, std::int32_t, bool)>>>
      formats = {{"K90", Make<CK90RawNrtMeta>},
                 {"K70", Make<CK70RawNrtMeta>},
                 {"Vesp", Make<CVespNrtMeta>},
                 {"QuickTime", Make<CMovNrtMeta>}};
  for (const auto& [format, make] : formats) {
    for (const Case& k : cases) {
      auto model = make({}, 0, true);
      const std::size_t before = ListOf(*model).size();
      // Every format model here is a Model<T>; reach its block through the
      // common base of the test wrapper.
      CLIP_INFO* block = nullptr;
      // The Model wrappers are unrelated types, so just one of these casts succeeds. A format
      // added to the list above needs its own line here; the assertion below stops the test
      // otherwise.
      if (auto* p = dynamic_cast<Model<CK90RawNrtMeta>*>(model.get())) block = &p->Block(0);
      if (auto* p = dynamic_cast<Model<CK70RawNrtMeta>*>(model.get())) block = &p->Block(0);
      if (auto* p = dynamic_cast<Model<CVespNrtMeta>*>(model.get())) block = &p->Block(0);
      if (auto* p = dynamic_cast<Model<CMovNrtMeta>*>(model.get())) block = &p->Block(0);
      ASSERT_NE(block, nullptr);
      k.change(*block);
      const DisplayMetaList list = ListOf(*model);
      SCOPED_TRACE(std::string(format) + ": " + k.name);
      const bool movNoVideo = std::string(format) == "QuickTime" && std::string(k.name) == "no video";
      // The one exception to the fixed row count is the Camera row that QuickTime adds for a block
      // without video.
      EXPECT_EQ(list.size(), before + (movNoVideo ? 1 : 0));
      for (const auto& caption : k.emptyRows) {
        // A null result is no failure, as the formats differ in their rows: K90 has no Recording
        // Mode or Embedded 3DLUT, QuickTime no Poster Frame.
        const std::wstring* v = list.Find(caption);
        if (v != nullptr) {
          EXPECT_EQ(*v, L"") << std::string(caption.begin(), caption.end());
        }
      }
      for (const auto& [caption, value] : k.values) EXPECT_EQ(list.Value(caption), value);
      if (std::string(k.name) == "no video") {
        // Vesp's profile rows and the camera row are empty too.
        for (const wchar_t* c : {L"Camera", L"Video Signal", L"Sub Sampling", L"Video Bit Depth"}) {
          if (const std::wstring* v = list.Find(c)) {
            EXPECT_EQ(*v, L"");
          }
        }
      }
    }
  }
}

TEST(DisplayMeta, VespProfileTexts) {
  struct Case {
    const wchar_t* profile;
    const wchar_t* signal;
    const wchar_t* sampling;
    const wchar_t* depth;
  };
  // "RGB444XYZ" holds both RGB and XYZ and must come out as XYZ. The bit depth is 12 in both 4:4:4
  // cases, against 10 for "422".
  const Case cases[] = {
      {L"422", L"YCbCr", L"4:2:2", L"10"},
      {L"RGB444XYZ", L"XYZ", L"4:4:4", L"12"},
      {L"", L"RGB", L"4:2:0", L"10"},
      {L"H44412", L"YCbCr", L"4:4:4", L"12"},
  };
  for (const Case& k : cases) {
    Model<CVespNrtMeta> m;
    Fill(m.Block(0), {});
    m.Block(0).videoCodecProfile = k.profile;
    const DisplayMetaList list = ListOf(m);
    EXPECT_EQ(list.Value(L"Video Signal"), k.signal);
    EXPECT_EQ(list.Value(L"Sub Sampling"), k.sampling);
    EXPECT_EQ(list.Value(L"Video Bit Depth"), k.depth);
  }
}

// Whether the value is hidden depends on the class as well as the camera kind: with kind 15, K70
// and QuickTime show no capture gamma, while Vesp still does. With kinds 6, 8 and 13 the K70 class
// keeps the value.
TEST(DisplayMeta, CaptureGammaOfTheGvx7100) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CNrtMeta>(Groups, std::int32_t, bool)> make;
    std::int32_t kind;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"K70 GVX-7100", Make<CK70RawNrtMeta>, 15, false}, {"K70 K70", Make<CK70RawNrtMeta>, 6, true},
      {"K70 TOLBRA", Make<CK70RawNrtMeta>, 13, true},   {"QuickTime GVX-7100", Make<CMovNrtMeta>, 15, false},
      {"QuickTime", Make<CMovNrtMeta>, 0, true},        {"Vesp GVX-7100", Make<CVespNrtMeta>, 15, true},
      {"RG810", Make<CK70RawNrtMeta>, 8, true},
  };
  for (const Case& k : cases) {
    auto model = k.make({}, k.kind, true);
    EXPECT_EQ(ListOf(*model).Value(L"Capture Gamma Equation"),
              k.shown ? kCums + L"/CaptureGammaEquation" : std::wstring())
        << k.name;
  }
}

// Optional groups: presence is decided by the MXF block whatever block is
// listed; the values come from the listed block.
TEST(DisplayMeta, GroupsForTheSidecarBlock) {
  // K90: a sidecar lens-protocol group alone shows nothing.
  {
    Model<CK90RawNrtMeta> m;
    Fill(m.Block(0), {});
    Fill(m.Block(1), {false, true, true}, L"xml:");
    // Only the sidecar has the lens groups here. The count stays at K90's base of 51, since block
    // 0 has neither set.
    EXPECT_EQ(ListOf(m, 1).size(), 51u);
    // This second Fill adds the lens-protocol set to block 0, so 51 + 12 rows are listed. The lens
    // row is still missing because block 0 has no lens set, though block 1 does.
    Fill(m.Block(0), {false, true, false});
    m.Block(1).acquisitionGroups[kCooke].erase(L"FocusDistance");
    const DisplayMetaList list = ListOf(m, 1);
    EXPECT_EQ(list.size(), 63u);
    EXPECT_EQ(list.Value(L"Focus Distance"), L"");
    EXPECT_EQ(list.Value(L"Aperture Value"), L"xml:" + kCooke + L"/ApertureValue");
    EXPECT_EQ(list.Value(L"Description"), L"descxml:");
  }
  // K90: the MXF block has the set, the sidecar does not: empty values.
  {
    Model<CK90RawNrtMeta> m;
    Fill(m.Block(0), {false, true, true});
    Fill(m.Block(1), {});
    const DisplayMetaList list = ListOf(m, 1);
    // The sum is 51 + 12 + 1: the sidecar has neither group, yet all their rows are there.
    EXPECT_EQ(list.size(), 64u);
    EXPECT_EQ(list.Value(L"Focus Distance"), L"");
    EXPECT_EQ(list.Value(L"Lens Attributes"), L"");
  }
  // Posture rows of the K70 and Vesp lists.
  struct Case {
    const char* name;
    bool mxfSet;
    bool xmlSet;
    std::vector<std::wstring> xmlItems;
    std::int32_t kind;
    std::vector<std::pair<std::wstring, std::wstring>> rows;
  };
  const std::wstring tilt = L"Camera Tilt Angle", roll = L"Camera Roll Angle";
  // Posture rows follow other rules than the lens groups. When block 1 is listed, a sidecar set
  // decides alone, item by item: holding only the tilt gives one row, holding nothing gives none,
  // even if block 0 has the set. Only without a sidecar set does block 0 count, and then both rows
  // appear empty. A list of block 0 ignores the sidecar.
  const std::vector<Case> cases = {
      {"kind 0 with the set", true, false, {}, 0,
       {{tilt, kPosture + L"/CameraTiltAngle"}, {roll, kPosture + L"/CameraRollAngle"}}},
      {"kind 0 without the set", false, true, {L"CameraTiltAngle"}, 0, {}},
      {"kind 1, sidecar holds only the tilt", true, true, {L"CameraTiltAngle"}, 1, {{tilt, L"tilt"}}},
      {"kind 1, sidecar holds both", false, true, {L"CameraTiltAngle", L"CameraRollAngle"}, 1,
       {{tilt, L"tilt"}, {roll, L"roll"}}},
      {"kind 1, only the MXF block has the set", true, false, {}, 1, {{tilt, L""}, {roll, L""}}},
      {"kind 1, neither", false, false, {}, 1, {}},
      {"kind 1, empty sidecar set", true, true, {}, 1, {}},
  };
  for (auto make : {Make<CK70RawNrtMeta>, Make<CVespNrtMeta>}) {
    for (const Case& k : cases) {
      auto model = make({k.mxfSet, false, false}, 6, true);
      CLIP_INFO* b1 = nullptr;
      if (auto* p = dynamic_cast<Model<CK70RawNrtMeta>*>(model.get())) b1 = &p->Block(1);
      if (auto* p = dynamic_cast<Model<CVespNrtMeta>*>(model.get())) b1 = &p->Block(1);
      ASSERT_NE(b1, nullptr);
      Fill(*b1, {});
      if (k.xmlSet) {
        // The index operator creates the set even if no items follow, which the case of the empty
        // sidecar set needs.
        auto& set = b1->acquisitionGroups[kPosture];
        for (const auto& item : k.xmlItems) set[item] = item == L"CameraTiltAngle" ? L"tilt" : L"roll";
      }
      const DisplayMetaList list = ListOf(*model, k.kind);
      std::vector<std::pair<std::wstring, std::wstring>> rows;
      for (const auto& row : list) {
        if (row.caption == tilt || row.caption == roll) rows.emplace_back(row.caption, row.value);
      }
      EXPECT_EQ(rows, k.rows) << k.name;
      // The posture rows come right before the closing rows here.
      if (!rows.empty()) {
        // 14 closing rows end the list, so size - 15 is the row just before them. That holds
        // because these models have no lens groups, whose rows would come in between.
        EXPECT_EQ(list[list.size() - 15].caption, rows.back().first) << k.name;
      }
    }
  }
}

// Checks two views of the same items: the display rows only say "Available" for the ZEISS and
// distortion data, while the getters return the stored text itself. An item that is present but
// empty counts as not available.
TEST(DisplayMeta, LensDataRowsAndBlobs) {
  struct Case {
    const char* name;
    std::map<std::wstring, std::wstring> items;  // of the lens-protocol set of block 0
    const wchar_t* zeissRow;
    const wchar_t* distortionRow;
    std::wstring startup, zeiss, inertial;
  };
  // The inertial text is the data followed by its extension, so I1 and E1 give I1E1; an extension
  // alone is returned as it is.
  const std::vector<Case> cases = {
      {"all present",
       {{L"ZeissExtendedData", L"Z1"},
        {L"CookeProtocolStartupCommand", L"S1"},
        {L"CookeProtocolInertialData", L"I1"},
        {L"CookeProtocolInertialDataExtension", L"E1"}},
       L"Available",
       L"Available",
       L"S1",
       L"Z1",
       L"I1E1"},
      {"present but empty", {{L"ZeissExtendedData", L""}, {L"CookeProtocolStartupCommand", L""}}, L"", L"", L"", L"", L""},
      {"only the extension", {{L"CookeProtocolInertialDataExtension", L"E2"}}, L"", L"", L"", L"", L"E2"},
      {"none", {}, L"", L"", L"", L"", L""},
  };
  for (const Case& k : cases) {
    Model<CK70RawNrtMeta> k70;
    Model<CVespNrtMeta> vesp;
    for (CLIP_INFO* b : {&k70.Block(0), &vesp.Block(0)}) {
      Fill(*b, {});
      b->acquisitionGroups[kCooke] = k.items;
    }
    // The casts give both pointers one type; without them the loop's braced list could not be
    // deduced from two different pointer types. The getters are thereby called through the base
    // class as well.
    for (CNrtMeta* m : {static_cast<CNrtMeta*>(&k70), static_cast<CNrtMeta*>(&vesp)}) {
      const DisplayMetaList list = ListOf(*m);
      EXPECT_EQ(list.Value(L"ZEISS eXtended Data"), k.zeissRow) << k.name;
      EXPECT_EQ(list.Value(L"Cooke Distortion Mapping"), k.distortionRow) << k.name;
      EXPECT_EQ(m->GetCookeStartupCommand(), k.startup) << k.name;
      EXPECT_EQ(m->GetZeissExtendedData(), k.zeiss) << k.name;
      EXPECT_EQ(m->GetCookeInertialData(), k.inertial) << k.name;
    }
  }
  // The blobs read block 0 only, and nothing when it is not valid.
  Model<CK70RawNrtMeta> m;
  Fill(m.Block(1), {false, true, false});
  m.Block(1).acquisitionGroups[kCooke][L"ZeissExtendedData"] = L"sidecar";
  EXPECT_EQ(m.GetZeissExtendedData(), L"");
  Fill(m.Block(0), {false, true, false});
  // Has to come after Fill, which sets bValid again. The data is in the block, so only the flag
  // can make the getter return nothing.
  m.Block(0).bValid = false;
  EXPECT_EQ(m.GetCookeStartupCommand(), L"");
  // K90 keeps the base's empty blobs.
  Model<CK90RawNrtMeta> k90;
  Fill(k90.Block(0), {false, true, false});
  EXPECT_EQ(k90.GetZeissExtendedData(), L"");
  EXPECT_EQ(k90.GetCookeStartupCommand(), L"");
}

TEST(DisplayMeta, FailuresAndAppending) {
  for (auto make : {Make<CK90RawNrtMeta>, Make<CK70RawNrtMeta>, Make<CVespNrtMeta>, Make<CMovNrtMeta>}) {
    auto model = make({}, 0, true);
    EXPECT_EQ(model->GetDisplayMeta(0, nullptr), kInvalidArg);
    // One row is already there: failures must leave it alone and successful calls must add behind
    // it.
    DisplayMetaList list{{L"kept", L"row"}};
    for (const std::int32_t kind : {2, -1, 1}) {  // block 1 was never read
      EXPECT_EQ(model->GetDisplayMeta(kind, &list), kFail) << kind;
      EXPECT_EQ(list.size(), 1u);
    }
    ASSERT_EQ(model->GetDisplayMeta(0, &list), 0);
    const std::size_t once = list.size();
    ASSERT_EQ(model->GetDisplayMeta(0, &list), 0);
    // With n rows per list, the size is n + 1 after one call and 2n + 1 after two, which is 2 *
    // once - 1; for the 78 Vesp rows that is 79 and 157.
    EXPECT_EQ(list.size(), 2 * once - 1);
    EXPECT_EQ(list[0], (DisplayMetaRow{L"kept", L"row"}));
    EXPECT_EQ(list[1].caption, L"Creation Date");
    EXPECT_EQ(list[once].caption, L"Creation Date");
  }
  // QuickTime lists block 0 only, even when block 1 holds a sidecar.
  Model<CMovNrtMeta> mov;
  Fill(mov.Block(0), {});
  Fill(mov.Block(1), {});
  DisplayMetaList list;
  EXPECT_EQ(mov.GetDisplayMeta(1, &list), kFail);
  EXPECT_TRUE(list.empty());
  // The block still holds all its data; the cleared flag alone makes the call fail.
  mov.Block(0).bValid = false;
  EXPECT_EQ(mov.GetDisplayMeta(0, &list), kFail);
  // The base model has no list.
  CNrtMeta base;
  EXPECT_EQ(base.GetDisplayMeta(0, &list), kFail);
}

// Each list holds the model's mutex for its whole run: while another thread
// holds it, the list waits.
TEST(DisplayMetaThreaded, ListsTakeTheModelsLock) {
  // The mutex is passed next to the model since Mutex() belongs to the Model wrapper, not to
  // CNrtMeta.
  auto check = [](CNrtMeta& model, boost::mutex& mutex) {
    std::atomic<bool> done{false};
    // Declared outside the inner block so that it can be joined after hold is gone. Joining while
    // the mutex is held would not end, because the worker waits for that mutex.
    std::thread worker;
    {
      boost::lock_guard<boost::mutex> hold(mutex);
      worker = std::thread([&] {
        DisplayMetaList list;
        EXPECT_EQ(model.GetDisplayMeta(0, &list), 0);
        done = true;
      });
      // Gives the worker time to start and reach the lock. A list built without the lock would
      // normally be finished by then and done would be true.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(done.load());
    }
    worker.join();
    EXPECT_TRUE(done.load());
  };
  Model<CMovNrtMeta> mov;
  Fill(mov.Block(0), {});
  check(mov, mov.Mutex());
  Model<CK90RawNrtMeta> k90;
  Fill(k90.Block(0), {});
  check(k90, k90.Mutex());
  Model<CK70RawNrtMeta> k70;
  Fill(k70.Block(0), {});
  check(k70, k70.Mutex());
  Model<CVespNrtMeta> vesp;
  Fill(vesp.Block(0), {});
  check(vesp, vesp.Mutex());
}

// Lists built while another thread reads the same model's blobs and lists.
TEST(DisplayMetaThreaded, ConcurrentListsOfOneModel) {
  Model<CK70RawNrtMeta> k70;
  Fill(k70.Block(0), {true, true, true});
  // Fill sets only CookeProtocolInertialDataStatus, not the item the blob is read from; without
  // this line GetCookeInertialData would be empty and each round would count as bad.
  k70.Block(0).acquisitionGroups[kCooke][L"CookeProtocolInertialData"] = L"inertial";
  const std::size_t expected = ListOf(k70).size();
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t) {
    // The threads build lists of their own and share only the model and the counter. Capturing
    // locals by reference works because all threads are joined before the test ends. Failures are
    // counted in an atomic and checked once after the joins.
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        DisplayMetaList list;
        if (k70.GetDisplayMeta(0, &list) != 0 || list.size() != expected) ++bad;
        if (k70.GetCookeInertialData().empty()) ++bad;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}
