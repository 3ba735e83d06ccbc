// GRVNDefaultMetadata made from a file's header metadata, for rewriting it.
#include "grvn/DriverMetadata.h"

#include "grvn/EssenceFormat.h"
#include "grvn/HeaderMetadata.h"

namespace {

// The file package: the first source package that has a descriptor.
std::shared_ptr<SourcePackage> filePackage(const Preface& preface) {
  // The pointer is null when the content storage reference was absent or did not resolve.
  if (!preface.contentStorage) return nullptr;
  for (const auto& package : preface.contentStorage->packages)
    if (auto source = std::dynamic_pointer_cast<SourcePackage>(package); source && source->descriptor) return source;
  return nullptr;
}

// The descriptors of the file package, a multiple descriptor's parts in place of it.
std::vector<std::shared_ptr<GenericDescriptor>> descriptorsOf(const SourcePackage& package) {
  std::vector<std::shared_ptr<GenericDescriptor>> out;
  // Only one level is unfolded, and the multiple descriptor itself is left out. Null parts are
  // skipped, so the caller can use the entries without testing them.
  if (auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(package.descriptor)) {
    for (const auto& d : multiple->fileDescriptors)
      if (d) out.push_back(d);
  } else if (package.descriptor) {
    out.push_back(package.descriptor);
  }
  return out;
}

}  // namespace

// The delegated constructor runs first, so what the file does not supply keeps its default:
// product_ is not taken from the file, and filePackageUID_ stays newly generated unless a file
// package gives one. The master metadata's values come next, then details read from the
// descriptors. preface may be null, in which case that last part is skipped.
GRVNDefaultMetadata::GRVNDefaultMetadata(const GRVNMasterMetadata& file, const std::shared_ptr<Preface>& preface)
    : GRVNDefaultMetadata() {
  essenceFormat_ = file.getEssenceFormat();
  editRate_ = file.getEditRate();
  bitRate_ = file.getBitRate();
  progressive_ = file.isProgressive();
  displaySize_ = file.getDisplaySize();
  rgb_ = file.isRGBPictureEssence();
  xyz_ = file.isXYZPictureEssence();
  componentDepth_ = file.getComponentDepth();
  subsampling_ = file.getSubsampling();
  gop_.mpeg4StudioProfile = file.isMPEG4StudioProfile();
  gop_.maxGOP = file.getMaxGOP();
  profileAndLevel_ = file.getProfileAndLevel();
  profileConstraint_ = file.getProfileConstraint();
  duration_ = file.getDuration();
  origin_ = file.getOrigin();
  creationDate_ = file.getCreationDate();
  lastModifiedDate_ = file.getLastModifiedDate();
  materialPackageUID_ = file.getMaterialPackageUID();
  sourcePackageName_ = file.getSourcePackageName();
  nrtXML_ = file.getNRTDescriptiveMetadata();
  aspectRatio_ = file.getAspectRatio();
  dropFrame_ = file.isDropFrame();
  transferCharacteristic_ = file.getTransferCharacteristic();
  colourPrimaries_ = file.getColourPrimaries();
  codingEquations_ = file.getCodingEquations();
  const std::uint32_t channels = file.getChannelCount();
  // Whatever the lists held is dropped. Each channel then adds one entry to both, which keeps
  // their indexes in step for getFixedChannelStatusData.
  samplingRates_.clear();
  channelStatus_.clear();
  for (std::uint32_t c = 0; c < channels; ++c) {
    samplingRates_.push_back(file.getAudioSamplingRate(c));
    channelStatus_.push_back(file.getFixedChannelStatusData(c));
  }
  // Zero counts as no value, so the default stays. The same goes for the two stream IDs below.
  if (file.getQuantizationBits() != 0) quantizationBits_ = file.getQuantizationBits();
  startTimecode_ = file.getStartTimecode();
  luts_ = file.getTavrinBNRTLutData();
  if (file.getBodySID() != 0) bodySID_ = file.getBodySID();
  if (file.getIndexSID() != 0) indexSID_ = file.getIndexSID();
  if (!preface) return;

  const std::shared_ptr<SourcePackage> package = filePackage(*preface);
  if (!package) return;
  // 32 bytes make a kind 0 UMID and 64 bytes a kind 1. Another length keeps the generated UID.
  if (package->packageUID && (package->packageUID->size() == 32 || package->packageUID->size() == 64))
    filePackageUID_ = UMID{package->packageUID->size() == 64 ? 1u : 0u, *package->packageUID};
  // Later descriptors overwrite what earlier ones set, so with several picture descriptors the
  // last value given for a field remains.
  for (const auto& d : descriptorsOf(*package)) {
    if (std::dynamic_pointer_cast<ANCDataDescriptor>(d)) ancData_ = true;
    auto picture = std::dynamic_pointer_cast<GenericPictureEssenceDescriptor>(d);
    if (!picture) continue;
    if (picture->pictureEssenceCoding) pictureEssenceCoding_ = *picture->pictureEssenceCoding;
    // Width and height are taken as a pair, so a descriptor with just one of them cannot mix with
    // an earlier size.
    if (picture->storedWidth && picture->storedHeight) storedSize_ = {*picture->storedWidth, *picture->storedHeight};
    if (picture->sampledWidth && picture->sampledHeight)
      activeSize_ = {*picture->sampledWidth, *picture->sampledHeight};
    // Only the first two entries are used, and a shorter map leaves videoLineMap_ alone.
    if (picture->videoLineMap && picture->videoLineMap->size() >= 2)
      videoLineMap_ = {(*picture->videoLineMap)[0], (*picture->videoLineMap)[1]};
    const std::vector<std::uint8_t>& flags = picture->getDarkProperty(grvn::kEssenceFlagsItemLabel);
    // A value of any other length leaves nrtInFile_ as it was.
    if (flags.size() == 1) nrtInFile_ = (flags[0] & grvn::kEssenceFlagNRTInFile) != 0;
    if (auto mpeg = std::dynamic_pointer_cast<MPEGVideoDescriptor>(picture)) {
      gop_.singleSequence = mpeg->singleSequence.value_or(false);
      gop_.constantBFrames = mpeg->constantBFrames.value_or(false);
      gop_.lowDelay = mpeg->lowDelay.value_or(false);
      gop_.closedGOP = mpeg->closedGOP.value_or(false);
      gop_.identicalGOP = mpeg->identicalGOP.value_or(false);
      gop_.bPictureCount = mpeg->bPictureCount.value_or(0);
    }
    // This runs after the MPEG branch, so the GOP values of an AVC sub-descriptor win. A property
    // it lacks resets the field to false or 0 instead of keeping the earlier value.
    for (const auto& sub : picture->subDescriptors) {
      auto avc = std::dynamic_pointer_cast<AVCSubDescriptor>(sub);
      if (!avc) continue;
      gop_.constantBFrames = avc->constantBPictureFlag.value_or(false);
      gop_.closedGOP = avc->closedGOPIndicator.value_or(false);
      gop_.identicalGOP = avc->identicalGOPIndicator.value_or(false);
      gop_.bPictureCount = avc->maximumBPictureCount.value_or(0);
      decodingDelay_ = avc->decodingDelay.value_or(0);
      maxRefFrames_ = avc->maximumRefFrames.value_or(0);
      spsFlag_ = avc->sequenceParameterSetFlag.value_or(0);
      ppsFlag_ = avc->pictureParameterSetFlag.value_or(0);
    }
  }
}
