/*
 * Turns a summary of picture essence into a format name and refuses what it cannot name.
 * GetEssenceFormatName is the entry: it switches on the essence family and hands a local string to
 * one builder, which appends its parts from left to right. The rate helpers reduce bit rate and
 * edit rate to whole bytes per frame, which the Vesp and AVC builders compare with exact values.
 * No state is kept between calls.
 */
#include "mxf/EssenceFormatName.h"

#include "grvn/EssenceFormat.h"

#include <string>

namespace {

using util::assertion_failure;

std::wstring Num(std::uint64_t v) { return std::to_wstring(v); }

// The height of a whole frame: an interlaced picture reports one field.
std::uint64_t FrameHeight(const GRVNMasterMetadata& m) {
  const std::uint64_t h = m.getDisplaySize().height;
  // A field height of 540 becomes 1080, while a progressive 1080 stays as it is.
  return m.isProgressive() ? h : h * 2;
}

// "_" width "_" height.
std::wstring SizeSuffix(std::uint64_t width, std::uint64_t height) { return L"_" + Num(width) + L"_" + Num(height); }

}  // namespace

std::int64_t GetIntegerFrameRate(const MXFRational& editRate) {
  // 64-bit: (n + d - 1) cannot overflow, and a rate of 0 or less is unknown.
  const std::int64_t n = editRate.numerator;
  const std::int64_t d = editRate.denominator;
  if (d <= 0 || n <= 0) return 0;
  // Rounding up brings fractional rates to their nominal value: 30000/1001 gives 31000 / 1001 =
  // 30, where plain division would give 29.
  return (n + d - 1) / d;
}

std::uint32_t GetBytesPerFrame(std::uint32_t bitRate, const MXFRational& editRate) {
  const std::int64_t fps = GetIntegerFrameRate(editRate);
  if (bitRate == 0 || fps <= 0) throw assertion_failure("valid bit rate for picture size");
  // 50000000 bits per second at 25 frames give 2000000 bits and so 250000 bytes. Both divisions
  // drop the remainder, so a bit rate up to 199 higher still gives 250000 and passes the same
  // equality test in a caller.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(bitRate) / fps / 8);
}

// Compares whole-frame height, width and bytes per frame with a table, without tolerance. An
// unknown edit rate belongs to neither rate family and ends in 0, where GetBytesPerFrame would
// throw, so the AVC name can still be built without a class.
std::uint32_t GetAvcIntraClass(const MXFRational& editRate, std::uint32_t bitRate, const GRVNSize& displaySize,
                               bool progressive) {
  const std::int64_t fps = GetIntegerFrameRate(editRate);
  const std::uint64_t bytes = fps > 0 ? (bitRate / 8u) / static_cast<std::uint64_t>(fps) : 0;
  const std::uint64_t height = progressive ? displaySize.height : std::uint64_t{displaySize.height} * 2;
  const std::uint32_t width = displaySize.width;
  const bool familyA = fps == 24 || fps == 30 || fps == 60;
  const bool familyB = fps == 25 || fps == 50;

  // The byte count of a class depends on the rate: bytesA holds for 24, 30 and 60 frames, bytesB
  // for 25 and 50. One picture size has several rows, so a size match with other bytes must go on
  // searching.
  struct Row {
    std::uint64_t height;
    std::uint32_t width;
    std::uint64_t bytesA;
    std::uint64_t bytesB;
    std::uint32_t intraClass;
  };
  static constexpr Row kRows[] = {
      {720, 960, 111104, 135168, 50},    {720, 1280, 230912, 279040, 100},  {720, 1280, 471040, 566784, 200},
      {1080, 1440, 223232, 271360, 50},  {1080, 1920, 462848, 559104, 100}, {1080, 1920, 943104, 1134592, 200},
  };
  // For 1920 x 1080 at 25 frames and 111820800 bits per second, 13977600 bytes per second / 25 =
  // 559104, which is bytesB of the row for class 100.
  for (const Row& r : kRows) {
    if (r.height != height || r.width != width) continue;
    if ((familyA && bytes == r.bytesA) || (familyB && bytes == r.bytesB)) return r.intraClass;
  }
  return 0;
}

void MakeMpeg2HdFormatName(std::wstring& name, const GRVNMasterMetadata& m) {
  name += L"MPEG2HD";
  // The bit rate must equal a listed value exactly; 35000001 throws.
  switch (m.getBitRate()) {
    case 8750000: name += L"8.75"; break;
    case 12500000: name += L"12.5CBR"; break;
    case 17500000: name += L"17.5"; break;
    case 18300000: name += L"18.3CBR"; break;
    case 25000000: name += L"25CBR"; break;
    case 35000000: name += L"35"; break;
    case 50000000: name += L"50CBR"; break;
    default: throw assertion_failure("supported MPEG HD bitRate");
  }
  name += SizeSuffix(m.getDisplaySize().width, FrameHeight(m)) + L"_";
  switch (m.getProfileAndLevel()) {
    case 0x44: name += L"MP@HL"; break;
    case 0x46: name += L"MP@H-14"; break;
    case 0x82: name += L"422P@HL"; break;
    default: throw assertion_failure("supported profileAndLevel");
  }
}

