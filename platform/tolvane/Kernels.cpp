// Which build of the inner loops development uses, and the test hooks of
// tolvane/TolvaneTesting.h.
#include "Kernels.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tolvane/TolvaneTesting.h"

namespace tolvane_dev::detail {

namespace {
std::atomic<int> g_path{static_cast<int>(testhooks::CodePath::kAuto)};

// The automatic choice: the vector build, with each stage that the wide build
// has in a form of its own (the 1D curve, the 3D LUT, the CDL) in whichever
// form ran faster on this processor. Which is faster depends on the processor
// family (how it runs sixteen-wide instructions and loads), not on the
// picture, so it is measured once a process: a few thousand samples in
// cache through both forms, interleaved, the quickest of several runs each.
// Both forms give the same bits, so the choice changes the speed only.
struct Measured {
  Kernels kernels{};
  std::string description;
};

Measured measure(const Kernels& vector, const Kernels& wide) {
  Measured m{vector, {}};
  m.kernels.name = "measured";
  constexpr uint32_t n = 4096;
  std::vector<float> in[3], out[3];
  uint32_t seed = 12345;
  for (int c = 0; c < 3; ++c) {
    in[c].resize(n);
    out[c].resize(n);
    for (float& v : in[c]) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 8) / 16777216.0f * 1.2f - 0.1f;
    }
  }
  constexpr int N = 33;
  std::vector<float> lattice(size_t(N) * N * N * 4);
  for (int r = 0; r < N; ++r)
    for (int g = 0; g < N; ++g)
      for (int b = 0; b < N; ++b) {
        float* p = &lattice[((size_t(r) * N + g) * N + b) * 4];
        p[0] = 0.8f * r / (N - 1) + 0.2f * b / (N - 1);
        p[1] = 0.7f * g / (N - 1) + 0.3f * r / (N - 1);
        p[2] = 0.9f * b / (N - 1) + 0.1f * g / (N - 1);
        p[3] = 0.0f;
      }
  std::vector<float> curve(kLutLength);
  for (uint32_t i = 0; i < kLutLength; ++i) curve[i] = std::pow(float(i) / float(kLutLength - 1), 0.8f);
  const LatticeTable latticeTable{lattice.data(), N, 0.0f, float(N - 1)};
  const CurveTable curveTable{curve.data(), 0.0f, float(kLutLength - 1)};
  CdlParams cdl;
  for (int c = 0; c < 3; ++c) {
    cdl.slope[c] = 1.1f;
    cdl.offset[c] = -0.02f;
    cdl.power[c] = 0.9f;
  }
  cdl.saturation = 1.1f;
  const auto restore = [&] {
    for (int c = 0; c < 3; ++c) std::memcpy(out[c].data(), in[c].data(), n * sizeof(float));
  };
  // Seconds of the quickest of several runs of each form, the forms taking
  // turns; true when the wide form was the quicker.
  const auto wideIsFaster = [&](auto run) {
    double quickest[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (int round = 0; round < 9; ++round)
      for (int form = 0; form < 2; ++form) {
        const auto t0 = std::chrono::steady_clock::now();
        run(form == 0 ? vector : wide);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        quickest[form] = std::min(quickest[form], s);
      }
    return quickest[1] < quickest[0];
  };
  const bool curveWide = wideIsFaster([&](const Kernels& k) {
    restore();
    for (int c = 0; c < 3; ++c) k.curve(curveTable, out[c].data(), n);
  });
  const bool latticeWide = wideIsFaster([&](const Kernels& k) {
    k.lattice(latticeTable, in[0].data(), in[1].data(), in[2].data(), out[0].data(), out[1].data(), out[2].data(), n);
  });
  const bool cdlWide = wideIsFaster([&](const Kernels& k) {
    restore();
    k.cdl(cdl, out[0].data(), out[1].data(), out[2].data(), n);
  });
  if (curveWide) m.kernels.curve = wide.curve;
  if (latticeWide) m.kernels.lattice = wide.lattice;
  if (cdlWide) m.kernels.cdl = wide.cdl;
  m.description = std::string("1D curve ") + (curveWide ? "wide" : "vector") + ", 3D LUT " +
                  (latticeWide ? "wide" : "vector") + ", CDL " + (cdlWide ? "wide" : "vector");
  return m;
}

const Measured* measured() {
  static const std::optional<Measured> m = []() -> std::optional<Measured> {
    const Kernels* v = vectorKernels();
    if (v == nullptr) return std::nullopt;
    const Kernels* w = wideKernels();
    if (w == nullptr) return Measured{*v, "vector"};
    return measure(*v, *w);
  }();
  return m ? &*m : nullptr;
}

const Kernels* buildFor(testhooks::CodePath path) {
  switch (path) {
    case testhooks::CodePath::kScalar: return &scalarKernels();
    case testhooks::CodePath::kVector: return vectorKernels();
    case testhooks::CodePath::kWide: return wideKernels();
    default: {
      const Measured* m = measured();
      return m ? &m->kernels : &scalarKernels();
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

bool widePathAvailable() { return detail::wideKernels() != nullptr; }

bool forceCodePath(CodePath path) {
  if (path == CodePath::kVector && !vectorPathAvailable()) return false;
  if (path == CodePath::kWide && !widePathAvailable()) return false;
  detail::g_path.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

const char* automaticChoice() {
  const detail::Measured* m = detail::measured();
  return m ? m->description.c_str() : "scalar";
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
