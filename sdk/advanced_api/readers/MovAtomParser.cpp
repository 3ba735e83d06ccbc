/*
 * Reads the metadata of a QuickTime file by walking its atom tree. Open and Scan both reset the
 * object, set m_in and run ScanOpened, which skips through the top-level atoms and hands the
 * payload of moov to ReadAtoms. That method recurses into containers, keeps the enclosing types in
 * m_atomPath and gives single atoms to the Read... handlers. Handlers share state, so file order
 * matters: a track's mdhd must precede its hdlr, that must precede stts or stco, and keys must
 * precede ilst. Audio totals and the track counter are published only when the scan ends.
 */
#include "readers/MovAtomParser.h"

#include "base/ConsoleLine.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// Packs the characters in the big-endian order U32 uses, so a type read from the file compares
// directly: "moov" gives 0x6D6F6F76. The casts through unsigned char keep characters above 0x7F
// from being sign-extended.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t U32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

std::uint64_t U64(const std::uint8_t* p) { return (static_cast<std::uint64_t>(U32(p)) << 32) | U32(p + 4); }

// Containers whose payload is walked.
bool IsContainer(std::uint32_t type) {
  // Two parents are missing here on purpose of the walk: ScanOpened opens moov itself, and
  // ReadAtoms treats stsd separately because a table header precedes its children.
  switch (type) {
    case FourCC("trak"):
    case FourCC("mdia"):
    case FourCC("minf"):
    case FourCC("stbl"):
    case FourCC("clip"):
    case FourCC("matt"):
    case FourCC("edts"):
    case FourCC("dinf"):
    case FourCC("udta"):
    case FourCC("meta"):
    case FourCC("ilst"):
      return true;
    default:
      return false;
  }
}

// The null result doubles as the test for "not a ProRes description" in ReadAtoms, so a type added
// here is both dispatched and named.
const wchar_t* ProResProfile(std::uint32_t type) {
  switch (type) {
    case FourCC("ap4h"): return L"ProRes 4444";
    case FourCC("ap4x"): return L"ProRes 4444 XQ";
    case FourCC("apco"): return L"ProRes 422 Proxy";
    case FourCC("apcs"): return L"ProRes 422 LT";
    case FourCC("apcn"): return L"ProRes 422";
    case FourCC("apch"): return L"ProRes 422 HQ";
    default: return nullptr;
  }
}

bool IsSoundDescription(std::uint32_t type) {
  return type == FourCC("in24") || type == FourCC("sowt") || type == FourCC("lpcm");
}

// Console trace of the reader (diagnostics only).
void Trace(const std::string& text) { ConsoleLine("%s", text.c_str()); }

