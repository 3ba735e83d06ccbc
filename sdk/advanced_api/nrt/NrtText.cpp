/*
 * Turns times, frame modes, numeric codes and codec identifiers into the texts the metadata model
 * reports, and reads a moire alert level out of acquisition sets. The identifier functions cut an
 * underscore-separated name with Prefix, Field and FirstDigits and test the codec families in a
 * fixed order, so an early substring match hides the later tests. GetVideoOthers reduces an
 * identifier to a short profile such as "H44412", the form that the colour space, subsampling and
 * bit depth functions examine. The only data kept between calls is a constant table of set
 * identifiers.
 */
#include "nrt/NrtText.h"

#include <array>
#include <cstdio>
#include <cwchar>
#include <string>

#include <fendrel/Log.h>
#include "grvn/MetadataRoot.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"
#include "metadata/DarkPropertyValues.h"
#include "metadata/KLVKeys.h"
#include "nrt/AcquisitionValueText.h"

namespace corvel::nrt {

namespace {

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }
bool StartsWith(const std::wstring& text, const wchar_t* part) { return text.starts_with(part); }
bool EndsWith(const std::wstring& text, const wchar_t* part) { return text.ends_with(part); }

// The identifier up to its first "_".
std::wstring Prefix(const std::wstring& identifier) { return identifier.substr(0, identifier.find(L'_')); }

// Field i (0 first) of the identifier split at "_"; empty when it has fewer.
std::wstring Field(const std::wstring& identifier, int index) {
  // For "AVC_3840_2160_X" and index 2, start moves from 0 to 4 to 9 and the result is "2160". In
  // the last field the inner find gives npos, and npos minus start is still large enough for
  // substr to run to the end.
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t at = identifier.find(L'_', start);
    if (at == std::wstring::npos) return {};
    start = at + 1;
  }
  return identifier.substr(start, identifier.find(L'_', start) - start);
}

// The first run of decimal digits.
std::wstring FirstDigits(const std::wstring& text) {
  // Later runs are ignored: "AVC100X50" gives "100".
  const std::size_t begin = text.find_first_of(L"0123456789");
  if (begin == std::wstring::npos) return {};
  const std::size_t end = text.find_first_not_of(L"0123456789", begin);
  return text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
}

// Local tag of the LED-wall moire alert property of the camera-specific sets.
constexpr std::uint16_t kMoireAlertTag = 0xE11D;

// The camera-specific set identifiers: the camera process family with the
// camera code in bytes 10-11 (K90, QRT-K50, QRT-K70, PAVO-RG810, GVX7100,
// TOLBRA, TOLBRA 2, SELKAN).
const std::array<KLVKey, 8>& CameraSpecificSetIdentifiers() {
  // Built once, on the first call, so cameraProcessSetKey is read then and not while this file's
  // own statics are set up.
  static const std::array<KLVKey, 8> ids = [] {
    std::array<KLVKey, 8> out{};
    const std::array<std::uint8_t, 8> codes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x09, 0x0C};
    for (std::size_t i = 0; i < codes.size(); ++i) {
      // The whole family key is copied first; only bytes 10 and 11 then differ between the
      // entries.
      out[i] = cameraProcessSetKey.key;
      out[i].bytes[10] = 0x00;
      out[i].bytes[11] = codes[i];
    }
    return out;
  }();
  return ids;
}

}  // namespace

std::wstring GetDateTime(const CTime& time) {
  wchar_t buf[64];
  // swprintf takes the buffer size in wide characters, not bytes, hence the division.
  std::swprintf(buf, sizeof buf / sizeof buf[0], L"%4d-%02d-%02d %02d:%02d:%02d", time.GetYear(), time.GetMonth(),
                time.GetDay(), time.GetHour(), time.GetMinute(), time.GetSecond());
  return buf;
}

