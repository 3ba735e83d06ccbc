/*
 * Turns the packets of an MXF header into a tree of typed metadata sets rooted at the Preface.
 * HeaderMetadataBuilder::addPacket parses a local set, createHeaderSet picks its class by key, and
 * load offers the items to readItem, which passes them from the derived class to its bases.
 * References stay instance UIDs until finish, which checks them for cycles and then has resolve
 * turn them into pointers. The primer pack must therefore be added before the sets that need it,
 * and pointer fields are filled only once finish has run.
 */
#include "grvn/HeaderMetadata.h"

#include <platform/os/Text.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace {

using grvn::ByteReader;
using grvn::makeKey;
using grvn::sameLabel;

// --- Value decoders: nullopt when the bytes do not fit the type ----------------

template <class T, std::size_t N>
std::optional<T> asUnsigned(const MXFLocalItem& i) {
  // The length must match the type exactly: a shorter or longer value is refused, not padded or
  // cut. Bytes are big-endian, so 00 00 01 2C read as four bytes gives 300.
  if (i.value.size() != N) return std::nullopt;
  std::uint64_t v = 0;
  for (auto b : i.value) v = v << 8 | b;
  return static_cast<T>(v);
}

std::optional<std::uint8_t> asU8(const MXFLocalItem& i) { return asUnsigned<std::uint8_t, 1>(i); }
std::optional<std::uint16_t> asU16(const MXFLocalItem& i) { return asUnsigned<std::uint16_t, 2>(i); }
std::optional<std::uint32_t> asU32(const MXFLocalItem& i) { return asUnsigned<std::uint32_t, 4>(i); }
std::optional<std::uint64_t> asU64(const MXFLocalItem& i) { return asUnsigned<std::uint64_t, 8>(i); }
// The signed readers reuse the unsigned ones and only reinterpret the bits, so the length check
// stays in asUnsigned. Byte 0xFE is 254 unsigned and -2 here.
std::optional<std::int8_t> asI8(const MXFLocalItem& i) {
  auto v = asU8(i);
  return v ? std::optional<std::int8_t>(static_cast<std::int8_t>(*v)) : std::nullopt;
}
std::optional<std::int16_t> asI16(const MXFLocalItem& i) {
  auto v = asU16(i);
  return v ? std::optional<std::int16_t>(static_cast<std::int16_t>(*v)) : std::nullopt;
}
std::optional<std::int32_t> asI32(const MXFLocalItem& i) {
  auto v = asU32(i);
  return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
}
std::optional<std::int64_t> asI64(const MXFLocalItem& i) {
  auto v = asU64(i);
  return v ? std::optional<std::int64_t>(static_cast<std::int64_t>(*v)) : std::nullopt;
}
std::optional<bool> asBool(const MXFLocalItem& i) {
  auto v = asU8(i);
  return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

std::optional<KLVKey> asKey(const MXFLocalItem& i) {
  if (i.value.size() != 16) return std::nullopt;
  KLVKey k;
  std::memcpy(k.data(), i.value.data(), 16);
  return k;
}

std::optional<InstanceUID> asUID(const MXFLocalItem& i) {
  if (i.value.size() != 16) return std::nullopt;
  InstanceUID u;
  std::memcpy(u.data(), i.value.data(), 16);
  return u;
}

std::optional<MXFRational> asRational(const MXFLocalItem& i) {
  if (i.value.size() != 8) return std::nullopt;
  ByteReader r(i.value.data(), 8);
  return r.rational();
}

std::optional<MXFTimestamp> asTimestamp(const MXFLocalItem& i) {
  if (i.value.size() != 8) return std::nullopt;
  ByteReader r(i.value.data(), 8);
  MXFTimestamp t;
  // The reads consume the value in order, so these statements are the layout: two bytes of year,
  // then six single bytes, 8 in all. Ranges are not checked, and a month of 0 or 13 passes
  // through.
  t.year = r.u16();
  t.month = r.u8();
  t.day = r.u8();
  t.hour = r.u8();
  t.minute = r.u8();
  t.second = r.u8();
  t.quarterMilliseconds = r.u8();
  return t;
}

// Text ends at the first zero unit or at the end of the value, so a terminator is optional: 00 47
// 00 52 00 00 gives GR. An odd length is refused, but an empty value is not.
std::optional<std::wstring> asUTF16(const MXFLocalItem& i) {
  if (i.value.size() % 2 != 0) return std::nullopt;
  std::u16string s;
  for (std::size_t k = 0; k + 1 < i.value.size(); k += 2) {
    const char16_t c = static_cast<char16_t>(i.value[k] << 8 | i.value[k + 1]);
    if (c == 0) break;
    s.push_back(c);
  }
  return platform::os::Utf16ToWide(s);
}

std::optional<std::array<std::uint16_t, 5>> asVersion(const MXFLocalItem& i) {
  if (i.value.size() != 10) return std::nullopt;
  ByteReader r(i.value.data(), 10);
  std::array<std::uint16_t, 5> v{};
  for (auto& x : v) x = r.u16();
  return v;
}

// 32 bytes is a basic UMID and 64 an extended one. The bytes stay as they are, so users tell the
// two apart by size.
std::optional<std::vector<std::uint8_t>> asUMID(const MXFLocalItem& i) {
  if (i.value.size() != 32 && i.value.size() != 64) return std::nullopt;
  return i.value;
}

// Batch or array: 32-bit count and element size, then the elements. nullopt
// when the header is missing, the element size differs from the expected one
// (when given) or the elements do not fill the value exactly.
struct ArrayView {
  std::uint32_t count = 0;
  std::uint32_t size = 0;
  // Points into the item's value and owns nothing, so the view must not outlive the item.
  const std::uint8_t* data = nullptr;
};

std::optional<ArrayView> asArray(const MXFLocalItem& i, std::uint32_t expectedSize) {
  if (i.value.size() < 8) return std::nullopt;
  ByteReader r(i.value.data(), i.value.size());
  ArrayView a;
  a.count = r.u32();
  a.size = r.u32();
  // An empty batch may state any element size, since there is nothing to read. The next test then
  // demands that no bytes follow.
  if (expectedSize != 0 && a.count != 0 && a.size != expectedSize) return std::nullopt;
  // The product is taken in 64 bits because a 32-bit one could wrap: a count of 0x10000001 with
  // size 16 would come out as 16 and pass with a single element present. Once this test holds, the
  // callers can allocate and copy by count without a check of their own.
  if (static_cast<std::uint64_t>(a.count) * a.size != r.remaining()) return std::nullopt;
  a.data = r.current();
  return a;
}

std::optional<std::vector<InstanceUID>> asUIDBatch(const MXFLocalItem& i) {
  auto a = asArray(i, 16);
  if (!a) return std::nullopt;
  std::vector<InstanceUID> out(a->count);
  for (std::uint32_t k = 0; k < a->count; ++k) std::memcpy(out[k].data(), a->data + 16u * k, 16);
  return out;
}

std::optional<std::vector<KLVKey>> asKeyBatch(const MXFLocalItem& i) {
  auto a = asArray(i, 16);
  if (!a) return std::nullopt;
  std::vector<KLVKey> out(a->count);
  for (std::uint32_t k = 0; k < a->count; ++k) std::memcpy(out[k].data(), a->data + 16u * k, 16);
  return out;
}

std::optional<std::vector<std::int32_t>> asI32Array(const MXFLocalItem& i) {
  auto a = asArray(i, 4);
  if (!a) return std::nullopt;
  std::vector<std::int32_t> out;
  ByteReader r(a->data, 4u * a->count);
  for (std::uint32_t k = 0; k < a->count; ++k) out.push_back(r.i32());
  return out;
}

std::optional<std::vector<std::uint8_t>> asU8Array(const MXFLocalItem& i) {
  auto a = asArray(i, 1);
  if (!a) return std::nullopt;
  return std::vector<std::uint8_t>(a->data, a->data + a->count);
}

// Stores a decoded value and reports whether there was one. On failure the field keeps its earlier
// content, and the false travels up through readItem to load, which then keeps the raw bytes. If a
// tag occurs twice, the later value that decodes remains.
template <class T>
bool take(std::optional<T>& field, const std::optional<T>& value) {
  if (!value) return false;
  field = value;
  return true;
}

template <class T>
bool takeVector(std::vector<T>& field, const std::optional<std::vector<T>>& value) {
  if (!value) return false;
  field = *value;
  return true;
}

// Tags from 0x8000 up are assigned per file through the primer pack, so the number says nothing by
// itself and the label decides. An item without a label matches nothing.
bool isLabel(const MXFLocalItem& item, const KLVKey& label) {
  return item.tag >= 0x8000 && item.label && sameLabel(*item.label, label);
}

// Dynamic labels.
constexpr KLVKey mpegLabel(std::uint8_t b13) {
  // Only byte 13 varies within the family: mpegLabel(0x08) is the label that
  // MPEGVideoDescriptor::readItem stores as maxGOP.
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, b13, 0x00, 0x00);
}
// Bytes 7 and 11 differ from mpegLabel, so the same byte 13 can name another property: 0x0A is
// profileAndLevel there and profile here.
constexpr KLVKey avcLabel(std::uint8_t b13) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0E, 0x04, 0x01, 0x06, 0x06, 0x01, b13, 0x00, 0x00);
}
constexpr KLVKey kSubDescriptorsLabel =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x09, 0x06, 0x01, 0x01, 0x04, 0x06, 0x10, 0x00, 0x00);

