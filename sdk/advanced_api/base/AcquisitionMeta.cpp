/*
 * Decodes camera and lens settings on request from a byte packet that is copied in at
 * construction, next to an optional BODY_UMID_WHEN stamp. A getter first asks Reach whether the
 * last byte it needs exists, then tests the field's invalid bit, then assembles the value, high
 * byte first. A short packet therefore loses its later fields while the earlier ones still decode.
 * On a missing or invalid field the numeric getters return false and leave their outputs
 * untouched, and the mode getters return their NONE value.
 */
#include <fendrel/AcquisitionMeta.h>

#include <cmath>

namespace corvel {

namespace {

// Byte positions of the frame metadata packet.
enum : std::size_t {
  // A Flags entry is the byte that holds the invalid bit of the field after it. Fields without one
  // carry that bit in their own first byte, such as bit 7 of kCaptureFps or bit 1 of kNDFilter.
  kAEMode = 0,
  kIrisFlags = 1,
  kIrisCode = 2,
  kIrisValue = 3,
  kFocusFlags = 5,
  kFocus = 6,
  kAFMode = 8,
  kMacro = 9,
  kZoomFlags = 10,
  kZoom = 11,
  kOpticalExtender = 13,
  kCCFilter = 15,
  kNDFilter = 16,
  kCaptureFps = 18,
  kShutterFlags = 20,
  kShutter = 21,
  kGainFlags = 23,
  kGain = 24,
  kElectricalExtender = 25,
  kWBMode = 27,
  kWhite = 28,
  kBlackLevelFlags = 30,
  kBlackLevel = 31,
  kGamma = 32,
};

// Masks off bit 7, which callers have already tested as the invalid bit. Bytes 0x0B 0xB8 give
// 3000.
std::uint16_t Value15(const std::uint8_t* p, std::size_t at) {
  return static_cast<std::uint16_t>(((p[at] & 0x7Fu) << 8) | p[at + 1]);
}

// mantissa * 10 ^ exponent, dividing for negative exponents so that values
// such as 3520e-3 come out as the nearest double to 3.52.
double Scale(std::uint16_t mantissa, int exponent) {
  // The exponent nibble allows -8 to 7, and powers of ten in that range are exact in a double, so
  // the one division or multiplication at the end is the only rounding.
  double scale = 1.0;
  for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) scale *= 10.0;
  return exponent < 0 ? mantissa / scale : mantissa * scale;
}

// Exponent nibble (biased by 8) and 12-bit mantissa of focus and zoom.
void ExponentMantissa(const std::uint8_t* p, std::size_t at, int* exponent,
                      std::uint16_t* mantissa) {
  *exponent = static_cast<int>(p[at] >> 4) - 8;
  *mantissa = static_cast<std::uint16_t>(((p[at] & 0x0Fu) << 8) | p[at + 1]);
}

// A stamp with all fields zero counts as not set; GetBodyUmidWhen refuses it.
bool WhenIsEmpty(const CAcquisitionMeta::BODY_UMID_WHEN& w) {
  return w.tag == 0 && w.high == 0 && w.low == 0 && w.extra1 == 0 && w.extra2 == 0;
}

// Compares field by field, so padding in the struct cannot affect the result.
bool WhenEquals(const CAcquisitionMeta::BODY_UMID_WHEN& a,
                const CAcquisitionMeta::BODY_UMID_WHEN& b) {
  return a.tag == b.tag && a.high == b.high && a.low == b.low && a.extra1 == b.extra1 &&
         a.extra2 == b.extra2;
}

}  // namespace

CAcquisitionMeta::CAcquisitionMeta() = default;

// Both inputs are copied, so the caller keeps its own memory. Null bytes or a zero length leave
// the packet empty, and a null stamp leaves m_when empty.
CAcquisitionMeta::CAcquisitionMeta(const std::uint8_t* bytes, std::uint32_t length,
                                   const BODY_UMID_WHEN* when) {
  if (bytes != nullptr && length != 0) m_packet.assign(bytes, bytes + length);
  if (when != nullptr) m_when = std::make_unique<BODY_UMID_WHEN>(*when);
}

