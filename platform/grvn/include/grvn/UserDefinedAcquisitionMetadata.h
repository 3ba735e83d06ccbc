// User-defined acquisition metadata set: a set identifier, a set version and
// any number of dark properties, which the kit keeps as raw bytes under the
// key of their local tag (grvn::darkPropertyKeyForTag).
#pragma once

#include "grvn/AcquisitionMetadata.h"

#include <cstdint>
#include <memory>
#include <optional>

class UserDefinedAcquisitionMetadata : public AcquisitionMetadataObject {
 public:
  UserDefinedAcquisitionMetadata()
      : AcquisitionMetadataObject(grvn::kUserDefinedAcquisitionMetadataSetKey) {}
  ~UserDefinedAcquisitionMetadata() override;

  static std::shared_ptr<UserDefinedAcquisitionMetadata> create();

  // The set identifier is always present: 16 zero bytes until one is set.
  const KLVKey& getUDAMSetIdentifier() const { return identifier_; }
  void setUDAMSetIdentifier(const KLVKey& identifier) { identifier_ = identifier; }

  // Set version: high byte major, low byte minor.
  GRVN_ACQUISITION_ITEM(grvn::kUDAMSetVersionTag, std::uint16_t, UDAMSetVersion)

 private:
  KLVKey identifier_{};
};