// Yields null when no reference was stored, when find returns nothing and when the set found is of
// another class. The caller cannot tell these cases apart.
template <class Target>
std::shared_ptr<Target> resolveOne(const MXFSetResolver& r, const std::optional<InstanceUID>& uid) {
  if (!uid) return nullptr;
  return std::dynamic_pointer_cast<Target>(r.find(*uid));
}

// Keeps the order of the references but drops those that do not resolve to Target, so the result
// can be shorter. Three UIDs with the second dangling give two pointers, and index 1 then belongs
// to the third UID.
template <class Target>
std::vector<std::shared_ptr<Target>> resolveMany(const MXFSetResolver& r, const std::vector<InstanceUID>& uids) {
  std::vector<std::shared_ptr<Target>> out;
  for (const auto& uid : uids)
    if (auto t = std::dynamic_pointer_cast<Target>(r.find(uid))) out.push_back(std::move(t));
  return out;
}

}  // namespace

// --- MXFMetadataSet -------------------------------------------------------------

MXFMetadataSet::~MXFMetadataSet() = default;

// Also finds items that readItem has already decoded, and returns the first with that tag. The
// pointer goes into items_, so another load invalidates it.
const MXFLocalItem* MXFMetadataSet::findItem(std::uint16_t tag) const {
  for (const auto& item : items_)
    if (item.tag == tag) return &item;
  return nullptr;
}

