/*
 * Turns colour settings and a clip's camera values into coded ANC packets. selectOutputColourIndex
 * picks an index from 0 to 8, which is also the row of the profile table. Setup comes before
 * Build: it keeps the line, wrapping type, set identifier and camera values as members, with -1
 * for a value the clip does not give. Build joins those members with the profile, encodes one or
 * two metadata sets and replaces the packet list. Camera values and the user-defined set go out
 * for log profiles only.
 */
#include "writers/AncPacketBuilder.h"

#include "grvn/AcquisitionMetadataModel.h"
#include "metadata/KLVKeys.h"
#include "metadata/WriterTables.h"
#include "rawdev/LutManager.h"

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// What the sets of one output colour index say.
struct ColourProfile {
  KLVKey captureGamma;
  std::uint8_t gammaForCDL;
  KLVKey lookLabel;
  std::string lookName;
  KLVKey capturePrimaries;
  KLVKey codingEquations;
};

// Built on the first call and shared from then on; C++ makes the initialisation of a local static
// thread-safe.
const std::array<ColourProfile, 9>& colourProfiles() {
  static const std::array<ColourProfile, 9> table = [] {
    // Primaries, coding equations and (but for index 3) the capture gamma are
    // the picture's colour labels.
    std::array<ColourProfile, 9> t{};
    for (std::int32_t i = 0; i < 9; ++i) {
      const ColourLabelTriple& labels = colourLabelTriple(i);
      t[static_cast<std::size_t>(i)] =
          ColourProfile{labels.transferCharacteristic, 0, KLVKey{}, "", labels.colourPrimaries, labels.codingEquations};
    }
    // Only rows 1 to 3 get a CDL gamma and a look. The other rows keep 0 and an empty name, which
    // Build takes as "do not write this item".
    t[1].gammaForCDL = 4;
    t[1].lookLabel = tLog2TransferLabel;
    t[1].lookName = "Q-Log2";
    t[2].gammaForCDL = 8;
    t[2].lookLabel = tLog3CineTransferLabel;
    t[2].lookName = "Q-Log3/Q-Gamut3.Cine";
    t[3].captureGamma = tLog3CineTransferLabel;
    t[3].gammaForCDL = 8;
    t[3].lookLabel = tLog3CineTransferLabel;
    t[3].lookName = "Q-Log3/Q-Gamut3.Cine";
    return t;
  }();
  return table;
}

// Byte 7 is skipped because it holds the registry version in a SMPTE label, so a label with
// nothing but a version still counts as empty.
bool isZeroLabel(const KLVKey& k) {
  for (std::size_t i = 0; i < 16; ++i) {
    if (i != 7 && k.bytes[i] != 0) return false;
  }
  return true;
}

// Equal means that neither key sorts before the other, so labels match exactly when the key
// ordering cannot tell them apart.
bool sameLabel(const KLVKey& a, const KLVKey& b) { return !KLVKeyLess{}(a, b) && !KLVKeyLess{}(b, a); }

// Judged by the capture primaries, not by the index: a row that shares its primaries with row 1, 2
// or 3 counts as log.
bool isLogProfile(const ColourProfile& p) {
  return sameLabel(p.capturePrimaries, colourLabelTriple(1).colourPrimaries) ||
         sameLabel(p.capturePrimaries, colourLabelTriple(2).colourPrimaries) ||
         sameLabel(p.capturePrimaries, colourLabelTriple(3).colourPrimaries);
}

// The user-defined set identifier of a camera class (1-8).
std::optional<KLVKey> setIdentifierOfClass(std::int32_t cameraClass) {
  // The codes do not follow the class order, hence a table. Class 7, for example, yields the base
  // key with byte 10 set to 0x00 and byte 11 to 0x09.
  static const std::map<std::int32_t, std::uint8_t> codes = {{1, 0x00}, {2, 0x02}, {3, 0x01}, {4, 0x03},
                                                             {5, 0x06}, {6, 0x04}, {7, 0x09}, {8, 0x0C}};
  const auto it = codes.find(cameraClass);
  if (it == codes.end()) return std::nullopt;
  KLVKey id = cameraProcessSetKey.key;
  id.bytes[10] = 0x00;
  id.bytes[11] = it->second;
  return id;
}

