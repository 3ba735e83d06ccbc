// CNrtMeta::ReadFromMXF: block 0 of the model from an MXF file's header
// metadata and acquisition metadata, through the reader's CMxfMeta record.
#include "NrtMeta.h"

#include <fendrel/Log.h>
#include <fendrel/UtilityHelper.h>
#include "metadata/DarkPropertyValues.h"
#include "metadata/LabelTables.h"
#include "nrt/AcquisitionValueText.h"
#include "nrt/LensData.h"
#include "mxf/EssenceFormatName.h"
#include "mxf/MxfMeta.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

using corvel::CLIP_INFO;
using namespace corvel::nrt;

namespace {

using GroupMap = CNrtMeta::GroupMap;

// Essence format code of D-10 files, whose display height is the active
// picture of one field (288 or 243 lines) rather than the stored height.
constexpr std::uint32_t kD10EssenceFormat = 257;
// A file that claims more channels than this loses its audio description as a whole: 64 channels
// are all listed, 65 give a count of 0 and no audio format. The limit also bounds the loop that
// builds the channel list.
constexpr std::uint32_t kMaxAudioChannels = 64;

// Camera-specific user-defined set identifiers: this pattern with the
// camera code in byte 11, compared on every byte but byte 7.
constexpr std::array<std::uint8_t, 16> kCameraSpecificPattern = {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C,
                                                                  0x20, 0x50, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81};
// Compared as it stands except for byte 7. No camera code is masked out here, so byte 11 has to
// match as well.
constexpr std::array<std::uint8_t, 16> kPosturePattern = {0x85, 0x10, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C,
                                                          0x51, 0x5E, 0x1A, 0x19, 0x33, 0xF9, 0x11, 0xE0};

// Byte 7 is left out so that a set written under another version of the same identifier is still
// recognised.
bool MatchesIgnoringVersion(const KLVKey& key, const std::array<std::uint8_t, 16>& pattern) {
  for (std::size_t i = 0; i < 16; ++i) {
    if (i != 7 && key[i] != pattern[i]) return false;
  }
  return true;
}

// The camera kind code of a camera-specific set, or nothing for any other set.
std::optional<std::int32_t> CameraKindOfSet(const KLVKey& id) {
  // Works on a copy with byte 11 cleared, so one pattern fits all cameras; the untouched byte of
  // the original then selects the kind. An id that matches and holds 0x06 there gives
  // CAMERA_TOLBRA.
  KLVKey general = id;
  general[11] = 0x00;
  if (!MatchesIgnoringVersion(general, kCameraSpecificPattern)) return std::nullopt;
  switch (id[11]) {
    case 0x00: return CNrtMeta::CAMERA_K90;
    case 0x02: return CNrtMeta::CAMERA_QRT_K70;
    case 0x01: return CNrtMeta::CAMERA_QRT_K50;
    case 0x03: return CNrtMeta::CAMERA_PAVO_RG810;
    case 0x06: return CNrtMeta::CAMERA_TOLBRA;
    case 0x04: return CNrtMeta::CAMERA_GVX7100;
    case 0x09: return CNrtMeta::CAMERA_TOLBRA2;
    case 0x0C: return CNrtMeta::CAMERA_SELKAN;
    // A code not listed is treated like a foreign set: ReadFromMXF then stores none of its camera
    // items and leaves the camera kind as it was.
    default: return std::nullopt;
  }
}

// A label all of whose bytes but the version byte are zero counts as absent.
bool IsZeroLabel(const KLVKey& label) {
  // Decides whether the picture descriptor's gamma or primaries may stand in for a missing camera
  // value. Without the test an unset label would show up as an item of its own.
  for (std::size_t i = 0; i < 16; ++i) {
    if (i != 7 && label[i] != 0) return false;
  }
  return true;
}

std::wstring Narrow(const std::string& text) {
  // The converter takes its length as an int. A longer text gives an empty result, because the
  // cast could turn its length negative.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  return corvel::Common::CUtilityHelper::_MultiByteToWideChar(text.data(), static_cast<int>(text.size()));
}

// The text up to its first blank, or all of it.
std::wstring FirstWord(const std::wstring& text) { return text.substr(0, text.find(L' ')); }

// Only the forward slash separates. A path without one is returned whole, and one that ends in a
// slash gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Taking a 64-bit integer makes 8-bit codes come out as numbers, never as characters.
std::wstring Decimal(std::int64_t v) { return std::to_wstring(v); }

// The code is the position in the list, so the order of the names must not change. For
// AutoFocusSensingAreaSetting 2 gives "FullScreenSensingAutoFocusMode", 7 lies past the five names
// and gives "7", and 255 is tested first and gives "Undefined".
std::wstring EnumText(std::uint8_t code, std::initializer_list<const wchar_t*> names) {
  if (code == 255) return L"Undefined";
  if (code < names.size()) return names.begin()[code];
  return Decimal(code);
}

std::wstring AutoExposureModeText(const KLVKey& label) {
  // A label the table does not know is still reported, as its hexadecimal text, so the item is not
  // lost.
  if (auto name = autoExposureModeFullLabels().findText(label)) return std::wstring(*name);
  return FormatLabelHex(label);
}

// "3840x2160-8+12": width, height, horizontal and vertical offset.
std::wstring FrameLineText(std::uint64_t v) {
  // Four 16-bit fields, highest first. 0x0F000870FFF8000C splits into 0x0F00 = 3840, 0x0870 =
  // 2160, 0xFFF8 = -8 and 0x000C = 12, which gives "3840x2160-8+12".
  const auto width = static_cast<std::uint16_t>(v >> 48);
  const auto height = static_cast<std::uint16_t>(v >> 32);
  // The offsets are signed, unlike the size: cut to 16 bits first, 0xFFF8 then becomes -8 and not
  // 65528.
  const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>(v >> 16));
  const auto y = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  // to_wstring supplies the minus but no plus, so the plus is added here. It also separates the
  // numbers, which is why zero is written "+0".
  auto offset = [](std::int16_t o) { return (o >= 0 ? L"+" : L"") + std::to_wstring(o); };
  return std::to_wstring(width) + L"x" + std::to_wstring(height) + offset(x) + offset(y);
}

