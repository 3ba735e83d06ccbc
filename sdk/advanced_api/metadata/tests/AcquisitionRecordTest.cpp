// AcquisitionRecord groups of a populated model: one group per set present,
// in the fixed group order, items in registry order; sets the record does not
// write give no group.
#include "RegistryRows.h"

#include "metadata/KLVKeys.h"

#include "KeyBytes.h"

using namespace AcquisitionMetadataMappings;
using namespace regtest;

namespace {

using Udam = UserDefinedAcquisitionMetadata;

std::shared_ptr<Udam> udamWith(const KLVKey& identifier) {
  auto set = std::make_shared<Udam>();
  set->setUDAMSetIdentifier(identifier);
  return set;
}

std::shared_ptr<Udam> cameraProcessSet(std::uint8_t cameraCode) {
  auto set = populated(cameraProcessMappingList(), &cameraProcessMappingTable(), kCameraProcessRows);
  KLVKey id = cameraProcessSetKey.key;
  id.bytes[11] = cameraCode;
  set->setUDAMSetIdentifier(id);
  return set;
}

std::shared_ptr<Udam> postureSet(std::uint8_t versionByte) {
  auto set = populated<Udam>(cameraPostureMappingList(), nullptr, kCameraPostureRows);
  set->setUDAMSetIdentifier(withByte(K("85.10.08.00.46.78.03.1C.51.5E.1A.19.33.F9.11.E0"), 7, versionByte));
  return set;
}

std::vector<std::string> groupNames(const std::vector<AcquisitionRecordGroup>& groups) {
  std::vector<std::string> names;
  for (const auto& g : groups) names.push_back(g.name);
  return names;
}

TEST(AcquisitionRecordGroups, PopulatedModel) {
  const auto lens = populated(lensUnitMappingList(), &lensUnitMappingTable(), kLensUnitRows);
  const auto camera = populated(cameraUnitMappingList(), &cameraUnitMappingTable(), kCameraUnitRows);

  std::vector<std::shared_ptr<Udam>> sets;
  // Passed over: the lens protocol and capture settings families, the three
  // further fixed identifiers, and a camera process set whose version byte
  // differs (camera-specific identifiers compare on all 16 bytes).
  auto lensProtocol = populated(lensProtocolMappingList(), &lensProtocolMappingTable(), kLensProtocolRows);
  sets.push_back(lensProtocol);
  sets.push_back(postureSet(0x1C));
  sets.push_back(udamWith(K("96.69.08.00.46.78.03.1C.20.51.00.00.F0.C0.11.81")));
  sets.push_back(cameraProcessSet(0x00));
  sets.push_back(udamWith(K("85.10.08.00.46.78.03.1C.57.EA.E0.3D.33.F9.11.E0")));
  sets.push_back(udamWith(K("85.10.08.00.46.78.03.1C.F1.A5.BA.CD.33.F9.11.E0")));
  sets.push_back(udamWith(K("85.1D.08.00.46.78.03.1C.E8.1F.06.F5.A8.84.11.E2")));
  auto otherVersion = cameraProcessSet(0x00);
  otherVersion->setUDAMSetIdentifier(withByte(otherVersion->getUDAMSetIdentifier(), 7, 0x0D));
  sets.push_back(otherVersion);
  // Every camera-specific identifier of the import, and a posture set whose
  // version byte differs (still recognised).
  for (std::uint8_t code : {0x01, 0x02, 0x03, 0x04, 0x06, 0x09, 0x0C}) sets.push_back(cameraProcessSet(code));
  sets.push_back(postureSet(0x0D));
  sets.push_back(nullptr);
  // Camera codes the import does not know.
  sets.push_back(cameraProcessSet(0x05));
  sets.push_back(cameraProcessSet(0x07));

  const auto groups = BuildAcquisitionRecordGroups(lens, camera, sets, writerLocale());
  const std::vector<std::string> expectedNames = {
      "LensUnitMetadataSet",        "CameraUnitMetadataSet",      "CameraPostureMetadataSet",
      "TavrinK90CameraMetadataSet", "TavrinK90CameraMetadataSet", "TavrinK90CameraMetadataSet",
      "TavrinK90CameraMetadataSet", "TavrinK90CameraMetadataSet", "TavrinK90CameraMetadataSet",
      "TavrinK90CameraMetadataSet", "TavrinK90CameraMetadataSet", "CameraPostureMetadataSet"};
  ASSERT_EQ(groupNames(groups), expectedNames);
  EXPECT_EQ(groups[0].items, writtenItems(kLensUnitRows));
  EXPECT_EQ(groups[1].items, writtenItems(kCameraUnitRows));
  EXPECT_EQ(groups[2].items, writtenItems(kCameraPostureRows));
  for (std::size_t i = 3; i <= 10; ++i) {
    EXPECT_EQ(groups[i].items, writtenItems(kCameraProcessRows)) << i;
  }
  EXPECT_EQ(groups[11].items, writtenItems(kCameraPostureRows));
  EXPECT_EQ(groups[1].items.size(), 37u);
  EXPECT_EQ(groups[3].items.size(), 28u);
}

TEST(AcquisitionRecordGroups, PartialAndEmptyModels) {
  const auto& loc = writerLocale();
  EXPECT_TRUE(BuildAcquisitionRecordGroups(nullptr, nullptr, {}, loc).empty());

  // A camera set with only the 32-bit ISO value, a posture set with only its
  // version, a camera-specific set with no items: empty groups still count.
  auto camera = std::make_shared<CameraUnitMetadata>();
  camera->setISOSensitivityInLongInteger(3200);
  auto posture = postureSet(0x1C);
  posture->removeDarkProperty(darkPropertyKey(0x8414));
  posture->removeDarkProperty(darkPropertyKey(0x8415));
  const auto groups =
      BuildAcquisitionRecordGroups(nullptr, camera, {udamWith(cameraSpecificSetIdentifiers[7]), posture}, loc);
  ASSERT_EQ(groupNames(groups),
            (std::vector<std::string>{"CameraUnitMetadataSet", "TavrinK90CameraMetadataSet", "CameraPostureMetadataSet"}));
  EXPECT_EQ(groups[0].items, (std::vector<AcquisitionRecordItem>{{"ISOSensitivity", "3200"}}));
  EXPECT_TRUE(groups[1].items.empty());
  EXPECT_EQ(groups[2].items, (std::vector<AcquisitionRecordItem>{{"UDAMSetVersion", "1.2"}}));

  // The lens group precedes the camera group whatever else the file holds.
  auto lens = std::make_shared<LensUnitMetadata>();
  EXPECT_EQ(groupNames(BuildAcquisitionRecordGroups(lens, camera, {}, loc)),
            (std::vector<std::string>{"LensUnitMetadataSet", "CameraUnitMetadataSet"}));
}

TEST(AcquisitionRecordGroups, AccessorFailuresLeave) {
  // A value that cannot be written stops the build; the caller reports it.
  auto camera = std::make_shared<CameraUnitMetadata>();
  camera->setColourMatrix({{1, 1}});
  EXPECT_EQ(failureOf([&] { BuildAcquisitionRecordGroups(nullptr, camera, {}, writerLocale()); }),
            "valid ColourMatrix");
  auto tilted = postureSet(0x1C);
  tilted->setDarkProperty(darkPropertyKey(0x8414), {0x01});
  EXPECT_EQ(failureOf([&] { BuildAcquisitionRecordGroups(nullptr, nullptr, {tilted}, writerLocale()); }),
            "successful get()");
}

TEST(AcquisitionRecordGroups, IdentifierTests) {
  for (const auto& id : cameraSpecificSetIdentifiers) {
    EXPECT_TRUE(cameraProcessSetKey.matches(id));
    EXPECT_TRUE(isCameraSpecificSetIdentifier(id));
    EXPECT_FALSE(isCameraSpecificSetIdentifier(withByte(id, 7, 0x0D)));
    EXPECT_FALSE(isCameraPostureSetIdentifier(id));
  }
  EXPECT_EQ(cameraSpecificSetIdentifiers[0], K("96.69.08.00.46.78.03.1C.20.50.00.00.F0.C0.11.81"));
  EXPECT_EQ(cameraSpecificSetIdentifiers[7], K("96.69.08.00.46.78.03.1C.20.50.00.0C.F0.C0.11.81"));
  EXPECT_TRUE(isCameraPostureSetIdentifier(withByte(cameraPostureSetIdentifier, 7, 0xFF)));
  EXPECT_FALSE(isCameraPostureSetIdentifier(withByte(cameraPostureSetIdentifier, 15, 0xE1)));
}

}  // namespace
