// MXF metadata import into block 0: files written with the MXF kit's writer
// (camera unit, lens unit, every camera-specific set, posture and lens
// attribute sets, a LUT stream, 64 and 65 audio channels, interlaced and
// D-10 heights), read with CMxfMeta and imported; and files written by the
// ffmpeg command line, whose generic fields must agree with ffprobe.
#include "NrtImportFixtures.h"
#include "NrtLogText.h"
#include "NrtMetaTest.h"

#include <fendrel/ResultCodes.h>
#include "TestSupport.h"
#include "metadata/LabelTables.h"
#include "nrt/AcquisitionValueText.h"
#include "mxf/MxfMeta.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <platform/os/Text.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;
using namespace nrt_fixture;
using corvel::CLIP_INFO;
using nrt_test::LogLines;
using GroupMap = std::map<std::wstring, std::wstring>;

namespace {


// Takes a Clip through the whole chain: WriteClip puts it in a temporary directory, CMxfMeta reads
// the file, and the model imports that record into block 0. The tests then compare block 0 and the
// model's lens members with the values the fixture put in. The model belongs to the test, not to
// the fixture, so a test can import twice into one model or start fresh in each loop pass. The
// zone is set to UTC so that date texts cannot depend on the machine.
class NrtImport : public ::testing::Test {
 protected:
  // Writes the clip, reads it with the format reader and imports it.
  bool Import(const Clip& clip, CImportProbe& model, const std::string& name = "clip.mxf") {
    // A second import under the same name overwrites the first file. The name also ends up in
    // displayName, so tests that check it pass their own or rely on clip.mxf.
    path_ = dir_ / name;
    WriteClip(path_, clip);
    return ImportFile(path_, model);
  }
  bool ImportFile(const fs::path& path, CImportProbe& model) {
    // A new reader for each import, so nothing read from an earlier file remains. It is a member,
    // not a local, and so outlives the call to Read.
    mxf_ = std::make_unique<CMxfMeta>();
    try {
      mxf_->ReadMeta(Wide(path), 0);
    } catch (const std::exception& e) {
      // Recorded as a failure of its own. Some tests expect Import to return false, and without
      // this a reader that threw would look like the refused import they wait for.
      ADD_FAILURE() << "ReadMeta threw " << e.what();
      return false;
    }
    return model.Read(corvel::METADATATYPE_MXF, Wide(path), mxf_.get());
  }

