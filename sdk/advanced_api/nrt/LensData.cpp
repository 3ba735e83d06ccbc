/*
 * Turns the items of one lens-attribute set into a map of named text values.
 * ReadLensAttributeItems asks the set for one tag after another: the Cooke packet is cut into
 * hexadecimal digit ranges and formatted field by field, the ZEISS tables are decoded to numbers
 * and written as one JSON text, and the other items are copied as text or hexadecimal digits.
 * Values enter the map through emplace, so the first one stored under a name stays. The small
 * decoding helpers do not check bounds; their callers compare sizes before using fixed positions.
 */
#include "nrt/LensData.h"

#include <fendrel/Log.h>
#include "metadata/DarkPropertyValues.h"
#include "nrt/AcquisitionValueText.h"
#include "mxf/MxfLensMeta.h"

#include "grvn/MetadataRoot.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"

#include <cstdio>

namespace corvel::nrt {

namespace {

// Cooke lens data packet: the fields of bytes 1 to 26 as hexadecimal digit
// ranges; a packet holds at least 27 bytes.
constexpr std::size_t kCookeMinimumDigits = 54;
// Two digits make a byte, so this stands for 10 bytes.
constexpr std::size_t kCookeSerialDigits = 20;

// ZEISS lens data sizes and the positions of its value pairs.
constexpr std::size_t kZeissLongBytes = 70;
// Both sizes cover the fixed positions used below: the long form is read up to byte 67, the short
// form up to byte 34.
constexpr std::size_t kZeissShortBytes = 37;

// The high byte comes first: bytes 01 2C give 300. The caller must make sure that at + 1 lies
// inside the stream.
std::uint16_t U16(const MXFDataStream& d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

// Seven (or six) values of a table of pairs.
template <class F>
std::vector<double> Pairs(std::size_t first, std::size_t count, F value) {
  std::vector<double> out;
  out.reserve(count);
  // An entry takes two bytes, so value gets the positions first, first + 2 and so on. Seven
  // entries from 26 end with the pair at 38 and 39.
  for (std::size_t i = 0; i < count; ++i) out.push_back(value(first + 2 * i));
  return out;
}

void AppendJsonString(std::wstring& out, const std::wstring& text) {
  out += L'"';
  for (const wchar_t c : text) {
    switch (c) {
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      case L'\b': out += L"\\b"; break;
      case L'\f': out += L"\\f"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default:
        // JSON forbids raw control characters, so those without a short escape become six
        // characters, code 1 for example a backslash and u0001. With the null that takes 7 of the
        // 8 places.
        if (static_cast<std::uint32_t>(c) < 0x20u) {
          wchar_t buf[8];
          std::swprintf(buf, 8, L"\\u%04X", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += L'"';
}

// The key goes out unescaped, so it must be plain text, as the three fixed names passed in are. An
// empty list gives a pair of empty brackets.
void AppendList(std::wstring& out, const wchar_t* key, const std::vector<double>& values) {
  out += L'"';
  out += key;
  out += L"\":[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += L',';
    out += FormatFixed(values[i], 1);
  }
  out += L']';
}

bool Has(const UserDefinedAcquisitionMetadata& set, std::uint16_t tag) {
  return set.hasDarkProperty(MakeUdamItemKey(tag));
}

template <class T>
T Get(const UserDefinedAcquisitionMetadata& set, std::uint16_t tag) {
  return getDarkPropertyValue<T>(set, MakeUdamItemKey(tag));
}

void AddCookeLensData(std::map<std::wstring, std::wstring>& items, const UserDefinedAcquisitionMetadata& set) {
  // Byte n starts at digit 2n of this text, so the aperture at digit 10 with length 4 is bytes 5
  // and 6.
  const std::wstring hex = BytesToHexString(Get<MXFDataStream>(set, lenstag::kCookeLensData));
  if (hex.size() < kCookeMinimumDigits) {
    CRV_LOG(2, "<CNrtMeta::ReadFromMXF> <The length of Cooke Binary Metadata is less than 27>");
    return;
  }
  // Millimetres are the default: inches apply only when the unit item is present and equals 1.
  const bool metric =
      !(Has(set, lenstag::kDistanceUnit) && Get<std::uint8_t>(set, lenstag::kDistanceUnit) == 1);
  items.emplace(L"FocusDistance", FormatCookeDistance(hex.substr(2, 8), metric));
  items.emplace(L"ApertureValue", FormatCookeAperture(hex.substr(10, 4)));
  items.emplace(L"ApertureScaleSetting", FormatCookeApertureScale(hex.substr(14, 4)));
  items.emplace(L"EffectiveFocalLength", FormatCookeFocalLength(hex.substr(18, 4)));
  items.emplace(L"HyperfocalDistance", FormatCookeDistance(hex.substr(22, 8), metric));
  items.emplace(L"NearFocusDistance", FormatCookeDistance(hex.substr(30, 8), metric));
  items.emplace(L"FarFocusDistance", FormatCookeDistance(hex.substr(38, 8), metric));
  items.emplace(L"HorizontalFieldOfView", FormatCookeFieldOfView(hex.substr(46, 4)));
  items.emplace(L"EntrancePupilPosition", FormatCookeEntrancePupil(hex.substr(50, 4), metric));

  // With 54 digits the packet ends before byte 27, so there is neither a zoom value nor a serial
  // number to look for.
  if (hex.size() <= 55) return;
  std::size_t serialStart = 54;
  // The first digit of byte 27 tells how much zoom data precedes the serial number. C (binary
  // 1100) has bit 3 set and means one byte, 4 means two, and other digits below 8 mean none, so
  // the serial number starts at digit 56, 58 or 54.
  const std::wstring marker = GetCookeZoomMarker(hex.substr(54));
  if (marker == L"Z") {
    items.emplace(L"NormalisedZoomValue", FormatCookeNormalisedZoom(hex.substr(54, 2)));
    serialStart = 56;
  } else if (marker == L"ZZ" && hex.size() > 57) {
    items.emplace(L"NormalisedZoomValue", FormatCookeNormalisedZoom(hex.substr(54, 4)));
    serialStart = 58;
  }
  // A tail that is too short is left out without a log entry. After one zoom byte the packet needs
  // 56 + 20 = 76 digits, or 38 bytes, for a serial number.
  if (hex.size() >= serialStart + kCookeSerialDigits)
    items.emplace(L"LensSerialNumber", FormatCookeSerialNumber(hex.substr(serialStart, kCookeSerialDigits)));
}

}  // namespace

KLVKey MakeUdamItemKey(std::uint16_t tag) { return grvn::darkPropertyKeyForTag(tag); }

bool IsLensAttributeSetIdentifier(const KLVKey& identifier) { return identifier == kLensAttributeSetIdentifier; }

std::wstring GetCookeZoomMarker(const std::wstring& hex) {
  unsigned digit = 0;
  if (!hex.empty()) {
    const wchar_t c = hex.front();
    if (c >= L'0' && c <= L'9') digit = static_cast<unsigned>(c - L'0');
    else if (c >= L'A' && c <= L'F') digit = static_cast<unsigned>(c - L'A' + 10);
    else if (c >= L'a' && c <= L'f') digit = static_cast<unsigned>(c - L'a' + 10);
  }
  if ((digit & 0x8u) != 0) return L"Z";
  if (digit == 4) return L"ZZ";
  return L"S";
}

// Manufacturer and model are the only free texts in the document, hence the only ones sent through
// AppendJsonString. The lengths of the three lists are not compared, so the caller has to pass
// matching ones.
std::wstring MakeLensDistortionJson(const LensRecordingFormat& format, const std::vector<double>& heights,
                                    const std::vector<double>& shading, const std::vector<double>& radialDistortion) {
  std::wstring json;
  json.reserve(512);
  json += L"{\"version\":\"1.0.0\",\"recordingFormat\":{\"imageRadius\":";
  json += FormatFixed(format.imageRadius, 4);
  json += L",\"clipResolution\":{\"width\":";
  json += std::to_wstring(format.width);
  json += L",\"height\":";
  json += std::to_wstring(format.height);
  json += L"},\"camera\":{\"manufacturer\":";
  AppendJsonString(json, format.manufacturer);
  json += L",\"model\":";
  AppendJsonString(json, format.model);
  json += L"}},\"frameData\":{\"interpolationPoints\":{";
  AppendList(json, L"heights", heights);
  json += L',';
  AppendList(json, L"shading", shading);
  json += L',';
  AppendList(json, L"radialDistortion", radialDistortion);
  json += L"}},\"creator\":\"quillmar\"}";
  return json;
}

std::wstring ZeissLongFormText(const MXFDataStream& d, const LensRecordingFormat& format) {
  if (d.size() < kZeissLongBytes) return BytesToHexString(d);
  const auto heights = Pairs(26, 7, [&d](std::size_t at) {
    // A height is 10 bits wide: the low 4 bits of the first byte above the low 6 of the second, in
    // tenths. Bytes 43 56 (hexadecimal) give 3 * 64 + 22 = 214, thus 21.4.
    return static_cast<double>((d[at] & 0x0Fu) << 6 | (d[at + 1] & 0x3Fu)) / 10.0;
  });
  const auto shading = Pairs(40, 7, [&d](std::size_t at) { return U16(d, at) / 10.0; });
  // Distortion is signed, unlike shading: bytes FF F6 become -10 and so -1.0, where an unsigned
  // reading would give 6552.6.
  const auto radial =
      Pairs(54, 7, [&d](std::size_t at) { return static_cast<std::int16_t>(U16(d, at)) / 10.0; });
  return MakeLensDistortionJson(format, heights, shading, radial);
}

std::wstring ZeissShortFormText(const MXFDataStream& d, const LensRecordingFormat& format) {
  if (d.size() < kZeissShortBytes) return BytesToHexString(d);
  // The six entries pair by index with the six shading values from byte 11 and the six distortions
  // from byte 23; a change in one count must be made in all three.
  static const std::vector<double> kHeights = {0.0, 5.0, 10.0, 15.0, 18.0, 21.4};
  const auto shading = Pairs(11, 6, [&d](std::size_t at) { return U16(d, at) / 10.0; });
  const auto radial =
      Pairs(23, 6, [&d](std::size_t at) { return static_cast<std::int16_t>(U16(d, at)) / 10.0; });
  return MakeLensDistortionJson(format, kHeights, shading, radial);
}

std::map<std::wstring, std::wstring> ReadLensAttributeItems(const UserDefinedAcquisitionMetadata& set,
                                                            const std::wstring& startupCommand, bool inertialData,
                                                            const LensRecordingFormat& format) {
  std::map<std::wstring, std::wstring> items;
  if (Has(set, lenstag::kCookeLensData)) AddCookeLensData(items, set);
  if (Has(set, lenstag::kCookeUserMetadata))
    items.emplace(L"CookeProtocolUserMetadata",
                  FormatBytesAsText(Get<MXFDataStream>(set, lenstag::kCookeUserMetadata)));
  if (Has(set, lenstag::kLensAttributes))
    items.emplace(L"LensAttributes", FormatBytesAsText(Get<MXFDataStream>(set, lenstag::kLensAttributes)));
  // A long form under 70 bytes still stores its hexadecimal text under this name, and that too
  // keeps the short form out.
  if (Has(set, lenstag::kZeissLongForm))
    items.emplace(L"ZeissExtendedData", ZeissLongFormText(Get<MXFDataStream>(set, lenstag::kZeissLongForm), format));
  // With the long form present, the short form's value would not be stored.
  if (Has(set, lenstag::kZeissShortForm) && items.count(L"ZeissExtendedData") == 0)
    items.emplace(L"ZeissExtendedData",
                  ZeissShortFormText(Get<MXFDataStream>(set, lenstag::kZeissShortForm), format));
  // The startup command and the status come from the caller's arguments, not from the set, so the
  // status can be present without the inertial data item and the other way round.
  if (!startupCommand.empty()) items.emplace(L"CookeProtocolStartupCommand", startupCommand);
  if (inertialData) items.emplace(L"CookeProtocolInertialDataStatus", L"Available");
  if (Has(set, lenstag::kCookeInertialData))
    items.emplace(L"CookeProtocolInertialData",
                  BytesToHexString(Get<MXFDataStream>(set, lenstag::kCookeInertialData)));
  if (Has(set, lenstag::kCookeInertialDataExtension))
    items.emplace(L"CookeProtocolInertialDataExtension",
                  BytesToHexString(Get<MXFDataStream>(set, lenstag::kCookeInertialDataExtension)));
  return items;
}

}  // namespace corvel::nrt
