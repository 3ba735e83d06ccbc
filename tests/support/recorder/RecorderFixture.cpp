/*
 * Builds the bytes of a recorder's MXF clip in memory and writes them to disk, whole or split in
 * two as an interrupted recording leaves them. The Recording constructor encodes the header once
 * and notes where its sets lie; the edit units are then computed on demand from their number, so
 * equal options give equal bytes. Items are expected at fixed positions, and the builder throws
 * std::logic_error as soon as one has moved. For large recordings the sparse writer takes the same
 * header and unit heads but leaves the payloads as holes.
 */
#include "RecorderFixture.h"

#include "grvn/Driver.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/KLV.h"
#include "grvn/KLVWriter.h"
#include "grvn/WriterLayout.h"

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace recorder {

namespace {

using grvn::ByteWriter;
using grvn::LocalSetWriter;
using grvn::makeKey;
using UID = std::array<std::uint8_t, 16>;

constexpr KLVKey kHeaderPartitionClosedComplete =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00);
// The maker's picture element (item type 0x15) and a container label of
// its registry.
constexpr KLVKey kEssenceElementKey =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x06, 0x0E, 0x06, 0x7F, 0x03, 0x15, 0x01, 0x7F, 0x00);
constexpr KLVKey kContainerLabel =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x0D, 0x03, 0x01, 0x02, 0x7F, 0x01);
// Byte 14, counted from 0, is the one that varies. The constructor passes 1 to 3 or 0x11.
constexpr KLVKey pictureCodingLabel(std::uint8_t n) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x02, 0x04, n, 0x01);
}
// The recorder's descriptive metadata schemes (its acquisition metadata).
constexpr KLVKey dmScheme(std::uint8_t n) {
  // Here n is byte 13, counted from 0. The Preface lists the schemes 1, 2 and 3.
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x0D, 0x02, 0x01, n, 0x00, 0x00);
}
constexpr KLVKey kPictureDataDefinition =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00);
constexpr KLVKey kTimecodeDataDefinition =
    makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00);

