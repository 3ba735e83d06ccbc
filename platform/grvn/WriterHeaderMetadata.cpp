/*
 * Turns the writer's metadata into the header metadata of an MXF file: a primer pack followed by
 * local sets that refer to each other by instance UID. makeEssenceLayout() first settles which
 * picture, sound and data tracks exist and picks their labels and element keys.
 * encodeHeaderMetadata() then draws the UIDs, plans the tracks and emits the preface,
 * identification, storage, packages and descriptors from that layout. Track plans, descriptor UIDs
 * and descriptors follow one order, picture, sound, data, and are matched by position alone. The
 * primer comes first in the output but is encoded last, since building the sets hands out its
 * dynamic tags.
 */
#include "grvn/EssenceFormat.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/KLVWriter.h"
#include "grvn/WriterLayout.h"

#include <algorithm>
#include <map>
#include <string>

namespace grvn {

namespace {

using util::assertion_failure;

// Each parameter is named after the zero-based key byte it fills; bytes 0 to 6 are the fixed
// prefix of a SMPTE label, and b7 is its version byte.
constexpr KLVKey label(std::uint8_t b7, std::uint8_t b8, std::uint8_t b9, std::uint8_t b10, std::uint8_t b11,
                       std::uint8_t b12, std::uint8_t b13, std::uint8_t b14, std::uint8_t b15) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, b7, b8, b9, b10, b11, b12, b13, b14, b15);
}

// Data definitions (SMPTE RP 224).
constexpr KLVKey kPictureDataDef = label(0x01, 0x01, 0x03, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00);
constexpr KLVKey kSoundDataDef = label(0x01, 0x01, 0x03, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00);
constexpr KLVKey kDataDataDef = label(0x01, 0x01, 0x03, 0x02, 0x02, 0x03, 0x00, 0x00, 0x00);
constexpr KLVKey kTimecodeDataDef = label(0x01, 0x01, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00);

// Essence containers (SMPTE ST 379-2 and the mapping documents).
constexpr KLVKey kMultipleWrappings = label(0x03, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00);
constexpr KLVKey kAVCContainer = label(0x0A, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01);
constexpr KLVKey kMPEGContainer = label(0x02, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01);
constexpr KLVKey kProResContainer = label(0x0D, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x1C, 0x01, 0x00);
constexpr KLVKey kDVContainer = label(0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x02, 0x41, 0x01);
constexpr KLVKey kAES3Container = label(0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x03, 0x00);
constexpr KLVKey kANCContainer = label(0x09, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0E, 0x00, 0x00);
constexpr KLVKey kJPEG2000Container = label(0x07, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0C, 0x01, 0x00);
// JPEG 2000 picture coding (ST 422), no digital-cinema profile.
constexpr KLVKey kJPEG2000Coding = label(0x07, 0x04, 0x01, 0x02, 0x02, 0x03, 0x01, 0x01, 0x7F);
// Essence of no standard mapping (camera RAW and the like): kit-private.
constexpr KLVKey kPrivateContainer = label(0x0C, 0x0E, 0x47, 0x52, 0x56, 0x4E, 0x04, 0x01, 0x00);

// Dynamic items.
constexpr KLVKey mpegItem(std::uint8_t b13) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, b13, 0x00, 0x00);
}
constexpr KLVKey avcItem(std::uint8_t b13) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0E, 0x04, 0x01, 0x06, 0x06, 0x01, b13, 0x00, 0x00);
}
constexpr KLVKey kSubDescriptorsItem =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x09, 0x06, 0x01, 0x01, 0x04, 0x06, 0x10, 0x00, 0x00);

KLVKey elementKey(std::uint8_t itemType, std::uint8_t count, std::uint8_t elementType, std::uint8_t number) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, itemType, count, elementType,
                 number);
}