// m_when is a unique_ptr, so the stamp has to be cloned by hand; both objects then own separate
// stamps.
CAcquisitionMeta::CAcquisitionMeta(const CAcquisitionMeta& other)
    : m_packet(other.m_packet),
      m_when(other.m_when ? std::make_unique<BODY_UMID_WHEN>(*other.m_when) : nullptr) {}

CAcquisitionMeta& CAcquisitionMeta::operator=(const CAcquisitionMeta& other) {
  if (this == &other) return *this;
  m_packet = other.m_packet;
  // A source without a stamp also clears the one held here.
  m_when = other.m_when ? std::make_unique<BODY_UMID_WHEN>(*other.m_when) : nullptr;
  return *this;
}

CAcquisitionMeta::~CAcquisitionMeta() = default;

// The packets must match in length and content. The stamp is compared only when the left object
// has one, and the right object must then hold an equal one.
bool CAcquisitionMeta::operator==(const CAcquisitionMeta& other) const {
  if (m_packet != other.m_packet) return false;
  if (!m_when) return true;
  return other.m_when && WhenEquals(*m_when, *other.m_when);
}

bool CAcquisitionMeta::operator!=(const CAcquisitionMeta& other) const { return !(*this == other); }

// True from one byte on, so it does not promise that a given field is present.
bool CAcquisitionMeta::IsAvailable() const { return !m_packet.empty(); }

// Takes the index of the highest byte needed but returns the start of the packet, so getters index
// with the absolute positions above. With 32 bytes, Reach(31) succeeds and Reach(32) gives null,
// so only the gamma byte is missing.
const std::uint8_t* CAcquisitionMeta::Reach(std::size_t last) const {
  return last < m_packet.size() ? m_packet.data() : nullptr;
}

CAcquisitionMeta::AE_MODE CAcquisitionMeta::GetAEMode() const {
  const std::uint8_t* p = Reach(kAEMode);
  // Bit 3 is the invalid bit, bits 0 to 2 hold the mode.
  if (p == nullptr || (p[kAEMode] & 0x08u) != 0) return AE_MODE_NONE;
  const int mode = p[kAEMode] & 0x07;
  // Three bits can hold 5 to 7, which have no mode here. The cast relies on the enumerators having
  // the packet's codes 0 to 4.
  return mode > 4 ? AE_MODE_NONE : static_cast<AE_MODE>(mode);
}

CAcquisitionMeta::AF_MODE CAcquisitionMeta::GetAFMode() const {
  const std::uint8_t* p = Reach(kAFMode);
  if (p == nullptr || (p[kAFMode] & 0x08u) != 0) return AF_MODE_NONE;
  const int mode = p[kAFMode] & 0x07;
  return mode > 4 ? AF_MODE_NONE : static_cast<AF_MODE>(mode);
}

CAcquisitionMeta::CC_FILTER CAcquisitionMeta::GetCCFilter() const {
  const std::uint8_t* p = Reach(kCCFilter);
  if (p == nullptr || (p[kCCFilter] & 0x08u) != 0) return CC_FILTER_NONE;
  const int filter = p[kCCFilter] & 0x07;
  // Codes 0 to 5 are accepted here, one more than for the AE and AF modes.
  return filter > 5 ? CC_FILTER_NONE : static_cast<CC_FILTER>(filter);
}

CAcquisitionMeta::WB_MODE CAcquisitionMeta::GetWBMode() const {
  const std::uint8_t* p = Reach(kWBMode);
  // The invalid bit is bit 2 here, and the mode has only two bits. All four values are accepted,
  // so no range check follows.
  if (p == nullptr || (p[kWBMode] & 0x04u) != 0) return WB_MODE_NONE;
  return static_cast<WB_MODE>(p[kWBMode] & 0x03);
}

