/*
 * Turns clip-information records into captioned text rows appended to a caller's list. Constant
 * tables pair a caption with a set and an item name; AppendItemRows looks each pair up through
 * FindItem, passes a found text through ItemValue to its formatter, and appends the row even when
 * nothing was found. The opening, video, audio and closing functions read the record's own fields
 * instead, and leave values empty where a presence flag is off. The lens and posture functions
 * take two blocks, so block 0 can decide whether rows appear while the chosen block supplies their
 * values. Nothing here changes shared state, so the final row order follows from the order of the
 * caller's calls and of the tables.
 */
#include "readers/DisplayMeta.h"

#include <fendrel/ClipInfo.h>
#include "nrt/AcquisitionValueText.h"
#include "nrt/NrtText.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace corvel::display {
namespace {

// The text as ASCII without surrounding blanks; nullopt when it holds any
// other character (then it cannot be a number).
std::optional<std::string> AsciiTrimmed(const std::wstring& text) {
  // The kept text is the half-open range [b, e). A text of blanks alone ends with b equal to e and
  // gives an empty string, not nullopt, so both parsers also test for empty.
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && (text[b] == L' ' || text[b] == L'\t')) ++b;
  while (e > b && (text[e - 1] == L' ' || text[e - 1] == L'\t')) --e;
  std::string out;
  out.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    // The lower bound 0x21 also shuts out a blank inside the text, so "1 2" is refused rather than
    // joined to "12". The range check is what makes the narrowing to char below lossless.
    if (text[i] < 0x21 || text[i] > 0x7E) return std::nullopt;
    out.push_back(static_cast<char>(text[i]));
  }
  return out;
}

// A whole text read as an unsigned decimal number.
std::optional<std::uint64_t> ParseUnsigned(const std::wstring& text) {
  const auto ascii = AsciiTrimmed(text);
  if (!ascii || ascii->empty()) return std::nullopt;
  // from_chars takes no sign for an unsigned type, so "-1" and "+1" both fail. A value too large
  // for 64 bits comes back as an error code, and "12a" stops short of the end; each gives nullopt.
  std::uint64_t v = 0;
  const char* first = ascii->data();
  const char* last = first + ascii->size();
  const auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
  return v;
}

