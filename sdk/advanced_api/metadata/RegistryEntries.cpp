/*
 * Answers the presence test and refuses removal for an item every set has, without looking at the
 * set.
 */
#include "metadata/RegistryEntries.h"

namespace AcquisitionMetadataMappings {

bool hasRequiredProperty(const std::shared_ptr<UserDefinedAcquisitionMetadata>&) { return true; }

void removeRequiredProperty(const std::shared_ptr<UserDefinedAcquisitionMetadata>&) {
  throw util::assertion_failure("cannot remove required property");
}

}  // namespace AcquisitionMetadataMappings