void MakeVespFormatName(std::wstring& name, const GRVNMasterMetadata& m) {
  const std::uint64_t height = FrameHeight(m);
  const std::uint32_t bytes = GetBytesPerFrame(m.getBitRate(), m.getEditRate());
  const wchar_t* tier = nullptr;
  // The height has to be known before the tier, because one byte count has two meanings: 187500000
  // bits per second at 25 frames are 937500 bytes, which is Lite at 1080 and SQ at 720.
  if (height == 1080) {
    if (bytes == 937500) tier = L"Lite";
    else if (bytes == 1875000) tier = L"SQ";
    else if (bytes == 3750000) tier = L"HQ";
    else throw assertion_failure("supported MPEG-4 Vesp bitRate/editRate");
  } else if (height == 720) {
    if (bytes == 468750) tier = L"Lite";
    else if (bytes == 937500) tier = L"SQ";
    else throw assertion_failure("supported MPEG-4 Vesp bitRate/editRate");
  } else {
    throw assertion_failure("supported MPEG-4 Vesp displaySize");
  }
  name += L"MPEG4Vesp_";
  name += tier;
  name += SizeSuffix(m.getDisplaySize().width, height) + L"_";

  const GRVNSubsampling s = m.getSubsampling();
  const bool rgb = m.isRGBPictureEssence();
  const std::uint32_t depth = m.getComponentDepth();
  // The depth is written only when it differs from the one the name implies, 10 for RGB and 12 for
  // XYZ, so RGB at 12 bits becomes 444RGB12. The 422 branch does not look at the depth.
  if (s.horizontal == 2 && s.vertical == 1 && !rgb) {
    name += L"422";
  } else if (s.horizontal == 1 && s.vertical == 1 && rgb) {
    name += L"444RGB";
    if (depth != 10) name += Num(depth);
  } else if (s.horizontal == 1 && s.vertical == 1 && m.isXYZPictureEssence()) {
    name += L"444XYZ";
    if (depth != 12) name += Num(depth);
  } else {
    throw assertion_failure("valid subsampling/chroma");
  }
}

void MakeRawFormatName(std::wstring& name, const GRVNMasterMetadata& m) {
  // Three groups of four bits are read separately. 0x412 gives K70RAW from 0x400, HFR from the low
  // 2 and HQ from 0x10, so the name starts with K70RAWHFRHQ.
  const std::uint16_t p = m.getProfileAndLevel();
  switch (p & 0xF00) {
    case 0x000:
    case 0x300: name += L"K90RAW"; break;
    case 0x400: name += L"K70RAW"; break;
    default: throw assertion_failure("valid TavrinRawProfileAndLevel");
  }
  if ((p & 0xF) == 2) name += L"HFR";
  switch (p & 0xF0) {
    case 0x00:
    case 0x20: name += L"SQ"; break;
    case 0x10: name += L"HQ"; break;
    case 0x30: name += L"Lite"; break;
    case 0x40: name += L"NC"; break;
    default: throw assertion_failure("valid TavrinRawProfileAndLevel");
  }
  // The height goes in as reported; raw names do not double it for interlaced pictures.
  name += SizeSuffix(m.getDisplaySize().width, m.getDisplaySize().height);
}

void MakeCompressedRawFormatName(std::wstring& name, const GRVNMasterMetadata& m) {
  const std::uint16_t p = m.getProfileAndLevel();
  // The low four bits choose between the two naming schemes before the upper byte is read, since
  // 0x500 and 0x600 occur in both. 0x604 gives GVX7100_LT and 0x601 gives K70_V-QRL_LT.
  if ((p & 0xF) == 4) {
    switch (p & 0xFF00) {
      case 0x500: name += L"GVX7100_ST"; break;
      case 0x600: name += L"GVX7100_LT"; break;
      default: throw assertion_failure("valid 7100ProfileAndLevel");
    }
  } else {
    switch (p & 0xFF00) {
      case 0x500: name += L"K70_V-QRL_ST"; break;
      case 0x600: name += L"K70_V-QRL_LT"; break;
      case 0x700: name += L"K70_V-QRL_XT"; break;
      default: throw assertion_failure("valid V-QRLProfileAndLevel");
    }
    // By now text has been appended, so a throw leaves a partial name in the string passed in.
    // GetEssenceFormatName shields its own caller by passing a local one.
    if ((p & 0xF) != 1) throw assertion_failure("valid V-QRLProfileAndLevel");
  }
  const GRVNSize size = m.getDisplaySize();
  if (size.width == 4096 && size.height == 3024) name += L"_4K_4:3_2x";
  else if (size.width == 6048 && size.height == 4032) name += L"_6K_3:2";
  else name += SizeSuffix(size.width, size.height);
}