std::wstring GetDateTimeXml(const CTime& time) {
  wchar_t buf[96];
  std::swprintf(buf, sizeof buf / sizeof buf[0], L"%4d-%02d-%02dT%02d:%02d:%02d", time.GetYear(), time.GetMonth(),
                time.GetDay(), time.GetHour(), time.GetMinute(), time.GetSecond());
  std::wstring text = buf;
  const CTime::TIMEZONE_INFO& zone = time.GetTimeZoneInfo();
  // A zero offset gives "Z" whichever way the east flag points.
  if (zone.hours == 0 && zone.minutes == 0) {
    text += L"Z";
  } else {
    // The buffer is reused here, which works only because the date was already copied into text.
    // Hours and minutes are printed as magnitudes and the flag supplies the sign: 5 and 30 with
    // east false give "-05:30".
    std::swprintf(buf, sizeof buf / sizeof buf[0], L"%lc%02d:%02d", zone.east ? L'+' : L'-', zone.hours, zone.minutes);
    text += buf;
  }
  return text;
}

std::wstring GetDropFrame(FRAMEMODE mode) {
  switch (mode) {
    case FRAMEMODE_29_97_DF:
    case FRAMEMODE_59_94_DF:
    case FRAMEMODE_30_DF:
    case FRAMEMODE_60_DF:
      return L"DF";
    default:
      return L"NDF";
  }
}

// Codes here start at 1, while GetFlipText starts at 0: the value 1 is "normal" here but
// "horizontal" there, so the two are not interchangeable.
std::wstring GetFlipType(std::int32_t flipType) {
  switch (flipType) {
    case 1:
      return L"normal";
    case 2:
      return L"horizontal";
    case 3:
      return L"vertical";
    case 4:
      return L"rotational";
    default:
      return L"";
  }
}

std::wstring GetFlipText(std::uint32_t orientation) {
  // Higher bits are dropped before the match: 0x0102 reads as 2, "vertical".
  switch (orientation & 0xFFu) {
    case 0:
      return L"normal";
    case 1:
      return L"horizontal";
    case 2:
      return L"vertical";
    case 3:
      return L"rotational";
    default:
      return L"";
  }
}

std::wstring GetPixelAspect(std::int32_t pixelAspect) {
  switch (pixelAspect) {
    case 1:
      return L"1:1";
    case 2:
      return L"1.25:1";
    case 3:
      return L"1.3:1";
    case 4:
      return L"1.5:1";
    case 5:
      return L"1.65:1";
    case 6:
      return L"1.8:1";
    case 7:
      return L"2:1";
    default:
      return L"";
  }
}

// The text must match in full, case included. Interlaced rates count fields, so "50i" maps to the
// 25 frame mode and "59.94i" to the 29.97 one. The dropFrame flag has no effect on rates without a
// drop-frame mode here.
FRAMEMODE GetFrameMode(const std::wstring& fps, bool dropFrame) {
  if (fps == L"23.98p") return FRAMEMODE_23_976;
  if (fps == L"24p") return FRAMEMODE_24;
  if (fps == L"25p" || fps == L"50i") return FRAMEMODE_25;
  if (fps == L"29.97p" || fps == L"59.94i") return dropFrame ? FRAMEMODE_29_97_DF : FRAMEMODE_29_97;
  if (fps == L"47.95p") return FRAMEMODE_47_952;
  if (fps == L"30p") return dropFrame ? FRAMEMODE_30_DF : FRAMEMODE_30;
  if (fps == L"50p") return FRAMEMODE_50;
  if (fps == L"59.94p") return dropFrame ? FRAMEMODE_59_94_DF : FRAMEMODE_59_94;
  if (fps == L"60p") return dropFrame ? FRAMEMODE_60_DF : FRAMEMODE_60;
  return FRAMEMODE_NONE;
}

std::wstring GetColorSpace(const std::wstring& profile) {
  try {
    // The first letter is tested before the "XYZ" ending, so it wins when both match. An empty
    // profile falls through to "RGB".
    if (StartsWith(profile, L"H") || StartsWith(profile, L"M") || EndsWith(profile, L"422")) return L"YCbCr";
    if (EndsWith(profile, L"XYZ")) return L"XYZ";
    return L"RGB";
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetColorSpace> <exception>");
  }
  return L"";
}

std::wstring GetSubSampling(const std::wstring& profile) {
  try {
    // "H44412" gives "4:4:4"; a profile with neither digit group, the empty one included, counts
    // as "4:2:0".
    if (Contains(profile, L"444")) return L"4:4:4";
    if (Contains(profile, L"422")) return L"4:2:2";
    return L"4:2:0";
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetSubSampling> <exception>");
  }
  return L"";
}