// Packs the last four key bytes, first one highest, so that a file package track can be matched to
// its essence elements: 15 01 05 01 gives 0x15010501.
std::uint32_t trackNumberOf(const KLVKey& elementKey) {
  return static_cast<std::uint32_t>(elementKey[12]) << 24 | static_cast<std::uint32_t>(elementKey[13]) << 16 |
         static_cast<std::uint32_t>(elementKey[14]) << 8 | elementKey[15];
}

bool isJPEG2000Essence(const GRVNDefaultMetadata& m) { return m.getEssenceFormat() == kVespEssenceFormat; }

// Chooses the coding label in order of precedence: a label set in the metadata wins, then JPEG
// 2000, which is recognised by the whole essence format rather than its family, then the family.
// An unlisted family gets a private label that carries the family number in byte 14.
KLVKey pictureCodingFor(const GRVNDefaultMetadata& m, std::uint32_t family) {
  if (!isZeroKey(m.getPictureEssenceCoding())) return m.getPictureEssenceCoding();
  if (isJPEG2000Essence(m)) return kJPEG2000Coding;
  const std::uint16_t pl = m.getProfileAndLevel();
  switch (family) {
    case essencefamily::kAVC:
      // Either condition is enough for the 0x32 label. A GOP limit of 0 counts like 1, so the 0x31
      // label needs a limit of at least 2 and constraint bit 0x10 clear.
      if ((m.getProfileConstraint() & 0x10) != 0 || m.getMaxGOP() <= 1)
        return label(0x0A, 0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x00, 0x00);
      return label(0x0A, 0x04, 0x01, 0x02, 0x02, 0x01, 0x31, 0x00, 0x00);
    case essencefamily::kProRes:
      // Values 1 to 6 go straight into byte 14 of the label; any other value falls back to 3, so 5
      // stays 5 while 0 and 9 both become 3.
      return label(0x0D, 0x04, 0x01, 0x02, 0x02, 0x03, 0x06, static_cast<std::uint8_t>(pl >= 1 && pl <= 6 ? pl : 3),
                   0x00);
    case essencefamily::kMPEG:
      if (m.isMPEG4StudioProfile()) return label(0x03, 0x04, 0x01, 0x02, 0x02, 0x01, 0x20, 0x02, 0x03);
      return label(0x03, 0x04, 0x01, 0x02, 0x02, 0x01, 0x01, 0x11, 0x00);
    case essencefamily::kD10:
      return label(0x01, 0x04, 0x01, 0x02, 0x02, 0x01, 0x02, 0x01, 0x01);
    case essencefamily::kDV:
      return label(0x01, 0x04, 0x01, 0x02, 0x02, 0x02, 0x02, 0x01, 0x00);
    default:
      return label(0x0C, 0x0E, 0x47, 0x52, 0x56, 0x4E, 0x03, static_cast<std::uint8_t>(family), 0x00);
  }
}

KLVKey pictureContainerFor(std::uint32_t family) {
  switch (family) {
    case essencefamily::kAVC: return kAVCContainer;
    case essencefamily::kProRes: return kProResContainer;
    case essencefamily::kMPEG:
    case essencefamily::kD10: return kMPEGContainer;
    case essencefamily::kDV: return kDVContainer;
    default: return kPrivateContainer;
  }
}

// Primer of the dynamic tags, handed out from 0xFFFF downwards.
class DynamicTags {
 public:
  // The same label gets the same tag each time and enters the primer just once. The first label
  // asked for gets 0xFFFF, the next new one 0xFFFE, so the order of the calls decides the tag
  // values in the file.
  std::uint16_t tagOf(const KLVKey& itemLabel) {
    auto it = tags_.find(itemLabel.bytes);
    if (it != tags_.end()) return it->second;
    const std::uint16_t tag = next_--;
    tags_.emplace(itemLabel.bytes, tag);
    primer_.add(tag, itemLabel);
    return tag;
  }
  const MXFPrimerPack& primer() const { return primer_; }

