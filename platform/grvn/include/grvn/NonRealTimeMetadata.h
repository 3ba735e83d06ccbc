// The NRT document model of the kit: what a NonRealTimeMeta XML document says
// about one clip. The NRT coder (grvn/NrtCoder.h) renders it.
#pragma once

#include "grvn/HeaderMetadataTypes.h"
#include "grvn/KLVKey.h"
#include "grvn/ValueTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One acquisition item as the document shows it: name and value text (UTF-8).
struct AcquisitionRecordItem {
  std::string name;
  std::string value;

  friend bool operator==(const AcquisitionRecordItem&, const AcquisitionRecordItem&) = default;
};

// A named group of acquisition items, in order.
struct AcquisitionRecordGroup {
  std::string name;
  std::vector<AcquisitionRecordItem> items;

  friend bool operator==(const AcquisitionRecordGroup&, const AcquisitionRecordGroup&) = default;
};

class GRVNMasterMetadata;

class NonRealTimeMetadata {
 public:
  // Audio channel entry of a 24-bit linear PCM channel.
  static constexpr std::uint32_t kLinearPcm24Channel = 4;

  // An empty record stamped with the current UTC date and time.
  NonRealTimeMetadata();
  // The same, filled from a file's header metadata (the metadata root); a
  // null root leaves the record empty. A negative duration or start time code
  // is written as 0.
  explicit NonRealTimeMetadata(std::shared_ptr<const GRVNMasterMetadata> root);

  // Stamp: when the record was made (UTC) and the zone text written after it.
  MXFTimestamp lastUpdate;
  std::string timeZone;

  // What the file's header metadata says.
  std::shared_ptr<const GRVNMasterMetadata> root;
  UMID materialPackageUID;                  // written as its 32-byte basic part
  std::optional<MXFTimestamp> creationDate;
  std::optional<MXFTimestamp> lastModifiedDate;
  MXFRational editRate{0, 0};
  bool progressive = true;
  bool dropFrame = false;
  std::uint64_t startTimecode = 0;          // frames at the edit rate
  std::uint64_t duration = 0;               // edit units
  std::uint32_t displayWidth = 0;
  std::uint32_t displayHeight = 0;          // of one field when interlaced
  MXFRational aspectRatio{0, 0};
  std::string videoCodec;                   // codec identifier text
  std::uint32_t audioSamplingRate = 0;      // 0: not written (readers assume 48000)
  std::string deviceManufacturer;           // Device is written when the model name is known
  std::string deviceModelName;
  std::string deviceSerialNo;

  // Set by the callers.
  std::vector<std::uint32_t> audioChannels;  // one entry per channel, kLinearPcm24Channel or another kind
  bool indexFlag = false;                    // kept for the writers; the document does not depend on it
  std::optional<MXFRational> captureFrameRate;
  std::optional<std::vector<Binary16>> ascCdl;  // slope RGB, offset RGB, power RGB, saturation
  std::vector<AcquisitionRecordGroup> acquisitionRecord;
  std::string imageOrientation;              // "Normal", "HorizontalFlip", "VerticalFlip", "Rotational" or other
};
