// How the driver lays out the essence of a file (element keys, labels and
// tracks) and the header metadata it writes for it.
#pragma once

#include "grvn/DriverMetadata.h"
#include "grvn/KLVKey.h"
#include "grvn/UIDGenerator.h"

#include <cstdint>
#include <vector>

namespace grvn {

struct GRVNEssenceLayout {
  std::uint32_t family = 0;  // low byte of the essence format code

  bool picture = false;
  KLVKey pictureElementKey;
  KLVKey pictureEssenceCoding;
  KLVKey pictureContainer;

  std::uint32_t soundChannels = 0;  // one mono AES3 element per channel
  std::vector<KLVKey> soundElementKeys;
  KLVKey soundContainer;

  bool data = false;  // ST 436 ANC element
  KLVKey dataElementKey;
  KLVKey dataContainer;

  // The essence container labels of the file, without repeats.
  std::vector<KLVKey> essenceContainers() const;
  // The file package's container: that of the one essence, or the generic
  // container's multiple-wrappings label.
  KLVKey fileContainer() const;
  std::size_t essenceTrackCount() const { return (picture ? 1 : 0) + soundChannels + (data ? 1 : 0); }
};

// The layout for the metadata: picture when asked (its labels by essence
// family unless the metadata names a picture essence coding), a sound
// element per channel (at most 255: more throw util::assertion_failure
// "sound elements per content package"), the data element when asked.
GRVNEssenceLayout makeEssenceLayout(const GRVNDefaultMetadata& metadata, bool picture, bool data);

// Labels shared by the layout and the header metadata.
inline constexpr KLVKey kOP1aLabel{std::array<std::uint8_t, 16>{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D,
                                                                0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00}};
inline constexpr KLVKey kSystemMetadataPackKey{std::array<std::uint8_t, 16>{
    0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00}};
inline constexpr KLVKey kPackageMetadataSetKey{std::array<std::uint8_t, 16>{
    0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02, 0x01}};

// The primer pack and every set of the header metadata (Preface,
// Identification, ContentStorage, material and file packages with their
// tracks, sequences, source clips and timecode components, descriptors,
// essence container data), each a whole KLV packet, in writing order. UIDs
// are drawn from uids in a fixed order. A negative duration leaves the
// durations out.
std::vector<std::uint8_t> encodeHeaderMetadata(const GRVNDefaultMetadata& metadata, const GRVNEssenceLayout& layout,
                                               MXFUIDGenerator& uids, std::int64_t duration, std::uint32_t bodySID,
                                               std::uint32_t indexSID);

}  // namespace grvn
