// A copy of one frame's camera metadata packet, with getters that decode lens
// and camera settings from fixed byte positions of the packet.
//
// Every getter reports "not available" when the object holds no packet, when
// the packet is shorter than the highest byte the getter reads, or when the
// packet marks the value absent. Mode getters then answer -1; value getters
// answer false and leave their outputs untouched.
#pragma once

#include "FendrelExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvel {

class FENDREL_API CAcquisitionMeta {
 public:
  // Time stamp ("when" part) of the frame's body UMID.
  struct BODY_UMID_WHEN {
    std::uint8_t tag = 0;
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    std::uint8_t extra1 = 0;
    std::uint8_t extra2 = 0;
  };

  // Automatic-exposure mode as stored in the packet.
  enum AE_MODE : std::int32_t {
    AE_MODE_NONE = -1,
    AE_MODE_0 = 0,
    AE_MODE_1 = 1,
    AE_MODE_2 = 2,
    AE_MODE_3 = 3,
    AE_MODE_4 = 4,
  };
  // Automatic-focus mode as stored in the packet.
  enum AF_MODE : std::int32_t {
    AF_MODE_NONE = -1,
    AF_MODE_0 = 0,
    AF_MODE_1 = 1,
    AF_MODE_2 = 2,
    AF_MODE_3 = 3,
    AF_MODE_4 = 4,
  };
  // Colour-correction filter as stored in the packet.
  enum CC_FILTER : std::int32_t {
    CC_FILTER_NONE = -1,
    CC_FILTER_0 = 0,
    CC_FILTER_1 = 1,
    CC_FILTER_2 = 2,
    CC_FILTER_3 = 3,
    CC_FILTER_4 = 4,
    CC_FILTER_5 = 5,
  };
  // Gamma type as stored in the packet.
  enum GAMMA_TYPE : std::int32_t {
    GAMMA_TYPE_NONE = -1,
    GAMMA_TYPE_0 = 0,
    GAMMA_TYPE_1 = 1,
    GAMMA_TYPE_2 = 2,
    GAMMA_TYPE_3 = 3,
    GAMMA_TYPE_4 = 4,
  };
  // White-balance mode as stored in the packet.
  enum WB_MODE : std::int32_t {
    WB_MODE_NONE = -1,
    WB_MODE_0 = 0,
    WB_MODE_1 = 1,
    WB_MODE_2 = 2,
    WB_MODE_3 = 3,
  };

  CAcquisitionMeta();
  // Copies the packet when bytes is not null and length is not 0, and the
  // when-record when one is given.
  CAcquisitionMeta(const std::uint8_t* bytes, std::uint32_t length, const BODY_UMID_WHEN* when);
  CAcquisitionMeta(const CAcquisitionMeta& other);
  CAcquisitionMeta& operator=(const CAcquisitionMeta& other);
  ~CAcquisitionMeta();

  // Equal when the packets are equal byte for byte and, when this object has
  // a when-record, the other has the same one. A left operand without a
  // when-record ignores the right one's.
  bool operator==(const CAcquisitionMeta& other) const;
  bool operator!=(const CAcquisitionMeta& other) const;

  // A packet of non-zero length is held.
  bool IsAvailable() const;

  AE_MODE GetAEMode() const;
  AF_MODE GetAFMode() const;
  CC_FILTER GetCCFilter() const;
  WB_MODE GetWBMode() const;
  // The gamma subtype (low four bits) goes to *subtype; -1 for a null subtype.
  GAMMA_TYPE GetGammaType(std::uint8_t* subtype) const;

  // F-number: 2 ^ ((1 - value / 65536) * 8).
  bool GetIris(float* out) const;
  bool GetIrisRawValue(std::uint8_t* code, std::uint16_t* value) const;
  // Focus distance: mantissa * 10 ^ exponent.
  bool GetFocus(double* out) const;
  bool GetFocusRawValue(std::uint8_t* exponent, std::uint16_t* mantissa) const;
  // Focal length: mantissa * 10 ^ exponent * 1000.
  bool GetZoom(double* out) const;
  bool GetZoomRawValue(std::uint8_t* exponent, std::uint16_t* mantissa) const;
  bool GetMacro(bool* out) const;
  bool GetOpticalExtender(std::uint16_t* out) const;
  bool GetElectricalExtender(std::uint16_t* out) const;
  bool GetNDFilter(std::uint16_t* out) const;
  bool GetCaptureFps(std::uint16_t* out) const;
  bool GetShutter(std::uint16_t* out) const;
  bool GetShutterRawValue(std::uint16_t* value, std::uint8_t* flag) const;
  bool GetGain(int* out) const;
  bool GetGainRawValue(int* out) const;
  bool GetWhite(std::uint16_t* out) const;
  bool GetBlackLevel(int* out) const;
  bool GetBlackLevelRawValue(int* out) const;
  // False without a when-record or when all of its members are zero.
  bool GetBodyUmidWhen(BODY_UMID_WHEN* out) const;

 private:
  // The packet when it holds byte `last`, else null.
  const std::uint8_t* Reach(std::size_t last) const;

  std::vector<std::uint8_t> m_packet;
  std::unique_ptr<BODY_UMID_WHEN> m_when;
};

}  // namespace corvel