// An empty map creates no group. Otherwise the map replaces a group of the same name as a whole,
// so items of two sets under one name are not merged.
void Store(CLIP_INFO& info, const wchar_t* group, GroupMap&& items) {
  if (!items.empty()) info.acquisitionGroups[group] = std::move(items);
}

// The camera unit set's items, in the order of the document.
GroupMap CameraUnitItems(const CameraUnitMetadata& c, const GRVNMasterMetadata& m) {
  // Each item is asked for with its has-method before it is read, and an absent one is left out,
  // so a reader can tell "not recorded" from a recorded zero.
  GroupMap g;
  if (c.hasAutoExposureMode()) g.emplace(L"AutoExposureMode", AutoExposureModeText(c.getAutoExposureMode()));
  if (c.hasExposureIndexOfPhotoMeter())
    g.emplace(L"ExposureIndexOfPhotoMeter", Decimal(c.getExposureIndexOfPhotoMeter()));
  // The names stand for codes 0 to 4 in this order; EnumText handles every other code.
  if (c.hasAutoFocusSensingAreaSetting())
    g.emplace(L"AutoFocusSensingAreaSetting",
              EnumText(c.getAutoFocusSensingAreaSetting(),
                       {L"ManualFocusMode", L"CenterSensitiveAutoFocusMode", L"FullScreenSensingAutoFocusMode",
                        L"MultiSpotSensingAutoFocusMode", L"SingleSpotSensingAutoFocusMode"}));
  if (c.hasNeutralDensityFilterWheelSetting())
    g.emplace(L"NeutralDensityFilterWheelSetting", Decimal(c.getNeutralDensityFilterWheelSetting()));
  if (c.hasImageSensorEffectiveWidth())
    g.emplace(L"ImageSensorDimensionEffectiveWidth", Decimal(c.getImageSensorEffectiveWidth()));
  if (c.hasImageSensorEffectiveHeight())
    g.emplace(L"ImageSensorDimensionEffectiveHeight", Decimal(c.getImageSensorEffectiveHeight()));
  if (c.hasImageSensorReadoutMode())
    g.emplace(L"ImageSensorReadoutMode", FormatReadoutMode(c.getImageSensorReadoutMode()));
  if (c.hasShutterSpeedAngle()) g.emplace(L"ShutterSpeedAngle", Decimal(c.getShutterSpeedAngle()));
  if (c.hasShutterSpeedTime()) g.emplace(L"ShutterSpeedTime", FormatRational(c.getShutterSpeedTime(), L'/'));
  if (c.hasCameraMasterGainAdjustment())
    g.emplace(L"CameraMasterGainAdjustment", FormatGain(c.getCameraMasterGainAdjustment()));
  if (c.hasISOSensitivity()) g.emplace(L"ISOSensitivity", Decimal(c.getISOSensitivity()));
  // The value is already a percentage: 100 is written as "100%".
  if (c.hasElectricalExtenderMagnification())
    g.emplace(L"ElectricalExtenderMagnification", Decimal(c.getElectricalExtenderMagnification()) + L"%");
  if (c.hasAutoWhiteBalanceMode())
    g.emplace(L"AutoWhiteBalanceMode",
              EnumText(c.getAutoWhiteBalanceMode(), {L"PresetWhiteBalanceSetup", L"AutomaticWhiteBalanceSetup",
                                                     L"HoldWhiteBalanceSetup", L"OnePushWhiteBalanceSetup"}));
  if (c.hasWhiteBalance()) g.emplace(L"WhiteBalance", Decimal(c.getWhiteBalance()));
  if (c.hasTintCorrection()) g.emplace(L"TintCorrection", Decimal(c.getTintCorrection()));
  if (c.hasCameraMasterBlackLevel())
    g.emplace(L"CameraMasterBlackLevel", FormatBlackLevel(c.getCameraMasterBlackLevel()));
  if (c.hasCameraKneePoint()) g.emplace(L"CameraKneePoint", FormatKneePoint(c.getCameraKneePoint()));
  if (c.hasCameraKneeSlope()) g.emplace(L"CameraKneeSlope", FormatRational(c.getCameraKneeSlope(), L'/'));
  // The camera's own gamma comes first. The picture descriptor's transfer characteristic is used
  // only when the camera gives none and the label is not all zero.
  if (c.hasCaptureGammaEquation())
    g.emplace(L"CaptureGammaEquation", FormatGammaLabel(c.getCaptureGammaEquation()));
  else if (!IsZeroLabel(m.getTransferCharacteristic()))
    g.emplace(L"CaptureGammaEquation", FormatGammaLabel(m.getTransferCharacteristic()));
  if (c.hasGammaForCDL()) g.emplace(L"GammaForCDL", FormatGammaForCdl(c.getGammaForCDL()));
  if (c.hasColourForCDL()) g.emplace(L"ColorForCDL", FormatColorForCdl(c.getColourForCDL()));
  // Same precedence as for the gamma: the camera's primaries, then those of the picture
  // descriptor, then no item.
  if (c.hasCaptureColourPrimaries())
    g.emplace(L"CaptureColorPrimaries", FormatColorPrimariesLabel(c.getCaptureColourPrimaries()));
  else if (!IsZeroLabel(m.getColourPrimaries()))
    g.emplace(L"CaptureColorPrimaries", FormatColorPrimariesLabel(m.getColourPrimaries()));
  if (c.hasCameraAttributes()) g.emplace(L"CameraAttributes", Narrow(c.getCameraAttributes()));
  return g;
}

