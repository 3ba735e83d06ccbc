// GRVNDefaultMetadata: the header metadata a writer gives the kit's driver.
// It answers the master metadata getters from values the writer sets, plus
// what the driver needs to lay out a file (identification, picture, sound and
// timing details).
#pragma once

#include "grvn/HeaderMetadataTypes.h"
#include "grvn/KLVKey.h"
#include "grvn/MasterMetadata.h"
#include "grvn/MetadataRoot.h"
#include "grvn/ValueTypes.h"

class Preface;

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct GRVNProductIdentification {
  std::wstring companyName;
  std::wstring productName;
  std::array<std::uint16_t, 5> productVersion{};  // major, minor, patch, build, release
  std::wstring versionString;
  InstanceUID productUID{};
  std::array<std::uint16_t, 5> toolkitVersion{};
  std::wstring platform;
};

// GOP description of the picture essence.
struct GRVNGOPDescription {
  bool mpeg4StudioProfile = false;
  bool singleSequence = false;
  bool constantBFrames = false;
  bool lowDelay = false;
  bool closedGOP = false;
  bool identicalGOP = false;
  std::uint16_t maxGOP = 1;
  std::uint16_t bPictureCount = 0;
};

class GRVNDefaultMetadata : public GRVNMasterMetadata {
 public:
  // Creation and modification dates are the current UTC time; the material
  // and file package UMIDs are new basic UMIDs (material type 0x0F, UUID
  // material number); product identification of the kit; 25p 1920x1080
  // 4:2:2 10-bit picture of no family, no sound, no ANC data, duration not
  // known (-1), BodySID 1, IndexSID 2.
  GRVNDefaultMetadata();
  // The header metadata of a file, for writing it again: every value of the
  // file's master metadata view and, when the Preface is given, what the
  // view does not tell (file package UMID, picture essence coding label,
  // stored and sampled sizes, video line map, GOP and AVC details, the NRT
  // flag, whether the file carries ANC data). The product identification is
  // the kit's.
  explicit GRVNDefaultMetadata(const GRVNMasterMetadata& file, const std::shared_ptr<Preface>& preface = nullptr);

  // --- master metadata getters ---
  std::uint32_t getEssenceFormat() const override { return essenceFormat_; }
  MXFRational getEditRate() const override { return editRate_; }
  std::uint32_t getBitRate() const override { return bitRate_; }
  bool isProgressive() const override { return progressive_; }
  GRVNSize getDisplaySize() const override { return displaySize_; }
  bool isRGBPictureEssence() const override { return rgb_; }
  bool isXYZPictureEssence() const override { return xyz_; }
  std::uint32_t getComponentDepth() const override { return componentDepth_; }
  GRVNSubsampling getSubsampling() const override { return subsampling_; }
  bool isMPEG4StudioProfile() const override { return gop_.mpeg4StudioProfile; }
  std::uint16_t getMaxGOP() const override { return gop_.maxGOP; }
  std::uint16_t getProfileAndLevel() const override { return profileAndLevel_; }
  std::uint8_t getProfileConstraint() const override { return profileConstraint_; }
  std::int64_t getDuration() const override { return duration_; }
  std::int64_t getOrigin() const override { return origin_; }
  MXFTimestamp getCreationDate() const override { return creationDate_; }
  MXFTimestamp getLastModifiedDate() const override { return lastModifiedDate_; }
  UMID getMaterialPackageUID() const override { return materialPackageUID_; }
  std::wstring getSourcePackageName() const override { return sourcePackageName_; }
  std::string getNRTDescriptiveMetadata() const override { return nrtXML_; }
  MXFRational getAspectRatio() const override { return aspectRatio_; }
  bool isDropFrame() const override { return dropFrame_; }
  KLVKey getTransferCharacteristic() const override { return transferCharacteristic_; }
  KLVKey getColourPrimaries() const override { return colourPrimaries_; }
  KLVKey getCodingEquations() const override { return codingEquations_; }
  std::uint32_t getChannelCount() const override { return static_cast<std::uint32_t>(samplingRates_.size()); }
  std::uint32_t getQuantizationBits() const override { return quantizationBits_; }
  // Channels without an entry of their own read 48000/1 and professional
  // 48 kHz linear PCM status (0x85, then zeros); a channel at or beyond the
  // channel count throws util::assertion_failure "valid channel".
  MXFRational getAudioSamplingRate(std::uint32_t channel) const override;
  AES3ChannelStatusData getFixedChannelStatusData(std::uint32_t channel) const override;
  std::int64_t getStartTimecode() const override { return startTimecode_; }
  // The edit rate rounded to whole frames per second.
  std::uint16_t getRoundedTimecodeBase() const override;
  std::vector<MXFDataStream> getTavrinBNRTLutData() const override { return luts_; }
  std::uint32_t getSoundElementCount() const override { return getChannelCount(); }
  std::int64_t getPositionOffset() const override { return 0; }
  std::uint32_t getBodySID() const override { return bodySID_; }
  std::uint32_t getIndexSID() const override { return indexSID_; }

