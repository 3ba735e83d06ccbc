// The AcquisitionRecord element of the sidecar: named groups of camera and
// lens items, with the item names and values brought to the texts the MXF
// import gives the same items.
#include <fendrel/Log.h>
#include "NrtMeta.h"
#include "nrt/AcquisitionValueText.h"
#include "nrt/NrtReader.h"

#include "grvn/ValueTypes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

using corvel::CLIP_INFO;
using corvel::nrt::FormatBlackLevel;
using corvel::nrt::FormatDecimal16Distance;
using corvel::nrt::FormatGain;
using corvel::nrt::FormatIrisNumber;
using corvel::nrt::FormatOnOff;
using nrt_detail::Attr;
using nrt_detail::FirstChildElement;
using nrt_detail::NextElement;
using nrt_detail::TagIs;
using xercesc::DOMElement;

namespace {

// The number at the start of a text, as a stream extraction reads it:
// leading blanks skipped, reading stops where the number cannot go on, and
// a text that does not start with a number gives 0.
double LeadingNumber(const std::wstring& text) {
  std::wistringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0.0;
  in >> value;
  return in.fail() ? 0.0 : value;
}

// The 16-bit integer at the start of a text, read the same way.
std::int16_t LeadingInt16(const std::wstring& text) {
  std::wistringstream in(text);
  in.imbue(std::locale::classic());
  std::int16_t value = 0;
  in >> value;  // out of range: saturated and failed
  return value;
}

// Integer part of a double, saturated into 64 bits; NaN gives 0.
std::int64_t TruncSaturated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// A double in the stream's default format (six significant digits).
std::wstring DefaultFormat(double v) {
  std::wostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

// The number written before the first occurrence of `unit`.
double NumberBefore(const std::wstring& text, std::wstring_view unit) {
  return LeadingNumber(text.substr(0, text.find(unit)));
}

bool Contains(const std::wstring& text, std::wstring_view part) { return text.find(part) != std::wstring::npos; }

std::wstring NormaliseItemName(const std::wstring& name) {
  if (name == L"ShutterSpeed_Angle") return L"ShutterSpeedAngle";
  if (name == L"ShutterSpeed_Time") return L"ShutterSpeedTime";
  if (name == L"ImageSensorEffectiveWidth") return L"ImageSensorDimensionEffectiveWidth";
  if (name == L"ImageSensorEffectiveHeight") return L"ImageSensorDimensionEffectiveHeight";
  return name;
}

// The display text the MXF import would give the item. A Decimal16 distance
// out of range throws util::assertion_failure.
std::wstring NormaliseItemValue(const std::wstring& name, const std::wstring& value) {
  if (name == L"ShutterSpeedAngle") {
    if (value.size() > 2 && Contains(value, L"deg")) return DefaultFormat(NumberBefore(value, L"deg") * 60.0);
    return value;
  }
  if (name == L"CameraMasterGainAdjustment") {
    const std::int64_t gain = Contains(value, L"db") ? TruncSaturated(NumberBefore(value, L"db") * 100.0)
                                                     : LeadingInt16(value);
    return FormatGain(static_cast<std::int16_t>(static_cast<std::uint16_t>(gain & 0xFFFF)));
  }
  if (name == L"CameraMasterBlackLevel") {
    const std::int64_t level = Contains(value, L"%") ? TruncSaturated(NumberBefore(value, L"%") * 10.0)
                                                     : LeadingInt16(value);
    return FormatBlackLevel(static_cast<std::int16_t>(static_cast<std::uint16_t>(level & 0xFFFF)));
  }
  if (name == L"ElectricalExtenderMagnification" || name == L"OpticalExtenderMagnification") {
    return Contains(value, L"%") ? value : value + L"%";
  }
  if (name == L"WhiteBalance") {
    const auto k = value.find(L'K');
    return k == std::wstring::npos ? value : value.substr(0, k);
  }
  if (name == L"TintCorrection") {
    const double t = LeadingNumber(value);
    return (t > -1.0 && t < 1.0) ? DefaultFormat(t * 100000.0) : value;
  }
  if (name == L"IrisFNumber" || name == L"IrisTNumber") {
    const double f = LeadingNumber(value);
    const std::int64_t code =
        f <= 250.0 ? TruncSaturated((1.0 - static_cast<double>(std::log2(static_cast<float>(f))) / 8.0) * 65536.0)
                   : TruncSaturated(f);
    return FormatIrisNumber(static_cast<std::uint16_t>(code & 0xFFFF));
  }
  if (name == L"FocusPositionFromImagePlane") {
    return FormatDecimal16Distance(Decimal16::fromDouble(LeadingNumber(value)), false);
  }
  if (name == L"LensZoom35mmStillCameraEquivalent" || name == L"LensZoomActualFocalLength") {
    const double metres = Contains(value, L"mm") ? NumberBefore(value, L"mm") / 1000.0 : LeadingNumber(value);
    return FormatDecimal16Distance(Decimal16::fromDouble(metres), true);
  }
  if (name == L"MacroSetting") {
    // "true" from recorders, "ON" from this system's own sidecars.
    return FormatOnOff(value == L"true" || value == L"ON");
  }
  if (name == L"ImageOrientation") {
    if (value == L"Normal") return L"normal";
    if (value == L"HorizontalFlip") return L"horizontal";
    if (value == L"VerticalFlip") return L"vertical";
    if (value == L"Rotational") return L"rotational";
    return value;
  }
  if (name == L"LEDWallMoireAlertLevel") {
    if (value == L"1") return L"Low";
    if (value == L"2") return L"Out of Range";
    if (value == L"3") return L"Middle";
    if (value == L"4") return L"High";
    return value;
  }
  return value;
}

}  // namespace

bool CNrtMeta::LoadAcquisitionRecord(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (TagIs(e, u"Group")) {
        const auto name = Attr(e, u"name");
        if (!name) {
          CRV_LOG(1, "<CNrtMeta::LoadAcquisitionRecord> <name attr not exists>");
          return false;
        }
        GroupMap items;
        if (!LoadItem(e, &items)) return false;
        info.acquisitionGroups[*name] = std::move(items);
      } else if (!TagIs(e, u"ChangeTable")) {
        CRV_LOG(1, "<CNrtMeta::LoadAcquisitionRecord> <unknown node exists>");
        return false;
      }
    }
    info.acquisitionRecordPresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadAcquisitionRecord> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadItem(const DOMElement* pGroup, GroupMap* pItems) {
  if (pGroup == nullptr || pItems == nullptr) return false;
  try {
    for (const DOMElement* e = FirstChildElement(pGroup); e != nullptr; e = NextElement(e)) {
      if (!TagIs(e, u"Item")) {
        CRV_LOG(1, "<CNrtMeta::LoadItem> <unknown node exists>");
        return false;
      }
      const auto rawName = Attr(e, u"name");
      if (!rawName) {
        CRV_LOG(1, "<CNrtMeta::LoadItem> <name attr not exists>");
        return false;
      }
      const std::wstring name = NormaliseItemName(*rawName);
      std::wstring value;
      if (const auto rawValue = Attr(e, u"value")) {
        value = NormaliseItemValue(name, *rawValue);
      } else {
        CRV_LOG2(3, "<CNrtMeta::LoadItem> <value attr not exists>");
      }
      pItems->emplace(name, std::move(value));  // the first item of a name wins
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadItem> <exception>");
    return false;
  }
}