// A whole text read as a finite decimal number ("+" allowed in front).
std::optional<double> ParseDouble(const std::wstring& text) {
  auto ascii = AsciiTrimmed(text);
  if (!ascii || ascii->empty()) return std::nullopt;
  // from_chars does not accept a leading plus, so it is stepped over here. A lone "+" then leaves
  // an empty range, which the test below turns into nullopt.
  std::size_t skip = (ascii->front() == '+') ? 1 : 0;
  double v = 0.0;
  const char* first = ascii->data() + skip;
  const char* last = ascii->data() + ascii->size();
  if (first == last) return std::nullopt;
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  // from_chars reads "inf" and "nan" as valid numbers, hence the extra finiteness test. The
  // general format also admits exponents, so "1.5e3" gives 1500.
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Called only for an item that was found; an absent item never gets here. A new ValueForm needs a
// case of its own, because a value without one falls through to the last line and is shown
// unchanged.
std::wstring ItemValue(const std::wstring& text, ValueForm form) {
  switch (form) {
    case ValueForm::Text: return text;
    case ValueForm::NdFilter: return FormatNdFilterWheel(text);
    case ValueForm::ShutterAngle: return FormatShutterSpeedAngle(text);
    case ValueForm::ShutterTime: return FormatShutterSpeedTime(text);
    case ValueForm::Tint: return FormatTintCorrection(text);
    case ValueForm::Microns: return FormatMicrons(text);
    // The content itself is not shown in the row, only that there is some; CookeStartupCommand and
    // ZeissExtendedData give out the full texts.
    case ValueForm::Available: return text.empty() ? std::wstring() : std::wstring(L"Available");
  }
  return text;
}

// Makes an absent set, an absent item and an empty item look alike. Where the difference matters,
// as in AppendPostureRows, FindItem is used directly.
std::wstring ItemText(const CLIP_INFO& block, const wchar_t* set, const wchar_t* item) {
  const std::wstring* p = FindItem(block, set, item);
  return p ? *p : std::wstring();
}

// The lens-protocol rows of the K70, Vesp and QuickTime lists.
constexpr ItemRow kCookeRows[] = {
    {L"Focus Distance", kCookeSet, L"FocusDistance"},
    {L"Aperture Value", kCookeSet, L"ApertureValue"},
    {L"Aperture Ring T Stop Position", kCookeSet, L"ApertureScaleSetting"},
    {L"Current Focal Length", kCookeSet, L"EffectiveFocalLength"},
    {L"Hyperfocal Distance", kCookeSet, L"HyperfocalDistance"},
    {L"Near Focus Distance", kCookeSet, L"NearFocusDistance"},
    {L"Far Focus Distance", kCookeSet, L"FarFocusDistance"},
    {L"Horizontal Field of View", kCookeSet, L"HorizontalFieldOfView"},
    {L"Entrance Pupil Position", kCookeSet, L"EntrancePupilPosition"},
    {L"Normalised Zoom Value", kCookeSet, L"NormalisedZoomValue"},
    {L"Lens Serial Number", kCookeSet, L"LensSerialNumber"},
    {L"ZEISS eXtended Data", kCookeSet, L"ZeissExtendedData", ValueForm::Available},
    {L"Cooke Distortion Mapping", kCookeSet, L"CookeProtocolStartupCommand", ValueForm::Available},
    {L"Cooke Inertial Data", kCookeSet, L"CookeProtocolInertialDataStatus"},
};

// No row here names a form, so each value is shown as the block stores it.
constexpr ItemRow kLensRows[] = {
    {L"Iris F-Number", kLensSet, L"IrisFNumber"},
    {L"Iris T-Number", kLensSet, L"IrisTNumber"},
    {L"Iris Ring Position", kLensSet, L"IrisRingPosition"},
    {L"Focus Position From Image Plane", kLensSet, L"FocusPositionFromImagePlane"},
    {L"Focus Ring Position", kLensSet, L"FocusRingPosition"},
    {L"Macro Setting", kLensSet, L"MacroSetting"},
    {L"Lens Zoom 35mm Still Camera Equivalent", kLensSet, L"LensZoom35mmStillCameraEquivalent"},
    {L"Lens Zoom Actual Focal Length", kLensSet, L"LensZoomActualFocalLength"},
    {L"Zoom Ring Position", kLensSet, L"ZoomRingPosition"},
    {L"Anamorphic Lens Squeeze Ratio", kLensSet, L"AnamorphicLensSqueezeRatio"},
    {L"Optical Extender Magnification", kLensSet, L"OpticalExtenderMagnification"},
    {L"Lens Attributes", kLensSet, L"LensAttributes"},
};

// Camera unit rows of the K70 and Vesp lists.
constexpr const wchar_t* kCums = kCameraUnitSet;
// Array order is display order, and the caption is the key by which exports find a row, so
// renaming or moving an entry changes what users of the list see. The item name must match the
// block's key exactly.
constexpr ItemRow kCameraUnitRows[] = {
    {L"Auto Exposure Mode", kCums, L"AutoExposureMode"},
    {L"Exposure Index", kCums, L"ExposureIndexOfPhotoMeter"},
    {L"Auto Focus Sensing Area Setting", kCums, L"AutoFocusSensingAreaSetting"},
    {L"ND Filter Wheel", kCums, L"NeutralDensityFilterWheelSetting", ValueForm::NdFilter},
    {L"Image Sensor Dimension Effective Width", kCums, L"ImageSensorDimensionEffectiveWidth", ValueForm::Microns},
    {L"Image Sensor Dimension Effective Height", kCums, L"ImageSensorDimensionEffectiveHeight", ValueForm::Microns},
    {L"Image Sensor Readout Mode", kCums, L"ImageSensorReadoutMode"},
    {L"Shutter Speed Angle", kCums, L"ShutterSpeedAngle", ValueForm::ShutterAngle},
    {L"Shutter Speed Time", kCums, L"ShutterSpeedTime", ValueForm::ShutterTime},
    {L"Camera Master Gain Adjustment", kCums, L"CameraMasterGainAdjustment"},
    {L"ISO Sensitivity", kCums, L"ISOSensitivity"},
    {L"Electrical Extender Magnification", kCums, L"ElectricalExtenderMagnification"},
    {L"Auto White Balance Mode", kCums, L"AutoWhiteBalanceMode"},
    {L"White Balance", kCums, L"WhiteBalance"},
    {L"Tint Correction", kCums, L"TintCorrection", ValueForm::Tint},
    {L"Camera Master Black Level", kCums, L"CameraMasterBlackLevel"},
    {L"Capture Gamma Equation", kCums, L"CaptureGammaEquation"},
    {L"Gamma for CDL", kCums, L"GammaForCDL"},
    {L"Color Primaries", kCums, L"CaptureColorPrimaries"},
    {L"Camera Attributes", kCums, L"CameraAttributes"},
};

// Rows of the K90 camera set that several lists share, each in this order.
constexpr const wchar_t* kK90 = kK90Set;
constexpr ItemRow kLookRows[] = {
    {L"Gamma For Look", kK90, L"GammaForLook"},
    {L"Color For Look", kK90, L"ColorForLook"},
    {L"Pre-CDL Transform", kK90, L"PreCDLTransform"},
    {L"Post-CDL Transform", kK90, L"PostCDLTransform"},
    {L"Look Process Baked", kK90, L"LookProcessBaked"},
};
constexpr ItemRow kMonitoringRows[] = {
    {L"Monitoring Characteristics", kK90, L"MonitoringCharacteristics"},
    {L"Monitoring Base Curve", kK90, L"MonitoringBaseCurve"},
    {L"Monitoring Color Primaries", kK90, L"MonitoringColorPrimaries"},
    {L"Monitoring Coding Equations", kK90, L"MonitoringCodingEquations"},
    {L"Monitoring Descriptions", kK90, L"MonitoringDescriptions"},
};
constexpr ItemRow kLedWallRows[] = {
    {L"LED Wall Color Temperature", kK90, L"LEDWallColorTemperature"},
    {L"Light Blend Ratio with LED Wall", kK90, L"LightBlendRatioWithLEDWall"},
    {L"LED Wall Moire Alert Level", kK90, L"LEDWallMoireAlertLevel"},
};

// Keep these rows in the plain Text form: one branch of AppendPostureRows appends the item text
// directly and would ignore any other form.
constexpr ItemRow kPostureRows[] = {
    {L"Camera Tilt Angle", kPostureSet, L"CameraTiltAngle"},
    {L"Camera Roll Angle", kPostureSet, L"CameraRollAngle"},
};

}  // namespace