 private:
  std::map<std::array<std::uint8_t, 16>, std::uint16_t> tags_;
  MXFPrimerPack primer_;
  std::uint16_t next_ = 0xFFFF;
};

// One track of a package with the UIDs of its three sets: the track refers to its sequence, and
// the sequence to its single component. The timecode flag decides whether that component is a
// timecode component or a source clip.
struct TrackPlan {
  std::uint32_t id = 0;
  std::uint32_t number = 0;
  KLVKey dataDefinition;
  InstanceUID track{}, sequence{}, component{};
  bool timecode = false;
};

std::vector<std::uint8_t> versionBytes(const std::array<std::uint16_t, 5>& v) {
  std::vector<std::uint8_t> out;
  ByteWriter w(out);
  for (std::uint16_t part : v) w.u16(part);
  return out;
}

}  // namespace

// Lists each container once, in the order picture, sound, data. All sound channels share one
// container and so add a single entry.
std::vector<KLVKey> GRVNEssenceLayout::essenceContainers() const {
  std::vector<KLVKey> out;
  auto add = [&](const KLVKey& k) {
    if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  };
  if (picture) add(pictureContainer);
  if (soundChannels != 0) add(soundContainer);
  if (data) add(dataContainer);
  return out;
}

KLVKey GRVNEssenceLayout::fileContainer() const {
  // A single track leaves exactly one container in the list, so front() is that track's own label;
  // otherwise the label for multiple wrappings stands for the whole file.
  if (essenceTrackCount() == 1) return essenceContainers().front();
  return kMultipleWrappings;
}

GRVNEssenceLayout makeEssenceLayout(const GRVNDefaultMetadata& m, bool picture, bool data) {
  GRVNEssenceLayout layout;
  // The family is the low byte of the essence format: 0x0123 would give family 0x23. This also
  // lets it fit the single byte of the private coding label.
  layout.family = m.getEssenceFormat() & 0xFF;
  if (picture) {
    layout.picture = true;
    layout.pictureEssenceCoding = pictureCodingFor(m, layout.family);
    const bool jpeg2000 = isJPEG2000Essence(m);
    layout.pictureContainer = jpeg2000 ? kJPEG2000Container : pictureContainerFor(layout.family);
    // JPEG 2000 is tested first, so its element type holds whatever family the low byte of its
    // format suggests.
    const std::uint8_t elementType = jpeg2000 ? 0x08 : layout.family == essencefamily::kProRes ? 0x17 : 0x05;
    layout.pictureElementKey = elementKey(0x15, 0x01, elementType, 0x01);
  }
  layout.soundChannels = m.getChannelCount();
  // Both the element count and the element number take a single byte in the key, so 255 channels
  // is the most it can express.
  if (layout.soundChannels > 255) throw assertion_failure("sound elements per content package");
  if (layout.soundChannels != 0) layout.soundContainer = kAES3Container;
  // Every channel is an element of its own. Two channels give keys ending in 16 02 03 01 and 16 02
  // 03 02: the count is the same in both, and the numbers start at 1.
  for (std::uint32_t c = 0; c < layout.soundChannels; ++c)
    layout.soundElementKeys.push_back(elementKey(0x16, static_cast<std::uint8_t>(layout.soundChannels), 0x03,
                                                 static_cast<std::uint8_t>(c + 1)));
  if (data) {
    layout.data = true;
    layout.dataContainer = kANCContainer;
    layout.dataElementKey = elementKey(0x17, 0x01, 0x02, 0x01);
  }
  return layout;
}