  // --- what the driver reads besides ---
  std::uint16_t getVersion() const { return version_; }
  const GRVNProductIdentification& getProductIdentification() const { return product_; }
  GRVNSize getStoredSize() const { return storedSize_.width != 0 ? storedSize_ : displaySize_; }
  GRVNSize getActiveSize() const { return activeSize_.width != 0 ? activeSize_ : displaySize_; }
  std::pair<std::int32_t, std::int32_t> getVideoLineMap() const { return videoLineMap_; }
  // Picture essence coding label; all zero: the driver picks the label of
  // the essence family.
  KLVKey getPictureEssenceCoding() const { return pictureEssenceCoding_; }
  const GRVNGOPDescription& getGOPDescription() const { return gop_; }
  std::uint8_t getDecodingDelay() const { return decodingDelay_; }
  std::uint8_t getMaxRefFrames() const { return maxRefFrames_; }
  std::uint8_t getSequenceParameterSetFlag() const { return spsFlag_; }
  std::uint8_t getPictureParameterSetFlag() const { return ppsFlag_; }
  std::uint8_t getProfileTier() const { return profileTier_; }
  bool hasANCData() const { return ancData_; }
  // The header metadata carries the clip's NRT document as the
  // recording-codec writers put it there (essence flag kEssenceFlagNRTInFile);
  // a rewrite renders it anew.
  bool isNRTInFile() const { return nrtInFile_; }
  UMID getFilePackageUID() const { return filePackageUID_; }

  // --- setters ---
  void setVersion(std::uint16_t v) { version_ = v; }
  void setProductIdentification(const GRVNProductIdentification& p) { product_ = p; }
  void setCreationDate(const MXFTimestamp& t) { creationDate_ = t; }
  void setLastModifiedDate(const MXFTimestamp& t) { lastModifiedDate_ = t; }
  void setEssenceFormat(std::uint32_t code) { essenceFormat_ = code; }
  void setSourcePackageName(const std::wstring& name) { sourcePackageName_ = name; }
  void setMaterialPackageUID(const UMID& umid) { materialPackageUID_ = umid; }
  void setFilePackageUID(const UMID& umid) { filePackageUID_ = umid; }
  void setEditRate(const MXFRational& rate) { editRate_ = rate; }
  void setNRTDescriptiveMetadata(const std::string& xml) { nrtXML_ = xml; }
  void setBitRate(std::uint32_t bitsPerSecond) { bitRate_ = bitsPerSecond; }
  void setProgressive(bool progressive) { progressive_ = progressive; }
  // For interlaced pictures the height is that of one field.
  void setDisplaySize(const GRVNSize& size) { displaySize_ = size; }
  void setStoredSize(const GRVNSize& size) { storedSize_ = size; }
  void setActiveSize(const GRVNSize& size) { activeSize_ = size; }
  void setVideoLineMap(std::int32_t first, std::int32_t second) { videoLineMap_ = {first, second}; }
  void setAspectRatio(const MXFRational& ratio) { aspectRatio_ = ratio; }
  void setRGBPictureEssence(bool rgb) { rgb_ = rgb; }
  void setXYZPictureEssence(bool xyz) { xyz_ = xyz; }
  void setComponentDepth(std::uint32_t depth) { componentDepth_ = depth; }
  void setSubsampling(const GRVNSubsampling& s) { subsampling_ = s; }
  void setColourPrimaries(const KLVKey& label) { colourPrimaries_ = label; }
  void setTransferCharacteristic(const KLVKey& label) { transferCharacteristic_ = label; }
  void setCodingEquations(const KLVKey& label) { codingEquations_ = label; }
  void setPictureEssenceCoding(const KLVKey& label) { pictureEssenceCoding_ = label; }
  void setGOPDescription(const GRVNGOPDescription& gop) { gop_ = gop; }
  void setProfileAndLevel(std::uint16_t v) { profileAndLevel_ = v; }
  void setProfileConstraint(std::uint8_t v) { profileConstraint_ = v; }
  void setDecodingDelay(std::uint8_t v) { decodingDelay_ = v; }
  void setMaxRefFrames(std::uint8_t v) { maxRefFrames_ = v; }
  void setSequenceParameterSetFlag(std::uint8_t v) { spsFlag_ = v; }
  void setPictureParameterSetFlag(std::uint8_t v) { ppsFlag_ = v; }
  void setProfileTier(std::uint8_t v) { profileTier_ = v; }
  // Channel count = the number of sampling rates.
  void setAudioSamplingRates(const std::vector<MXFRational>& rates) { samplingRates_ = rates; }
  void setChannelCount(std::uint32_t channels) { samplingRates_.assign(channels, MXFRational{48000, 1}); }
  void setQuantizationBits(std::uint32_t bits) { quantizationBits_ = bits; }
  void setFixedChannelStatusData(const std::vector<AES3ChannelStatusData>& status) { channelStatus_ = status; }
  void setANCData(bool present) { ancData_ = present; }
  void setNRTInFile(bool inFile) { nrtInFile_ = inFile; }
  void setDropFrame(bool drop) { dropFrame_ = drop; }
  void setStartTimecode(std::int64_t frames) { startTimecode_ = frames; }
  void setOrigin(std::int64_t origin) { origin_ = origin; }
  // Edit units; -1 when not known yet.
  void setDuration(std::int64_t duration) { duration_ = duration; }
  void setTavrinBNRTLutData(const std::vector<MXFDataStream>& luts) { luts_ = luts; }
  void setBodySID(std::uint32_t sid) { bodySID_ = sid; }
  void setIndexSID(std::uint32_t sid) { indexSID_ = sid; }

