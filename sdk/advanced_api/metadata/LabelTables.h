// Two-way tables between labels (or 8-bit enumeration codes) of acquisition
// metadata and their words. Every table is built once, on first use, from its
// rows in a fixed order, and never changes; any thread may read it.
#pragma once

#include "metadata/KLVKeys.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Rows (key, text); the key side is searched with KLVKeyLess (byte 7 ignored),
// the text side by exact unit-by-unit comparison. A row keeps the exact bytes
// of its label.
template <class CharT>
class BasicLabelTable {
 public:
  using string_type = std::basic_string<CharT>;
  using view_type = std::basic_string_view<CharT>;
  struct Row {
    KLVKey key;
    string_type text;
  };

  explicit BasicLabelTable(std::vector<Row> rows);

  std::optional<view_type> findText(const KLVKey& key) const;
  std::optional<KLVKey> findKey(view_type text) const;

  const std::vector<Row>& rows() const { return rows_; }
  std::size_t size() const { return rows_.size(); }

 private:
  std::vector<Row> rows_;
  std::vector<std::size_t> byKey_;
  std::vector<std::size_t> byText_;
};

using LabelTable = BasicLabelTable<char>;
using WideLabelTable = BasicLabelTable<wchar_t>;

extern template class BasicLabelTable<char>;
extern template class BasicLabelTable<wchar_t>;

// Rows (8-bit code, text).
class EnumTable {
 public:
  struct Row {
    std::uint8_t code;
    std::string text;
  };

  explicit EnumTable(std::vector<Row> rows);

  std::optional<std::string_view> findText(std::uint8_t code) const;
  std::optional<std::uint8_t> findCode(std::string_view text) const;

  const std::vector<Row>& rows() const { return rows_; }
  std::size_t size() const { return rows_.size(); }

 private:
  std::vector<Row> rows_;
  std::array<std::int16_t, 256> byCode_{};
  std::vector<std::size_t> byText_;
};

// Label tables.
const LabelTable& autoExposureModeLabels();
const WideLabelTable& autoExposureModeFullLabels();
const LabelTable& colourPrimariesLabels();
const WideLabelTable& colourPrimariesShortLabels();
const LabelTable& codingEquationsLabels();
const WideLabelTable& codingEquationsWideLabels();
const LabelTable& gammaEquationLabels();
const WideLabelTable& gammaEquationReaderLabels();
const WideLabelTable& gammaEquationDisplayNames();
const LabelTable& cookeLensTypeLabels();
const LabelTable& cameraModelLabels();
const LabelTable& captureSettingsCameraLabels();

// Enumeration tables.
const EnumTable& autoFocusSensingAreaNames();
const EnumTable& autoWhiteBalanceModeNames();
const EnumTable& colourCorrectionFilterWheelNames();
const EnumTable& colourForCdlNames();
const EnumTable& gammaForCdlNames();
const EnumTable& imageOrientationNames();
const EnumTable& imageScanDirectionNames();
const EnumTable& imageSensorReadoutModeNames();
const EnumTable& lightingPresetNames();
const EnumTable& luminanceCodeRangeNames();

// Column headings of the lens-data export, each preceded by the separator; a
// caption ending in "(" is completed with the distance unit ("mm)" or "inch)").
struct CookeLensDataCaption {
  std::int32_t captionId;
  std::wstring_view caption;
};

inline constexpr std::wstring_view lensDataFieldSeparator = L"\t";

inline constexpr std::array<CookeLensDataCaption, 15> cookeLensDataCaptions = {{
    {0, L"Calibration"},
    {1, L"Focus Distance("},
    {2, L"Aperture Value"},
    {3, L"Aperture Ring T Stop Integer"},
    {4, L"Aperture Ring T Stop Fraction(+ n/10)"},
    {5, L"Current Focal Length(mm)"},
    {6, L"Hyperfocal Distance("},
    {7, L"Near Focus Distance("},
    {8, L"Far Focus Distance("},
    {9, L"Horizontal Field of View(deg)"},
    {10, L"Entrance Pupil Position("},
    {11, L"Normalised Zoom Value"},
    {12, L"Lens Serial Number"},
    {13, L"Cooke Protocol User Metadata"},
    {14, L"Lens Attributes"},
}};
