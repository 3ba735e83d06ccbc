/*
 * Maps the metadata's format family to an essence kind; without metadata the answer is 131.
 */
#include "writers/VespSource.h"

std::uint8_t VespSource::getEssenceKind() {
  const auto metadata = getMetadata();
  const std::uint32_t family = metadata == nullptr ? 0 : (metadata->getEssenceFormat() & 0xFFu);
  if (family == 5 || family == 10) return 135;
  if (family == 11) return 132;
  return 131;
}
