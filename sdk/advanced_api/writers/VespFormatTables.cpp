/*
 * Looks up studio-profile formats in constant tables and fills a writer's source from them. A
 * profile and a frame mode pick a cell of vespFormatTable, whose format id is the code that leads
 * to a format description. The bytes of one picture, the declared level and the picture part of
 * the header metadata all come from that description. setupVespSourceMetadata changes the source
 * it is given, and some of its steps rely on earlier ones; the other functions only compute a
 * result.
 */
#include "writers/VespFormatTables.h"

#include <fendrel/Timecode.h>

#include "metadata/RepeatableUID.h"
#include "writers/HelvoFormatTables.h"
#include "writers/VespSource.h"

#include <array>
#include <memory>
#include <vector>

namespace {

// Rate keys of the table's columns: 23.98, 24, 25, 29.97, 50, 59.94.
constexpr std::array<std::uint32_t, 6> kColumnKeys = {0x18, 0x40000018, 0x40000019, 0x1E, 0x40000032, 0x3C};
constexpr std::size_t kProfiles = 5;
// The table is flat, with six columns to a profile, so a row or column too few would send the
// index in vespEncoderFormatCode to the wrong cell; this stops the build instead.
static_assert(vespFormatTable.size() == kProfiles * kColumnKeys.size());

// The recognised edit rates and their whole frames per second.
struct RateRow {
  MXFRational rate;
  std::uint32_t fps;
};
constexpr RateRow kLevelRates[] = {{{24000, 1001}, 24}, {{24, 1}, 24},         {{25, 1}, 25}, {{30000, 1001}, 30},
                                   {{30, 1}, 30},       {{50, 1}, 50},         {{60000, 1001}, 60}, {{60, 1}, 60}};

// Cross-multiplies in 64 bits so that unreduced rates match as well: 48000/2002 equals 24000/1001
// because both products are 48048000. Rates with a zero denominator equal each other alone, so
// they match no row of kLevelRates.
bool sameRate(const MXFRational& a, const MXFRational& b) {
  if ((a.denominator == 0) != (b.denominator == 0)) return false;
  if (a.denominator == 0) return true;
  return std::int64_t{a.numerator} * b.denominator == std::int64_t{b.numerator} * a.denominator;
}

struct LevelRow {
  std::uint8_t level;
  std::uint32_t samples;
  std::uint32_t rate;
  std::uint32_t bitRate;
  std::uint32_t depth;
};
// The order matters: computeStudioProfileLevel returns the first row that holds the format, so
// each limit must rise or stay equal from row to row.
constexpr LevelRow kLevels[] = {{0xE2, 4194304, 125829120, 600000000, 10},
                                {0xE3, 6291456, 188743680, 900000000, 12},
                                {0xE4, 12582912, 377487360, 1800000000, 12},
                                {0xEB, 26542080, 796262400, 1800000000, 12},
                                {0xEC, 53084160, 1592524800, 3600000000u, 12}};

}  // namespace

// The profile check keeps the flat index inside the table. Profile 2 with key 0x1E, column 3,
// reads cell 2 * 6 + 3 = 15.
std::optional<std::uint32_t> vespEncoderFormatCode(std::uint32_t profile, std::uint32_t frameMode) {
  if (profile >= kProfiles) return std::nullopt;
  const std::uint32_t key = vespRateKey(frameMode);
  for (std::size_t column = 0; column < kColumnKeys.size(); ++column) {
    if (kColumnKeys[column] == key) return vespFormatTable[profile * kColumnKeys.size() + column].formatId;
  }
  return std::nullopt;
}

std::optional<VespFormat> vespFormatDescription(std::uint32_t code) {
  const VespFormatMap& map = vespFormatMap();
  if (!map.contains(code)) return std::nullopt;
  return map.at(code);
}

// Both divisions drop the remainder. With 600000000 bits per second and 24 frames per second the
// result is 75000000 / 24 = 3125000. The test of fps must come before the cast and the division,
// since it may be zero or negative.
std::uint32_t vespFrameBytes(std::uint32_t code, std::uint32_t frameMode) {
  const auto format = vespFormatDescription(code);
  const std::int32_t fps = corvel::Common::CTimecodeHelper::GetFps(static_cast<corvel::FRAMEMODE>(frameMode));
  if (!format || fps <= 0) return 0;
  return format->bitRate / 8u / static_cast<std::uint32_t>(fps);
}