std::wstring FormatNdFilterWheel(const std::wstring& text) {
  const auto n = ParseUnsigned(text);
  // An empty text fails to parse too, so this return also keeps empty input empty. A text that
  // does parse is rebuilt from its number: " 4 " becomes "1/4" without the blanks.
  if (!n) return text;
  if (*n == 1) return L"Clear";
  if (*n == 65535) return L"Close";
  return L"1/" + std::to_wstring(*n);
}

std::wstring FormatShutterSpeedAngle(const std::wstring& text) {
  const auto v = ParseDouble(text);
  if (!v) return text;
  // Sixty units make one degree, so 8640 gives 144.00deg.
  return nrt::FormatFixed(*v / 60.0, 2) + L"deg";
}

std::wstring FormatShutterSpeedTime(const std::wstring& text) {
  // Without the empty test a missing time would show as a bare "sec". The unit test is a plain
  // search anywhere in the text: "20ms" stays as it is, "1/50" becomes "1/50sec".
  if (text.empty() || text.find(L"ms") != std::wstring::npos) return text;
  return text + L"sec";
}

std::wstring FormatTintCorrection(const std::wstring& text) {
  // Empty must be handled before parsing, because a failed parse below yields zero rather than the
  // original text as the other number formatters do. For example, "-250" gives -0.00250, while
  // "abc" gives 0.00000.
  if (text.empty()) return text;
  const auto v = ParseDouble(text);
  return nrt::FormatFixed(v ? *v * 0.00001 : 0.0, 5);
}

// The text is not parsed, so the unit is added to whatever non-empty text the item holds.
std::wstring FormatMicrons(const std::wstring& text) { return text.empty() ? text : text + L"um"; }

std::wstring TimecodeText(const CTimecode& tc) { return tc.IsValid() ? tc.GetString(true, false) : std::wstring(); }

std::wstring DateText(const CTime& time) { return time.IsValid() ? nrt::GetDateTime(time) : std::wstring(); }

// Only the set's key counts: a set that is present but holds no items still gives true, and so
// still brings up the rows that depend on it.
bool HasSet(const CLIP_INFO& block, const wchar_t* set) {
  return block.acquisitionGroups.find(set) != block.acquisitionGroups.end();
}

// The result points into the block's own storage, not to a copy. Use it only while the block stays
// unchanged, which is why callers must keep holding the model's mutex.
const std::wstring* FindItem(const CLIP_INFO& block, const wchar_t* set, const wchar_t* item) {
  const auto g = block.acquisitionGroups.find(set);
  if (g == block.acquisitionGroups.end()) return nullptr;
  const auto i = g->second.find(item);
  return i == g->second.end() ? nullptr : &i->second;
}

