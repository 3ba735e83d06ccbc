// The ordered metadata rows that the programs show for a clip.
//
// Every clip format's metadata object (CNrtMeta subclass) appends its rows to
// a caller's DisplayMetaList through GetDisplayMeta: one DisplayMetaRow per
// item, a fixed English caption and the value text (empty when the source is
// missing). Rows are appended in the format's fixed order; a list is never
// emptied by the format lists themselves.
//
// Captions double as keys: the metadata export walks the names of
// CNrtMeta::GetMetaNameList and takes the value of the first row whose
// caption equals the name exactly (Value()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvel {
struct CLIP_INFO;
class CTime;
class CTimecode;
}  // namespace corvel

#include <fendrel/DisplayMetaList.h>

// Building blocks shared by the clip formats' display lists. A "block" is one
// of a metadata model's two clip-information records; callers hold the
// model's mutex while they use these.
namespace corvel::display {

// Acquisition metadata set names as the model stores them.
inline constexpr const wchar_t* kCameraUnitSet = L"CameraUnitMetadataSet";
inline constexpr const wchar_t* kK90Set = L"TavrinK90CameraMetadataSet";
inline constexpr const wchar_t* kPostureSet = L"CameraPostureMetadataSet";
inline constexpr const wchar_t* kCookeSet = L"CookeProtocolLensMetadataSet";
inline constexpr const wchar_t* kLensSet = L"LensUnitMetadataSet";

// ND filter wheel item: 1 "Clear", 65535 "Close", n "1/n". A text that is
// not an unsigned decimal number is shown unchanged.
std::wstring FormatNdFilterWheel(const std::wstring& text);
// Shutter angle item in 1/60 degree: 10800 -> "180.00deg". A text that is not
// a number is shown unchanged.
std::wstring FormatShutterSpeedAngle(const std::wstring& text);
// Shutter time item: unchanged when it holds "ms", else with "sec" after it.
std::wstring FormatShutterSpeedTime(const std::wstring& text);
// Tint item in 1/100000: 12345 -> "0.12345"; a text that is not a number
// shows "0.00000".
std::wstring FormatTintCorrection(const std::wstring& text);
// Sensor dimension item in micrometres: "24000" -> "24000um".
std::wstring FormatMicrons(const std::wstring& text);

// Every formatter above gives the empty text for an empty item text.

// Time code as "hh:mm:ss:ff" ("hh:mm.ss:ff" for drop frame); empty when the
// time code is not valid.
std::wstring TimecodeText(const CTimecode& tc);
// Date as "YYYY-MM-DD hh:mm:ss"; empty when the time is not valid.
std::wstring DateText(const CTime& time);

bool HasSet(const CLIP_INFO& block, const wchar_t* set);
// The item's text, or null when the set or the item is absent.
const std::wstring* FindItem(const CLIP_INFO& block, const wchar_t* set, const wchar_t* item);

// How a row turns its item text into the value.
enum class ValueForm : std::uint8_t {
  Text,          // unchanged
  NdFilter,      // FormatNdFilterWheel
  ShutterAngle,  // FormatShutterSpeedAngle
  ShutterTime,   // FormatShutterSpeedTime
  Tint,          // FormatTintCorrection
  Microns,       // FormatMicrons
  Available,     // "Available" when the item holds a non-empty text
};

// One row whose value is an acquisition item of the block.
struct ItemRow {
  const wchar_t* caption;
  const wchar_t* set;
  const wchar_t* item;
  ValueForm form = ValueForm::Text;
};

// The rows of the table, each valued from the block (empty where the set or
// item is absent). The row captioned `blankCaption`, when given, is listed
// with an empty value whatever the block holds.
void AppendItemRows(DisplayMetaList& list, const CLIP_INFO& block, std::span<const ItemRow> rows,
                    const wchar_t* blankCaption = nullptr);

// The 20 camera unit rows "Auto Exposure Mode" .. "Camera Attributes" of the
// K70 and Vesp lists.
std::span<const ItemRow> CameraUnitRows();
// Rows of the K90 camera set shared by the K70, Vesp and QuickTime lists:
// the look rows "Gamma For Look" .. "Look Process Baked", the monitoring rows
// "Monitoring Characteristics" .. "Monitoring Descriptions" and (K70, Vesp)
// the LED wall rows "LED Wall Color Temperature" .. "LED Wall Moire Alert
// Level".
std::span<const ItemRow> LookRows();
std::span<const ItemRow> MonitoringRows();
std::span<const ItemRow> LedWallRows();

// "Creation Date", "Last Update", "UMID", "Start", "End", "Duration",
// "Poster Frame", then "Recording Mode" when asked, then "Drop Frame".
void AppendOpeningRows(DisplayMetaList& list, const CLIP_INFO& block, bool withRecordingMode);
// "Camera" (when asked), "Video Codec", "Resolution", then the profile rows
// "Video Signal", "Sub Sampling", "Video Bit Depth" (when asked), "Aspect
// Ratio", "Format FPS", "Capture FPS", "Pixel Aspect", "Flip"; all empty
// when the block has no video.
void AppendVideoRows(DisplayMetaList& list, const CLIP_INFO& block, bool withCamera, bool withProfile);
// "Embedded 3DLUT".
void AppendEmbeddedLutRow(DisplayMetaList& list, const CLIP_INFO& block);
// "Number of Audio Channels", "Audio Codec", "Audio Bit Depth", "Audio
// Sampling Rate": empty unless the block has audio with at least one channel;
// the last three empty when there is no channel record.
void AppendAudioRows(DisplayMetaList& list, const CLIP_INFO& block);
// "Description", the user fields "Circle" .. "Shot", "Mark In", "Mark Out".
void AppendClosingRows(DisplayMetaList& list, const CLIP_INFO& block);

// "Camera Tilt Angle" and "Camera Roll Angle" of the posture set for the
// block chosen by `kind` (0 or 1): see the rules in DisplayMeta.cpp.
void AppendPostureRows(DisplayMetaList& list, std::int32_t kind, const CLIP_INFO& block0,
                       const CLIP_INFO& chosen);
// The 14 lens-protocol rows, only when block 0 holds the Cooke set.
void AppendCookeRows(DisplayMetaList& list, const CLIP_INFO& block0, const CLIP_INFO& chosen);
// The 12 lens-unit rows, only when block 0 holds the lens set.
void AppendLensRows(DisplayMetaList& list, const CLIP_INFO& block0, const CLIP_INFO& chosen);

// Lens data behind the "Cooke Distortion Mapping", "ZEISS eXtended Data" and
// "Cooke Inertial Data" rows, from block 0 (empty unless it is valid).
std::wstring CookeStartupCommand(const CLIP_INFO& block0);
std::wstring ZeissExtendedData(const CLIP_INFO& block0);
std::wstring CookeInertialData(const CLIP_INFO& block0);

}  // namespace corvel::display
