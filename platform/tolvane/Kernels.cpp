// Which build of the inner loops development uses, and the test hooks of
// tolvane/TolvaneTesting.h.
#include "Kernels.h"

#include <atomic>

#include "tolvane/TolvaneTesting.h"

namespace tolvane_dev::detail {

namespace {
std::atomic<int> g_path{static_cast<int>(testhooks::CodePath::kAuto)};

const Kernels* buildFor(testhooks::CodePath path) {
  switch (path) {
    case testhooks::CodePath::kScalar: return &scalarKernels();
    case testhooks::CodePath::kVector: return vectorKernels();
    default: {
      const Kernels* v = vectorKernels();
      return v ? v : &scalarKernels();
    }
  }
}
}  // namespace

const Kernels& kernels() {
  const Kernels* k = buildFor(static_cast<testhooks::CodePath>(g_path.load(std::memory_order_relaxed)));
  return k ? *k : scalarKernels();
}

}  // namespace tolvane_dev::detail

namespace tolvane_dev::testhooks {

bool vectorPathAvailable() { return detail::vectorKernels() != nullptr; }

bool forceCodePath(CodePath path) {
  if (path == CodePath::kVector && !vectorPathAvailable()) return false;
  detail::g_path.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

bool floatsToHalves(CodePath path, const float* in, uint16_t* out, size_t n) {
  const detail::Kernels* k =
      path == CodePath::kAuto ? &detail::kernels() : detail::buildFor(path);
  if (!k) return false;
  k->floatsToHalves(in, out, n);
  return true;
}

bool halvesToFloats(CodePath path, const uint16_t* in, float* out, size_t n) {
  const detail::Kernels* k =
      path == CodePath::kAuto ? &detail::kernels() : detail::buildFor(path);
  if (!k) return false;
  k->halvesToFloats(in, out, n);
  return true;
}

}  // namespace tolvane_dev::testhooks