// Each item starts at the readItem of the most derived class. False means that no class knew the
// tag or that the value did not decode. Either way the bytes are kept under their label, so a
// three-byte value for a 16-bit property is not lost. An item without a label stays in items_
// only.
void MXFMetadataSet::load(const MXFLocalSet& set) {
  items_ = set.items;
  for (const auto& item : items_) {
    if (readItem(item)) continue;
    if (item.label) setDarkProperty(*item.label, item.value);
  }
}

// Overrides append to the list and must not clear it, because derived classes add to what their
// base put there. A reference that resolve follows must also be listed by strongReferences, or
// finish cannot see a cycle through it.
void MXFMetadataSet::strongReferences(std::vector<InstanceUID>&) const {}
void MXFMetadataSet::resolve(const MXFSetResolver&) {}

// The derived readItem methods end up here with tags they do not know. The instance UID matters
// most: without it addPacket cannot enter the set in byUID, and no reference can reach it.
bool MXFMetadataSet::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x3C0A:
      if (auto uid = asUID(item)) {
        setInstanceUID(*uid);
        return true;
      }
      return false;
    case 0x0102:
      return take(generationUID, asUID(item));
    default:
      return false;
  }
}

// --- Preface and friends ------------------------------------------------------------

bool Preface::readItem(const MXFLocalItem& item) {
  // The usual pattern from here on is own tags first, then the base class. A tag claimed here
  // whose value fails to decode returns false at once and is not offered to the base.
  switch (item.tag) {
    case 0x3B02: return take(lastModifiedDate, asTimestamp(item));
    case 0x3B05: return take(version, asU16(item));
    case 0x3B07: return take(objectModelVersion, asU32(item));
    case 0x3B03: return take(contentStorageRef, asUID(item));
    case 0x3B09: return take(operationalPattern, asKey(item));
    case 0x3B0A: return takeVector(essenceContainers, asKeyBatch(item));
    case 0x3B0B: return takeVector(dmSchemes, asKeyBatch(item));
    case 0x3B06: return takeVector(identificationRefs, asUIDBatch(item));
    // Stored as raw bytes with no length check, so whoever uses it must test the size.
    case 0x3B08: primaryPackage = item.value; return true;
    default: return MXFMetadataSet::readItem(item);
  }
}

void Preface::strongReferences(std::vector<InstanceUID>& out) const {
  if (contentStorageRef) out.push_back(*contentStorageRef);
  out.insert(out.end(), identificationRefs.begin(), identificationRefs.end());
}

void Preface::resolve(const MXFSetResolver& r) {
  contentStorage = resolveOne<ContentStorage>(r, contentStorageRef);
  identifications = resolveMany<Identification>(r, identificationRefs);
}

bool Identification::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x3C09: return take(thisGenerationUID, asUID(item));
    case 0x3C01: return take(companyName, asUTF16(item));
    case 0x3C02: return take(productName, asUTF16(item));
    case 0x3C03: return take(productVersion, asVersion(item));
    case 0x3C04: return take(versionString, asUTF16(item));
    case 0x3C05: return take(productUID, asUID(item));
    case 0x3C06: return take(modificationDate, asTimestamp(item));
    case 0x3C07: return take(toolkitVersion, asVersion(item));
    case 0x3C08: return take(platform, asUTF16(item));
    default: return MXFMetadataSet::readItem(item);
  }
}

bool ContentStorage::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x1901: return takeVector(packageRefs, asUIDBatch(item));
    case 0x1902: return takeVector(essenceContainerDataRefs, asUIDBatch(item));
    default: return MXFMetadataSet::readItem(item);
  }
}

void ContentStorage::strongReferences(std::vector<InstanceUID>& out) const {
  out.insert(out.end(), packageRefs.begin(), packageRefs.end());
  out.insert(out.end(), essenceContainerDataRefs.begin(), essenceContainerDataRefs.end());
}

// A UID listed in the wrong batch is dropped here: a package among the essence container data
// fails the cast in resolveMany. The set itself still reaches the Preface's otherSets.
void ContentStorage::resolve(const MXFSetResolver& r) {
  packages = resolveMany<GenericPackage>(r, packageRefs);
  essenceContainerData = resolveMany<EssenceContainerData>(r, essenceContainerDataRefs);
}