// A sample rate held as a double, truncated toward zero; 0 when it does not
// fit 32 bits.
std::uint32_t RateFromDouble(double v) {
  // The negated comparison also catches NaN, which fails every ordered comparison. The upper bound
  // has to come before the cast, since converting an out-of-range double to an integer is
  // undefined behaviour.
  if (!(v >= 0.0) || v >= 4294967296.0) return 0;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Reset replaces the zero initialisers of the header where "unknown" is another value, such as
// 0xFFFFFFFF for the video time scale.
CMovAtomParser::CMovAtomParser() { Reset(); }

CMovAtomParser::~CMovAtomParser() = default;

void CMovAtomParser::Reset() {
  m_profile.clear();
  m_width = m_height = 0;
  // Not known until a video track says so; the rate of -1/-1 is no rate
  // the reader supports.
  m_videoTimeScale = 0xFFFFFFFFu;
  m_videoSampleDuration = 0xFFFFFFFFu;
  m_dropFrame = m_frameCount = m_startFrame = 0;
  m_creationDate = DateTime{};
  m_modificationDate = DateTime{};
  m_verticalSpacing = m_horizontalSpacing = 0;
  m_audioSamplingRate = m_audioBitDepth = m_audioChannels = 0;
  m_unknownTracks = 0;
  m_keys.clear();
  m_atomPath.clear();
  m_workVideoTimeScale = -1;
  m_workVideoDuration = -1;
  m_lastTimeScale = m_lastDuration = 0;
  m_channelSum = m_bitDepth = m_samplingRate = 0;
  m_unknownCounter = 0;
  m_handler = HANDLER_NONE;
}

int CMovAtomParser::Open(const std::wstring& path) {
  // Runs before the extension check, so a refused path also clears the results of an earlier scan.
  Reset();
  m_path = path;

  // The extension: the text from the last "." of the file name, four
  // characters, ".MOV" in any case.
  const std::size_t slash = path.find_last_of(L"/\\");
  // The dot must follow the last separator, otherwise a dot in a folder name would count. For
  // "a.mov" the size is 5 and the dot is at 1, which gives the required 4.
  const std::size_t dot = path.rfind(L'.');
  bool extensionOk = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) &&
                     path.size() - dot == 4;
  if (extensionOk) {
    static constexpr wchar_t kMov[] = L".MOV";
    for (std::size_t i = 0; i < 4; ++i) {
      wchar_t c = path[dot + i];
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
      if (c != kMov[i]) extensionOk = false;
    }
  }
  const std::string narrow = platform::os::WideToUtf8(path);
  if (!extensionOk) {
    Trace("#ERR extention " + narrow);
    return -1;
  }

  // The stream object is reused between calls. close() on a stream that is not open sets failbit,
  // and clear() drops that along with any flags left by the previous scan.
  m_file.close();
  m_file.clear();
  m_file.open(narrow, std::ios::in | std::ios::binary);
  if (!m_file.is_open()) {
    Trace("#ERR open");
    return -1;
  }
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(narrow), ec);
  m_in = &m_file;
  // If the size cannot be determined, 0 is passed; the scan then stops before the first header and
  // the values keep their reset state.
  const int result = ScanOpened(ec ? 0 : static_cast<std::uint64_t>(size));
  m_in = nullptr;
  m_file.close();
  return result;
}

// Positions are absolute and the stream is not rewound here, so it must be seekable and stand at
// its beginning. It stays the caller's; m_in points to it only during the scan.
int CMovAtomParser::Scan(std::istream& in, std::uint64_t size) {
  Reset();
  m_in = &in;
  const int result = ScanOpened(size);
  m_in = nullptr;
  return result;
}

int CMovAtomParser::ScanOpened(std::uint64_t size) {
  m_fileSize = size;
  m_atomPath.clear();
  m_handler = HANDLER_NONE;
  int result = 0;

  while (m_in->good()) {
    const std::uint64_t start = Tell();
    // The remaining length is found by subtraction after the range test, so neither a sum nor the
    // difference can wrap.
    if (start >= m_fileSize || m_fileSize - start < 8) break;  // no room for another header
    std::uint8_t head[8];
    if (!ReadBytes(head, 8)) break;
    std::uint64_t size64 = U32(head);
    const std::uint32_t type = U32(head + 4);
    std::uint64_t header = 8;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long.
    if (size64 == 1) {
      std::uint8_t ext[8];
      if (!ReadBytes(ext, 8)) break;
      size64 = U64(ext);
      header = 16;
    } else if (size64 == 0) {
      // Size 0 means "up to the end of the file" and is accepted only for an atom at position 0,
      // which then spans the whole file.
      if (start != 0) return 1;  // audio values and track count stay 0
      size64 = m_fileSize;
    }
    if (size64 < header || size64 > m_fileSize - start) {
      // Malformed: what was read so far stands.
      result = 1;
      break;
    }
    if (type == FourCC("moov")) {
      m_atomPath.push_back(type);
      const std::uint64_t payloadStart = Tell();
      // A stopped walk also ends the scan, but the values found so far are still published below
      // and the result stays 0; 1 is kept for bad top-level sizes.
      if (ReadAtoms(size64 - header) != 0) break;
      m_atomPath.pop_back();
      if (!Seek(payloadStart)) break;
    }
    if (!Seek(start + size64)) break;
  }

  m_audioChannels = m_channelSum;
  m_audioBitDepth = m_bitDepth;
  m_audioSamplingRate = m_samplingRate;
  // The counter is signed and may drop below zero when there are more recognised descriptions than
  // media headers. -1 becomes 0xFFFFFFFF here, which still reads as "not 0".
  m_unknownTracks = static_cast<std::uint32_t>(m_unknownCounter);
  Trace("read ends");
  return result;
}