// A decimal integer with an optional sign and nothing else, within 32 bits.
std::optional<std::int32_t> parseDecimal(const std::wstring& text) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is consumed here, so an empty text and a lone "-" both end at the next test.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
    value = value * 10 + (text[i] - L'0');
    // The bound is 2147483648, one above the 32-bit maximum, so that "-2147483648" gets through
    // before its sign is applied. Stopping here also keeps a long run of digits from overflowing
    // the 64-bit value.
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Still needed after the loop: "2147483648" without a minus passes the bound above and is
  // refused here.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

const KLVKey kLookLabelKey = grvn::darkPropertyKeyForTag(0xE10B);
const KLVKey kLookNameKey = grvn::darkPropertyKeyForTag(0xE109);

}  // namespace

std::int32_t selectOutputColourIndex(const ColorParam& colour, bool bake_flag) {
  switch (colour.ict_color) {
    case ColorParam::COLOR_Q_GAMUT:
    case ColorParam::COLOR_Q_GAMUT3:
    case ColorParam::COLOR_Q_GAMUT3CINE:
      if (!bake_flag) return 0;
      // Each gamut goes with one LUT name. COLOR_Q_GAMUT3 with "Q-Log2", for instance, matches no
      // line and gives 0.
      if (colour.ict_color == ColorParam::COLOR_Q_GAMUT && colour.ict_lut_name == L"Q-Log2") return 1;
      if (colour.ict_color == ColorParam::COLOR_Q_GAMUT3 && colour.ict_lut_name == L"Q-Log3") return 2;
      if (colour.ict_color == ColorParam::COLOR_Q_GAMUT3CINE && colour.ict_lut_name == L"Q-Log3") return 3;
      return 0;
    case ColorParam::COLOR_ACES1:
    case ColorParam::COLOR_ACESCCT: {
      // The ACES cases depend on the output LUT alone; bake_flag plays no part.
      if (!colour.oct_lut_enable) return 0;
      const std::wstring& name = colour.oct_lut_name;
      // The order matters: "Rec.2020 ST2084" contains "Rec.2020", so the bare name is tested last,
      // or such a LUT would give 4 instead of 6. A name with both "HLG" and "Rec.2020" gives 7.
      if (name.find(L"Rec.2020 ST2084") != std::wstring::npos) return 6;
      if (name.find(L"HLG") != std::wstring::npos) return 7;
      if (name.find(L"D65 ST2084") != std::wstring::npos) return 8;
      if (name.find(L"Rec.2020") != std::wstring::npos) return 4;
      return 0;
    }
    case ColorParam::COLOR_REC2020: {
      if (!bake_flag) return 4;
      // HDR output decides before the input LUT is looked at; an output name not listed here gives
      // 4.
      if (colour.hdr_enable) {
        const std::wstring& out = colour.hdr_out_name;
        if (out == L"Q-Log3" || out == L"None") return 5;
        if (out == L"PQ") return 6;
        if (out == L"HLG" || out == L"HLG-InvQG12") return 7;
        return 4;
      }
      if (!colour.ict_lut_enable) return 4;
      std::int32_t type = -1;
      // A LUT the manager cannot classify falls back to 4, as does a type other than 1 or 2.
      if (CLutManager::GetInstance()->getLutType(colour.ict_lut_name, &type) != corvel::rc::OK) return 4;
      if (type == 2) return 7;
      if (type == 1) return 5;
      return 4;
    }
    default:
      return 0;
  }
}

void setDarkLabel(MetadataRoot& set, const KLVKey& key, const KLVKey& value) {
  set.setDarkProperty(key, std::vector<std::uint8_t>(value.bytes.begin(), value.bytes.end()));
}