CAcquisitionMeta::GAMMA_TYPE CAcquisitionMeta::GetGammaType(std::uint8_t* subtype) const {
  const std::uint8_t* p = Reach(kGamma);
  // A null subtype gives NONE even when the packet holds a valid type.
  if (subtype == nullptr || p == nullptr || (p[kGamma] & 0x80u) != 0) return GAMMA_TYPE_NONE;
  // Bits 4 to 6 are the type and bits 0 to 3 the subtype: 0x23 is type 2, subtype 3. The subtype
  // is written only once the type has passed the check.
  const int type = (p[kGamma] >> 4) & 0x07;
  if (type > 4) return GAMMA_TYPE_NONE;
  *subtype = static_cast<std::uint8_t>(p[kGamma] & 0x0Fu);
  return static_cast<GAMMA_TYPE>(type);
}

bool CAcquisitionMeta::GetIris(float* out) const {
  const std::uint8_t* p = Reach(kIrisValue + 1);
  if (out == nullptr || p == nullptr || (p[kIrisFlags] & 0x04u) != 0) return false;
  // The value moves the exponent linearly from 8 down towards 0: 0 gives 2^8 = 256, 0x8000 gives
  // 2^4 = 16, and 0xFFFF gives just above 1.
  const auto value = static_cast<std::uint16_t>((p[kIrisValue] << 8) | p[kIrisValue + 1]);
  *out = std::exp2((1.0f - static_cast<float>(value) / 65536.0f) * 8.0f);
  return true;
}

bool CAcquisitionMeta::GetIrisRawValue(std::uint8_t* code, std::uint16_t* value) const {
  const std::uint8_t* p = Reach(kIrisValue + 1);
  if (code == nullptr || value == nullptr || p == nullptr || (p[kIrisFlags] & 0x04u) != 0) {
    return false;
  }
  // The prefix is a run of one bits starting at bit 1 of byte 1 and running on
  // through byte 2; n is the position of its terminating zero bit (10 at most).
  const unsigned prefix = ((p[kIrisFlags] & 0x03u) << 8) | p[kIrisCode];
  // Stays 10 when all ten prefix bits are one and no zero bit ends the run.
  int n = 10;
  for (int i = 0; i < 10; ++i) {
    if ((prefix & (0x200u >> i)) == 0) {
      n = i + 1;
      break;
    }
  }
  // The code field starts 6 + n bits after the most significant bit of byte 1
  // and holds n nibbles; only a field on a nibble boundary carries a code.
  std::uint8_t decoded = 0;
  const int startBit = 6 + n;
  // Holds for n = 2, 6 and 10. For other lengths the code stays 0 and the call still succeeds with
  // the iris value.
  if (startBit % 4 == 0) {
    // Nibbles are counted from the start of the packet, high one first. n = 2 gives nibbles 4 and
    // 5, which is byte 2; n = 6 gives 5 to 10, in bytes 2 to 5; n = 10 gives 6 to 15, in bytes 3
    // to 7.
    const std::size_t firstNibble = 2 * kIrisFlags + static_cast<std::size_t>(startBit / 4);
    const std::size_t lastNibble = firstNibble + static_cast<std::size_t>(n) - 1;
    // The first check only covers bytes up to 4, while the longer codes run on to byte 5 or 7.
    if (Reach(lastNibble / 2) == nullptr) return false;
    // Ten nibbles need 40 bits, hence the 64-bit accumulator.
    std::uint64_t digits = 0;
    for (std::size_t nib = firstNibble; nib <= lastNibble; ++nib) {
      const std::uint8_t byte = p[nib / 2];
      digits = (digits << 4) | ((nib % 2 == 0) ? (byte >> 4) : (byte & 0x0Fu));
    }
    // Only the last two nibbles of the field are kept.
    decoded = static_cast<std::uint8_t>(digits & 0xFFu);
  }
  *code = decoded;
  *value = static_cast<std::uint16_t>((p[kIrisValue] << 8) | p[kIrisValue + 1]);
  return true;
}

