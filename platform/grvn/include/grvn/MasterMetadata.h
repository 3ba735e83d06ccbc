// GRVNMasterMetadata: the read view of one file's header metadata that the
// engine's format readers use. It is a snapshot taken from the Preface when
// created; the getters never read the file.
//
// What it looks at: the material package (the one the Preface names as
// primary, else the first), its picture, sound and timecode tracks, and the
// file source package and descriptors their source clips lead to (a
// multiple descriptor is searched by linked track ID). Items a file lacks
// read as 0, false, an all-zero label or an empty text, except the duration
// (-1 when no track or descriptor tells it).
#pragma once

#include "grvn/HeaderMetadataTypes.h"
#include "grvn/KLVKey.h"
#include "grvn/ValueTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Preface;

class GRVNMasterMetadata {
 public:
  GRVNMasterMetadata() = default;
  virtual ~GRVNMasterMetadata() = default;

  // Essence format code (family in the low byte, see grvn/EssenceFormat.h).
  virtual std::uint32_t getEssenceFormat() const { return essenceFormat_; }
  virtual MXFRational getEditRate() const { return editRate_; }
  // Bits per second from the MPEG descriptor or AVC sub-descriptor; 0 when
  // the file does not tell.
  virtual std::uint32_t getBitRate() const { return bitRate_; }
  // True for a full-frame layout; false for field layouts, whose display
  // height is that of one field.
  virtual bool isProgressive() const { return progressive_; }
  virtual GRVNSize getDisplaySize() const { return displaySize_; }
  virtual bool isRGBPictureEssence() const { return rgb_; }
  virtual bool isXYZPictureEssence() const { return xyz_; }
  virtual std::uint32_t getComponentDepth() const { return componentDepth_; }
  virtual GRVNSubsampling getSubsampling() const { return subsampling_; }
  virtual bool isMPEG4StudioProfile() const { return mpeg4StudioProfile_; }
  // Maximum GOP size; 1 for intra-only essence.
  virtual std::uint16_t getMaxGOP() const { return maxGOP_; }
  // MPEG-2: the profile_and_level_indication byte; AVC: profile_idc in the
  // high byte, level_idc in the low byte; ProRes: the profile (1 Proxy to
  // 6 4444 XQ); other families: the value the writer stored.
  virtual std::uint16_t getProfileAndLevel() const { return profileAndLevel_; }
  // AVC constraint_set flags (0x10: intra profile).
  virtual std::uint8_t getProfileConstraint() const { return profileConstraint_; }
  // Edit units of the material package's picture track (or -1).
  virtual std::int64_t getDuration() const { return duration_; }
  virtual std::int64_t getOrigin() const { return origin_; }

  virtual MXFTimestamp getCreationDate() const { return creationDate_; }
  virtual MXFTimestamp getLastModifiedDate() const { return lastModifiedDate_; }
  virtual UMID getMaterialPackageUID() const { return materialPackageUID_; }
  virtual std::wstring getSourcePackageName() const { return sourcePackageName_; }
  // The NRT XML document carried in the header metadata; empty when absent.
  virtual std::string getNRTDescriptiveMetadata() const { return nrtXML_; }
  virtual MXFRational getAspectRatio() const { return aspectRatio_; }
  virtual bool isDropFrame() const { return dropFrame_; }
  virtual KLVKey getTransferCharacteristic() const { return transferCharacteristic_; }
  virtual KLVKey getColourPrimaries() const { return colourPrimaries_; }
  virtual KLVKey getCodingEquations() const { return codingEquations_; }
  // Sound channels of all sound tracks of the material package, in track
  // order.
  virtual std::uint32_t getChannelCount() const { return static_cast<std::uint32_t>(channels_.size()); }
  // Quantization bits of the first sound descriptor.
  virtual std::uint32_t getQuantizationBits() const { return quantizationBits_; }
  // Per channel; a channel at or beyond getChannelCount() throws
  // util::assertion_failure "valid channel".
  virtual MXFRational getAudioSamplingRate(std::uint32_t channel) const;
  // The AES3 descriptor's fixed channel status of the channel; without one,
  // professional 48 kHz linear PCM (0x85 followed by 23 zero bytes).
  virtual AES3ChannelStatusData getFixedChannelStatusData(std::uint32_t channel) const;
  // Start timecode as a frame count.
  virtual std::int64_t getStartTimecode() const { return startTimecode_; }
  virtual std::uint16_t getRoundedTimecodeBase() const { return roundedTimecodeBase_; }
  virtual std::vector<MXFDataStream> getTavrinBNRTLutData() const { return luts_; }
  // Sound elements (tracks) per content package.
  virtual std::uint32_t getSoundElementCount() const { return soundElements_; }
  // Start position of the material package's picture source clip in its file
  // package.
  virtual std::int64_t getPositionOffset() const { return positionOffset_; }
  virtual std::uint32_t getBodySID() const { return bodySID_; }
  virtual std::uint32_t getIndexSID() const { return indexSID_; }

 private:
  friend std::shared_ptr<GRVNMasterMetadata> createGRVNMasterMetadata(const std::shared_ptr<Preface>& preface);

  struct Channel {
    MXFRational samplingRate;
    AES3ChannelStatusData status{};
  };

  std::uint32_t essenceFormat_ = 0;
  MXFRational editRate_;
  std::uint32_t bitRate_ = 0;
  bool progressive_ = true;
  GRVNSize displaySize_;
  bool rgb_ = false;
  bool xyz_ = false;
  std::uint32_t componentDepth_ = 0;
  GRVNSubsampling subsampling_;
  bool mpeg4StudioProfile_ = false;
  std::uint16_t maxGOP_ = 0;
  std::uint16_t profileAndLevel_ = 0;
  std::uint8_t profileConstraint_ = 0;
  std::int64_t duration_ = -1;
  std::int64_t origin_ = 0;
  MXFTimestamp creationDate_;
  MXFTimestamp lastModifiedDate_;
  UMID materialPackageUID_;
  std::wstring sourcePackageName_;
  std::string nrtXML_;
  MXFRational aspectRatio_;
  bool dropFrame_ = false;
  KLVKey transferCharacteristic_;
  KLVKey colourPrimaries_;
  KLVKey codingEquations_;
  std::vector<Channel> channels_;
  std::uint32_t quantizationBits_ = 0;
  std::int64_t startTimecode_ = 0;
  std::uint16_t roundedTimecodeBase_ = 0;
  std::vector<MXFDataStream> luts_;
  std::uint32_t soundElements_ = 0;
  std::int64_t positionOffset_ = 0;
  std::uint32_t bodySID_ = 0;
  std::uint32_t indexSID_ = 0;
};

// Builds the view from the Preface of a header metadata model. Throws
// util::assertion_failure "has Preface" for an empty reference and "has
// material package" when the model holds none.
std::shared_ptr<GRVNMasterMetadata> createGRVNMasterMetadata(const std::shared_ptr<Preface>& preface);