int CMovAtomParser::ReadAtoms(std::uint64_t limit) {
  if (m_in == nullptr || limit == 0) return 1;
  // Bounds the recursion, whose depth the file controls. A normal ProRes description is reached as
  // moov, trak, mdia, minf, stbl, stsd, apch: 7 of the 10 entries.
  if (m_atomPath.size() >= kMaxDepth) return 1;

  std::uint64_t consumed = 0;
  do {
    if (limit - consumed < 8) return 0;  // padding: no room for a header
    const std::uint64_t start = Tell();
    std::uint8_t head[8];
    if (!ReadBytes(head, 8)) return 0;
    std::uint64_t size = U32(head);
    const std::uint32_t type = U32(head + 4);
    std::uint64_t header = 8;
    if (size == 1) {
      if (limit - consumed < 16) return 1;
      std::uint8_t ext[8];
      if (!ReadBytes(ext, 8)) return 0;
      size = U64(ext);
      header = 16;
    } else if (size == 0) {
      return 1;
    }
    // Shorter than its header, past its parent or past the end of the file.
    if (size < header || size > limit - consumed || start > m_fileSize || size > m_fileSize - start) return 1;
    const std::uint64_t payload = size - header;
    const std::uint64_t payloadStart = start + header;

    // Children of ilst carry a key number in place of a four-character type, so they are entered
    // whatever that number is, and the stsd and meta rules are not applied to them.
    const bool inItemList = !m_atomPath.empty() && m_atomPath.back() == FourCC("ilst");
    if ((inItemList && m_atomPath.size() > 2) || IsContainer(type) || type == FourCC("stsd")) {
      std::uint64_t walkStart = payloadStart;
      std::uint64_t walkLimit = payload;
      if (type == FourCC("stsd") && !inItemList) {
        std::uint8_t table[8];
        // The table header is a version and flags word followed by the entry count. Reading it
        // leaves the stream at the first entry, so no seek is needed before the nested walk.
        if (payload < 8 || !ReadBytes(table, 8) || U32(table + 4) != 1) return 1;
        walkStart += 8;
        walkLimit -= 8;
      } else if (type == FourCC("meta") && !inItemList && payload >= 4) {
        // The ISO form of the atom starts with a version and flags word; a
        // child atom never has the size 0, so a zero word is that header.
        std::uint8_t word[4];
        if (!ReadBytes(word, 4)) return 0;
        if (U32(word) == 0) {
          walkStart += 4;
          walkLimit -= 4;
        } else if (!Seek(payloadStart)) {
          return 0;
        }
      }
      m_atomPath.push_back(type);
      const int nested = ReadAtoms(walkLimit);
      m_atomPath.pop_back();
      // The 0 limits the damage to one level. If an atom in stbl is malformed, the walk of stbl
      // returns 1 and that of minf ends here with 0, so the walk of mdia carries on after minf. An
      // empty container has the same effect, as a limit of 0 returns 1.
      if (nested != 0) return 0;
      if (!Seek(walkStart)) return 0;
    } else if (ProResProfile(type) != nullptr) {
      ReadProResDescription(type, payload);
    } else if (IsSoundDescription(type)) {
      ReadSoundDescription(type, payload);
    } else {
      switch (type) {
        case FourCC("hdlr"): ReadHandler(payload); break;
        case FourCC("mdhd"):
        case FourCC("mvhd"): ReadMediaHeader(type, payload); break;
        case FourCC("stts"): ReadTimeToSample(payload); break;
        case FourCC("stco"):
        case FourCC("co64"): ReadChunkOffset(type, payload); break;
        case FourCC("tmcd"): ReadTimecodeDescription(payload); break;
        case FourCC("keys"): ReadKeys(payload); break;
        case FourCC("data"): ReadData(payload); break;
        case FourCC("pasp"): ReadPixelAspect(payload); break;
        case FourCC("vmhd"):
        // Each video or sound media header adds one, and each recognised description takes one
        // away. A clip with an apch and an in24 track ends at 0; a description of another type
        // leaves its 1 standing.
        case FourCC("smhd"): ++m_unknownCounter; break;
        default: break;  // stsc, stsz and everything else: skipped
      }
    }
    // Every handler may leave the stream anywhere inside the atom (or failed
    // on a short read); the walk goes on after the atom.
    if (!m_in->good()) return 0;
    if (!Seek(start + size)) return 0;
    consumed += size;
  } while (consumed < limit && m_in->good());
  return 0;
}