GroupMap LensUnitItems(const LensUnitMetadata& l) {
  // Built like the camera unit's items, with absent ones left out, but without any fallback to the
  // picture descriptor.
  GroupMap g;
  if (l.hasIrisInFNumber()) g.emplace(L"IrisFNumber", FormatIrisNumber(l.getIrisInFNumber()));
  if (l.hasIrisInTNumber()) g.emplace(L"IrisTNumber", FormatIrisNumber(l.getIrisInTNumber()));
  if (l.hasIrisRingPosition()) g.emplace(L"IrisRingPosition", Decimal(l.getIrisRingPosition()));
  if (l.hasFocusPositionFromImagePlane())
    g.emplace(L"FocusPositionFromImagePlane", FormatDecimal16Distance(l.getFocusPositionFromImagePlane(), false));
  if (l.hasFocusPositionFromFrontLensVertex())
    g.emplace(L"FocusPositionFromFrontLensVertex", FormatDecimal16(l.getFocusPositionFromFrontLensVertex()));
  if (l.hasFocusRingPosition()) g.emplace(L"FocusRingPosition", Decimal(l.getFocusRingPosition()));
  if (l.hasMacroSetting()) g.emplace(L"MacroSetting", FormatOnOff(l.getMacroSetting()));
  if (l.hasLensZoom35mmStillCameraEquivalent())
    g.emplace(L"LensZoom35mmStillCameraEquivalent",
              FormatDecimal16Distance(l.getLensZoom35mmStillCameraEquivalent(), true));
  if (l.hasLensZoomActualFocalLength())
    g.emplace(L"LensZoomActualFocalLength", FormatDecimal16Distance(l.getLensZoomActualFocalLength(), true));
  if (l.hasZoomRingPosition()) g.emplace(L"ZoomRingPosition", Decimal(l.getZoomRingPosition()));
  if (l.hasAnamorphicLensSqueezeRatio())
    g.emplace(L"AnamorphicLensSqueezeRatio", FormatPercent(l.getAnamorphicLensSqueezeRatio()));
  if (l.hasOpticalExtenderMagnification())
    g.emplace(L"OpticalExtenderMagnification", Decimal(l.getOpticalExtenderMagnification()) + L"%");
  if (l.hasLensAttributes()) g.emplace(L"LensAttributes", Narrow(l.getLensAttributes()));
  return g;
}

