/*
 * Condenses the object model below a Preface into one flat GRVNMasterMetadata. ModelView collects
 * the packages and follows a material package's clips to source packages and their descriptors.
 * createGRVNMasterMetadata then walks the tracks, fills gaps from fallbacks, derives the essence
 * format and coding details from labels and descriptors, and finally applies values stored as dark
 * properties. The order matters, because many steps act only on fields that earlier ones left
 * unset.
 */
#include "grvn/MasterMetadata.h"

#include "grvn/EssenceFormat.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/KLV.h"

#include <algorithm>

namespace {

using namespace grvn;

// Holds only the sets kept in otherSets; packages under the content storage are not added here.
std::vector<std::shared_ptr<MXFMetadataSet>> allSets(const Preface& preface) {
  return preface.otherSets;
}

// Anything that is not a Sequence counts as its own first component. Null entries are skipped, and
// a sequence nested inside is returned as it is, without being opened.
std::shared_ptr<StructuralComponent> firstComponent(const std::shared_ptr<StructuralComponent>& seq) {
  if (auto s = std::dynamic_pointer_cast<Sequence>(seq)) {
    for (const auto& c : s->components)
      if (c) return c;
    return nullptr;
  }
  return seq;
}

// Unlike firstComponent, this passes over components of other types, so a clip is found even when
// something else precedes it.
template <class T>
std::shared_ptr<T> firstOfKind(const std::shared_ptr<StructuralComponent>& seq) {
  if (auto s = std::dynamic_pointer_cast<Sequence>(seq)) {
    for (const auto& c : s->components)
      if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
    return nullptr;
  }
  return std::dynamic_pointer_cast<T>(seq);
}

// The data definition of the sequence itself wins; the first component is asked only when the
// sequence has none.
MXFDataDefinitionKind trackKind(const GenericTrack& t) {
  if (!t.sequence) return MXFDataDefinitionKind::Unknown;
  if (t.sequence->dataDefinition) return dataDefinitionKind(*t.sequence->dataDefinition);
  if (auto c = firstComponent(t.sequence); c && c->dataDefinition) return dataDefinitionKind(*c->dataDefinition);
  return MXFDataDefinitionKind::Unknown;
}

std::optional<std::int64_t> trackDuration(const GenericTrack& t) {
  if (!t.sequence) return std::nullopt;
  if (t.sequence->duration) return t.sequence->duration;
  if (auto c = firstComponent(t.sequence)) return c->duration;
  return std::nullopt;
}

// Reads a dark property as a big-endian number, so the bytes 01 02 give 258. A property whose
// length differs from size is treated as absent, which lets the callers narrow the result to their
// field without loss.
std::optional<std::uint64_t> darkUnsigned(const MetadataRoot& set, const KLVKey& label, std::size_t size) {
  if (!set.hasDarkProperty(label)) return std::nullopt;
  const auto& v = set.getDarkProperty(label);
  if (v.size() != size) return std::nullopt;
  std::uint64_t x = 0;
  for (auto b : v) x = x << 8 | b;
  return x;
}

// D-10 bit rate from the picture coding label (byte 15) or the essence
// container label (byte 14): 1 and 2 are 50 Mb/s, 3 and 4 are 40 Mb/s, 5 and 6
// are 30 Mb/s (625 and 525 lines alike).
std::uint32_t d10BitRate(const KLVKey& coding, const KLVKey& container) {
  // The container label is consulted only when the coding label does not match. If neither does,
  // variant stays 0 and the result is 0, which the caller takes as unknown.
  std::uint8_t variant = 0;
  if (coding[8] == 0x04 && coding[13] == 0x02 && coding[14] == 0x01)
    variant = coding[15];
  else if (container[8] == 0x0D && container[12] == 0x02 && container[13] == 0x01)
    variant = container[14];
  switch (variant) {
    case 1:
    case 2: return 50000000;
    case 3:
    case 4: return 40000000;
    case 5:
    case 6: return 30000000;
    default: return 0;
  }
}

// Holds a reference to the Preface, which therefore has to outlive the view.
class ModelView {
 public:
  explicit ModelView(const Preface& preface) : preface_(preface) {
    // Packages from the content storage come first, and those found only among the other sets are
    // appended. The comparison is by pointer, so an object listed in both places is kept once,
    // while two objects with the same UID both stay.
    if (preface.contentStorage) packages_ = preface.contentStorage->packages;
    for (const auto& set : allSets(preface))
      if (auto p = std::dynamic_pointer_cast<GenericPackage>(set))
        if (std::find(packages_.begin(), packages_.end(), p) == packages_.end()) packages_.push_back(p);
  }

