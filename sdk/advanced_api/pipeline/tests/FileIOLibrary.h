// The real file-I/O library of the build (libKelFileIO.so), loaded from its
// build folder for the suites that read codec clips through it.
#pragma once

#include "playback/QuarroReader.h"

namespace pipelinetest {

inline CQuarroSymbol& RealFileIOSymbol() {
  static CQuarroSymbol* symbol = new CQuarroSymbol(KELFILEIO_PATH);
  return *symbol;
}

}  // namespace pipelinetest