// A typed item of a user-defined set.
template <class T>
T Dark(const UserDefinedAcquisitionMetadata& set, std::uint16_t tag) {
  // The caller chooses T for each tag and has to know how that item is stored. The callers here
  // test for the item's presence before they read it.
  return getDarkPropertyValue<T>(set, MakeUdamItemKey(tag));
}

// Items of a camera-specific set; also hands back the process code.
GroupMap CameraSpecificItems(const UserDefinedAcquisitionMetadata& set, std::optional<std::uint16_t>& processCode) {
  GroupMap g;
  // The helpers below turn a tag into a typed value, so that each item line shows tag, type and
  // format together. They refer to the set and serve only within this call.
  auto has = [&set](std::uint16_t tag) { return set.hasDarkProperty(MakeUdamItemKey(tag)); };
  auto u8 = [&set](std::uint16_t tag) { return Dark<std::uint8_t>(set, tag); };
  auto u16 = [&set](std::uint16_t tag) { return Dark<std::uint16_t>(set, tag); };
  auto flag = [&set](std::uint16_t tag) { return Dark<bool>(set, tag); };
  auto rational = [&set](std::uint16_t tag) { return Dark<MXFRational>(set, tag); };
  auto label = [&set](std::uint16_t tag) { return Dark<KLVKey>(set, tag); };
  auto text = [&set](std::uint16_t tag) { return Narrow(Dark<std::string>(set, tag)); };

  static constexpr const wchar_t* kFrameLines[4] = {L"UserFrameLine1", L"UserFrameLine2", L"UserFrameLine3",
                                                    L"UserFrameLine4"};
  for (std::uint16_t i = 0; i < 4; ++i) {
    // The four frame lines have consecutive tags: i = 2 gives 0xE118 and the name UserFrameLine3.
    // The cast is needed because the sum is an int.
    const auto tag = static_cast<std::uint16_t>(0xE116 + i);
    if (has(tag)) g.emplace(kFrameLines[i], FrameLineText(Dark<std::uint64_t>(set, tag)));
  }
  if (has(0xE101)) g.emplace(L"EffectiveMarkerCoverage", FormatRational(rational(0xE101), L'/'));
  if (has(0xE102)) g.emplace(L"EffectiveMarkerAspectRatio", FormatAspectRatio(rational(0xE102)));
  if (has(0xE10F)) g.emplace(L"ActiveAreaAspectRatio", FormatAspectRatio(rational(0xE10F)));
  if (has(0xE110)) g.emplace(L"PixelAspectRatio", FormatByteRatio(u16(0xE110)));
  // The code goes out twice, as hexadecimal text for the document and as a number through
  // processCode. Without the item processCode stays empty, and ReadFromMXF keeps its reset value
  // of 0.
  if (has(0xE103)) {
    const std::uint16_t code = u16(0xE103);
    g.emplace(L"CameraProcessDiscriminationCode", FormatHex16(code));
    processCode = code;
  }
  if (has(0xE104)) g.emplace(L"RotaryShutterMode", FormatOnOff(flag(0xE104)));
  // Uses the class's own mapping from flip code to text, not a formatter from the value-text
  // header.
  if (has(0xE10A)) g.emplace(L"ImageOrientation", CNrtMeta::GetFlipText(u8(0xE10A)));
  if (has(0xE105)) g.emplace(L"RawBlackCodeValue", Decimal(u16(0xE105)));
  if (has(0xE106)) g.emplace(L"RawGrayCodeValue", Decimal(u16(0xE106)));
  if (has(0xE107)) g.emplace(L"RawWhiteCodeValue", Decimal(u16(0xE107)));
  if (has(0xE111)) g.emplace(L"GammaForLook", FormatGammaLabel(label(0xE111)));
  if (has(0xE112)) g.emplace(L"ColorForLook", FormatColorPrimariesLabel(label(0xE112)));
  if (has(0xE113)) g.emplace(L"PreCDLTransform", text(0xE113));
  if (has(0xE114)) g.emplace(L"PostCDLTransform", text(0xE114));
  if (has(0xE115)) g.emplace(L"LookProcessBaked", FormatBool(flag(0xE115)));
  if (has(0xE108)) g.emplace(L"MonitoringCharacteristics", FormatGammaLabel(label(0xE108)));
  if (has(0xE10D)) g.emplace(L"MonitoringColorPrimaries", FormatColorPrimariesLabel(label(0xE10D)));
  if (has(0xE10E)) g.emplace(L"MonitoringCodingEquations", FormatCodingEquationsLabel(label(0xE10E)));
  if (has(0xE109)) g.emplace(L"MonitoringDescriptions", text(0xE109));
  if (has(0xE10B)) g.emplace(L"MonitoringBaseCurve", FormatGammaLabel(label(0xE10B)));
  if (has(0xE11A)) g.emplace(L"LEDWallColorTemperature", Decimal(u16(0xE11A)));
  if (has(0xE11C)) g.emplace(L"LightBlendRatioWithLEDWall", Decimal(u8(0xE11C)));
  if (has(0xE11D)) g.emplace(L"LEDWallMoireAlertLevel", FormatMoireAlertLevel(u8(0xE11D)));
  return g;
}

