// The read side of the NRT model: the getters a clip answers its metadata
// questions with, from block 0 (the media file) and block 1 (the sidecar).
#include "NrtMeta.h"

#include <fendrel/Log.h>
#include "nrt/NrtReader.h"
#include "nrt/NrtText.h"
#include "mxf/MxfMeta.h"

#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

using corvel::CLIP_INFO;
using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

using Lock = boost::lock_guard<boost::mutex>;

constexpr std::wstring_view kCameraUnitSet = L"CameraUnitMetadataSet";

// Matches the part anywhere in the text and is case-sensitive, so "raw" does not count as "RAW".
bool Contains(const std::wstring& text, std::wstring_view part) { return text.find(part) != std::wstring::npos; }

// The value text of an acquisition item, or null; never creates entries.
const std::wstring* FindItem(const CLIP_INFO& info, std::wstring_view group, std::wstring_view item) {
  // The result points into the map of the given block. It stays usable only while the caller holds
  // the lock and the block is unchanged, so getters copy or parse the text before returning.
  auto g = info.acquisitionGroups.find(std::wstring(group));
  if (g == info.acquisitionGroups.end()) return nullptr;
  auto i = g->second.find(std::wstring(item));
  if (i == g->second.end()) return nullptr;
  return &i->second;
}

// The two numbers of an aspect-ratio text ("16:9"), split at punctuation.
// Nothing when the text does not split into exactly two tokens; throws when
// a token is not a number.
std::optional<std::array<std::uint16_t, 2>> SplitAspect(const std::wstring& text) {
  const auto tokens = nrt_detail::SplitCompress(text, nrt_detail::IsCPunct);
  // "16:9" gives the tokens 16 and 9 and is accepted; "16:9:1" gives three and yields nothing.
  // Callers must be ready for both outcomes, the empty result and the exception from a token that
  // is not a number.
  if (tokens.size() != 2) return std::nullopt;
  return std::array<std::uint16_t, 2>{nrt_detail::ParseUnsigned16Decimal(tokens[0]),
                                      nrt_detail::ParseUnsigned16Decimal(tokens[1])};
}

// Codec type from the V-QRL / RAW rules shared by GetVideoCodec and
// GetVideoFormat; nothing when neither applies.
std::optional<std::uint32_t> CameraCodec(const CLIP_INFO& info, std::int32_t kind) {
  const std::wstring& name = info.videoCodecName;
  // V-QRL is tested before RAW, so a name containing both is decided here. A camera kind not
  // listed, including CAMERA_NONE, gets 11.
  if (Contains(name, L"V-QRL")) {
    switch (kind) {
      case CNrtMeta::CAMERA_QRT_K50: return 12u;
      case CNrtMeta::CAMERA_TOLBRA: return 14u;
      case CNrtMeta::CAMERA_TOLBRA2: return 16u;
      case CNrtMeta::CAMERA_SELKAN: return 17u;
      default: return 11u;
    }
  }
  if (Contains(name, L"RAW")) {
    // The numeric value of the camera kind is itself the codec code here, so renumbering those
    // constants would change what GetVideoCodec and GetVideoFormat report. The camera type text is
    // consulted only when no kind is known.
    if (kind != CNrtMeta::CAMERA_NONE) return static_cast<std::uint32_t>(kind);
    return info.cameraType.starts_with(L"K90") ? 5u : 6u;
  }
  return std::nullopt;
}

// These kinds describe image sequences. GetVideoCodec returns the kind's own number for them, as
// CameraCodec does for RAW.
bool IsSequenceKind(std::int32_t kind) {
  return kind == CNrtMeta::SOURCE_DPX || kind == CNrtMeta::SOURCE_TIFF || kind == CNrtMeta::SOURCE_OPENEXR;
}

}  // namespace