// Local tags and their labels (SMPTE ST 377-1 static tags).
struct TagLabel {
  std::uint16_t tag;
  std::array<std::uint8_t, 8> tail;  // bytes 8 to 15; bytes 0 to 7 are 06 0E 2B 34 01 01 01 vv
  std::uint8_t version;
};
// A tag used by any set below needs a row here, since the primer is what ties the two-byte tag to
// its full label. The row for 0x3B05 stands for 06 0E 2B 34 01 01 01 02 03 01 02 01 05 00 00 00.
constexpr TagLabel kTags[] = {
    {0x3C0A, {0x01, 0x01, 0x15, 0x02, 0, 0, 0, 0}, 1},    {0x0102, {0x05, 0x20, 0x07, 0x01, 0x08, 0, 0, 0}, 2},
    {0x3B02, {0x07, 0x02, 0x01, 0x10, 0x02, 0x04, 0, 0}, 2}, {0x3B05, {0x03, 0x01, 0x02, 0x01, 0x05, 0, 0, 0}, 2},
    {0x3B07, {0x03, 0x01, 0x02, 0x01, 0x04, 0, 0, 0}, 2}, {0x3B06, {0x06, 0x01, 0x01, 0x04, 0x06, 0x04, 0, 0}, 2},
    {0x3B03, {0x06, 0x01, 0x01, 0x04, 0x02, 0x01, 0, 0}, 2}, {0x3B09, {0x01, 0x02, 0x02, 0x03, 0, 0, 0, 0}, 5},
    {0x3B0A, {0x01, 0x02, 0x02, 0x10, 0x02, 0x01, 0, 0}, 5}, {0x3B0B, {0x01, 0x02, 0x02, 0x10, 0x02, 0x02, 0, 0}, 5},
    {0x3B08, {0x06, 0x01, 0x01, 0x04, 0x01, 0x08, 0, 0}, 4}, {0x3C09, {0x05, 0x20, 0x07, 0x01, 0x01, 0, 0, 0}, 2},
    {0x3C01, {0x05, 0x20, 0x07, 0x01, 0x02, 0x01, 0, 0}, 2}, {0x3C02, {0x05, 0x20, 0x07, 0x01, 0x03, 0x01, 0, 0}, 2},
    {0x3C03, {0x05, 0x20, 0x07, 0x01, 0x04, 0, 0, 0}, 2}, {0x3C04, {0x05, 0x20, 0x07, 0x01, 0x05, 0x01, 0, 0}, 2},
    {0x3C05, {0x05, 0x20, 0x07, 0x01, 0x07, 0, 0, 0}, 2}, {0x3C06, {0x07, 0x02, 0x01, 0x10, 0x02, 0x03, 0, 0}, 2},
    {0x3C07, {0x05, 0x20, 0x07, 0x01, 0x0A, 0, 0, 0}, 2}, {0x3C08, {0x05, 0x20, 0x07, 0x01, 0x06, 0x01, 0, 0}, 2},
    {0x1901, {0x06, 0x01, 0x01, 0x04, 0x05, 0x01, 0, 0}, 2}, {0x1902, {0x06, 0x01, 0x01, 0x04, 0x05, 0x02, 0, 0}, 2},
    {0x2701, {0x06, 0x01, 0x01, 0x06, 0x01, 0, 0, 0}, 2},    {0x3F06, {0x01, 0x03, 0x04, 0x05, 0, 0, 0, 0}, 4},
    {0x3F07, {0x01, 0x03, 0x04, 0x04, 0, 0, 0, 0}, 4},       {0x4401, {0x01, 0x01, 0x15, 0x10, 0, 0, 0, 0}, 1},
    {0x4402, {0x01, 0x03, 0x03, 0x02, 0x01, 0, 0, 0}, 1},    {0x4403, {0x06, 0x01, 0x01, 0x04, 0x06, 0x05, 0, 0}, 2},
    {0x4404, {0x07, 0x02, 0x01, 0x10, 0x02, 0x05, 0, 0}, 2}, {0x4405, {0x07, 0x02, 0x01, 0x10, 0x01, 0x03, 0, 0}, 2},
    {0x4701, {0x06, 0x01, 0x01, 0x04, 0x02, 0x03, 0, 0}, 2}, {0x4801, {0x01, 0x07, 0x01, 0x01, 0, 0, 0, 0}, 2},
    {0x4804, {0x01, 0x04, 0x01, 0x03, 0, 0, 0, 0}, 2},       {0x4803, {0x06, 0x01, 0x01, 0x04, 0x02, 0x04, 0, 0}, 2},
    {0x4B01, {0x05, 0x30, 0x04, 0x05, 0, 0, 0, 0}, 2},       {0x4B02, {0x07, 0x02, 0x01, 0x03, 0x01, 0x03, 0, 0}, 2},
    {0x0201, {0x04, 0x07, 0x01, 0, 0, 0, 0, 0}, 2},          {0x0202, {0x07, 0x02, 0x02, 0x01, 0x01, 0x03, 0, 0}, 2},
    {0x1001, {0x06, 0x01, 0x01, 0x04, 0x06, 0x09, 0, 0}, 2}, {0x1201, {0x07, 0x02, 0x01, 0x03, 0x01, 0x04, 0, 0}, 2},
    {0x1101, {0x06, 0x01, 0x01, 0x03, 0x01, 0, 0, 0}, 2},    {0x1102, {0x06, 0x01, 0x01, 0x03, 0x02, 0, 0, 0}, 2},
    {0x1501, {0x07, 0x02, 0x01, 0x03, 0x01, 0x05, 0, 0}, 2}, {0x1502, {0x04, 0x04, 0x01, 0x01, 0x02, 0x06, 0, 0}, 2},
    {0x1503, {0x04, 0x04, 0x01, 0x01, 0x05, 0, 0, 0}, 1},    {0x3006, {0x06, 0x01, 0x01, 0x03, 0x05, 0, 0, 0}, 5},
    {0x3001, {0x04, 0x06, 0x01, 0x01, 0, 0, 0, 0}, 1},       {0x3002, {0x04, 0x06, 0x01, 0x02, 0, 0, 0, 0}, 1},       {0x3004, {0x06, 0x01, 0x01, 0x04, 0x01, 0x02, 0, 0}, 2},
    {0x320C, {0x04, 0x01, 0x03, 0x01, 0x04, 0, 0, 0}, 1},    {0x3216, {0x04, 0x01, 0x03, 0x02, 0x08, 0, 0, 0}, 5},
    {0x3206, {0x04, 0x01, 0x05, 0x01, 0x09, 0, 0, 0}, 1},    {0x3207, {0x04, 0x01, 0x05, 0x01, 0x0A, 0, 0, 0}, 1},
    {0x3202, {0x04, 0x01, 0x05, 0x02, 0x01, 0, 0, 0}, 1},    {0x3203, {0x04, 0x01, 0x05, 0x02, 0x02, 0, 0, 0}, 1},
    {0x3204, {0x04, 0x01, 0x05, 0x01, 0x07, 0, 0, 0}, 1},    {0x3205, {0x04, 0x01, 0x05, 0x01, 0x08, 0, 0, 0}, 1},
    {0x3208, {0x04, 0x01, 0x05, 0x01, 0x0B, 0, 0, 0}, 1},    {0x3209, {0x04, 0x01, 0x05, 0x01, 0x0C, 0, 0, 0}, 1},
    {0x3201, {0x04, 0x01, 0x06, 0x01, 0, 0, 0, 0}, 2},       {0x320E, {0x04, 0x01, 0x01, 0x01, 0x01, 0, 0, 0}, 1},
    {0x320D, {0x04, 0x01, 0x03, 0x02, 0x05, 0, 0, 0}, 2},    {0x3F0B, {0x05, 0x30, 0x04, 0x06, 0, 0, 0, 0}, 5},
    {0x3F0C, {0x07, 0x02, 0x01, 0x03, 0x01, 0x0A, 0, 0}, 5}, {0x3F0D, {0x07, 0x02, 0x02, 0x01, 0x01, 0x02, 0, 0}, 5},
    {0x3F05, {0x04, 0x06, 0x02, 0x01, 0, 0, 0, 0}, 4},       {0x3F08, {0x04, 0x04, 0x04, 0x01, 0x01, 0, 0, 0}, 4},
    {0x3F09, {0x04, 0x04, 0x04, 0x01, 0x06, 0, 0, 0}, 5},
};

