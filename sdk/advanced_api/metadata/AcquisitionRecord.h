// AcquisitionRecord groups of the NRT metadata document, built from the
// acquisition metadata sets of an MXF file: one named group per set, one
// (name, value text) item per item the set carries, in registry order.
//
// Groups: "LensUnitMetadataSet" (lens unit set), "CameraUnitMetadataSet"
// (camera unit set), "TavrinK90CameraMetadataSet" (each camera-specific
// user-defined set) and "CameraPostureMetadataSet" (each camera posture set).
// Other user-defined sets give no group.
#pragma once

#include "metadata/AcquisitionRegistries.h"
#include "metadata/KLVKeys.h"
#include "metadata/UserDefinedRegistries.h"

#include "grvn/NonRealTimeMetadata.h"

#include <array>
#include <locale>
#include <memory>
#include <string>
#include <vector>

namespace AcquisitionMetadataMappings {

// The ordered registries the groups are written from.
inline const PropertyMappingList<LensUnitMetadata>& LensUnitMetadataRecordMappings() { return lensUnitMappingList(); }
inline const PropertyMappingList<CameraUnitMetadata>& CameraUnitMetadataRecordMappings() {
  return cameraUnitMappingList();
}
inline const UserDefinedMappingList& TavrinK90CameraSetMappings() { return cameraProcessMappingList(); }
inline const UserDefinedMappingList& CameraPostureSetMappings() { return cameraPostureMappingList(); }

}  // namespace AcquisitionMetadataMappings

// Identifiers of the camera-specific user-defined sets the MXF import knows:
// the camera process family with camera codes 00 00, 00 01, 00 02, 00 03,
// 00 04, 00 06, 00 09 and 00 0C. Compared on all 16 bytes.
inline constexpr std::array<KLVKey, 8> cameraSpecificSetIdentifiers = [] {
  constexpr std::array<std::uint8_t, 8> codes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x09, 0x0C};
  std::array<KLVKey, 8> ids{};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    ids[i] = cameraProcessSetKey.key;
    ids[i].bytes[11] = codes[i];
  }
  return ids;
}();

// Identifier of the camera posture set; compared on every byte but byte 7.
inline constexpr KLVKey cameraPostureSetIdentifier = KLVKey(
    KLVKeyBytes{0x85, 0x10, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x51, 0x5E, 0x1A, 0x19, 0x33, 0xF9, 0x11, 0xE0});

bool isCameraSpecificSetIdentifier(const KLVKey& identifier);
bool isCameraPostureSetIdentifier(const KLVKey& identifier);

// One group: for every entry of `mappings` in order whose has answers true,
// an item with the entry's name and the text its get gives under `loc`. A set
// that carries none of the items still gives its (empty) group. What an
// accessor throws leaves the function.
template <class S>
AcquisitionRecordGroup BuildAcquisitionRecordGroup(const std::string& name, const std::shared_ptr<S>& set,
                                                   const AcquisitionMetadataMappings::PropertyMappingList<S>& mappings,
                                                   const std::locale& loc) {
  AcquisitionRecordGroup group;
  group.name = name;
  for (const auto& [itemName, mapping] : mappings) {
    if (mapping.has(set)) {
      group.items.push_back(AcquisitionRecordItem{itemName, mapping.get(set, loc)});
    }
  }
  return group;
}

// All groups of a file's sets: the lens group (when `lens` is set), the
// camera group (when `camera` is set), then one group per recognised
// user-defined set in list order.
std::vector<AcquisitionRecordGroup> BuildAcquisitionRecordGroups(
    const std::shared_ptr<LensUnitMetadata>& lens, const std::shared_ptr<CameraUnitMetadata>& camera,
    const std::vector<std::shared_ptr<UserDefinedAcquisitionMetadata>>& udamSets, const std::locale& loc);

// The locale the record writers use: the global locale with the classic
// numeric category ('.' decimal point, no grouping, no conversion settings).
std::locale acquisitionRecordLocale();
