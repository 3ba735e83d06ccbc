/*
 * Builds clip descriptions in memory and writes them out as small MXF files whose values the
 * import tests know in advance. K90Clip gives the header metadata, FullClip starts from it and
 * adds sets filled by the set builders and the byte-order helpers, and WriteClip hands the
 * finished Clip to the shared writer as per-frame callbacks. A Clip holds its metadata and its
 * sets by shared pointer, so edits must come before WriteClip, and a copied Clip sees the edits
 * made through its source.
 */
#include "NrtImportFixtures.h"

#include "metadata/LabelTables.h"

#include <platform/os/Text.h>

#include <cstdlib>
#include <ctime>

namespace nrt_fixture {

Clip K90Clip() {
  Clip clip;
  clip.metadata = std::make_shared<GRVNDefaultMetadata>();
  auto& m = *clip.metadata;
  m.setEssenceFormat(5);
  m.setProfileAndLevel(0x310);
  m.setDisplaySize({4096, 2160});
  m.setEditRate({24000, 1001});
  m.setCreationDate({2024, 5, 1, 10, 20, 30, 0});
  m.setLastModifiedDate({2024, 5, 1, 10, 20, 30, 0});
  InstanceUID number{};
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = static_cast<std::uint8_t>(0xA0 + i);
  m.setMaterialPackageUID(grvn::makeBasicUMID(0x0F, number));
  m.setSourcePackageName(L"A001C002");
  // One hour of time code counted at 24 frames a second: 86400 / 24 = 3600 seconds.
  m.setStartTimecode(86400);
  return clip;
}

void WriteClip(const std::filesystem::path& path, const Clip& clip) {
  testsupport::KitClip kit;
  kit.metadata = clip.metadata;
  kit.frames = clip.frames;
  // The parentheses matter: Bytes(64, v) is 64 copies of v, while braces would make a list of two
  // bytes.
  kit.picture = [](int frame) { return Bytes(64, static_cast<std::uint8_t>(frame)); };
  kit.sound = [](int, std::uint32_t channel) { return Bytes(6, static_cast<std::uint8_t>(channel)); };
  if (!clip.sets.empty()) {
    // Encoded once, since the sets are the same for all frames. The lambda keeps its own copy
    // because it runs after this block has ended.
    const Bytes anc = testsupport::EncodeAncElement(clip.sets);
    kit.data = [anc](int) { return anc; };
  }
  testsupport::WriteKitMxf(path, kit);
}

Bytes BE16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
Bytes BE32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
Bytes BE64(std::uint64_t v) {
  Bytes out = BE32(static_cast<std::uint32_t>(v >> 32));
  const Bytes low = BE32(static_cast<std::uint32_t>(v));
  out.insert(out.end(), low.begin(), low.end());
  return out;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::shared_ptr<CameraUnitMetadata> FullCameraSet() {
  auto c = CameraUnitMetadata::create();
  c->setAutoExposureMode(autoExposureModeFullLabels().rows()[2].key);
  c->setExposureIndexOfPhotoMeter(800);
  c->setAutoFocusSensingAreaSetting(2);
  c->setNeutralDensityFilterWheelSetting(4);
  c->setImageSensorEffectiveWidth(24000);
  c->setImageSensorEffectiveHeight(13500);
  c->setCaptureFrameRate({24000, 1001});
  c->setImageSensorReadoutMode(2);
  c->setShutterSpeedAngle(18000);
  c->setShutterSpeedTime({1, 48});
  c->setCameraMasterGainAdjustment(600);
  c->setISOSensitivity(800);
  c->setElectricalExtenderMagnification(200);
  c->setAutoWhiteBalanceMode(0);
  c->setWhiteBalance(5600);
  c->setTintCorrection(-12);
  c->setCameraMasterBlackLevel(-15);
  c->setCameraKneePoint(950);
  c->setCameraKneeSlope({1, 2});
  c->setGammaForCDL(7);
  c->setColourForCDL(1);
  c->setCaptureColourPrimaries(colourPrimariesShortLabels().rows()[1].key);
  c->setCameraAttributes("K90 v1.2 \"beta\"");
  // Three slopes, three offsets, three powers and the saturation, in the order the import test
  // reads them back. Binary16 cannot hold 1.1 exactly: it becomes about 1.0996.
  std::vector<Binary16> cdl;
  for (float v : {1.1f, 1.0f, 0.9f, 0.01f, 0.0f, -0.02f, 1.0f, 1.05f, 0.95f, 1.2f}) cdl.push_back(Binary16::fromFloat(v));
  c->setASCCDL(cdl);
  return c;
}

std::shared_ptr<LensUnitMetadata> FullLensSet() {
  auto l = LensUnitMetadata::create();
  l->setIrisInFNumber(51712);
  l->setIrisInTNumber(53248);
  l->setIrisRingPosition(1000);
  l->setFocusPositionFromImagePlane(Decimal16::fromDouble(2.5));
  l->setFocusPositionFromFrontLensVertex(Decimal16::fromDouble(2.4));
  l->setFocusRingPosition(2000);
  l->setMacroSetting(true);
  l->setLensZoom35mmStillCameraEquivalent(Decimal16::fromDouble(0.05));
  l->setLensZoomActualFocalLength(Decimal16::fromDouble(0.035));
  l->setZoomRingPosition(3000);
  l->setAnamorphicLensSqueezeRatio(200);
  l->setOpticalExtenderMagnification(150);
  l->setLensAttributes("Signature 35");
  return l;
}

// The 38-byte Cooke packet of the lens suite (distances 1234, 5000, 600 and
// infinity, one-byte zoom 0.45, serial SN1234567).
Bytes CookePacket38() {
  return {0x7F, 0x00, 0x00, 19, 18, 4, 24, 28, 0x03, 0, 50, 0x00, 0x01, 14, 8, 0x00, 0x00, 9, 24, 63,
          63,   63,   63,   7,  17, 0x21, 56, 0xAD, 0x00, 'S', 'N', '1', '2', '3', '4', '5', '6', '7'};
}

Bytes ZeissLong70() {
  // The curves are 16-bit values in tenths, high byte first. The zero fill supplies the high bytes
  // of heights and shading, so the loop sets just their low bytes. The distortions are negative
  // and need 0xFF there: FF FF is -1, or -0.1, and FF F9 is -7, or -0.7.
  Bytes d(70, 0);
  for (int i = 0; i < 7; ++i) {
    d[27 + 2 * i] = static_cast<std::uint8_t>(10 * i);      // heights 0.0 .. 6.0
    d[41 + 2 * i] = static_cast<std::uint8_t>(100 + i);     // shading 10.0 .. 10.6
    d[54 + 2 * i] = 0xFF;                                    // distortion -0.1 .. -0.7
    d[55 + 2 * i] = static_cast<std::uint8_t>(0xFF - i);
  }
  return d;
}

Clip FullClip() {
  Clip clip = K90Clip();
  auto& m = *clip.metadata;
  m.setLastModifiedDate({2024, 5, 2, 8, 0, 1, 0});
  m.setChannelCount(4);
  // FullCameraSet sets no gamma equation, so the camera group can take this text from nowhere but
  // here.
  m.setTransferCharacteristic(gammaEquationReaderLabels().rows()[3].key);
  m.setTavrinBNRTLutData({LutBlock("LookA", 2), LutBlock("Second", 2)});
  clip.sets.push_back(FullCameraSet());
  clip.sets.push_back(FullLensSet());
  // E116 packs four 16-bit fields: 0F00 is 3840, 0870 is 2160, FFF8 is -8 as a signed offset, then
  // 12. The suffix on FFF8 matters: as an int the shifted value would turn negative and set the
  // upper 32 bits too.
  clip.sets.push_back(UserSet(CameraSpecificId(0x00), {{0xE116, BE64(0x0F00087000000000ull | 0xFFF8ull << 16 | 12)},
                                                       {0xE103, BE16(0x0021)},
                                                       {0xE10A, {1}},
                                                       {0xE113, Text("pre cdl")},
                                                       {0xE11D, {2}}}));
  // Angles count 36000 to the degree: -54000 is -1.5 and 12345 is 0.34292. The cast keeps the
  // two's complement bits for BE32.
  clip.sets.push_back(UserSet(PostureId(), {{0x8414, BE32(static_cast<std::uint32_t>(-54000))},
                                            {0x8415, BE32(12345)}}));
  clip.sets.push_back(UserSet(LensAttributeId(), {{0xE201, CookePacket38()},
                                                  {0xE203, {1}},
                                                  {0xE215, ZeissLong70()},
                                                  {0xE208, {0x12, 0x34}}}));
  return clip;
}

std::wstring Wide(const std::filesystem::path& p) { return platform::os::Utf8ToWide(p.string()); }

}  // namespace nrt_fixture