// Returns the lowest row of kLevels whose four limits all hold. 1920 x 1080 with 4:2:2 sampling
// has 4147200 samples, and at 24000/1001 progressive 99532800 a second, so 10 bits at up to
// 600000000 bits per second give 0xE2. The same picture in 12 bits moves on to 0xE3.
std::uint8_t computeStudioProfileLevel(const VespFormat& format) {
  const auto& picture = format.picture;
  const auto& geometry = picture.geometry;
  if (geometry.storedWidth == 0 || geometry.storedHeight == 0 || format.bitDepth <= 0 || format.bitRate == 0) return 0;
  std::uint32_t components = 0;
  if (picture.horizontalSubsampling == 1 && picture.verticalSubsampling == 1) components = 3;
  if (picture.horizontalSubsampling == 2 && picture.verticalSubsampling == 1) components = 2;
  if (components == 0) return 0;
  const std::uint64_t samples = std::uint64_t{geometry.storedWidth} * geometry.storedHeight * components;
  std::uint32_t fps = 0;
  for (const RateRow& row : kLevelRates) {
    if (sameRate(row.rate, geometry.editRate)) {
      fps = row.fps;
      break;
    }
  }
  if (fps == 0) return 0;
  // A format that is not progressive counts its stored size twice per edit unit. The product is
  // taken in 64 bits because large pictures at high rates can pass 32 bits.
  const std::uint64_t rate = std::uint64_t{fps} * (geometry.progressive != 0 ? 1u : 2u) * samples;
  for (const LevelRow& row : kLevels) {
    if (samples <= row.samples && rate <= row.rate && format.bitRate <= row.bitRate &&
        static_cast<std::uint32_t>(format.bitDepth) <= row.depth) {
      return row.level;
    }
  }
  return 0;
}

void setupVespSourceMetadata(VespSource& source, std::uint32_t code, std::int32_t startTimecode, bool dropFrame,
                             std::uint32_t channelCount, const std::wstring& sourcePackageName,
                             std::int32_t colourIndex) {
  source.setPictureBuffer(std::make_shared<GRVNDefaultBuffer>());
  // Cleared first so that a second call on the same source does not add to the earlier sound
  // buffers.
  source.soundBuffers().clear();
  for (std::uint32_t i = 0; i < channelCount; ++i) source.soundBuffers().push_back(std::make_shared<GRVNDefaultBuffer>());
  source.setDataBuffer(std::make_shared<GRVNDefaultBuffer>());
  auto metadata = std::make_shared<GRVNDefaultMetadata>();

  metadata->setEssenceFormat(kVespEssenceFormat);
  metadata->setGOPDescription(intraGOPDescription(true));
  // One 48000/1 sampling rate per channel.
  setSoundAndTiming(*metadata, channelCount, HelvoChannelStatus::KitFixed, {}, dropFrame, startTimecode,
                    source.duration());

  if (const auto format = vespFormatDescription(code)) {
    const auto& geometry = format->picture.geometry;
    metadata->setEditRate(geometry.editRate);
    metadata->setBitRate(format->bitRate);
    metadata->setProgressive(geometry.progressive != 0);
    metadata->setDisplaySize(GRVNSize{geometry.storedWidth, geometry.storedHeight});
    metadata->setAspectRatio(geometry.aspectRatio);
    metadata->setRGBPictureEssence(format->picture.rgb != 0);
    metadata->setComponentDepth(static_cast<std::uint32_t>(format->bitDepth));
    metadata->setSubsampling(GRVNSubsampling{static_cast<std::uint32_t>(format->picture.horizontalSubsampling),
                                             static_cast<std::uint32_t>(format->picture.verticalSubsampling)});
    metadata->setProfileAndLevel(computeStudioProfileLevel(*format));
  }

  setKarmasterProduct(*metadata, L"1.0");
  metadata->setSourcePackageName(sourcePackageName);

  source.setMetadata(metadata);
  // The generator below is built from the UMID the source holds, so the UMID has to be stored
  // first.
  source.setMaterialPackageUMID(metadata->getMaterialPackageUID());
  source.setUIDGenerator(makeRepeatableUIDGenerator(source.materialPackageUMID()));

  const ColourLabelTriple& labels = vespColourLabels(colourIndex);
  metadata->setColourPrimaries(labels.colourPrimaries);
  metadata->setTransferCharacteristic(labels.transferCharacteristic);
  metadata->setCodingEquations(labels.codingEquations);
  source.setEditUnitPosition(0);
}
