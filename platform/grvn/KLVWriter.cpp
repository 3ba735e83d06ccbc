/*
 * Serialises single values and whole structures into big-endian key, length, value form, appending
 * to byte vectors supplied by the caller. ByteWriter puts fields at the end of the vector it was
 * given, and LocalSetWriter uses it to gather tagged items until encode or appendTo wraps them in
 * a key and a length. The pack encoders build the value first and the header second, because the
 * length has to be known before the value is copied behind it. The fill functions work out and
 * write the padding that brings the next item to a grid boundary.
 */
#include "grvn/KLVWriter.h"

#include "grvn/ValueTypes.h"

#include <platform/os/Text.h>

namespace grvn {

// --- ByteWriter -------------------------------------------------------------------

ByteWriter& ByteWriter::u8(std::uint8_t v) {
  out_.push_back(v);
  return *this;
}

// The high byte goes first, so 0x1234 is written as 12 34.
ByteWriter& ByteWriter::u16(std::uint16_t v) {
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
  out_.push_back(static_cast<std::uint8_t>(v));
  return *this;
}

ByteWriter& ByteWriter::u32(std::uint32_t v) {
  // The shift counter has to be signed: it ends the loop by going from 0 to -8, which an unsigned
  // counter could not do.
  for (int s = 24; s >= 0; s -= 8) out_.push_back(static_cast<std::uint8_t>(v >> s));
  return *this;
}

ByteWriter& ByteWriter::u64(std::uint64_t v) {
  for (int s = 56; s >= 0; s -= 8) out_.push_back(static_cast<std::uint8_t>(v >> s));
  return *this;
}

ByteWriter& ByteWriter::key(const KLVKey& k) { return raw(k.data(), 16); }

ByteWriter& ByteWriter::uid(const std::array<std::uint8_t, 16>& u) { return raw(u.data(), 16); }

ByteWriter& ByteWriter::rational(const MXFRational& r) { return i32(r.numerator).i32(r.denominator); }

ByteWriter& ByteWriter::timestamp(const MXFTimestamp& t) {
  return u16(t.year).u8(t.month).u8(t.day).u8(t.hour).u8(t.minute).u8(t.second).u8(t.quarterMilliseconds);
}

// The size follows from kind alone: 64 bytes for kind 1, otherwise 32. Missing bytes are written
// as zero and surplus ones are dropped, so the field always has its full size.
ByteWriter& ByteWriter::umid(const UMID& u) {
  const std::size_t size = u.kind == 1 ? 64 : 32;
  for (std::size_t i = 0; i < size; ++i) u8(i < u.bytes.size() ? u.bytes[i] : 0);
  return *this;
}

// Writes the code units with neither a count nor a terminator of its own. Inside a local set the
// item length tells a reader where the text ends.
ByteWriter& ByteWriter::utf16(std::wstring_view text) {
  for (char16_t c : platform::os::WideToUtf16(text)) u16(static_cast<std::uint16_t>(c));
  return *this;
}

// The data must not lie inside the vector being written, since a vector cannot insert a range of
// its own elements.
ByteWriter& ByteWriter::raw(const std::uint8_t* data, std::size_t size) {
  out_.insert(out_.end(), data, data + size);
  return *this;
}

// Callers must follow this with exactly count elements of elementSize bytes each; nothing here
// checks that they do.
ByteWriter& ByteWriter::batchHeader(std::uint32_t count, std::uint32_t elementSize) {
  return u32(count).u32(elementSize);
}

// --- KLV ----------------------------------------------------------------------------

void appendKLVHeader(std::vector<std::uint8_t>& out, const KLVKey& key, std::uint64_t length) {
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wstringop-overflow on a vector insert it inlines after the growth.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
  out.insert(out.end(), key.bytes.begin(), key.bytes.end());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // The width of the length field comes from berWriterSize, and encodeRandomIndexPack calls the
  // same function to predict the total size. Both must keep using the same rule.
  appendBER(out, length, berWriterSize(length));
}

void appendKLV(std::vector<std::uint8_t>& out, const KLVKey& key, const std::uint8_t* value, std::size_t length) {
  appendKLVHeader(out, key, length);
  out.insert(out.end(), value, value + length);
}

// --- LocalSetWriter --------------------------------------------------------------

LocalSetWriter& LocalSetWriter::add(std::uint16_t tag, const std::uint8_t* value, std::size_t length) {
  // The item length is a 16-bit field. Checking before anything is written leaves the set
  // unchanged when this throws.
  if (length > 0xFFFF) throw util::assertion_failure("local item fits");
  ByteWriter w(items_);
  w.u16(tag).u16(static_cast<std::uint16_t>(length)).raw(value, length);
  return *this;
}

namespace {
// Encodes the value into a scratch vector first, because the item length precedes the value and is
// known only once fill has run. Going through add also applies its size limit to each typed value.
template <class F>
LocalSetWriter& addWith(LocalSetWriter& set, std::uint16_t tag, F fill) {
  std::vector<std::uint8_t> v;
  ByteWriter w(v);
  fill(w);
  return set.add(tag, v);
}
}  // namespace

LocalSetWriter& LocalSetWriter::addU8(std::uint16_t tag, std::uint8_t v) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.u8(v); });
}
LocalSetWriter& LocalSetWriter::addU16(std::uint16_t tag, std::uint16_t v) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.u16(v); });
}
LocalSetWriter& LocalSetWriter::addU32(std::uint16_t tag, std::uint32_t v) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.u32(v); });
}
LocalSetWriter& LocalSetWriter::addU64(std::uint16_t tag, std::uint64_t v) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.u64(v); });
}
LocalSetWriter& LocalSetWriter::addKey(std::uint16_t tag, const KLVKey& k) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.key(k); });
}
LocalSetWriter& LocalSetWriter::addUID(std::uint16_t tag, const std::array<std::uint8_t, 16>& u) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.uid(u); });
}
LocalSetWriter& LocalSetWriter::addRational(std::uint16_t tag, const MXFRational& r) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.rational(r); });
}
LocalSetWriter& LocalSetWriter::addTimestamp(std::uint16_t tag, const MXFTimestamp& t) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.timestamp(t); });
}
LocalSetWriter& LocalSetWriter::addUMID(std::uint16_t tag, const UMID& u) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.umid(u); });
}
LocalSetWriter& LocalSetWriter::addUTF16(std::uint16_t tag, std::wstring_view text) {
  return addWith(*this, tag, [&](ByteWriter& w) { w.utf16(text); });
}
LocalSetWriter& LocalSetWriter::addUIDBatch(std::uint16_t tag, const std::vector<std::array<std::uint8_t, 16>>& uids) {
  return addWith(*this, tag, [&](ByteWriter& w) {
    // An empty list still yields an 8-byte header with count 0. With 16-byte elements a batch can
    // hold 4095 of them (8 + 4095 * 16 = 65528) before add throws.
    w.batchHeader(static_cast<std::uint32_t>(uids.size()), 16);
    for (const auto& u : uids) w.uid(u);
  });
}
LocalSetWriter& LocalSetWriter::addKeyBatch(std::uint16_t tag, const std::vector<KLVKey>& keys) {
  return addWith(*this, tag, [&](ByteWriter& w) {
    w.batchHeader(static_cast<std::uint32_t>(keys.size()), 16);
    for (const auto& k : keys) w.key(k);
  });
}