bool EssenceContainerData::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    // A link by UMID, not by instance UID. It is no strong reference, so finish neither follows
    // nor checks it, and no pointer to the package is set.
    case 0x2701: return take(linkedPackageUID, asUMID(item));
    case 0x3F06: return take(indexSID, asU32(item));
    case 0x3F07: return take(bodySID, asU32(item));
    default: return MXFMetadataSet::readItem(item);
  }
}

// --- Packages, tracks, components -------------------------------------------------

bool GenericPackage::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x4401: return take(packageUID, asUMID(item));
    case 0x4402: return take(name, asUTF16(item));
    case 0x4405: return take(packageCreationDate, asTimestamp(item));
    case 0x4404: return take(packageModifiedDate, asTimestamp(item));
    case 0x4403: return takeVector(trackRefs, asUIDBatch(item));
    default: return MXFMetadataSet::readItem(item);
  }
}

void GenericPackage::strongReferences(std::vector<InstanceUID>& out) const {
  out.insert(out.end(), trackRefs.begin(), trackRefs.end());
}

void GenericPackage::resolve(const MXFSetResolver& r) { tracks = resolveMany<GenericTrack>(r, trackRefs); }

bool SourcePackage::readItem(const MXFLocalItem& item) {
  if (item.tag == 0x4701) return take(descriptorRef, asUID(item));
  return GenericPackage::readItem(item);
}

// The base call is needed: without it the tracks of a source package would be missing from the
// walk in finish, and a cycle through them would go unseen.
void SourcePackage::strongReferences(std::vector<InstanceUID>& out) const {
  GenericPackage::strongReferences(out);
  if (descriptorRef) out.push_back(*descriptorRef);
}

void SourcePackage::resolve(const MXFSetResolver& r) {
  GenericPackage::resolve(r);
  descriptor = resolveOne<GenericDescriptor>(r, descriptorRef);
}

bool GenericTrack::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x4801: return take(trackID, asU32(item));
    case 0x4804: return take(trackNumber, asU32(item));
    case 0x4802: return take(trackName, asUTF16(item));
    case 0x4803: return take(sequenceRef, asUID(item));
    // Two tags lead to the same field, here and for origin, so one class can serve several kinds
    // of track. If a set holds both, the later item wins.
    case 0x4B01:
    case 0x4901: return take(editRate, asRational(item));
    case 0x4B02:
    case 0x4902: return take(origin, asI64(item));
    default: return MXFMetadataSet::readItem(item);
  }
}

void GenericTrack::strongReferences(std::vector<InstanceUID>& out) const {
  if (sequenceRef) out.push_back(*sequenceRef);
}

// The target type is the base of Sequence, so a track may also point straight at a single clip or
// timecode component. Code that wants a Sequence has to cast and allow for failure.
void GenericTrack::resolve(const MXFSetResolver& r) { sequence = resolveOne<StructuralComponent>(r, sequenceRef); }

bool StructuralComponent::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x0201: return take(dataDefinition, asKey(item));
    case 0x0202: return take(duration, asI64(item));
    default: return MXFMetadataSet::readItem(item);
  }
}

bool Sequence::readItem(const MXFLocalItem& item) {
  if (item.tag == 0x1001) return takeVector(componentRefs, asUIDBatch(item));
  return StructuralComponent::readItem(item);
}

void Sequence::strongReferences(std::vector<InstanceUID>& out) const {
  out.insert(out.end(), componentRefs.begin(), componentRefs.end());
}

// A Sequence is itself a StructuralComponent, so sequences can nest. The check in finish runs
// before this and refuses a sequence that contains itself.
void Sequence::resolve(const MXFSetResolver& r) { components = resolveMany<StructuralComponent>(r, componentRefs); }

bool SourceClip::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x1201: return take(startPosition, asI64(item));
    // The package UMID and the track ID together name the source. They are plain values, not
    // strong references, so nothing is looked up and a clip may name a package that is not in the
    // file.
    case 0x1101: return take(sourcePackageID, asUMID(item));
    case 0x1102: return take(sourceTrackID, asU32(item));
    default: return StructuralComponent::readItem(item);
  }
}

bool TimecodeComponent::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x1502: return take(roundedTimecodeBase, asU16(item));
    case 0x1501: return take(startTimecode, asI64(item));
    case 0x1503: return take(dropFrame, asBool(item));
    default: return StructuralComponent::readItem(item);
  }
}

// --- Descriptors -------------------------------------------------------------------

bool GenericDescriptor::readItem(const MXFLocalItem& item) {
  if (item.tag == 0x2F01) return takeVector(locatorRefs, asUIDBatch(item));
  if (isLabel(item, kSubDescriptorsLabel)) return takeVector(subDescriptorRefs, asUIDBatch(item));
  return MXFMetadataSet::readItem(item);
}

void GenericDescriptor::strongReferences(std::vector<InstanceUID>& out) const {
  out.insert(out.end(), locatorRefs.begin(), locatorRefs.end());
  out.insert(out.end(), subDescriptorRefs.begin(), subDescriptorRefs.end());
}

void GenericDescriptor::resolve(const MXFSetResolver& r) {
  // With the base class as target any kind of set gets through, even one createHeaderSet has no
  // entry for. Users cast to what they need, for example to AVCSubDescriptor.
  subDescriptors = resolveMany<MXFMetadataSet>(r, subDescriptorRefs);
}