// These spans view constants with static storage, so callers may keep them for as long as the
// program runs.
std::span<const ItemRow> CameraUnitRows() { return kCameraUnitRows; }
std::span<const ItemRow> LookRows() { return kLookRows; }
std::span<const ItemRow> MonitoringRows() { return kMonitoringRows; }
std::span<const ItemRow> LedWallRows() { return kLedWallRows; }

void AppendItemRows(DisplayMetaList& list, const CLIP_INFO& block, std::span<const ItemRow> rows,
                    const wchar_t* blankCaption) {
  for (const ItemRow& row : rows) {
    std::wstring value;
    // Going through wstring_view compares the characters; two plain pointers would compare
    // addresses and could miss an equal caption.
    const bool blank = blankCaption != nullptr && std::wstring_view(row.caption) == blankCaption;
    if (!blank) {
      if (const std::wstring* text = FindItem(block, row.set, row.item)) value = ItemValue(*text, row.form);
    }
    // Appended on every pass, so a table always adds as many rows as it has entries and a missing
    // item cannot shift the rows after it.
    list.Append(row.caption, std::move(value));
  }
}

void AppendOpeningRows(DisplayMetaList& list, const CLIP_INFO& block, bool withRecordingMode) {
  list.Append(L"Creation Date", DateText(block.creationDate));
  list.Append(L"Last Update", DateText(block.lastUpdate));
  list.Append(L"UMID", block.targetMaterialUmidRef);
  list.Append(L"Start", TimecodeText(block.ltcStart));
  list.Append(L"End", TimecodeText(block.ltcEnd));
  list.Append(L"Duration", TimecodeText(block.duration));
  // Two gates apply: the presence flag first, then the validity test in TimecodeText. Either one
  // leaves the value empty.
  list.Append(L"Poster Frame", block.keyFramePresent ? TimecodeText(block.keyFrame) : std::wstring());
  // The argument decides whether the row exists at all; the block's own flag only decides whether
  // an existing row has a value.
  if (withRecordingMode) {
    list.Append(L"Recording Mode", block.recordingModePresent ? block.recordingModeType : std::wstring());
  }
  // Taken from the start time code's frame mode, without the validity test that the "Start" row
  // goes through.
  list.Append(L"Drop Frame", nrt::GetDropFrame(block.ltcStart.GetFrameMode()));
}

void AppendVideoRows(DisplayMetaList& list, const CLIP_INFO& block, bool withCamera, bool withProfile) {
  const bool v = block.videoFormatPresent;
  // Passes a field through only when the block has video. Values built by a call or from several
  // fields test v themselves, so that no conversion runs on fields of an absent format.
  auto text = [v](const std::wstring& s) { return v ? s : std::wstring(); };
  if (withCamera) list.Append(L"Camera", text(block.cameraType));
  list.Append(L"Video Codec", text(block.videoCodecName));
  list.Append(L"Resolution",
              v ? std::to_wstring(block.pixel) + L"x" + std::to_wstring(block.numOfVerticalLine) : std::wstring());
  if (withProfile) {
    // These three rows are all derived from the one codec profile field.
    list.Append(L"Video Signal", v ? nrt::GetColorSpace(block.videoCodecProfile) : std::wstring());
    list.Append(L"Sub Sampling", v ? nrt::GetSubSampling(block.videoCodecProfile) : std::wstring());
    list.Append(L"Video Bit Depth", v ? nrt::GetVideoBitDepth(block.videoCodecProfile) : std::wstring());
  }
  list.Append(L"Aspect Ratio", text(block.aspectRatio));
  list.Append(L"Format FPS", text(block.formatFps));
  list.Append(L"Capture FPS", text(block.captureFps));
  list.Append(L"Pixel Aspect", v ? nrt::GetPixelAspect(block.pixelAspect) : std::wstring());
  list.Append(L"Flip", v ? nrt::GetFlipType(block.flip) : std::wstring());
}

void AppendEmbeddedLutRow(DisplayMetaList& list, const CLIP_INFO& block) {
  list.Append(L"Embedded 3DLUT", block.lutPresent ? block.lutName : std::wstring());
}

