// Display texts of acquisition metadata values as the NRT model stores them:
// the typed values of the MXF kit (numbers, rationals, Decimal16, Binary16,
// timestamps, UMIDs, labels, Cooke lens data fields) turned into wide texts,
// plus the high-frame-rate test and time-code rate of an edit rate and the
// decimal reader that rounds ASC CDL values.
//
// Numbers are written in the classic locale ("." decimal point, no grouping).
// "Fixed n" is fixed-point with exactly n decimals; "significant n" is the
// default notation with at most n significant digits (as %g). Every function
// is pure: no state, no lock, no log line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "grvn/HeaderMetadataTypes.h"
#include "grvn/KLVKey.h"
#include "grvn/ValueTypes.h"

namespace corvel::nrt {

// Rational equality: both denominators zero, or both non-zero with
// a.num * b.den == b.num * a.den (64-bit products).
bool RationalEquals(const MXFRational& a, const MXFRational& b);

std::wstring FormatUnsigned(std::uint64_t value);
std::wstring FormatInt64(std::int64_t value);
std::wstring FormatBool(bool value);                // "true" / "false"
std::wstring FormatOnOff(bool value);               // "ON" / "OFF"
std::wstring FormatPercent(std::uint8_t value);     // "25%"
std::wstring FormatKneePoint(std::uint16_t value);  // tenths: 950 -> "95.0%"
std::wstring FormatBlackLevel(std::int16_t value);  // tenths: -15 -> "-1.5%"
std::wstring FormatGain(std::int16_t value);        // hundredths: 600 -> "6.00dB"
std::wstring FormatRational(const MXFRational& value, wchar_t separator);
std::wstring FormatAspectRatio(const MXFRational& value);  // empty for denominator 0
std::wstring FormatByteRatio(std::uint16_t value);         // 0x1001 -> "16:1"
std::wstring FormatHex16(std::uint16_t value);             // 0xA3 -> "00A3"
std::wstring FormatLabelHex(const KLVKey& label);          // 32 upper-case hex digits

// Label names from the dictionary's tables (byte 7 ignored); the 32 hex
// digits when the table has no row.
std::wstring FormatGammaLabel(const KLVKey& label);
std::wstring FormatColorPrimariesLabel(const KLVKey& label);
std::wstring FormatCodingEquationsLabel(const KLVKey& label);

// Code tables; an unlisted code gives its decimal number.
std::wstring FormatGammaForCdl(std::uint8_t code);
std::wstring FormatColorForCdl(std::uint8_t code);
std::wstring FormatReadoutMode(std::uint8_t code);
std::wstring FormatMoireAlertLevel(std::uint8_t code);

std::wstring FormatIrisNumber(std::uint16_t value);  // 2^(8 - v/8192), significant 3
std::wstring FormatDecimal16(const Decimal16& value);
// Metres ("0.024m"), or millimetres ("24mm") with the flag.
std::wstring FormatDecimal16Distance(const Decimal16& value, bool millimetres);
std::wstring FormatFixed(double value, int decimals);

// "23.98p", "59.94i" (an interlaced rate is shown as its field rate).
std::wstring FormatFrameRate(const MXFRational& rate, bool progressive);
// Time-code frame count: rounded rate, halved for high frame rates.
std::wstring FormatTcFps(const MXFRational& editRate);
// 50/1, 60000/1001, 60/1 or 48000/1001.
bool IsHighFrameRateRational(const MXFRational& rate);

// "2023-05-01T09:04:07Z" (the year padded with blanks to 4 characters).
std::wstring FormatTimestamp(const MXFTimestamp& timestamp);
// 64 upper-case hex digits of a basic UMID; any other kind throws
// util::assertion_failure "basic UMID".
std::wstring FormatUmid(const UMID& umid);
// "LPCM16" / "LPCM24", "Non" in front for a non-audio channel; any other bit
// count throws util::assertion_failure "valid audioCodec".
std::wstring FormatAudioCodec(std::uint32_t bitsPerSample, const AES3ChannelStatusData& status);
std::wstring FormatChannelName(std::int32_t index);  // 0 -> "CH1"
// Element `index` of the camera unit's CDL vector, fixed 4.
std::wstring FormatCdlValue(const std::vector<Binary16>& values, std::size_t index);

// A decimal text read as float, rounded half up to `decimals` decimals when
// it has more; every text the rounding cannot handle is read unrounded. A
// text that does not read as a number throws boost::bad_lexical_cast.
float RoundDecimalText(const std::wstring& text, unsigned decimals);

// One character per byte (bytes above 127 become U+0080..U+00FF).
std::wstring FormatBytesAsText(const std::vector<std::uint8_t>& bytes);

// Cooke lens data fields: hex-digit slices of the lens data packet. A slice
// shorter than the field throws std::out_of_range; a character that is not a
// hex digit counts as 0.
std::wstring FormatCookeDistance(const std::wstring& field, bool metric);
std::wstring FormatCookeAperture(const std::wstring& field);
std::wstring FormatCookeApertureScale(const std::wstring& field);
std::wstring FormatCookeFocalLength(const std::wstring& field);
std::wstring FormatCookeFieldOfView(const std::wstring& field);
std::wstring FormatCookeEntrancePupil(const std::wstring& field, bool metric);
std::wstring FormatCookeNormalisedZoom(const std::wstring& field);
std::wstring FormatCookeSerialNumber(const std::wstring& field);

// Aspect text ("16:9", "2.39:1", ...) of a reduced picture aspect and a
// reduced pixel aspect; the empty text for combinations it does not know.
std::wstring FormatPictureAspect(const MXFRational& picture, const MXFRational& pixel);

}  // namespace corvel::nrt
