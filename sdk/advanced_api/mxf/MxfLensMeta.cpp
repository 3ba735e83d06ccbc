/*
 * Reads the opening frames of a clip through the MXF kit and gathers the parts of a lens startup
 * command from their acquisition metadata, plus a flag for inertial tracking data. The constructor
 * drives it: Initialize opens the file, registers a handler and reads frame 0, and what that frame
 * held decides which further frames are read. During the reads the handler passes the kit's
 * callbacks back to the object, where model() stores the metadata and dataElement() fills the map
 * of parts. The callbacks report through members, so Initialize clears m_ok before a read and
 * inspects it afterwards.
 */
#include "mxf/MxfLensMeta.h"

#include <fendrel/Log.h>
#include "grvn/HeaderMetadata.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"
#include "metadata/DarkPropertyValues.h"
#include "mxf/AncPacketBatch.h"
#include "mxf/EssenceFormatName.h"
#include "mxf/MxfByteStream.h"
#include "mxf/MxfMeta.h"

#include <platform/os/Text.h>

#include <exception>

namespace {

// Dark property keys of the lens items of a user-defined acquisition
// metadata set: 9C EF 38 E7 D8 04 25 C1 C3 D1 tt tt 9C AD 11 E0.
constexpr KLVKey LensItemKey(std::uint16_t tag) {
  // The tag fills bytes 10 and 11, high byte first: 0xE20A gives E2 0A.
  return KLVKey(std::array<std::uint8_t, 16>{0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1,
                                             static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag),
                                             0x9C, 0xAD, 0x11, 0xE0});
}

constexpr KLVKey kLeaderPart = LensItemKey(0xE20A);
constexpr KLVKey kShadingPart = LensItemKey(0xE20B);
constexpr KLVKey kDistortionPart = LensItemKey(0xE20C);
constexpr KLVKey kInertialCalPart = LensItemKey(0xE20D);
constexpr KLVKey kTrailerPart = LensItemKey(0xE210);
constexpr KLVKey kExtension1 = LensItemKey(0xE211);
constexpr KLVKey kInertialTrackingData = LensItemKey(0xE208);

// Frames read after frame 0.
constexpr std::int64_t kLastPartFrame = 31;
constexpr std::int64_t kLastInertialFrame = 3;

// Returns -1 for a character that is no hexadecimal digit, which dataElement uses to reject an
// extension number.
int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

}  // namespace

std::wstring BytesToHexString(const std::vector<std::uint8_t>& bytes) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first, so 0x5A becomes "5A".
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

// --- handler -------------------------------------------------------------------------------------

void CMxfLensMetaHandler::model(const std::shared_ptr<MetadataRoot>& root) { m_meta->model(root); }

bool CMxfLensMetaHandler::filter(const KLVKey& key) { return IsDataItemKey(key); }

void CMxfLensMetaHandler::dataElement(const std::uint8_t* data, std::size_t length) {
  m_meta->dataElement(data, length);
}

// --- CMxfLensMeta ------------------------------------------------------------------------------------

CMxfLensMeta::CMxfLensMeta(const std::wstring& path) {
  Initialize(path);
  // The test is on the metadata and the reader, not on Initialize's result: a clip whose format
  // Initialize does not accept still has its later frames searched.
  if (!m_metadata || !m_reader) return;
  const std::int64_t duration = m_metadata->getDuration();
  if (!m_parts.empty()) {
    // Parts can be spread over several frames, so this loop has no early exit. A clip of 10 frames
    // is read up to frame 9.
    for (std::int64_t frame = 1; frame <= kLastPartFrame && frame < duration; ++frame) ReadFrame(frame);
  } else if (!m_inertial) {
    for (std::int64_t frame = 1; frame <= kLastInertialFrame && frame < duration; ++frame) {
      ReadFrame(frame);
      if (m_inertial) break;
    }
  }
}

CMxfLensMeta::~CMxfLensMeta() {
  // The reader goes first because its handler holds a plain pointer to this object.
  m_reader.reset();
  m_metadata.reset();
  m_parts.clear();
}

void CMxfLensMeta::ReadFrame(std::int64_t frame) {
  // Callbacks run inside this call, so the counter moves on only when the read did not throw.
  m_reader->readEssence(0, frame);
  ++m_framesRead;
}

