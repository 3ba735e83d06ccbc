/*
 * Checks, mostly with tables of inputs and expected wide strings, how the nrt functions turn
 * recording metadata into display text: frame rates, drop-frame marks, flips, dates, profiles,
 * codec and camera names, and the moire alert. Most functions are called directly with plain
 * values; the moire test first builds metadata sets through small helpers. No test leaves state
 * behind for another, so their order doesn't matter. The tables also fix what unknown input gives,
 * which depends on the function: an empty text, a default or the input itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fendrel/Time.h>
#include <fendrel/Timecode.h>
#include "grvn/MetadataRoot.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"
#include "metadata/KLVKeys.h"
#include "nrt/NrtText.h"

using corvel::CTime;
using corvel::FRAMEMODE;
namespace nrt = corvel::nrt;

namespace {

// Narrows character by character with no encoding step, so it holds for ASCII text only. That is
// enough here, as the result just labels traces.
std::string N(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The offset is a direction plus magnitudes: east = false with zh 5 and zm 30 is printed as
// -05:30, so zh and zm stay positive for western zones too.
CTime Make(int y, int mo, int d, int h, int mi, int s, bool east, int zh, int zm) {
  CTime::TIMEZONE_INFO zone{east, zh, zm};
  return CTime(y, mo, d, h, mi, s, &zone);
}

}  // namespace

TEST(NrtText, FrameModeOfFpsText) {
  // plain is the result without the drop-frame request, drop the result with it. The low bits
  // carry the rounded frame rate, and 0x40000000 marks an exact one: 23.98p gives 24, 24p gives
  // 0x18 + 0x40000000. The request adds 0x80000000 at 30 and 60 frames only, so 29.97p goes from
  // 30 to 0x8000001E while 47.95p stays 48. Interlaced rates count frames, not fields: 59.94i
  // gives 30.
  struct Case {
    const wchar_t* fps;
    std::uint32_t plain;
    std::uint32_t drop;
  };
  // The whole text must match, with case and blanks: "30P", " 30p" and "29.97" without its scan
  // letter all yield 0.
  const std::vector<Case> cases = {
      {L"23.98p", 24, 24},
      {L"24p", 0x40000018, 0x40000018},
      {L"25p", 0x40000019, 0x40000019},
      {L"50i", 0x40000019, 0x40000019},
      {L"29.97p", 30, 0x8000001E},
      {L"59.94i", 30, 0x8000001E},
      {L"47.95p", 48, 48},
      {L"30p", 0x4000001E, 0xC000001E},
      {L"50p", 0x40000032, 0x40000032},
      {L"59.94p", 60, 0x8000003C},
      {L"60p", 0x4000003C, 0xC000003C},
      {L"", 0, 0},
      {L"29.97", 0, 0},
      {L"30P", 0, 0},
      {L" 30p", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.fps));
    EXPECT_EQ(static_cast<std::uint32_t>(nrt::GetFrameMode(c.fps, false)), c.plain);
    EXPECT_EQ(static_cast<std::uint32_t>(nrt::GetFrameMode(c.fps, true)), c.drop);
  }
}

TEST(NrtText, DropFrameText) {
  for (std::uint32_t mode : {0x8000001Eu, 0x8000003Cu, 0xC000001Eu, 0xC000003Cu}) {
    EXPECT_EQ(nrt::GetDropFrame(static_cast<FRAMEMODE>(mode)), L"DF") << std::hex << mode;
  }
  // The top bit alone doesn't make a mode drop-frame: 0x8000001F has it, but its rate is 31 and
  // not 30 or 60, so it reads as NDF.
  for (std::uint32_t mode : {0x0u, 0x18u, 0x1Eu, 0x30u, 0x3Cu, 0x40000018u, 0x40000019u, 0x4000001Eu, 0x40000032u,
                             0x4000003Cu, 0x8000001Fu}) {
    EXPECT_EQ(nrt::GetDropFrame(static_cast<FRAMEMODE>(mode)), L"NDF") << std::hex << mode;
  }
  // Ties the two functions together: "30p" with the drop request becomes 0xC000001E, and the
  // exact-rate bit must not hide the drop-frame bit.
  EXPECT_EQ(nrt::GetDropFrame(nrt::GetFrameMode(L"30p", true)), L"DF");
}

TEST(NrtText, FlipAndPixelAspectTexts) {
  // The two flip functions number the same words differently: GetFlipType counts from 1 and
  // GetFlipText from 0, so value 1 is "normal" for the first and "horizontal" for the second.
  // Swapping them would shift the text by one.
  struct Case {
    std::int64_t value;
    const wchar_t* flipType;
    const wchar_t* flipText;
    const wchar_t* pixelAspect;
  };
  const std::vector<Case> cases = {
      {0, L"", L"normal", L""},
      {1, L"normal", L"horizontal", L"1:1"},
      {2, L"horizontal", L"vertical", L"1.25:1"},
      {3, L"vertical", L"rotational", L"1.3:1"},
      {4, L"rotational", L"", L"1.5:1"},
      {5, L"", L"", L"1.65:1"},
      {6, L"", L"", L"1.8:1"},
      {7, L"", L"", L"2:1"},
      {8, L"", L"", L""},
      {-1, L"", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(nrt::GetFlipType(static_cast<std::int32_t>(c.value)), c.flipType);
    EXPECT_EQ(nrt::GetPixelAspect(static_cast<std::int32_t>(c.value)), c.pixelAspect);
    // GetFlipText takes an unsigned code, so -1 would arrive as 0xFFFFFFFF and test something
    // other than a negative value.
    if (c.value >= 0) {
      EXPECT_EQ(nrt::GetFlipText(static_cast<std::uint32_t>(c.value)), c.flipText);
    }
  }
  // Only the low 8 bits of the orientation code count.
  EXPECT_EQ(nrt::GetFlipText(0x102), L"vertical");
  // Masked to 8 bits, this is 0 and so "normal"; read in full it would be far outside the known
  // codes.
  EXPECT_EQ(nrt::GetFlipText(0xFFFFFF00u), L"normal");
}

TEST(NrtText, DateTexts) {
  // display leaves the zone out, xml appends it; neither shifts the clock time to UTC. A zero
  // offset becomes "Z" whichever direction it has, but zero hours aren't enough for that: 0 hours
  // 45 minutes east gives "+00:45".
  struct Case {
    CTime time;
    const wchar_t* display;
    const wchar_t* xml;
  };
  const std::vector<Case> cases = {
      {Make(2019, 1, 23, 12, 34, 56, true, 9, 0), L"2019-01-23 12:34:56", L"2019-01-23T12:34:56+09:00"},
      {Make(2019, 1, 23, 2, 4, 6, false, 5, 30), L"2019-01-23 02:04:06", L"2019-01-23T02:04:06-05:30"},
      {Make(2019, 12, 3, 0, 0, 0, true, 0, 0), L"2019-12-03 00:00:00", L"2019-12-03T00:00:00Z"},
      {Make(2019, 12, 3, 0, 0, 0, false, 0, 0), L"2019-12-03 00:00:00", L"2019-12-03T00:00:00Z"},
      {Make(2019, 7, 1, 23, 59, 59, true, 0, 45), L"2019-07-01 23:59:59", L"2019-07-01T23:59:59+00:45"},
      {CTime(), L"   0-00-00 00:00:00", L"   0-00-00T00:00:00Z"},  // year padded with blanks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nrt::GetDateTime(c.time), c.display);
    EXPECT_EQ(nrt::GetDateTimeXml(c.time), c.xml);
  }
}

TEST(NrtText, ProfileTexts) {
  // The three texts are derived independently, each with its own fallback: "DPX" matches nothing
  // and gives RGB, 4:2:0 and 10. The matching rules differ as well: "4224" still yields 4:2:2, yet
  // its colour space is RGB, while "422" yields YCbCr.
  struct Case {
    const wchar_t* profile;
    const wchar_t* colorSpace;
    const wchar_t* subSampling;
    const wchar_t* bitDepth;
  };
  const std::vector<Case> cases = {
      {L"", L"RGB", L"4:2:0", L"10"},       {L"H44412", L"YCbCr", L"4:4:4", L"12"}, {L"422", L"YCbCr", L"4:2:2", L"10"},
      {L"M420", L"YCbCr", L"4:2:0", L"10"}, {L"XYZ", L"XYZ", L"4:2:0", L"12"},      {L"444", L"RGB", L"4:4:4", L"10"},
      {L"RGB12", L"RGB", L"4:2:0", L"12"},  {L"4224", L"RGB", L"4:2:2", L"10"},     {L"DPX", L"RGB", L"4:2:0", L"10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.profile));
    EXPECT_EQ(nrt::GetColorSpace(c.profile), c.colorSpace);
    EXPECT_EQ(nrt::GetSubSampling(c.profile), c.subSampling);
    EXPECT_EQ(nrt::GetVideoBitDepth(c.profile), c.bitDepth);
  }
}

TEST(NrtText, VideoCodecTypeOfIdentifier) {
  // kind can override the identifier: QRLST_4096x2160 is "V-QRL ST" for kind 0 but "7100" for kind
  // 15.
  struct Case {
    const wchar_t* identifier;
    std::int32_t kind;
    const wchar_t* expected;
  };
  // Fields are split at "_". For plain AVC the third field decides: 2160 in AVC_3840_2160_422
  // gives VBR300, while AVC_2160 has it in second place and gets VBR100. Digits in the name come
  // first, so AVC100_3840_2160 stays VBR100. MPEG4Vesp shows its second field only if another "_"
  // follows it; otherwise the text ends in a blank, as "RAW " does. Unknown names come back
  // unchanged.
  const std::vector<Case> cases = {
      {L"GVX7100_QRLST", 0, L"7100"},
      {L"QRLST_4096x2160", 0, L"V-QRL ST"},
      {L"QRLLT_4096x2160", 6, L"V-QRL LT"},
      {L"QRLXT", 13, L"V-QRL XT"},
      {L"QRLHQ_4096x2160", 0, L"V-QRL"},
      {L"QRLST_4096x2160", 15, L"7100"},
      {L"", 0, L""},
      {L"ProRes422HQ", 0, L"ProRes422HQ"},  // needs a "_"
      {L"RAW_4096x2160", 5, L"RAW "},
      {L"K90RAWSQ_4096x2160", 5, L"RAW SQ"},
      {L"RAWHQ_4096x2160", 0, L"RAW HQ"},
      {L"RAWHFRLite_4096x2160", 0, L"RAW Lite HFR"},
      {L"RAWNC_x", 0, L"RAW NC"},
      {L"RAWHQ_RAWSQ", 0, L"RAW HQ"},  // only the prefix counts
      {L"MPEG4Vesp_H44412_4096x2160", 0, L"MPEG4 Vesp H44412"},
      {L"MPEG4Vesp_H44412", 0, L"MPEG4 Vesp "},
      {L"MPEG4VespX_H44412_1", 0, L"MPEG4VespX_H44412_1"},
      {L"AVCCBG_1920_1080", 0, L"Helvo Intra CBG"},
      {L"AVCCBG50_1920_1080", 0, L"Helvo Intra CBG50"},
      {L"AVC_3840_2160_422", 0, L"Helvo Intra VBR300"},
      {L"AVC_1920_1080_422", 0, L"Helvo Intra VBR100"},
      {L"AVC_2160", 0, L"Helvo Intra VBR100"},  // no third field
      {L"AVC100_3840_2160", 0, L"Helvo Intra VBR100"},
      {L"AVCVBR300x2_3840", 0, L"Helvo Intra VBR300"},
      {L"ProRes422HQ_1920x1080", 0, L"ProRes 422 HQ"},
      {L"ProRes4444XQ_1920x1080", 0, L"ProRes 4444 XQ"},
      {L"ProRes_Proxy", 0, L"ProRes Proxy"},
      {L"ProResLT_1", 0, L"ProRes LT"},
      {L"DNxHD_1920", 0, L"DNxHD_1920"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.identifier) + " kind " + std::to_string(c.kind));
    EXPECT_EQ(nrt::GetVideoCodecType(c.identifier, c.kind), c.expected);
  }
}

TEST(NrtText, CameraTypeOfIdentifier) {
  // For V-QRL of kind 13 the high byte of process picks the model: 0x0901 has 9 there and gives
  // the "2" names, while 0x0009 has its 9 in the low byte and doesn't.
  struct Case {
    const wchar_t* identifier;
    std::int32_t kind;
    std::uint16_t process;
    const wchar_t* expected;
  };
  // Known MPEG4Vesp, AVC and ProRes identifiers give an empty text, but an unknown one such as
  // DNxHD_1920 is returned as it is. K90RAWSQ_x names its camera itself and needs no kind.
  const std::vector<Case> cases = {
      {L"GVX7100_x", 6, 0, L"GVX-7100"},
      {L"QRLST_x", 6, 0, L"QRT-K70"},
      {L"QRLST_x", 7, 0, L"QRT-K50"},
      {L"QRLST_x", 15, 0, L"GVX-7100"},
      {L"QRLST_x", 13, 0x0801, L"TOLBRA/VeltraneT"},
      {L"QRLST_x", 13, 0x0901, L"TOLBRA 2/VeltraneT 2"},
      {L"QRLST_x", 13, 0x0009, L"TOLBRA/VeltraneT"},
      {L"QRLST_x", 16, 0x0900, L"TOLBRA 2/VeltraneT 2"},
      {L"QRLST_x", 17, 0, L"SELKAN/VeltraneS"},
      {L"QRLST", 0, 0, L"K70"},
      {L"ProRes422", 0, 0, L"ProRes422"},
      {L"RAW_x", 5, 0, L"K90"},
      {L"RAW_x", 6, 0, L"QRT-K70"},
      {L"RAW_x", 7, 0, L"QRT-K50"},
      {L"RAW_x", 8, 0, L"PAVO-RG810"},
      {L"RAW_x", 13, 0x0900, L"TOLBRA/VeltraneT"},  // the process rule is for V-QRL only
      {L"RAW_x", 16, 0, L"TOLBRA 2/VeltraneT 2"},
      {L"RAW_x", 17, 0, L"SELKAN/VeltraneS"},
      {L"K90RAWSQ_x", 0, 0, L"K90"},
      {L"RAWSQ_x", 15, 0, L"K70"},
      {L"MPEG4Vesp_H44412_x", 5, 0, L""},
      {L"AVCCBG_x", 5, 0, L""},
      {L"ProRes422_x", 5, 0, L""},
      {L"DNxHD_1920", 5, 0, L"DNxHD_1920"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.identifier) + " kind " + std::to_string(c.kind));
    EXPECT_EQ(nrt::GetCameraType(c.identifier, c.kind, c.process), c.expected);
  }
}

TEST(NrtText, VideoOthersOfIdentifier) {
  // MPEG4Vesp and AVC take the text after the last "_", so "MPEG4Vesp_" gives nothing. ProRes has
  // no such field and derives it from its prefix: 4444XQ gives H44412, 422HQ gives 422.
  struct Case {
    const wchar_t* identifier;
    const wchar_t* expected;
  };
  const std::vector<Case> cases = {
      {L"ProRes4444", L""},
      {L"MPEG4Vesp_4096x2160_H44412", L"H44412"},
      {L"MPEG4Vesp_", L""},
      {L"AVCCBG_1920_1080_422", L"422"},
      {L"ProRes4444XQ_1920", L"H44412"},
      {L"ProRes422HQ_1920", L"422"},
      {L"ProResHQ_4444", L"422"},  // only the prefix is looked at
      {L"RAWSQ_4096", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.identifier));
    EXPECT_EQ(nrt::GetVideoOthers(c.identifier), c.expected);
  }
}

namespace {

// Works on a copy of the shared key and changes bytes 10 and 11 only, so the ids differ from one
// another just in code.
KLVKey CameraSetId(std::uint8_t code) {
  KLVKey id = cameraProcessSetKey.key;
  id.bytes[10] = 0;
  id.bytes[11] = code;
  return id;
}

std::shared_ptr<UserDefinedAcquisitionMetadata> Set(const KLVKey& id, std::vector<std::uint8_t> level) {
  auto set = UserDefinedAcquisitionMetadata::create();
  set->setUDAMSetIdentifier(id);
  // An empty level means the set lacks the property altogether, which is a different case from a
  // property with a bad length.
  if (!level.empty()) set->setDarkProperty(grvn::darkPropertyKeyForTag(0xE11D), level);
  return set;
}

std::wstring Moire(const std::vector<std::shared_ptr<UserDefinedAcquisitionMetadata>>& sets) {
  // Starts with a text no case expects, so a call that returns 0 without writing its output fails
  // the comparison.
  std::wstring level = L"stale";
  EXPECT_EQ(nrt::GetMoireAlertFromSets(sets, &level), 0);
  return level;
}

}  // namespace

TEST(NrtText, MoireAlertOfCameraSets) {
  // The key of the property, as written in files.
  const KLVKey expectedKey{
      {0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1, 0xE1, 0x1D, 0x9C, 0xAD, 0x11, 0xE0}};
  // Pins the key to literal bytes, because Set derives it with the same function and a change
  // there could otherwise go unnoticed.
  EXPECT_EQ(grvn::darkPropertyKeyForTag(0xE11D), expectedKey);

  EXPECT_EQ(Moire({}), L"");
  EXPECT_EQ(Moire({Set(CameraSetId(0x00), {})}), L"");  // set without the property
  // These codes qualify and those in the next loop don't. Both loops use level 3, so the set id
  // alone makes the difference.
  for (std::uint8_t code : {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x09, 0x0C}) {
    SCOPED_TRACE(static_cast<int>(code));
    EXPECT_EQ(Moire({Set(CameraSetId(code), {3})}), L"Middle");
  }
  for (std::uint8_t code : {0x05, 0x07, 0x08, 0x0A, 0x0D}) {
    SCOPED_TRACE(static_cast<int>(code));
    EXPECT_EQ(Moire({Set(CameraSetId(code), {3})}), L"");
  }
  KLVKey otherVersion = CameraSetId(0x00);
  otherVersion.bytes[7] ^= 0x01;  // all 16 bytes are compared
  EXPECT_EQ(Moire({Set(otherVersion, {1})}), L"");

  // The levels aren't in rising order: 2 is "Out of Range", between Low and Middle. Values without
  // a name appear as decimal digits, and 255 shows that the byte is read as unsigned.
  const std::vector<std::pair<std::uint8_t, const wchar_t*>> levels = {
      {0, L"0"}, {1, L"Low"}, {2, L"Out of Range"}, {3, L"Middle"}, {4, L"High"}, {5, L"5"}, {255, L"255"}};
  for (const auto& [value, text] : levels) {
    EXPECT_EQ(Moire({Set(CameraSetId(0x09), {value})}), text);
  }
  // The first qualifying set decides.
  EXPECT_EQ(Moire({Set(CameraSetId(0x07), {1}), Set(CameraSetId(0x00), {}), Set(CameraSetId(0x06), {4}),
                   Set(CameraSetId(0x0C), {1})}),
            L"High");
  // A level that is not one byte reads as none.
  EXPECT_EQ(Moire({Set(CameraSetId(0x00), {1, 2})}), L"");
  // A null entry is skipped and doesn't end the search: the set after it still supplies the level.
  EXPECT_EQ(Moire({nullptr, Set(CameraSetId(0x00), {2})}), L"Out of Range");

  // A null output pointer is accepted and still returns 0, even when a level is found.
  EXPECT_EQ(nrt::GetMoireAlertFromSets({Set(CameraSetId(0x00), {1})}, nullptr), 0);
}