RESULT CNrtMeta::GetNrtData(std::int32_t which, CLIP_INFO* pInfo) {
  if (pInfo == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // The range check must come before the index is used. A wrong index and a block that is not
  // filled give the same FAIL, while INVALID_ARG is kept for the null pointer. The block is then
  // assigned as a whole under the lock, so the caller does not see a half-updated one.
  if (which != 0 && which != 1) return rc::FAIL;
  if (!m_clipInfo[which].bValid) return rc::FAIL;
  *pInfo = m_clipInfo[which];
  return rc::OK;
}

RESULT CNrtMeta::GetMetaNameList(std::vector<std::wstring>* pList) {
  if (pList == nullptr) return rc::INVALID_ARG;
  // The list is the same for each clip and does not depend on what the blocks hold: a name in it
  // does not mean that this clip has a value for it. It is built once, on the first call, and the
  // language makes that initialisation thread-safe.
  static const std::vector<std::wstring> names = {
      L"Creation Date", L"UMID", L"Start", L"End", L"Duration", L"Drop Frame", L"Camera", L"Video Codec",
      L"Resolution", L"Video Signal", L"Sub Sampling", L"Video Bit Depth", L"Aspect Ratio", L"Format FPS",
      L"Capture FPS", L"Embedded 3DLUT", L"Number of Audio Channels", L"Audio Codec", L"Audio Bit Depth",
      L"Audio Sampling Rate", L"Auto Exposure Mode", L"Exposure Index", L"Auto Focus Sensing Area Setting",
      L"ND Filter Wheel", L"Image Sensor Dimension Effective Width", L"Image Sensor Dimension Effective Height",
      L"Image Sensor Readout Mode", L"Shutter Speed Angle", L"Shutter Speed Time", L"Camera Master Gain Adjustment",
      L"ISO Sensitivity", L"Electrical Extender Magnification", L"Auto White Balance Mode", L"White Balance",
      L"Tint Correction", L"Camera Master Black Level", L"Camera Knee Point", L"Camera Knee Slope",
      L"Capture Gamma Equation", L"Color Primaries", L"Gamma for CDL", L"Camera Attributes",
      L"Effective Marker Aspect Ratio", L"User Frame Line1", L"User Frame Line2", L"Active Area Aspect Ratio",
      L"Pixel Aspect Ratio", L"Rotary Shutter Mode", L"Image Orientation", L"Raw Black Code", L"Raw Gray Code",
      L"Raw White Code", L"Gamma For Look", L"Color For Look", L"Pre-CDL Transform", L"Post-CDL Transform",
      L"Look Process Baked", L"Monitoring Base Curve", L"Monitoring Characteristics", L"Monitoring Color Primaries",
      L"Monitoring Coding Equations", L"Monitoring Descriptions", L"LED Wall Color Temperature",
      L"Light Blend Ratio with LED Wall", L"LED Wall Moire Alert Level", L"Camera Tilt Angle", L"Camera Roll Angle",
      L"Focus Distance", L"Aperture Value", L"Aperture Ring T Stop Position", L"Current Focal Length",
      L"Hyperfocal Distance", L"Near Focus Distance", L"Far Focus Distance", L"Horizontal Field of View",
      L"Entrance Pupil Position", L"Normalised Zoom Value", L"Cooke Protocol User Metadata", L"Lens Serial Number",
      L"ZEISS eXtended Data", L"Cooke Distortion Mapping", L"Cooke Inertial Data", L"Iris F-Number",
      L"Iris T-Number", L"Iris Ring Position", L"Focus Position From Image Plane", L"Focus Ring Position",
      L"Macro Setting", L"Lens Zoom 35mm Still Camera Equivalent", L"Lens Zoom Actual Focal Length",
      L"Zoom Ring Position", L"Anamorphic Lens Squeeze Ratio", L"Optical Extender Magnification",
      L"Lens Attributes"};
  Lock lock(m_mutex);
  *pList = names;
  return rc::OK;
}

namespace {

// The four numeric camera-unit items.
RESULT GetNumericItem(const CLIP_INFO& info, std::wstring_view item, std::int32_t* pValue, const char* trace) {
  // Expects the caller to hold m_mutex, because it reads the block by reference. *pValue changes
  // only when the text parses; on FAIL the caller's old value is still there.
  if (info.bValid && info.acquisitionRecordPresent) {
    if (const std::wstring* text = FindItem(info, kCameraUnitSet, item)) {
      try {
        *pValue = nrt_detail::ParseSignedDecimal(*text);
        return rc::OK;
      } catch (...) {
        // Not a decimal integer: reported like a missing item.
      }
    }
  }
  // An invalid block, an absent record or item, and a text that is not a number all end here, so
  // the caller cannot tell them apart by the result.
  CRV_LOG2(3, "%s", trace);
  return rc::FAIL;
}

}  // namespace

// The lock is taken here and held across the helper, which does no locking of its own. GetTint,
// GetEI and GetISO work the same way and differ only in the item they name.
RESULT CNrtMeta::GetWhiteBalance(std::int32_t* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  return GetNumericItem(m_clipInfo[0], L"WhiteBalance", pValue,
                        "<CNrtMeta::GetWhiteBalance> <can't get WhiteBalance>");
}

RESULT CNrtMeta::GetTint(std::int32_t* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // The item is stored as TintCorrection, not under the name the getter uses.
  return GetNumericItem(m_clipInfo[0], L"TintCorrection", pValue, "<CNrtMeta::GetTint> <can't get Tint>");
}

RESULT CNrtMeta::GetEI(std::int32_t* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // The value comes from the photo meter item; GetISO reads a separate one, so the two can differ
  // for the same clip.
  return GetNumericItem(m_clipInfo[0], L"ExposureIndexOfPhotoMeter", pValue, "<CNrtMeta::GetEI> <can't get EI>");
}

RESULT CNrtMeta::GetISO(std::int32_t* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  return GetNumericItem(m_clipInfo[0], L"ISOSensitivity", pValue, "<CNrtMeta::GetISO> <can't get ISO>");
}

RESULT CNrtMeta::GetPixelAspect(corvel::PIXEL_ASPECT* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // Pixel aspect is taken from the sidecar block only. Without a valid sidecar, or with an unknown
  // value in it, the answer is 1:1 and still OK, so a caller cannot tell a default from a stored
  // 1:1.
  const CLIP_INFO& info = m_clipInfo[1];
  *pValue = (info.bValid && info.pixelAspect != corvel::PIXEL_ASPECT_UNKNOWN) ? info.pixelAspect
                                                                             : corvel::PIXEL_ASPECT_1_1;
  return rc::OK;
}

RESULT CNrtMeta::GetFlipType(corvel::FLIP_TYPE* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // Follows the same rule as the pixel aspect: a missing sidecar or an unknown flip is reported as
  // FLIP_TYPE_NONE with OK.
  const CLIP_INFO& info = m_clipInfo[1];
  *pValue = (info.bValid && info.flip != corvel::FLIP_TYPE_UNKNOWN) ? info.flip : corvel::FLIP_TYPE_NONE;
  return rc::OK;
}

RESULT CNrtMeta::GetFrameMode(corvel::FRAMEMODE* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // The frame mode is not stored separately but derived from block 0's start time code. If that
  // has none, *pValue is set to FRAMEMODE_NONE and the result is FAIL, so the output is written on
  // that path as well.
  if (!m_clipInfo[0].bValid) {
    CRV_LOG(1, "<CNrtMeta::GetFrameMode> <MXF Meta is invalid>");
    return rc::FAIL;
  }
  *pValue = m_clipInfo[0].ltcStart.GetFrameMode();
  return *pValue != corvel::FRAMEMODE_NONE ? rc::OK : rc::FAIL;
}

RESULT CNrtMeta::GetAspectRatio(std::uint16_t* pHorizontal, std::uint16_t* pVertical) {
  if (pHorizontal == nullptr || pVertical == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  try {
    const CLIP_INFO& info = m_clipInfo[0];
    if (!info.bValid || !info.videoFormatPresent) {
      CRV_LOG(1, "<CNrtMeta::GetAspectRatio> <MXF Meta is invalid>");
      return rc::FAIL;
    }
    if (info.aspectRatio.empty()) {
      CRV_LOG(2, "<CNrtMeta::GetAspectRatio> <Aspect Ratio not existed>");
      return rc::FAIL;
    }
    // The pair is parsed completely before either output is written, so both outputs keep their
    // old values on each failure. A token that is not a number throws and ends in the catch block.
    const auto aspect = SplitAspect(info.aspectRatio);
    if (!aspect) {
      CRV_LOG(1, "<CNrtMeta::GetAspectRatio> <The number of value isn't 2>");
      return rc::FAIL;
    }
    *pHorizontal = (*aspect)[0];
    *pVertical = (*aspect)[1];
    return rc::OK;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetAspectRatio> <exception>");
    return rc::FAIL;
  }
}

RESULT CNrtMeta::GetStartTimecode(corvel::CTimecode* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // Reads the media file's start. An invalid time code is still copied to *pValue before FAIL is
  // returned, so check the result before using it. GetStartTimecodeValue answers from the sidecar
  // instead.
  if (!m_clipInfo[0].bValid) {
    CRV_LOG(1, "<CNrtMeta::GetStartTimecode> <MXF Meta is invalid>");
    return rc::FAIL;
  }
  *pValue = m_clipInfo[0].ltcStart;
  return pValue->IsValid() ? rc::OK : rc::FAIL;
}

RESULT CNrtMeta::GetDurationTimecode(corvel::CTimecode* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // Behaves like GetStartTimecode: an invalid duration is copied out and reported as FAIL.
  if (!m_clipInfo[0].bValid) {
    CRV_LOG(1, "<CNrtMeta::GetDurationTimecode> <MXF Meta is invalid>");
    return rc::FAIL;
  }
  *pValue = m_clipInfo[0].duration;
  return pValue->IsValid() ? rc::OK : rc::FAIL;
}

RESULT CNrtMeta::GetVideoFormat(corvel::VIDEO_FORMAT* pFormat) {
  if (pFormat == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  try {
    const CLIP_INFO& info = m_clipInfo[0];
    if (!info.bValid || !info.videoFormatPresent) {
      CRV_LOG(1, "<CNrtMeta::GetVideoFormat> <MXF Meta is invalid>");
      return rc::FAIL;
    }
    corvel::VIDEO_FORMAT& f = *pFormat;
    // The fields are cleared first because the codec branches below set only those they know, and
    // a caller's reused structure must not carry over values from another clip.
    f.formatCode = 0;
    f.subsampling = 0;
    f.colorCode = 0;
    f.bitDepth = 0;
    f.transferKind = 0;
    f.cameraFamily = 0;
    f.width = static_cast<std::uint16_t>(info.pixel);
    f.height = static_cast<std::uint16_t>(info.numOfVerticalLine);
    // The pixel dimensions serve as the aspect ratio until a usable text replaces them. A 1920 by
    // 1080 picture without one reports 1920 and 1080, not a reduced 16 and 9.
    f.aspectHorizontal = f.width;
    f.aspectVertical = f.height;
    f.frameMode = info.ltcStart.GetFrameMode();

    if (!info.aspectRatio.empty()) {
      // A text that does not split into two tokens keeps the pixel dimensions, while a token that
      // is not a number throws and fails the call after some fields have been filled. The output
      // is therefore meaningful only with OK.
      if (const auto aspect = SplitAspect(info.aspectRatio)) {
        f.aspectHorizontal = (*aspect)[0];
        f.aspectVertical = (*aspect)[1];
      }
    }

    // transferKind stays 0 when the item is absent, becomes 2 for one of the listed curves and 1
    // for any other text.
    if (const std::wstring* gamma = FindItem(info, kCameraUnitSet, L"CaptureGammaEquation")) {
      static constexpr std::wstring_view logCurves[] = {L"Q-Log",           L"RG-Log",
                                                        L"Cine-Log",        L"Q-Log2",
                                                        L"Q-Log3/Q-Gamut3", L"Q-Log3/Q-Gamut3.Cine",
                                                        L"ACESProxy",       L"User defined curve9"};
      // The comparison is exact over the whole text, so a curve name with any addition falls back
      // to 1. A new log curve has to be added to the table in its full spelling.
      const bool isLog = std::find(std::begin(logCurves), std::end(logCurves), *gamma) != std::end(logCurves);
      f.transferKind = isLog ? 2 : 1;
    }

    // The family numbers are a separate numbering from the camera kind constants. A kind without a
    // case of its own, including no camera at all, is reported as 2.
    switch (m_cameraKind) {
      case CAMERA_K90: f.cameraFamily = 1; break;
      case CAMERA_QRT_K50: f.cameraFamily = 3; break;
      case CAMERA_PAVO_RG810: f.cameraFamily = 4; break;
      case CAMERA_TOLBRA: f.cameraFamily = 5; break;
      case CAMERA_GVX7100: f.cameraFamily = 6; break;
      case CAMERA_TOLBRA2: f.cameraFamily = 7; break;
      case CAMERA_SELKAN: f.cameraFamily = 8; break;
      default: f.cameraFamily = 2; break;
    }

    const std::wstring& name = info.videoCodecName;
    const std::wstring& profile = info.videoCodecProfile;
    // The order of the tests decides names that match more than one rule: 7100 comes first, then
    // the V-QRL and RAW rules, then the named codecs. GetVideoCodec begins with the same order, so
    // a change here usually needs one there. The first two branches set only formatCode.
    if (Contains(name, L"7100")) {
      f.formatCode = 15;
    } else if (const auto code = CameraCodec(info, m_cameraKind)) {
      f.formatCode = *code;
    } else if (name.starts_with(L"MPEG4 Vesp")) {
      f.formatCode = 9;
      // The start of the profile gives the subsampling and its end gives the colour code and
      // depth. Profile "422" yields 3, 1 and 10; "444XYZ" yields 4, 3 and 12. A profile starting
      // with neither number leaves the subsampling at 0.
      f.subsampling = profile.starts_with(L"444") ? 4 : profile.starts_with(L"422") ? 3 : 0;
      f.colorCode = profile.ends_with(L"422") ? 1 : profile.ends_with(L"XYZ") ? 3 : 2;
      f.bitDepth = (profile.ends_with(L"12") || profile.ends_with(L"XYZ")) ? 12 : 10;
    } else if (name.starts_with(L"Helvo")) {
      f.formatCode = 10;
      // Any profile without 422 in it, an empty one included, is reported as 2.
      f.subsampling = Contains(profile, L"422") ? 3 : 2;
      f.colorCode = 1;
      f.bitDepth = 10;
    } else if (Contains(name, L"OpenEXR") || Contains(name, L"DPX") || Contains(name, L"TIFF")) {
      // For image sequences the profile selects the sample format, and subsampling and colorCode
      // stay 0. A profile that is neither FLOAT nor HALF gets 25, which shares the depth of 16
      // with HALF, so only formatCode separates them.
      if (profile.starts_with(L"FLOAT")) {
        f.formatCode = 24;
        f.bitDepth = 32;
      } else if (profile.starts_with(L"HALF")) {
        f.formatCode = 23;
        f.bitDepth = 16;
      } else {
        f.formatCode = 25;
        f.bitDepth = 16;
      }
    } else if (name.starts_with(L"ProRes")) {
      f.formatCode = 18;
      // Ten bits is the starting value, raised to 12 for names containing 444. "ProRes 4444"
      // matches that test too and yields subsampling 4, colour code 2 and 12 bits.
      f.bitDepth = 10;
      if (Contains(name, L"444")) {
        f.subsampling = 4;
        f.colorCode = 2;
        f.bitDepth = 12;
      } else {
        f.subsampling = 3;
        f.colorCode = 1;
      }
    }
    // A codec name that matches no branch is not an error: formatCode stays 0 and the call returns
    // OK.
    return rc::OK;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetVideoFormat> <exception>");
    return rc::FAIL;
  }
}

RESULT CNrtMeta::GetVideoCodec(std::uint32_t* pCodec) {
  if (pCodec == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // The output is set to 0 at once, so it holds 0 after a failure and also when no rule matches,
  // which is still OK.
  try {
    *pCodec = 0;
    const CLIP_INFO& info = m_clipInfo[0];
    if (!info.bValid || !info.videoFormatPresent) {
      CRV_LOG(1, "<CNrtMeta::GetVideoCodec> <MXF Meta is invalid>");
      return rc::FAIL;
    }
    const std::wstring& name = info.videoCodecName;
    // The tests run in the same order as in GetVideoFormat down to Helvo. Image sequences are then
    // recognised by m_cameraKind and not by the codec name, so the two getters can give different
    // codes for the same sequence.
    if (Contains(name, L"7100")) {
      *pCodec = 15;
    } else if (const auto code = CameraCodec(info, m_cameraKind)) {
      *pCodec = *code;
    } else if (name.starts_with(L"MPEG4 Vesp")) {
      *pCodec = 9;
    } else if (name.starts_with(L"Helvo")) {
      *pCodec = 10;
    } else if (IsSequenceKind(m_cameraKind)) {
      *pCodec = static_cast<std::uint32_t>(m_cameraKind);
    } else if (name.starts_with(L"ProRes")) {
      *pCodec = 18;
    }
    return rc::OK;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetVideoCodec> <exception>");
    return rc::FAIL;
  }
}

RESULT CNrtMeta::GetNumOfAudioChannel(std::int32_t* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  const CLIP_INFO& info = m_clipInfo[0];
  // The value handed out is the count the source announced. It may exceed the number of stored
  // channels, so use the list from GetAudioTracks when the entries themselves are needed.
  if (!info.bValid || !info.audioFormatPresent) {
    CRV_LOG(1, "<CNrtMeta::GetNumOfAudioChannel> <MXF Meta is invalid>");
    return rc::FAIL;
  }
  *pValue = info.numOfChannel;
  return rc::OK;
}

RESULT CNrtMeta::GetAudioFormat(corvel::AUDIO_FORMAT* pFormat) {
  if (pFormat == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  try {
    const CLIP_INFO& info = m_clipInfo[0];
    if (!info.bValid || !info.audioFormatPresent) {
      CRV_LOG(1, "<CNrtMeta::GetAudioFormat> <MXF Meta is invalid>");
      return rc::FAIL;
    }
    // The format comes from the first stored channel: a block that announces
    // channels without storing any has no format to give.
    if (info.numOfChannel == 0 || info.audioChannels.empty()) return rc::FAIL;
    const corvel::AUDIO_CHANNEL_INFO& first = info.audioChannels.front();
    const std::uint32_t bits = first.bitDepth;
    const std::uint32_t channels = info.numOfChannel;
    const std::uint32_t rate = first.samplingRate;
    pFormat->formatTag = 1;
    pFormat->sampleBits = static_cast<std::uint8_t>(bits);
    // Each plane holds one channel, so bytesPerSample below describes a single channel's sample,
    // while bytesPerSecond covers all channels together.
    pFormat->channelsPerPlane = 1;
    pFormat->channelCount = static_cast<std::uint16_t>(channels);
    pFormat->samplingRate = rate;
    // The bits are divided before multiplying, so this counts whole bytes per sample. For 24 bits,
    // 2 channels and 48000 Hz it is 3 * 2 * 48000 = 288000, with a bytesPerSample of 3.
    pFormat->bytesPerSecond = (bits / 8) * channels * rate;
    pFormat->bytesPerSample = static_cast<std::uint16_t>(bits / 8);
    pFormat->bitsPerSample = static_cast<std::uint16_t>(bits);
    return rc::OK;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::GetAudioFormat> <exception>");
    return rc::FAIL;
  }
}

RESULT CNrtMeta::GetAudioTracks(std::vector<corvel::AUDIO_TRACK_INFO>* pTracks) {
  if (pTracks == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  try {
    // The list is emptied before the block is checked, so entries from an earlier call do not
    // survive a failure.
    pTracks->clear();
    const CLIP_INFO& info = m_clipInfo[0];
    if (!info.bValid || !info.audioFormatPresent) {
      CRV_LOG(1, "<CNrtMeta::GetAudioTracks> <MXF Meta is invalid>");
      return rc::FAIL;
    }
    // Only channels that were stored are reported, whatever count the
    // source announced.
    const std::size_t count = std::min<std::size_t>(info.numOfChannel, info.audioChannels.size());
    pTracks->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const corvel::AUDIO_CHANNEL_INFO& channel = info.audioChannels[i];
      corvel::AUDIO_TRACK_INFO track;
      // Track numbers start at 0 and follow the stored channel order.
      track.trackIndex = static_cast<std::uint8_t>(i);
      // The codec text must be exactly LPCM to give 1; anything else, an empty text included,
      // gives 2.
      track.codecKind = channel.audioCodec == L"LPCM" ? 1 : 2;
      track.bitsPerSample = channel.bitDepth;
      track.trackKind = 3;
      // The number of bytes comes from the destination, so the stored channel status must hold at
      // least that many. Keep the two sizes in step when either type changes.
      std::memcpy(track.channelStatus, channel.channelStatus.data(), sizeof(track.channelStatus));
      pTracks->push_back(track);
    }
    return rc::OK;
  } catch (...) {
    // An exception may strike after some tracks were added, so the partial list is dropped and the
    // caller gets none.
    pTracks->clear();
    CRV_LOG(1, "<CNrtMeta::GetAudioTracks> <exception>");
    return rc::FAIL;
  }
}

RESULT CNrtMeta::GetIndexPicture(corvel::CTimecode* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // The sidecar's key frame takes precedence, and the clip's start stands in when it has none.
  // Only the presence flag is tested, not the time code's validity, so OK does not promise a valid
  // time code.
  if (m_clipInfo[1].bValid && m_clipInfo[1].keyFramePresent) {
    *pValue = m_clipInfo[1].keyFrame;
    return rc::OK;
  }
  if (m_clipInfo[0].bValid) {
    *pValue = m_clipInfo[0].ltcStart;
    return rc::OK;
  }
  return rc::FAIL;
}

RESULT CNrtMeta::GetSourcePackageName(std::wstring* pName) {
  if (pName == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // OK means that block 0 is valid, not that a name was found: an empty name is copied out the
  // same way.
  if (!m_clipInfo[0].bValid) {
    CRV_LOG(1, "<CNrtMeta::GetSourcePackageName> <MXF Meta is invalid>");
    return rc::FAIL;
  }
  *pName = m_clipInfo[0].sourcePackageName;
  return rc::OK;
}

RESULT CNrtMeta::GetAutoWhiteBalanceMode(std::int32_t* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  *pValue = 255;
  const CLIP_INFO& info = m_clipInfo[0];
  if (!info.bValid) {
    CRV_LOG(1, "<CNrtMeta::GetAutoWhiteBalanceMode> <MXF Meta is invalid>");
    return rc::FAIL;
  }
  const std::wstring* text = FindItem(info, kCameraUnitSet, L"AutoWhiteBalanceMode");
  // A missing item is normal and returns OK with 255.
  if (text == nullptr) return rc::OK;
  // The text must match one of the four names exactly. "Undefined" keeps 255 silently, and any
  // other text keeps it too but is logged; both return OK.
  if (*text == L"PresetWhiteBalanceSetup") *pValue = 0;
  else if (*text == L"AutomaticWhiteBalanceSetup") *pValue = 1;
  else if (*text == L"HoldWhiteBalanceSetup") *pValue = 2;
  else if (*text == L"OnePushWhiteBalanceSetup") *pValue = 3;
  else if (*text != L"Undefined") CRV_LOG(1, "<CNrtMeta::GetAutoWhiteBalanceMode> <value is not defined>");
  return rc::OK;
}

RESULT CNrtMeta::GetMoireAlertLevel(std::wstring* pLevel) {
  if (pLevel == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // An empty level is how this getter says there is none, since it returns OK even without a valid
  // block. Clearing first keeps an old text of the caller from being taken for a level.
  pLevel->clear();
  const CLIP_INFO& info = m_clipInfo[0];
  if (info.bValid && info.acquisitionRecordPresent) {
    if (const std::wstring* text = FindItem(info, L"TavrinK90CameraMetadataSet", L"LEDWallMoireAlertLevel")) {
      *pLevel = *text;
    }
  }
  return rc::OK;
}

// Works on the metadata passed in and touches no block of this object, so it takes no lock and
// needs no earlier load.
RESULT CNrtMeta::GetMoireAlertFromMXF(const CMxfMeta& mxf, std::wstring* pLevel) {
  return corvel::nrt::GetMoireAlertFromSets(mxf.m_userMeta, pLevel);
}

// Unlike GetStartTimecode this reads the sidecar and reports no failure: value stays as it was if
// the sidecar has no valid start. Callers should therefore set a fallback before the call. The
// end, duration and last update getters below follow the same pattern.
void CNrtMeta::GetStartTimecodeValue(corvel::CTimecode& value) {
  Lock lock(m_mutex);
  if (m_clipInfo[1].bValid && m_clipInfo[1].ltcStart.IsValid()) value = m_clipInfo[1].ltcStart;
}

void CNrtMeta::GetEndTimecode(corvel::CTimecode& value) {
  Lock lock(m_mutex);
  // The end has its own validity test, so it can be delivered even when the sidecar's start is
  // not.
  if (m_clipInfo[1].bValid && m_clipInfo[1].ltcEnd.IsValid()) value = m_clipInfo[1].ltcEnd;
}

void CNrtMeta::GetDurationValue(corvel::CTimecode& value) {
  Lock lock(m_mutex);
  // The stored duration is used as it stands and is not computed from start and end.
  if (m_clipInfo[1].bValid && m_clipInfo[1].duration.IsValid()) value = m_clipInfo[1].duration;
}

void CNrtMeta::GetLastUpdate(corvel::CTime& value) {
  Lock lock(m_mutex);
  // The time is taken from block 1 as held in memory; the sidecar is not read again for it.
  if (m_clipInfo[1].bValid && m_clipInfo[1].lastUpdate.IsValid()) value = m_clipInfo[1].lastUpdate;
}

void CNrtMeta::GetTargetMaterial(std::wstring& value) {
  Lock lock(m_mutex);
  // There is no test for an empty text here, so a valid sidecar without a reference overwrites
  // value with an empty string.
  if (m_clipInfo[1].bValid) value = m_clipInfo[1].targetMaterialUmidRef;
}

bool CNrtMeta::GetMXFRational(MXFRational& rate) {
  Lock lock(m_mutex);
  // rate is set to 24000/1001 before any check, so it holds a usable fraction with a non-zero
  // denominator even when the result is false. Callers must look at the result to know whether it
  // was really found.
  rate = MXFRational{24000, 1001};
  const CLIP_INFO& info = m_clipInfo[0];
  if (!info.bValid || !info.videoFormatPresent) {
    CRV_LOG(1, "<CNrtMeta::GetMXFRational> <MXF Meta is invalid>");
    return false;
  }
  // Pairs a format text with its exact fraction: 24000/1001 is about 23.976, which the text rounds
  // to 23.98.
  struct Row {
    std::wstring_view fps;
    std::int32_t numerator;
    std::int32_t denominator;
  };
  // The rates count frames, not fields, so 50i maps to 25000/1000 and 59.94i to 30000/1001, the
  // same as 25p and 29.97p.
  static constexpr Row rows[] = {
      {L"23.98p", 24000, 1001}, {L"24p", 24000, 1000},    {L"25p", 25000, 1000},    {L"29.97p", 30000, 1001},
      {L"30p", 30000, 1000},    {L"50i", 25000, 1000},    {L"50p", 50000, 1000},    {L"59.94i", 30000, 1001},
      {L"59.94p", 60000, 1001}, {L"60p", 60000, 1000},    {L"47.95p", 48000, 1001},
  };
  for (const Row& row : rows) {
    // The whole text must match, including the p or i at the end; "24" alone is unknown. A new
    // format needs a row of its own.
    if (info.formatFps == row.fps) {
      rate = MXFRational{row.numerator, row.denominator};
      return true;
    }
  }
  CRV_LOG(1, "<CNrtMeta::GetMXFRational> <unknown video format>");
  return false;
}

RESULT CNrtMeta::GetDisplayName(std::wstring* pName) {
  if (pName == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  // As with the source package name, an empty display name is still returned with OK as long as
  // block 0 is valid.
  if (!m_clipInfo[0].bValid) {
    CRV_LOG(1, "<CNrtMeta::GetDisplayName> <MXF Meta is invalid>");
    return rc::FAIL;
  }
  *pName = m_clipInfo[0].displayName;
  return rc::OK;
}
