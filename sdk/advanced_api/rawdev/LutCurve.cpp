/*
 * Turns an edit of four rows of 256 points into four planes of 65536 entries, row 0 acting on all
 * channels and rows 1-3 on one channel each. The edit is applied as a deviation from a named LUT's
 * curve, or from a straight ramp when there is no such curve. The public methods take the mutex
 * and pass on to the Locked ones, which expect it to be held because the work tables are shared by
 * all callers. Two optional 256-point display arrays are filled only when both are given.
 */
#include "rawdev/LutCurve.h"

#include "rawdev/LutManager.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kPlane = CLutCurveTables::kPlane;
constexpr int kPoints = CLutCurveTables::kEditPoints;

// Integer part of v, held inside the 32-bit range (and 0 for NaN) so that the
// conversion is always defined.
std::int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The identity edit, for callers that pass none.
const float* IdentityEdit() {
  // Built once on first use. Each entry equals its own index, so the deviation computed from it is
  // zero at every point.
  static const std::array<float, 4 * kPoints> identity = [] {
    std::array<float, 4 * kPoints> a{};
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < kPoints; ++i) a[static_cast<std::size_t>(c * kPoints + i)] = static_cast<float>(i);
    return a;
  }();
  return identity.data();
}

}  // namespace

CLutCurveTables::CLutCurveTables()
    : average_(static_cast<std::size_t>(kPlane)), deviation_(4u * kPlane), output_(4u * kPlane) {}

CLutCurveTables& CLutCurveTables::Instance() {
  static CLutCurveTables tables;
  return tables;
}

void CLutCurveTables::GetLutCurve(const std::wstring& name, const float* edit, float* planes,
                                  std::int32_t* baseDisplay, std::int32_t* editedDisplay) {
  std::lock_guard lock(mutex_);
  lutCurveLocked(name, edit, planes, baseDisplay, editedDisplay);
}

void CLutCurveTables::GetThroughCurve(const float* edit, float* planes, std::int32_t* baseDisplay,
                                      std::int32_t* editedDisplay) {
  std::lock_guard lock(mutex_);
  throughCurveLocked(edit, planes, baseDisplay, editedDisplay);
}

corvel::RESULT CLutCurveTables::GetLutCurveToOutput(const std::wstring& name, const float* edit,
                                                    std::int32_t* baseDisplay, std::int32_t* editedDisplay,
                                                    bool* done) {
  {
    std::lock_guard lock(mutex_);
    // The curve goes to the shared output_ instead of a caller's buffer, and the next call of this
    // method overwrites it.
    lutCurveLocked(name, edit, output_.data(), baseDisplay, editedDisplay);
  }
  if (done != nullptr) *done = true;
  return corvel::rc::OK;
}

void CLutCurveTables::throughCurveLocked(const float* edit, float* planes, std::int32_t* baseDisplay,
                                         std::int32_t* editedDisplay) {
  if (planes == nullptr) return;
  if (edit == nullptr) edit = IdentityEdit();
  for (int i = 0; i < kPlane; ++i) {
    const int j = i / kPoints;
    // The last segment has no right neighbour and uses its own point twice, so the curve stays
    // flat from entry 65280 on. Elsewhere entry 384 gives j = 1 and w = 0.5, halfway between
    // points 1 and 2.
    const int j1 = j == kPoints - 1 ? j : j + 1;
    const float w = static_cast<float>(i % kPoints) / 256.0f;
    float v[4];
    for (int c = 0; c < 4; ++c) {
      const float* row = edit + c * kPoints;
      v[c] = row[j] / 256.0f * (1.0f - w) + row[j1] / 256.0f * w;
    }
    const float ramp = static_cast<float>(i) / 65536.0f;
    planes[i] = v[0];
    // Adds row 0's distance from the ramp to each channel. With an identity row 0 that distance is
    // zero up to entry 65280, and the channel keeps its own curve.
    for (int k = 1; k < 4; ++k) planes[k * kPlane + i] = v[k] - ramp + v[0];
  }
  if (baseDisplay != nullptr && editedDisplay != nullptr) {
    for (int c = 0; c < 4; ++c)
      for (int m = 0; m < kPoints; ++m) {
        baseDisplay[c * kPoints + m] = m;
        // Samples fall exactly on the edit points, where w is 0, so row 0 shows its own edit
        // values, truncated.
        editedDisplay[c * kPoints + m] = TruncToInt(256.0 * planes[c * kPlane + kPoints * m]);
      }
  }
}