void CMovAtomParser::ReadProResDescription(std::uint32_t type, std::uint64_t payload) {
  constexpr std::uint64_t kFixed = 78;
  std::array<std::uint8_t, kFixed> d{};
  // A description shorter than its fixed part is not recognised.
  if (payload < kFixed || !ReadBytes(d.data(), kFixed)) return;
  // Offsets count from the first byte after the atom header. Bytes 07 80 04 38 at 24 give 1920 by
  // 1080.
  m_width = U16(&d[24]);
  m_height = U16(&d[26]);
  m_profile = ProResProfile(type);
  const std::uint64_t afterFixed = Tell();
  WalkDescriptionRest(type, afterFixed, payload - kFixed);
  --m_unknownCounter;
}

// Adds one sound track to the totals. Channels are summed over the tracks, so four mono tracks
// give 4, while bit depth and rate are those of the last recognised track. An early return leaves
// the unknown counter raised for this track.
void CMovAtomParser::ReadSoundDescription(std::uint32_t type, std::uint64_t payload) {
  std::array<std::uint8_t, 64> d{};
  if (payload < 28 || !ReadBytes(d.data(), 28)) return;
  // Low byte of the 16-bit version field, which selects the length of the fixed part: 28 bytes, 44
  // for version 1 or 64 for version 2.
  const unsigned version = d[9];
  std::uint64_t fixed = 28;
  std::uint32_t channels = 0;
  std::uint32_t bits = 0;
  std::uint32_t rate = 0;
  if (version == 2) {
    if (payload < 64 || !ReadBytes(&d[28], 36)) return;
    fixed = 64;
    double sampleRate = 0.0;
    static_assert(sizeof(double) == 8);
    sampleRate = std::bit_cast<double>(U64(&d[28 + 4]));
    rate = RateFromDouble(sampleRate);
    channels = U32(&d[28 + 12]);
    bits = U32(&d[28 + 20]);
  } else {
    // Versions 0 and 1, and any later version read the same way.
    if (version == 1) {
      if (payload < 44 || !ReadBytes(&d[28], 16)) return;
      fixed = 44;
    }
    channels = U16(&d[16]);
    bits = type == FourCC("in24") ? 24u : U16(&d[18]);
    // The rate is a 16.16 fixed-point number and only its integer half is read: BB 80 00 00 gives
    // 48000.
    rate = U16(&d[24]);
  }
  // More channels than a clip can describe: the track is not recognised.
  if (channels > kMaxChannels - m_channelSum) return;
  m_channelSum += channels;
  m_bitDepth = bits;
  m_samplingRate = rate;
  WalkDescriptionRest(type, Tell(), payload - fixed);
  --m_unknownCounter;
}

// The rest is optional, so the result of its walk is ignored. A short read in it would leave the
// stream failed and make the caller's good() test end the walk of the siblings; clearing the state
// prevents that. A pasp atom is found this way.
void CMovAtomParser::WalkDescriptionRest(std::uint32_t type, std::uint64_t afterFixed, std::uint64_t rest) {
  m_atomPath.push_back(type);
  (void)ReadAtoms(rest);
  m_atomPath.pop_back();
  if (!m_in->good()) m_in->clear();  // the description itself was read
  (void)Seek(afterFixed);
}

void CMovAtomParser::ReadHandler(std::uint64_t payload) {
  std::uint8_t d[12];
  if (payload < 12 || !ReadBytes(d, 12)) return;
  switch (U32(d + 8)) {
    case FourCC("vide"):
      m_handler = HANDLER_VIDEO;
      // Copied now because the next track's mdhd overwrites the m_last values, while stts still
      // needs the video duration.
      m_workVideoTimeScale = m_lastTimeScale;
      m_workVideoDuration = m_lastDuration;
      m_videoTimeScale = m_lastTimeScale;
      break;
    case FourCC("soun"): m_handler = HANDLER_SOUND; break;
    case FourCC("tmcd"): m_handler = HANDLER_TIMECODE; break;
    case FourCC("mdtd"): m_handler = HANDLER_METADATA; break;
    // Other subtypes leave the kind unchanged, as with the second hdlr that QuickTime puts in minf
    // for the data handler.
    default: break;
  }
}

