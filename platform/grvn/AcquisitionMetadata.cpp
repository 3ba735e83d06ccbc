/*
 * Defines the destructors and factory functions of the acquisition metadata sets; each factory
 * call returns a new object under shared ownership, with no state kept between calls.
 */
#include "grvn/AcquisitionMetadata.h"

#include "grvn/CameraUnitMetadata.h"
#include "grvn/ExifGPSMetadata.h"
#include "grvn/LensUnitMetadata.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"

AcquisitionMetadataObject::~AcquisitionMetadataObject() = default;

// Accepts any key, which lets the parser keep a set that has no class of its own and the coder
// write it back under the key it was read with.
std::shared_ptr<AcquisitionMetadataObject> AcquisitionMetadataObject::create(const KLVKey& setKey) {
  return std::make_shared<AcquisitionMetadataObject>(setKey);
}

CameraUnitMetadata::~CameraUnitMetadata() = default;

std::shared_ptr<CameraUnitMetadata> CameraUnitMetadata::create() {
  return std::make_shared<CameraUnitMetadata>();
}

LensUnitMetadata::~LensUnitMetadata() = default;

std::shared_ptr<LensUnitMetadata> LensUnitMetadata::create() {
  return std::make_shared<LensUnitMetadata>();
}

// Exif GPS sets are not coded, so they carry no set key of their own.
ExifGPSMetadata::ExifGPSMetadata() : AcquisitionMetadataObject(KLVKey{}) {}

ExifGPSMetadata::~ExifGPSMetadata() = default;

std::shared_ptr<ExifGPSMetadata> ExifGPSMetadata::create() {
  return std::make_shared<ExifGPSMetadata>();
}

UserDefinedAcquisitionMetadata::~UserDefinedAcquisitionMetadata() = default;

std::shared_ptr<UserDefinedAcquisitionMetadata> UserDefinedAcquisitionMetadata::create() {
  return std::make_shared<UserDefinedAcquisitionMetadata>();
}