bool CMxfLensMeta::Initialize(const std::wstring& path) {
  m_ok = false;
  m_path = path;
  try {
    const std::shared_ptr<std::istream> stream = OpenMxfByteStream(path);
    if (!stream->good()) {
      CRV_LOG(1, "<CMxfLensMeta::Initialize> <MXF file NG>");
      return false;
    }
    ResetMxfStreamBuffer(*stream);
    m_reader = createGRVNRandomReader(stream, 1);
    const auto handler = std::make_shared<CMxfLensMetaHandler>(this);
    m_reader->setMetadataHandler(handler);
    m_reader->setEssenceHandler(handler);

    // From here m_ok can become true only through model(), which the kit calls while it parses the
    // header.
    m_ok = false;
    m_reader->readMetadata(-1);
    if (!m_ok) return false;

    m_reader->prepareEssence(0, 0);
    m_ok = false;
    m_dataElement = false;
    ReadFrame(0);
    // One parsed data element is enough: this overrides the false that a later, failing element of
    // the same frame leaves in m_ok.
    m_ok = m_dataElement;
  } catch (...) {
    CRV_LOG(1, "<CMxfLensMeta::Initialize> <exception in reading %s>", platform::os::WideToUtf8(path).c_str());
    m_ok = false;
  }
  if (m_ok) {
    std::wstring name;
    GetEssenceFormatName(name, m_metadata, false);
    m_ok = name.find(L"K70RAW") != std::wstring::npos || name.find(L"V-QRL") != std::wstring::npos ||
           name.find(L"GVX7100") != std::wstring::npos;
  }
  return m_ok;
}

void CMxfLensMeta::model(const std::shared_ptr<MetadataRoot>& root) {
  try {
    m_metadata = createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(root));
    m_ok = true;
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CMxfLensMeta::model> <exception %s>", e.what());
    m_ok = false;
  }
}

void CMxfLensMeta::dataElement(const std::uint8_t* data, std::size_t length) {
  try {
    const auto sets = ParseAncDataElement(data, length);
    for (const std::shared_ptr<AcquisitionMetadataObject>& object : sets) {
      const auto set = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(object);
      if (!set) continue;
      auto hex = [&](const KLVKey& key) { return BytesToHexString(getDarkPropertyValue<MXFDataStream>(*set, key)); };
      // The chain takes at most one part from a set. A part seen again in a later set or frame
      // replaces the earlier text under its key.
      if (set->hasDarkProperty(kLeaderPart)) {
        m_parts[kLeaderKey] = hex(kLeaderPart);
      } else if (set->hasDarkProperty(kShadingPart)) {
        m_parts[kShadingKey] = hex(kShadingPart);
      } else if (set->hasDarkProperty(kDistortionPart)) {
        m_parts[kDistortionKey] = hex(kDistortionPart);
      } else if (set->hasDarkProperty(kInertialCalPart)) {
        m_parts[kInertialCalKey] = hex(kInertialCalPart);
      } else if (set->hasDarkProperty(kTrailerPart)) {
        m_parts[kTrailerKey] = hex(kTrailerPart);
      } else if (set->hasDarkProperty(kExtension1)) {
        const std::wstring h = hex(kExtension1);
        // Byte 0 names the extended part, byte 1 the extension number.
        const int high = h.size() >= 4 ? HexValue(h[2]) : -1;
        const int low = h.size() >= 4 ? HexValue(h[3]) : -1;
        // The number is 1 to 255 when valid, so base + n stays below the next base (256 + 255 =
        // 511). Bytes 53 02 AA give part "53", n = 2 and payload "AA", stored at key 258.
        const int n = high < 0 || low < 0 ? -1 : high * 16 + low;
        if (n < 1) {
          CRV_LOG(3, "<CMxfLensMeta::dataElement> Unknown Extension : [%ls]", h.c_str());
          continue;
        }
        const std::wstring part = h.substr(0, 2);
        const std::wstring payload = h.substr(4);
        if (part == L"53") m_parts[kShadingKey + n] = payload;
        else if (part == L"44") m_parts[kDistortionKey + n] = payload;
        else if (part == L"49") m_parts[kInertialCalKey + n] = payload;
      }
      if (set->hasDarkProperty(kInertialTrackingData)) m_inertial = true;
      if (!m_parts.empty()) m_hasParts = true;
    }
    m_ok = true;
    m_dataElement = true;
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CMxfLensMeta::dataElement> <exception %s>", e.what());
    m_ok = false;
  }
}

std::wstring CMxfLensMeta::GetStartupCommand() const {
  std::wstring text;
  // The map iterates in ascending key order, which puts each part's extensions directly after it
  // and the trailer last.
  for (const auto& [key, part] : m_parts) text += part;
  return text;
}