void setDarkText(MetadataRoot& set, const KLVKey& key, const std::string& text) {
  set.setDarkProperty(key, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool AncPacketBuilder::Setup(std::int32_t cameraClass, std::uint16_t lineNumber, std::uint8_t wrappingType,
                             const corvel::CLIP_INFO& clipInfo) {
  lineNumber_ = lineNumber;
  wrappingType_ = wrappingType;
  const std::optional<KLVKey> identifier = setIdentifierOfClass(cameraClass);
  if (!identifier) return false;
  setIdentifier_ = *identifier;
  // Reset first, so a second Setup does not keep values of the previous clip.
  exposureIndex_ = iso_ = whiteBalance_ = tint_ = -1;
  // A clip without the record or without the camera set is no failure: the values stay -1 and
  // Build leaves them out.
  if (!clipInfo.acquisitionRecordPresent) return true;
  const auto set = clipInfo.acquisitionGroups.find(L"CameraUnitMetadataSet");
  if (set == clipInfo.acquisitionGroups.end()) return true;
  const std::pair<const wchar_t*, std::int32_t*> items[] = {{L"ExposureIndexOfPhotoMeter", &exposureIndex_},
                                                            {L"ISOSensitivity", &iso_},
                                                            {L"WhiteBalance", &whiteBalance_},
                                                            {L"TintCorrection", &tint_}};
  for (const auto& [name, field] : items) {
    const auto item = set->second.find(name);
    if (item == set->second.end()) continue;
    // Text that is not a plain 32-bit integer leaves the field at -1, the same as a missing item.
    if (const auto value = parseDecimal(item->second)) *field = *value;
  }
  return true;
}

void AncPacketBuilder::Build(std::int32_t colourIndex) {
  if (colourIndex < 0 || colourIndex > 8) return;
  const ColourProfile& profile = colourProfiles()[static_cast<std::size_t>(colourIndex)];
  const bool log = isLogProfile(profile);

  auto camera = CameraUnitMetadata::create();
  camera->setInstanceUID(InstanceUID{});
  // Zero labels are left out of the set instead of being written as empty items.
  if (!isZeroLabel(profile.captureGamma)) camera->setCaptureGammaEquation(profile.captureGamma);
  if (!isZeroLabel(profile.capturePrimaries)) camera->setCaptureColourPrimaries(profile.capturePrimaries);
  if (!isZeroLabel(profile.codingEquations)) camera->setCodingEquations(profile.codingEquations);
  if (log) {
    if (profile.gammaForCDL != 0) camera->setGammaForCDL(profile.gammaForCDL);
    if (exposureIndex_ != -1) camera->setExposureIndexOfPhotoMeter(static_cast<std::uint16_t>(exposureIndex_));
    if (iso_ != -1) camera->setISOSensitivity(static_cast<std::uint16_t>(iso_));
    if (whiteBalance_ != -1) camera->setWhiteBalance(static_cast<std::uint16_t>(whiteBalance_));
    if (tint_ != -1) camera->setTintCorrection(static_cast<std::int16_t>(tint_));
  }
  std::vector<std::shared_ptr<MetadataRoot>> sets = {camera};
  if (log && !isZeroLabel(setIdentifier_)) {
    auto udam = UserDefinedAcquisitionMetadata::create();
    udam->setInstanceUID(InstanceUID{});
    udam->setUDAMSetIdentifier(setIdentifier_);
    if (!isZeroLabel(profile.lookLabel)) setDarkLabel(*udam, kLookLabelKey, profile.lookLabel);
    if (!profile.lookName.empty()) setDarkText(*udam, kLookNameKey, profile.lookName);
    sets.push_back(udam);
  }
  std::vector<std::vector<std::uint8_t>> coded;
  createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, sets);
  // Filled locally and moved in last, so an exception from coding or packing leaves the earlier
  // packets in place.
  AncPacketList packets;
  packAcquisitionSets(packets, coded, lineNumber_, wrappingType_, 4, 4);
  packets_ = std::move(packets);
}
