// Constant tables of the MXF writers: studio-profile (Vesp) encoder formats,
// the colour label triples selected by an export's colour setting, the
// picture geometries the recording-codec (Helvo) writers number, the Helvo
// encoder's default parameter blocks and a few labels declared with them.
//
// Everything here is constant: the constexpr tables exist before any code
// runs, the format map is built on first use; none changes afterwards, so any
// writer thread reads them without locking.
#pragma once

#include "metadata/KLVKeys.h"

#include <array>
#include <cstdint>
#include <map>

struct PictureGeometry {
  std::uint32_t storedWidth;
  std::uint32_t storedHeight;
  MXFRational aspectRatio;
  MXFRational editRate;
  std::int32_t progressive;  // 1 for a progressive picture

  friend constexpr bool operator==(const PictureGeometry&, const PictureGeometry&) = default;
};

struct VespPictureFormat {
  std::int32_t rgb;                    // 1 RGB 4:4:4, 0 Y'CbCr
  std::int32_t horizontalSubsampling;  // 2 for 4:2:2, 1 for 4:4:4
  std::int32_t verticalSubsampling;
  PictureGeometry geometry;

  friend constexpr bool operator==(const VespPictureFormat&, const VespPictureFormat&) = default;
};

struct VespFormatEntry {
  std::uint32_t formatId;  // the studio-profile encoder's format id
  std::int32_t bitDepth;   // bits per component
  std::uint32_t bitRate;   // bits per second
  VespPictureFormat picture;
};

// What an entry says beside its id.
struct VespFormat {
  std::int32_t bitDepth;
  std::uint32_t bitRate;
  VespPictureFormat picture;

  friend constexpr bool operator==(const VespFormat&, const VespFormat&) = default;
};

struct ColourLabelTriple {
  KLVKey colourPrimaries;
  KLVKey transferCharacteristic;
  KLVKey codingEquations;

  friend constexpr bool operator==(const ColourLabelTriple&, const ColourLabelTriple&) = default;
};

namespace writer_detail {

constexpr KLVKey key(std::uint8_t b7, std::uint8_t b8, std::uint8_t b9, std::uint8_t b10, std::uint8_t b11,
                     std::uint8_t b12, std::uint8_t b13, std::uint8_t b14, std::uint8_t b15) {
  return KLVKey(KLVKeyBytes{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, b7, b8, b9, b10, b11, b12, b13, b14, b15});
}

}  // namespace writer_detail

// ---- Rational constants ----

inline constexpr MXFRational editRate23976{24000, 1001};
inline constexpr MXFRational editRate24{24, 1};
inline constexpr MXFRational editRate25{25, 1};
inline constexpr MXFRational editRate2997{30000, 1001};
inline constexpr MXFRational editRate50{50, 1};
inline constexpr MXFRational editRate5994{60000, 1001};
inline constexpr MXFRational aspectRatio16x9{16, 9};
inline constexpr MXFRational aspectRatio256x135{256, 135};

// ---- Labels ----

// Private transfer characteristics under the private gamma label node.
inline constexpr KLVKey tLog2TransferLabel = writer_detail::key(0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x05, 0x08);
inline constexpr KLVKey tLog3TransferLabel = writer_detail::key(0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x06, 0x04);
inline constexpr KLVKey tLog3CineTransferLabel =
    writer_detail::key(0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x06, 0x05);

// Private label families 0E.06.01.20.NN, NN = 01, 02, 03, 05 (bytes 7 and
// 13-15 free).
inline constexpr std::array<KLVKeyPattern, 4> privateLabelFamilyKeys = {
    KLVKeyPattern(writer_detail::key(0x00, 0x0E, 0x06, 0x01, 0x20, 0x01, 0x00, 0x00, 0x00)),
    KLVKeyPattern(writer_detail::key(0x00, 0x0E, 0x06, 0x01, 0x20, 0x02, 0x00, 0x00, 0x00)),
    KLVKeyPattern(writer_detail::key(0x00, 0x0E, 0x06, 0x01, 0x20, 0x03, 0x00, 0x00, 0x00)),
    KLVKeyPattern(writer_detail::key(0x00, 0x0E, 0x06, 0x01, 0x20, 0x05, 0x00, 0x00, 0x00))};

// Elements of the metadata dictionary (RP 210).
inline constexpr KLVKey instanceUIDElementKey =
    KLVKey(KLVKeyBytes{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00});
inline constexpr KLVKey bodySIDElementKey =
    KLVKey(KLVKeyBytes{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x04, 0x01, 0x03, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00});
inline constexpr KLVKey indexSIDElementKey =
    KLVKey(KLVKeyBytes{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x04, 0x01, 0x03, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00});

// ITU-R BT.470 transfer characteristic (RP 224); BT.709 is bt709TransferLabel
// of metadata/KLVKeys.h.
inline constexpr KLVKey bt470TransferLabel = writer_detail::key(0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00);

// ---- Colour labels ----