// Tilt and roll: signed 32-bit counts of 1/36000 degree, shown in degrees.
GroupMap PostureItems(const UserDefinedAcquisitionMetadata& set) {
  GroupMap g;
  auto angle = [&set](std::uint16_t tag) {
    // Dividing by a floating-point number keeps the fraction: 450000 becomes 12.5 degrees and
    // -18000 becomes -0.5.
    return FormatFixed(Dark<std::int32_t>(set, tag) / 36000.0, 5);
  };
  if (set.hasDarkProperty(MakeUdamItemKey(0x8414))) g.emplace(L"CameraTiltAngle", angle(0x8414));
  if (set.hasDarkProperty(MakeUdamItemKey(0x8415))) g.emplace(L"CameraRollAngle", angle(0x8415));
  return g;
}

}  // namespace

// Reads the position and length of the name from bytes 16 to 23 of the block, both big-endian and
// with the position counted from the start of the block. On failure *name is left untouched.
bool LookNameOfLutBlock(const std::vector<std::uint8_t>& block, std::wstring* name) {
  if (name == nullptr || block.size() < 24) return false;
  auto be32 = [&](std::size_t at) {
    // Each byte is widened to 64 bits before the shift, so a high byte of 0x80 or more cannot run
    // into a sign bit, and the sums and comparisons below cannot wrap.
    return (std::uint64_t{block[at]} << 24) | (std::uint64_t{block[at + 1]} << 16) |
           (std::uint64_t{block[at + 2]} << 8) | std::uint64_t{block[at + 3]};
  };
  const std::uint64_t offset = be32(16);
  const std::uint64_t length = be32(20);
  // The offset is tested first, so that the subtraction cannot go below zero. In a block of 100
  // bytes, offset 90 with length 20 is refused because only 10 bytes remain, while offset 100 with
  // length 0 passes and gives an empty name. The last test keeps the length within the converter's
  // int.
  if (offset > block.size() || length > block.size() - offset ||
      length > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    return false;
  *name = corvel::Common::CUtilityHelper::_MultiByteToWideChar(
      reinterpret_cast<const char*>(block.data() + offset), static_cast<int>(length));
  return true;
}

// Fills block 0 step by step, with later steps relying on earlier ones: the picture size and the
// camera model must be known before the lens sets are read. An exception ends the read with false
// and leaves the values stored so far in place.
bool CNrtMeta::ReadFromMXF(CMxfMeta* pMxfMeta) {
  if (pMxfMeta == nullptr || !pMxfMeta->m_metadata) {
    CRV_LOG(1, "<CNrtMeta::ReadFromMXF> <pMxfMeta || pMxfMeta->m_metadata == NULL>");
    return false;
  }
  try {
    CLIP_INFO& info = m_clipInfo[0];
    const GRVNMasterMetadata& md = *pMxfMeta->m_metadata;
    // Plain pointers into the record, which keeps ownership. Either one is null when the record
    // holds no such unit, and every use below checks for that.
    const CameraUnitMetadata* camera = pMxfMeta->m_cameraMeta.get();
    const LensUnitMetadata* lens = pMxfMeta->m_lensMeta.get();
    // The file holds no variable-size index table segment.
    const bool noVariableIndex = pMxfMeta->m_indexSegments.empty();

    // What an earlier file left in the lens members must not reach this
    // file's lens-distortion JSON.
    m_imageRadius = 0.0;
    m_cameraModel.clear();
    m_cameraProcessCode = 0;

    // Steps 2 to 4: name, rates, time codes, target material.
    info.displayName = FileNameOf(pMxfMeta->m_path);
    const MXFRational editRate = md.getEditRate();
    const std::wstring fps = FormatFrameRate(editRate, md.isProgressive());
    // The mode follows from the rate text and the drop-frame flag. Duration, start and end all
    // share it, and it is set before their frame counts are.
    const corvel::FRAMEMODE mode = GetFrameMode(fps, md.isDropFrame());
    info.duration.SetFrameMode(mode);
    info.ltcStart.SetFrameMode(mode);
    info.ltcEnd.SetFrameMode(mode);
    // The inner handler takes only the assertion failure. Any other exception goes to the outer
    // one and ends the whole read.
    try {
      info.targetMaterialUmidRef = FormatUmid(md.getMaterialPackageUID());
    } catch (const util::assertion_failure&) {
      // An extended or short UMID loses this item only.
      info.targetMaterialUmidRef.clear();
      CRV_LOG(1, "<CNrtMeta::ReadFromMXF> <material package UMID is not a basic UMID>");
    }
    info.targetMaterialStatus.clear();

    const std::int64_t duration = md.getDuration();
    const std::int64_t start = md.getStartTimecode();
    info.duration.SetFrame(static_cast<std::uint32_t>(duration));
    // std::stoul throws if the text does not begin with a number, which ends the read in the outer
    // handler.
    info.tcFps = static_cast<std::uint8_t>(std::stoul(FormatTcFps(editRate)));
    info.halfStep = IsHighFrameRateRational(editRate);
    // The end is the last frame of the clip, not the one after it: start 86400 with duration 240
    // gives the end 86639.
    info.ltcStart.SetFrame(static_cast<std::uint32_t>(start));
    // Modulo 2^64: values straight from the file must not overflow; the
    // time code keeps the low 32 bits in any case.
    info.ltcEnd.SetFrame(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(duration) - 1u));

    // Step 5: dates.
    const MXFTimestamp created = md.getCreationDate();
    const MXFTimestamp modified = md.getLastModifiedDate();
    ConvToLocalTime(FormatTimestamp(created), &info.creationDate);
    // The modification date counts as a separate item only if it differs from the creation date
    // and can be converted. For equal dates the conversion is not even tried.
    if (!(modified == created) && ConvToLocalTime(FormatTimestamp(modified), &info.lastUpdateNode))
      info.lastUpdateNodePresent = true;

    // Steps 6 and 7.
    info.sourcePackageName = md.getSourcePackageName();
    info.videoRecPort = L"MXF";
    std::wstring formatName;
    GetEssenceFormatName(formatName, pMxfMeta->m_metadata, noVariableIndex);
    info.videoCodecProfile = GetVideoOthers(formatName);
    info.formatFps = FormatFrameRate(editRate, md.isProgressive());

    // Step 8: the first embedded LUT. The clip that holds this model
    // registers it with the LUT registry (host/EmbeddedLut.h).
    const std::vector<MXFDataStream> luts = md.getTavrinBNRTLutData();
    std::wstring lutName;
    // Stays false both without a LUT and with one whose name cannot be read, so both cases clear
    // the same three fields and nothing of an earlier file's LUT remains.
    bool named = false;
    if (!luts.empty()) {
      named = LookNameOfLutBlock(luts.front(), &lutName);
      if (!named) CRV_LOG(1, "<CNrtMeta::ReadFromMXF> <LUT data has no valid name>");
    }
    if (named) {
      info.lutName = lutName;
      info.lutPresent = true;
      info.lutData = luts.front();
    } else {
      info.lutPresent = false;
      info.lutName.clear();
      info.lutData.clear();
    }

    // Step 9: capture frame rate.
    info.captureFps.clear();
    if (camera != nullptr && camera->hasCaptureFrameRate()) {
      const MXFRational capture = camera->getCaptureFrameRate();
      // The second argument says whether the rate is treated as progressive. The sensor's readout
      // mode decides when present: 0 and 1 give false, any other value true. Without a readout
      // mode only a progressive file gets a capture rate, and for an interlaced one the text stays
      // empty.
      if (camera->hasImageSensorReadoutMode()) {
        const std::uint8_t readout = camera->getImageSensorReadoutMode();
        info.captureFps = FormatFrameRate(capture, readout != 0 && readout != 1);
      } else if (md.isProgressive()) {
        info.captureFps = FormatFrameRate(capture, true);
      }
    }

    // Step 10: picture.
    info.recFps.clear();
    info.clipBegin = 0;
    const GRVNSize size = md.getDisplaySize();
    info.pixel = static_cast<std::int32_t>(size.width);
    // Held in 64 bits so that the doubling below cannot overflow, whatever height the file states.
    std::uint64_t lines = size.height;
    // Goes back from the active picture to the stored height: 288 becomes 304, and any other
    // height is taken as the 243-line case and becomes 256.
    if (md.getEssenceFormat() == kD10EssenceFormat) lines = size.height == 288 ? 304 : 256;
    // The height of an interlaced picture is that of one field, so it is doubled to count the
    // lines of the frame: 540 gives 1080, and the D-10 value 304 gives 608. This has to follow the
    // D-10 replacement, which compares the field height.
    if (!md.isProgressive()) lines *= 2;
    info.numOfVerticalLine = static_cast<std::int32_t>(lines);
    info.aspectRatio = FormatAspectRatio(md.getAspectRatio());
    // Pixel aspect and flip are not taken from the header metadata here, so both are reset to
    // unknown and cannot keep the value of an earlier file.
    info.pixelAspect = corvel::PIXEL_ASPECT_UNKNOWN;
    info.flip = corvel::FLIP_TYPE_UNKNOWN;
    info.videoFormatPresent = true;

    // Step 11: audio.
    const std::uint32_t channels = md.getChannelCount();
    info.audioChannels.clear();
    if (channels > kMaxAudioChannels) {
      info.numOfChannel = 0;
      info.audioFormatPresent = false;
    } else {
      info.numOfChannel = static_cast<std::uint16_t>(channels);
      const std::uint32_t bits = md.getQuantizationBits();
      for (std::uint32_t i = 0; i < channels; ++i) {
        corvel::AUDIO_CHANNEL_INFO ch;
        ch.port = L"MXF";
        const AES3ChannelStatusData status = md.getFixedChannelStatusData(i);
        // The handler sits inside the loop, so one channel with an unsupported format does not
        // cost the other channels their entries.
        try {
          ParseAudioCodecType(FormatAudioCodec(bits, status), &ch.audioCodec, &ch.bitDepth);
        } catch (const util::assertion_failure&) {
          // A sample size the sidecar cannot name loses this item only.
          ch.audioCodec.clear();
          ch.bitDepth = static_cast<std::uint8_t>(bits <= 0xFF ? bits : 0);
          CRV_LOG(1, "<CNrtMeta::ReadFromMXF> <unsupported audio codec of channel %u (%u bits)>", i + 1, bits);
        }
        // Channels are numbered from 0 here, whereas the log line above counts them from 1.
        ch.trackDst = FormatChannelName(static_cast<std::int32_t>(i));
        // Only the numerator is kept, so a rate of 48000/1 is stored as 48000.
        ch.samplingRate = static_cast<std::uint32_t>(md.getAudioSamplingRate(i).numerator);
        ch.channelStatus = status;
        info.audioChannels.push_back(std::move(ch));
      }
      info.audioFormatPresent = true;
    }
    info.descriptionPresent = false;
    info.description.clear();
    // Copied after the field doubling, so the lens-distortion data is based on the full frame
    // height and not on one field.
    m_lensPictureWidth = info.pixel;
    m_lensPictureHeight = info.numOfVerticalLine;
    m_cameraManufacturer = L"Tavrin";

    // Steps 12 to 16: acquisition groups.
    if (camera != nullptr) {
      Store(info, L"CameraUnitMetadataSet", CameraUnitItems(*camera, md));
      // The model is the first word of the attributes: "ABC 123" gives "ABC". A camera unit
      // without attributes gives "unknown", while a file without a camera unit keeps the empty
      // text set at the start.
      m_cameraModel = camera->hasCameraAttributes() ? FirstWord(Narrow(camera->getCameraAttributes())) : L"unknown";
      m_imageRadius = 0.0;
      // Both picture dimensions must be non-zero: the width is a divisor below, and without lines
      // there is no sensor height to work out. Otherwise the radius stays 0.
      if (camera->hasImageSensorEffectiveWidth() && info.pixel != 0 && info.numOfVerticalLine != 0) {
        const double w = camera->getImageSensorEffectiveWidth() / 1000.0;
        // The sensor height is derived from its width and the picture's proportions. The radius is
        // half the diagonal: a width of 36000 and a picture of 3840 by 2160 give w = 36, h = 20.25
        // and a radius of about 20.65. The product comes first and is floating-point, so no
        // integer division takes place.
        const double h = w * info.numOfVerticalLine / info.pixel;
        m_imageRadius = std::sqrt(w * w + h * h) / 2.0;
      }
    }
    if (camera == nullptr && lens == nullptr && pMxfMeta->m_userMeta.empty()) {
      // Nothing but the picture descriptor: its gamma and primaries.
      GroupMap fallback;
      if (!IsZeroLabel(md.getTransferCharacteristic()))
        fallback.emplace(L"CaptureGammaEquation", FormatGammaLabel(md.getTransferCharacteristic()));
      if (!IsZeroLabel(md.getColourPrimaries()))
        fallback.emplace(L"CaptureColorPrimaries", FormatColorPrimariesLabel(md.getColourPrimaries()));
      // The acquisition record counts as present only if the descriptor gave at least one label.
      // Such a file gets the same group name as a camera-specific set.
      if (!fallback.empty()) {
        Store(info, L"TavrinK90CameraMetadataSet", std::move(fallback));
        info.acquisitionRecordPresent = true;
      }
    } else {
      if (lens != nullptr) Store(info, L"LensUnitMetadataSet", LensUnitItems(*lens));
      // Must come after the camera unit was evaluated, since the lens items use the image radius
      // and camera model worked out there.
      for (const auto& set : pMxfMeta->m_userMeta) {
        // The list may hold null entries; they are skipped before the identifier is read.
        if (!set) continue;
        const KLVKey& id = set->getUDAMSetIdentifier();
        if (IsLensAttributeSetIdentifier(id)) {
          // A snapshot of the members set above. A radius of 0 is handed on when the camera unit
          // gave no usable sensor width.
          const LensRecordingFormat format{m_imageRadius, m_lensPictureWidth, m_lensPictureHeight,
                                           m_cameraManufacturer, m_cameraModel};
          Store(info, kCookeLensGroupName,
                ReadLensAttributeItems(*set, pMxfMeta->m_lensStartupCommand, pMxfMeta->m_lensInertial, format));
        }
        // With several camera-specific sets the last one determines the kind, and likewise the
        // process code if it carries one.
        if (const auto kind = CameraKindOfSet(id)) {
          m_cameraKind = *kind;
          std::optional<std::uint16_t> processCode;
          Store(info, L"TavrinK90CameraMetadataSet", CameraSpecificItems(*set, processCode));
          if (processCode) m_cameraProcessCode = *processCode;
        }
        if (MatchesIgnoringVersion(id, kPosturePattern)) Store(info, L"CameraPostureMetadataSet", PostureItems(*set));
      }
      // Set as soon as the file has a camera unit, a lens unit or an entry in the user-defined
      // list, even if none of them yielded an item.
      info.acquisitionRecordPresent = true;
    }

    // Step 17: grade, codec texts, model rule.
    if (camera != nullptr && camera->hasASCCDL()) {
      const std::vector<Binary16>& cdl = camera->getASCCDL();
      // Ten values are needed: three each for slope, offset and power, and one for saturation. A
      // shorter list is logged and ignored as a whole, so no half-filled grade appears; values
      // after the tenth are not used.
      if (cdl.size() >= 10) {
        float v[10];
        // Goes through the decimal text to remove the noise of half precision: 1.2 is held there
        // as 1.2001953125 and comes out as 1.2.
        for (std::size_t i = 0; i < 10; ++i) v[i] = RoundDecimalText(FormatCdlValue(cdl, i), 3);
        // The values lie in groups of three channels: for i = 1, slope comes from v[1], offset
        // from v[4] and power from v[7].
        for (int i = 0; i < 3; ++i) {
          info.ascCdl.slope[i] = v[i];
          info.ascCdl.offset[i] = v[3 + i];
          info.ascCdl.power[i] = v[6 + i];
        }
        info.ascCdl.saturation = v[9];
        info.ascCdlPresent = true;
      } else {
        CRV_LOG(1, "<CNrtMeta::ReadFromMXF> <ASC CDL holds %u values, not 10>", static_cast<unsigned>(cdl.size()));
      }
    }
    GetEssenceFormatName(formatName, pMxfMeta->m_metadata, noVariableIndex);
    info.videoCodecName = GetVideoCodecType(formatName);
    info.cameraType = GetCameraType(formatName);
    // For this type the camera's own attributes name the model more exactly, so their first word
    // replaces it. Empty attributes leave the type as it is. The groups must already be stored at
    // this point.
    if (info.cameraType == L"PAVO-RG810" && info.acquisitionRecordPresent) {
      const std::wstring& attributes = info.acquisitionGroups[L"CameraUnitMetadataSet"][L"CameraAttributes"];
      if (!attributes.empty()) info.cameraType = FirstWord(attributes);
    }
    // Set last, so that a read broken off by an exception does not mark the block valid.
    info.bValid = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::ReadFromMXF> <exception>");
    return false;
  }
}
