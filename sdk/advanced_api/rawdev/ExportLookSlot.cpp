// Look, LUT and camera-file export of the RAW development object. The
// exporters are not part of this build yet: every request fails clearly and
// writes nothing.
#include "rawdev/RawDevObject.h"

#include "Log.h"

corvel::RESULT CRawDevelopment::ExportLook(const ColorParam*, std::wstring, std::int32_t kind, boost::any) {
  CRV_LOG(1, "<CRawDevelopment::ExportLook> <Export kind %d is not available>", static_cast<int>(kind));
  return corvel::rc::NOT_PROVIDED;
}
