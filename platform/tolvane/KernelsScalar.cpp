// The scalar build of the inner loops: runs on any x86-64 processor and is
// the reference the vector build is tested against.
#include <cfloat>
#include <cstring>

#include "Common.h"
#include "Kernels.h"

namespace tolvane_dev::detail {

namespace {
#define KATTR
#include "KernelLoops.inc"
#undef KATTR
}  // namespace

const Kernels& scalarKernels() {
  static const Kernels k = {
      "scalar",        curveLoop,          lumaGainLoop,       matrixLoop,        latticeLoop,
      cdlLoop,         encodeLoop,         normaliseLoop,      unpackRowLoop,     packRowLoop,
      splitCellsLoop,  debayerLoop,        planeRowsLoop,      resampleRowLoop,   accumulateRowLoop,
      inverseLevelLoop, floatsToHalvesLoop, halvesToFloatsLoop,
  };
  return k;
}

}  // namespace tolvane_dev::detail