void CLutCurveTables::lutCurveLocked(const std::wstring& name, const float* edit, float* planes,
                                     std::int32_t* baseDisplay, std::int32_t* editedDisplay) {
  if (planes == nullptr) return;
  if (edit == nullptr) edit = IdentityEdit();
  if (name == L"_THROUGH_") {
    throughCurveLocked(edit, planes, baseDisplay, editedDisplay);
    return;
  }

  CLutManager* manager = CLutManager::GetInstance();
  // base points into this LUT's data, so the reference has to stay in scope until the planes and
  // display values are done.
  CLutManager::LutRef lut;
  manager->getLut(name, lut);
  const float lo = manager->getLutMin(name);
  const float hi = manager->getLutMax(name);
  // Only a 65536-entry curve has a base to edit; a 3D LUT (or no LUT at
  // all) is edited from the identity, as its callers do with "_THROUGH_".
  if (!lut || (lut->kind() != 2 && lut->kind() != 3) || lut->length() != kPlane) {
    throughCurveLocked(edit, planes, baseDisplay, editedDisplay);
    return;
  }
  const float* base[3];
  // Kind 3 has a plane for each channel; kind 2 has one curve that all three share, which then
  // also serves as the average.
  for (int c = 0; c < 3; ++c) base[c] = lut->kind() == 3 ? lut->plane(c) : lut->data();
  float* average = average_.data();
  for (int i = 0; i < kPlane; ++i) average[i] = (base[0][i] + base[1][i] + base[2][i]) / 3.0f;

  // Crushed blacks: below the first positive entry a row keeps the
  // deviation it has there.
  int first[4];
  float crush[4];
  for (int c = 0; c < 4; ++c) {
    const float* row = edit + c * kPoints;
    first[c] = 0;
    crush[c] = 0.0f;
    // If points 0-9 are zero and point 10 holds 4, first is 10 and crush is (4 - 10) / 1.5 = -4,
    // which points 0-9 then use in place of their own deviation. A row without a positive entry
    // keeps first at 0, so nothing is replaced.
    for (int l = 0; l < kPoints; ++l) {
      if (row[l] > 0.0f) {
        first[c] = l;
        crush[c] = (row[l] - static_cast<float>(l)) / 1.5f;
        break;
      }
    }
  }

  // Control points: 256 points spaced evenly in stops from 0.0026 to
  // 11.798529 (point 128 is 18 % grey), placed on the LUT's input range and
  // held inside the tables whatever the range.
  const float S = static_cast<float>(std::log2(11.798529f) - std::log2(0.18f));
  const float lg = std::log2(0.18f);
  const float span = hi - lo;
  std::array<std::int32_t, kPoints> pos{};
  std::array<std::array<float, kPoints>, 4> dev{};
  for (int l = 0; l < kPoints; ++l) {
    const float x = std::exp2(S * static_cast<float>(l - 128) / 127.0f + lg);
    const float t = (x - lo) / span * 65535.0f;
    // The negated test sends NaN, as from a zero span, to 0 together with negative positions, and
    // the upper test comes before the cast. On a range of 0 to 1, point 128 lands on entry 11796,
    // and points above 1.0 all land on 65535.
    pos[static_cast<std::size_t>(l)] = !(t > 0.0f) ? 0 : (t >= 65535.0f ? 65535 : static_cast<std::int32_t>(t));
    float d[4];
    for (int c = 0; c < 4; ++c) {
      d[c] = l < first[c] ? crush[c] : (edit[c * kPoints + l] - static_cast<float>(l)) / 1.5f;
    }
    dev[0][static_cast<std::size_t>(l)] = d[0];
    // Channel rows carry row 0's deviation already added, so the planes below need no separate
    // step for it.
    for (int k = 1; k < 4; ++k) dev[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)] = d[k] + d[0];
  }

  // Deviations between the points, linear in the table index.
  for (int c = 0; c < 4; ++c) {
    float* out = deviation_.data() + c * kPlane;
    const auto& d = dev[static_cast<std::size_t>(c)];
    std::fill(out, out + pos[0], d[0]);
    for (int l = 1; l < kPoints; ++l) {
      const std::int32_t a = pos[static_cast<std::size_t>(l - 1)];
      const std::int32_t b = pos[static_cast<std::size_t>(l)];
      // Points held at the same end of the table share an index. Skipping them avoids a division
      // by zero, and the next real interval starts from the last of them.
      if (b <= a) continue;
      const float d0 = d[static_cast<std::size_t>(l - 1)];
      const float d1 = d[static_cast<std::size_t>(l)];
      for (std::int32_t i = a; i < b; ++i)
        out[i] = d0 + (d1 - d0) * static_cast<float>(i - a) / static_cast<float>(b - a);
    }
    // Each interval stops before its right end, so this fill also covers the last point's own
    // entry.
    std::fill(out + pos[kPoints - 1], out + kPlane, d[kPoints - 1]);
  }

  const float* dv = deviation_.data();
  // Deviations are in 1/256 units: an edit 24 above the identity becomes 16 after the division by
  // 1.5 and lifts the curve by 0.0625. Row 0 is laid on the average of the three curves, rows 1-3
  // on their own channel.
  for (int i = 0; i < kPlane; ++i) planes[i] = dv[i] / 256.0f + average[i];
  for (int k = 1; k < 4; ++k)
    for (int i = 0; i < kPlane; ++i) planes[k * kPlane + i] = dv[k * kPlane + i] / 256.0f + base[k - 1][i];

  if (baseDisplay != nullptr && editedDisplay != nullptr) {
    for (int m = 0; m < kPoints; ++m) {
      const std::int32_t at = pos[static_cast<std::size_t>(m)];
      for (int c = 0; c < 4; ++c) {
        const float b = c == 0 ? average[at] : base[c - 1][at];
        const std::int32_t baseValue = TruncToInt(static_cast<double>(b) * 256.0);
        // The deviation is added to the base value before that is limited to 0..255. A base of 1.0
        // gives 256, so a deviation of -10 shows 246, while the base itself shows 255.
        const std::int32_t edited =
            TruncToInt(static_cast<double>(baseValue) + TruncToInt(dev[static_cast<std::size_t>(c)][static_cast<std::size_t>(m)]));
        baseDisplay[c * kPoints + m] = std::clamp(baseValue, 0, 255);
        editedDisplay[c * kPoints + m] = std::clamp(edited, 0, 255);
      }
    }
  }
}