  // Prefers the package named as primary by the Preface. Without such a name, or when nothing
  // matches it, the first material package in the list is used, and null means there is none.
  std::shared_ptr<MaterialPackage> materialPackage() const {
    std::shared_ptr<MaterialPackage> first;
    for (const auto& p : packages_) {
      auto mp = std::dynamic_pointer_cast<MaterialPackage>(p);
      if (!mp) continue;
      if (preface_.primaryPackage && mp->packageUID && *mp->packageUID == *preface_.primaryPackage) return mp;
      if (!first) first = mp;
    }
    return first;
  }

  // Null stands both for a missing UID and for one that no source package here carries, for
  // example when the clip points to material outside this file.
  std::shared_ptr<SourcePackage> sourcePackage(const std::optional<std::vector<std::uint8_t>>& uid) const {
    if (!uid) return nullptr;
    for (const auto& p : packages_)
      if (auto sp = std::dynamic_pointer_cast<SourcePackage>(p); sp && sp->packageUID && *sp->packageUID == *uid)
        return sp;
    return nullptr;
  }

  // The descriptor of a source package's track: by linked track ID inside a
  // multiple descriptor, else the first one of the wanted type.
  template <class D>
  std::shared_ptr<D> descriptor(const std::shared_ptr<SourcePackage>& sp, std::optional<std::uint32_t> trackID) const {
    if (sp && sp->descriptor) {
      if (auto md = std::dynamic_pointer_cast<MultipleDescriptor>(sp->descriptor)) {
        // A missing track ID, an ID that no descriptor carries, or a linked descriptor of another
        // type all fall through to the first descriptor of type D.
        if (trackID)
          for (const auto& fd : md->fileDescriptors)
            if (fd && fd->linkedTrackID == trackID)
              if (auto d = std::dynamic_pointer_cast<D>(fd)) return d;
        for (const auto& fd : md->fileDescriptors)
          if (auto d = std::dynamic_pointer_cast<D>(fd)) return d;
      } else if (auto d = std::dynamic_pointer_cast<D>(sp->descriptor)) {
        return d;
      }
    }
    return nullptr;
  }

  // Last resort when no clip leads to a descriptor: it searches the other sets without regard to
  // package or track.
  template <class D>
  std::shared_ptr<D> anyDescriptor() const {
    for (const auto& set : allSets(preface_))
      if (auto d = std::dynamic_pointer_cast<D>(set)) return d;
    return nullptr;
  }

 private:
  const Preface& preface_;
  std::vector<std::shared_ptr<GenericPackage>> packages_;
};

}  // namespace

// Channels are numbered across all sound tracks in track order, not within one track.
MXFRational GRVNMasterMetadata::getAudioSamplingRate(std::uint32_t channel) const {
  if (channel >= channels_.size()) throw util::assertion_failure("valid channel");
  return channels_[channel].samplingRate;
}

AES3ChannelStatusData GRVNMasterMetadata::getFixedChannelStatusData(std::uint32_t channel) const {
  if (channel >= channels_.size()) throw util::assertion_failure("valid channel");
  return channels_[channel].status;
}