MXFPrimerPack makePrimer() {
  MXFPrimerPack primer;
  for (const TagLabel& t : kTags) {
    KLVKey label;
    const std::uint8_t head[8] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, t.version};
    // Fills both halves of the label in one pass: the common head with the row's version as byte
    // 7, and the row's tail from byte 8 on.
    for (int i = 0; i < 8; ++i) {
      label[i] = head[i];
      label[8 + i] = t.tail[i];
    }
    primer.add(t.tag, label);
  }
  return primer;
}

// Fixed leading bytes with n in the last four, high byte first, so different numbers give
// different ids and the same number gives the same id in every run.
UID makeUID(std::uint32_t n) {
  UID u{0x5C, 0x1E, 0x90, 0x27, 0x3A, 0x64, 0x4B, 0x11, 0x8D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  u[12] = static_cast<std::uint8_t>(n >> 24);
  u[13] = static_cast<std::uint8_t>(n >> 16);
  u[14] = static_cast<std::uint8_t>(n >> 8);
  u[15] = static_cast<std::uint8_t>(n);
  return u;
}

// A fixed 16-byte label followed by 16 bytes computed from the seed, 32 in all. Seed 1 continues
// with 20, 49, 78 and seed 2 with 37, 66, 95, so the two packages cannot share an id.
UMID makeUMID(std::uint8_t materialSeed) {
  UMID u;
  u.kind = 0;
  u.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x20, 0x13, 0x00, 0x00, 0x00};
  for (std::uint8_t i = 0; i < 16; ++i) u.bytes.push_back(static_cast<std::uint8_t>(materialSeed * 17 + i * 29 + 3));
  return u;
}

// One fixed time for every date in the header metadata keeps the header bytes the same from run to
// run.
constexpr MXFTimestamp kRecorded{2023, 5, 17, 10, 20, 30, 0};

// A UTF-16 text of exactly chars characters.
std::wstring textOf(std::size_t chars, const std::wstring& base) {
  // Repeats the base and cuts it to length: 5 characters of "ab" give "ababa". The base must not
  // be empty, or the loop would not end.
  std::wstring s;
  while (s.size() < chars) s += base;
  s.resize(chars);
  return s;
}

// Positions count from the first byte of the set's key. For 206 the tag must stand in bytes 202
// and 203, with the item's length in 204 and 205. A change in the order or size of earlier items
// therefore fails here and not in some later test.
void expectAt(const Bytes& set, std::size_t position, std::uint16_t tag, const char* what) {
  // The item's tag sits four bytes in front of its value.
  if (position < 4 || position > set.size() ||
      ((std::uint16_t(set[position - 4]) << 8) | set[position - 3]) != tag) {
    throw std::logic_error(std::string("recorder fixture: item not at its position: ") + what);
  }
}

// The rate code goes into the upper bits and the 1001 denominator into bit 0. 24000/1001 rounds to
// 24, code 1, and gives 3; 25/1 gives 4. A rate outside the table keeps code 0, and a rational
// that is not positive returns 0 before the division.
std::uint8_t contentPackageRate(const MXFRational& r) {
  if (r.denominator <= 0 || r.numerator <= 0) return 0;
  const bool ntsc = r.denominator == 1001;
  const long fps = std::lround(static_cast<double>(r.numerator) / r.denominator);
  std::uint8_t code = 0;
  switch (fps) {
    case 24: code = 1; break;
    case 25: code = 2; break;
    case 30: code = 3; break;
    case 48: code = 4; break;
    case 50: code = 5; break;
    case 60: code = 6; break;
    default: break;
  }
  return static_cast<std::uint8_t>(code << 1 | (ntsc ? 1 : 0));
}

}  // namespace

// Values run from 1 to 251 and are never 0, so payload can be told from zero fill. Unit 0 starts
// with 1 and unit 1 with 8; within a unit the pattern repeats after 251 bytes.
std::uint8_t Recording::essenceByte(std::uint64_t n, std::size_t i) {
  return static_cast<std::uint8_t>((n * 7 + i * 13) % 251 + 1);
}

std::uint32_t editUnitSizeFor(std::size_t payloadBytes) {
  const std::size_t need = essenceValueOffset(payloadBytes) + payloadBytes;
  std::size_t size = (need + 511) / 512 * 512;
  // A gap behind the payload must hold a KLV fill item, which needs 17 bytes: a 16-byte key and at
  // least one length byte. For a need of 1020 the size 1024 would leave 4, so it becomes 1536; a
  // need of 1024 leaves no gap and stays.
  if (size - need > 0 && size - need < 17) size += 512;
  return static_cast<std::uint32_t>(size);
}

