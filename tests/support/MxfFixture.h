// MXF fixtures written with the MXF kit's driver and writer (platform/grvn):
// header metadata from a GRVNDefaultMetadata, per frame a picture, sound
// elements and an optional ANC data element, and the K90 RAW clip as the
// camera writes it. Shared by the MXF reading, clip metadata and host suites.
#pragma once

#include "grvn/Driver.h"
#include "grvn/DriverMetadata.h"
#include "grvn/MetadataRoot.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

struct KitClip {
  std::shared_ptr<GRVNDefaultMetadata> metadata = std::make_shared<GRVNDefaultMetadata>();
  int frames = 3;
  // Duration the header metadata states; the number of frames when unset.
  std::optional<std::int64_t> headerDuration;
  // Per frame; 100 bytes of the frame number when empty.
  std::function<Bytes(int)> picture;
  // Per frame and channel; 48 bytes of the channel number when empty.
  std::function<Bytes(int, std::uint32_t)> sound;
  std::function<Bytes(int)> data;  // ANC element per frame; none when empty
  // Further data elements written after the frame's own.
  std::function<std::vector<Bytes>(int)> extraData;
  bool systemItem = false;
  std::function<std::array<std::uint8_t, 17>(int)> systemRecord;
  // Element numbers as cameras write them: picture 0, sound channels from 0.
  bool cameraElementNumbers = false;
};

// Writes the clip as an OP1a file (the header's ANC flag says whether frames
// carry data elements); returns the file
// position of each content package. Throws when the file cannot be created.
std::vector<std::uint64_t> WriteKitMxf(const std::filesystem::path& path, const KitClip& clip);

// Bytes of a pattern the reads check.
Bytes PatternBytes(std::size_t size, std::uint32_t seed);

// A K90 RAW clip as the camera writes it: 4096x2160 RAW essence, a system
// item whose user time stamp is the BCD time code of the frame (start + n,
// 24 fps), `channels` sound elements numbered from 0.
KitClip K90Clip(int frames, std::uint32_t channels, std::uint32_t startFrame, std::uint32_t seed);
Bytes K90Picture(int frame, std::uint32_t seed);
Bytes K90Sound(int frame, std::uint32_t channel, std::uint32_t seed);
// The SMPTE 12M BCD word of a frame count at 24 fps (frames, seconds,
// minutes, hours from the low byte).
std::uint32_t Bcd24(std::uint32_t frames);

// A data element carrying the coded sets as ANC packets (8-bit, split
// between items); no sets give an element without packets.
Bytes EncodeAncElement(const std::vector<std::shared_ptr<MetadataRoot>>& sets);
// A user-defined set with its identifier and items by local tag.
std::shared_ptr<UserDefinedAcquisitionMetadata> UserSet(const KLVKey& identifier,
                                                        const std::map<std::uint16_t, Bytes>& items);
// Identifiers of user-defined sets: the camera-specific set of a camera code
// (byte 11), the posture set, the lens attribute set.
KLVKey CameraSpecificId(std::uint8_t code);
KLVKey PostureId();
KLVKey LensAttributeId();

// A "TAVRBCUB" LUT block with an n^3 table of 0.5 and the look name at byte
// 144, its offset and length fields pointing at it.
Bytes LutBlock(const std::string& name, std::uint32_t n = 2);
// The same block (n = 2) with the name field's offset and length as given.
Bytes LutBlockWithNameField(const std::string& name, std::uint32_t offset, std::uint32_t length);

}  // namespace testsupport