// Builds the summary for one file. Only a missing Preface or material package is an error; other
// absent items leave defaults or fall back to a less specific source. Tracks are read before the
// picture descriptor, since the clip of the picture track decides which descriptor is used.
std::shared_ptr<GRVNMasterMetadata> createGRVNMasterMetadata(const std::shared_ptr<Preface>& preface) {
  if (!preface) throw util::assertion_failure("has Preface");
  const ModelView view(*preface);
  const auto material = view.materialPackage();
  if (!material) throw util::assertion_failure("has material package");

  auto m = std::make_shared<GRVNMasterMetadata>();
  if (material->packageUID) {
    // The kind follows from the stored length, and ByteWriter::umid turns kind 1 back into 64
    // bytes.
    m->materialPackageUID_.kind = material->packageUID->size() == 64 ? 1 : 0;
    m->materialPackageUID_.bytes = *material->packageUID;
  }
  // Tries the package's own date, then that of the first identification, then that of the Preface.
  // If none is present the default stays.
  if (material->packageCreationDate)
    m->creationDate_ = *material->packageCreationDate;
  else if (!preface->identifications.empty() && preface->identifications.front()->modificationDate)
    m->creationDate_ = *preface->identifications.front()->modificationDate;
  else if (preface->lastModifiedDate)
    m->creationDate_ = *preface->lastModifiedDate;
  if (material->packageModifiedDate)
    m->lastModifiedDate_ = *material->packageModifiedDate;
  else if (preface->lastModifiedDate)
    m->lastModifiedDate_ = *preface->lastModifiedDate;
  m->nrtXML_ = preface->nrtXML;
  m->luts_ = preface->lutDataStreams;
  if (preface->contentStorage)
    for (const auto& ecd : preface->contentStorage->essenceContainerData) {
      // A body SID of 0 counts as no essence container, so the first entry with a usable one
      // supplies both stream IDs.
      if (!ecd || !ecd->bodySID || *ecd->bodySID == 0) continue;
      m->bodySID_ = *ecd->bodySID;
      m->indexSID_ = ecd->indexSID.value_or(0);
      break;
    }

  // Picture, timecode and sound tracks of the material package.
  std::shared_ptr<GenericPictureEssenceDescriptor> picture;
  std::shared_ptr<SourcePackage> pictureSource;
  std::shared_ptr<TimecodeComponent> timecode;
  // Only the first picture track counts. The flag is set before the clip is resolved, so a second
  // picture track cannot fill in what the first one lacks.
  bool havePicture = false;
  for (const auto& track : material->tracks) {
    if (!track) continue;
    switch (trackKind(*track)) {
      case MXFDataDefinitionKind::Picture: {
        // This leaves the switch, not the loop, so sound and timecode tracks further on are still
        // read.
        if (havePicture) break;
        havePicture = true;
        if (track->editRate) m->editRate_ = *track->editRate;
        m->origin_ = track->origin.value_or(0);
        if (auto d = trackDuration(*track)) m->duration_ = *d;
        if (auto clip = firstOfKind<SourceClip>(track->sequence)) {
          // The clip's start position is kept apart from the track origin; the two are not added
          // together here.
          m->positionOffset_ = clip->startPosition.value_or(0);
          pictureSource = view.sourcePackage(clip->sourcePackageID);
          picture = view.descriptor<GenericPictureEssenceDescriptor>(pictureSource, clip->sourceTrackID);
        }
        break;
      }
      case MXFDataDefinitionKind::Timecode:
        if (!timecode) timecode = firstOfKind<TimecodeComponent>(track->sequence);
        break;
      case MXFDataDefinitionKind::Sound: {
        // Counts tracks, while channels_ grows by the channels of each track: two tracks of four
        // channels give 2 sound elements and 8 channels.
        ++m->soundElements_;
        std::shared_ptr<GenericSoundEssenceDescriptor> sound;
        if (auto clip = firstOfKind<SourceClip>(track->sequence))
          sound = view.descriptor<GenericSoundEssenceDescriptor>(view.sourcePackage(clip->sourcePackageID),
                                                                 clip->sourceTrackID);
        // A track without a descriptor or channel count still adds one channel, so it remains
        // visible in the channel list.
        const std::uint32_t count = sound && sound->channelCount ? *sound->channelCount : 1;
        // The first sound track with a nonzero depth decides; later ones do not change it.
        if (sound && m->quantizationBits_ == 0) m->quantizationBits_ = sound->quantizationBits.value_or(0);
        const auto aes3 = std::dynamic_pointer_cast<AES3AudioDescriptor>(sound);
        // Channels beyond what the file could plausibly hold are not listed.
        for (std::uint32_t c = 0; c < count && m->channels_.size() < 4096; ++c) {
          GRVNMasterMetadata::Channel ch;
          if (sound && sound->audioSamplingRate) ch.samplingRate = *sound->audioSamplingRate;
          ch.status[0] = 0x85;
          // When there are fewer status blocks than channels, the last block is repeated: with two
          // blocks and four channels, channels 2 and 3 use block 1. The test for empty keeps
          // size() - 1 from wrapping around.
          if (aes3 && !aes3->fixedChannelStatusData.empty())
            ch.status = aes3->fixedChannelStatusData[std::min<std::size_t>(c, aes3->fixedChannelStatusData.size() - 1)];
          m->channels_.push_back(ch);
        }
        break;
      }
      default:
        break;
    }
  }
  // pictureSource stays as it was, so a descriptor found this way brings no package name or
  // timecode with it.
  if (!picture) picture = view.anyDescriptor<GenericPictureEssenceDescriptor>();
  // The material package's timecode has priority; the source package is searched only when it has
  // none. The loop goes on past timecode tracks that hold no timecode component.
  if (!timecode && pictureSource)
    for (const auto& track : pictureSource->tracks)
      if (track && trackKind(*track) == MXFDataDefinitionKind::Timecode) {
        timecode = firstOfKind<TimecodeComponent>(track->sequence);
        if (timecode) break;
      }
  if (pictureSource && pictureSource->name) m->sourcePackageName_ = *pictureSource->name;
  if (timecode) {
    m->startTimecode_ = timecode->startTimecode.value_or(0);
    m->dropFrame_ = timecode->dropFrame.value_or(false);
    m->roundedTimecodeBase_ = timecode->roundedTimecodeBase.value_or(0);
  }

  if (picture) {
    // The descriptor fills the edit rate only if the track left it at 0/0, and the duration only
    // if it is still negative, which marks it as unknown.
    if (m->editRate_.denominator == 0 && m->editRate_.numerator == 0 && picture->sampleRate)
      m->editRate_ = *picture->sampleRate;
    if (m->duration_ < 0 && picture->containerDuration) m->duration_ = *picture->containerDuration;
    // A missing frame layout counts as 0 and therefore as progressive.
    m->progressive_ = picture->frameLayout.value_or(0) == 0;
    // Prefers the displayed size, then the sampled, then the stored one. Width and height fall
    // back separately, so they may come from different levels.
    m->displaySize_.width = picture->displayWidth.value_or(picture->sampledWidth.value_or(picture->storedWidth.value_or(0)));
    m->displaySize_.height =
        picture->displayHeight.value_or(picture->sampledHeight.value_or(picture->storedHeight.value_or(0)));
    if (picture->aspectRatio) m->aspectRatio_ = *picture->aspectRatio;
    if (picture->transferCharacteristic) m->transferCharacteristic_ = *picture->transferCharacteristic;
    if (picture->colorPrimaries) m->colourPrimaries_ = *picture->colorPrimaries;
    if (picture->codingEquations) m->codingEquations_ = *picture->codingEquations;

    if (auto cdci = std::dynamic_pointer_cast<CDCIEssenceDescriptor>(picture)) {
      m->componentDepth_ = cdci->componentDepth.value_or(0);
      m->subsampling_ = {cdci->horizontalSubsampling.value_or(0), cdci->verticalSubsampling.value_or(0)};
    }
    if (auto rgba = std::dynamic_pointer_cast<RGBAEssenceDescriptor>(picture)) {
      m->rgb_ = true;
      m->subsampling_ = {1, 1};
      // The depth is the largest among the components, leaving out codes A and F: R, G and B at 10
      // bits beside a 16-bit A give 10. One X, Y or Z component is enough to report XYZ in place
      // of RGB.
      for (const auto& [code, depth] : rgba->pixelLayout) {
        if (code == 'X' || code == 'Y' || code == 'Z') m->xyz_ = true;
        if (code != 'A' && code != 'F') m->componentDepth_ = std::max<std::uint32_t>(m->componentDepth_, depth);
      }
      if (m->xyz_) m->rgb_ = false;
    }

    const KLVKey coding = picture->pictureEssenceCoding.value_or(KLVKey{});
    KLVKey container = picture->essenceContainer.value_or(KLVKey{});
    // A descriptor without a usable container label borrows the first one listed in the Preface.
    if (isZeroKey(container) && !preface->essenceContainers.empty()) container = preface->essenceContainers.front();
    const std::uint32_t family = essenceFamilyFromLabels(coding, container);
    m->essenceFormat_ = family == essencefamily::kNone ? 0 : (kStandardEssenceFormat | family);

    std::shared_ptr<AVCSubDescriptor> avc;
    // The assignment inside the condition is intended. Each failed cast resets avc to null, so
    // after the loop it holds the first AVC sub-descriptor or nothing.
    for (const auto& sub : picture->subDescriptors)
      if ((avc = std::dynamic_pointer_cast<AVCSubDescriptor>(sub))) break;
    const auto mpeg = std::dynamic_pointer_cast<MPEGVideoDescriptor>(picture);

    switch (family) {
      case essencefamily::kMPEG:
      case essencefamily::kD10:
        if (mpeg) {
          m->profileAndLevel_ = mpeg->profileAndLevel.value_or(0);
          m->bitRate_ = mpeg->bitRate.value_or(0);
          m->maxGOP_ = mpeg->maxGOP.value_or(0);
        }
        if (family == essencefamily::kD10) {
          // Set regardless of what the descriptor says, whereas profile and bit rate are replaced
          // only when they are still 0.
          m->maxGOP_ = 1;
          if (m->profileAndLevel_ == 0) m->profileAndLevel_ = 0x85;  // 4:2:2 profile at main level
          if (m->bitRate_ == 0) m->bitRate_ = d10BitRate(coding, container);
        }
        break;
      case essencefamily::kAVC: {
        const bool intraLabel = coding[13] == 0x32;
        if (avc) {
          // Profile in the high byte, level in the low one: profile 122 and level 41 become
          // 0x7A29.
          m->profileAndLevel_ = static_cast<std::uint16_t>(avc->profile.value_or(0) << 8 | avc->level.value_or(0));
          // A constraint value in the sub-descriptor overrides the hint from the coding label,
          // even when it is 0. The label also supplies the value when there is no sub-descriptor
          // at all.
          m->profileConstraint_ = avc->profileConstraint.value_or(intraLabel ? 0x10 : 0);
          m->bitRate_ = avc->maximumBitrate.value_or(avc->averageBitrate.value_or(0));
          if (avc->maximumGOPSize) m->maxGOP_ = *avc->maximumGOPSize;
        } else if (intraLabel) {
          m->profileConstraint_ = 0x10;
        }
        if (m->bitRate_ == 0 && mpeg) m->bitRate_ = mpeg->bitRate.value_or(0);
        // The 0x10 bit is taken to mean intra-only coding, so an unknown GOP length becomes 1. A
        // length given by the sub-descriptor is kept.
        if (m->maxGOP_ == 0 && (m->profileConstraint_ & 0x10)) m->maxGOP_ = 1;
        break;
      }
      case essencefamily::kProRes:
        m->profileAndLevel_ = coding[14];
        m->maxGOP_ = 1;
        break;
      case essencefamily::kDV:
        m->maxGOP_ = 1;
        break;
      default:
        break;
    }
    if (coding[13] == 0x20 && family == essencefamily::kMPEG && mpeg) m->bitRate_ = mpeg->bitRate.value_or(m->bitRate_);

    // What the writer stored itself.
    if (auto v = darkUnsigned(*picture, kEssenceFormatItemLabel, 4)) m->essenceFormat_ = static_cast<std::uint32_t>(*v);
    // Stored values replace what was derived above, so this must run after the switch.
    if (auto v = darkUnsigned(*picture, kProfileAndLevelItemLabel, 2))
      m->profileAndLevel_ = static_cast<std::uint16_t>(*v);
    if (auto v = darkUnsigned(*picture, kProfileConstraintItemLabel, 1))
      m->profileConstraint_ = static_cast<std::uint8_t>(*v);
    // Here the order is reversed: the stored bit rate is only a fallback for one that is still 0.
    if (m->bitRate_ == 0) {
      if (auto v = darkUnsigned(*picture, kMPEGBitRateItemLabel, 4)) m->bitRate_ = static_cast<std::uint32_t>(*v);
    }
    // The studio profile flag is set or cleared by the stored byte, while the XYZ bit can only add
    // to what the pixel layout showed.
    if (auto v = darkUnsigned(*picture, kEssenceFlagsItemLabel, 1)) {
      m->mpeg4StudioProfile_ = (*v & kEssenceFlagMPEG4StudioProfile) != 0;
      if (*v & kEssenceFlagXYZ) m->xyz_ = true;
    }
  }
  return m;
}