std::wstring GetVideoBitDepth(const std::wstring& profile) {
  try {
    // An "XYZ" profile counts as 12 bits although it carries no depth digits.
    if (EndsWith(profile, L"12") || EndsWith(profile, L"XYZ")) return L"12";
    return L"10";
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetVideoBitDepth> <exception>");
  }
  return L"";
}

std::wstring GetVideoCodecType(const std::wstring& identifier, std::int32_t cameraKind) {
  const std::wstring& t = identifier;
  try {
    if (Contains(t, L"GVX7100")) return L"7100";
    if (Contains(t, L"QRL")) {
      // The camera kind overrides the identifier here, giving the same text as a name that
      // contains "GVX7100".
      if (cameraKind == CAMERA_GVX7100) return L"7100";
      std::wstring text = L"V-QRL";
      if (Contains(t, L"ST")) {
        text += L" ST";
      } else if (Contains(t, L"LT")) {
        text += L" LT";
      } else if (Contains(t, L"XT")) {
        text += L" XT";
      }
      return text;
    }
    // Names without an underscore are passed through unchanged, so the family tests below see only
    // split identifiers.
    if (t.find(L'_') == std::wstring::npos) return t;
    const std::wstring p = Prefix(t);
    if (Contains(p, L"RAW")) {
      std::wstring text = L"RAW ";
      // The quality must end the prefix, not merely occur in it: "K70RAWSQ_4096" gives "RAW SQ".
      for (const wchar_t* quality : {L"HQ", L"SQ", L"Lite", L"NC"}) {
        if (EndsWith(p, quality)) {
          text += quality;
          break;
        }
      }
      if (Contains(p, L"HFR")) text += L" HFR";
      return text;
    }
    if (p == L"MPEG4Vesp") {
      // The text between the first and the second "_", when there is a second.
      const std::size_t first = t.find(L'_');
      // In "MPEG4Vesp_1920_1080" the underscores are at 9 and 14, so 4 characters are taken and
      // the result is "MPEG4 Vesp 1920".
      const std::size_t second = t.find(L'_', first + 1);
      if (second == std::wstring::npos) return L"MPEG4 Vesp ";
      return L"MPEG4 Vesp " + t.substr(first + 1, second - first - 1);
    }
    if (StartsWith(p, L"AVC")) {
      const bool cbg = Contains(p, L"CBG");
      std::wstring digits = FirstDigits(p);
      // Without digits in the prefix, the third field picks the class: "AVC_3840_2160_X" becomes
      // "Helvo Intra VBR300", and other sizes get 100. A CBG name without digits stays without a
      // number.
      if (digits.empty() && !cbg) digits = Field(t, 2) == L"2160" ? L"300" : L"100";
      return std::wstring(L"Helvo Intra ") + (cbg ? L"CBG" : L"VBR") + digits;
    }
    // These tests search the whole identifier, not just the prefix, so a later field can also
    // supply the chroma or grade. "ProRes4444XQ_X" gives "ProRes 4444 XQ".
    if (StartsWith(t, L"ProRes")) {
      std::wstring text = L"ProRes";
      if (Contains(t, L"422")) {
        text += L" 422";
      } else if (Contains(t, L"4444")) {
        text += L" 4444";
      }
      for (const wchar_t* grade : {L"XQ", L"HQ", L"LT", L"Proxy"}) {
        if (Contains(t, grade)) {
          text += L" ";
          text += grade;
          break;
        }
      }
      return text;
    }
    return t;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetVideoCodecType> <exception>");
  }
  // After an exception the caller gets the identifier itself, as for an unknown family.
  return t;
}