void AppendAudioRows(DisplayMetaList& list, const CLIP_INFO& block) {
  // The texts start empty and all four are appended at the end, so each early miss still leaves
  // four rows. With 4 channels but no channel record, the count shows "4" and the other three stay
  // empty.
  std::wstring count, codec, bits, rate;
  if (block.audioFormatPresent && block.numOfChannel != 0) {
    count = std::to_wstring(block.numOfChannel);
    if (!block.audioChannels.empty()) {
      // The first channel speaks for all: differing codecs, depths or rates in later channels are
      // not shown.
      const AUDIO_CHANNEL_INFO& first = block.audioChannels.front();
      codec = first.audioCodec;
      bits = std::to_wstring(static_cast<unsigned>(first.bitDepth));
      rate = std::to_wstring(first.samplingRate);
    }
  }
  list.Append(L"Number of Audio Channels", std::move(count));
  list.Append(L"Audio Codec", std::move(codec));
  list.Append(L"Audio Bit Depth", std::move(bits));
  list.Append(L"Audio Sampling Rate", std::move(rate));
}

void AppendClosingRows(DisplayMetaList& list, const CLIP_INFO& block) {
  list.Append(L"Description", block.descriptionPresent ? block.description : std::wstring());
  // One flag covers the user fields and both marks, while the description above has a flag of its
  // own.
  const bool u = block.userDescriptiveMetadataPresent;
  auto user = [u](const std::wstring& s) { return u ? s : std::wstring(); };
  list.Append(L"Circle", user(block.circle));
  list.Append(L"Project", user(block.project));
  list.Append(L"Director Name", user(block.directorName));
  list.Append(L"Director of Photography Name", user(block.directorOfPhotographyName));
  list.Append(L"Production", user(block.production));
  list.Append(L"Camera Index", user(block.cameraIndex));
  list.Append(L"Reel", user(block.reel));
  list.Append(L"Scene", user(block.scene));
  list.Append(L"Cut", user(block.cut));
  list.Append(L"Take", user(block.take));
  list.Append(L"Shot", user(block.shot));
  list.Append(L"Mark In", u ? TimecodeText(block.markIn) : std::wstring());
  list.Append(L"Mark Out", u ? TimecodeText(block.markOut) : std::wstring());
}

// Kind 0: both rows when block 0 holds the posture set. Kind 1: when the
// sidecar block holds the set, only the rows whose item it has; when only
// block 0 holds it, both rows empty. Neither: no row.
void AppendPostureRows(DisplayMetaList& list, std::int32_t kind, const CLIP_INFO& block0, const CLIP_INFO& chosen) {
  if (kind == 0) {
    if (HasSet(block0, kPostureSet)) AppendItemRows(list, block0, kPostureRows);
    return;
  }
  // The chosen block wins as soon as it has the set, even an empty one; then no row is added and
  // block 0 is not consulted.
  if (HasSet(chosen, kPostureSet)) {
    for (const ItemRow& row : kPostureRows) {
      if (const std::wstring* text = FindItem(chosen, row.set, row.item)) list.Append(row.caption, *text);
    }
  } else if (HasSet(block0, kPostureSet)) {
    for (const ItemRow& row : kPostureRows) list.Append(row.caption);
  }
}

void AppendCookeRows(DisplayMetaList& list, const CLIP_INFO& block0, const CLIP_INFO& chosen) {
  // Block 0 opens the gate, the chosen block fills in the values. If only block 0 has the set, the
  // rows appear with empty values; if only the chosen block has it, no row appears.
  if (HasSet(block0, kCookeSet)) AppendItemRows(list, chosen, kCookeRows);
}

void AppendLensRows(DisplayMetaList& list, const CLIP_INFO& block0, const CLIP_INFO& chosen) {
  if (HasSet(block0, kLensSet)) AppendItemRows(list, chosen, kLensRows);
}

std::wstring CookeStartupCommand(const CLIP_INFO& block0) {
  return block0.bValid ? ItemText(block0, kCookeSet, L"CookeProtocolStartupCommand") : std::wstring();
}

std::wstring ZeissExtendedData(const CLIP_INFO& block0) {
  return block0.bValid ? ItemText(block0, kCookeSet, L"ZeissExtendedData") : std::wstring();
}

std::wstring CookeInertialData(const CLIP_INFO& block0) {
  if (!block0.bValid) return {};
  // The two parts are joined with no separator, the extension last. If one is absent, the result
  // is just the other.
  return ItemText(block0, kCookeSet, L"CookeProtocolInertialData") +
         ItemText(block0, kCookeSet, L"CookeProtocolInertialDataExtension");
}

}  // namespace corvel::display
