/*
 * Turns a file's lens, camera and user-defined sets into named groups of item name and text. Each
 * set is paired with an ordered mapping list and passed to the header's template, which asks each
 * mapping whether the set has the item before reading it. User-defined sets are first told apart
 * by their identifier.
 */
#include "metadata/AcquisitionRecord.h"

#include <algorithm>

bool isCameraSpecificSetIdentifier(const KLVKey& identifier) {
  return std::find(cameraSpecificSetIdentifiers.begin(), cameraSpecificSetIdentifiers.end(), identifier) !=
         cameraSpecificSetIdentifiers.end();
}

bool isCameraPostureSetIdentifier(const KLVKey& identifier) {
  for (std::size_t i = 0; i < 16; ++i) {
    // Two identifiers that differ at byte 7 alone count as equal; a difference at byte 6 or 8 ends
    // the comparison.
    if (i != 7 && identifier.bytes[i] != cameraPostureSetIdentifier.bytes[i]) {
      return false;
    }
  }
  return true;
}

std::vector<AcquisitionRecordGroup> BuildAcquisitionRecordGroups(
    const std::shared_ptr<LensUnitMetadata>& lens, const std::shared_ptr<CameraUnitMetadata>& camera,
    const std::vector<std::shared_ptr<UserDefinedAcquisitionMetadata>>& udamSets, const std::locale& loc) {
  using namespace AcquisitionMetadataMappings;
  std::vector<AcquisitionRecordGroup> groups;
  if (lens) {
    groups.push_back(BuildAcquisitionRecordGroup("LensUnitMetadataSet", lens, LensUnitMetadataRecordMappings(), loc));
  }
  if (camera) {
    groups.push_back(
        BuildAcquisitionRecordGroup("CameraUnitMetadataSet", camera, CameraUnitMetadataRecordMappings(), loc));
  }
  for (const auto& set : udamSets) {
    // A null entry has no identifier to read.
    if (!set) {
      continue;
    }
    const KLVKey& id = set->getUDAMSetIdentifier();
    if (isCameraSpecificSetIdentifier(id)) {
      groups.push_back(BuildAcquisitionRecordGroup("TavrinK90CameraMetadataSet", set, TavrinK90CameraSetMappings(), loc));
    } else if (isCameraPostureSetIdentifier(id)) {
      groups.push_back(BuildAcquisitionRecordGroup("CameraPostureMetadataSet", set, CameraPostureSetMappings(), loc));
    }
  }
  return groups;
}

// Copies the global locale at the time of the call, so a later change of it does not reach the
// result.
std::locale acquisitionRecordLocale() { return std::locale(std::locale(), std::locale::classic(), std::locale::numeric); }
