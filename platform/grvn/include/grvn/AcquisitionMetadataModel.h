// Coded form of acquisition metadata sets, as carried in ANC packets: each set
// is a 16-byte set key, a 4-byte BER length (0x83 and three bytes) and its
// items, each a 16-bit local tag, a 16-bit big-endian length and the value
// bytes, numbers big-endian.
//
// Typed items of the camera and lens unit sets are stored in their members;
// items with a tag the set does not know, and every item of a user-defined set
// other than its identifier, version and instance UID, become dark properties
// under grvn::darkPropertyKeyForTag(tag). Sets under an unknown key become
// plain AcquisitionMetadataObject sets holding their items as dark
// properties. Arrays (colour matrix, ASC CDL) are an element count and an
// element size (32-bit each) followed by the elements.
#pragma once

#include "grvn/AcquisitionMetadata.h"
#include "grvn/CameraUnitMetadata.h"
#include "grvn/ExifGPSMetadata.h"
#include "grvn/LensUnitMetadata.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using AcquisitionMetadataObjectList = std::vector<std::shared_ptr<AcquisitionMetadataObject>>;

class MXFAcquisitionMetadataModelParser {
 public:
  virtual ~MXFAcquisitionMetadataModelParser() = default;

  // Parses a run of coded sets (the concatenated acquisition metadata bytes of
  // one frame) into sets in file order. Malformed input throws
  // util::assertion_failure naming the broken condition; nothing is returned
  // then.
  virtual AcquisitionMetadataObjectList parse(const std::uint8_t* data, std::size_t size) const = 0;
  AcquisitionMetadataObjectList parse(const std::vector<std::uint8_t>& bytes) const {
    return parse(bytes.data(), bytes.size());
  }
};

class MXFAcquisitionMetadataModelCoder {
 public:
  virtual ~MXFAcquisitionMetadataModelCoder() = default;

  // Replaces out by the coded bytes of each set, one entry per set, in order.
  // A set the coder cannot code (a header metadata set, an Exif GPS set, a
  // dark property whose key carries no local tag, a value too long for its
  // 16-bit length) throws util::assertion_failure and leaves out unchanged.
  virtual void encodeSets(std::vector<std::vector<std::uint8_t>>& out,
                          const std::vector<std::shared_ptr<MetadataRoot>>& sets) const = 0;
};

std::shared_ptr<MXFAcquisitionMetadataModelParser> createMXFAcquisitionMetadataModelParser();
std::shared_ptr<MXFAcquisitionMetadataModelCoder> createMXFAcquisitionMetadataModelCoder();