bool FileDescriptor::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x3006: return take(linkedTrackID, asU32(item));
    case 0x3001: return take(sampleRate, asRational(item));
    case 0x3002: return take(containerDuration, asI64(item));
    case 0x3004: return take(essenceContainer, asKey(item));
    case 0x3005: return take(codec, asKey(item));
    default: return GenericDescriptor::readItem(item);
  }
}

bool MultipleDescriptor::readItem(const MXFLocalItem& item) {
  if (item.tag == 0x3F01) return takeVector(fileDescriptorRefs, asUIDBatch(item));
  return FileDescriptor::readItem(item);
}

void MultipleDescriptor::strongReferences(std::vector<InstanceUID>& out) const {
  FileDescriptor::strongReferences(out);
  out.insert(out.end(), fileDescriptorRefs.begin(), fileDescriptorRefs.end());
}

void MultipleDescriptor::resolve(const MXFSetResolver& r) {
  FileDescriptor::resolve(r);
  // A nested MultipleDescriptor is a FileDescriptor too, so it is kept as one part and not
  // unfolded.
  fileDescriptors = resolveMany<FileDescriptor>(r, fileDescriptorRefs);
}

bool GenericPictureEssenceDescriptor::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x320C: return take(frameLayout, asU8(item));
    case 0x3203: return take(storedWidth, asU32(item));
    case 0x3202: return take(storedHeight, asU32(item));
    case 0x3216: return take(storedF2Offset, asI32(item));
    case 0x3205: return take(sampledWidth, asU32(item));
    case 0x3204: return take(sampledHeight, asU32(item));
    case 0x3206: return take(sampledXOffset, asI32(item));
    case 0x3207: return take(sampledYOffset, asI32(item));
    case 0x3209: return take(displayWidth, asU32(item));
    case 0x3208: return take(displayHeight, asU32(item));
    case 0x320A: return take(displayXOffset, asI32(item));
    case 0x320B: return take(displayYOffset, asI32(item));
    case 0x3217: return take(displayF2Offset, asI32(item));
    case 0x320E: return take(aspectRatio, asRational(item));
    case 0x3218: return take(activeFormatDescriptor, asU8(item));
    // The number of entries is not checked, so a map with one line or none is stored as it is, and
    // users must test the size.
    case 0x320D: return take(videoLineMap, asI32Array(item));
    case 0x320F: return take(alphaTransparency, asU8(item));
    case 0x3210: return take(transferCharacteristic, asKey(item));
    case 0x3211: return take(imageAlignmentOffset, asU32(item));
    case 0x3213: return take(imageStartOffset, asU32(item));
    case 0x3214: return take(imageEndOffset, asU32(item));
    case 0x3212: return take(fieldDominance, asU8(item));
    case 0x3201: return take(pictureEssenceCoding, asKey(item));
    case 0x321A: return take(codingEquations, asKey(item));
    case 0x3219: return take(colorPrimaries, asKey(item));
    case 0x3215: return take(signalStandard, asU8(item));
    default: return FileDescriptor::readItem(item);
  }
}

bool CDCIEssenceDescriptor::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x3301: return take(componentDepth, asU32(item));
    case 0x3302: return take(horizontalSubsampling, asU32(item));
    case 0x3308: return take(verticalSubsampling, asU32(item));
    case 0x3303: return take(colorSiting, asU8(item));
    case 0x330B: return take(reversedByteOrder, asBool(item));
    case 0x3307: return take(paddingBits, asI16(item));
    case 0x3309: return take(alphaSampleDepth, asU32(item));
    case 0x3304: return take(blackRefLevel, asU32(item));
    case 0x3305: return take(whiteRefLevel, asU32(item));
    case 0x3306: return take(colorRange, asU32(item));
    // A tag unknown here goes on to the picture, file and generic descriptors and then to
    // MXFMetadataSet, so a CDCI descriptor takes 0x3203 and 0x3001 as well.
    default: return GenericPictureEssenceDescriptor::readItem(item);
  }
}

bool MPEGVideoDescriptor::readItem(const MXFLocalItem& item) {
  // These properties are matched by label because their tags are dynamic and cannot be switch
  // cases. An item with a static tag fails the isLabel tests and drops through to the CDCI
  // descriptor.
  if (isLabel(item, mpegLabel(0x02))) return take(singleSequence, asBool(item));
  if (isLabel(item, mpegLabel(0x03))) return take(constantBFrames, asBool(item));
  if (isLabel(item, mpegLabel(0x04))) return take(codedContentType, asU8(item));
  if (isLabel(item, mpegLabel(0x05))) return take(lowDelay, asBool(item));
  if (isLabel(item, mpegLabel(0x06))) return take(closedGOP, asBool(item));
  if (isLabel(item, mpegLabel(0x07))) return take(identicalGOP, asBool(item));
  if (isLabel(item, mpegLabel(0x08))) return take(maxGOP, asU16(item));
  if (isLabel(item, mpegLabel(0x09))) return take(bPictureCount, asU16(item));
  if (isLabel(item, mpegLabel(0x0A))) return take(profileAndLevel, asU8(item));
  if (isLabel(item, mpegLabel(0x0B))) return take(bitRate, asU32(item));
  return CDCIEssenceDescriptor::readItem(item);
}

