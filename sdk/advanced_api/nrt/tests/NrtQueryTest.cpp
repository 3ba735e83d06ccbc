// The metadata queries, answered from blocks filled directly the way the
// readers fill them.
#include "NrtMetaTest.h"
#include "NrtLogText.h"

#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

using corvel::CLIP_INFO;
using corvel::CTimecode;
using nrt_test::LogLines;
namespace rc = corvel::rc;

namespace {

// Builds a warning line as the log holds it. The tests compare whole lines, so the prefix must
// match to the last blank. The empty aspect text is the case that needs it here.
std::string W0(const std::string& text) { return "[0] [WARN_] " + text; }

// Block 0 as a clip-file reader leaves it: valid, with a video format.
CLIP_INFO& ClipFile(CNrtMeta& meta) {
  // The reference points into the block that the model's own queries read, so a test may go on
  // editing it after this helper returns, and must not use it once the model is gone.
  CLIP_INFO& info = CNrtMetaTestAccess::Block(meta, 0);
  info.bValid = true;
  info.videoFormatPresent = true;
  // The size does double duty: GetVideoFormat reports it as width and height, and AspectTexts
  // expects the same two numbers as the aspect when the aspect text gives none.
  info.pixel = 1920;
  info.numOfVerticalLine = 1080;
  // This start is the source of the frame mode in the answers: GetVideoFormat and GetFrameMode are
  // expected to return 29.97 drop frame, and GetIndexPicture returns frame 100 while there is no
  // sidecar.
  info.ltcStart = CTimecode(100, corvel::FRAMEMODE_29_97_DF);
  return info;
}

}  // namespace

