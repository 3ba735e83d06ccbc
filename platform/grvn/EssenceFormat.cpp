#include "grvn/EssenceFormat.h"

namespace grvn {

namespace {

bool hasPrefix(const KLVKey& k, std::initializer_list<std::uint8_t> tail) {
  // 06 0E 2B 34 04 01 01 vv followed by the given bytes from byte 8 on.
  if (k[0] != 0x06 || k[1] != 0x0E || k[2] != 0x2B || k[3] != 0x34 || k[4] != 0x04 || k[5] != 0x01 ||
      k[6] != 0x01)
    return false;
  std::size_t i = 8;
  for (auto b : tail) {
    if (k[i] != b) return false;
    ++i;
  }
  return true;
}

}  // namespace

std::uint32_t essenceFamilyFromLabels(const KLVKey& coding, const KLVKey& container) {
  using namespace essencefamily;
  if (hasPrefix(coding, {0x04, 0x01, 0x02, 0x02, 0x01})) {
    switch (coding[13]) {
      case 0x01: return kMPEG;  // MPEG-2 video
      case 0x02: return kD10;   // IMX (D-10) MPEG-2 422P@ML
      case 0x20: return kMPEG;  // MPEG-4 visual
      case 0x31:
      case 0x32: return kAVC;   // H.264 / AVC intra
      default: break;
    }
  }
  if (hasPrefix(coding, {0x04, 0x01, 0x02, 0x02, 0x02})) return kDV;
  if (hasPrefix(coding, {0x04, 0x01, 0x02, 0x02, 0x03, 0x06})) return kProRes;
  if (hasPrefix(container, {0x0D, 0x01, 0x03, 0x01, 0x02})) {
    switch (container[13]) {
      case 0x01: return kD10;
      case 0x02: return kDV;
      case 0x04: return kMPEG;
      case 0x10: return kAVC;
      case 0x1C: return kProRes;
      default: break;
    }
  }
  return kNone;
}

}  // namespace grvn