bool CAcquisitionMeta::GetFocus(double* out) const {
  const std::uint8_t* p = Reach(kFocus + 1);
  if (out == nullptr || p == nullptr || (p[kFocusFlags] & 0x01u) != 0) return false;
  int exponent;
  std::uint16_t mantissa;
  // Bytes 0x5D 0xC0 give exponent 5 - 8 = -3 and mantissa 0xDC0 = 3520, so the result is 3.52.
  ExponentMantissa(p, kFocus, &exponent, &mantissa);
  *out = Scale(mantissa, exponent);
  return true;
}

bool CAcquisitionMeta::GetFocusRawValue(std::uint8_t* exponent, std::uint16_t* mantissa) const {
  const std::uint8_t* p = Reach(kFocus + 1);
  if (exponent == nullptr || mantissa == nullptr || p == nullptr ||
      (p[kFocusFlags] & 0x01u) != 0) {
    return false;
  }
  // The helper writes an int, so the exponent passes through a local before it is narrowed: -3
  // goes out as 253.
  int e;
  ExponentMantissa(p, kFocus, &e, mantissa);
  *exponent = static_cast<std::uint8_t>(e);  // two's complement byte
  return true;
}

bool CAcquisitionMeta::GetZoom(double* out) const {
  const std::uint8_t* p = Reach(kZoom + 1);
  if (out == nullptr || p == nullptr || (p[kZoomFlags] & 0x01u) != 0) return false;
  int exponent;
  std::uint16_t mantissa;
  // Bytes 0x5D 0xC0 give 3.52 and, after the factor of 1000, 3520. Bytes 0x86 0x4A give the pair 0
  // and 1610 that is refused below.
  ExponentMantissa(p, kZoom, &exponent, &mantissa);
  // Exponent 0 with mantissa 1610 marks a zoom the lens does not report.
  if (exponent == 0 && mantissa == 1610) return false;
  *out = Scale(mantissa, exponent) * 1000.0;
  return true;
}

// Unlike GetZoom, this passes the pair 0 and 1610 through, so the caller has to recognise it.
bool CAcquisitionMeta::GetZoomRawValue(std::uint8_t* exponent, std::uint16_t* mantissa) const {
  const std::uint8_t* p = Reach(kZoom + 1);
  if (exponent == nullptr || mantissa == nullptr || p == nullptr ||
      (p[kZoomFlags] & 0x01u) != 0) {
    return false;
  }
  int e;
  ExponentMantissa(p, kZoom, &e, mantissa);
  *exponent = static_cast<std::uint8_t>(e);
  return true;
}

// The return value says whether the field is valid; the setting itself goes to out.
bool CAcquisitionMeta::GetMacro(bool* out) const {
  const std::uint8_t* p = Reach(kMacro);
  if (out == nullptr || p == nullptr || (p[kMacro] & 0x02u) != 0) return false;
  *out = (p[kMacro] & 0x01u) != 0;
  return true;
}

bool CAcquisitionMeta::GetOpticalExtender(std::uint16_t* out) const {
  const std::uint8_t* p = Reach(kOpticalExtender + 1);
  if (out == nullptr || p == nullptr || (p[kOpticalExtender] & 0x80u) != 0) return false;
  *out = Value15(p, kOpticalExtender);
  return true;
}

bool CAcquisitionMeta::GetElectricalExtender(std::uint16_t* out) const {
  const std::uint8_t* p = Reach(kElectricalExtender + 1);
  if (out == nullptr || p == nullptr || (p[kElectricalExtender] & 0x80u) != 0) return false;
  *out = Value15(p, kElectricalExtender);
  return true;
}