// The codec texts made from an identifier with the clip's camera kind, and
// what the codec and format queries make of them.
TEST(NrtQuery, CodecIdentifierAndCameraKind) {
  // The first three fields are inputs, the others expected results. In a row without an identifier
  // the name and profile are inputs as well, so for those rows the check of the codec and format
  // numbers is the real test.
  struct Row {
    const wchar_t* id;  // null: an image sequence, name and profile stored directly
    std::int32_t kind;
    // Matters for the two QRL-LT rows of kind 13: 0x0900 gives the camera text "TOLBRA 2/VeltraneT
    // 2" and 0x0100 gives "TOLBRA/VeltraneT", while codec 14 and family 5 stay the same.
    std::uint16_t process;
    const wchar_t* name;
    const wchar_t* cameraType;
    const wchar_t* profile;
    std::uint32_t codec;
    // Equals the codec number except for the image sequences, where codecs 20, 21 and 22 become
    // formats 23, 24 and 25.
    std::uint32_t format;
    // Follows the digits in the profile: 420 gives 2, 422 gives 3 and 444 gives 4. Rows with no
    // such digits, the RAW and sequence ones among them, expect 0.
    std::uint32_t subsampling;
    std::uint32_t colour;
    std::uint8_t depth;
    // Follows the camera kind and not the identifier. K90RAWHQ_4096_2160 gives family 1 with kind
    // 5 and family 2 with kind 0, although both rows have the camera text K90.
    std::uint32_t family;
  };
  // Identifiers are repeated with different kinds to show that the text alone does not settle the
  // codec. QRL-ST_3840_2160 gives 11 for kind 6, 12 for kind 7 and 15 for kind 15, and the last
  // one also changes the name from "V-QRL ST" to "7100".
  const Row rows[] = {
      {L"K90RAWHQ_4096_2160", 5, 0, L"RAW HQ", L"K90", L"", 5, 5, 0, 0, 0, 1},
      {L"K90RAWHQ_4096_2160", 0, 0, L"RAW HQ", L"K90", L"", 5, 5, 0, 0, 0, 2},
      {L"RAWLite_4096_2160", 0, 0, L"RAW Lite", L"K70", L"", 6, 6, 0, 0, 0, 2},
      {L"RAWSQ_4096_2160", 7, 0, L"RAW SQ", L"QRT-K50", L"", 7, 7, 0, 0, 0, 3},
      {L"RAWNC_4096_2160", 8, 0, L"RAW NC", L"PAVO-RG810", L"", 8, 8, 0, 0, 0, 4},
      {L"RAWHFRHQ_4096_2160", 13, 0, L"RAW HQ HFR", L"TOLBRA/VeltraneT", L"", 13, 13, 0, 0, 0, 5},
      {L"RAWHFRHQ_4096_2160", 16, 0, L"RAW HQ HFR", L"TOLBRA 2/VeltraneT 2", L"", 16, 16, 0, 0, 0, 7},
      {L"RAWHFRHQ_4096_2160", 17, 0, L"RAW HQ HFR", L"SELKAN/VeltraneS", L"", 17, 17, 0, 0, 0, 8},
      {L"QRL-ST_3840_2160", 6, 0, L"V-QRL ST", L"QRT-K70", L"", 11, 11, 0, 0, 0, 2},
      {L"QRL-ST_3840_2160", 7, 0, L"V-QRL ST", L"QRT-K50", L"", 12, 12, 0, 0, 0, 3},
      {L"QRL-LT_3840_2160", 13, 0x0900, L"V-QRL LT", L"TOLBRA 2/VeltraneT 2", L"", 14, 14, 0, 0, 0, 5},
      {L"QRL-LT_3840_2160", 13, 0x0100, L"V-QRL LT", L"TOLBRA/VeltraneT", L"", 14, 14, 0, 0, 0, 5},
      {L"QRL-XT_3840_2160", 16, 0, L"V-QRL XT", L"TOLBRA 2/VeltraneT 2", L"", 16, 16, 0, 0, 0, 7},
      {L"QRL-XT_3840_2160", 17, 0, L"V-QRL XT", L"SELKAN/VeltraneS", L"", 17, 17, 0, 0, 0, 8},
      {L"QRL-XT_3840_2160", 0, 0, L"V-QRL XT", L"K70", L"", 11, 11, 0, 0, 0, 2},
      {L"QRL-ST_3840_2160", 15, 0, L"7100", L"GVX-7100", L"", 15, 15, 0, 0, 0, 6},
      {L"GVX7100_QRL_4096", 15, 0, L"7100", L"GVX-7100", L"", 15, 15, 0, 0, 0, 6},
      {L"MPEG4Vesp_SStP_444RGB12", 0, 0, L"MPEG4 Vesp SStP", L"", L"444RGB12", 9, 9, 4, 2, 12, 2},
      {L"MPEG4Vesp_HQ_422", 0, 0, L"MPEG4 Vesp HQ", L"", L"422", 9, 9, 3, 1, 10, 2},
      {L"MPEG4Vesp_4K_444XYZ", 0, 0, L"MPEG4 Vesp 4K", L"", L"444XYZ", 9, 9, 4, 3, 12, 2},
      {L"AVC100_1920_1080_H422IP@L41", 0, 0, L"Helvo Intra VBR100", L"", L"H422IP@L41", 10, 10, 3, 1, 10, 2},
      {L"AVCCBG_1920_1080_H420", 0, 0, L"Helvo Intra CBG", L"", L"H420", 10, 10, 2, 1, 10, 2},
      {L"AVC_3840_2160_H422", 0, 0, L"Helvo Intra VBR300", L"", L"H422", 10, 10, 3, 1, 10, 2},
      {L"ProRes422HQ_1920_1080", 0, 0, L"ProRes 422 HQ", L"", L"422", 18, 18, 3, 1, 10, 2},
      {L"ProRes4444XQ_4096_2160", 0, 0, L"ProRes 4444 XQ", L"", L"H44412", 18, 18, 4, 2, 12, 2},
      {L"IMX30", 0, 0, L"IMX30", L"IMX30", L"", 0, 0, 0, 0, 0, 2},
      {nullptr, 20, 0, L"DPX", L"", L"HALF", 20, 23, 0, 0, 16, 2},
      {nullptr, 21, 0, L"TIFF", L"", L"FLOAT", 21, 24, 0, 0, 32, 2},
      {nullptr, 22, 0, L"OpenEXR", L"", L"UINT", 22, 25, 0, 0, 16, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.id ? std::string(row.id, row.id + std::wcslen(row.id)) : "sequence")
                                    << " kind " << row.kind);
    CNrtMeta meta;
    // Kind and process code have to be in place before the codec and camera texts are made below,
    // because both calls on the model take them into account. Set later, they would leave the
    // texts of a model without a kind.
    CNrtMetaTestAccess::SetCameraKind(meta, row.kind);
    CNrtMetaTestAccess::SetProcessCode(meta, row.process);
    CLIP_INFO& info = ClipFile(meta);
    if (row.id) {
      info.videoCodecName = meta.GetVideoCodecType(row.id);
      info.cameraType = meta.GetCameraType(row.id);
      // Called without an object: the profile comes from the identifier alone, so neither kind nor
      // process code can change it.
      info.videoCodecProfile = CNrtMeta::GetVideoOthers(row.id);
    } else {
      // The camera type is left as the new block has it, and the sequence rows expect it to be
      // empty.
      info.videoCodecName = row.name;
      info.videoCodecProfile = row.profile;
    }
    EXPECT_EQ(info.videoCodecName, row.name);
    EXPECT_EQ(info.cameraType, row.cameraType);
    EXPECT_EQ(info.videoCodecProfile, row.profile);

    // No row expects 99, so a getter that returns OK without writing its output is caught.
    std::uint32_t codec = 99;
    EXPECT_EQ(meta.GetVideoCodec(&codec), rc::OK);
    EXPECT_EQ(codec, row.codec);

    corvel::VIDEO_FORMAT format;
    format.effectiveArea[0] = 7;  // not the getter's field: left alone
    ASSERT_EQ(meta.GetVideoFormat(&format), rc::OK);
    EXPECT_EQ(format.formatCode, row.format);
    EXPECT_EQ(format.subsampling, row.subsampling);
    EXPECT_EQ(format.colorCode, row.colour);
    EXPECT_EQ(format.bitDepth, row.depth);
    EXPECT_EQ(format.cameraFamily, row.family);
    EXPECT_EQ(format.width, 1920);
    EXPECT_EQ(format.height, 1080);
    EXPECT_EQ(format.frameMode, corvel::FRAMEMODE_29_97_DF);
    EXPECT_EQ(format.effectiveArea[0], 7);
  }
}

