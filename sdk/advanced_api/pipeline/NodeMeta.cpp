/*
 * Exports the per-frame metadata of an MXF clip as a tab-separated text table, by one of two
 * routes that the CSV mode selects. In the lens and spirit level modes, Process makes the kit's
 * reader call a handler, which keeps the time stamp and element key it was last given, decodes the
 * ancillary packets and writes the row itself. In the all-metadata mode the node asks the clip and
 * NRT readers for name and value pairs and writes the row from those. Both routes fill a temporary
 * file beside the target and rename it after the last frame of the range, so a run that stops
 * early leaves the target untouched. The mode and output path must be set before Initialize, and
 * the frame with the highest index must be processed last.
 */
#include "pipeline/NodeMeta.h"

#include <fendrel/Clip.h>
#include <fendrel/DisplayMetaList.h>
#include <fendrel/Log.h>
#include <fendrel/Timecode.h>
#include <fendrel/Transcoder.h>
#include "base/PathUtils.h"
#include "mxf/AncPacketBatch.h"
#include "mxf/MxfByteStream.h"
#include "mxf/MxfMeta.h"
#include "nrt/NrtMeta.h"
#include "platform/os/FileReplace.h"
#include "platform/os/Text.h"
#include "readers/K70RawNrtMeta.h"
#include "readers/K90RawNrtMeta.h"
#include "readers/VespNrtMeta.h"

#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/LensUnitMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/MetadataRoot.h"
#include "grvn/RandomReader.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using corvel::RESULT;
namespace rc = corvel::rc;

// ---------------------------------------------------------------- cells and file

