// Lens data of the lens-attribute acquisition set (Cooke /i and ZEISS
// eXtended Data) as the MXF import stores it: the Cooke lens data packet
// decoded into named lens values, the ZEISS lens data turned into a
// lens-distortion JSON document, and the other Cooke items copied as text,
// all in the acquisition group "CookeProtocolLensMetadataSet".
//
// Stateless: the import passes what the JSON needs from the model. Runs on
// the import's thread under the model's lock.
#pragma once

#include "grvn/KLVKey.h"
#include "grvn/ValueTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class UserDefinedAcquisitionMetadata;

namespace corvel::nrt {

// Name of the acquisition group the step fills.
inline constexpr const wchar_t* kCookeLensGroupName = L"CookeProtocolLensMetadataSet";

// Local tags of the lens-attribute set's items.
namespace lenstag {
inline constexpr std::uint16_t kCookeLensData = 0xE201;      // byte stream
inline constexpr std::uint16_t kCookeUserMetadata = 0xE202;  // byte stream
inline constexpr std::uint16_t kDistanceUnit = 0xE203;       // u8: 1 inches, else millimetres
inline constexpr std::uint16_t kLensAttributes = 0x8007;     // byte stream
inline constexpr std::uint16_t kZeissLongForm = 0xE215;      // byte stream, heights in the data
inline constexpr std::uint16_t kZeissShortForm = 0xE207;     // byte stream, fixed heights
inline constexpr std::uint16_t kCookeInertialData = 0xE208;
inline constexpr std::uint16_t kCookeInertialDataExtension = 0xE209;
}  // namespace lenstag

// The 16-byte key of an item of a user-defined acquisition set: 9C EF 38 E7
// D8 04 25 C1 C3 D1, the tag's high and low byte, 9C AD 11 E0.
KLVKey MakeUdamItemKey(std::uint16_t tag);

// Identifier of the lens-attribute set, compared on all 16 bytes.
inline constexpr KLVKey kLensAttributeSetIdentifier{std::array<std::uint8_t, 16>{
    0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x4F, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81}};
bool IsLensAttributeSetIdentifier(const KLVKey& identifier);

// "Z" when the first hexadecimal digit of the text has bit 3 set (8 to F),
// "ZZ" when it is 4, "S" otherwise (an empty text or a non-digit included).
std::wstring GetCookeZoomMarker(const std::wstring& hex);

// What the distortion JSON says about the recording besides the lens data.
struct LensRecordingFormat {
  double imageRadius = 0.0;  // millimetres
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::wstring manufacturer;
  std::wstring model;
};

// The lens-distortion JSON: one object without blanks or line breaks, keys
// in the fixed order version, recordingFormat {imageRadius, clipResolution
// {width, height}, camera {manufacturer, model}}, frameData
// {interpolationPoints {heights, shading, radialDistortion}}, creator. The
// radius has 4 decimals, the lists 1 decimal; strings are JSON-escaped.
std::wstring MakeLensDistortionJson(const LensRecordingFormat& format, const std::vector<double>& heights,
                                    const std::vector<double>& shading, const std::vector<double>& radialDistortion);

// The "ZeissExtendedData" value of the long form (70 bytes or more: seven
// heights, shadings and distortions from the data) and of the short form
// (37 bytes or more: six values with fixed heights); a shorter item gives
// its bytes as hexadecimal text.
std::wstring ZeissLongFormText(const MXFDataStream& data, const LensRecordingFormat& format);
std::wstring ZeissShortFormText(const MXFDataStream& data, const LensRecordingFormat& format);

// The items of the "CookeProtocolLensMetadataSet" group of one lens-attribute
// set, in the step's order, the first value of a name winning. A Cooke lens
// data packet shorter than 27 bytes is logged and gives no lens values. A
// present item that does not read as its type throws util::assertion_failure.
std::map<std::wstring, std::wstring> ReadLensAttributeItems(const UserDefinedAcquisitionMetadata& set,
                                                            const std::wstring& startupCommand, bool inertialData,
                                                            const LensRecordingFormat& format);

}  // namespace corvel::nrt