  testsupport::TempDir dir_;
  fs::path path_;
  std::unique_ptr<CMxfMeta> mxf_;
  testsupport::ScopedTimeZone zone_{"UTC0"};
};

// The broad check: one file with all kinds of sets, compared field by field. Groups are mostly
// compared as whole maps, so an extra or missing item fails as well as a wrong value.
TEST_F(NrtImport, FullClipReachesBlockZero) {
  CImportProbe model;
  ASSERT_TRUE(Import(FullClip(), model));
  const CLIP_INFO& b = model.Block0();
  EXPECT_TRUE(b.bValid);
  EXPECT_EQ(b.displayName, L"clip.mxf");
  EXPECT_EQ(b.formatFps, L"23.98p");
  EXPECT_EQ(b.duration.GetFrameMode(), corvel::FRAMEMODE_23_976);
  // The clip keeps the default of two frames.
  EXPECT_EQ(b.duration.GetFrame(), 2u);
  EXPECT_EQ(b.tcFps, 24);
  EXPECT_FALSE(b.halfStep);
  EXPECT_EQ(b.ltcStart.GetFrame(), 86400u);
  // The end is the last frame, not the one after it: 86400 + 2 - 1 = 86401.
  EXPECT_EQ(b.ltcEnd.GetFrame(), 86401u);
  EXPECT_EQ(b.ltcEnd.GetFrameMode(), corvel::FRAMEMODE_23_976);
  // The last 32 digits are the instance number A0 to AF from K90Clip; the 0F in the middle is the
  // type passed to makeBasicUMID.
  EXPECT_EQ(b.targetMaterialUmidRef, L"060A2B340101010501010F2013000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
  EXPECT_EQ(b.targetMaterialStatus, L"");
  EXPECT_EQ(CNrtMeta::GetDateTime(b.creationDate), L"2024-05-01 10:20:30");
  EXPECT_TRUE(b.lastUpdateNodePresent);
  // FullClip sets this date a day after the creation date, so mixing up the two fields would show.
  EXPECT_EQ(CNrtMeta::GetDateTime(b.lastUpdateNode), L"2024-05-02 08:00:01");
  EXPECT_EQ(b.sourcePackageName, L"A001C002");
  EXPECT_EQ(b.videoRecPort, L"MXF");
  EXPECT_EQ(b.videoCodecProfile, CNrtMeta::GetVideoOthers(L"K90RAWHQ_4096_2160"));
  EXPECT_EQ(b.videoCodecName, model.GetVideoCodecType(L"K90RAWHQ_4096_2160"));
  EXPECT_EQ(b.cameraType, model.GetCameraType(L"K90RAWHQ_4096_2160"));
  // The set holds a capture rate of 24000/1001 and readout mode 2, which makes it progressive.
  // CaptureFrameRateRules goes through the other combinations.
  EXPECT_EQ(b.captureFps, L"23.98p");
  EXPECT_EQ(b.recFps, L"");
  EXPECT_EQ(b.pixel, 4096);
  EXPECT_EQ(b.numOfVerticalLine, 2160);
  EXPECT_EQ(b.aspectRatio, L"16:9");
  EXPECT_TRUE(b.videoFormatPresent);

  ASSERT_TRUE(b.audioFormatPresent);
  EXPECT_EQ(b.numOfChannel, 4);
  ASSERT_EQ(b.audioChannels.size(), 4u);
  // Each channel gets an entry of its own, numbered from 1 in trackDst.
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& ch = b.audioChannels[i];
    EXPECT_EQ(ch.port, L"MXF");
    EXPECT_EQ(ch.audioCodec, L"LPCM");
    EXPECT_EQ(ch.bitDepth, 24);
    EXPECT_EQ(ch.trackDst, L"CH" + std::to_wstring(i + 1));
    EXPECT_EQ(ch.samplingRate, 48000u);
    EXPECT_EQ(ch.channelStatus[0], 0x85);
  }

  // The first LUT stream only.
  EXPECT_TRUE(b.lutPresent);
  EXPECT_EQ(b.lutName, L"LookA");
  // The data is the entire stream, byte for byte, not just the part after the name.
  EXPECT_EQ(b.lutData, LutBlock("LookA", 2));

  EXPECT_TRUE(b.acquisitionRecordPresent);
  // The number texts show the scale of each item: gain 600 is in hundredths of a dB, black level
  // -15 and knee point 950 are in tenths of a percent. The capture rate and the CDL are not in
  // this map; they go to fields of their own.
  const GroupMap camera = {
      {L"AutoExposureMode", L"GainPriorityAutoExposureMode"},
      {L"ExposureIndexOfPhotoMeter", L"800"},
      {L"AutoFocusSensingAreaSetting", L"FullScreenSensingAutoFocusMode"},
      {L"NeutralDensityFilterWheelSetting", L"4"},
      {L"ImageSensorDimensionEffectiveWidth", L"24000"},
      {L"ImageSensorDimensionEffectiveHeight", L"13500"},
      {L"ImageSensorReadoutMode", corvel::nrt::FormatReadoutMode(2)},
      {L"ShutterSpeedAngle", L"18000"},
      {L"ShutterSpeedTime", L"1/48"},
      {L"CameraMasterGainAdjustment", L"6.00dB"},
      {L"ISOSensitivity", L"800"},
      {L"ElectricalExtenderMagnification", L"200%"},
      {L"AutoWhiteBalanceMode", L"PresetWhiteBalanceSetup"},
      {L"WhiteBalance", L"5600"},
      {L"TintCorrection", L"-12"},
      {L"CameraMasterBlackLevel", L"-1.5%"},
      {L"CameraKneePoint", L"95.0%"},
      {L"CameraKneeSlope", L"1/2"},
      // Not in the set: the picture descriptor's transfer characteristic.
      {L"CaptureGammaEquation", std::wstring(gammaEquationReaderLabels().rows()[3].text)},
      {L"GammaForCDL", L"q-log3"},
      {L"ColorForCDL", corvel::nrt::FormatColorForCdl(1)},
      {L"CaptureColorPrimaries", std::wstring(colourPrimariesShortLabels().rows()[1].text)},
      {L"CameraAttributes", L"K90 v1.2 \"beta\""},
  };
  // at() throws on a missing group, which the test framework reports as a failure of this test, so
  // no separate count is needed.
  EXPECT_EQ(b.acquisitionGroups.at(L"CameraUnitMetadataSet"), camera);
  // Lengths are stored in metres, but the two zoom items are shown in millimetres: 0.05 becomes
  // 50mm and 0.035 becomes 35mm, while the focus distance 2.5 stays 2.5m.
  const GroupMap lens = {
      {L"IrisFNumber", corvel::nrt::FormatIrisNumber(51712)},
      {L"IrisTNumber", corvel::nrt::FormatIrisNumber(53248)},
      {L"IrisRingPosition", L"1000"},
      {L"FocusPositionFromImagePlane", L"2.5m"},
      {L"FocusPositionFromFrontLensVertex", corvel::nrt::FormatDecimal16(Decimal16::fromDouble(2.4))},
      {L"FocusRingPosition", L"2000"},
      {L"MacroSetting", L"ON"},
      {L"LensZoom35mmStillCameraEquivalent", L"50mm"},
      {L"LensZoomActualFocalLength", L"35mm"},
      {L"ZoomRingPosition", L"3000"},
      {L"AnamorphicLensSqueezeRatio", L"200%"},
      {L"OpticalExtenderMagnification", L"150%"},
      {L"LensAttributes", L"Signature 35"},
  };
  EXPECT_EQ(b.acquisitionGroups.at(L"LensUnitMetadataSet"), lens);
  // The process code is shown as four hex digits, so 0x0021 keeps its leading zeros. The same
  // number is checked again below as m_cameraProcessCode.
  const GroupMap specific = {
      {L"UserFrameLine1", L"3840x2160-8+12"},
      {L"CameraProcessDiscriminationCode", L"0021"},
      {L"ImageOrientation", CNrtMeta::GetFlipText(1)},
      {L"PreCDLTransform", L"pre cdl"},
      {L"LEDWallMoireAlertLevel", corvel::nrt::FormatMoireAlertLevel(2)},
  };
  EXPECT_EQ(b.acquisitionGroups.at(L"TavrinK90CameraMetadataSet"), specific);
  EXPECT_EQ(b.acquisitionGroups.at(L"CameraPostureMetadataSet"),
            (GroupMap{{L"CameraTiltAngle", L"-1.50000"}, {L"CameraRollAngle", L"0.34292"}}));

  // Just four texts and the JSON are checked in this group, so other items may be present. The
  // distance 1234 is in tenths and E203 holds 1, which gives 123.4inch. The inertial data 12 34 is
  // shown as plain hex digits.
  const GroupMap& cooke = b.acquisitionGroups.at(L"CookeProtocolLensMetadataSet");
  EXPECT_EQ(cooke.at(L"FocusDistance"), L"123.4inch");
  EXPECT_EQ(cooke.at(L"NormalisedZoomValue"), L"0.45");
  EXPECT_EQ(cooke.at(L"LensSerialNumber"), L"SN1234567");
  EXPECT_EQ(cooke.at(L"CookeProtocolInertialData"), L"1234");
  // The JSON carries what the import set before the lens step ran.
  const double w = 24.0, h = 24.0 * 2160 / 4096;
  // The width 24000 stands for 24.0. The height comes from the picture's shape, 24 * 2160 / 4096 =
  // 12.65625, and not from the 13500 in the set. Half the diagonal is 13.5663, the figure the JSON
  // below prints with four decimals.
  EXPECT_NEAR(model.m_imageRadius, std::sqrt(w * w + h * h) / 2, 1e-9);
  EXPECT_EQ(model.m_cameraModel, L"K90");
  EXPECT_EQ(model.m_cameraManufacturer, L"Tavrin");
  EXPECT_EQ(model.m_lensPictureWidth, 4096);
  EXPECT_EQ(model.m_lensPictureHeight, 2160);
  // Compared as one string, so key order, spacing and the number of decimals are all fixed here.
  // Camera and picture size come from other sets and the header; the three curves come from
  // ZeissLong70.
  EXPECT_EQ(cooke.at(L"ZeissExtendedData"),
            L"{\"version\":\"1.0.0\",\"recordingFormat\":{\"imageRadius\":13.5663,\"clipResolution\":{\"width\":"
            L"4096,\"height\":2160},\"camera\":{\"manufacturer\":\"Tavrin\",\"model\":\"K90\"}},\"frameData\":{"
            L"\"interpolationPoints\":{\"heights\":[0.0,1.0,2.0,3.0,4.0,5.0,6.0],\"shading\":[10.0,10.1,10.2,10.3,"
            L"10.4,10.5,10.6],\"radialDistortion\":[-0.1,-0.2,-0.3,-0.4,-0.5,-0.6,-0.7]}},\"creator\":\"quillmar\"}");

  EXPECT_EQ(model.m_cameraKind, CNrtMeta::CAMERA_K90);
  EXPECT_EQ(model.m_cameraProcessCode, 0x0021);
  ASSERT_TRUE(b.ascCdlPresent);
  // The same ten numbers as in FullCameraSet; a change there has to be made here too.
  const float expected[10] = {1.1f, 1.0f, 0.9f, 0.01f, 0.0f, -0.02f, 1.0f, 1.05f, 0.95f, 1.2f};
  const float got[10] = {b.ascCdl.slope[0],  b.ascCdl.slope[1],  b.ascCdl.slope[2], b.ascCdl.offset[0],
                         b.ascCdl.offset[1], b.ascCdl.offset[2], b.ascCdl.power[0], b.ascCdl.power[1],
                         b.ascCdl.power[2],  b.ascCdl.saturation};
  // The tolerance covers two roundings: up to about 0.0005 from binary16 for values between 1 and
  // 2, and up to 0.0005 from the step to three decimals.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(got[i], expected[i], 0.0015f) << i;
  // Rounded to three decimals: binary16 1.1 is 1.0996..., stored as 1.1.
  EXPECT_FLOAT_EQ(got[0], 1.1f);
}

TEST_F(NrtImport, CameraSpecificSets) {
  // Camera code and the kind it must give. The two do not run in parallel: code 0x01 gives 7 and
  // code 0x02 gives 6.
  const std::vector<std::pair<std::uint8_t, std::int32_t>> kinds = {
      {0x00, 5}, {0x02, 6}, {0x01, 7}, {0x03, 8}, {0x06, 13}, {0x04, 15}, {0x09, 16}, {0x0C, 17}};
  for (const auto& [code, kind] : kinds) {
    Clip clip = K90Clip();
    clip.sets.push_back(UserSet(CameraSpecificId(code), {{0xE105, BE16(64)}}));
    CImportProbe model;
    ASSERT_TRUE(Import(clip, model)) << int(code);
    EXPECT_EQ(model.m_cameraKind, kind) << int(code);
    // The group has the same name for each of these codes; the camera itself is told apart by
    // m_cameraKind.
    EXPECT_EQ(model.Block0().acquisitionGroups.at(L"TavrinK90CameraMetadataSet"),
              (GroupMap{{L"RawBlackCodeValue", L"64"}}));
  }
  // Byte 7 is not compared; an unknown camera code is no camera-specific set.
  KLVKey otherVersion = CameraSpecificId(0x01);
  otherVersion[7] = 0x0D;
  Clip clip = K90Clip();
  // The set with the unknown code comes second on purpose of order: a later set replaces an
  // earlier one, so if code 0x05 were accepted the value would be 2. Finding 1 and the kind of
  // code 0x01 shows that it was passed over.
  clip.sets.push_back(UserSet(otherVersion, {{0xE105, BE16(1)}}));
  clip.sets.push_back(UserSet(CameraSpecificId(0x05), {{0xE105, BE16(2)}}));
  CImportProbe model;
  ASSERT_TRUE(Import(clip, model));
  EXPECT_EQ(model.m_cameraKind, CNrtMeta::CAMERA_QRT_K50);
  EXPECT_EQ(model.Block0().acquisitionGroups.at(L"TavrinK90CameraMetadataSet"),
            (GroupMap{{L"RawBlackCodeValue", L"1"}}));
}

// Puts all the items the test knows into one set and compares the resulting group as a whole. The
// inputs are chosen at edges where they have any: signed offsets at both limits, a flag at 0 and
// one at 1, and text with a character outside ASCII.
TEST_F(NrtImport, EveryCameraSpecificItem) {
  const KLVKey gamma = gammaEquationReaderLabels().rows()[2].key;
  const KLVKey primaries = colourPrimariesShortLabels().rows()[2].key;
  const KLVKey coding = codingEquationsWideLabels().rows()[1].key;
  Bytes labelBytes(gamma.bytes.begin(), gamma.bytes.end());
  Clip clip = K90Clip();
  // In the frame lines the sizes are unsigned and the offsets signed: FFFF is 65535 as a width but
  // -1 as an offset, and 8000 and 7FFF are -32768 and 32767. The item E110 has one byte for each
  // side of its ratio, so 0201 becomes 2:1. Items made of two BE32 values hold a ratio with the
  // first number on top. The bytes C3 A9 are UTF-8 for the one character U+00E9.
  clip.sets.push_back(UserSet(
      CameraSpecificId(0x03),
      {{0xE116, BE64(0x0780043800000000ull)},
       {0xE117, BE64(0x0F00087000100010ull)},
       {0xE118, BE64(0x00100010FFFFFFFFull)},
       {0xE119, BE64(0xFFFFFFFF80007FFFull)},
       {0xE102, [] { Bytes b = BE32(239); const Bytes d = BE32(100); b.insert(b.end(), d.begin(), d.end()); return b; }()},
       {0xE10F, [] { Bytes b = BE32(16); const Bytes d = BE32(9); b.insert(b.end(), d.begin(), d.end()); return b; }()},
       {0xE110, BE16(0x0201)},
       {0xE103, BE16(0x00A3)},
       {0xE104, {1}},
       {0xE10A, {3}},
       {0xE105, BE16(64)},
       {0xE106, BE16(400)},
       {0xE107, BE16(940)},
       {0xE111, labelBytes},
       {0xE112, Bytes(primaries.bytes.begin(), primaries.bytes.end())},
       {0xE113, Text("pre")},
       {0xE114, Text("post \xC3\xA9")},
       {0xE115, {0}},
       {0xE108, labelBytes},
       {0xE10D, Bytes(primaries.bytes.begin(), primaries.bytes.end())},
       {0xE10E, Bytes(coding.bytes.begin(), coding.bytes.end())},
       {0xE109, Text("monitor")},
       {0xE10B, labelBytes},
       {0xE11A, BE16(5600)},
       {0xE11C, {50}},
       {0xE11D, {4}}}));
  // E101 holds a rational: numerator and denominator.
  auto& set = *std::static_pointer_cast<UserDefinedAcquisitionMetadata>(clip.sets.back());
  Bytes coverage = BE32(9);
  const Bytes ten = BE32(10);
  coverage.insert(coverage.end(), ten.begin(), ten.end());
  // The clip already holds this set by pointer, and nothing is written until Import runs, so the
  // added item still reaches the file.
  set.setDarkProperty(grvn::darkPropertyKeyForTag(0xE101), coverage);
  CImportProbe model;
  ASSERT_TRUE(Import(clip, model));
  const std::wstring gammaText(gammaEquationReaderLabels().rows()[2].text);
  const std::wstring primariesText(colourPrimariesShortLabels().rows()[2].text);
  // Items that hold a label are shown by the text of the table row whose key was written. The same
  // gamma label appears three times and the same primaries label twice, under different names.
  const GroupMap expected = {
      {L"UserFrameLine1", L"1920x1080+0+0"},
      {L"UserFrameLine2", L"3840x2160+16+16"},
      {L"UserFrameLine3", L"16x16-1-1"},
      {L"UserFrameLine4", L"65535x65535-32768+32767"},
      {L"EffectiveMarkerCoverage", L"9/10"},
      {L"EffectiveMarkerAspectRatio", corvel::nrt::FormatAspectRatio({239, 100})},
      {L"ActiveAreaAspectRatio", L"16:9"},
      {L"PixelAspectRatio", L"2:1"},
      {L"CameraProcessDiscriminationCode", L"00A3"},
      {L"RotaryShutterMode", L"ON"},
      {L"ImageOrientation", CNrtMeta::GetFlipText(3)},
      {L"RawBlackCodeValue", L"64"},
      {L"RawGrayCodeValue", L"400"},
      {L"RawWhiteCodeValue", L"940"},
      {L"GammaForLook", gammaText},
      {L"ColorForLook", primariesText},
      {L"PreCDLTransform", L"pre"},
      {L"PostCDLTransform", L"post \u00E9"},
      {L"LookProcessBaked", L"false"},
      {L"MonitoringCharacteristics", gammaText},
      {L"MonitoringColorPrimaries", primariesText},
      {L"MonitoringCodingEquations", std::wstring(codingEquationsWideLabels().rows()[1].text)},
      {L"MonitoringDescriptions", L"monitor"},
      {L"MonitoringBaseCurve", gammaText},
      {L"LEDWallColorTemperature", L"5600"},
      {L"LightBlendRatioWithLEDWall", L"50"},
      {L"LEDWallMoireAlertLevel", corvel::nrt::FormatMoireAlertLevel(4)},
  };
  EXPECT_EQ(model.Block0().acquisitionGroups.at(L"TavrinK90CameraMetadataSet"), expected);
  EXPECT_EQ(model.m_cameraKind, CNrtMeta::CAMERA_PAVO_RG810);
  // The group shows this code as the text 00A3, while the member keeps the number.
  EXPECT_EQ(model.m_cameraProcessCode, 0x00A3);
}

// A later set replaces an earlier one of its kind completely; the two are not merged. The first
// camera set has black and gray codes, the second just a white code, and only the white code is
// left. The posture sets follow the same rule.
TEST_F(NrtImport, LaterSetOfAKindWins) {
  Clip clip = K90Clip();
  clip.sets.push_back(UserSet(CameraSpecificId(0x02), {{0xE105, BE16(1)}, {0xE106, BE16(2)}}));
  clip.sets.push_back(UserSet(PostureId(), {{0x8414, BE32(36000)}}));
  clip.sets.push_back(UserSet(CameraSpecificId(0x09), {{0xE107, BE16(3)}}));
  clip.sets.push_back(UserSet(PostureId(), {{0x8415, BE32(static_cast<std::uint32_t>(-1))}}));
  CImportProbe model;
  ASSERT_TRUE(Import(clip, model));
  const CLIP_INFO& b = model.Block0();
  EXPECT_EQ(b.acquisitionGroups.at(L"TavrinK90CameraMetadataSet"), (GroupMap{{L"RawWhiteCodeValue", L"3"}}));
  // The smallest negative step: -1 / 36000 is about -0.000028, which rounds to -0.00003 and keeps
  // its sign. The tilt angle of the first posture set is gone.
  EXPECT_EQ(b.acquisitionGroups.at(L"CameraPostureMetadataSet"), (GroupMap{{L"CameraRollAngle", L"-0.00003"}}));
  // The kind follows the later set as well, here code 0x09.
  EXPECT_EQ(model.m_cameraKind, CNrtMeta::CAMERA_TOLBRA2);
  EXPECT_TRUE(b.acquisitionRecordPresent);
  // Without a camera unit set: no camera group, no CDL.
  EXPECT_EQ(b.acquisitionGroups.count(L"CameraUnitMetadataSet"), 0u);
  EXPECT_FALSE(b.ascCdlPresent);
}

// The limit is 64 channels. With 65 the audio part is left out as a whole, not cut to 64, and the
// clip is still valid. Zero channels is a different case: the audio part is present but has no
// entries.
TEST_F(NrtImport, AudioChannelCounts) {
  struct Case {
    std::uint32_t channels;
    bool present;
    std::size_t entries;
  };
  for (const Case& c : {Case{0, true, 0}, Case{1, true, 1}, Case{64, true, 64}, Case{65, false, 0}}) {
    Clip clip = K90Clip();
    // One frame is enough here and keeps the 64-channel file small.
    clip.frames = 1;
    clip.metadata->setChannelCount(c.channels);
    CImportProbe model;
    ASSERT_TRUE(Import(clip, model)) << c.channels;
    const CLIP_INFO& b = model.Block0();
    EXPECT_EQ(b.audioFormatPresent, c.present) << c.channels;
    EXPECT_EQ(b.numOfChannel, c.present ? c.channels : 0u) << c.channels;
    // An assertion, because the loop below indexes up to c.entries.
    ASSERT_EQ(b.audioChannels.size(), c.entries) << c.channels;
    for (std::size_t i = 0; i < c.entries; ++i)
      EXPECT_EQ(b.audioChannels[i].trackDst, corvel::nrt::FormatChannelName(static_cast<std::int32_t>(i)));
    EXPECT_TRUE(b.bValid);
  }
}

// Checks how the stored picture height becomes the number of lines shown, and how the edit rate
// becomes a rate text and a time-code rate.
TEST_F(NrtImport, PictureHeightsAndRates) {
  struct Case {
    const char* what;
    std::uint32_t format;
    std::uint16_t profile;
    std::uint32_t bitRate;
    GRVNSize size;
    bool progressive;
    MXFRational rate;
    std::int32_t lines;
    const wchar_t* fps;
    std::uint8_t tcFps;
    bool halfStep;
  };
  // Interlaced pictures store the height of one field, so 540 gives 1080. The D-10 rows add lines
  // before any doubling: 288 + 16 = 304, twice that is 608, and (243 + 13) * 2 = 512. An
  // interlaced rate is shown in fields, so 30000/1001 reads 59.94i but counts time code at 30.
  // Rates of 50 and 59.94 frames count at half, 25 and 30, with halfStep set.
  const std::vector<Case> cases = {
      {"interlaced field height 540", 0x110, 0x310, 0, {1920, 540}, false, {30000, 1001}, 1080, L"59.94i", 30, false},
      {"D-10 288, interlaced", 257, 0, 50000000, {720, 288}, false, {25, 1}, 608, L"50i", 25, false},
      {"D-10 288, progressive", 257, 0, 50000000, {720, 288}, true, {25, 1}, 304, L"25p", 25, false},
      {"D-10 243, interlaced", 257, 0, 50000000, {720, 243}, false, {30000, 1001}, 512, L"59.94i", 30, false},
      {"high frame rate halves the time-code rate", 5, 0x312, 0, {4096, 2160}, true, {60000, 1001}, 2160, L"59.94p",
       30, true},
      {"50p", 5, 0x310, 0, {4096, 2160}, true, {50, 1}, 2160, L"50p", 25, true},
  };
  for (const Case& c : cases) {
    Clip clip = K90Clip();
    clip.frames = 1;
    auto& m = *clip.metadata;
    // A row marked 0x110 is written with essence format 5; the other rows are written with the
    // value they hold.
    m.setEssenceFormat(c.format == 0x110 ? 5 : c.format);
    m.setProfileAndLevel(c.profile);
    m.setBitRate(c.bitRate);
    m.setDisplaySize(c.size);
    m.setProgressive(c.progressive);
    m.setEditRate(c.rate);
    CImportProbe model;
    ASSERT_TRUE(Import(clip, model)) << c.what;
    const CLIP_INFO& b = model.Block0();
    EXPECT_EQ(b.numOfVerticalLine, c.lines) << c.what;
    // The lens step has to see the same line count as block 0, not the stored height, since the
    // image radius depends on the picture's shape.
    EXPECT_EQ(model.m_lensPictureHeight, c.lines) << c.what;
    EXPECT_EQ(b.formatFps, c.fps) << c.what;
    EXPECT_EQ(b.tcFps, c.tcFps) << c.what;
    EXPECT_EQ(b.halfStep, c.halfStep) << c.what;
  }
}

// The readout mode decides between progressive and interlaced, and the picture's own flag counts
// only when the set has no readout mode.
TEST_F(NrtImport, CaptureFrameRateRules) {
  struct Case {
    const char* what;
    std::optional<std::uint8_t> readout;
    bool progressive;
    bool hasRate;
    const wchar_t* expected;
  };
  // The first three rows give the picture flag the opposite sense of the readout mode, so the text
  // shows which one was used. 30000/1001 is 29.97p when progressive and 59.94i, in fields, when
  // interlaced. Without a readout mode an interlaced picture gives no text at all.
  const std::vector<Case> cases = {
      {"readout 2: progressive", 2, false, true, L"29.97p"},
      {"readout 0: interlaced", 0, true, true, L"59.94i"},
      {"readout 1: interlaced", 1, true, true, L"59.94i"},
      {"no readout, progressive picture", std::nullopt, true, true, L"29.97p"},
      {"no readout, interlaced picture", std::nullopt, false, true, L""},
      {"no capture rate", 2, true, false, L""},
  };
  for (const Case& c : cases) {
    Clip clip = K90Clip();
    clip.frames = 1;
    clip.metadata->setProgressive(c.progressive);
    auto camera = CameraUnitMetadata::create();
    // Left unset instead of set to zero, so that the item is truly absent from the file. The same
    // holds for the readout mode.
    if (c.hasRate) camera->setCaptureFrameRate({30000, 1001});
    if (c.readout) camera->setImageSensorReadoutMode(*c.readout);
    clip.sets.push_back(camera);
    CImportProbe model;
    ASSERT_TRUE(Import(clip, model)) << c.what;
    EXPECT_EQ(model.Block0().captureFps, c.expected) << c.what;
  }
}

// A stream whose name cannot be located is dropped with a log line, while the clip itself is still
// imported. An empty name is allowed and keeps the LUT.
TEST_F(NrtImport, EmbeddedLutStreams) {
  struct Case {
    const char* what;
    std::vector<Bytes> luts;
    bool present;
    const wchar_t* name;
    bool logged;
  };
  Bytes outside = LutBlock("Look", 2);
  // Byte 16 is the top byte of the 32-bit name offset, so 1 there moves the offset past 16
  // million.
  outside[16] = 0x01;  // name offset beyond the stream
  Bytes longName = LutBlock("Look", 2);
  // The same trick on the top byte of the length, leaving the offset as it was.
  longName[20] = 0x7F;  // name length beyond the stream
  Bytes emptyName = LutBlock("", 2);
  // The name fields end at byte 24, so 23 bytes is one too few. The last row is the tightest
  // stream that passes: offset 24 plus length 2 is 26, exactly its size.
  const std::vector<Case> cases = {
      {"none", {}, false, L"", false},
      {"shorter than its name fields", {Bytes(23, 0x41)}, false, L"", true},
      {"name offset outside", {outside}, false, L"", true},
      {"name length outside", {longName}, false, L"", true},
      {"empty name", {emptyName}, true, L"", false},
      {"name ending the stream", {Bytes{'T', 'A', 'V', 'R', 'B', 'C', 'U', 'B', 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 24, 0, 0, 0, 2, 'h', 'i'}},
       true, L"hi", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    Clip clip = K90Clip();
    clip.frames = 1;
    clip.metadata->setTavrinBNRTLutData(c.luts);
    CImportProbe model;
    bool ok = false;
    // Each case gets its own file, lut0.mxf and so on. The result is kept in ok because the lambda
    // runs inside LogLines.
    const auto log = LogLines([&] { ok = Import(clip, model, "lut" + std::to_string(n++) + ".mxf"); });
    ASSERT_TRUE(ok) << c.what;
    const CLIP_INFO& b = model.Block0();
    EXPECT_EQ(b.lutPresent, c.present) << c.what;
    EXPECT_EQ(b.lutName, c.name) << c.what;
    EXPECT_EQ(b.lutData, c.present ? c.luts.front() : Bytes()) << c.what;
    // Looks for this one line among whatever was logged, so other messages do not disturb the
    // case.
    const bool logged = std::find(log.begin(), log.end(), E("<CNrtMeta::ReadFromMXF> <LUT data has no valid name>")) !=
                        log.end();
    EXPECT_EQ(logged, c.logged) << c.what;
  }
}

// With no acquisition sets in the file, the gamma and primaries of the picture descriptor form a
// small group, which goes under the camera-specific name and not under the camera unit one.
TEST_F(NrtImport, FallbackGroupFromThePictureDescriptor) {
  const KLVKey gamma = gammaEquationReaderLabels().rows()[1].key;
  const KLVKey primaries = colourPrimariesShortLabels().rows()[0].key;
  KLVKey versionOnly{};
  versionOnly[7] = 0x0D;  // all zero but the version byte: absent
  struct Case {
    const char* what;
    KLVKey transfer;
    KLVKey primaries;
    GroupMap expected;
  };
  // Each label is dropped on its own, so one of them is enough for a group. With neither there
  // must be no group at all, and the record counts as absent.
  const std::vector<Case> cases = {
      {"both", gamma, primaries,
       {{L"CaptureGammaEquation", std::wstring(gammaEquationReaderLabels().rows()[1].text)},
        {L"CaptureColorPrimaries", std::wstring(colourPrimariesShortLabels().rows()[0].text)}}},
      {"gamma only", gamma, versionOnly,
       {{L"CaptureGammaEquation", std::wstring(gammaEquationReaderLabels().rows()[1].text)}}},
      {"none", KLVKey{}, versionOnly, {}},
  };
  for (const Case& c : cases) {
    Clip clip = K90Clip();
    clip.frames = 1;
    clip.metadata->setTransferCharacteristic(c.transfer);
    clip.metadata->setColourPrimaries(c.primaries);
    CImportProbe model;
    ASSERT_TRUE(Import(clip, model)) << c.what;
    const CLIP_INFO& b = model.Block0();
    if (c.expected.empty()) {
      EXPECT_TRUE(b.acquisitionGroups.empty()) << c.what;
      EXPECT_FALSE(b.acquisitionRecordPresent) << c.what;
    } else {
      EXPECT_EQ(b.acquisitionGroups, (corvel::ACQUISITION_GROUPS{{L"TavrinK90CameraMetadataSet", c.expected}}))
          << c.what;
      EXPECT_TRUE(b.acquisitionRecordPresent) << c.what;
    }
  }
  // A lens unit set alone takes the normal path: no fallback group.
  Clip clip = K90Clip();
  // The gamma is set, so the fallback would have something to show if it ran. The exact comparison
  // below proves that it did not.
  clip.metadata->setTransferCharacteristic(gamma);
  auto lensSet = LensUnitMetadata::create();
  lensSet->setIrisRingPosition(5);
  clip.sets.push_back(lensSet);
  CImportProbe model;
  ASSERT_TRUE(Import(clip, model));
  EXPECT_EQ(model.Block0().acquisitionGroups,
            (corvel::ACQUISITION_GROUPS{{L"LensUnitMetadataSet", {{L"IrisRingPosition", L"5"}}}}));
  EXPECT_TRUE(model.Block0().acquisitionRecordPresent);
}

// The model is the first word of the camera attributes, and the radius needs the sensor width. The
// two are independent, and each has its own value for missing input.
TEST_F(NrtImport, ImageRadiusAndModel) {
  struct Case {
    const char* what;
    std::optional<std::string> attributes;
    std::optional<std::uint16_t> width;
    const wchar_t* model;
    double radius;
  };
  const double w = 24.0, h = 24.0 * 2160 / 4096;
  // A missing width gives radius 0.0. A camera set without attributes gives the model unknown,
  // which differs from the empty model left when there is no camera set at all.
  const std::vector<Case> cases = {
      {"model word and width", "PAVO-RG810 beta", 24000, L"PAVO-RG810", std::sqrt(w * w + h * h) / 2},
      {"one word", "K90", std::nullopt, L"K90", 0.0},
      {"no attributes", std::nullopt, 24000, L"unknown", std::sqrt(w * w + h * h) / 2},
  };
  for (const Case& c : cases) {
    Clip clip = K90Clip();
    clip.frames = 1;
    auto camera = CameraUnitMetadata::create();
    if (c.attributes) camera->setCameraAttributes(*c.attributes);
    if (c.width) camera->setImageSensorEffectiveWidth(*c.width);
    clip.sets.push_back(camera);
    CImportProbe model;
    ASSERT_TRUE(Import(clip, model)) << c.what;
    EXPECT_EQ(model.m_cameraModel, c.model) << c.what;
    EXPECT_NEAR(model.m_imageRadius, c.radius, 1e-9) << c.what;
  }
}

// A PAVO-RG810 clip (RAW essence, camera code 03) takes its camera type
// from the first word of CameraAttributes.
TEST_F(NrtImport, PavoModelRule) {
  // Two words, one word and no attributes: the last must fall back to the name that belongs to the
  // camera code.
  for (const char* attributes : {"PAVOX2 firmware 3", "PAVOX3", ""}) {
    Clip clip = K90Clip();
    clip.frames = 1;
    auto camera = CameraUnitMetadata::create();
    // For the empty string the setter is not called, so the item is absent, not present with no
    // text.
    if (*attributes) camera->setCameraAttributes(attributes);
    clip.sets.push_back(camera);
    clip.sets.push_back(UserSet(CameraSpecificId(0x03), {{0xE105, BE16(1)}}));
    CImportProbe model;
    ASSERT_TRUE(Import(clip, model));
    CImportProbe reference;
    // A model that imported nothing, with just the kind set by hand. It gives the names that
    // follow from the camera code alone.
    reference.m_cameraKind = CNrtMeta::CAMERA_PAVO_RG810;
    const std::wstring name = L"K90RAWHQ_4096_2160";
    // Guards the test itself: if this codec name did not lead to a PAVO-RG810, the cases would say
    // nothing about the rule.
    ASSERT_EQ(reference.GetCameraType(name), L"PAVO-RG810") << "fixture does not name a PAVO-RG810";
    // Without a space, find gives npos and substr then takes the whole string, so PAVOX3 needs no
    // case of its own.
    const std::string first = std::string(attributes).substr(0, std::string(attributes).find(' '));
    const std::wstring expected = first.empty() ? L"PAVO-RG810" : std::wstring(first.begin(), first.end());
    EXPECT_EQ(model.Block0().cameraType, expected) << attributes;
    // The attributes change the camera type but not the codec name.
    EXPECT_EQ(model.Block0().videoCodecName, reference.GetVideoCodecType(name));
  }
}

// The grade needs ten values; a shorter list is not read past its end.
TEST_F(NrtImport, AscCdlListLength) {
  // None, one too few, exactly enough and two too many. The extra two are ignored without a log
  // line.
  for (const std::size_t count : {0u, 9u, 10u, 12u}) {
    Clip clip = K90Clip();
    clip.frames = 1;
    auto camera = CameraUnitMetadata::create();
    std::vector<Binary16> values;
    // Value i is 0.5 + i, so each number tells its place in the list: the ninth is 8.5 and the
    // tenth 9.5. Halves of this size are exact in binary16, which allows the exact comparisons
    // below.
    for (std::size_t i = 0; i < count; ++i) values.push_back(Binary16::fromFloat(0.5f + static_cast<float>(i)));
    camera->setASCCDL(values);
    clip.sets.push_back(camera);
    CImportProbe model;
    bool ok = false;
    const auto log = LogLines([&] { ok = Import(clip, model); });
    ASSERT_TRUE(ok) << count;
    const CLIP_INFO& b = model.Block0();
    if (count >= 10) {
      EXPECT_TRUE(b.ascCdlPresent) << count;
      EXPECT_EQ(b.ascCdl.slope[0], 0.5f);
      EXPECT_EQ(b.ascCdl.power[2], 8.5f);
      EXPECT_EQ(b.ascCdl.saturation, 9.5f);
      // The message is evaluated only when the check fails, that is, when log has at least one
      // line, so front() is not called on an empty list.
      EXPECT_TRUE(log.empty()) << log.front();
    } else {
      EXPECT_FALSE(b.ascCdlPresent) << count;
      // FLT_MIN is what the slope holds when no grade was stored; a short list must not fill in
      // the values it does have.
      EXPECT_EQ(b.ascCdl.slope[0], FLT_MIN) << count;
      EXPECT_EQ(log, std::vector<std::string>{E("<CNrtMeta::ReadFromMXF> <ASC CDL holds " + std::to_string(count) +
                                                 " values, not 10>")});
    }
  }
}

// The profile decides, not the rate: both clips run at 60000/1001, but only the one with profile
// 0x312 counts as a high frame rate recording.
TEST_F(NrtImport, HighFrameRateRecording) {
  for (const std::uint16_t profile : {std::uint16_t{0x312}, std::uint16_t{0x310}}) {
    Clip clip = K90Clip();
    clip.frames = 1;
    clip.metadata->setProfileAndLevel(profile);
    clip.metadata->setEditRate({60000, 1001});
    CImportProbe model;
    ASSERT_TRUE(Import(clip, model));
    // Starts at the opposite of the expected answer, so a call that returned OK without writing
    // the result would be caught.
    bool hfr = profile != 0x312;
    EXPECT_EQ(model.IsHighFrameRate(&hfr), corvel::rc::OK);
    EXPECT_EQ(hfr, profile == 0x312) << platform::os::WideToUtf8(model.Block0().videoCodecName);
  }
  // A codec name ending in HFR counts only in a valid block 0.
  CImportProbe model;
  // Filled by hand without an import, so bValid is still false although the name would match.
  model.m_clipInfo[0].videoFormatPresent = true;
  model.m_clipInfo[0].videoCodecName = L"RAW HFR";
  bool hfr = true;
  const auto log = LogLines([&] { EXPECT_EQ(model.IsHighFrameRate(&hfr), corvel::rc::FAIL); });
  // The result is cleared on this failure too; it was true before the call.
  EXPECT_FALSE(hfr);
  EXPECT_EQ(log, std::vector<std::string>{E("<CNrtMeta::IsHighFrameRate> <MXF Meta is invalid>")});
  EXPECT_EQ(model.IsHighFrameRate(nullptr), corvel::rc::INVALID_ARG);
}

// A null record and a record that has read no file are refused alike, with the same log line, and
// block 0 stays invalid.
TEST_F(NrtImport, NullRecordAndMissingView) {
  CImportProbe model;
  std::vector<std::string> log;
  // Set to true first, so that false can only come from Read.
  bool ok = true;
  log = LogLines([&] { ok = model.Read(corvel::METADATATYPE_MXF, L"/x.mxf", nullptr); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(log, std::vector<std::string>{E("<CNrtMeta::ReadFromMXF> <pMxfMeta || pMxfMeta->m_metadata == NULL>")});
  CMxfMeta empty;
  log = LogLines([&] { ok = model.Read(corvel::METADATATYPE_MXF, L"/x.mxf", &empty); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(log, std::vector<std::string>{E("<CNrtMeta::ReadFromMXF> <pMxfMeta || pMxfMeta->m_metadata == NULL>")});
  EXPECT_FALSE(model.Block0().bValid);
}

// A failure halfway leaves what was written and bValid 0.
TEST_F(NrtImport, FailureHalfwayLeavesBlockInvalid) {
  struct Case {
    const char* what;
    std::shared_ptr<MetadataRoot> set;
  };
  // Each row breaks the length of one item. The other tests show the lengths that work: two bytes
  // for the process code, eight for a frame line, four for an angle and one for the distance unit.
  // The distance unit row also carries the Cooke packet, whose distances use that unit.
  const std::vector<Case> cases = {
      {"process code of three bytes", UserSet(CameraSpecificId(0x00), {{0xE103, {0, 1, 2}}})},
      {"frame line of four bytes", UserSet(CameraSpecificId(0x00), {{0xE116, BE32(1)}})},
      {"posture angle of two bytes", UserSet(PostureId(), {{0x8414, BE16(1)}})},
      {"distance unit of two bytes", UserSet(LensAttributeId(), {{0xE201, CookePacket38()}, {0xE203, {0, 1}}})},
      {"empty label", UserSet(CameraSpecificId(0x00), {{0xE111, {}}})},
  };
  for (const Case& c : cases) {
    Clip clip = K90Clip();
    clip.frames = 1;
    clip.sets.push_back(c.set);
    CImportProbe model;
    bool ok = true;
    const auto log = LogLines([&] { ok = Import(clip, model); });
    EXPECT_FALSE(ok) << c.what;
    // Exactly one line: the item is not named, so a caller learns from the log that the import
    // stopped but not where.
    EXPECT_EQ(log, std::vector<std::string>{E("<CNrtMeta::ReadFromMXF> <exception>")}) << c.what;
    const CLIP_INFO& b = model.Block0();
    // The fields checked below are already filled at this point, so code that uses block 0 has to
    // test bValid before it relies on the others.
    EXPECT_FALSE(b.bValid) << c.what;
    EXPECT_EQ(b.displayName, L"clip.mxf") << c.what;  // written before the failure, kept
    EXPECT_TRUE(b.videoFormatPresent) << c.what;
  }
}

// An essence the engine cannot name fails the import (GetEssenceFormatName).
TEST_F(NrtImport, UnnamedEssenceFailsTheImport) {
  Clip clip = K90Clip();
  clip.frames = 1;
  // The file is written with a known essence, because the point is to test the import and not the
  // writer or the reader. The unknown value is put in afterwards.
  WriteClip(dir_ / "good.mxf", clip);
  CMxfMeta mxf;
  mxf.ReadMeta(Wide(dir_ / "good.mxf"), 0);
  ASSERT_TRUE(mxf.m_metadata);
  // The same view with an unknown essence family.
  auto view = std::make_shared<GRVNDefaultMetadata>(*clip.metadata);
  view->setEssenceFormat(0x1F);
  // The view is a copy of the clip's metadata, so the change does not reach the clip. The reader
  // now hands out this view in place of the one it read.
  mxf.m_metadata = view;
  CImportProbe model;
  bool ok = true;
  // This path is outside the test's directory: the import takes its values from the record.
  const auto log = LogLines([&] { ok = model.Read(corvel::METADATATYPE_MXF, L"/good.mxf", &mxf); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(log, std::vector<std::string>{E("<CNrtMeta::ReadFromMXF> <exception>")});
  EXPECT_FALSE(model.Block0().bValid);
}

// Unusual values of one item (a 20-bit channel, an extended UMID) lose that
// item only: the clip is imported.
TEST_F(NrtImport, UnusualItemValuesFailThatItemOnly) {
  Clip clip = K90Clip();
  clip.frames = 1;
  clip.metadata->setChannelCount(2);
  // Both channels share this depth, so each of them logs its own line below.
  clip.metadata->setQuantizationBits(20);
  CMxfMeta mxf;
  WriteClip(dir_ / "odd.mxf", clip);
  mxf.ReadMeta(Wide(dir_ / "odd.mxf"), 0);
  ASSERT_TRUE(mxf.m_metadata);
  // Copied from the clip, not from what the reader returned, so the view holds the values as the
  // fixture set them.
  auto view = std::make_shared<GRVNDefaultMetadata>(*clip.metadata);
  UMID extended = view->getMaterialPackageUID();
  extended.kind = 1;
  // A basic UMID has 32 bytes. resize keeps those and appends 32 more of 0x11, so the first half
  // is still a proper basic UMID and must not be used as one.
  extended.bytes.resize(64, 0x11);
  view->setMaterialPackageUID(extended);
  mxf.m_metadata = view;
  CImportProbe model;
  bool ok = false;
  const auto log = LogLines([&] { ok = model.Read(corvel::METADATATYPE_MXF, L"/odd.mxf", &mxf); });
  ASSERT_TRUE(ok);
  const CLIP_INFO& b = model.Block0();
  EXPECT_TRUE(b.bValid);
  EXPECT_EQ(b.targetMaterialUmidRef, L"");
  ASSERT_EQ(b.audioChannels.size(), 2u);
  // Only the codec name is lost: the bit depth of 20 and the track name of the same channels are
  // still filled in.
  EXPECT_EQ(b.audioChannels[0].audioCodec, L"");
  EXPECT_EQ(b.audioChannels[0].bitDepth, 20);
  EXPECT_EQ(b.audioChannels[1].trackDst, L"CH2");
  // The order is part of the check: the UMID is handled before the audio, and the channels in
  // rising order, counted from 1.
  EXPECT_EQ(log, (std::vector<std::string>{
                     E("<CNrtMeta::ReadFromMXF> <material package UMID is not a basic UMID>"),
                     E("<CNrtMeta::ReadFromMXF> <unsupported audio codec of channel 1 (20 bits)>"),
                     E("<CNrtMeta::ReadFromMXF> <unsupported audio codec of channel 2 (20 bits)>"),
                 }));
}

// One model reads two files: nothing of the first file's lens members
// reaches the second file's distortion JSON.
TEST_F(NrtImport, LensValuesDoNotCarryOver) {
  CImportProbe model;
  Clip first = FullClip();
  ASSERT_TRUE(Import(first, model, "first.mxf"));
  // These three assertions make sure the first file did leave values behind; without them the
  // zeros below would prove nothing.
  ASSERT_EQ(model.m_cameraModel, L"K90");
  ASSERT_GT(model.m_imageRadius, 0.0);
  ASSERT_EQ(model.m_cameraProcessCode, 0x0021);

  Clip second = K90Clip();
  second.frames = 1;
  // Just the ZEISS item: no camera unit set for model or radius, and no camera-specific set for
  // the process code.
  second.sets.push_back(UserSet(LensAttributeId(), {{0xE215, ZeissLong70()}}));
  ASSERT_TRUE(Import(second, model, "second.mxf"));
  // Empty and not unknown, since the file has no camera unit set.
  EXPECT_EQ(model.m_cameraModel, L"");
  EXPECT_EQ(model.m_imageRadius, 0.0);
  EXPECT_EQ(model.m_cameraProcessCode, 0);
  const std::wstring& json = model.Block0().acquisitionGroups.at(L"CookeProtocolLensMetadataSet").at(L"ZeissExtendedData");
  // Found by searching, because only two members matter here. The comma after 0.0000 makes sure
  // the number ends there.
  EXPECT_NE(json.find(L"\"imageRadius\":0.0000,"), std::wstring::npos) << std::string(json.begin(), json.end());
  EXPECT_NE(json.find(L"\"model\":\"\""), std::wstring::npos);
  EXPECT_EQ(model.Block0().acquisitionGroups.count(L"CameraUnitMetadataSet"), 0u);
  EXPECT_EQ(model.Block0().displayName, L"second.mxf");
}

// Output of a shell command (standard error dropped).
std::string Shell(const std::string& command) {
  // Only the error output of the last command in the string is dropped. If the pipe cannot be
  // opened, the caller gets an empty string.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  // The exit status is not passed on, so callers must judge by the output: the test below checks
  // that the file exists and parses the JSON.
  pclose(pipe);
  return out;
}

// A number that ffprobe reported (as text: no numeric conversions of the
// property tree).
std::uint32_t Number(const boost::property_tree::ptree& tree, const std::string& key) {
  // A missing key or a text that is not a number throws, which fails the test at that point.
  return static_cast<std::uint32_t>(std::stoul(tree.get<std::string>(key)));
}

// Files from the ffmpeg command line, an independent MXF writer: the generic
// fields of block 0 agree with what ffprobe reports.
TEST_F(NrtImport, FfmpegFilesAgreeWithFfprobe) {
  // Both tools are needed, one to write the files and one to report on them.
  if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  struct Case {
    const char* name;
    std::string args;
  };
  // The first file is interlaced 50 Mbit/s MPEG-2 at 25 frames with 16-bit sound, the second
  // progressive H.264 at 24000/1001 with 24-bit sound. They differ in rate, scan, channel count
  // and start time code.
  const std::vector<Case> cases = {
      {"d10.mxf",
       "-f lavfi -i testsrc=size=720x608:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 -c:v mpeg2video -g 1 "
       "-flags +ildct+ilme -top 1 -pix_fmt yuv422p -minrate 50M -maxrate 50M -b:v 50M -bufsize 2000000 "
       "-rc_init_occupancy 2000000 -intra_vlc 1 -non_linear_quant 1 -qmax 28 -dc 10 -ps 1 -qmin 1 "
       "-rc_max_vbv_use 1 -rc_min_vbv_use 1 -c:a pcm_s16le -ac 4 -timecode 01:00:00:00 -f mxf_d10"},
      {"avc.mxf",
       "-f lavfi -i testsrc=size=1920x1080:rate=24000/1001 -f lavfi -i sine=sample_rate=48000 -t 0.2 -c:v libx264 "
       "-profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -c:a pcm_s24le -ac 2 "
       "-timecode 00:10:00:05 -f mxf"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / c.name;
    Shell("ffmpeg -y -v error " + c.args + " '" + file.string() + "'");
    ASSERT_TRUE(fs::exists(file)) << c.name;

    // count_frames makes ffprobe decode the stream and report nb_read_frames, which the duration
    // is compared with.
    std::istringstream json(Shell("ffprobe -v error -count_frames -show_streams -show_format -of json '" +
                                file.string() + "'"));
    boost::property_tree::ptree probe;
    boost::property_tree::read_json(json, probe);
    const boost::property_tree::ptree* video = nullptr;
    std::uint32_t channels = 0;
    std::vector<std::uint32_t> rates;
    for (const auto& [key, stream] : probe.get_child("streams")) {
      if (stream.get<std::string>("codec_type") == "video") video = &stream;
      if (stream.get<std::string>("codec_type") == "audio") {
        // A stream may hold several channels, while block 0 has one entry for each channel. The
        // rate is therefore repeated: one stream of four channels adds four rates.
        channels += Number(stream, "channels");
        for (std::uint32_t i = 0; i < Number(stream, "channels"); ++i)
          rates.push_back(Number(stream, "sample_rate"));
      }
    }
    // video points into probe, so the tree has to stay unchanged while it is in use.
    ASSERT_NE(video, nullptr) << c.name;

    CImportProbe model;
    bool ok = false;
    // Run inside LogLines, but its lines are not checked: files from another writer may cause
    // messages that do not matter here.
    LogLines([&] { ok = ImportFile(file, model); });
    ASSERT_TRUE(ok) << c.name;
    const CLIP_INFO& b = model.Block0();

    EXPECT_EQ(b.pixel, static_cast<std::int32_t>(Number(*video, "width"))) << c.name;
    EXPECT_EQ(b.numOfVerticalLine, static_cast<std::int32_t>(Number(*video, "height"))) << c.name;
    const std::string rateText = video->get<std::string>("r_frame_rate");
    // The rate comes as text such as 24000/1001 and is split at the slash.
    const MXFRational rate{std::stoi(rateText.substr(0, rateText.find('/'))),
                           std::stoi(rateText.substr(rateText.find('/') + 1))};
    // A stream for which ffprobe gives no field order is taken as progressive.
    const bool progressive = video->get<std::string>("field_order", "progressive") == "progressive";
    EXPECT_EQ(b.formatFps, corvel::nrt::FormatFrameRate(rate, progressive)) << c.name;
    EXPECT_EQ(b.duration.GetFrame(), Number(*video, "nb_read_frames")) << c.name;
    EXPECT_EQ(b.aspectRatio, platform::os::Utf8ToWide(video->get<std::string>("display_aspect_ratio"))) << c.name;

    // Start time code: hh:mm:ss:ff at the rounded rate.
    const std::string tc = probe.get<std::string>("format.tags.timecode");
    // Adding half the denominator rounds to the nearest whole rate: (24000 + 500) / 1001 gives 24,
    // and (25 + 0) / 1 gives 25.
    const std::uint32_t fps = (static_cast<std::uint32_t>(rate.numerator) + rate.denominator / 2) / rate.denominator;
    // For 00:10:00:05 at 24 this is 600 * 24 + 5 = 14405, and 01:00:00:00 at 25 is 90000. Each
    // frame number counts, so it does not suit drop-frame time code.
    const std::uint32_t start = ((std::stoul(tc.substr(0, 2)) * 60 + std::stoul(tc.substr(3, 2))) * 60 +
                                 std::stoul(tc.substr(6, 2))) * fps + std::stoul(tc.substr(9, 2));
    EXPECT_EQ(b.ltcStart.GetFrame(), start) << c.name << " " << tc;
    // Holds because both rates are below 50; PictureHeightsAndRates shows the time-code rate
    // halved from there on.
    EXPECT_EQ(b.tcFps, fps) << c.name;

    std::string umid = probe.get<std::string>("format.tags.material_package_umid");
    // Checked first because the next line cuts off two characters without looking at them.
    ASSERT_EQ(umid.rfind("0x", 0), 0u);
    EXPECT_EQ(b.targetMaterialUmidRef, platform::os::Utf8ToWide(umid.substr(2))) << c.name;

    EXPECT_EQ(b.numOfChannel, channels) << c.name;
    ASSERT_EQ(b.audioChannels.size(), rates.size()) << c.name;
    for (std::size_t i = 0; i < rates.size(); ++i) EXPECT_EQ(b.audioChannels[i].samplingRate, rates[i]) << c.name;
    EXPECT_TRUE(b.bValid) << c.name;
  }
}

}  // namespace

// Calls the name lookup directly, without a file, to try offsets and lengths around the end of the
// block and around the 32-bit limit.
TEST(LookName, OffsetAndLengthAreCheckedAgainstTheBlock) {
  struct Case {
    const char* label;
    std::uint32_t offset;
    std::uint32_t length;
    std::size_t size;  // 0: the whole block
    bool ok;
    std::wstring name;
  };
  // Built for its size: the rows place their offsets and lengths relative to the end of this
  // block.
  const Bytes block = testsupport::LutBlockWithNameField("LookA", 144, 5);
  // The row that wraps is the subtle one: FFFFFFF0 + 20 in hex is 10 in 32 bits, which would look
  // like a place inside the block if the sum were taken in that width. The row cut to 23 bytes
  // loses the last byte of the name fields.
  const Case cases[] = {
      {"inside", 144, 5, 0, true, L"LookA"},
      {"empty name", 144, 0, 0, true, L""},
      {"ends at the block's end", static_cast<std::uint32_t>(block.size() - 1), 1, 0, true, L""},
      {"offset past the end", static_cast<std::uint32_t>(block.size() + 1), 0, 0, false, L""},
      {"length past the end", 144, static_cast<std::uint32_t>(block.size()), 0, false, L""},
      {"offset plus length wraps", 0xFFFFFFF0u, 0x20, 0, false, L""},
      {"huge length", 144, 0xFFFFFFFFu, 0, false, L""},
      {"header cut short", 144, 5, 23, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes b = testsupport::LutBlockWithNameField("LookA", c.offset, c.length);
    if (c.size != 0) b.resize(c.size);
    // A marker that no row expects as a name, so a write to the output can be told from none.
    std::wstring name = L"unchanged";
    EXPECT_EQ(LookNameOfLutBlock(b, &name), c.ok);
    // The text is compared just for the accepted row of length 5; the other accepted rows check
    // the return value alone.
    if (c.ok && c.length == 5) {
      EXPECT_EQ(name, c.name);
    }
    if (!c.ok) {
      // On failure the caller's string must be left as it was, not cleared.
      EXPECT_EQ(name, L"unchanged");
    }
  }
}