void CMovAtomParser::ReadMediaHeader(std::uint32_t type, std::uint64_t payload) {
  std::uint8_t d[20];
  if (payload < 20 || !ReadBytes(d, 20)) return;
  // Set by mvhd as well as mdhd; a track's own mdhd replaces the movie-wide values before its hdlr
  // uses them.
  m_lastTimeScale = U32(d + 12);
  m_lastDuration = U32(d + 16);
  if (type == FourCC("mvhd")) {
    m_creationDate = ToDateTime(U32(d + 4));
    m_modificationDate = ToDateTime(U32(d + 8));
  }
}

// Derives the frame count from duration and frame length: a duration of 240240 with a delta of
// 1001 gives 240 frames. With several entries the last non-zero delta sets both values. The
// duration is not -1 here, because ReadHandler sets it together with HANDLER_VIDEO.
void CMovAtomParser::ReadTimeToSample(std::uint64_t payload) {
  std::uint8_t d[8];
  if (payload < 8 || !ReadBytes(d, 8)) return;
  if (m_handler != HANDLER_VIDEO) return;
  // Entries that the payload cannot hold are not read.
  const std::uint64_t count = std::min<std::uint64_t>(U32(d + 4), (payload - 8) / 8);
  std::array<std::uint8_t, 8 * 512> chunk{};
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t n = std::min<std::uint64_t>(count - done, 512);
    if (!ReadBytes(chunk.data(), n * 8)) return;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint32_t delta = U32(&chunk[i * 8 + 4]);
      // Skipping zero avoids a division by zero and keeps the last usable delta.
      if (delta == 0) continue;
      m_videoSampleDuration = delta;
      m_frameCount = static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_workVideoDuration) / delta);
    }
    done += n;
  }
}

// Follows the first chunk offset of a timecode track to its sample, a 32-bit big-endian frame
// number. The offset is absolute in the file, usually far outside this atom. It is checked first
// because a failed read would end the walk.
void CMovAtomParser::ReadChunkOffset(std::uint32_t type, std::uint64_t payload) {
  if (m_handler != HANDLER_TIMECODE) return;
  const std::uint64_t need = type == FourCC("co64") ? 16 : 12;
  std::uint8_t d[16];
  if (payload < need || !ReadBytes(d, need)) return;
  if (U32(d + 4) == 0) return;
  const std::uint64_t offset = type == FourCC("co64") ? U64(d + 8) : U32(d + 8);
  if (offset > m_fileSize || m_fileSize - offset < 4) return;  // no sample there
  std::uint8_t sample[4];
  if (Seek(offset) && ReadBytes(sample, 4)) m_startFrame = U32(sample);
  // The walk seeks back to the end of this atom.
}

void CMovAtomParser::ReadTimecodeDescription(std::uint64_t payload) {
  std::uint8_t d[16];
  if (payload < 16 || !ReadBytes(d, 16)) return;
  // Bit 0 of the 32-bit flags field, whose last byte is byte 15 of the payload.
  m_dropFrame = d[15] & 1u;
}