// Nine triples, by colour setting 0-8: 0 BT.709; 1 t-gamut / t-log2; 2
// t-gamut3 / t-log3; 3 t-gamut3-cine / t-log3; 4 BT.2020; 5 BT.2020 / t-log3;
// 6 BT.2020 / SMPTE ST 2084; 7 BT.2020 / HLG; 8 unknown primaries / ST 2084
// with no coding equations.
inline constexpr std::array<ColourLabelTriple, 9> colourLabelTriples = [] {
  using writer_detail::key;
  constexpr KLVKey rec709Primaries = key(0x06, 0x04, 0x01, 0x01, 0x01, 0x03, 0x03, 0x00, 0x00);
  constexpr KLVKey rec709Coding = key(0x01, 0x04, 0x01, 0x01, 0x01, 0x02, 0x02, 0x00, 0x00);
  constexpr KLVKey tGamut = key(0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x03, 0x01, 0x03);
  constexpr KLVKey tGamut3 = key(0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x03, 0x01, 0x04);
  constexpr KLVKey tGamut3Cine = key(0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x03, 0x01, 0x05);
  constexpr KLVKey unknownPrimaries = key(0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x03, 0x01, 0x7F);
  constexpr KLVKey rec2020Primaries = key(0x0D, 0x04, 0x01, 0x01, 0x01, 0x03, 0x04, 0x00, 0x00);
  constexpr KLVKey rec2020Transfer = key(0x0E, 0x04, 0x01, 0x01, 0x01, 0x01, 0x09, 0x00, 0x00);
  constexpr KLVKey smpte2084Transfer = key(0x0D, 0x04, 0x01, 0x01, 0x01, 0x01, 0x0A, 0x00, 0x00);
  constexpr KLVKey hlgTransfer = key(0x0D, 0x04, 0x01, 0x01, 0x01, 0x01, 0x0B, 0x00, 0x00);
  constexpr KLVKey rec2020Coding = key(0x0D, 0x04, 0x01, 0x01, 0x01, 0x02, 0x06, 0x00, 0x00);
  return std::array<ColourLabelTriple, 9>{{
      {rec709Primaries, bt709TransferLabel, rec709Coding},
      {tGamut, tLog2TransferLabel, rec709Coding},
      {tGamut3, tLog3TransferLabel, rec709Coding},
      {tGamut3Cine, tLog3TransferLabel, rec709Coding},
      {rec2020Primaries, rec2020Transfer, rec2020Coding},
      {rec2020Primaries, tLog3TransferLabel, rec2020Coding},
      {rec2020Primaries, smpte2084Transfer, rec2020Coding},
      {rec2020Primaries, hlgTransfer, rec2020Coding},
      {unknownPrimaries, smpte2084Transfer, KLVKey{}},
  }};
}();

// The triple of a colour setting; a setting below 0 or above 8 selects 0.
const ColourLabelTriple& colourLabelTriple(std::int32_t colourSetting);

// ---- Studio-profile formats ----

// The 30 formats in table order; all 1920 x 1080, 16/9, progressive.
inline constexpr std::array<VespFormatEntry, 30> vespFormatTable = [] {
  constexpr auto entry = [](std::uint32_t id, std::int32_t depth, std::uint32_t rate, bool rgb, MXFRational editRate) {
    return VespFormatEntry{id, depth, rate,
                           VespPictureFormat{rgb ? 1 : 0, rgb ? 1 : 2, 1,
                                             PictureGeometry{1920, 1080, aspectRatio16x9, editRate, 1}}};
  };
  constexpr bool yuv = false;
  constexpr bool rgb = true;
  return std::array<VespFormatEntry, 30>{{
      entry(200, 10, 180000000, yuv, editRate23976),   entry(201, 10, 180000000, yuv, editRate24),
      entry(202, 10, 187500000, yuv, editRate25),      entry(203, 10, 225000000, yuv, editRate2997),
      entry(111, 10, 375000000, yuv, editRate50),      entry(112, 10, 450000000, yuv, editRate5994),
      entry(100, 10, 360000000, yuv, editRate23976),   entry(101, 10, 360000000, yuv, editRate24),
      entry(102, 10, 375000000, yuv, editRate25),      entry(103, 10, 450000000, yuv, editRate2997),
      entry(400, 10, 750000000, yuv, editRate50),      entry(401, 10, 900000000, yuv, editRate5994),
      entry(300, 10, 360000000, rgb, editRate23976),   entry(301, 10, 360000000, rgb, editRate24),
      entry(302, 10, 375000000, rgb, editRate25),      entry(303, 10, 450000000, rgb, editRate2997),
      entry(508, 10, 750000000, rgb, editRate50),      entry(509, 10, 900000000, rgb, editRate5994),
      entry(500, 10, 720000000, rgb, editRate23976),   entry(501, 10, 720000000, rgb, editRate24),
      entry(502, 10, 750000000, rgb, editRate25),      entry(503, 10, 900000000, rgb, editRate2997),
      entry(611, 10, 1500000000, rgb, editRate50),     entry(612, 10, 1800000000, rgb, editRate5994),
      entry(1000, 12, 720000000, rgb, editRate23976),  entry(1001, 12, 720000000, rgb, editRate24),
      entry(1002, 12, 750000000, rgb, editRate25),     entry(1003, 12, 900000000, rgb, editRate2997),
      entry(1111, 12, 1500000000, rgb, editRate50),    entry(1112, 12, 1800000000, rgb, editRate5994),
  }};
}();

