// ASC CDL files of the RAW development object. They are read and written by
// the NRT metadata's CDL document, which this build does not provide yet:
// requests with valid arguments answer rc::NOT_PROVIDED and touch no file.
#include "rawdev/RawDevObject.h"

#include "Log.h"

corvel::RESULT CRawDevelopment::ReadAscCdl(const wchar_t* path, corvel::ColorCorrection* cdl, void*) {
  if (path == nullptr || cdl == nullptr) return corvel::rc::INVALID_ARG;
  CRV_LOG(1, "<CRawDevelopment::ReadAscCdl> <ASC CDL files are not available>");
  return corvel::rc::NOT_PROVIDED;
}

corvel::RESULT CRawDevelopment::WriteAscCdl(const wchar_t* path, const corvel::ColorCorrection* cdl, void*) {
  if (path == nullptr || cdl == nullptr) return corvel::rc::INVALID_ARG;
  CRV_LOG(1, "<CRawDevelopment::WriteAscCdl> <ASC CDL files are not available>");
  return corvel::rc::NOT_PROVIDED;
}