bool RGBAEssenceDescriptor::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x3406: return take(componentMaxRef, asU32(item));
    case 0x3407: return take(componentMinRef, asU32(item));
    case 0x3408: return take(alphaMaxRef, asU32(item));
    case 0x3409: return take(alphaMinRef, asU32(item));
    case 0x3405: return take(scanningDirection, asU8(item));
    case 0x3401: {
      // The value is a run of byte pairs, component code and depth, ended by a zero code or by the
      // end of the value: 52 0A 47 0A 42 0A 00 00 gives three pairs of depth 10. The list is
      // cleared first, so a repeated item replaces the layout instead of extending it. An odd
      // length returns before that and leaves the layout alone.
      if (item.value.size() % 2 != 0) return false;
      pixelLayout.clear();
      for (std::size_t k = 0; k + 1 < item.value.size(); k += 2) {
        if (item.value[k] == 0) break;
        pixelLayout.emplace_back(item.value[k], item.value[k + 1]);
      }
      return true;
    }
    default: return GenericPictureEssenceDescriptor::readItem(item);
  }
}

bool AVCSubDescriptor::readItem(const MXFLocalItem& item) {
  // The properties of this class are all matched by label, so static tags and unlabelled items go
  // straight to the base.
  if (item.tag < 0x8000 || !item.label) return MXFMetadataSet::readItem(item);
  if (isLabel(item, avcLabel(0x03))) return take(constantBPictureFlag, asBool(item));
  if (isLabel(item, avcLabel(0x04))) return take(codedContentKind, asU8(item));
  if (isLabel(item, avcLabel(0x06))) return take(closedGOPIndicator, asBool(item));
  if (isLabel(item, avcLabel(0x07))) return take(identicalGOPIndicator, asBool(item));
  if (isLabel(item, avcLabel(0x08))) return take(maximumGOPSize, asU16(item));
  if (isLabel(item, avcLabel(0x09))) return take(maximumBPictureCount, asU16(item));
  if (isLabel(item, avcLabel(0x0A))) return take(profile, asU8(item));
  if (isLabel(item, avcLabel(0x0B))) return take(maximumBitrate, asU32(item));
  if (isLabel(item, avcLabel(0x0C))) return take(profileConstraint, asU8(item));
  if (isLabel(item, avcLabel(0x0D))) return take(level, asU8(item));
  if (isLabel(item, avcLabel(0x0E))) return take(decodingDelay, asU8(item));
  if (isLabel(item, avcLabel(0x0F))) return take(maximumRefFrames, asU8(item));
  if (isLabel(item, avcLabel(0x10))) return take(sequenceParameterSetFlag, asU8(item));
  if (isLabel(item, avcLabel(0x11))) return take(pictureParameterSetFlag, asU8(item));
  if (isLabel(item, avcLabel(0x14))) return take(averageBitrate, asU32(item));
  // A dynamic tag with a foreign label gets false here, since the base knows only static tags, and
  // load then files it as a dark property.
  return MXFMetadataSet::readItem(item);
}

bool GenericSoundEssenceDescriptor::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x3D03: return take(audioSamplingRate, asRational(item));
    case 0x3D02: return take(locked, asBool(item));
    case 0x3D04: return take(audioRefLevel, asI8(item));
    case 0x3D05: return take(electroSpatialFormulation, asU8(item));
    case 0x3D07: return take(channelCount, asU32(item));
    case 0x3D01: return take(quantizationBits, asU32(item));
    case 0x3D0C: return take(dialNorm, asI8(item));
    case 0x3D06: return take(soundEssenceCoding, asKey(item));
    default: return FileDescriptor::readItem(item);
  }
}

bool WaveAudioDescriptor::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x3D0A: return take(blockAlign, asU16(item));
    case 0x3D0B: return take(sequenceOffset, asU8(item));
    case 0x3D09: return take(avgBps, asU32(item));
    case 0x3D32: return take(channelAssignment, asKey(item));
    default: return GenericSoundEssenceDescriptor::readItem(item);
  }
}

bool AES3AudioDescriptor::readItem(const MXFLocalItem& item) {
  switch (item.tag) {
    case 0x3D0D: return take(emphasis, asU8(item));
    case 0x3D0F: return take(blockStartOffset, asU16(item));
    case 0x3D08: return take(auxBitsMode, asU8(item));
    case 0x3D10: return takeVector(channelStatusMode, asU8Array(item));
    case 0x3D12: return takeVector(userDataMode, asU8Array(item));
    case 0x3D11: {
      // Each element is one 24-byte block, so a value of 8 + 48 bytes holds two. The whole batch
      // is checked before the field is touched, and assign then drops blocks left by an earlier
      // item.
      auto a = asArray(item, 24);
      if (!a) return false;
      fixedChannelStatusData.assign(a->count, AES3ChannelStatusData{});
      for (std::uint32_t k = 0; k < a->count; ++k)
        std::memcpy(fixedChannelStatusData[k].data(), a->data + 24u * k, 24);
      return true;
    }
    default: return WaveAudioDescriptor::readItem(item);
  }
}