// Works in three steps: encode the metadata sets into one buffer, work out the sizes of the parts
// around them, then join everything and turn the noted set positions into header positions.
Recording::Recording(const Options& o) : options_(o) {
  if (o.editUnitSize < 2048 || o.editUnitSize % 512 != 0) throw std::invalid_argument("edit unit size");

  const UMID material = makeUMID(1);
  const UMID source = makeUMID(2);
  // The edit units carry the material package's UMID; unitHead takes it from here.
  std::copy(material.bytes.begin(), material.bytes.end(), umid_.begin());

  // Ids are handed out in sequence. The nine below take 1 to 9 and the tracks follow from 10, so
  // adding one here changes the id bytes of all that come after it.
  std::uint32_t next = 1;
  const UID preface = makeUID(next++), identification = makeUID(next++), storage = makeUID(next++),
            ecd = makeUID(next++), generation = makeUID(next++), materialUID = makeUID(next++),
            sourceUID = makeUID(next++), descriptor = makeUID(next++), indexUID = makeUID(next++);
  // The ids of the three sets that make up one track. They are fixed before any set is written,
  // because a set refers to others that come later in the buffer.
  struct Track {
    UID track, sequence, component;
    std::uint32_t id;
    bool timecode;
  };
  auto makeTrack = [&](std::uint32_t id, bool timecode) {
    Track t{makeUID(next), makeUID(next + 1), makeUID(next + 2), id, timecode};
    next += 3;
    return t;
  };
  std::vector<Track> materialTracks, sourceTracks;
  if (o.timelineTracks) {
    // Track 1 is the timecode and track 2 the picture in both packages; the source clip below
    // relies on that 2. Without timelineTracks both lists stay empty and the packages have no
    // tracks.
    materialTracks = {makeTrack(1, true), makeTrack(2, false)};
    sourceTracks = {makeTrack(1, true), makeTrack(2, false)};
  }
  const std::uint32_t pictureTrackNumber = 0x15017F00;  // the last 4 bytes of the element key
  // Rounds to whole frames, so 24000/1001 counts as 24. A denominator of zero or less gives 0
  // instead of a division.
  const std::uint16_t timecodeBase =
      static_cast<std::uint16_t>(std::lround(o.editRate.denominator > 0 ? double(o.editRate.numerator) / o.editRate.denominator : 0.0));

  Bytes sets;
  // Returns where the set starts within `sets`. Primer and partition pack come in front of it
  // later, which is why the end of the constructor shifts these values.
  auto emit = [&](const LocalSetWriter& w, const KLVKey& key) {
    const std::size_t at = sets.size();
    w.appendTo(sets, key);
    return at;
  };

  // Preface: LastModifiedDate at 206.
  {
    LocalSetWriter w;
    // Order and sizes make the position: 20 bytes of key and length, then items of 20, 6, 28, 20,
    // 20, 28 and 60 bytes end at 202, and four bytes of tag and length lead to 206. The three
    // scheme labels count in this; one fewer would move the date to 190.
    w.addUID(0x3C0A, preface).addU16(0x3B05, 259);
    w.addUIDBatch(0x3B06, {identification}).addUID(0x3B03, storage).addKey(0x3B09, grvn::kOP1aLabel);
    w.addKeyBatch(0x3B0A, {kContainerLabel}).addKeyBatch(0x3B0B, {dmScheme(1), dmScheme(2), dmScheme(3)});
    w.addTimestamp(0x3B02, kRecorded).addU32(0x3B07, 1).add(0x3B08, material.bytes);
    const Bytes set = w.encode(grvn::kPrefaceKey);
    expectAt(set, 206, 0x3B02, "Preface LastModifiedDate");
    layout_.preface = emit(w, grvn::kPrefaceKey);
  }
  // Identification: ProductVersion at 88, ModificationDate at 182.
  {
    const auto& v = o.productVersion;
    const std::wstring versionString = std::to_wstring(v[0]) + L"." + std::to_wstring(v[1]) + L"." +
                                       std::to_wstring(v[2]) + L"." + std::to_wstring(v[3]);
    if (versionString.size() > 24) throw std::invalid_argument("product version");
    Bytes version;
    ByteWriter vw(version);
    for (std::uint16_t part : v) vw.u16(part);
    LocalSetWriter w;
    w.addUID(0x3C0A, identification).addUID(0x3C09, generation).addUTF16(0x3C01, L"Tavrin Lab");
    w.add(0x3C03, version);
    w.addUTF16(0x3C02, textOf(26 - versionString.size(), L"Field Recorder FR-1 ")).addUTF16(0x3C04, versionString);
    // The number 0xFF01 lies far above the running ids, so this id cannot meet one of them.
    w.addUID(0x3C05, makeUID(0xFF01)).addTimestamp(0x3C06, kRecorded);
    w.add(0x3C07, version).addUTF16(0x3C08, L"FR-1");
    const Bytes set = w.encode(grvn::kIdentificationKey);
    expectAt(set, 88, 0x3C03, "Identification ProductVersion");
    expectAt(set, 182, 0x3C06, "Identification ModificationDate");
    layout_.identification = emit(w, grvn::kIdentificationKey);
  }
  // Content storage and essence container data.
  {
    std::vector<UID> packages;
    // The material package is listed only when it is written, so the storage does not refer to a
    // set that is not there.
    if (o.materialPackage) packages.push_back(materialUID);
    packages.push_back(sourceUID);
    LocalSetWriter w;
    w.addUID(0x3C0A, storage).addUIDBatch(0x1901, packages).addUIDBatch(0x1902, {ecd});
    emit(w, grvn::kContentStorageKey);
    LocalSetWriter e;
    // The values 1 and 2 are the index and body stream ids. They must agree with those in the
    // index segment and the partition pack below.
    e.addUID(0x3C0A, ecd).addUMID(0x2701, source).addU32(0x3F06, 1).addU32(0x3F07, 2);
    emit(e, grvn::kEssenceContainerDataKey);
  }

  auto trackRefs = [](const std::vector<Track>& tracks) {
    std::vector<UID> refs;
    for (const Track& t : tracks) refs.push_back(t.track);
    return refs;
  };
  // A package: PackageUID at 44, the two time stamps behind a name whose
  // length puts them at 200 (material) or 220 (source) + 4.
  auto package = [&](const UID& instance, const UMID& uid, const std::vector<Track>& tracks, bool isSource) {
    // Four bytes of tag and length and eight of batch header, then 16 per reference.
    const std::size_t tracksBytes = 12 + 16 * tracks.size();
    const std::size_t before = isSource ? 220 : 200;
    // The name takes up what is left. The 76 are key and length (20), instance id (20) and the
    // UMID item (36); a source package also has 20 for the descriptor reference, and the last 4
    // are the name's own tag and length. With two tracks both kinds get 76 bytes, or 38
    // characters; a material package without tracks gets 108.
    const std::size_t nameBytes = before - 76 - tracksBytes - (isSource ? 20 : 0) - 4;
    LocalSetWriter w;
    w.addUID(0x3C0A, instance).addUMID(0x4401, uid).addUIDBatch(0x4403, trackRefs(tracks));
    if (isSource) w.addUID(0x4701, descriptor);
    w.addUTF16(0x4402, textOf(nameBytes / 2, isSource ? L"A001C002_FILE " : L"A001C002_CLIP "));
    w.addTimestamp(0x4405, kRecorded).addTimestamp(0x4404, kRecorded);
    const KLVKey key = isSource ? grvn::kSourcePackageKey : grvn::kMaterialPackageKey;
    const Bytes set = w.encode(key);
    expectAt(set, 44, 0x4401, "PackageUID");
    expectAt(set, before + 4, 0x4405, "PackageCreationDate");
    expectAt(set, before + 16, 0x4404, "PackageModifiedDate");
    return emit(w, key);
  };
  // Writes Track, Sequence and component for each track, in that order. Material tracks pass the
  // source package's UMID as clipSource; source tracks pass null, which ends the chain of
  // references.
  auto tracksOf = [&](const std::vector<Track>& tracks, const UMID* clipSource) {
    for (const Track& t : tracks) {
      LocalSetWriter tw;
      // The track number ties the picture track to the essence element by the end of its key; a
      // timecode track has no element and gets 0.
      tw.addUID(0x3C0A, t.track).addU32(0x4801, t.id).addU32(0x4804, t.timecode ? 0 : pictureTrackNumber);
      tw.addRational(0x4B01, o.editRate).addI64(0x4B02, 0).addUID(0x4803, t.sequence);
      expectAt(tw.encode(grvn::kTrackKey), 60, 0x4B01, "Track EditRate");
      layout_.tracks.push_back(emit(tw, grvn::kTrackKey));

      const KLVKey& definition = t.timecode ? kTimecodeDataDefinition : kPictureDataDefinition;
      LocalSetWriter sw;
      sw.addUID(0x3C0A, t.sequence).addKey(0x0201, definition).addUIDBatch(0x1001, {t.component}).addI64(0x0202, 0);
      const Bytes sequence = sw.encode(grvn::kSequenceKey);
      // The lengths are checked as well as the positions: 20 for key and length, items of 20, 20
      // and 28, and 12 for the duration make 100, so the duration is the last item of the set.
      if (sequence.size() != 100) throw std::logic_error("recorder fixture: Sequence length");
      expectAt(sequence, 92, 0x0202, "Sequence Duration");
      layout_.sequences.push_back(emit(sw, grvn::kSequenceKey));

      LocalSetWriter cw;
      if (t.timecode) {
        // The timecode starts at one hour: 3600 seconds times the base, which is 90000 frames at
        // 25.
        cw.addUID(0x3C0A, t.component).addKey(0x0201, definition).addI64(0x1501, 3600LL * timecodeBase);
        cw.addU16(0x1502, timecodeBase).addBool(0x1503, false).addI64(0x0202, 0);
        const Bytes component = cw.encode(grvn::kTimecodeComponentKey);
        if (component.size() != 95) throw std::logic_error("recorder fixture: Timecode Component length");
        expectAt(component, 87, 0x0202, "Timecode Component Duration");
        layout_.timecodeComponents.push_back(emit(cw, grvn::kTimecodeComponentKey));
      } else {
        // The end of the chain is an all-zero UMID with track id 0. A material clip names the
        // source package and its track 2, the picture.
        UMID none;
        none.bytes.assign(32, 0);
        cw.addUID(0x3C0A, t.component).addKey(0x0201, definition).addI64(0x1201, 0);
        cw.addUMID(0x1101, clipSource ? *clipSource : none).addU32(0x1102, clipSource ? 2 : 0).addI64(0x0202, 0);
        const Bytes component = cw.encode(grvn::kSourceClipKey);
        if (component.size() != 128) throw std::logic_error("recorder fixture: Source Clip length");
        expectAt(component, 120, 0x0202, "Source Clip Duration");
        layout_.sourceClips.push_back(emit(cw, grvn::kSourceClipKey));
      }
    }
  };

  // The material package comes first, so with both packages the lists in layout_ hold its entries
  // in front of the source package's.
  if (o.materialPackage) {
    layout_.materialPackage = package(materialUID, material, materialTracks, false);
    tracksOf(materialTracks, &source);
  }
  layout_.sourcePackage = package(sourceUID, source, sourceTracks, true);
  tracksOf(sourceTracks, nullptr);

  if (o.pictureDescriptor) {
    // A picture label outside 1 to 3 falls back to 0x11.
    const KLVKey coding =
        o.pictureLabel >= 1 && o.pictureLabel <= 3 ? pictureCodingLabel(static_cast<std::uint8_t>(o.pictureLabel))
                                                   : pictureCodingLabel(0x11);
    LocalSetWriter w;
    w.addUID(0x3C0A, descriptor).addU32(0x3006, 2).addRational(0x3001, o.editRate).addKey(0x3004, kContainerLabel);
    w.addU8(0x320C, 0).addI64(0x3002, 0);
    w.addRational(0x320E, MXFRational{static_cast<std::int32_t>(o.width), static_cast<std::int32_t>(o.height)});
    w.addU32(0x3202, o.height).addU32(0x3203, o.width).addU32(0x3204, o.height).addU32(0x3205, o.width);
    w.addU32(0x3208, o.height).addU32(0x3209, o.width).addKey(0x3201, coding);
    Bytes lineMap;
    ByteWriter(lineMap).batchHeader(2, 4).u32(0).u32(0);
    w.add(0x320D, lineMap);
    const Bytes set = w.encode(grvn::kGenericPictureDescriptorKey);
    expectAt(set, 113, 0x3202, "StoredHeight");
    expectAt(set, 121, 0x3203, "StoredWidth");
    expectAt(set, 161, 0x3201, "PictureEssenceCoding");
    layout_.descriptor = emit(w, grvn::kGenericPictureDescriptorKey);
  }

  // Index table segment of constant edit-unit size; the header partition
  // ends at the next 512-byte boundary behind it.
  MXFIndexTableSegment segment;
  segment.instanceUID = indexUID;
  segment.indexEditRate = o.editRate;
  segment.indexStartPosition = 0;
  // The durations in the sets and in this segment are all 0. The header is built once and does not
  // learn how many units stream() puts behind it.
  segment.indexDuration = 0;
  segment.editUnitByteCount = o.editUnitSize;
  segment.indexSID = 1;
  segment.bodySID = 2;
  // Two elements per unit: the system item at its start and the picture element at
  // kEssenceKeyOffset, the place to which unitHead fills up.
  segment.deltaEntries = {MXFDeltaEntry{0, 0, 0}, MXFDeltaEntry{0, 0, static_cast<std::uint32_t>(kEssenceKeyOffset)}};
  const Bytes index = grvn::encodeIndexTableSegment(segment);

  const Bytes primer = grvn::encodePrimerPack(makePrimer());
  MXFPartitionPack pack;
  pack.kagSize = 1;
  pack.indexSID = 1;
  pack.bodySID = 2;
  pack.operationalPattern = grvn::kOP1aLabel;
  pack.essenceContainers = {kContainerLabel};
  // Encoded once just for its size, since the byte counts it must hold depend on that size. The
  // second encoding below must come out equally long.
  const std::size_t packSize = grvn::encodePartitionPack(kHeaderPartitionClosedComplete, pack).size();
  const std::size_t metadataEnd = packSize + primer.size() + sets.size();
  layout_.indexOffset = metadataEnd + grvn::kagFillSize(metadataEnd, 512);
  const std::size_t valueLength = index.size() - 20;
  // Rounds up to the block boundary behind the index segment. With the index at 2560 and 200 bytes
  // long, the value length is 180 and 3252 rounds down to 3072, which leaves a tail of 312.
  layout_.headerLength = (layout_.indexOffset + 512 + valueLength) / 512 * 512;
  const std::size_t tail = layout_.headerLength - layout_.indexOffset - index.size();
  // Catches a segment that reaches past the boundary, such as 520 bytes at 2560 (end 3080,
  // boundary 3072), and a tail too short for a fill item. In the first case `tail` has wrapped
  // round, so the lengths are compared first.
  if (layout_.headerLength < layout_.indexOffset + index.size() || (tail > 0 && tail < 17)) {
    throw std::logic_error("recorder fixture: index segment does not fit its block");
  }
  // The header count runs from behind the pack to the index, fill included; the index count takes
  // in the tail fill.
  pack.headerByteCount = layout_.indexOffset - packSize;
  pack.indexByteCount = layout_.headerLength - layout_.indexOffset;

  header_ = grvn::encodePartitionPack(kHeaderPartitionClosedComplete, pack);
  header_.insert(header_.end(), primer.begin(), primer.end());
  // Where the sets begin, behind pack and primer: the amount by which every noted position has to
  // move.
  const std::size_t setsAt = header_.size();
  header_.insert(header_.end(), sets.begin(), sets.end());
  grvn::appendFill(header_, layout_.indexOffset - header_.size());
  header_.insert(header_.end(), index.begin(), index.end());
  grvn::appendFill(header_, tail);

  // Sets left out by the options are not shifted, as no position was noted for them.
  auto shift = [&](std::size_t& at) { at += setsAt; };
  shift(layout_.preface);
  shift(layout_.identification);
  if (o.materialPackage) shift(layout_.materialPackage);
  shift(layout_.sourcePackage);
  if (o.pictureDescriptor) shift(layout_.descriptor);
  for (auto* list : {&layout_.tracks, &layout_.sequences, &layout_.timecodeComponents, &layout_.sourceClips}) {
    for (std::size_t& at : *list) shift(at);
  }
}

