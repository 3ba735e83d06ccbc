/*
 * Walks an MXF file from its first byte, one key-length-value triplet at a time, and records where
 * the essence elements lie and how large one content package is. Validate resets the state, then
 * lets ReadTriplet advance m_cursor and hands each triplet to ItemRule or GroupRule by its key.
 * The rules collect their findings in m_posInf and set m_stop once an element kind comes round
 * again or the footer is met. Finish then judges whether enough was found and fills in the values
 * that depend on the whole walk, so it has to run last.
 */
#include "mxf/MxfValidator.h"

#include "base/PathUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Values the walk parses (sets, packs, index segments) are small; a larger
// value is left alone like one that cannot be read.
constexpr std::uint64_t kMaxParsedValue = 16u * 1024u * 1024u;

// Looked for in two places: the container list of the header partition and the picture descriptor.
// Either match marks the file as recognised.
constexpr std::uint8_t kRawEssenceContainer[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06,
                                                   0x0E, 0x06, 0x0D, 0x03, 0x02, 0x01, 0x01, 0x00};
constexpr std::uint8_t kOP1a[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                    0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
constexpr std::uint8_t kRawPictureA[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x06,
                                           0x0E, 0x06, 0x7F, 0x03, 0x15, 0x01, 0x7F, 0x00};
constexpr std::uint8_t kRawPictureB[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x06,
                                           0x0E, 0x06, 0x0D, 0x03, 0x19, 0x01, 0x45, 0x00};
constexpr std::uint8_t kGCPicture[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                         0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
// Only 13 bytes are compared, because SoundRule reads the element count from byte 13 and the
// element number from byte 15.
constexpr std::uint8_t kGCSoundPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01,
                                             0x01, 0x0D, 0x01, 0x03, 0x01, 0x16};
constexpr std::uint8_t kGCData[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                      0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};

bool Equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// The first byte is the most significant: 01 02 gives 258. Up to 8 bytes fit the result.
std::uint64_t BigEndian(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// Larger values stick at the 32-bit maximum instead of wrapping to a small, plausible number.
std::uint32_t Clamp32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// One item of a local set: 2-byte tag, 2-byte length, value.
struct LocalItem {
  std::uint16_t tag;
  // Points into the buffer given to LocalItems, so that buffer must outlive the item.
  const std::uint8_t* value;
  std::size_t length;
};

// The items of a local set value in order; an item that would run past the
// end ends the set.
std::vector<LocalItem> LocalItems(const Bytes& value) {
  std::vector<LocalItem> items;
  std::size_t pos = 0;
  // pos stays at or below the size, since an item is accepted only if it fits; the unsigned
  // subtraction therefore cannot wrap. An item of length 8 moves pos on by 12.
  while (value.size() - pos >= 4) {
    const auto tag = static_cast<std::uint16_t>(BigEndian(&value[pos], 2));
    const auto length = static_cast<std::size_t>(BigEndian(&value[pos + 2], 2));
    if (length > value.size() - pos - 4) break;
    items.push_back({tag, value.data() + pos + 4, length});
    pos += 4 + length;
  }
  return items;
}

// First item with the tag whose length is 1 to 8, read big-endian.
std::optional<std::uint64_t> SingleTag(const std::vector<LocalItem>& items, std::uint16_t tag) {
  for (const LocalItem& item : items) {
    if (item.tag != tag) continue;
    // The first item with the tag decides; one of unusable length gives no value, and later items
    // with that tag are not tried.
    if (item.length < 1 || item.length > 8) return std::nullopt;
    return BigEndian(item.value, item.length);
  }
  return std::nullopt;
}

}  // namespace

CMxfValidator::CMxfValidator() = default;

CMxfValidator::~CMxfValidator() {
  if (m_file.is_open()) m_file.close();
}

void CMxfValidator::Reset() {
  m_fileSize = 0;
  m_cursor = 0;
  m_systemPos.reset();
  m_picturePos.reset();
  for (auto& p : m_soundPos) p.reset();
  m_dataPos.reset();
  m_indexOffsets = false;
  m_stop = false;
  m_tracks.clear();
  // Starting point for the minimum taken in LocalSet, so the base track ID used by Finish is at
  // most 16.
  m_smallestLinkedTrackId = 16;
  m_posInf = MxfPosInf{};
}

bool CMxfValidator::Validate(const std::wstring& path) {
  if (m_file.is_open()) m_file.close();
  Reset();
  m_file.open(ToFsPath(path), std::ios::binary | std::ios::in);
  if (!m_file.is_open()) return false;
  m_file.seekg(0, std::ios::end);
  const std::streamoff size = m_file.tellg();
  // tellg answers -1 on failure; the size then becomes 0 and the walk ends before its first
  // triplet.
  m_fileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;

  Triplet t;
  while (ReadTriplet(t)) {
    // Other keys are passed over without harm to the walk, because ReadTriplet has already moved
    // the cursor behind their value.
    if (t.key[0] == 0x06 && t.key[1] == 0x0E && t.key[2] == 0x2B && t.key[3] == 0x34) {
      if (t.key[4] == 0x01) ItemRule(t);
      else if (t.key[4] == 0x02) GroupRule(t);
      if (m_stop) break;
    }
  }
  const bool verdict = Finish();
  m_file.close();
  return verdict;
}

bool CMxfValidator::ReadTriplet(Triplet& t) {
  if (m_cursor >= m_fileSize) return false;
  // An earlier short read may have left the stream's error bits set, and seekg would fail on them.
  m_file.clear();
  m_file.seekg(static_cast<std::streamoff>(m_cursor));
  if (!m_file) return false;
  // 16 key bytes and the first length byte.
  std::uint8_t head[17];
  m_file.read(reinterpret_cast<char*>(head), sizeof head);
  if (m_file.gcount() != static_cast<std::streamsize>(sizeof head)) return false;
  // Long-form BER only: a short-form length (bit 7 clear), an indefinite
  // length and more than 8 length bytes end the walk.
  const std::uint8_t first = head[16];
  // The low bits count the length bytes that follow. For 83 00 01 00, n is 3 and the length 256,
  // so the value starts 20 bytes after the key.
  const unsigned n = first & 0x1F;
  if ((first & 0x80) == 0 || n < 1 || n > 8) return false;
  std::uint8_t lengthBytes[8];
  m_file.read(reinterpret_cast<char*>(lengthBytes), n);
  if (m_file.gcount() != static_cast<std::streamsize>(n)) return false;

  std::memcpy(t.key, head, 16);
  t.firstLengthByte = first;
  t.keyPosition = m_cursor;
  t.valueStart = m_cursor + 17 + n;
  t.length = BigEndian(lengthBytes, n);
  // Without this test a huge length could wrap the cursor back and make the walk repeat itself. A
  // length that merely passes the end of the file is accepted, and the next call ends the walk.
  if (t.length > std::numeric_limits<std::uint64_t>::max() - t.valueStart) return false;
  m_cursor = t.valueStart + t.length;
  return true;
}

std::optional<std::vector<std::uint8_t>> CMxfValidator::ReadValue(const Triplet& t) {
  // The start is tested before it is subtracted, so the remaining size cannot wrap. Reading a
  // value does not move m_cursor, and ReadTriplet seeks anew each time.
  if (t.valueStart > m_fileSize || t.length > m_fileSize - t.valueStart || t.length > kMaxParsedValue)
    return std::nullopt;
  Bytes value(static_cast<std::size_t>(t.length));
  m_file.clear();
  m_file.seekg(static_cast<std::streamoff>(t.valueStart));
  if (!m_file) return std::nullopt;
  if (!value.empty()) m_file.read(reinterpret_cast<char*>(value.data()), static_cast<std::streamsize>(value.size()));
  if (m_file.gcount() != static_cast<std::streamsize>(value.size()) && !value.empty()) return std::nullopt;
  return value;
}

void CMxfValidator::NoteEssence(std::uint64_t keyPosition) {
  // 0 stands for "not yet noted". The walk runs forward, so the first position noted is also the
  // lowest, which the subtractions in Finish depend on.
  if (m_posInf.firstEssenceOffset == 0) m_posInf.firstEssenceOffset = keyPosition;
}

void CMxfValidator::ItemRule(const Triplet& t) {
  if (Equal(t.key, kRawPictureA, 16) || Equal(t.key, kRawPictureB, 16) || Equal(t.key, kGCPicture, 16)) {
    PictureRule(t);
  } else if (Equal(t.key, kGCSoundPrefix, 13)) {
    SoundRule(t);
  } else if (Equal(t.key, kGCData, 16)) {
    DataRule(t);
  }
}

void CMxfValidator::PictureRule(const Triplet& t) {
  m_posInf.recognised = 1;
  // Counts the first length byte too: 0x83 gives 4. Four bits suffice because ReadTriplet admits
  // at most 8 length bytes.
  const std::uint32_t lengthField = (t.firstLengthByte & 0x0F) + 1u;
  if (!m_picturePos) {
    m_picturePos = t.keyPosition;
    m_posInf.pictureLengthFieldSize = lengthField;
    m_posInf.pictureKeyLengthSize = 16 + lengthField;
    m_posInf.pictureLength = Clamp32(t.length);
    NoteEssence(t.keyPosition);
  } else {
    // The distance between two successive pictures is one content package: keys at 16384 and
    // 1064960 give 1048576.
    m_posInf.contentPackageSize = Clamp32(t.keyPosition - *m_picturePos);
    m_stop = true;
  }
}

void CMxfValidator::SoundRule(const Triplet& t) {
  const std::uint8_t count = t.key[13];
  const std::uint8_t number = t.key[15];
  // Keeps the index into m_soundPos within bounds. Such an element is ignored entirely, even for
  // the first essence position.
  if (number >= MxfPosInf::kMaxSound) return;
  if (count <= MxfPosInf::kMaxSound) m_posInf.soundElementCount = std::max<std::uint32_t>(m_posInf.soundElementCount, count);
  if (!m_soundPos[number]) {
    m_soundPos[number] = t.keyPosition;
    NoteEssence(t.keyPosition);
  } else {
    // Compared per element number, so the different sound elements within one package do not end
    // the walk.
    m_posInf.contentPackageSize = Clamp32(t.keyPosition - *m_soundPos[number]);
    m_stop = true;
  }
}

void CMxfValidator::DataRule(const Triplet& t) {
  if (!m_dataPos) {
    m_dataPos = t.keyPosition;
    NoteEssence(t.keyPosition);
  } else {
    m_posInf.contentPackageSize = Clamp32(t.keyPosition - *m_dataPos);
    m_stop = true;
  }
}

void CMxfValidator::GroupRule(const Triplet& t) {
  const std::uint8_t* k = t.key;
  const bool smpteGroup = k[6] == 0x01 && k[7] == 0x01 && k[8] == 0x0D && k[9] == 0x01;
  if (!smpteGroup) return;
  // Byte 5 separates the local sets (0x53) from the packs (0x05). Byte 14 goes on as the kind of
  // set, while byte 13 of a partition key is left for PartitionPack to judge.
  if (k[5] == 0x53) {
    if (k[10] == 0x01 && k[11] == 0x01 && k[12] == 0x01 && k[13] == 0x01 && k[15] == 0x00) {
      LocalSet(t, k[14]);
    } else if (k[10] == 0x02 && k[11] == 0x01 && k[12] == 0x01 && k[13] == 0x10 && k[14] == 0x01 && k[15] == 0x00) {
      IndexSegment(t);
    }
  } else if (k[5] == 0x05) {
    if (k[10] == 0x03 && k[11] == 0x01 && k[12] == 0x04 && k[13] == 0x01 && k[14] == 0x01 && k[15] == 0x00) {
      SystemPack(t);
    } else if (k[10] == 0x02 && k[11] == 0x01 && k[12] == 0x01 && k[14] == 0x04 && k[15] == 0x00) {
      PartitionPack(t);
    }
  }
}

void CMxfValidator::LocalSet(const Triplet& t, std::uint8_t kind) {
  // Other kinds are turned away before their value is read from the file.
  if (kind != 0x0F && kind != 0x14 && kind != 0x27 && kind != 0x47) return;
  const auto value = ReadValue(t);
  if (!value) return;
  const std::vector<LocalItem> items = LocalItems(*value);
  switch (kind) {
    case 0x0F:  // Sequence
      // Each Sequence set that carries the item overwrites the duration, so the last one read
      // counts.
      if (auto v = SingleTag(items, 0x0202)) m_posInf.duration = *v;
      break;
    case 0x14:  // Timecode Component
      if (auto v = SingleTag(items, 0x1501)) m_posInf.startTimecode = *v;
      break;
    case 0x27:  // picture essence descriptor
      for (const LocalItem& item : items) {
        if (item.tag == 0x3001 && item.length == 8) {
          m_posInf.editRateNumerator = static_cast<std::uint32_t>(BigEndian(item.value, 4));
          m_posInf.editRateDenominator = static_cast<std::uint32_t>(BigEndian(item.value + 4, 4));
        } else if (item.tag == 0x3004 && item.length == 16 && Equal(item.value, kRawEssenceContainer, 16)) {
          m_posInf.recognised = 1;
        } else if (item.tag == 0x320C && item.length >= 1) {
          m_posInf.progressive = item.value[0] == 0 ? 1 : 0;
        }
      }
      break;
    case 0x47: {  // AES3 audio descriptor
      MxfAudioTrack track;
      for (const LocalItem& item : items) {
        if (item.tag == 0x3D03 && item.length == 8) {
          track.samplingRateNumerator = static_cast<std::uint32_t>(BigEndian(item.value, 4));
          track.samplingRateDenominator = static_cast<std::uint32_t>(BigEndian(item.value + 4, 4));
        } else if (item.tag == 0x3D01 && item.length == 4) {
          track.quantizationBits = static_cast<std::uint32_t>(BigEndian(item.value, 4));
        } else if (item.tag == 0x3D0A && item.length == 2) {
          track.blockAlign = static_cast<std::uint32_t>(BigEndian(item.value, 2));
        } else if (item.tag == 0x3006 && item.length == 4) {
          track.linkedTrackId = static_cast<std::uint32_t>(BigEndian(item.value, 4));
          // Only sets that carry a linked track ID take part in the minimum, though each
          // descriptor is added to m_tracks.
          m_smallestLinkedTrackId = std::min(m_smallestLinkedTrackId, track.linkedTrackId);
        }
      }
      m_tracks.push_back(track);
      break;
    }
    default: break;
  }
}

void CMxfValidator::IndexSegment(const Triplet& t) {
  if (t.length < 13) return;
  const auto value = ReadValue(t);
  if (!value) return;
  for (const LocalItem& item : LocalItems(*value)) {
    if (item.tag == 0x3F09 && item.length >= 8) {
      const std::uint64_t count = BigEndian(item.value, 4);
      const std::uint64_t entryLength = BigEndian(item.value + 4, 4);
      // The offset is read from the last 4 bytes of an entry, so shorter entries cannot hold it.
      // This also rules out dividing by zero below.
      if (entryLength < 4) continue;
      const std::uint64_t fit = (item.length - 8) / entryLength;
      // The declared count is limited to the entries that the item really has room for.
      const std::uint64_t n = std::min(count, fit);
      std::optional<std::uint32_t> last;
      // Entry 0 is the system item, 1 the picture, 2 to 17 the sound elements and 18 the data
      // element.
      for (std::uint64_t i = 0; i < n && i <= 18; ++i) {
        const std::uint8_t* entry = item.value + 8 + i * entryLength;
        const auto delta = static_cast<std::uint32_t>(BigEndian(entry + entryLength - 4, 4));
        last = delta;
        if (i == 0) {
          m_posInf.systemItemOffset = delta;
        } else if (i == 1) {
          m_posInf.pictureOffset = delta;
          // Tells Finish to keep the offsets from the index instead of deriving them from the
          // positions seen.
          m_indexOffsets = true;
        } else if (i <= 17) {
          m_posInf.soundOffset[i - 2] = delta;
        } else {
          m_posInf.dataOffset = delta;
        }
      }
      // With fewer than 19 entries the data element has no fixed place, so the last entry read
      // supplies it: entry 5 when the count is 6.
      if (count >= 4 && count <= 18 && last) m_posInf.dataOffset = *last;
    } else if (item.tag == 0x3F0B && item.length == 8) {
      m_posInf.editRateNumerator = static_cast<std::uint32_t>(BigEndian(item.value, 4));
      m_posInf.editRateDenominator = static_cast<std::uint32_t>(BigEndian(item.value + 4, 4));
    }
  }
}

void CMxfValidator::SystemPack(const Triplet& t) {
  if (m_systemPos) {
    m_posInf.contentPackageSize = Clamp32(t.keyPosition - *m_systemPos);
    m_stop = true;
    return;
  }
  // Noted before the value is read, so the position counts even when the value cannot be read.
  m_systemPos = t.keyPosition;
  NoteEssence(t.keyPosition);
  const auto value = ReadValue(t);
  if (!value) return;
  const Bytes& v = *value;
  // This is a fallback for when no usable edit rate has been found so far. Codes not listed, and a
  // pack without a match, keep 24000/1000 progressive. Codes 4 and 10 share one rate and differ in
  // the scan flag alone.
  if (v.size() >= 2 && (m_posInf.editRateNumerator == 0 || m_posInf.editRateDenominator == 0)) {
    std::uint32_t numerator = 24000, denominator = 1000;
    bool progressive = true;
    switch (v[1]) {
      case 3: numerator = 24000; denominator = 1001; break;
      case 4: numerator = 50000; denominator = 1000; progressive = false; break;
      case 7: numerator = 60000; denominator = 1001; progressive = false; break;
      case 10: numerator = 50000; denominator = 1000; break;
      case 13: numerator = 60000; denominator = 1001; break;
      default: break;
    }
    m_posInf.editRateNumerator = numerator;
    m_posInf.editRateDenominator = denominator;
    m_posInf.progressive = progressive ? 1 : 0;
  }
  if (!v.empty() && (v[0] & 0x10) != 0 && v.size() >= 45) {
    // This word is little-endian, unlike the other numbers parsed here. It is sign-extended, so
    // 0x80000000 is stored as 0xFFFFFFFF80000000.
    const auto word = static_cast<std::int32_t>(static_cast<std::uint32_t>(v[41]) | static_cast<std::uint32_t>(v[42]) << 8 |
                                                static_cast<std::uint32_t>(v[43]) << 16 |
                                                static_cast<std::uint32_t>(v[44]) << 24);
    m_posInf.firstTimecodeWord = static_cast<std::uint64_t>(static_cast<std::int64_t>(word));
  }
}

void CMxfValidator::PartitionPack(const Triplet& t) {
  switch (t.key[13]) {
    case 0x02: {  // header
      // 104 is the 88 bytes before the container list plus one 16-byte entry, which keeps the
      // fixed offsets below inside the value.
      if (t.length < 104) return;
      const auto value = ReadValue(t);
      if (!value) return;
      const Bytes& v = *value;
      if (!Equal(&v[64], kOP1a, 16)) return;
      const std::uint64_t count = BigEndian(&v[80], 4);
      const std::uint64_t itemSize = BigEndian(&v[84], 4);
      // Guarantees that each comparison below has 16 bytes to read and that the division has a
      // non-zero divisor.
      if (itemSize < 16) return;
      // A value of 120 bytes with 16-byte entries has room for (120 - 88) / 16 = 2, whatever count
      // it declares.
      const std::uint64_t fit = (v.size() - 88) / itemSize;
      for (std::uint64_t i = 0; i < std::min(count, fit); ++i) {
        if (Equal(&v[88 + i * itemSize], kRawEssenceContainer, 16)) m_posInf.recognised = 1;
      }
      break;
    }
    case 0x04:  // footer: measures a file holding a single content package
      if (m_posInf.contentPackageSize == 0 && t.keyPosition > m_posInf.firstEssenceOffset)
        m_posInf.contentPackageSize = Clamp32(t.keyPosition - m_posInf.firstEssenceOffset);
      m_stop = true;
      break;
    default: break;
  }
}

bool CMxfValidator::Finish() {
  // All three are needed: a known essence type, a first essence element, and a package size from a
  // repeated element or the footer.
  if (m_posInf.recognised == 0 || m_posInf.firstEssenceOffset == 0 || m_posInf.contentPackageSize == 0) return false;
  auto offset = [&](const std::optional<std::uint64_t>& pos) -> std::uint32_t {
    // Offsets are relative to the first essence element. An element that was not seen gives 0, the
    // same as the first element itself.
    return pos ? Clamp32(*pos - m_posInf.firstEssenceOffset) : 0;
  };
  for (const MxfAudioTrack& track : m_tracks) {
    // Slots follow the track IDs, not the order of the descriptors: IDs 2, 3 and 5 go to entries
    // 0, 1 and 3. The signed 64-bit type lets an ID below the base show up as negative and be
    // skipped.
    const std::int64_t entry = static_cast<std::int64_t>(track.linkedTrackId) - m_smallestLinkedTrackId;
    if (entry < 0 || entry >= MxfPosInf::kMaxSound) continue;
    m_posInf.audio[entry] = track;
  }
  if (!m_indexOffsets) {
    m_posInf.systemItemOffset = offset(m_systemPos);
    m_posInf.pictureOffset = offset(m_picturePos);
    for (std::uint32_t i = 0; i < m_posInf.soundElementCount && i < MxfPosInf::kMaxSound; ++i)
      m_posInf.soundOffset[i] = offset(m_soundPos[i]);
    m_posInf.dataOffset = offset(m_dataPos);
  }
  m_posInf.contentPackageSize2 = m_posInf.contentPackageSize;
  return true;
}