 private:
  std::uint16_t version_ = 0x0103;
  GRVNProductIdentification product_;
  MXFTimestamp creationDate_;
  MXFTimestamp lastModifiedDate_;
  std::uint32_t essenceFormat_ = 0;
  std::wstring sourcePackageName_;
  UMID materialPackageUID_;
  UMID filePackageUID_;
  MXFRational editRate_{25, 1};
  std::string nrtXML_;
  std::uint32_t bitRate_ = 0;
  bool progressive_ = true;
  GRVNSize displaySize_{1920, 1080};
  GRVNSize storedSize_;
  GRVNSize activeSize_;
  std::pair<std::int32_t, std::int32_t> videoLineMap_{42, 0};
  MXFRational aspectRatio_{16, 9};
  bool rgb_ = false;
  bool xyz_ = false;
  std::uint32_t componentDepth_ = 10;
  GRVNSubsampling subsampling_{2, 1};
  KLVKey colourPrimaries_;
  KLVKey transferCharacteristic_;
  KLVKey codingEquations_;
  KLVKey pictureEssenceCoding_;
  GRVNGOPDescription gop_;
  std::uint16_t profileAndLevel_ = 0;
  std::uint8_t profileConstraint_ = 0;
  std::uint8_t decodingDelay_ = 0;
  std::uint8_t maxRefFrames_ = 0;
  std::uint8_t spsFlag_ = 0;
  std::uint8_t ppsFlag_ = 0;
  std::uint8_t profileTier_ = 0;
  std::vector<MXFRational> samplingRates_;
  std::uint32_t quantizationBits_ = 24;
  std::vector<AES3ChannelStatusData> channelStatus_;
  bool ancData_ = false;
  bool nrtInFile_ = false;
  bool dropFrame_ = false;
  std::int64_t startTimecode_ = 0;
  std::int64_t origin_ = 0;
  std::int64_t duration_ = -1;
  std::vector<MXFDataStream> luts_;
  std::uint32_t bodySID_ = 1;
  std::uint32_t indexSID_ = 2;
};

namespace grvn {

// A new basic UMID (SMPTE 330M): 06 0A 2B 34 01 01 01 05 01 01, the material
// type, 0x20 (UUID material number), 0x13, a zero instance number and the 16
// bytes of the UID as material number.
UMID makeBasicUMID(std::uint8_t materialType, const InstanceUID& materialNumber);

}  // namespace grvn