bool GenericDataEssenceDescriptor::readItem(const MXFLocalItem& item) {
  if (item.tag == 0x3E01) return take(dataEssenceCoding, asKey(item));
  return FileDescriptor::readItem(item);
}

// --- Builder ---------------------------------------------------------------------------

namespace grvn {

MXFDataDefinitionKind dataDefinitionKind(const KLVKey& label) {
  // The first 11 bytes are tested against this base, and bytes 11 and 12 then tell the kinds
  // apart. Byte 11 = 2 with byte 12 = 1 is Picture, while byte 11 = 1 is Timecode whatever byte 12
  // holds.
  static constexpr KLVKey base = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x00,
                                         0x00, 0x00, 0x00, 0x00);
  if (!labelPrefixMatches(label, base, 11)) return MXFDataDefinitionKind::Unknown;
  if (label[11] == 0x01) return MXFDataDefinitionKind::Timecode;
  if (label[11] != 0x02) return MXFDataDefinitionKind::Unknown;
  switch (label[12]) {
    case 0x01: return MXFDataDefinitionKind::Picture;
    case 0x02: return MXFDataDefinitionKind::Sound;
    case 0x03: return MXFDataDefinitionKind::Data;
    default: return MXFDataDefinitionKind::Unknown;
  }
}

// A key that is not in the table still gets an object, a plain MXFMetadataSet. Such a set keeps
// its instance UID, and its labelled items become dark properties.
std::shared_ptr<MXFMetadataSet> createHeaderSet(const KLVKey& key) {
  struct Entry {
    KLVKey key;
    std::shared_ptr<MXFMetadataSet> (*make)(const KLVKey&);
  };
#define GRVN_SET(K, T) Entry{K, [](const KLVKey& k) -> std::shared_ptr<MXFMetadataSet> { return std::make_shared<T>(k); }}
  static const Entry table[] = {
      GRVN_SET(kPrefaceKey, Preface),
      GRVN_SET(kIdentificationKey, Identification),
      GRVN_SET(kContentStorageKey, ContentStorage),
      GRVN_SET(kEssenceContainerDataKey, EssenceContainerData),
      GRVN_SET(kMaterialPackageKey, MaterialPackage),
      GRVN_SET(kSourcePackageKey, SourcePackage),
      GRVN_SET(kTrackKey, Track),
      GRVN_SET(kStaticTrackKey, GenericTrack),
      GRVN_SET(kEventTrackKey, GenericTrack),
      GRVN_SET(kSequenceKey, Sequence),
      GRVN_SET(kSourceClipKey, SourceClip),
      GRVN_SET(kTimecodeComponentKey, TimecodeComponent),
      GRVN_SET(kFillerKey, StructuralComponent),
      GRVN_SET(kMultipleDescriptorKey, MultipleDescriptor),
      GRVN_SET(kCDCIDescriptorKey, CDCIEssenceDescriptor),
      GRVN_SET(kRGBADescriptorKey, RGBAEssenceDescriptor),
      GRVN_SET(kGenericPictureDescriptorKey, GenericPictureEssenceDescriptor),
      GRVN_SET(kMPEGVideoDescriptorKey, MPEGVideoDescriptor),
      GRVN_SET(kGenericSoundDescriptorKey, GenericSoundEssenceDescriptor),
      GRVN_SET(kWaveAudioDescriptorKey, WaveAudioDescriptor),
      GRVN_SET(kAES3AudioDescriptorKey, AES3AudioDescriptor),
      GRVN_SET(kGenericDataDescriptorKey, GenericDataEssenceDescriptor),
      GRVN_SET(kVBIDataDescriptorKey, VBIDataDescriptor),
      GRVN_SET(kANCDataDescriptorKey, ANCDataDescriptor),
      GRVN_SET(kAVCSubDescriptorKey, AVCSubDescriptor),
  };
#undef GRVN_SET
  // The set is made with the key from the packet, not the one from the table, so it carries the
  // exact bytes of the file.
  for (const auto& e : table)
    if (sameLabel(e.key, key)) return e.make(key);
  return std::make_shared<MXFMetadataSet>(key);
}

// Collects what addPacket sees until finish hands it over. sets holds the parsed sets in file
// order, including those without a UID, while byUID is the index behind find and can be smaller.
// Being an MXFSetResolver, the state can be passed to resolve directly.
struct HeaderMetadataBuilder::State : MXFSetResolver {
  MXFPrimerPack primer;
  std::vector<std::shared_ptr<MXFMetadataSet>> sets;
  std::shared_ptr<Preface> preface;
  std::map<InstanceUID, std::shared_ptr<MXFMetadataSet>> byUID;
  std::string nrtXML;
  std::vector<MXFDataStream> luts;
  std::vector<std::pair<KLVKey, std::vector<std::uint8_t>>> dark;

  // The Preface is the root: a strong reference to it is never followed
  // (the Preface holds every other set, so following one would make a cycle
  // of owners).
  std::shared_ptr<MXFMetadataSet> find(const InstanceUID& uid) const override {
    auto it = byUID.find(uid);
    if (it == byUID.end() || it->second == preface) return nullptr;
    return it->second;
  }
};

