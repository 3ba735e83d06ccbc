// MXF clips written with the MXF kit's driver and writer (platform/grvn):
// header metadata from a GRVNDefaultMetadata, per frame a picture, sound
// elements and an optional ANC data element, and the camera RAW clip as the
// camera writes it. The test suites' fixtures (through MxfFixture.h) and
// Tarnwick's demo clip program are written with it.
#pragma once

#include "grvn/Driver.h"
#include "grvn/Index.h"
#include "grvn/DriverMetadata.h"
#include "grvn/MetadataRoot.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"
#include "grvn/Writer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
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
  // Further elements of any key written after the frame's data element.
  std::function<std::vector<std::pair<KLVKey, Bytes>>(int)> extraElements;
  bool systemItem = false;
  std::function<std::array<std::uint8_t, 17>(int)> systemRecord;
  // Element numbers as cameras write them: picture 0, sound channels from 0.
  bool cameraElementNumbers = false;
  // The picture element's key (kK90RawPictureKey for a camera RAW clip); the
  // kit's generic-container key when unset.
  std::optional<KLVKey> pictureKey;
  // Package metadata of the system item per frame (createGRVNPackageMetadata);
  // none when empty.
  std::function<GRVNPackageMetadata(int)> packageMetadata;
  // No index table at all (the footer announces none).
  bool noIndex = false;
  // Changes the entries of a variable-size index (temporal and key-frame
  // offsets, flags) by edit unit.
  std::function<void(std::int64_t, MXFIndexEntry&)> indexEntry;
  // The source asks for its NRT XML to be poked into the header metadata.
  bool poke = false;
  // The driver's configuration (null: the kit's defaults) and writer filters
  // put in front of the writer.
  std::shared_ptr<GRVNDriverConfiguration> configuration;
  std::function<std::shared_ptr<GRVNWriter>(std::shared_ptr<GRVNWriter>, std::shared_ptr<std::ostream>)> chain;
};

// The picture element key of camera RAW clips.
inline constexpr KLVKey kK90RawPictureKey{std::array<std::uint8_t, 16>{
    0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x06, 0x0E, 0x06, 0x7F, 0x03, 0x15, 0x01, 0x7F, 0x00}};

// Writes the clip as an OP1a file (the header's ANC flag says whether frames
// carry data elements); returns the file
// position of each content package. Throws when the file cannot be created.
std::vector<std::uint64_t> WriteKitMxf(const std::filesystem::path& path, const KitClip& clip);

// An AVC intra clip of the recording-codec essence (format 518, High 4:2:2
// intra profile 122, level 5.1, 3840x2160 at 24000/1001 unless changed)
// whose pictures are the given frames, or pattern bytes of varying size.
KitClip RecordingCodecClip(int frames, std::uint32_t channels, const std::vector<Bytes>* pictures = nullptr);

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