void MakeProResFormatName(std::wstring& name, const GRVNMasterMetadata& m) {
  name += L"ProRes";
  switch (m.getProfileAndLevel() & 0xFFFF) {
    case 1: name += L"422_Proxy"; break;
    case 2: name += L"422_LT"; break;
    case 3: name += L"422"; break;
    case 4: name += L"422_HQ"; break;
    case 5: name += L"4444"; break;
    case 6: name += L"4444_XQ"; break;
    default: throw assertion_failure("recognised profile and level");
  }
  name += SizeSuffix(m.getDisplaySize().width, FrameHeight(m));
}

void MakeAvcFormatName(std::wstring& name, const GRVNMasterMetadata& m, bool noVariableIndex) {
  const GRVNSize size = m.getDisplaySize();
  const bool progressive = m.isProgressive();
  const std::uint16_t p = m.getProfileAndLevel();
  // The upper byte is the profile and the lower byte the level: 0x7A29 splits into 122 and 41,
  // which end up as H422 and L41.
  const std::uint32_t profileIdc = p >> 8;
  const std::uint32_t levelIdc = p & 0xFF;
  const bool intra = (m.getProfileConstraint() & 0x10) != 0;

  name += L"AVC";
  const bool hdField = !progressive && size.height == 540;
  const bool hdFrame = progressive && size.height == 1080;
  // An interlaced picture arrives here with its field height, so 540 is accepted beside a
  // progressive 1080.
  const bool intraSize = ((size.width == 1920 || size.width == 1440) && (hdFrame || hdField)) ||
                         ((size.width == 1280 || size.width == 960) && size.height == 720);
  if (intraSize) {
    if (intra) {
      const std::uint32_t c = GetAvcIntraClass(m.getEditRate(), m.getBitRate(), size, progressive);
      // Class and profile have to agree. Class 100 with profile 110 adds no number, and the name
      // is still built.
      if (profileIdc == 110 && c == 50) name += L"50";
      else if (profileIdc == 122 && c == 100) name += L"100";
      else if (profileIdc == 122 && c == 200) name += L"200";
    }
  } else if (intra && size.height == 2160) {
    // Without a bit rate or a known edit rate the class cannot be told: no
    // suffix, and no failure.
    if (m.getBitRate() != 0 && GetIntegerFrameRate(m.getEditRate()) > 0 &&
        GetBytesPerFrame(m.getBitRate(), m.getEditRate()) == 1999872)
      name += L"480";
  }
  if (noVariableIndex) name += L"CBG";
  name += SizeSuffix(size.width, FrameHeight(m)) + L"_";
  switch (profileIdc) {
    case 77: name += L"M"; break;
    case 100: name += L"H"; break;
    case 110: name += L"H10"; break;
    case 122: name += L"H422"; break;
    default: throw assertion_failure("valid AVC profile");
  }
  if (intra) name += L"I";
  // A level that is a multiple of ten loses its zero: 40 is written as 4, 41 stays 41.
  name += L"P@L" + Num(levelIdc % 10 != 0 ? levelIdc : levelIdc / 10);
}

std::wstring& GetEssenceFormatName(std::wstring& name, const std::shared_ptr<GRVNMasterMetadata>& metadata,
                                   bool noVariableIndex) {
  if (!metadata) throw assertion_failure("valid essence format");
  const GRVNMasterMetadata& m = *metadata;
  // Built aside and moved into `name` at the end, so a throw on the way leaves the caller's string
  // unchanged.
  std::wstring out;
  // Only the low byte selects the family; higher bits have no effect here.
  switch (m.getEssenceFormat() & 0xFF) {
    case grvn::essencefamily::kD10:
      switch (m.getBitRate()) {
        case 30000000: out = L"DTQ30"; break;
        case 40000000: out = L"DTQ40"; break;
        case 50000000: out = L"DTQ50"; break;
        default: throw assertion_failure("valid D-10 bitRate");
      }
      break;
    case grvn::essencefamily::kDV: {
      if (m.getBitRate() != 25000000) throw assertion_failure("valid DV bitRate");
      const GRVNSubsampling s = m.getSubsampling();
      if (s.horizontal == 4 && s.vertical == 1) out = L"DV25DATA_411";
      else if (s.horizontal == 2 && s.vertical == 2) out = L"DV25DATA_420";
      else throw assertion_failure("valid DV subsampling");
      break;
    }
    case grvn::essencefamily::kMPEG:
      if (m.isMPEG4StudioProfile()) MakeVespFormatName(out, m);
      else MakeMpeg2HdFormatName(out, m);
      break;
    case grvn::essencefamily::kProxy: out = L"TL-SubStream"; break;
    case grvn::essencefamily::kCameraRaw: MakeRawFormatName(out, m); break;
    case grvn::essencefamily::kAVC: MakeAvcFormatName(out, m, noVariableIndex); break;
    case grvn::essencefamily::kProRes: MakeProResFormatName(out, m); break;
    case grvn::essencefamily::kCompressedRaw: MakeCompressedRawFormatName(out, m); break;
    default: throw assertion_failure("valid essence format");
  }
  name = std::move(out);
  return name;
}