HeaderMetadataBuilder::HeaderMetadataBuilder() : state_(std::make_unique<State>()) {}
HeaderMetadataBuilder::~HeaderMetadataBuilder() = default;

std::size_t HeaderMetadataBuilder::setCount() const { return state_->sets.size(); }

void HeaderMetadataBuilder::addPacket(const KLVKey& key, const std::uint8_t* value, std::size_t length) {
  State& s = *state_;
  if (isFillKey(key)) return;
  if (isPrimerPackKey(key)) {
    // Replaces an earlier primer and affects only sets added afterwards. Those already parsed are
    // not read again.
    s.primer = parsePrimerPack(value, length);
    return;
  }
  if (key == kNRTXMLMetadataKey) {
    s.nrtXML.assign(reinterpret_cast<const char*>(value), length);
    return;
  }
  if (key == kLUTDataStreamKey) {
    s.luts.emplace_back(value, value + length);
    return;
  }
  if (isLocalSetKey(key)) {
    if (s.sets.size() >= kMaxSets) throw util::assertion_failure("header metadata set count within limits");
    // The primer supplies the labels of dynamic tags. If it arrives after this set, properties
    // such as maxGOP find no match.
    const MXFLocalSet local = parseLocalSet(key, value, length, &s.primer);
    auto set = createHeaderSet(key);
    set->load(local);
    // emplace does not overwrite, so of two sets with the same UID the first answers references.
    // The second is still kept in sets and ends up in otherSets.
    if (set->hasInstanceUID()) s.byUID.emplace(set->getInstanceUID(), set);
    // The first Preface becomes the root, and a later one is treated as an ordinary set.
    if (!s.preface)
      if (auto p = std::dynamic_pointer_cast<Preface>(set)) s.preface = p;
    s.sets.push_back(std::move(set));
    return;
  }
  // A packet that no test above claimed is kept whole with its key and reaches the caller in
  // darkPackets.
  s.dark.emplace_back(key, std::vector<std::uint8_t>(value, value + length));
}

// Call this once, after the last packet: the XML, LUT and dark data are moved out of the state,
// and a second call would append the other sets again. The cycle check must come before resolve,
// because a cycle of shared_ptr owners would not be freed.
std::shared_ptr<Preface> HeaderMetadataBuilder::finish() {
  State& s = *state_;
  if (!s.preface) throw util::assertion_failure("has Preface");

  // Cycle and depth check over the strong references, without recursion.
  enum : std::uint8_t { kWhite = 0, kGrey = 1, kBlack = 2 };
  // operator[] adds a missing UID with value 0, which is why kWhite, not yet visited, must be 0.
  // Grey means on the current path, and black means fully explored.
  std::map<InstanceUID, std::uint8_t> colour;
  struct Frame {
    InstanceUID uid;
    std::vector<InstanceUID> refs;
    std::size_t next = 0;
  };
  // Each UID gets its turn as a root, since sets that the Preface does not reach are resolved too
  // and could form a cycle among themselves.
  for (const auto& [rootUID, rootSet] : s.byUID) {
    if (colour[rootUID] != kWhite) continue;
    std::vector<Frame> stack;
    stack.push_back(Frame{rootUID, {}, 0});
    rootSet->strongReferences(stack.back().refs);
    colour[rootUID] = kGrey;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.refs.size()) {
        colour[top.uid] = kBlack;
        stack.pop_back();
        continue;
      }
      // The UID is copied and next is advanced now, because the push_back at the end may move the
      // frames and leave top dangling.
      const InstanceUID child = top.refs[top.next++];
      auto target = s.byUID.find(child);
      // A dangling reference is no error here, and resolve passes over it as well.
      if (target == s.byUID.end()) continue;
      const std::uint8_t c = colour[child];
      // Grey means that the child is an ancestor on this very path. With A naming B and B naming
      // A, A is still grey when B is expanded, so this throws, and a set naming itself is caught
      // too. In an acyclic tree, a set shared by two parents is black by the second visit and
      // passes.
      if (c == kGrey) throw util::assertion_failure("acyclic strong references");
      if (c == kBlack) continue;
      if (stack.size() >= kMaxReferenceDepth) throw util::assertion_failure("shallow strong references");
      colour[child] = kGrey;
      Frame f{child, {}, 0};
      target->second->strongReferences(f.refs);
      stack.push_back(std::move(f));
    }
  }

  // This runs over sets and not byUID, so sets without a UID get their pointers too.
  for (const auto& set : s.sets) set->resolve(s);

  auto preface = s.preface;
  preface->primer = s.primer;
  preface->nrtXML = std::move(s.nrtXML);
  preface->lutDataStreams = std::move(s.luts);
  preface->darkPackets = std::move(s.dark);
  // Holding the other sets here, referenced or not, lets them outlive the builder. The Preface is
  // left out because it would otherwise own itself.
  for (const auto& set : s.sets)
    if (set != preface) preface->otherSets.push_back(set);
  return preface;
}

}  // namespace grvn