// A negative duration means it is not known yet, and the duration items are then left out of the
// sequences, components and descriptors. The layout must come from the same metadata, because the
// picture and sound details are read from m again here. The result is the primer pack followed by
// the sets, with no fill.
std::vector<std::uint8_t> encodeHeaderMetadata(const GRVNDefaultMetadata& m, const GRVNEssenceLayout& layout,
                                               MXFUIDGenerator& uids, std::int64_t duration, std::uint32_t bodySID,
                                               std::uint32_t indexSID) {
  const bool knownDuration = duration >= 0;
  const MXFRational rate = m.getEditRate();
  const UMID materialUMID = m.getMaterialPackageUID();
  const UMID fileUMID = m.getFilePackageUID();
  const MXFTimestamp created = m.getCreationDate();
  const MXFTimestamp modified = m.getLastModifiedDate();
  const GRVNProductIdentification& product = m.getProductIdentification();

  // Every UID, in a fixed order.
  const InstanceUID prefaceUID = uids.next(), identificationUID = uids.next(), generationUID = uids.next(),
                    storageUID = uids.next(), ecdUID = uids.next(), materialUID = uids.next(), fileUID = uids.next();
  std::vector<TrackPlan> tracks;
  auto addTrack = [&](std::uint32_t number, const KLVKey& def, bool timecode) {
    TrackPlan t;
    // IDs start at 1 with the timecode track, so picture, when there is one, is track 2 and sound
    // follows. Both packages copy this plan and thus use the same ID for the same track.
    t.id = static_cast<std::uint32_t>(tracks.size() + 1);
    t.number = number;
    t.dataDefinition = def;
    t.timecode = timecode;
    tracks.push_back(t);
  };
  addTrack(0, kTimecodeDataDef, true);
  if (layout.picture) addTrack(trackNumberOf(layout.pictureElementKey), kPictureDataDef, false);
  for (const KLVKey& key : layout.soundElementKeys) addTrack(trackNumberOf(key), kSoundDataDef, false);
  if (layout.data) addTrack(trackNumberOf(layout.dataElementKey), kDataDataDef, false);
  std::vector<TrackPlan> materialTracks = tracks, fileTracks = tracks;
  for (auto* list : {&materialTracks, &fileTracks})
    for (auto& t : *list) {
      // UIDs are drawn in a fixed sequence, so an added or moved draw changes those after it. AVC
      // picture with two sound channels makes four tracks per package: 7 leading UIDs, 24 here, 1
      // for the multiple descriptor, 3 for the track descriptors and 1 for the AVC sub-descriptor,
      // 36 in all.
      t.track = uids.next();
      t.sequence = uids.next();
      t.component = uids.next();
    }
  // Only the file package describes stored essence elements, so its tracks keep the numbers
  // derived from the element keys and the material tracks carry 0.
  for (auto& t : materialTracks) t.number = 0;
  const bool multiple = layout.essenceTrackCount() > 1;
  const InstanceUID multipleUID = multiple ? uids.next() : InstanceUID{};
  std::vector<InstanceUID> descriptorUIDs;
  // One descriptor per essence track. The code below takes them in the order picture, sound
  // channels, data, so essenceTrackCount() has to agree with what it emits.
  for (std::size_t i = 0; i < layout.essenceTrackCount(); ++i) descriptorUIDs.push_back(uids.next());
  const bool avc = layout.picture && layout.family == essencefamily::kAVC;
  const InstanceUID avcUID = avc ? uids.next() : InstanceUID{};
  // The file package refers to a single descriptor: the multiple descriptor, which lists the
  // others, or the lone track's descriptor itself.
  const InstanceUID fileDescriptorUID = multiple ? multipleUID : descriptorUIDs.front();

  // Shared by all sets, so that an item label used in two of them has one tag and one primer
  // entry.
  DynamicTags dynamic;
  std::vector<std::uint8_t> sets;
  auto emit = [&](const LocalSetWriter& w, const KLVKey& key) { w.appendTo(sets, key); };

  // Preface and identification.
  {
    LocalSetWriter w;
    w.addUID(0x3C0A, prefaceUID).addTimestamp(0x3B02, modified).addU16(0x3B05, m.getVersion());
    w.addU32(0x3B07, 1).addUID(0x3B03, storageUID).addKey(0x3B09, kOP1aLabel);
    w.addKeyBatch(0x3B0A, layout.essenceContainers()).addKeyBatch(0x3B0B, {});
    w.addUIDBatch(0x3B06, {identificationUID});
    emit(w, kPrefaceKey);
  }
  {
    LocalSetWriter w;
    w.addUID(0x3C0A, identificationUID).addUID(0x3C09, generationUID);
    // Empty texts are left out: an item of no bytes is not a valid string.
    auto text = [&](std::uint16_t tag, const std::wstring& value) {
      if (!value.empty()) w.addUTF16(tag, value);
    };
    text(0x3C01, product.companyName);
    text(0x3C02, product.productName);
    w.add(0x3C03, versionBytes(product.productVersion));
    text(0x3C04, product.versionString);
    w.addUID(0x3C05, product.productUID).addTimestamp(0x3C06, modified);
    w.add(0x3C07, versionBytes(product.toolkitVersion));
    text(0x3C08, product.platform);
    emit(w, kIdentificationKey);
  }
  {
    LocalSetWriter w;
    // Links the storage set to both packages and to the essence container data set emitted next.
    w.addUID(0x3C0A, storageUID).addUIDBatch(0x1901, {materialUID, fileUID}).addUIDBatch(0x1902, {ecdUID});
    emit(w, kContentStorageKey);
  }
  {
    LocalSetWriter w;
    // Ties the body and index stream IDs to the file package by its UMID, which must equal the one
    // that package carries in 0x4401.
    w.addUID(0x3C0A, ecdUID).addUMID(0x2701, fileUMID).addU32(0x3F06, indexSID).addU32(0x3F07, bodySID);
    emit(w, kEssenceContainerDataKey);
  }

  // Packages with their tracks.
  const std::uint16_t timecodeBase = m.getRoundedTimecodeBase();
  // Emits a package set and then, for each track, its track, sequence and component sets. Both
  // packages go through here: the file flag adds the descriptor reference and decides where the
  // source clips point. The name is written for both, or left out when empty.
  auto emitPackage = [&](const KLVKey& key, const InstanceUID& uid, const UMID& umid,
                         const std::vector<TrackPlan>& list, bool file) {
    LocalSetWriter w;
    std::vector<InstanceUID> trackUIDs;
    for (const auto& t : list) trackUIDs.push_back(t.track);
    w.addUID(0x3C0A, uid).addUMID(0x4401, umid);
    if (!m.getSourcePackageName().empty()) w.addUTF16(0x4402, m.getSourcePackageName());
    w.addTimestamp(0x4405, created).addTimestamp(0x4404, modified).addUIDBatch(0x4403, trackUIDs);
    if (file) w.addUID(0x4701, fileDescriptorUID);
    emit(w, key);
    for (const auto& t : list) {
      LocalSetWriter track;
      track.addUID(0x3C0A, t.track).addU32(0x4801, t.id).addU32(0x4804, t.number);
      track.addRational(0x4B01, rate).addI64(0x4B02, m.getOrigin()).addUID(0x4803, t.sequence);
      emit(track, kTrackKey);
      LocalSetWriter sequence;
      sequence.addUID(0x3C0A, t.sequence).addKey(0x0201, t.dataDefinition);
      if (knownDuration) sequence.addI64(0x0202, duration);
      sequence.addUIDBatch(0x1001, {t.component});
      emit(sequence, kSequenceKey);
      LocalSetWriter component;
      component.addUID(0x3C0A, t.component).addKey(0x0201, t.dataDefinition);
      if (knownDuration) component.addI64(0x0202, duration);
      if (t.timecode) {
        component.addU16(0x1502, timecodeBase).addI64(0x1501, m.getStartTimecode()).addBool(0x1503, m.isDropFrame());
        emit(component, kTimecodeComponentKey);
      } else {
        component.addI64(0x1201, 0);
        // A material clip points at the file package track with the same ID, which works because
        // both lists copy one plan: material track 2 plays file track 2. The file package ends the
        // chain, so its clips refer to no further package and use track 0.
        component.addUMID(0x1101, file ? UMID{0, std::vector<std::uint8_t>(32, 0)} : fileUMID);
        component.addU32(0x1102, file ? 0 : t.id);
        emit(component, kSourceClipKey);
      }
    }
  };
  emitPackage(kMaterialPackageKey, materialUID, materialUMID, materialTracks, false);
  emitPackage(kSourcePackageKey, fileUID, fileUMID, fileTracks, true);

  // Descriptors.
  auto fileDescriptorItems = [&](LocalSetWriter& w, const InstanceUID& uid, std::uint32_t trackID, const KLVKey& container) {
    // The items shared by the descriptors of single tracks. The track ID must be that of the file
    // package track described. The rate here is the edit rate, even for sound, whose sampling rate
    // is a separate item, so the duration counts edit units.
    w.addUID(0x3C0A, uid).addU32(0x3006, trackID).addRational(0x3001, rate);
    if (knownDuration) w.addI64(0x3002, duration);
    w.addKey(0x3004, container);
  };
  // Describes the file as a whole and therefore has no linked track ID, which is why it does not
  // use fileDescriptorItems().
  if (multiple) {
    LocalSetWriter w;
    w.addUID(0x3C0A, multipleUID).addRational(0x3001, rate);
    if (knownDuration) w.addI64(0x3002, duration);
    w.addKey(0x3004, kMultipleWrappings).addUIDBatch(0x3F01, descriptorUIDs);
    emit(w, kMultipleDescriptorKey);
  }
  std::size_t next = 0;
  // trackIndex walks fileTracks and next walks descriptorUIDs. Both must advance once per
  // descriptor in the order addTrack() was called, or a descriptor would be linked to the wrong
  // track.
  std::size_t trackIndex = 1;  // after the timecode track
  if (layout.picture) {
    const TrackPlan& t = fileTracks[trackIndex++];
    const bool jpeg2000 = isJPEG2000Essence(m);
    // A JPEG 2000 picture is never treated as MPEG, even if the low byte of its format matches one
    // of these families.
    const bool mpeg = (layout.family == essencefamily::kMPEG || layout.family == essencefamily::kD10) && !jpeg2000;
    const bool rgba = m.isRGBPictureEssence() || m.isXYZPictureEssence();
    LocalSetWriter w;
    fileDescriptorItems(w, descriptorUIDs[next++], t.id, layout.pictureContainer);
    const GRVNSize display = m.getDisplaySize(), stored = m.getStoredSize(), active = m.getActiveSize();
    w.addKey(0x3201, layout.pictureEssenceCoding).addU8(0x320C, m.isProgressive() ? 0 : 1);
    w.addU32(0x3203, stored.width).addU32(0x3202, stored.height);
    w.addU32(0x3205, active.width).addU32(0x3204, active.height);
    w.addU32(0x3209, display.width).addU32(0x3208, display.height);
    w.addRational(0x320E, m.getAspectRatio());
    {
      std::vector<std::uint8_t> lineMap;
      ByteWriter(lineMap).batchHeader(2, 4).i32(m.getVideoLineMap().first).i32(m.getVideoLineMap().second);
      w.add(0x320D, lineMap);
    }
    // A zero label means the property was not given, so the item is omitted rather than written
    // with no meaning.
    if (!isZeroKey(m.getTransferCharacteristic())) w.addKey(0x3210, m.getTransferCharacteristic());
    if (!isZeroKey(m.getColourPrimaries())) w.addKey(0x3219, m.getColourPrimaries());
    if (!isZeroKey(m.getCodingEquations())) w.addKey(0x321A, m.getCodingEquations());
    if (rgba) {
      // The depth shares the layout with the component letters and has one byte, hence the limit
      // of 255. Ten-bit RGB becomes R 10 G 10 B 10, and a pair of zeros ends the list.
      const auto depth = static_cast<std::uint8_t>(std::min<std::uint32_t>(m.getComponentDepth(), 255));
      const std::uint8_t a = m.isXYZPictureEssence() ? 'X' : 'R', b = m.isXYZPictureEssence() ? 'Y' : 'G',
                         c = m.isXYZPictureEssence() ? 'Z' : 'B';
      w.add(0x3401, std::vector<std::uint8_t>{a, depth, b, depth, c, depth, 0, 0});
    } else {
      w.addU32(0x3301, m.getComponentDepth()).addU32(0x3302, m.getSubsampling().horizontal);
      w.addU32(0x3308, m.getSubsampling().vertical);
    }
    // These items go only into a set emitted as an MPEG video descriptor; an RGB or XYZ picture
    // uses the RGBA descriptor instead and skips them.
    if (mpeg && !rgba) {
      const GRVNGOPDescription& gop = m.getGOPDescription();
      w.addBool(dynamic.tagOf(mpegItem(0x02)), gop.singleSequence);
      w.addBool(dynamic.tagOf(mpegItem(0x03)), gop.constantBFrames);
      w.addBool(dynamic.tagOf(mpegItem(0x05)), gop.lowDelay);
      w.addBool(dynamic.tagOf(mpegItem(0x06)), gop.closedGOP);
      w.addBool(dynamic.tagOf(mpegItem(0x07)), gop.identicalGOP);
      w.addU16(dynamic.tagOf(mpegItem(0x08)), gop.maxGOP);
      w.addU16(dynamic.tagOf(mpegItem(0x09)), gop.bPictureCount);
      w.addU8(dynamic.tagOf(mpegItem(0x0A)), static_cast<std::uint8_t>(m.getProfileAndLevel()));
      w.addU32(dynamic.tagOf(mpegItem(0x0B)), m.getBitRate());
    }
    // The MPEG items above are skipped for JPEG 2000, so its bit rate is added here, under the
    // MPEG bit rate label.
    if (jpeg2000) w.addU32(dynamic.tagOf(kMPEGBitRateItemLabel), m.getBitRate());
    // Points to the AVC sub-descriptor emitted after this set; avcUID was drawn under the same
    // condition.
    if (avc) w.addUIDBatch(dynamic.tagOf(kSubDescriptorsItem), {avcUID});
    // What our own readers report as the essence format.
    std::uint8_t flags = 0;
    if (m.isMPEG4StudioProfile()) flags |= kEssenceFlagMPEG4StudioProfile;
    if (m.isXYZPictureEssence()) flags |= kEssenceFlagXYZ;
    if (m.isNRTInFile()) flags |= kEssenceFlagNRTInFile;
    // The format is written whole, since the family used for the labels keeps only its low byte.
    // These four items go into each picture descriptor, even when no flag is set.
    w.addU32(dynamic.tagOf(kEssenceFormatItemLabel), m.getEssenceFormat());
    w.addU16(dynamic.tagOf(kProfileAndLevelItemLabel), m.getProfileAndLevel());
    w.addU8(dynamic.tagOf(kProfileConstraintItemLabel), m.getProfileConstraint());
    w.addU8(dynamic.tagOf(kEssenceFlagsItemLabel), flags);
    // RGB or XYZ wins over MPEG, matching the choice of items above; whatever is neither becomes a
    // CDCI descriptor.
    emit(w, rgba ? kRGBADescriptorKey : mpeg ? kMPEGVideoDescriptorKey : kCDCIDescriptorKey);
    if (avc) {
      const GRVNGOPDescription& gop = m.getGOPDescription();
      LocalSetWriter s;
      s.addUID(0x3C0A, avcUID);
      s.addBool(dynamic.tagOf(avcItem(0x03)), gop.constantBFrames);
      s.addBool(dynamic.tagOf(avcItem(0x06)), gop.closedGOP);
      s.addBool(dynamic.tagOf(avcItem(0x07)), gop.identicalGOP);
      s.addU16(dynamic.tagOf(avcItem(0x08)), gop.maxGOP);
      s.addU16(dynamic.tagOf(avcItem(0x09)), gop.bPictureCount);
      // For AVC the 16-bit value holds two fields: the high byte goes here and the low byte into
      // item 0x0D. 0x7A29 is split into 0x7A and 0x29.
      s.addU8(dynamic.tagOf(avcItem(0x0A)), static_cast<std::uint8_t>(m.getProfileAndLevel() >> 8));
      s.addU32(dynamic.tagOf(avcItem(0x0B)), m.getBitRate());
      s.addU8(dynamic.tagOf(avcItem(0x0C)), m.getProfileConstraint());
      s.addU8(dynamic.tagOf(avcItem(0x0D)), static_cast<std::uint8_t>(m.getProfileAndLevel() & 0xFF));
      s.addU8(dynamic.tagOf(avcItem(0x0E)), m.getDecodingDelay());
      s.addU8(dynamic.tagOf(avcItem(0x0F)), m.getMaxRefFrames());
      s.addU8(dynamic.tagOf(avcItem(0x10)), m.getSequenceParameterSetFlag());
      s.addU8(dynamic.tagOf(avcItem(0x11)), m.getPictureParameterSetFlag());
      emit(s, kAVCSubDescriptorKey);
    }
  }
  for (std::uint32_t c = 0; c < layout.soundChannels; ++c) {
    const TrackPlan& t = fileTracks[trackIndex++];
    const std::uint32_t bits = m.getQuantizationBits();
    // Rounds the bits up to whole bytes: 16 gives 2, while 20 and 24 both give 3. Each descriptor
    // covers one channel, so this is also the size of one sample frame.
    const std::uint16_t blockAlign = static_cast<std::uint16_t>((bits + 7) / 8);
    const MXFRational sampling = m.getAudioSamplingRate(c);
    const AES3ChannelStatusData status = m.getFixedChannelStatusData(c);
    LocalSetWriter w;
    fileDescriptorItems(w, descriptorUIDs[next++], t.id, layout.soundContainer);
    w.addRational(0x3D03, sampling).addBool(0x3D02, true).addU32(0x3D07, 1).addU32(0x3D01, bits);
    w.addU16(0x3D0A, blockAlign);
    // A rate with a zero or negative part counts as 0, which avoids a division by zero. A
    // fractional rate is cut: 48000000/1001 gives 47952.
    const std::uint64_t samplesPerSecond =
        sampling.denominator > 0 && sampling.numerator > 0 ? static_cast<std::uint64_t>(sampling.numerator) / sampling.denominator : 0;
    // Average bytes per second: 48000 samples of 3 bytes give 144000. The product is formed in 64
    // bits and capped so that it cannot wrap in the 32-bit item.
    w.addU32(0x3D09, static_cast<std::uint32_t>(std::min<std::uint64_t>(samplesPerSecond * blockAlign, 0xFFFFFFFFu)));
    std::vector<std::uint8_t> fixed;
    // A batch of one entry of 24 bytes, the length of an AES3 channel status block; the status
    // data must have that size to agree with the header.
    ByteWriter(fixed).batchHeader(1, 24).raw(status.data(), status.size());
    w.add(0x3D11, fixed);
    emit(w, kAES3AudioDescriptorKey);
  }
  if (layout.data) {
    const TrackPlan& t = fileTracks[trackIndex++];
    LocalSetWriter w;
    fileDescriptorItems(w, descriptorUIDs[next++], t.id, layout.dataContainer);
    emit(w, kANCDataDescriptorKey);
  }

  // Must stay after the last set: tagOf() adds primer entries while the sets are built, and a
  // primer encoded sooner would lack the later tags.
  std::vector<std::uint8_t> out = encodePrimerPack(dynamic.primer());
  out.insert(out.end(), sets.begin(), sets.end());
  return out;
}

}  // namespace grvn