// A 9-bit value whose top bit is bit 0 of the first byte: 0x01 0x2C gives 300, and 511 is the
// largest.
bool CAcquisitionMeta::GetNDFilter(std::uint16_t* out) const {
  const std::uint8_t* p = Reach(kNDFilter + 1);
  if (out == nullptr || p == nullptr || (p[kNDFilter] & 0x02u) != 0) return false;
  *out = static_cast<std::uint16_t>(((p[kNDFilter] & 0x01u) << 8) | p[kNDFilter + 1]);
  return true;
}

bool CAcquisitionMeta::GetCaptureFps(std::uint16_t* out) const {
  const std::uint8_t* p = Reach(kCaptureFps + 1);
  if (out == nullptr || p == nullptr || (p[kCaptureFps] & 0x80u) != 0) return false;
  *out = Value15(p, kCaptureFps);
  return true;
}

// The value fills the upper 15 bits of the two bytes, and the lowest bit is left out. Bytes 0x01
// 0x69 give 128 + 52 = 180.
bool CAcquisitionMeta::GetShutter(std::uint16_t* out) const {
  const std::uint8_t* p = Reach(kShutter + 1);
  if (out == nullptr || p == nullptr || (p[kShutterFlags] & 0x01u) != 0) return false;
  *out = static_cast<std::uint16_t>((p[kShutter] << 7) | (p[kShutter + 1] >> 1));
  return true;
}

// Returns the same 15 bits as GetShutter and also the lowest bit: 0x01 0x69 gives 180 with flag 1.
bool CAcquisitionMeta::GetShutterRawValue(std::uint16_t* value, std::uint8_t* flag) const {
  const std::uint8_t* p = Reach(kShutter + 1);
  if (value == nullptr || flag == nullptr || p == nullptr || (p[kShutterFlags] & 0x01u) != 0) {
    return false;
  }
  *value = static_cast<std::uint16_t>((p[kShutter] << 7) | (p[kShutter + 1] >> 1));
  *flag = static_cast<std::uint8_t>(p[kShutter + 1] & 0x01u);
  return true;
}

// The byte is stored with an offset of 128, so 0 to 255 reads as -128 to 127.
bool CAcquisitionMeta::GetGain(int* out) const {
  const std::uint8_t* p = Reach(kGain);
  if (out == nullptr || p == nullptr || (p[kGainFlags] & 0x01u) != 0) return false;
  *out = static_cast<int>(p[kGain]) - 128;
  return true;
}

// Gives the stored byte without removing the offset.
bool CAcquisitionMeta::GetGainRawValue(int* out) const {
  const std::uint8_t* p = Reach(kGain);
  if (out == nullptr || p == nullptr || (p[kGainFlags] & 0x01u) != 0) return false;
  *out = p[kGain];
  return true;
}

// Bytes 0x15 0xE0 give 5600.
bool CAcquisitionMeta::GetWhite(std::uint16_t* out) const {
  const std::uint8_t* p = Reach(kWhite + 1);
  if (out == nullptr || p == nullptr || (p[kWhite] & 0x80u) != 0) return false;
  *out = Value15(p, kWhite);
  return true;
}

bool CAcquisitionMeta::GetBlackLevel(int* out) const {
  const std::uint8_t* p = Reach(kBlackLevel);
  if (out == nullptr || p == nullptr || (p[kBlackLevelFlags] & 0x01u) != 0) return false;
  *out = static_cast<int>(p[kBlackLevel]) - 256;
  return true;
}

bool CAcquisitionMeta::GetBlackLevelRawValue(int* out) const {
  const std::uint8_t* p = Reach(kBlackLevel);
  if (out == nullptr || p == nullptr || (p[kBlackLevelFlags] & 0x01u) != 0) return false;
  *out = static_cast<int>(p[kBlackLevel]) - 128;
  return true;
}

// Depends on the stamp alone, so it can succeed while IsAvailable is false.
bool CAcquisitionMeta::GetBodyUmidWhen(BODY_UMID_WHEN* out) const {
  if (out == nullptr || !m_when || WhenIsEmpty(*m_when)) return false;
  *out = *m_when;
  return true;
}

}  // namespace corvel
