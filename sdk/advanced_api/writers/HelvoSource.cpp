/*
 * Holds the buffers, metadata and edit-unit position that the driver reads through the GRVNSource
 * overrides; whoever writes a frame fills the buffers first, then steps the position on with
 * nextEditUnit.
 */
#include "writers/HelvoSource.h"

namespace tavrin {

HelvoSource::HelvoSource(std::int64_t duration) : duration_(duration) {
  materialPackageUMID_.kind = 0;
  materialPackageUMID_.bytes.assign(32, 0);
  UMIDBytes::generate(materialPackageUMID_, 15);
}

bool HelvoSource::nextEditUnit() {
  if (position_ == duration_) {
    position_ = -1;
    return false;
  }
  ++position_;
  return true;
}

GRVNPackageMetadata HelvoSource::getPackageMetadata() { return createGRVNPackageMetadata(materialPackageUMID_, {}); }

std::shared_ptr<GRVNSourceBuffer> HelvoSource::getSoundBuffer(std::uint32_t channel) {
  if (channel >= sounds_.size()) return nullptr;
  return sounds_[channel];
}

}  // namespace tavrin
