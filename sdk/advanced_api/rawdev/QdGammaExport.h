// Extended-range (QD) gamma files for the LM_DEX cameras: one 2312-byte
// ".QDM" file per gamma, numbered by group and slot, and one "%07d0.QDG"
// group file per gamma group, all in "VKTAVRIN/PRO/CAMERA/LM_DEX". Each gamma
// file carries a SHA-256 digest of bytes 192-2311 at 448 (taken while the
// digest field is zero).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rawdev/CameraLutExport.h"

namespace qd_export {

constexpr std::size_t kQdmSize = 2312;
constexpr std::size_t kDigestFrom = 192;
constexpr std::size_t kDigestAt = 448;
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kQdgHead = 192;
constexpr std::size_t kQdgMax = kQdgHead + 2 * camera_export::kSlots;

// "%07d0.QDG" of group g (from 0) and "%07d%d.QDM" of slot s (from 0).
std::string GroupFileName(std::size_t group);
std::string GammaFileName(std::size_t group, std::size_t slot);
// (g + 1) x 10 + s + 1.
std::uint16_t GammaNumber(std::size_t group, std::size_t slot);

// 0: the LUT's range attribute is neither 1 nor 2; otherwise 2 when its input
// maximum is above 15.0, else 1.
std::uint16_t RangeCode(std::int32_t rangeAttribute, float high);

// The 128 samples of one curve on the ladder.
std::array<std::uint32_t, camera_export::kLadderPoints> QdSamples(const float* curve, std::int32_t step,
                                                                  std::uint16_t rangeCode,
                                                                  std::int32_t rangeAttribute, bool userGamma);

// SHA-256 of data into out; false when the library fails.
bool Sha256(std::string_view data, std::array<unsigned char, kDigestSize>& out);

}  // namespace qd_export