std::wstring GetCameraType(const std::wstring& identifier, std::int32_t cameraKind, std::uint16_t processCode) {
  const std::wstring& t = identifier;
  try {
    if (Contains(t, L"GVX7100")) return L"GVX-7100";
    if (Contains(t, L"QRL")) {
      std::wstring text;
      switch (cameraKind) {
        case CAMERA_QRT_K70:
          text = L"QRT-K70";
          break;
        case CAMERA_QRT_K50:
          text = L"QRT-K50";
          break;
        case CAMERA_GVX7100:
          text = L"GVX-7100";
          break;
        case CAMERA_TOLBRA:
          text = L"TOLBRA/VeltraneT";
          break;
        case CAMERA_TOLBRA2:
          text = L"TOLBRA 2/VeltraneT 2";
          break;
        case CAMERA_SELKAN:
          text = L"SELKAN/VeltraneS";
          break;
        default:
          text = L"K70";
          break;
      }
      // The high byte of the process code refines the kind: 0x0912 masks to 0x0900, so a TOLBRA
      // clip is reported as TOLBRA 2. The RAW branch below does not look at the process code.
      if (cameraKind == CAMERA_TOLBRA && (processCode & 0xFF00u) == 0x0900u) text = L"TOLBRA 2/VeltraneT 2";
      return text;
    }
    if (t.find(L'_') == std::wstring::npos) return t;
    const std::wstring p = Prefix(t);
    if (Contains(p, L"RAW")) {
      switch (cameraKind) {
        case CAMERA_K90:
          return L"K90";
        case CAMERA_QRT_K70:
          return L"QRT-K70";
        case CAMERA_QRT_K50:
          return L"QRT-K50";
        case CAMERA_PAVO_RG810:
          return L"PAVO-RG810";
        case CAMERA_TOLBRA:
          return L"TOLBRA/VeltraneT";
        case CAMERA_TOLBRA2:
          return L"TOLBRA 2/VeltraneT 2";
        case CAMERA_SELKAN:
          return L"SELKAN/VeltraneS";
        default:
          // Only when the kind is not listed does the name decide, with K70 as the fallback.
          return StartsWith(p, L"K90") ? L"K90" : L"K70";
      }
    }
    // These families yield an empty camera text; an unrecognised identifier is returned as it
    // stands.
    if (p == L"MPEG4Vesp" || StartsWith(p, L"AVC") || StartsWith(p, L"ProRes")) return L"";
    return t;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetCameraType> <exception>");
  }
  return t;
}

std::wstring GetVideoOthers(const std::wstring& identifier) {
  const std::wstring& t = identifier;
  try {
    if (t.find(L'_') == std::wstring::npos) return L"";
    const std::wstring p = Prefix(t);
    // The text after the last underscore is the profile: "AVC_3840_2160_H42210" gives "H42210".
    if (p == L"MPEG4Vesp" || StartsWith(p, L"AVC")) return t.substr(t.rfind(L'_') + 1);
    // The ProRes profile is synthesised from the prefix. "H44412" then reads as YCbCr, 4:4:4 and
    // 12 bits in the profile functions, "422" as YCbCr, 4:2:2 and 10 bits.
    if (StartsWith(p, L"ProRes")) return Contains(p, L"444") ? L"H44412" : L"422";
    return L"";
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetVideoOthers> <exception>");
  }
  return L"";
}

std::int32_t GetMoireAlertFromSets(const std::vector<std::shared_ptr<UserDefinedAcquisitionMetadata>>& sets,
                                   std::wstring* pLevel) {
  if (pLevel == nullptr) return 0;
  const auto& ids = CameraSpecificSetIdentifiers();
  const KLVKey moireKey = grvn::darkPropertyKeyForTag(kMoireAlertTag);
  for (const auto& set : sets) {
    if (!set) continue;
    bool cameraSpecific = false;
    for (const KLVKey& id : ids) cameraSpecific = cameraSpecific || set->getUDAMSetIdentifier() == id;
    // A camera-specific set without the property does not end the search; a later set may still
    // supply the level.
    if (!cameraSpecific || !set->hasDarkProperty(moireKey)) continue;
    // The first qualifying set decides; a level that is not one byte reads as
    // no level.
    try {
      *pLevel = FormatMoireAlertLevel(getDarkPropertyValue<std::uint8_t>(*set, moireKey));
    } catch (const util::assertion_failure&) {
      pLevel->clear();
    }
    return 0;
  }
  // Clearing keeps a text left in the caller's string from passing as a result.
  pLevel->clear();
  return 0;
}

}  // namespace corvel::nrt
