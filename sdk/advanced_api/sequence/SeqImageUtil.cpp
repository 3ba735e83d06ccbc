#include "sequence/SeqImageUtil.h"

#include "platform/os/Text.h"

int GetBitsPerSample(const OIIO::ImageSpec& spec) {
  int fallback = 32;
  switch (spec.format.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8:
      fallback = 8;
      break;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16:
    case OIIO::TypeDesc::HALF:
      fallback = 16;
      break;
    default:
      break;
  }
  return spec.get_int_attribute("oiio:BitsPerSample", fallback);
}

namespace seq {

bool HasLumaChromaChannel(const OIIO::ImageSpec& spec) {
  for (const auto& name : spec.channelnames) {
    if (name == "RY" || name == "BY") return true;
  }
  return false;
}

}  // namespace seq
