// Output colour index and the acquisition metadata sets of written files,
// read back through the ANC reader the MXF metadata readers use.
#include "metadata/KLVKeys.h"
#include "metadata/WriterTables.h"
#include "mxf/AncPacketBatch.h"
#include "rawdev/LutManager.h"
#include "writers/AncPacketBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One set of colour settings with the index selectOutputColourIndex must give for it. The bake
// flag is passed as the second argument; the other inputs go through ParamOf.
struct IndexCase {
  const char* what;
  std::int32_t ictColor;
  std::wstring ictLut;
  bool bake;
  bool octEnable;
  std::wstring octLut;
  bool hdr;
  std::wstring hdrOut;
  std::int32_t expected;
};

// Keeps ict_lut_enable off, so these cases do not depend on which LUTs are registered. The choice
// by LUT type has a test of its own below.
ColorParam ParamOf(const IndexCase& c) {
  ColorParam p;
  p.ict_color = c.ictColor;
  p.ict_lut_name = c.ictLut;
  p.oct_lut_enable = c.octEnable;
  p.oct_lut_name = c.octLut;
  p.hdr_enable = c.hdr;
  p.hdr_out_name = c.hdrOut;
  p.ict_lut_enable = false;
  return p;
}

// Colours 1 to 3 give an index only when baked with their own log LUT. Colours 5 and 6 answer from
// the text of the output LUT's name, even with bake off. Colour 8 follows the HDR name only when
// baked, and letter case counts: HLG gives 7 while hlg falls back to 4.
TEST(AncAcquisitionSets, OutputColourIndexOfTheColourSettings) {
  const IndexCase cases[] = {
      {"Q-Gamut with Q-Log2 baked", 1, L"Q-Log2", true, false, L"", false, L"", 1},
      {"Q-Gamut3 with Q-Log3 baked", 2, L"Q-Log3", true, false, L"", false, L"", 2},
      {"Q-Gamut3 with Q-Log3 not baked", 2, L"Q-Log3", false, false, L"", false, L"", 0},
      {"Q-Gamut3.Cine with Q-Log3 baked", 3, L"Q-Log3", true, false, L"", false, L"", 3},
      {"Q-Gamut with Q-Log3: no pair", 1, L"Q-Log3", true, false, L"", false, L"", 0},
      {"ACES1, output LUT off", 5, L"", true, false, L"Rec.2020 ST2084 1000nit", false, L"", 0},
      {"ACES1, Rec.2020 ST2084 with more text", 5, L"", false, true, L"Rec.2020 ST2084 1000nit", false, L"", 6},
      {"ACEScct, HLG", 6, L"", false, true, L"Rec.2020 HLG", false, L"", 7},
      {"ACES1, D65 ST2084", 5, L"", false, true, L"P3 D65 ST2084", false, L"", 8},
      {"ACES1, Rec.2020 alone", 5, L"", false, true, L"Rec.2020 SDR", false, L"", 4},
      {"ACES1, no match", 5, L"", false, true, L"Rec.709", false, L"", 0},
      {"Rec.2020 not baked", 8, L"", false, false, L"", true, L"PQ", 4},
      {"Rec.2020 HDR Q-Log3", 8, L"", true, false, L"", true, L"Q-Log3", 5},
      {"Rec.2020 HDR None", 8, L"", true, false, L"", true, L"None", 5},
      {"Rec.2020 HDR PQ", 8, L"", true, false, L"", true, L"PQ", 6},
      {"Rec.2020 HDR HLG", 8, L"", true, false, L"", true, L"HLG", 7},
      {"Rec.2020 HDR HLG-InvQG12", 8, L"", true, false, L"", true, L"HLG-InvQG12", 7},
      {"Rec.2020 HDR other", 8, L"", true, false, L"", true, L"hlg", 4},
      {"Rec.2020 baked, ICT LUT off", 8, L"", true, false, L"", false, L"", 4},
      {"Rec.709", 7, L"", true, true, L"Rec.2020", false, L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(selectOutputColourIndex(ParamOf(c), c.bake), c.expected) << c.what;
}

// With HDR off and the ICT LUT on, a baked Rec.2020 output takes its index from the registered
// type of the LUT: type 2 gives 7 and type 1 gives 5. A name that is not registered gives 4, the
// same as with the LUT off.
TEST(AncAcquisitionSets, Rec2020ChoosesByTheTypeOfTheIctLut) {
  std::vector<float> curve(CLutManager::kCurveLength);
  // A straight ramp from 0 to 1. Both LUTs get the same curve, so a different index cannot come
  // from the curve values.
  for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<float>(i) / static_cast<float>(curve.size() - 1);
  // The test does not remove its LUTs from the manager again, so their names must stay unlike
  // those used by other tests in the same process.
  auto* luts = CLutManager::GetInstance();
  ASSERT_EQ(luts->add1DLut(L"AncTestLutType2", 2, curve.data(), static_cast<std::int64_t>(curve.size()), 0.F, 1.F),
            corvel::rc::OK);
  ASSERT_EQ(luts->add1DLut(L"AncTestLutType1", 1, curve.data(), static_cast<std::int64_t>(curve.size()), 0.F, 1.F),
            corvel::rc::OK);
  ColorParam p;
  p.ict_color = ColorParam::COLOR_REC2020;
  p.hdr_enable = false;
  p.ict_lut_enable = true;
  p.ict_lut_name = L"AncTestLutType2";
  EXPECT_EQ(selectOutputColourIndex(p, true), 7);
  p.ict_lut_name = L"AncTestLutType1";
  EXPECT_EQ(selectOutputColourIndex(p, true), 5);
  p.ict_lut_name = L"AncTestNoSuchLut";
  EXPECT_EQ(selectOutputColourIndex(p, true), 4) << "an unknown LUT";
}

// Stores the camera items as text in the group that Setup reads and marks the record as present. A
// test leaves an item out by not listing it.
corvel::CLIP_INFO ClipWith(std::map<std::wstring, std::wstring> items) {
  corvel::CLIP_INFO info;
  info.acquisitionRecordPresent = true;
  info.acquisitionGroups[L"CameraUnitMetadataSet"] = std::move(items);
  return info;
}

// The whole text must be a decimal number that fits a signed 32-bit integer, with an optional
// sign; otherwise the value is -1. So 2147483647 is kept, while 2147483648, one more, reads as -1,
// as do a leading or trailing space and a lone plus sign.
TEST(AncAcquisitionSets, SetupReadsTheCameraValues) {
  struct TextCase {
    std::wstring text;
    std::int32_t expected;
  };
  const TextCase cases[] = {{L"5600", 5600},        {L"+12", 12},          {L"-3", -3},
                            {L"-2147483648", INT32_MIN}, {L"2147483647", INT32_MAX}, {L"2147483648", -1},
                            {L" 5600", -1},         {L"5600 ", -1},        {L"56.0", -1},
                            {L"", -1},              {L"+", -1},            {L"0x10", -1}};
  for (const auto& c : cases) {
    // A new builder for each text, so that a value read earlier cannot hide a text that was not
    // read.
    AncPacketBuilder b(11);
    ASSERT_TRUE(b.Setup(2, 11, 4, ClipWith({{L"WhiteBalance", c.text}})));
    EXPECT_EQ(b.whiteBalance(), c.expected) << "text '" << std::string(c.text.begin(), c.text.end()) << "'";
  }
  AncPacketBuilder b(11);
  ASSERT_TRUE(b.Setup(3, 16, 2,
                      ClipWith({{L"ExposureIndexOfPhotoMeter", L"800"},
                                {L"ISOSensitivity", L"1600"},
                                {L"WhiteBalance", L"4300"},
                                {L"TintCorrection", L"-25"}})));
  EXPECT_EQ(b.lineNumber(), 16);
  EXPECT_EQ(b.wrappingType(), 2);
  EXPECT_EQ(b.exposureIndex(), 800);
  EXPECT_EQ(b.iso(), 1600);
  EXPECT_EQ(b.whiteBalance(), 4300);
  EXPECT_EQ(b.tint(), -25);
  // The identifier is cameraProcessSetKey with the camera class coded into bytes 10 and 11, so the
  // expected key is made by patching a copy.
  KLVKey id = cameraProcessSetKey.key;
  id.bytes[10] = 0x00;
  id.bytes[11] = 0x01;  // class 3
  EXPECT_EQ(b.setIdentifier(), id);
}

// A refused Setup still takes the new line and wrapping type but returns false before the
// identifier or the camera items change. The ISO value stays at 800 from the first call although
// the refused one offers 100.
TEST(AncAcquisitionSets, SetupWithAClassOutside1To8ChangesOnlyLineAndWrapping) {
  AncPacketBuilder b(11);
  ASSERT_TRUE(b.Setup(1, 11, 1, ClipWith({{L"ISOSensitivity", L"800"}})));
  const KLVKey id = b.setIdentifier();
  // 0 and 9 lie just outside the accepted range, and -1 covers a negative class.
  for (const std::int32_t cls : {0, 9, -1}) {
    EXPECT_FALSE(b.Setup(cls, 20, 3, ClipWith({{L"ISOSensitivity", L"100"}})));
    EXPECT_EQ(b.lineNumber(), 20);
    EXPECT_EQ(b.wrappingType(), 3);
    EXPECT_EQ(b.setIdentifier(), id);
    EXPECT_EQ(b.iso(), 800);
  }
}

// What one packet list parses to. A null pointer means that no set of that kind was found. count
// takes in each parsed set, so a doubled set or one of another kind is noticed even though the two
// pointers cannot show it.
struct ParsedSets {
  std::shared_ptr<CameraUnitMetadata> camera;
  std::shared_ptr<UserDefinedAcquisitionMetadata> udam;
  std::size_t count = 0;
};

// The parser returns the sets through a common base type, so each is sorted by a dynamic cast. If
// a kind occurs twice, the later one is kept.
ParsedSets ReadBack(const AncPacketList& packets) {
  ParsedSets out;
  const auto sets = ParseAncAcquisitionMetadata(packets, createMXFAcquisitionMetadataModelParser());
  out.count = sets.size();
  for (const auto& s : sets) {
    if (auto c = std::dynamic_pointer_cast<CameraUnitMetadata>(s)) out.camera = c;
    if (auto u = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(s)) out.udam = u;
  }
  return out;
}

// Keys of the two dark properties checked in the user-defined set. They differ in byte 11 alone,
// 0x0B here and 0x09 in kLookName, so they are easy to mix up.
const KLVKey kLookLabel = KLVKey(
    KLVKeyBytes{0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1, 0xE1, 0x0B, 0x9C, 0xAD, 0x11, 0xE0});
const KLVKey kLookName = KLVKey(
    KLVKeyBytes{0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1, 0xE1, 0x09, 0x9C, 0xAD, 0x11, 0xE0});

// Builds the packets for each index from 0 to 8 and parses them again. Setup gets the same four
// camera values each time, yet they and the user-defined set are written only for indexes 1 to 3;
// the other indexes give a camera set with colour labels alone.
TEST(AncAcquisitionSets, CodedSetsReadBackToTheSameItems) {
  const KLVKey log2 = tLog2TransferLabel;
  const KLVKey log3 = tLog3TransferLabel;
  const KLVKey log3Cine = tLog3CineTransferLabel;
  // The values expected after reading back. log says whether the camera values and the
  // user-defined set must be there; the two look fields are compared only in that case.
  struct BuildCase {
    std::int32_t index;
    KLVKey gamma;
    std::uint8_t gammaForCDL;  // 0: none
    bool log;
    KLVKey lookLabel;
    std::string lookName;
  };
  // Two rows are not what their index suggests: index 2 has the gamma label log3 but the look
  // label log3Cine, and index 8 takes its transfer label from row 6 of the colour table.
  const BuildCase cases[] = {
      {0, bt709TransferLabel, 0, false, {}, ""},
      {1, log2, 4, true, log2, "Q-Log2"},
      {2, log3, 8, true, log3Cine, "Q-Log3/Q-Gamut3.Cine"},
      {3, log3Cine, 8, true, log3Cine, "Q-Log3/Q-Gamut3.Cine"},
      {4, colourLabelTriple(4).transferCharacteristic, 0, false, {}, ""},
      {5, log3, 0, false, {}, ""},
      {6, colourLabelTriple(6).transferCharacteristic, 0, false, {}, ""},
      {7, colourLabelTriple(7).transferCharacteristic, 0, false, {}, ""},
      {8, colourLabelTriple(6).transferCharacteristic, 0, false, {}, ""},
  };
  for (const auto& c : cases) {
    AncPacketBuilder b(11);
    ASSERT_TRUE(b.Setup(4, 11, 4,
                        ClipWith({{L"ExposureIndexOfPhotoMeter", L"800"},
                                  {L"ISOSensitivity", L"3200"},
                                  {L"WhiteBalance", L"5600"},
                                  {L"TintCorrection", L"-7"}})));
    b.Build(c.index);
    ASSERT_FALSE(b.packets().empty()) << c.index;
    for (const auto& p : b.packets()) {
      EXPECT_EQ(p.lineNumber, 11);
      EXPECT_EQ(p.wrappingType, 4);
    }
    const ParsedSets sets = ReadBack(b.packets());
    // Stops the test here when no camera set came back, since the lines below use the pointer.
    ASSERT_NE(sets.camera, nullptr) << c.index;
    const auto& cam = *sets.camera;
    EXPECT_EQ(cam.getInstanceUID(), InstanceUID{}) << c.index;
    EXPECT_EQ(cam.getCaptureGammaEquation(), c.gamma) << c.index;
    EXPECT_EQ(cam.getCaptureColourPrimaries(), colourLabelTriple(c.index).colourPrimaries) << c.index;
    if (c.index == 8) {
      EXPECT_FALSE(cam.hasCodingEquations()) << "index 8 writes no coding equations";
    } else {
      EXPECT_EQ(cam.getCodingEquations(), colourLabelTriple(c.index).codingEquations) << c.index;
    }
    EXPECT_EQ(cam.hasGammaForCDL(), c.gammaForCDL != 0) << c.index;
    if (c.gammaForCDL != 0) {
      EXPECT_EQ(cam.getGammaForCDL(), c.gammaForCDL);
    }
    EXPECT_EQ(cam.hasWhiteBalance(), c.log) << c.index;
    EXPECT_EQ(cam.hasISOSensitivity(), c.log) << c.index;
    EXPECT_EQ(cam.hasExposureIndexOfPhotoMeter(), c.log) << c.index;
    EXPECT_EQ(cam.hasTintCorrection(), c.log) << c.index;
    if (c.log) {
      EXPECT_EQ(cam.getWhiteBalance(), 5600);
      EXPECT_EQ(cam.getISOSensitivity(), 3200);
      EXPECT_EQ(cam.getExposureIndexOfPhotoMeter(), 800);
      EXPECT_EQ(cam.getTintCorrection(), -7);
      ASSERT_NE(sets.udam, nullptr) << c.index;
      EXPECT_EQ(sets.count, 2u);
      EXPECT_EQ(sets.udam->getUDAMSetIdentifier(), b.setIdentifier());
      // Dark properties come back as plain bytes. The label must be the key's own bytes, and the
      // name must match in length too, so a terminating zero stored with the text would fail.
      const auto& label = sets.udam->getDarkProperty(kLookLabel);
      EXPECT_EQ(std::vector<std::uint8_t>(label.begin(), label.end()),
                std::vector<std::uint8_t>(c.lookLabel.bytes.begin(), c.lookLabel.bytes.end()));
      const auto& name = sets.udam->getDarkProperty(kLookName);
      EXPECT_EQ(std::string(name.begin(), name.end()), c.lookName);
    } else {
      EXPECT_EQ(sets.udam, nullptr) << c.index;
      EXPECT_EQ(sets.count, 1u);
    }
  }
}

// Index 2 normally carries the camera values and the user-defined set. After a refused Setup,
// Build still writes the camera set, but without the white balance of 5600 and without a
// user-defined set.
TEST(AncAcquisitionSets, CameraClass0WritesNoUserDefinedSet) {
  AncPacketBuilder b(11);
  EXPECT_FALSE(b.Setup(0, 11, 1, ClipWith({{L"WhiteBalance", L"5600"}})));
  b.Build(2);
  const ParsedSets sets = ReadBack(b.packets());
  ASSERT_NE(sets.camera, nullptr);
  EXPECT_EQ(sets.udam, nullptr);
  EXPECT_FALSE(sets.camera->hasWhiteBalance()) << "Setup did not run to the items";
}

TEST(AncAcquisitionSets, BuildWithoutSetupPacksOnTheWritersLine) {
  // A clip whose video format cannot be read never reaches Setup; Build must
  // still give packets (wrapping type 1) rather than throw.
  AncPacketBuilder b(11);
  // The line expected below is the 11 given to the constructor, which no Setup has replaced. Index
  // 1 is used because it would carry a user-defined set after a successful Setup.
  ASSERT_NO_THROW(b.Build(1));
  ASSERT_FALSE(b.packets().empty());
  EXPECT_EQ(b.packets().front().lineNumber, 11);
  EXPECT_EQ(b.packets().front().wrappingType, 1);
  const ParsedSets sets = ReadBack(b.packets());
  ASSERT_NE(sets.camera, nullptr);
  EXPECT_EQ(sets.camera->getCaptureGammaEquation(), tLog2TransferLabel);
  EXPECT_EQ(sets.udam, nullptr) << "no camera class, no user-defined set";
}

// Build with an index outside the colour table leaves packets() as it was: empty on a new builder,
// and the packets of index 0 after Build(0). A caller cannot tell from a filled list that the last
// Build had a valid index.
TEST(AncAcquisitionSets, IndexWithoutRowKeepsThePackets) {
  AncPacketBuilder b(11);
  b.Build(9);
  EXPECT_TRUE(b.packets().empty());
  b.Build(0);
  // Held as a copy, so the later Build calls cannot change what they are compared with.
  const AncPacketList before = b.packets();
  ASSERT_FALSE(before.empty());
  b.Build(-1);
  b.Build(9);
  EXPECT_EQ(b.packets(), before);
}

// A label is stored as its raw key bytes and a text as its characters, with neither a length nor a
// terminating zero: Q-Log2 becomes six bytes.
TEST(AncAcquisitionSets, DarkValueSetters) {
  auto set = UserDefinedAcquisitionMetadata::create();
  setDarkLabel(*set, kLookLabel, tLog3TransferLabel);
  setDarkText(*set, kLookName, "Q-Log2");
  EXPECT_EQ(set->getDarkProperty(kLookLabel),
            std::vector<std::uint8_t>(tLog3TransferLabel.bytes.begin(), tLog3TransferLabel.bytes.end()));
  EXPECT_EQ(set->getDarkProperty(kLookName), (std::vector<std::uint8_t>{'Q', '-', 'L', 'o', 'g', '2'}));
}

}  // namespace