namespace {

// These characters separate cells and rows in the output, so a value that contains one would shift
// the columns after it.
bool IsBreak(wchar_t c) { return c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

// Used for the lens and spirit level tables, one byte per character. Characters up to 0xFF keep
// their code as the byte value, and higher ones become a question mark, so the cell has as many
// bytes as the text has characters.
std::string Latin1Cell(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (IsBreak(c)) {
      out.push_back(' ');
    } else if (static_cast<std::uint32_t>(c) > 0xFF) {
      out.push_back('?');
    } else {
      out.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// Used for the all-metadata table. Breaks are replaced before the conversion, while each is still
// a single character.
std::string Utf8Cell(const std::wstring& text) {
  std::wstring clean = text;
  for (wchar_t& c : clean)
    if (IsBreak(c)) c = L' ';
  return platform::os::WideToUtf8(clean);
}

// Destroying an output that was not published deletes its temporary file.
CCsvOutput::~CCsvOutput() { Discard(); }

// The temporary file lies beside the target so that Publish can put it in place with a rename
// instead of a copy. A failed open sets m_failed, which makes each later Write return false.
bool CCsvOutput::Open(const std::wstring& target) {
  const fs::path path = ToFsPath(target);
  m_targetPath = path.string();
  m_tempPath = platform::os::TempPathBeside(path).string();
  m_stream.open(m_tempPath, std::ios::out | std::ios::binary | std::ios::trunc);
  m_failed = !m_stream.is_open();
  return !m_failed;
}

bool CCsvOutput::Write(const std::string& bytes) {
  if (m_failed || !m_stream.is_open()) return false;
  m_stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a full disk or lost drive to light on the row that hit it, not at some
  // later write. The failure is sticky: once m_failed is set, nothing more is written.
  m_stream.flush();
  if (!m_stream) m_failed = true;
  return !m_failed;
}

bool CCsvOutput::Publish() {
  // A second call after success returns true without touching the file. If the stream was never
  // opened, the result is false.
  if (!m_stream.is_open() || m_published) return m_published;
  // Closing can itself fail on the last buffered bytes, so the stream is closed before its state
  // is tested, and the rename happens only after both.
  m_stream.close();
  if (m_failed || m_stream.fail()) {
    m_failed = true;
    Discard();
    return false;
  }
  std::error_code ec;
  fs::rename(m_tempPath, m_targetPath, ec);
  if (ec) {
    m_failed = true;
    Discard();
    return false;
  }
  m_published = true;
  return true;
}

// Can be called repeatedly: the cleared path turns later calls into no-ops, and after Publish the
// m_published flag protects the finished file.
void CCsvOutput::Discard() {
  if (m_published || m_tempPath.empty()) return;
  // The stream is closed first because Windows normally refuses to delete a file that is still
  // open.
  if (m_stream.is_open()) m_stream.close();
  std::error_code ec;
  fs::remove(m_tempPath, ec);
  m_tempPath.clear();
}

// ---------------------------------------------------------------- CookeMetaHandler

namespace {

// The position in this table is the column key used in LensRow, so the order must match the
// numbers passed to emplace in the decoders. A caption that ends in an open bracket is completed
// by WriteRow with the unit, as in "Focus Distance(mm)".
constexpr const char* kCaptions[17] = {
    "Calibration",
    "Focus Distance(",
    "Aperture Value",
    "Aperture Ring T Stop Integer",
    "Aperture Ring T Stop Fraction(+ n/10)",
    "Current Focal Length(mm)",
    "Hyperfocal Distance(",
    "Near Focus Distance(",
    "Far Focus Distance(",
    "Horizontal Field of View(deg)",
    "Entrance Pupil Position(",
    "Normalised Zoom Value",
    "Lens Serial Number",
    "Cooke Protocol User Metadata",
    "Lens Attributes",
    "Camera Tilt Angle",
    "Camera Roll Angle",
};

// Keys 0..14 (lens) or 15..16 (spirit level).
std::pair<int, int> ColumnsOf(std::uint32_t mode) { return mode == 1 ? std::pair{15, 16} : std::pair{0, 14}; }

// Compares all 16 bytes except the positions in skip, which may hold any value. Callers use this
// for key bytes that vary between elements or sets of the same kind.
bool MatchesExcept(const KLVKey& key, const std::array<std::uint8_t, 16>& pattern, std::initializer_list<int> skip) {
  for (int i = 0; i < 16; ++i) {
    bool skipped = false;
    for (int s : skip) skipped = skipped || s == i;
    if (!skipped && key[static_cast<std::size_t>(i)] != pattern[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

constexpr std::array<std::uint8_t, 16> kEssencePrefix = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00,
                                                         0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
constexpr std::array<std::uint8_t, 16> kCookeSet = {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C,
                                                    0x20, 0x4F, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81};
constexpr std::array<std::uint8_t, 16> kPostureSet = {0x85, 0x10, 0x08, 0x00, 0x46, 0x78, 0x03, 0x00,
                                                      0x51, 0x5E, 0x1A, 0x19, 0x33, 0xF9, 0x11, 0xE0};

// Positions 12 to 15 are left out of the pattern match, then position 12 is limited to two values.
// This is wider than IsAncElement, which requires 0x17 there and fixes the three bytes after it.
bool IsAcceptedElement(const KLVKey& key) {
  return MatchesExcept(key, kEssencePrefix, {7, 12, 13, 14, 15}) && (key[12] == 0x07 || key[12] == 0x17);
}
bool IsAncElement(const KLVKey& key) { return MatchesExcept(key, kEssencePrefix, {7}); }

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Each byte as one character.
std::wstring ByteChars(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, std::size_t count = SIZE_MAX) {
  // Bytes are widened one to one without decoding. A start at or past the end gives an empty
  // string, which DecodeCooke relies on when a record stops before the serial number.
  std::wstring out;
  for (std::size_t i = from; i < bytes.size() && out.size() < count; ++i) out.push_back(static_cast<wchar_t>(bytes[i]));
  return out;
}

// The lens record carries six value bits in a byte, so the top two are masked off before the parts
// are joined.
unsigned Low6(std::uint8_t b) { return b & 0x3Fu; }

// The mask removes flag bits that share the high nibble with the tens digit. With mask 0x7, 0xD9
// gives tens 5 and units 9, so 59. A units digit above 9 throws, and dataElement then drops the
// row.
int Bcd(std::uint8_t byte, unsigned tensMask) {
  const int units = byte & 0x0F;
  if (units > 9) throw std::runtime_error("valid date time decimal units");
  return units + 10 * static_cast<int>((byte >> 4) & tensMask);
}

}  // namespace

// A failed open does not throw here; CNodeMeta::Initialize asks IsOpen before it goes on.
CookeMetaHandler::CookeMetaHandler(const std::wstring& outputPath, std::uint32_t mode)
    : m_mode(mode), m_parser(createMXFAcquisitionMetadataModelParser()) {
  m_output.Open(outputPath);
}

// Only the edit rate is needed from the header. If the master metadata cannot be built, the export
// continues and TimecodeText uses its default rate.
void CookeMetaHandler::model(const std::shared_ptr<MetadataRoot>& root) {
  try {
    m_master = createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(root));
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CookeMetaHandler::model> <exception %s>", e.what());
  }
}

void CookeMetaHandler::systemElement(const KLVKey& key, const std::uint8_t* data, std::size_t length) {
  // The system metadata pack carries the user time stamp at bytes 40 to 56.
  if (key[14] != 0x01 || data == nullptr || length < 57) return;
  // In the copied stamp, bytes 1 to 4 are frames, seconds, minutes and hours, as TimecodeText
  // reads them. A system element rejected above leaves the previous stamp in place.
  std::copy(data + 40, data + 57, m_timeStamp.begin());
}

// The accepted key is remembered because dataElement receives only bytes and a length, and has to
// know which element they belong to. The reader must therefore call this before it delivers the
// data.
bool CookeMetaHandler::filter(const KLVKey& key) {
  if (!IsAcceptedElement(key)) return false;
  m_elementKey = key;
  return true;
}

std::string CookeMetaHandler::TimecodeText() const {
  const std::uint8_t frames = m_timeStamp[1];
  const std::uint8_t seconds = m_timeStamp[2];
  const std::uint8_t minutes = m_timeStamp[3];
  const std::uint8_t hours = m_timeStamp[4];
  const int hh = Bcd(hours, 0x3);
  const int mm = Bcd(minutes, 0x7);
  const int ss = Bcd(seconds, 0x7);
  int ff = Bcd(frames, 0x3);
  // 24000/1001 stands in when there is no master metadata or its rate has a zero denominator. At
  // that rate the frame number is used as stored.
  std::int64_t num = 24000;
  std::int64_t den = 1001;
  if (m_master) {
    const MXFRational rate = m_master->getEditRate();
    if (rate.denominator != 0) {
      num = rate.numerator;
      den = rate.denominator;
    }
  }
  // Rates are compared by cross multiplication, so 50/1 and 100/2 count as equal and no rounding
  // is involved.
  const auto is = [&](std::int64_t n, std::int64_t d) { return num * d == n * den; };
  // Above 30 frames per second the stamp counts frame pairs, and a flag bit tells the second frame
  // of the pair. At 50 fps, an hours byte of 0x90 with a frames byte of 0x12 means hour 10 and
  // frame 2 * 12 + 1 = 25. The other fast rates keep that flag in the seconds byte.
  if (is(50, 1)) {
    ff = 2 * ff + ((hours >> 7) & 1);
  } else if (is(48000, 1001) || is(48, 1) || is(60000, 1001) || is(60, 1)) {
    ff = 2 * ff + ((seconds >> 7) & 1);
  }
  char text[32];
  // A point before the frame number marks drop-frame time code, which is bit 6 of the frames byte.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", hh, mm, ss, (frames & 0x40) != 0 ? '.' : ':', ff);
  return text;
}

// Fills columns 0 to 14 from the private properties of one set. Each block first checks that the
// record is long enough for the bytes it reads, so a short record leaves cells empty. A malformed
// unit property throws and costs the whole row.
void CookeMetaHandler::DecodeCooke(const UserDefinedAcquisitionMetadata& set, LensRow& row) {
  const KLVKey lensData = grvn::darkPropertyKeyForTag(0xE201);
  const KLVKey userMeta = grvn::darkPropertyKeyForTag(0xE202);
  const KLVKey lensUnit = grvn::darkPropertyKeyForTag(0xE203);
  const KLVKey attribute = grvn::darkPropertyKeyForTag(0x8007);
  if (set.hasDarkProperty(lensData)) {
    const std::vector<std::uint8_t>& q = set.getDarkProperty(lensData);
    // The fixed part of the record is read up to index 26, so it needs at least 27 bytes.
    if (q.size() > 26) {
      // Millimetres apply unless the unit property holds 1. The choice is kept in a member because
      // WriteRow needs it for the header captions.
      m_millimetres = true;
      if (set.hasDarkProperty(lensUnit)) {
        const std::vector<std::uint8_t>& unit = set.getDarkProperty(lensUnit);
        if (unit.empty()) throw std::runtime_error("successful get()");
        if (unit.size() != 1) throw std::runtime_error("valid external length");
        m_millimetres = unit[0] != 1;
        row.emplace(0, std::to_wstring(unit[0]));
      }
      // Joins four bytes of six bits each, highest first, into a 24-bit count. Bytes 0x40 0x40
      // 0x4F 0x50 give 15 * 64 + 16 = 976, printed as 976.0 in millimetres or 97.6 in inches,
      // where the count is in tenths. All 24 bits set means infinity.
      const auto distance = [&](std::size_t p) -> std::wstring {
        const unsigned d = (Low6(q[p]) << 18) | (Low6(q[p + 1]) << 12) | (Low6(q[p + 2]) << 6) | Low6(q[p + 3]);
        if (d == 0xFFFFFF) return L"inf";
        return Wide(Fixed(m_millimetres ? double(d) : double(d) / 10.0, 1));
      };
      row.emplace(1, distance(1));
      // Twelve bits in hundredths: 0x44 and 0x58 give 4 * 64 + 24 = 280, printed as 2.80.
      row.emplace(2, Wide(Fixed((Low6(q[5]) * 64 + Low6(q[6])) * 0.01, 2)));
      // The value has eight bits, and its top bit is stored as bit 6 of the next byte; doubling
      // 0x40 gives the 128 it stands for. With q[7] at 0x1C the result is 2.8, or 15.6 if that bit
      // is set. The low nibble of q[8] goes to the next column.
      row.emplace(3, Wide(Fixed(((q[8] & 0x40) * 2 + (q[7] & 0x7F)) * 0.1, 1)));
      row.emplace(4, std::to_wstring(q[8] & 0x0F));
      row.emplace(5, std::to_wstring((q[9] & 0x0F) * 64 + Low6(q[10])));
      row.emplace(6, distance(11));
      row.emplace(7, distance(15));
      row.emplace(8, distance(19));
      row.emplace(9, Wide(Fixed(((q[23] & 0x1F) * 64 + Low6(q[24])) * 0.1, 1)));
      double pupil = (q[25] & 0x0F) * 64 + Low6(q[26]);
      // The pupil position is a sign bit plus a ten-bit magnitude, not two's complement. Bytes
      // 0x61 and 0x44 give -(1 * 64 + 4) = -68, shown as -68.0 in millimetres or -6.8 in inches.
      if ((q[25] & 0x20) != 0) pupil = -pupil;
      if (!m_millimetres) pupil /= 10.0;
      row.emplace(10, Wide(Fixed(pupil, 1)));
    }
    if (q.size() > 27) {
      // The high bits of this byte select how the zoom value is coded, and with it where the
      // serial number starts. 0xB2 is the short form, 50 hundredths or 0.50. 0x47 followed by 0x74
      // is the long form, 7 * 64 + 52 = 500 thousandths or 0.500.
      const std::uint8_t s = q[27];
      std::size_t serial = 28;
      if ((s & 0x80) != 0) {
        row.emplace(11, Wide(Fixed((s & 0x7F) * 0.01, 2)));
        serial = 29;
      } else if ((s & 0xF0) == 0x40) {
        // The size check above covers only index 27, so this byte is read with at(), which throws
        // if the record ends here.
        row.emplace(11, Wide(Fixed(((s & 0x0F) * 64 + Low6(q.at(28))) * 0.001, 3)));
        serial = 30;
      } else {
        row.emplace(11, L"0");
      }
      // At most nine characters are taken; a shorter record gives a shorter or empty serial
      // number.
      row.emplace(12, ByteChars(q, serial, 9));
    }
  }
  row.emplace(13, set.hasDarkProperty(userMeta) ? ByteChars(set.getDarkProperty(userMeta)) : std::wstring());
  row.emplace(14, set.hasDarkProperty(attribute) ? ByteChars(set.getDarkProperty(attribute)) : std::wstring());
}

void CookeMetaHandler::DecodePosture(const UserDefinedAcquisitionMetadata& set, LensRow& row) {
  // An absent property leaves its cell empty, while one that is not four bytes long throws and
  // drops the row.
  const auto angle = [&](std::uint16_t tag, int key) {
    const KLVKey k = grvn::darkPropertyKeyForTag(tag);
    if (!set.hasDarkProperty(k)) return;
    const std::vector<std::uint8_t>& v = set.getDarkProperty(k);
    if (v.size() != 4) throw std::runtime_error("valid external length");
    const std::uint32_t raw = (std::uint32_t(v[0]) << 24) | (std::uint32_t(v[1]) << 16) | (std::uint32_t(v[2]) << 8) | v[3];
    // The big-endian word is reinterpreted as signed, so angles can be negative: 0xFFFF7360 is
    // -36000, which prints as -1.00000.
    const auto value = static_cast<std::int32_t>(raw);
    row.emplace(key, Wide(Fixed(static_cast<double>(value) / 36000.0, 5)));
  };
  angle(0x8414, 15);
  angle(0x8415, 16);
}

// Runs once the element's key and the frame's time stamp have been stored by filter and
// systemElement. An element without packets gives no row, but one whose packets hold no lens data
// still gives a row with its time code and empty cells.
void CookeMetaHandler::dataElement(const std::uint8_t* data, std::size_t length) {
  if (m_output.Failed() || !IsAncElement(m_elementKey)) return;
  try {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), length));
    grvn::AncPacketList packets;
    ReadAncPacketBatch(in, packets);
    // The packet batch must end exactly where the element does; leftover or missing bytes mean it
    // was misread, and the row is dropped.
    if (length != 0 && static_cast<std::size_t>(in.tellg()) != length) throw std::runtime_error("valid external length");
    if (packets.empty()) return;
    const AcquisitionMetadataObjectList objects = ParseAncAcquisitionMetadata(packets, m_parser);
    LensRow row;
    for (const auto& object : objects) {
      if (const auto lens = std::dynamic_pointer_cast<LensUnitMetadata>(object)) {
        if (lens->hasLensAttributes()) row.emplace(14, platform::os::Utf8ToWide(lens->getLensAttributes()));
      }
      if (const auto user = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(object)) {
        const KLVKey& id = user->getUDAMSetIdentifier();
        if (MatchesExcept(id, kCookeSet, {10, 11})) DecodeCooke(*user, row);
        if (MatchesExcept(id, kPostureSet, {7})) DecodePosture(*user, row);
      }
    }
    // Nothing is written until every set has been decoded and the time code is valid, so an
    // exception cannot leave half a row in the file.
    WriteRow(row, TimecodeText());
  } catch (...) {
    // A malformed packet, time code or lens record drops this frame's row.
  }
}

// The header waits for the first row because its captions depend on the unit found while decoding.
// Header and row go out in one write.
void CookeMetaHandler::WriteRow(const LensRow& row, const std::string& timecode) {
  const auto [firstKey, lastKey] = ColumnsOf(m_mode);
  std::string text;
  if (!m_headerWritten) {
    text += "Index\tTimecode";
    for (int k = firstKey; k <= lastKey; ++k) {
      std::string caption = kCaptions[k];
      // The open bracket at the end of the caption marks a distance column, the kind whose unit
      // varies.
      if (caption.back() == '(') caption += m_millimetres ? "mm)" : "inch)";
      text += "\t" + caption;
    }
    text += "\r\n";
  }
  text += std::to_string(m_rowCounter) + "\t" + timecode;
  for (int k = firstKey; k <= lastKey; ++k) {
    text += "\t";
    // A missing value still gets its tab, which keeps later cells under their captions.
    const auto it = row.find(k);
    if (it != row.end()) text += Latin1Cell(it->second);
  }
  text += "\r\n";
  if (m_output.Write(text)) {
    m_headerWritten = true;
    // The counter advances only for rows that were written, so this Index column numbers rows, not
    // clip frames, and has no gaps where a frame was dropped.
    ++m_rowCounter;
  }
}

// ---------------------------------------------------------------- CNodeMeta

CNodeMeta::CNodeMeta() = default;
CNodeMeta::~CNodeMeta() { Release(); }

void CNodeMeta::SetCsvMode(const boost::any* parameter) {
  // The default is set before the parameter is examined, so an absent, empty, wrongly typed or
  // out-of-range parameter all end in spirit level mode.
  m_mode = corvel::ITranscoder::CSV_MODE_SPIRIT_LEVEL;
  if (parameter == nullptr || parameter->empty()) return;
  // The pointer form of any_cast returns null on a type mismatch instead of throwing.
  const auto* mode = boost::any_cast<corvel::ITranscoder::CSV_MODE>(parameter);
  if (mode == nullptr || *mode > corvel::ITranscoder::CSV_MODE_ALL) {
    CRV_LOG(1, "<CNodeMeta::SetCsvMode> <Invalid parameter>");
    return;
  }
  m_mode = *mode;
}

RESULT CNodeMeta::Initialize(IGraphProperty* property) {
  // Releasing first lets a node be initialized again: leftovers of an earlier run, including an
  // unpublished temporary file, are gone before new ones are made.
  Release();
  m_clip = property != nullptr ? property->GetClip() : nullptr;
  if (m_clip == nullptr) {
    CRV_LOG(1, "<CNodeMeta::Initialize> <Cannot get Clip>");
    return rc::FAIL;
  }
  m_clipPath.clear();
  m_clip->GetFilePath(&m_clipPath);
  std::replace(m_clipPath.begin(), m_clipPath.end(), L'\\', L'/');
  m_firstFrame = property->GetStartFrame();
  m_frameCount = property->GetFrameCount();
  m_headerWritten = false;
  m_columns.clear();

  {
    std::error_code ec;
    const fs::path out = ToFsPath(m_outputPath);
    bool same = false;
    // Asks the file system whether both paths lead to the same file, so a different spelling or a
    // link to the clip is caught too. It runs only if the output exists, and before any output is
    // opened.
    if (fs::exists(out, ec) && !ec) same = fs::equivalent(ToFsPath(m_clipPath), out, ec);
    if (ec) {
      CRV_LOG(1, "<CNodeMeta::Initialize> <File system error>");
      return rc::FAIL;
    }
    if (same) {
      CRV_LOG(1, "<CNodeMeta::Initialize> <Cannot overwrite input file>");
      return rc::FAIL;
    }
  }

  if (m_mode != corvel::ITranscoder::CSV_MODE_ALL) {
    try {
      m_input = OpenMxfByteStream(m_clipPath);
      if (m_input->good()) ResetMxfStreamBuffer(*m_input);
      m_handler = std::make_shared<CookeMetaHandler>(m_outputPath, m_mode);
      if (!m_handler->IsOpen()) {
        CRV_LOG(1, "<CNodeMeta::Initialize> <Cannot open output file>");
        Release();
        return rc::FAIL;
      }
      m_reader = createGRVNRandomReader(m_input, 1);
      // One handler object serves all three roles, since a row combines the header's edit rate,
      // the system item's time stamp and the ancillary data. It is attached before reading starts
      // because the reader delivers what it finds through these callbacks.
      m_reader->setMetadataHandler(m_handler);
      m_reader->setSDTICPSystemHandler(m_handler);
      m_reader->setEssenceHandler(m_handler);
      m_reader->readMetadata(-1);
      m_reader->prepareEssence(0, 0);
    } catch (const std::ios_base::failure& e) {
      CRV_LOG(1, "<CNoedMeta::Initialize> I/O Error %s", e.what());
      Release();
      return rc::FAIL;
    } catch (const std::exception& e) {
      CRV_LOG(1, "<CNoedMeta::Initialize> Exception %s", e.what());
      Release();
      return rc::FAIL;
    } catch (...) {
      CRV_LOG(1, "<CNoedMeta::Process> Unknown Exception");
      Release();
      return rc::FAIL;
    }
    return rc::OK;
  }

  // All metadata.
  try {
    m_mxfMeta = std::make_shared<CMxfMeta>();
    const std::uint32_t codec = m_mxfMeta->ReadMeta(m_clipPath, 0);
    // The codec decides which NRT reader understands the clip. With any other codec, or after an
    // exception, both readers stay null: Initialize still succeeds, ProcessAll writes no rows, and
    // an empty file is published at the end.
    if (codec == 5) {
      m_nrt = std::make_shared<CK90RawNrtMeta>();
    } else if (codec == 6 || codec == 11) {
      m_nrt = std::make_shared<CK70RawNrtMeta>();
    } else if (codec == 9 || codec == 10 || codec == 18) {
      m_nrt = std::make_shared<CVespNrtMeta>();
    } else {
      m_mxfMeta.reset();
    }
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CNoedMeta::Initialize> Exception %s", e.what());
    m_mxfMeta.reset();
    m_nrt.reset();
  }
  m_output = std::make_unique<CCsvOutput>();
  if (!m_output->Open(m_outputPath)) {
    CRV_LOG(1, "<CNodeMeta::Initialize> <Cannot open output file>");
    Release();
    return rc::FAIL;
  }
  return rc::OK;
}

// Shared end of both routes. With a frame count of 10, the call for index 9 publishes the file. An
// earlier write failure prevents that, and Release then deletes the temporary file.
RESULT CNodeMeta::AfterFrame(std::uint64_t index, bool writeFailed) {
  if (!writeFailed && index + 1 == m_frameCount) {
    const bool published = m_handler ? m_handler->Publish() : (m_output && m_output->Publish());
    writeFailed = !published;
  }
  if (writeFailed) {
    CRV_LOG(1, "<CNodeMeta::Process> <Failed to write file>");
    return rc::WRITE_FAILED;
  }
  return rc::OK;
}

RESULT CNodeMeta::Process(const std::uint64_t* frame) {
  if (frame == nullptr) return rc::FAIL;
  if (m_mode == corvel::ITranscoder::CSV_MODE_ALL) return ProcessAll(*frame);
  if (!m_reader || !m_handler) return rc::FAIL;
  try {
    // The row is written inside this call, through the handler's callbacks. The frame index counts
    // from the start of the range, so the first frame is added to get the clip position.
    m_reader->readEssence(0, static_cast<std::int64_t>(m_firstFrame + *frame));
  } catch (const std::ios_base::failure& e) {
    CRV_LOG(1, "<CNoedMeta::Process> I/O Error %s", e.what());
    return rc::FAIL;
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CNoedMeta::Process> Exception %s", e.what());
    return rc::FAIL;
  } catch (...) {
    CRV_LOG(1, "<CNoedMeta::Process> Unknown Exception");
    return rc::FAIL;
  }
  // A callback cannot return a write error through the reader, so the handler's state is queried
  // afterwards.
  return AfterFrame(*frame, m_handler->WriteFailed());
}

RESULT CNodeMeta::ProcessAll(std::uint64_t index) {
  if (!m_output) return rc::FAIL;
  const std::int64_t f = static_cast<std::int64_t>(m_firstFrame + index);
  bool read = false;
  std::map<std::string, std::string> table;  // ordered by the bytes of the name
  if (m_mxfMeta && m_nrt) {
    try {
      read = m_mxfMeta->ReadFrameMeta(f);
      if (read && m_nrt->Read(corvel::METADATATYPE_MXF, m_clipPath, m_mxfMeta.get()) && m_mxfMeta->m_metadata) {
        corvel::CTimecode start;
        // The start time code is kept in members, so a frame that fails to supply it uses the last
        // one found.
        if (m_nrt->GetStartTimecode(&start) == rc::OK) {
          m_startFrame = start.GetFrame();
          m_startMode = start.GetFrameMode();
        }
        std::vector<std::wstring> names;
        DisplayMetaList rows;
        m_nrt->GetMetaNameList(&names);
        m_nrt->GetDisplayMeta(0, &rows);
        if (!names.empty() && !rows.empty()) {
          // Three names have their own getters; the others take the value of the first display row
          // with the same caption. A name without a match stays in the table with an empty value.
          for (const std::wstring& name : names) {
            std::wstring column = name;
            std::wstring value;
            if (name == L"Cooke Distortion Mapping") {
              value = m_nrt->GetCookeStartupCommand();
            } else if (name == L"ZEISS eXtended Data") {
              value = m_nrt->GetZeissExtendedData();
              // A value that opens with a brace goes under a different column name. This happens
              // before the table is filled, so the column is sorted by its new name.
              if (!value.empty() && value[0] == L'{') column = L"com.zeiss.LensCorrection";
            } else if (name == L"Cooke Inertial Data") {
              value = m_nrt->GetCookeInertialData();
            } else {
              for (const DisplayMetaRow& row : rows) {
                if (row.caption == name) {
                  value = row.value;
                  break;
                }
              }
            }
            // If two names convert to the same text, the first value is kept, as emplace does not
            // overwrite.
            table.emplace(Utf8Cell(column), Utf8Cell(value));
          }
        }
      }
    } catch (const std::exception&) {
      read = false;
    }
  }
  if (!read) return AfterFrame(index, false);  // no row for a frame whose metadata cannot be read

  std::string text;
  if (!m_headerWritten) {
    text += "Index\tTimecode\t";
    for (const auto& [name, value] : table) {
      // The first row fixes the set and order of columns. Later rows look their values up by these
      // names: a missing one gives an empty cell, and a name that first appears later gets no
      // column.
      m_columns.push_back(name);
      text += name + "\t";
    }
    text += "\r\n";
  }
  // The start is offset by the position in the clip, not in the range. With start frame 86400,
  // first frame 100 and index 5, the time code is that of frame 86505.
  corvel::CTimecode tc(m_startFrame + static_cast<std::uint32_t>(f), static_cast<corvel::FRAMEMODE>(m_startMode));
  std::wstring tcText = tc.GetString(true, false);
  // In an 11-character time code, positions 5 and 8 are the separators before the seconds and the
  // frames. Swapping them turns 01:02.03:04 into 01:02:03.04, the form the lens table uses.
  if (tcText.size() == 11) std::swap(tcText[5], tcText[8]);
  // The index follows the frame, so a skipped frame leaves a gap in the numbering, unlike in the
  // lens table.
  text += std::to_string(index + 1) + "\t" + Utf8Cell(tcText) + "\t";
  for (const std::string& name : m_columns) {
    const auto it = table.find(name);
    if (it != table.end()) text += it->second;
    text += "\t";
  }
  text += "\r\n";
  const bool written = m_output->Write(text);
  if (written) m_headerWritten = true;
  return AfterFrame(index, !written);
}

RESULT CNodeMeta::Finalize() {
  Release();
  return rc::OK;
}

// Used by Initialize, Finalize and the destructor, and harmless when repeated. Discarding removes
// an unfinished output but leaves a published one alone.
void CNodeMeta::Release() {
  if (m_handler) m_handler->Discard();  // nothing once published
  m_reader.reset();
  m_handler.reset();
  m_input.reset();
  if (m_output) m_output->Discard();
  m_output.reset();
  m_nrt.reset();
  m_mxfMeta.reset();
}