// The length field in front of the payload grows with the payload, so the room depends on the
// answer. The offset of an empty payload is taken to hold up to 0xFFFFFF bytes; above that the
// offset is asked again for the larger size.
std::size_t Recording::fullPayload() const {
  const std::size_t small = options_.editUnitSize - essenceValueOffset(0);
  return small <= 0xFFFFFF ? small : options_.editUnitSize - essenceValueOffset(small);
}

Bytes Recording::editUnit(std::uint64_t n) const {
  Bytes payload(fullPayload());
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = essenceByte(n, i);
  return editUnit(n, payload);
}

// Everything in front of the payload: system metadata pack, package metadata set, fill, then the
// element's key and length. The payload size goes into the length field alone, so a caller can
// have the head without building the payload.
Bytes Recording::unitHead(std::uint64_t n, std::size_t payloadBytes) const {
  Bytes unit;
  // System metadata pack (SMPTE ST 385) as the kit's driver writes it:
  // bitmap, rate, type, channel handle, continuity count, essence container
  // label, creation and user time stamps.
  Bytes pack;
  std::array<std::uint8_t, 17> stamp{};
  stamp[0] = 0x81;
  // The continuity count is 16 bits wide and starts again at 0 with unit 65536. Both time stamps
  // are the same fixed bytes, so in the head this count is what differs from unit to unit.
  ByteWriter(pack)
      .u8(0x78)
      .u8(contentPackageRate(options_.editRate))
      .u8(0x00)
      .u16(0)
      .u16(static_cast<std::uint16_t>(n & 0xFFFF))
      .key(kContainerLabel)
      .raw(stamp.data(), stamp.size())
      .raw(stamp.data(), stamp.size());
  grvn::appendKLV(unit, grvn::kSystemMetadataPackKey, pack);
  // Package metadata: the package UMID.
  UMID umid;
  umid.bytes.assign(umid_.begin(), umid_.end());
  Bytes set;
  for (const auto& [tag, value] : createGRVNPackageMetadata(umid, {})) {
    // Items here have a one-byte tag and a two-byte length, unlike the two-byte tags of the header
    // sets.
    ByteWriter(set).u8(static_cast<std::uint8_t>(tag)).u16(static_cast<std::uint16_t>(value.size())).raw(value);
  }
  grvn::appendKLV(unit, grvn::kPackageMetadataSetKey, set);
  // Brings the element key to the same offset in every unit, as the index segment's delta entry
  // states.
  grvn::appendFill(unit, kEssenceKeyOffset - unit.size());
  if (payloadBytes > options_.editUnitSize - essenceValueOffset(payloadBytes)) {
    throw std::invalid_argument("payload fits");
  }
  grvn::appendKLVHeader(unit, kEssenceElementKey, payloadBytes);
  // Confirms the two places that readers of a unit count on: the start of the payload and the
  // position of the UMID.
  if (unit.size() != essenceValueOffset(payloadBytes) || unit[kUnitUmidOffset] != umid_[0]) {
    throw std::logic_error("recorder fixture: edit unit layout");
  }
  return unit;
}