void CMovAtomParser::ReadKeys(std::uint64_t payload) {
  // Cleared before the checks, so a refused table leaves no keys and later ilst items find no
  // slot.
  m_keys.clear();
  std::uint8_t d[8];
  if (payload < 8 || !ReadBytes(d, 8)) return;
  const std::uint32_t count = U32(d + 4);
  // Every entry takes at least its 8-byte head: a count the payload cannot
  // hold, or more keys than a file sensibly has, is refused as a whole.
  if (count == 0 || count > (payload - 8) / 8 || count > kMaxKeys) return;
  std::uint64_t left = payload - 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t entry[8];
    if (left < 8 || !ReadBytes(entry, 8)) return;
    const std::uint32_t keySize = U32(entry);
    // An entry shorter than its head, or longer than what is left, ends the
    // table: where the next entry starts is unknown.
    if (keySize < 8 || keySize > left) return;
    const std::uint32_t nameLength = keySize - 8;
    std::string name;
    // Keeps names of 1 to 119 bytes. A longer one is skipped but still takes its slot, since ilst
    // refers to keys by position.
    if (keySize >= 9 && keySize <= 127) {
      name.resize(nameLength);
      if (!ReadBytes(name.data(), nameLength)) return;
    } else if (nameLength != 0 && !Seek(Tell() + nameLength)) {
      return;  // other sizes keep their position with an empty name
    }
    m_keys.emplace_back(std::move(name), std::string());
    left -= keySize;
  }
}

// Stores one value under its key. Inside item 3 the path ends in ilst, 3, so the value goes to
// m_keys[2]. The 8 bytes ahead of the value are read past without being interpreted, and the text
// is cut at its first NUL.
void CMovAtomParser::ReadData(std::uint64_t payload) {
  const std::size_t n = m_atomPath.size();
  if (n <= 2 || m_atomPath[n - 2] != FourCC("ilst")) return;
  const std::uint32_t index = m_atomPath[n - 1];
  if (index == 0 || index > m_keys.size()) return;
  if (payload < 8 || payload - 8 > kMaxValueBytes) return;
  std::uint8_t head[8];
  if (!ReadBytes(head, 8)) return;
  std::string value(static_cast<std::size_t>(payload - 8), '\0');
  if (!ReadBytes(value.data(), value.size())) return;
  const std::size_t nul = value.find('\0');
  if (nul != std::string::npos) value.resize(nul);
  m_keys[index - 1].second = std::move(value);
}

void CMovAtomParser::ReadPixelAspect(std::uint64_t payload) {
  std::uint8_t d[8];
  if (payload < 8 || !ReadBytes(d, 8)) return;
  m_horizontalSpacing = U32(d);
  m_verticalSpacing = U32(d + 4);
}

// A stamp of 0 gives 1904-01-01 00:00:00, unlike the all-zero DateTime that remains when no mvhd
// was read. Traced: z is 695361, era 4, doe 110973, yoe 303, doy 306 and mp 10, hence day 1, month
// 1 and year 303 + 1600 + 1.
CMovAtomParser::DateTime CMovAtomParser::ToDateTime(std::uint32_t seconds) {
  // Days since 1904-01-01 moved to the 0000-03-01 era count of the civil
  // calendar (exact Gregorian arithmetic).
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400u) - 24107;  // 1904-01-01 -> 1970-01-01
  const std::uint32_t rest = seconds % 86400u;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, which puts the leap day at the end of the year; five months from
  // March hold 153 days. January and February therefore belong to the next civil year, hence the
  // added 1 below.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  DateTime t;
  t.year = static_cast<std::uint32_t>(y);
  t.month = static_cast<std::uint32_t>(m);
  t.day = static_cast<std::uint32_t>(d);
  t.hour = rest / 3600u;
  t.minute = rest / 60u % 60u;
  t.second = rest % 60u;
  return t;
}

// True only when all n bytes arrived. A short read leaves failbit set, which is how ReadAtoms
// notices it; n of 0 succeeds without touching the stream.
bool CMovAtomParser::ReadBytes(void* dst, std::uint64_t n) {
  if (n == 0) return true;
  if (n > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max())) return false;
  m_in->read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
  return static_cast<std::uint64_t>(m_in->gcount()) == n;
}

// seekg does nothing on a stream that has already failed, so a seek after a short read reports
// false until the state is cleared.
bool CMovAtomParser::Seek(std::uint64_t pos) {
  if (pos > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) return false;
  m_in->seekg(static_cast<std::streamoff>(pos), std::ios::beg);
  return !m_in->fail();
}

std::uint64_t CMovAtomParser::Tell() {
  // tellg gives -1 on a failed stream, which is mapped to 0 to keep it from becoming a huge
  // unsigned position.
  const std::streamoff p = m_in->tellg();
  return p < 0 ? 0 : static_cast<std::uint64_t>(p);
}