TEST(NrtQuery, CodecQueriesNeedAVideoFormat) {
  CNrtMeta meta;
  CLIP_INFO& info = ClipFile(meta);
  // The block itself stays valid. The missing video format alone makes both queries fail, even
  // though the logged text speaks of invalid metadata.
  info.videoFormatPresent = false;
  std::uint32_t codec = 99;
  corvel::VIDEO_FORMAT format;
  // The two queries differ on failure: GetVideoCodec overwrites its output with 0, whereas
  // GetVideoFormat leaves the caller's structure as it was, so 42 must survive.
  format.formatCode = 42;
  std::int32_t r1 = 0;
  std::int32_t r2 = 0;
  const auto logs = LogLines([&] {
    r1 = meta.GetVideoCodec(&codec);
    r2 = meta.GetVideoFormat(&format);
  });
  EXPECT_EQ(r1, rc::FAIL);
  EXPECT_EQ(codec, 0u);
  EXPECT_EQ(r2, rc::FAIL);
  EXPECT_EQ(format.formatCode, 42u);
  EXPECT_EQ(logs, (std::vector<std::string>{E("<CNrtMeta::GetVideoCodec> <MXF Meta is invalid>"),
                                            E("<CNrtMeta::GetVideoFormat> <MXF Meta is invalid>")}));
  // The block still lacks a video format, yet the answer is INVALID_ARG and not FAIL. The null
  // check therefore has to come before the look at the block.
  EXPECT_EQ(meta.GetVideoCodec(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(meta.GetVideoFormat(nullptr), rc::INVALID_ARG);
}

TEST(NrtQuery, TransferKindFromCaptureGamma) {
  struct Case {
    const wchar_t* gamma;  // null: no item
    std::uint32_t kind;
  };
  // No item gives 0, a listed text gives 2 and any other text here gives 1. The match is on the
  // whole text and on case: "Q-Log" gives 2, but "Q-Log3" and "q-log" give 1.
  const Case cases[] = {{nullptr, 0},         {L"Q-Log", 2},        {L"Q-Log3/Q-Gamut3.Cine", 2}, {L"ACESProxy", 2},
                        {L"User defined curve9", 2}, {L"Q-Log3", 1}, {L"rec709", 1},             {L"q-log", 1}};
  for (const Case& c : cases) {
    CNrtMeta meta;
    CLIP_INFO& info = ClipFile(meta);
    info.videoCodecName = L"RAW HQ";
    // The record flag is left unset on purpose of the case: GetVideoFormat uses the gamma item
    // without it, unlike GetMoireAlertLevel, which ignores its item until the flag is set.
    if (c.gamma) info.acquisitionGroups[L"CameraUnitMetadataSet"][L"CaptureGammaEquation"] = c.gamma;
    corvel::VIDEO_FORMAT format;
    ASSERT_EQ(meta.GetVideoFormat(&format), rc::OK);
    EXPECT_EQ(format.transferKind, c.kind);
  }
}

TEST(NrtQuery, AspectTexts) {
  struct Case {
    const wchar_t* text;
    corvel::RESULT result;
    std::uint16_t h;
    std::uint16_t v;
    std::vector<std::string> logs;
    // Differs from the result of GetAspectRatio. A missing text or a wrong number of values still
    // lets GetVideoFormat succeed, while a value that cannot be converted makes it fail too.
    corvel::RESULT formatResult;  // GetVideoFormat on the same block
  };
  const std::string count = E("<CNrtMeta::GetAspectRatio> <The number of value isn't 2>");
  const std::string exception = E("<CNrtMeta::GetAspectRatio> <exception>");
  // Punctuation splits the text. A doubled separator counts once, so "16::9" is 16 and 9, but a
  // leading one adds a value. "1.85:1" splits into 1, 85 and 1, which is three. Blanks do not
  // separate, so "16 : 9" fails in the conversion, as does 70000, which exceeds the 65535 a 16-bit
  // output can hold.
  const Case cases[] = {
      {L"16:9", rc::OK, 16, 9, {}, rc::OK},
      {L"4/3", rc::OK, 4, 3, {}, rc::OK},
      {L"16::9", rc::OK, 16, 9, {}, rc::OK},
      {L"+16:-9", rc::FAIL, 0, 0, {count}, rc::OK},  // signs are punctuation too
      {L"1.85:1", rc::FAIL, 0, 0, {count}, rc::OK},
      {L":16:9", rc::FAIL, 0, 0, {count}, rc::OK},
      {L"", rc::FAIL, 0, 0, {W0("<CNrtMeta::GetAspectRatio> <Aspect Ratio not existed>")}, rc::OK},
      {L"16:x", rc::FAIL, 0, 0, {exception}, rc::FAIL},
      {L"70000:1", rc::FAIL, 0, 0, {exception}, rc::FAIL},
      {L"16 : 9", rc::FAIL, 0, 0, {exception}, rc::FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)));
    CNrtMeta meta;
    CLIP_INFO& info = ClipFile(meta);
    info.aspectRatio = c.text;
    info.videoCodecName = L"RAW HQ";
    // Failing rows expect both outputs to be 0. With "16:x" this shows that the 16, which converts
    // well, is not handed out alone.
    std::uint16_t h = 0;
    std::uint16_t v = 0;
    corvel::RESULT result = 0;
    const auto logs = LogLines([&] { result = meta.GetAspectRatio(&h, &v); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(logs, c.logs);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);

    corvel::VIDEO_FORMAT format;
    EXPECT_EQ(meta.GetVideoFormat(&format), c.formatResult);
    if (c.formatResult == rc::OK) {
      // When the text gives no ratio the picture size stands in for it, unreduced: "1.85:1" leads
      // to 1920 and 1080, not to 16 and 9.
      EXPECT_EQ(format.aspectHorizontal, c.result == rc::OK ? c.h : 1920);
      EXPECT_EQ(format.aspectVertical, c.result == rc::OK ? c.v : 1080);
    }
  }
  CNrtMeta meta;
  std::uint16_t h = 0;
  // Nothing has been read into this model, so the null pointer must be found before the state of
  // the block is checked. With two usable pointers the same model answers FAIL.
  EXPECT_EQ(meta.GetAspectRatio(&h, nullptr), rc::INVALID_ARG);
  const auto logs = LogLines([&] { EXPECT_EQ(meta.GetAspectRatio(&h, &h), rc::FAIL); });
  EXPECT_EQ(logs, std::vector<std::string>{E("<CNrtMeta::GetAspectRatio> <MXF Meta is invalid>")});
}

// Sources may announce more channels than they store; the getters must
// never read past what was stored.
TEST(NrtQuery, AudioGettersWithFewerChannelsStoredThanAnnounced) {
  // The announced number goes into numOfChannel and the stored number is the length of
  // audioChannels. The expected track count is the smaller of the two: 4 announced and 2 stored
  // give 2, and 1 announced with 3 stored gives 1.
  struct Case {
    const char* name;
    bool present;
    std::uint16_t announced;
    std::size_t stored;
    // GetAudioFormat fails without a stored channel even if an audio format is present, and does
    // so without a log line. GetAudioTracks succeeds in the same case with an empty list.
    corvel::RESULT formatResult;
    std::size_t tracks;
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"announced and stored alike", true, 2, 2, rc::OK, 2, {}},
      {"fewer stored", true, 4, 2, rc::OK, 2, {}},
      {"none stored", true, 2, 0, rc::FAIL, 0, {}},
      {"more stored", true, 1, 3, rc::OK, 1, {}},
      {"no channel", true, 0, 0, rc::FAIL, 0, {}},
      {"no audio format",
       false,
       2,
       2,
       rc::FAIL,
       0,
       {E("<CNrtMeta::GetNumOfAudioChannel> <MXF Meta is invalid>"),
        E("<CNrtMeta::GetAudioFormat> <MXF Meta is invalid>"), E("<CNrtMeta::GetAudioTracks> <MXF Meta is invalid>")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNrtMeta meta;
    CLIP_INFO& info = ClipFile(meta);
    info.audioFormatPresent = c.present;
    info.numOfChannel = c.announced;
    for (std::size_t i = 0; i < c.stored; ++i) {
      corvel::AUDIO_CHANNEL_INFO channel;
      // The second channel differs in codec, which must come out as codecKind 2 where the others
      // give 1. A getter that used the first channel for every track would be caught.
      channel.audioCodec = i == 1 ? L"Non LPCM" : L"LPCM";
      channel.bitDepth = 24;
      channel.samplingRate = 48000;
      // Byte 0 differs by channel and byte 23 is marked as well, so the later checks show both
      // that the status goes to the right track and that it is copied that far.
      channel.channelStatus[0] = static_cast<std::uint8_t>(0x10 + i);
      channel.channelStatus[23] = 0xEE;
      info.audioChannels.push_back(channel);
    }

    std::int32_t count = -1;
    corvel::AUDIO_FORMAT format;
    // The vector starts with five entries so that the getter has to resize it. Even the failing
    // case without an audio format expects an empty vector afterwards.
    std::vector<corvel::AUDIO_TRACK_INFO> tracks(5);
    corvel::RESULT countResult = 0;
    corvel::RESULT formatResult = 0;
    corvel::RESULT tracksResult = 0;
    const auto logs = LogLines([&] {
      countResult = meta.GetNumOfAudioChannel(&count);
      formatResult = meta.GetAudioFormat(&format);
      tracksResult = meta.GetAudioTracks(&tracks);
    });
    EXPECT_EQ(logs, c.logs);
    EXPECT_EQ(countResult, c.present ? rc::OK : rc::FAIL);
    if (c.present) {
      EXPECT_EQ(count, c.announced);
    }
    EXPECT_EQ(formatResult, c.formatResult);
    if (c.formatResult == rc::OK) {
      EXPECT_EQ(format.formatTag, 1u);
      EXPECT_EQ(format.sampleBits, 24);
      EXPECT_EQ(format.channelsPerPlane, 1);
      EXPECT_EQ(format.channelCount, c.announced);
      EXPECT_EQ(format.samplingRate, 48000u);
      // The rate is worked out from the announced channels, not the stored ones. With 4 announced
      // and 2 stored it is 3 bytes times 4 times 48000, or 576000.
      EXPECT_EQ(format.bytesPerSecond, 3u * c.announced * 48000u);
      EXPECT_EQ(format.bytesPerSample, 3);
      EXPECT_EQ(format.bitsPerSample, 24);
    }
    EXPECT_EQ(tracksResult, c.present ? rc::OK : rc::FAIL);
    ASSERT_EQ(tracks.size(), c.tracks);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      EXPECT_EQ(tracks[i].trackIndex, i);
      EXPECT_EQ(tracks[i].codecKind, i == 1 ? 2u : 1u);
      EXPECT_EQ(tracks[i].bitsPerSample, 24);
      EXPECT_EQ(tracks[i].trackKind, 3u);
      EXPECT_EQ(tracks[i].channelStatus[0], 0x10 + i);
      EXPECT_EQ(tracks[i].channelStatus[23], 0xEE);
    }
  }
}

TEST(NrtQuery, NumericCameraItems) {
  struct Case {
    const wchar_t* value;  // null: no item
    bool recordPresent;
    corvel::RESULT result;
    std::int32_t out;
  };
  // The whole text must be a number with an optional sign, so "56K" and the empty text fail. On
  // failure the output keeps its 77, and a good value without the record flag fails the same way.
  const Case cases[] = {
      {L"5600", true, rc::OK, 5600},  {L"-10", true, rc::OK, -10},     {L"+3", true, rc::OK, 3},
      {nullptr, true, rc::FAIL, 77},  {L"5600", false, rc::FAIL, 77}, {L"56K", true, rc::FAIL, 77},
      {L"", true, rc::FAIL, 77},
  };
  using Getter = corvel::RESULT (CNrtMeta::*)(std::int32_t*);
  struct Item {
    const wchar_t* name;
    Getter getter;
    const char* trace;
  };
  const Item items[] = {
      {L"WhiteBalance", &CNrtMeta::GetWhiteBalance, "<CNrtMeta::GetWhiteBalance> <can't get WhiteBalance>"},
      {L"TintCorrection", &CNrtMeta::GetTint, "<CNrtMeta::GetTint> <can't get Tint>"},
      {L"ExposureIndexOfPhotoMeter", &CNrtMeta::GetEI, "<CNrtMeta::GetEI> <can't get EI>"},
      {L"ISOSensitivity", &CNrtMeta::GetISO, "<CNrtMeta::GetISO> <can't get ISO>"},
  };
  for (const Item& item : items) {
    for (const Case& c : cases) {
      CNrtMeta meta;
      CLIP_INFO& info = ClipFile(meta);
      info.acquisitionRecordPresent = c.recordPresent;
      // The subscript creates the group even when no item follows. The row without a value
      // therefore tests a missing item in an existing group.
      info.acquisitionGroups[L"CameraUnitMetadataSet"];
      if (c.value) info.acquisitionGroups[L"CameraUnitMetadataSet"][item.name] = c.value;
      std::int32_t out = 77;
      corvel::RESULT result = 0;
      // The brackets around the member-pointer expression are needed, since a call binds tighter
      // than the pointer-to-member operator.
      const auto logs = LogLines([&] { result = (meta.*item.getter)(&out); });
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(out, c.out);
      EXPECT_EQ(logs, c.result == rc::OK ? std::vector<std::string>{} : std::vector<std::string>{I2(item.trace)});
    }
    CNrtMeta meta;
    EXPECT_EQ((meta.*item.getter)(nullptr), rc::INVALID_ARG);
  }
}

TEST(NrtQuery, AutoWhiteBalanceMode) {
  struct Case {
    const wchar_t* value;
    std::int32_t mode;
    bool logged;
  };
  // Unknown, absent and "Undefined" values all give 255 with the result OK. What sets "Auto" apart
  // is the error line, since that text is not among the accepted ones.
  const Case cases[] = {{nullptr, 255, false},
                        {L"PresetWhiteBalanceSetup", 0, false},
                        {L"AutomaticWhiteBalanceSetup", 1, false},
                        {L"HoldWhiteBalanceSetup", 2, false},
                        {L"OnePushWhiteBalanceSetup", 3, false},
                        {L"Undefined", 255, false},
                        {L"Auto", 255, true}};
  for (const Case& c : cases) {
    CNrtMeta meta;
    CLIP_INFO& info = ClipFile(meta);
    if (c.value) info.acquisitionGroups[L"CameraUnitMetadataSet"][L"AutoWhiteBalanceMode"] = c.value;
    std::int32_t mode = 0;
    corvel::RESULT result = -1;
    const auto logs = LogLines([&] { result = meta.GetAutoWhiteBalanceMode(&mode); });
    EXPECT_EQ(result, rc::OK);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(logs.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(logs[0], E("<CNrtMeta::GetAutoWhiteBalanceMode> <value is not defined>"));
    }
  }
  CNrtMeta meta;
  std::int32_t mode = 0;
  // Without a valid clip file the query fails but still writes 255 over the 0 in the output, so a
  // caller sees the "undefined" mode either way.
  EXPECT_EQ(meta.GetAutoWhiteBalanceMode(&mode), rc::FAIL);
  EXPECT_EQ(mode, 255);
}

TEST(NrtQuery, SidecarAnswersAndDefaults) {
  CNrtMeta meta;
  corvel::PIXEL_ASPECT aspect = corvel::PIXEL_ASPECT_UNKNOWN;
  corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_UNKNOWN;
  // With neither block filled the two queries still succeed and give definite defaults, 1:1 and no
  // flip, in place of the UNKNOWN values the variables start with.
  EXPECT_EQ(meta.GetPixelAspect(&aspect), rc::OK);
  EXPECT_EQ(aspect, corvel::PIXEL_ASPECT_1_1);
  EXPECT_EQ(meta.GetFlipType(&flip), rc::OK);
  EXPECT_EQ(flip, corvel::FLIP_TYPE_NONE);

  // Nothing read: the value getters leave their outputs alone.
  CTimecode tc(5, corvel::FRAMEMODE_25);
  meta.GetStartTimecodeValue(tc);
  meta.GetEndTimecode(tc);
  meta.GetDurationValue(tc);
  EXPECT_EQ(tc, CTimecode(5, corvel::FRAMEMODE_25));
  std::wstring umid = L"keep";
  meta.GetTargetMaterial(umid);
  EXPECT_EQ(umid, L"keep");
  CTimecode index(9, corvel::FRAMEMODE_25);
  EXPECT_EQ(meta.GetIndexPicture(&index), rc::FAIL);
  EXPECT_EQ(index, CTimecode(9, corvel::FRAMEMODE_25));

  // Clip file only: the index picture is its start.
  ClipFile(meta);
  EXPECT_EQ(meta.GetIndexPicture(&index), rc::OK);
  EXPECT_EQ(index, CTimecode(100, corvel::FRAMEMODE_29_97_DF));

  // Block 0 stays valid from here on, so the answers below also show that the sidecar comes first:
  // the index picture turns from the clip's frame 100 into the key frame 15. The frame numbers all
  // differ, which exposes a getter that reads the wrong field.
  CLIP_INFO& sidecar = CNrtMetaTestAccess::Block(meta, 1);
  sidecar.bValid = true;
  sidecar.pixelAspect = corvel::PIXEL_ASPECT_2_1;
  sidecar.flip = corvel::FLIP_TYPE_ROTATIONAL;
  sidecar.ltcStart = CTimecode(10, corvel::FRAMEMODE_25);
  sidecar.ltcEnd = CTimecode(20, corvel::FRAMEMODE_25);
  sidecar.duration = CTimecode(11, corvel::FRAMEMODE_25);
  sidecar.targetMaterialUmidRef = L"UMID";
  sidecar.keyFramePresent = true;
  sidecar.keyFrame = CTimecode(15, corvel::FRAMEMODE_25);
  EXPECT_EQ(meta.GetPixelAspect(&aspect), rc::OK);
  EXPECT_EQ(aspect, corvel::PIXEL_ASPECT_2_1);
  EXPECT_EQ(meta.GetFlipType(&flip), rc::OK);
  EXPECT_EQ(flip, corvel::FLIP_TYPE_ROTATIONAL);
  meta.GetStartTimecodeValue(tc);
  EXPECT_EQ(tc, CTimecode(10, corvel::FRAMEMODE_25));
  meta.GetEndTimecode(tc);
  EXPECT_EQ(tc, CTimecode(20, corvel::FRAMEMODE_25));
  meta.GetDurationValue(tc);
  EXPECT_EQ(tc, CTimecode(11, corvel::FRAMEMODE_25));
  meta.GetTargetMaterial(umid);
  EXPECT_EQ(umid, L"UMID");
  EXPECT_EQ(meta.GetIndexPicture(&index), rc::OK);
  EXPECT_EQ(index, CTimecode(15, corvel::FRAMEMODE_25));

  // A sidecar time code that was never set is not copied out.
  sidecar.ltcEnd = CTimecode();
  meta.GetEndTimecode(tc);
  // The 11 is the duration fetched into the same variable earlier, so it shows that the call wrote
  // nothing.
  EXPECT_EQ(tc, CTimecode(11, corvel::FRAMEMODE_25));
}

TEST(NrtQuery, ClipFileTimecodesAndTexts) {
  CNrtMeta meta;
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  CTimecode tc;
  std::wstring text;
  const auto logs = LogLines([&] {
    EXPECT_EQ(meta.GetFrameMode(&mode), rc::FAIL);
    EXPECT_EQ(meta.GetStartTimecode(&tc), rc::FAIL);
    EXPECT_EQ(meta.GetDurationTimecode(&tc), rc::FAIL);
    EXPECT_EQ(meta.GetSourcePackageName(&text), rc::FAIL);
    EXPECT_EQ(meta.GetDisplayName(&text), rc::FAIL);
  });
  EXPECT_EQ(logs, (std::vector<std::string>{E("<CNrtMeta::GetFrameMode> <MXF Meta is invalid>"),
                                            E("<CNrtMeta::GetStartTimecode> <MXF Meta is invalid>"),
                                            E("<CNrtMeta::GetDurationTimecode> <MXF Meta is invalid>"),
                                            E("<CNrtMeta::GetSourcePackageName> <MXF Meta is invalid>"),
                                            E("<CNrtMeta::GetDisplayName> <MXF Meta is invalid>")}));

  CLIP_INFO& info = ClipFile(meta);
  info.sourcePackageName = L"Source";
  info.displayName = L"C0001.MXF";
  EXPECT_EQ(meta.GetFrameMode(&mode), rc::OK);
  EXPECT_EQ(mode, corvel::FRAMEMODE_29_97_DF);
  EXPECT_EQ(meta.GetStartTimecode(&tc), rc::OK);
  EXPECT_EQ(tc, CTimecode(100, corvel::FRAMEMODE_29_97_DF));
  EXPECT_EQ(meta.GetDurationTimecode(&tc), rc::FAIL);  // no duration: not valid
  EXPECT_EQ(meta.GetSourcePackageName(&text), rc::OK);
  EXPECT_EQ(text, L"Source");
  EXPECT_EQ(meta.GetDisplayName(&text), rc::OK);
  EXPECT_EQ(text, L"C0001.MXF");

  // A cleared start takes the frame mode away with it. The query must then fail and also overwrite
  // the 29.97 drop-frame mode left in the variable by the earlier call.
  info.ltcStart = CTimecode();
  EXPECT_EQ(meta.GetFrameMode(&mode), rc::FAIL);
  EXPECT_EQ(mode, corvel::FRAMEMODE_NONE);
  // The block is valid but has no audio format, so the audio getters show that the null check
  // precedes the check for audio. The braced list also requires one common return type from all
  // the getters in it.
  for (auto r : {meta.GetFrameMode(nullptr), meta.GetStartTimecode(nullptr), meta.GetDurationTimecode(nullptr),
                 meta.GetSourcePackageName(nullptr), meta.GetDisplayName(nullptr), meta.GetIndexPicture(nullptr),
                 meta.GetPixelAspect(nullptr), meta.GetFlipType(nullptr), meta.GetNumOfAudioChannel(nullptr),
                 meta.GetAudioFormat(nullptr), meta.GetAudioTracks(nullptr), meta.GetMoireAlertLevel(nullptr)}) {
    EXPECT_EQ(r, rc::INVALID_ARG);
  }
}

TEST(NrtQuery, EditRateOfFormatFps) {
  struct Case {
    const wchar_t* fps;
    bool ok;
    std::int32_t num;
    std::int32_t den;
  };
  // Interlaced rates count frames, not fields: "50i" is 25000/1000 and "59.94i" is 30000/1001. An
  // unknown text, including "25P" with a capital letter, returns false and yet sets the rate to
  // 24000/1001.
  const Case cases[] = {
      {L"23.98p", true, 24000, 1001}, {L"24p", true, 24000, 1000},    {L"25p", true, 25000, 1000},
      {L"29.97p", true, 30000, 1001}, {L"30p", true, 30000, 1000},    {L"50i", true, 25000, 1000},
      {L"50p", true, 50000, 1000},    {L"59.94i", true, 30000, 1001}, {L"59.94p", true, 60000, 1001},
      {L"60p", true, 60000, 1000},    {L"47.95p", true, 48000, 1001}, {L"25P", false, 24000, 1001},
      {L"", false, 24000, 1001},
  };
  for (const Case& c : cases) {
    CNrtMeta meta;
    ClipFile(meta).formatFps = c.fps;
    MXFRational rate{1, 1};
    std::vector<std::string> logs;
    // Starting from the opposite of the expected answer makes sure that the value checked below
    // was assigned by the call.
    bool ok = !c.ok;
    logs = LogLines([&] { ok = meta.GetMXFRational(rate); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(rate.numerator, c.num);
    EXPECT_EQ(rate.denominator, c.den);
    EXPECT_EQ(logs.size(), c.ok ? 0u : 1u);
    if (!c.ok) {
      EXPECT_EQ(logs[0], E("<CNrtMeta::GetMXFRational> <unknown video format>"));
    }
  }
  CNrtMeta meta;
  MXFRational rate{1, 1};
  // A model with nothing read behaves like one with an unknown rate: false, with the same fallback
  // in the output.
  EXPECT_FALSE(meta.GetMXFRational(rate));
  EXPECT_EQ(rate, (MXFRational{24000, 1001}));
}

TEST(NrtQuery, MoireAlertLevelAndNameList) {
  CNrtMeta meta;
  std::wstring level = L"old";
  // An absent level is no failure. The call returns OK and empties the text, so the "old" value
  // must not survive.
  EXPECT_EQ(meta.GetMoireAlertLevel(&level), rc::OK);
  EXPECT_TRUE(level.empty());
  CLIP_INFO& info = ClipFile(meta);
  info.acquisitionGroups[L"TavrinK90CameraMetadataSet"][L"LEDWallMoireAlertLevel"] = L"High";
  EXPECT_EQ(meta.GetMoireAlertLevel(&level), rc::OK);
  EXPECT_TRUE(level.empty());  // the record flag is not set
  info.acquisitionRecordPresent = true;
  EXPECT_EQ(meta.GetMoireAlertLevel(&level), rc::OK);
  EXPECT_EQ(level, L"High");

  std::vector<std::wstring> names = {L"stale"};
  EXPECT_EQ(meta.GetMetaNameList(&names), rc::OK);
  ASSERT_EQ(names.size(), 94u);
  EXPECT_EQ(names.front(), L"Creation Date");
  // The position is fixed as well as the total of 94. A name added or removed before index 64
  // would shift this entry even if the first and last names stayed right.
  EXPECT_EQ(names[64], L"LED Wall Moire Alert Level");
  EXPECT_EQ(names.back(), L"Lens Attributes");
  EXPECT_EQ(meta.GetMetaNameList(nullptr), rc::INVALID_ARG);
}