// The collected items are left as they are, so one writer can be encoded more than once, even
// under different keys.
std::vector<std::uint8_t> LocalSetWriter::encode(const KLVKey& setKey) const {
  std::vector<std::uint8_t> out;
  appendTo(out, setKey);
  return out;
}

void LocalSetWriter::appendTo(std::vector<std::uint8_t>& out, const KLVKey& setKey) const {
  appendKLV(out, setKey, items_);
}

// --- Structure packs -----------------------------------------------------------

std::vector<std::uint8_t> encodePartitionPack(const KLVKey& partitionKey, const MXFPartitionPack& pack) {
  std::vector<std::uint8_t> value;
  ByteWriter w(value);
  w.u16(pack.majorVersion).u16(pack.minorVersion).u32(pack.kagSize);
  w.u64(pack.thisPartition).u64(pack.previousPartition).u64(pack.footerPartition);
  w.u64(pack.headerByteCount).u64(pack.indexByteCount).u32(pack.indexSID);
  w.u64(pack.bodyOffset).u32(pack.bodySID).key(pack.operationalPattern);
  w.batchHeader(static_cast<std::uint32_t>(pack.essenceContainers.size()), 16);
  for (const auto& ec : pack.essenceContainers) w.key(ec);
  std::vector<std::uint8_t> out;
  out.insert(out.end(), partitionKey.bytes.begin(), partitionKey.bytes.end());
  // The length always takes 4 bytes, so the pack size depends only on the number of containers.
  // The fixed fields and batch header make 88 bytes, so one container gives 16 + 4 + 88 + 16 =
  // 124.
  appendBER(out, value.size(), 4);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

std::vector<std::uint8_t> encodePrimerPack(const MXFPrimerPack& primer) {
  std::vector<std::uint8_t> value;
  ByteWriter w(value);
  // Each entry is a 2-byte tag and a 16-byte label, hence 18.
  w.batchHeader(static_cast<std::uint32_t>(primer.size()), 18);
  for (const auto& [tag, label] : primer.entries()) w.u16(tag).key(label);
  std::vector<std::uint8_t> out;
  appendKLV(out, kPrimerPackKey, value);
  return out;
}

std::vector<std::uint8_t> encodeIndexTableSegment(const MXFIndexTableSegment& s) {
  using namespace indextags;
  LocalSetWriter set;
  set.addUID(kInstanceUID, s.instanceUID);
  set.addRational(kIndexEditRate, s.indexEditRate);
  set.addI64(kIndexStartPosition, s.indexStartPosition);
  set.addI64(kIndexDuration, s.indexDuration);
  set.addU32(kEditUnitByteCount, s.editUnitByteCount);
  set.addU32(kIndexSID, s.indexSID);
  set.addU32(kBodySID, s.bodySID);
  set.addU8(kSliceCount, s.sliceCount);
  // Left out when zero, unlike the slice count, which is written in any case.
  if (s.posTableCount != 0) set.addU8(kPosTableCount, s.posTableCount);
  if (!s.deltaEntries.empty()) {
    std::vector<std::uint8_t> v;
    ByteWriter w(v);
    w.batchHeader(static_cast<std::uint32_t>(s.deltaEntries.size()), 6);
    for (const auto& d : s.deltaEntries) w.i8(d.posTableIndex).u8(d.slice).u32(d.elementDelta);
    set.add(kDeltaEntryArray, v);
  }
  // With no constant edit unit size the array is written even when it is empty, as a header with
  // count 0. With a constant size it appears only if there are entries.
  if (s.editUnitByteCount == 0 || !s.indexEntries.empty()) {
    std::vector<std::uint8_t> v;
    ByteWriter w(v);
    // The fixed part is 1 + 1 + 1 + 8 = 11 bytes, followed by 4 per slice and 8 per rational. Two
    // slices and one position table entry give 11 + 8 + 8 = 27. At 11 bytes, 5957 entries exactly
    // fill the 65535 bytes an item may hold, so longer tables must be split into segments by the
    // caller.
    const std::uint32_t size = 11u + 4u * s.sliceCount + 8u * s.posTableCount;
    w.batchHeader(static_cast<std::uint32_t>(s.indexEntries.size()), size);
    for (const auto& e : s.indexEntries) {
      w.i8(e.temporalOffset).i8(e.keyFrameOffset).u8(e.flags).u64(e.streamOffset);
      // Both loops run to the counts of the segment, not to those of the entry. Short entries are
      // padded and long ones cut, which keeps every element at the size given in the batch header.
      for (unsigned i = 0; i < s.sliceCount; ++i) w.u32(i < e.sliceOffsets.size() ? e.sliceOffsets[i] : 0);
      for (unsigned i = 0; i < s.posTableCount; ++i) w.rational(i < e.posTable.size() ? e.posTable[i] : MXFRational{});
    }
    set.add(kIndexEntryArray, v);
  }
  if (s.extStartOffset) set.addU64(kExtStartOffset, *s.extStartOffset);
  if (s.vbeByteCount) set.addU64(kVBEByteCount, *s.vbeByteCount);
  if (s.singleIndexLocation) set.addBool(kSingleIndexLocation, *s.singleIndexLocation);
  if (s.singleEssenceLocation) set.addBool(kSingleEssenceLocation, *s.singleEssenceLocation);
  if (s.forwardIndexDirection) set.addBool(kForwardIndexDirection, *s.forwardIndexDirection);
  for (const auto& item : s.otherItems) set.add(item.tag, item.value);
  return set.encode(kIndexTableSegmentKey);
}

std::vector<std::uint8_t> encodeRandomIndexPack(const std::vector<MXFRIPEntry>& entries) {
  std::vector<std::uint8_t> value;
  ByteWriter w(value);
  for (const auto& e : entries) w.u32(e.bodySID).u64(e.byteOffset);
  // The pack ends with its own total size, so the 4 bytes of that field are counted before they
  // are written. Two entries give a value of 2 * 12 + 4 = 28 bytes, and the total adds the 16-byte
  // key and the length field.
  const std::uint64_t valueLength = value.size() + 4;
  const std::uint64_t total = 16 + berWriterSize(valueLength) + valueLength;
  if (total > 0xFFFFFFFFu) throw util::assertion_failure("random index pack fits");
  w.u32(static_cast<std::uint32_t>(total));
  std::vector<std::uint8_t> out;
  appendKLV(out, kRandomIndexPackKey, value);
  return out;
}

// --- Fill ----------------------------------------------------------------------------

std::uint64_t kagFillSize(std::uint64_t position, std::uint32_t kag) {
  // A grid of 0 or 1 means no alignment; returning here also avoids a division by zero below.
  if (kag <= 1) return 0;
  const std::uint64_t rem = position % kag;
  if (rem == 0) return 0;
  // A fill item needs at least 17 bytes, a key and a 1-byte length, so a smaller gap is extended
  // by whole grid steps. At position 500 with a grid of 512 the gap of 12 becomes 524, which ends
  // at 1024.
  std::uint64_t gap = kag - rem;
  while (gap < 17) gap += kag;
  return gap;
}

void appendFill(std::vector<std::uint8_t>& out, std::uint64_t totalSize) {
  if (totalSize == 0) return;
  // Sizes from kagFillSize are either 0 or at least 17, so they pass both checks.
  if (totalSize < 17) throw util::assertion_failure("fill fits");
  out.insert(out.end(), kFillKey.bytes.begin(), kFillKey.bytes.end());
  std::size_t berSize;
  // The length field is sized so that key, length and zeros add up to exactly totalSize. From 17
  // to 19 bytes it takes all that follows the key, 1 to 3 bytes, and the value is empty. From 20
  // it takes 4 bytes, and 8 once the value no longer fits in three length bytes.
  if (totalSize >= 16 + 4 && totalSize - 20 <= 0xFFFFFF)
    berSize = 4;
  else if (totalSize < 20)
    berSize = static_cast<std::size_t>(totalSize - 16);  // value length 0
  else
    berSize = 8;
  appendBER(out, totalSize - 16 - berSize, berSize);
  out.insert(out.end(), totalSize - 16 - berSize, 0);
}

}  // namespace grvn