// Format id to format, filled from vespFormatTable in table order.
class VespFormatMap {
 public:
  explicit VespFormatMap(const std::array<VespFormatEntry, 30>& table);
  // The format of `formatId`; an id not in the map throws std::out_of_range
  // "invalid map<K, T> key".
  const VespFormat& at(std::uint32_t formatId) const;
  bool contains(std::uint32_t formatId) const { return formats_.count(formatId) != 0; }
  std::size_t size() const { return formats_.size(); }
  const std::map<std::uint32_t, VespFormat>& formats() const { return formats_; }

 private:
  std::map<std::uint32_t, VespFormat> formats_;
};

const VespFormatMap& vespFormatMap();

// ---- Recording-codec writers ----

// The 22 geometries the Helvo writers number, in order: 1920x1080 16/9 at
// 23.976, 25, 29.97, 50, 59.94; 2048x1080 256/135 at 23.976, 24, 25, 29.97,
// 50, 59.94; the same for 3840x2160 and 4096x2160.
inline constexpr std::array<PictureGeometry, 22> helvoPictureGeometries = [] {
  constexpr auto g = [](std::uint32_t w, std::uint32_t h, MXFRational aspect, MXFRational rate) {
    return PictureGeometry{w, h, aspect, rate, 1};
  };
  return std::array<PictureGeometry, 22>{{
      g(1920, 1080, aspectRatio16x9, editRate23976),    g(1920, 1080, aspectRatio16x9, editRate25),
      g(1920, 1080, aspectRatio16x9, editRate2997),     g(1920, 1080, aspectRatio16x9, editRate50),
      g(1920, 1080, aspectRatio16x9, editRate5994),     g(2048, 1080, aspectRatio256x135, editRate23976),
      g(2048, 1080, aspectRatio256x135, editRate24),    g(2048, 1080, aspectRatio256x135, editRate25),
      g(2048, 1080, aspectRatio256x135, editRate2997),  g(2048, 1080, aspectRatio256x135, editRate50),
      g(2048, 1080, aspectRatio256x135, editRate5994),  g(3840, 2160, aspectRatio16x9, editRate23976),
      g(3840, 2160, aspectRatio16x9, editRate25),       g(3840, 2160, aspectRatio16x9, editRate2997),
      g(3840, 2160, aspectRatio16x9, editRate50),       g(3840, 2160, aspectRatio16x9, editRate5994),
      g(4096, 2160, aspectRatio256x135, editRate23976), g(4096, 2160, aspectRatio256x135, editRate24),
      g(4096, 2160, aspectRatio256x135, editRate25),    g(4096, 2160, aspectRatio256x135, editRate2997),
      g(4096, 2160, aspectRatio256x135, editRate50),    g(4096, 2160, aspectRatio256x135, editRate5994),
  }};
}();

// Six default parameter blocks of 30 words for the encoder library; the
// first word is the block size (120). The writers start from block 2 (index
// 1).
using HelvoEncoderParameterBlock = std::array<std::int32_t, 30>;
inline constexpr std::array<HelvoEncoderParameterBlock, 6> helvoEncoderDefaultBlocks = [] {
  // Words 12-29 are the same in every block.
  constexpr std::array<std::int32_t, 18> tail = {1, 1, 1, 1, 256, 2, 40, 0, -1, -1, -2, -2, -2, -2, -1001, -2, 0, 0};
  constexpr std::array<std::array<std::int32_t, 12>, 6> heads = {{
      {120, 0, 0, 10, -1, -1, 2, 4, 0, 0, 0, 0},
      {120, 0, 0, 10, -1, -1, 2, 2, 0, 0, 0, 0},
      {120, 0, 1, 8, -1, -1, 1, 1, 0, 0, 0, 0},
      {120, 0, 0, 10, -1, -1, 4, 8, 2, 0, 4, 0},
      {120, 0, 2, 10, -1, -1, 0, 0, 0, 0, 0, 0},
      {120, 0, 1, 8, -1, -1, 2, 4, 1, 0, 2, 0},
  }};
  std::array<HelvoEncoderParameterBlock, 6> blocks{};
  for (std::size_t b = 0; b < 6; ++b) {
    for (std::size_t i = 0; i < 12; ++i) blocks[b][i] = heads[b][i];
    for (std::size_t i = 0; i < 18; ++i) blocks[b][12 + i] = tail[i];
  }
  return blocks;
}();
