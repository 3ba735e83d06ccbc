// Fixtures of the camera gamma file tests: registered test curves, gamma
// groups, byte readers and folder listings.
#pragma once

#include <fendrel/ColorParam.h>
#include "RawdevTestSupport.h"
#include "rawdev/CameraLutExport.h"
#include "rawdev/RawDevObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace camera_test {

namespace fs = std::filesystem;
using Camera = corvel::IRawDevelopment::CameraLUT;

// Curves registered here and the exports under test share this one process-wide object, so a curve
// stays visible to later tests in the same process.
inline CRawDevelopment& Dev() { return *CRawDevelopment::GetInstance(); }

// The input range of the built-in curves (black 512, white 5472).
constexpr float kLow = -0.9f * 512.0f / 4960.0f;
// Entry 65535 stands for 0.9 x 65023 / 4960 = 11.7985 and entry 0 for -0.0929, which puts input 0
// on entry 512 and input 0.9 on entry 5472.
constexpr float kHigh = 0.9f * (65535.0f - 512.0f) / 4960.0f;

// A straight curve, entry i = i / 65535 x scale, over [low, high].
inline void RegisterLinear(const std::wstring& name, std::int32_t typeCode, float low = kLow, float high = kHigh,
                           double scale = 1.0) {
  std::vector<float> data(65536);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(static_cast<double>(i) / 65535.0 * scale);
  // A failed ASSERT returns from this helper only; the calling test runs on without the curve.
  ASSERT_EQ(Dev().Add1DLut(name, typeCode, data.data(), 65536, low, high), 0);
}

// A 2-point 3D LUT.
inline void Register3D(const std::wstring& name) {
  // Eight lattice nodes of four floats each, all 0.5.
  std::vector<float> lattice(2 * 2 * 2 * 4, 0.5f);
  CLutManager::GetInstance()->addLut(CLutManager::Table::Lut, name, lattice.data(), 2, 4, 0);
  CLutManager::GetInstance()->addLutRange(name, 0.0f, 1.0f);
}

inline corvel::GammaEntry Entry(const std::wstring& lut, const std::string& title,
                                std::array<std::uint8_t, 5> flags = {0, 0, 0, 0, 0}) {
  corvel::GammaEntry e;
  e.lut_name = lut;
  e.title = title;
  // The fifth flag is the one the tests set for black clip, which writes 0 below the curve.
  std::copy(flags.begin(), flags.end(), e.flags);
  return e;
}

inline corvel::GammaGroup Group(std::vector<corvel::GammaEntry> entries, std::string name = "Group",
                                std::string comment = "") {
  corvel::GammaGroup g;
  g.entries = std::move(entries);
  g.name = std::move(name);
  g.comment = std::move(comment);
  return g;
}

// Only the pointer to the groups is kept, so the caller's vector must outlive the export; exports
// of a single camera LUT pass nullptr.
inline Camera CameraOf(std::int32_t model, std::int32_t userGamma, std::int32_t media,
                       std::vector<corvel::GammaGroup>* groups) {
  Camera c;
  c.model = model;
  c.user_gamma = userGamma;
  c.media = media;
  c.groups = groups;
  return c;
}

inline ColorParam ColourWith(const std::wstring& lut) {
  ColorParam p;
  p.ict_lut_enable = true;
  p.ict_lut_name = lut;
  return p;
}

inline corvel::RESULT ExportCamera(const ColorParam& colour, const fs::path& path, const Camera& camera) {
  return Dev().ExportLook(&colour, path.wstring(), 0, boost::any(camera));
}

inline std::uint32_t BE32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  // The cast to unsigned char stops a byte such as 0xFE from sign-extending over the bits already
  // gathered, and at() throws on a file that is too short.
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(b.at(at + k));
  return v;
}

inline std::uint16_t BE16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b.at(at)) << 8) | static_cast<unsigned char>(b.at(at + 1)));
}

// A 21-bit sample word read back as a signed value.
inline std::int32_t Sample21(std::uint32_t word) {
  EXPECT_EQ(word & ~0x1FFFFFu, 0u);
  // Bit 20 is the sign: 0x100001 is 1048577, less 2097152 gives -1048575, the lowest sample the
  // tests expect.
  return (word & 0x100000u) != 0 ? static_cast<std::int32_t>(word) - 0x200000 : static_cast<std::int32_t>(word);
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

inline std::string Padded(std::string text) {
  // The text must not exceed 64 bytes, because the unsigned difference would wrap.
  text.append(64 - text.size(), ' ');
  return text;
}

// Every entry below root, as sorted generic paths relative to it.
inline std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.push_back(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
  // Directory iteration has no fixed order, so sorting makes two listings comparable.
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  // A missing folder gives an empty list, where the iterator would throw.
  if (!fs::is_directory(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Fixes the date the exports read; back to the clock afterwards.
class FixedDate {
 public:
  explicit FixedDate(camera_export::FileDate d) { camera_export::SetNowForTesting(d); }
  // Clears the override instead of restoring an earlier one, so nested objects would lose the
  // outer date.
  ~FixedDate() { camera_export::SetNowForTesting(std::nullopt); }
  // Destroying a copy would end the fixed date early.
  FixedDate(const FixedDate&) = delete;
  FixedDate& operator=(const FixedDate&) = delete;
};

// 2024-03-05 14:07:09, a Tuesday.
inline camera_export::FileDate Tuesday() { return {2024, 3, 5, 2, 14, 7, 9}; }

}  // namespace camera_test