Bytes Recording::editUnit(std::uint64_t n, const Bytes& payload) const {
  Bytes unit = unitHead(n, payload.size());
  unit.reserve(options_.editUnitSize);
  unit.insert(unit.end(), payload.begin(), payload.end());
  // The fill brings every unit to the one size given in the index, so a unit is found by
  // multiplication.
  grvn::appendFill(unit, options_.editUnitSize - unit.size());
  return unit;
}

// Unit n starts at the header's size plus n times the edit unit size. A count of 0 gives the
// header alone.
Bytes Recording::stream(std::uint64_t count) const {
  Bytes out = header_;
  out.reserve(header_.size() + count * options_.editUnitSize);
  for (std::uint64_t n = 0; n < count; ++n) {
    const Bytes unit = editUnit(n);
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers open and write: if the file could not be opened, the stream is already in a
  // failed state and the write does nothing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The clip gets the bytes before the cut, the reserve file the rest and then the zeros. A stream
// of 10000 bytes cut at 6000 with 100 zeros gives files of 6000 and 4100. A cut at the very end
// leaves only zeros in the reserve file.
void writeInterrupted(const Bytes& stream, std::size_t cut, std::size_t zeroFill, const std::filesystem::path& clip,
                      const std::filesystem::path& reserve) {
  if (cut > stream.size()) throw std::invalid_argument("cut inside the stream");
  writeFile(clip, Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
  Bytes rest(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end());
  rest.resize(rest.size() + zeroFill, 0);
  writeFile(reserve, rest);
}

namespace {

// Owns one file descriptor and writes at given positions. Ranges that are never written become
// holes that read as zeros, so a huge file costs little disk space where the file system supports
// them.
class SparseFile {
 public:
  explicit SparseFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), path_(path) {
    if (fd_ < 0) throw std::runtime_error("cannot create " + path.string());
  }
  ~SparseFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  SparseFile(const SparseFile&) = delete;
  SparseFile& operator=(const SparseFile&) = delete;

  void put(const std::uint8_t* data, std::size_t n, std::uint64_t at) {
    std::size_t done = 0;
    // pwrite may take fewer bytes than asked for, so the loop goes on behind what was written. A
    // result of 0 counts as failure, since the loop could otherwise run for ever.
    while (done < n) {
      const ssize_t w = ::pwrite(fd_, data + done, n - done, static_cast<off_t>(at + done));
      if (w <= 0) throw std::runtime_error("cannot write " + path_.string());
      done += static_cast<std::size_t>(w);
    }
  }
  void size(std::uint64_t bytes) {
    if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) throw std::runtime_error("cannot size " + path_.string());
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

}  // namespace

// Makes the same split as writeInterrupted without holding the stream in memory: the header and
// the first headBytes of each unit are written, and the remainder of each unit stays a hole.
void writeSparseInterrupted(const Recording& recording, std::uint64_t units, std::uint64_t cutUnit,
                            std::uint64_t cutBytes, std::size_t headBytes, const std::filesystem::path& clip,
                            const std::filesystem::path& reserve) {
  // Held in 64 bits so that the products with the unit count below are worked out at that width.
  const std::uint64_t unitSize = recording.options().editUnitSize;
  const std::uint64_t headerLength = recording.header().size();
  // These limits put the cut behind the header and in front of the end, so the header goes wholly
  // into the clip and the reserve file is not empty.
  if (cutUnit >= units || cutBytes >= unitSize || headBytes > unitSize) throw std::invalid_argument("sparse layout");
  const std::uint64_t cut = headerLength + cutUnit * unitSize + cutBytes;
  const std::uint64_t total = headerLength + units * unitSize;
  SparseFile c(clip), r(reserve);
  c.put(recording.header().data(), recording.header().size(), 0);
  for (std::uint64_t n = 0; n < units; ++n) {
    // The unit's first bytes only; its payload is never built whole.
    const std::size_t payload = recording.fullPayload();
    Bytes head = recording.unitHead(n, payload);
    const std::size_t valueAt = head.size();
    // The index counts from the start of the payload, so these bytes equal those that editUnit(n)
    // has in the same place.
    for (std::size_t i = valueAt; i < headBytes; ++i) head.push_back(Recording::essenceByte(n, i - valueAt));
    // Shortens the head when headBytes ends before the payload starts; otherwise the size is
    // already right.
    head.resize(headBytes);
    const std::uint64_t at = headerLength + n * unitSize;
    for (std::uint64_t i = 0; i < headBytes;) {
      // Split the head where the clip file ends.
      const std::uint64_t pos = at + i;
      // Takes at most two passes. With the unit at 10240, headBytes 512 and the cut at 10340, the
      // first 100 bytes go to the clip and the other 412 to the start of the reserve file.
      const std::uint64_t n1 = pos < cut ? std::min<std::uint64_t>(headBytes - i, cut - pos) : headBytes - i;
      if (pos < cut) c.put(head.data() + i, n1, pos);
      else r.put(head.data() + i, n1, pos - cut);
      i += n1;
    }
  }
  // Set last, because the writes end with a unit's head; this gives both files their full length,
  // with the last payload as a hole.
  c.size(cut);
  r.size(total - cut);
}

}  // namespace recorder
