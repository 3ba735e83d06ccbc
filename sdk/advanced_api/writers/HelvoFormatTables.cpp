/*
 * Maps a picture size, rate and codec class to a recording format id, and that id to the encoder
 * code, coded picture size and header description. The constant rows are turned into maps on first
 * use, and the public lookups go through checkedAt, which throws on a missing key, except the
 * colour profile lookup, which has a fallback. setupHelvoSourceMetadata is the consumer at the end
 * of the path: it takes the id's picture format, fills a header metadata object in a fixed order
 * and attaches it, with new buffers, to the source.
 */
#include "writers/HelvoFormatTables.h"

#include "metadata/NrtXmlWriter.h"
#include "metadata/RepeatableUID.h"
#include "writers/HelvoSource.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>
#include <tuple>

namespace {

// The result refers into the map, so the map must outlive it; the maps passed in this code are
// function-local statics and do.
template <typename Map>
const typename Map::mapped_type& checkedAt(const Map& map, const typename Map::key_type& key) {
  const auto it = map.find(key);
  if (it == map.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

using SizeRateKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

// Bit 30 marks an exact whole rate; without it the low bits are a nominal rate divided by 1.001.
// So 0x18 is 24 / 1.001 = 23.976, while 0x40000018 is 24.
constexpr std::uint32_t kRate23976 = 0x18;
constexpr std::uint32_t kRate24 = 0x40000018;
constexpr std::uint32_t kRate25 = 0x40000019;
constexpr std::uint32_t kRate2997 = 0x1E;
constexpr std::uint32_t kRate50 = 0x40000032;
constexpr std::uint32_t kRate5994 = 0x3C;

// One size and rate with its format id for codec class 1 and for the other classes. The two ids
// are equal up to 2048x1080 and differ for the larger sizes.
struct IdRow {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t rate;
  std::int32_t idClass480;
  std::int32_t idOther;
};

// There is no 24.000 row for 1920x1080 or 3840x2160, so looking up those combinations throws. The
// ids given here are row numbers of kPerFormat and must change together with it.
constexpr IdRow kIdRows[] = {
    {1920, 1080, kRate23976, 0, 0},  {1920, 1080, kRate25, 1, 1},     {1920, 1080, kRate2997, 2, 2},
    {1920, 1080, kRate50, 3, 3},     {1920, 1080, kRate5994, 4, 4},   {2048, 1080, kRate23976, 5, 5},
    {2048, 1080, kRate24, 6, 6},     {2048, 1080, kRate25, 7, 7},     {2048, 1080, kRate2997, 8, 8},
    {2048, 1080, kRate50, 9, 9},     {2048, 1080, kRate5994, 10, 10}, {3840, 2160, kRate23976, 16, 11},
    {3840, 2160, kRate25, 17, 12},   {3840, 2160, kRate2997, 18, 13}, {3840, 2160, kRate50, 19, 14},
    {3840, 2160, kRate5994, 20, 15}, {4096, 2160, kRate23976, 27, 21}, {4096, 2160, kRate24, 28, 22},
    {4096, 2160, kRate25, 29, 23},   {4096, 2160, kRate2997, 30, 24}, {4096, 2160, kRate50, 31, 25},
    {4096, 2160, kRate5994, 32, 26},
};

// Both maps are filled in one static initialisation, which C++ runs once even when several threads
// arrive together; afterwards the call just picks one.
const std::map<SizeRateKey, std::int32_t>& idMap(bool class480) {
  static const auto maps = [] {
    std::pair<std::map<SizeRateKey, std::int32_t>, std::map<SizeRateKey, std::int32_t>> m;
    for (const auto& r : kIdRows) {
      m.first.emplace(SizeRateKey{r.width, r.height, r.rate}, r.idClass480);
      m.second.emplace(SizeRateKey{r.width, r.height, r.rate}, r.idOther);
    }
    return m;
  }();
  return class480 ? maps.first : maps.second;
}

// What a format id stands for in the encoder and in the header; the id is not stored, it is the
// row's position in kPerFormat.
struct PerFormat {
  std::int32_t encoderCode;
  std::int32_t bytesPerFrame;
  std::uint8_t level;
  std::size_t geometry;  // index into helvoPictureGeometries
};

constexpr std::int32_t k1080Small = 462848;
constexpr std::int32_t k1080Large = 559104;
constexpr std::int32_t k2160Class300 = 1250304;
constexpr std::int32_t k2160Class480 = 1999872;

// Row order is the format id, so inserting or moving a row shifts the meaning of the ids after it.
// Classes share picture geometry: ids 11 and 16 both use geometry 11 and differ in encoder code
// and bytes per frame (1250304 against 1999872).
constexpr PerFormat kPerFormat[33] = {
    {1102, k1080Small, 41, 0},     {1104, k1080Large, 41, 1},     {1105, k1080Small, 41, 2},
    {1106, k1080Large, 42, 3},     {1107, k1080Small, 42, 4},     {1702, k1080Small, 42, 5},
    {1703, k1080Small, 42, 6},     {1704, k1080Small, 42, 7},     {1705, k1080Small, 42, 8},
    {1706, k1080Small, 42, 9},     {1707, k1080Small, 50, 10},    {1802, k2160Class300, 51, 11},
    {1804, k2160Class300, 51, 12}, {1805, k2160Class300, 51, 13}, {1806, k2160Class300, 52, 14},
    {1807, k2160Class300, 52, 15}, {2202, k2160Class480, 51, 11}, {2204, k2160Class480, 51, 12},
    {2205, k2160Class480, 51, 13}, {2206, k2160Class480, 52, 14}, {2207, k2160Class480, 52, 15},
    {1902, k2160Class300, 51, 16}, {1903, k2160Class300, 51, 17}, {1904, k2160Class300, 51, 18},
    {1905, k2160Class300, 52, 19}, {1906, k2160Class300, 52, 20}, {1907, k2160Class300, 52, 21},
    {2302, k2160Class480, 51, 16}, {2303, k2160Class480, 51, 17}, {2304, k2160Class480, 51, 18},
    {2305, k2160Class480, 52, 19}, {2306, k2160Class480, 52, 20}, {2307, k2160Class480, 52, 21},
};

// Going through a map instead of indexing the array makes an id such as -1 or 33 throw rather than
// read outside the table.
const std::map<std::int32_t, std::int32_t>& encoderCodeMap() {
  static const auto map = [] {
    std::map<std::int32_t, std::int32_t> m;
    for (std::int32_t id = 0; id < 33; ++id) m.emplace(id, kPerFormat[id].encoderCode);
    return m;
  }();
  return map;
}

const std::map<std::int32_t, std::int32_t>& byteSizeMap() {
  static const auto map = [] {
    std::map<std::int32_t, std::int32_t> m;
    for (std::int32_t id = 0; id < 33; ++id) m.emplace(id, kPerFormat[id].bytesPerFrame);
    return m;
  }();
  return map;
}

// Joins the geometry row with the level of the id. The last member, pokeXml, is true for ids 0 to
// 4, which are the 1920x1080 rows of kIdRows.
const std::map<std::int32_t, HelvoPictureFormat>& pictureFormatMap() {
  static const auto map = [] {
    std::map<std::int32_t, HelvoPictureFormat> m;
    for (std::int32_t id = 0; id < 33; ++id) {
      const PictureGeometry& g = helvoPictureGeometries[kPerFormat[id].geometry];
      m.emplace(id, HelvoPictureFormat{g.storedWidth, g.storedHeight, g.aspectRatio, g.editRate,
                                       static_cast<std::uint32_t>(g.progressive), kPerFormat[id].level, id <= 4});
    }
    return m;
  }();
  return map;
}

// Row values follow the member order of HelvoEncoderProfile: code, flag, then three parameters.
// Index 8 is the one row with parameters other than 0.
const std::map<std::int32_t, HelvoEncoderProfile>& profileMap() {
  static const std::map<std::int32_t, HelvoEncoderProfile> map = {
      {1, {2, true, 0, 0, 0}},  {2, {8, true, 0, 0, 0}},  {3, {8, true, 0, 0, 0}},  {4, {4, false, 0, 0, 0}},
      {5, {7, true, 0, 0, 0}},  {6, {6, false, 0, 0, 0}}, {7, {9, false, 0, 0, 0}}, {8, {5, false, 2, 16, 2}},
  };
  return map;
}

// Drops the part below one second; the argument is a copy, so the caller's timestamp stays as it
// was.
MXFTimestamp wholeSeconds(MXFTimestamp t) {
  t.quarterMilliseconds = 0;
  return t;
}

}  // namespace

const InstanceUID kHelvoProductUID = {0x3A, 0x91, 0x5C, 0x07, 0xE2, 0x48, 0x4B, 0x1D,
                                      0x9F, 0x60, 0x27, 0xB3, 0xC8, 0x15, 0x7E, 0x44};

// The rate code must come without its drop-frame bit, as helvoRateCode returns it, or no key
// matches. For 3840x2160 at 0x40000019 the result is 17 with codec class 1 and 12 with another
// class.
std::int32_t lookupHelvoFormatId(HelvoPictureSize size, std::uint32_t rateCode, std::uint32_t codecClass) {
  return checkedAt(idMap(codecClass == 1), SizeRateKey{size.width, size.height, rateCode});
}

std::int32_t helvoEncoderFormatCode(std::int32_t formatId) { return checkedAt(encoderCodeMap(), formatId); }

std::int32_t helvoFrameByteSize(std::int32_t formatId) { return checkedAt(byteSizeMap(), formatId); }

HelvoPictureFormat lookupHelvoPictureFormat(std::int32_t formatId) { return checkedAt(pictureFormatMap(), formatId); }

// Uses the nominal rate, so 59.94 counts as 60. Id 1 at 25 gives 25 x 559104 x 8 = 111820800; the
// largest table case, 60 x 1999872 x 8 = 959938560, still fits in 32 bits.
std::uint32_t helvoBitRate(std::int32_t formatId, std::uint32_t frameMode) {
  const std::uint32_t nominal = frameMode & 0x3FFFFFFFu;
  return nominal * static_cast<std::uint32_t>(helvoFrameByteSize(formatId)) * 8u;
}

HelvoEncoderProfile lookupHelvoEncoderProfile(std::int32_t colourIndex, std::uint32_t writerFlag) {
  const auto& map = profileMap();
  const auto it = map.find(colourIndex);
  if (it != map.end()) return it->second;
  // The flag is the inverse of the writer flag: 0 gives true, another value gives false.
  return HelvoEncoderProfile{1, writerFlag == 0, 0, 0, 0};
}

// With a GOP length of 1 and no B pictures, each GOP is closed and alike, which is what the
// boolean members declare.
GRVNGOPDescription intraGOPDescription(bool studioProfile) {
  GRVNGOPDescription gop;
  gop.mpeg4StudioProfile = studioProfile;
  gop.singleSequence = studioProfile;
  gop.constantBFrames = true;
  gop.lowDelay = true;
  gop.closedGOP = true;
  gop.identicalGOP = true;
  gop.maxGOP = 1;
  gop.bPictureCount = 0;
  return gop;
}

// Reads the current identification, changes the members named here and writes it back, so other
// members keep the value they had.
void setKarmasterProduct(GRVNDefaultMetadata& metadata, const wchar_t* versionString) {
  GRVNProductIdentification product = metadata.getProductIdentification();
  product.companyName = L"Tavrin";
  product.productName = L"KARMASTER";
  product.productVersion = {1, 0, 0, 0, 1};
  product.versionString = versionString;
  product.productUID = kHelvoProductUID;  // one value for every file the system writes
  metadata.setProductIdentification(product);
}

// Builds a status list with exactly one entry per channel, whichever source the entries come from,
// so its length matches the channel count set first. In ChannelRecords mode, surplus records are
// ignored and absent ones are padded.
void setSoundAndTiming(GRVNDefaultMetadata& metadata, std::uint32_t channelCount, HelvoChannelStatus channelStatus,
                       const std::vector<corvel::AUDIO_TRACK_INFO>& channelRecords, bool dropFrame,
                       std::int32_t startTimecode, std::int64_t duration) {
  metadata.setChannelCount(channelCount);
  metadata.setQuantizationBits(24);
  std::vector<AES3ChannelStatusData> status;
  for (std::uint32_t i = 0; i < channelCount; ++i) {
    if (channelStatus == HelvoChannelStatus::KitFixed) {
      status.push_back(metadata.getFixedChannelStatusData(i));
      continue;
    }
    AES3ChannelStatusData bytes{};
    if (i < channelRecords.size()) {
      std::copy(std::begin(channelRecords[i].channelStatus), std::end(channelRecords[i].channelStatus), bytes.begin());
    } else {
      // The remaining bytes are 0 from the value initialisation above.
      bytes[0] = 0x85;
    }
    status.push_back(bytes);
  }
  metadata.setFixedChannelStatusData(status);
  metadata.setANCData(true);
  metadata.setDropFrame(dropFrame);
  metadata.setStartTimecode(startTimecode);
  metadata.setOrigin(0);
  metadata.setDuration(duration);
}

// Order matters here: buffers, format lookup, metadata items, then the steps that read the
// finished metadata. The sound buffers are appended to the source's list, so a second call on the
// same source would add another set.
bool setupHelvoSourceMetadata(tavrin::HelvoSource& source, std::int32_t formatId, std::int32_t startTimecode,
                              bool dropFrame, std::uint32_t channelCount, std::uint32_t bitRate,
                              const std::vector<corvel::AUDIO_TRACK_INFO>& channelRecords,
                              const std::wstring& sourcePackageName, std::int32_t colourIndex,
                              HelvoChannelStatus channelStatus) {
  // Made ahead of the lookup, so the source has its buffers even when the result is false.
  source.setPictureBuffer(std::make_shared<GRVNDefaultBuffer>());
  for (std::uint32_t i = 0; i < channelCount; ++i) source.soundBuffers().push_back(std::make_shared<GRVNDefaultBuffer>());
  source.setDataBuffer(std::make_shared<GRVNDefaultBuffer>());

  HelvoPictureFormat format{};
  // Turns the lookup's exception into a false result; other exceptions still reach the caller.
  try {
    format = lookupHelvoPictureFormat(formatId);
  } catch (const std::out_of_range&) {
    return false;
  }

  auto metadata = std::make_shared<GRVNDefaultMetadata>();
  setKarmasterProduct(*metadata, L"2.00");
  // The kit's constructor took the current UTC time.
  metadata->setCreationDate(wholeSeconds(metadata->getCreationDate()));
  // Copied after the creation date was cut to whole seconds, so both dates are identical.
  metadata->setLastModifiedDate(metadata->getCreationDate());
  metadata->setEssenceFormat(0x206);
  metadata->setSourcePackageName(sourcePackageName);
  metadata->setEditRate(format.editRate);
  // Starts empty and stays so for pokeXml formats; the others get their XML at the end of this
  // function.
  metadata->setNRTDescriptiveMetadata(std::string());
  metadata->setBitRate(bitRate);
  metadata->setProgressive(format.progressive != 0);
  metadata->setDisplaySize(GRVNSize{format.width, format.height});
  metadata->setVideoLineMap(42, 0);
  metadata->setAspectRatio(format.aspectRatio);
  metadata->setRGBPictureEssence(false);
  metadata->setXYZPictureEssence(false);
  metadata->setComponentDepth(10);
  metadata->setSubsampling(GRVNSubsampling{2, 1});
  const ColourLabelTriple& labels = helvoColourLabels(colourIndex);
  metadata->setColourPrimaries(labels.colourPrimaries);
  metadata->setTransferCharacteristic(labels.transferCharacteristic);
  metadata->setCodingEquations(labels.codingEquations);
  metadata->setGOPDescription(intraGOPDescription(false));
  // The low byte is the level: level 41 is 0x29, giving 0x7A29.
  metadata->setProfileAndLevel(static_cast<std::uint16_t>(0x7A00 | format.level));
  metadata->setProfileConstraint(0x10);
  metadata->setDecodingDelay(0);
  metadata->setMaxRefFrames(0);
  metadata->setSequenceParameterSetFlag(format.pokeXml ? 0xA0 : 0x20);
  metadata->setPictureParameterSetFlag(format.pokeXml ? 0xA0 : 0x20);
  metadata->setProfileTier(0);
  // The duration is read from the source at this moment, so it has to be set on the source
  // beforehand; this call does not pick up a later change.
  setSoundAndTiming(*metadata, channelCount, channelStatus, channelRecords, dropFrame, startTimecode, source.duration());
  source.setMetadata(metadata);

  // The generator is made from the source's UMID, so the UMID must be copied from the metadata
  // before the next line runs.
  source.setMaterialPackageUMID(metadata->getMaterialPackageUID());
  source.setUIDGenerator(makeRepeatableUIDGenerator(source.materialPackageUMID()));

  source.setPokeXml(format.pokeXml);
  source.setEditUnitPosition(0);

  // Done last because the XML is written from the metadata object, which by now holds the items
  // set above; a setter moved below this point would be missing from the XML.
  if (!format.pokeXml) {
    metadata->setNRTDescriptiveMetadata(writeNonRealTimeMetadataXML(metadata, false));
    metadata->setNRTInFile(true);
  }
  return true;
}
