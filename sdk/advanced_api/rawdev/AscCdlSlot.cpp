// ASC CDL files of the RAW development object, read and written by the clip
// metadata's CDL document (.cdl and .ccc). The interface's third argument is
// not used.
#include "rawdev/RawDevObject.h"

#include "nrt/ExportXML.h"

corvel::RESULT CRawDevelopment::ReadAscCdl(const wchar_t* path, corvel::ColorCorrection* cdl, void*) {
  return corvel::nrt::ReadAscCdlFile(path, cdl);
}

corvel::RESULT CRawDevelopment::WriteAscCdl(const wchar_t* path, const corvel::ColorCorrection* cdl, void*) {
  return corvel::nrt::WriteAscCdlFile(path, cdl);
}
