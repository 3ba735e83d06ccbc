/*
 * Answers queries on a sequence's metadata once the model is filled: the size test, the video
 * format and the display list. IsSupportedSize and GetDisplayMeta hold the inherited mutex while
 * they read the clip block and the sequence fields, while GetVideoFormat lets the base class fill
 * the format and then replaces its range code. The display list runs in a fixed order: clip,
 * video, audio, sample depth, then the frame file's attributes.
 */
#include "sequence/SeqNrtMeta.h"

#include <fendrel/Log.h>
#include <fendrel/UtilityHelper.h>

#include <boost/thread/lock_guard.hpp>

#include <cctype>

using corvel::CLIP_INFO;
namespace rc = corvel::rc;
namespace dm = corvel::display;

namespace {

std::wstring Wide(const std::string& text) {
  return corvel::Common::CUtilityHelper::_MultiByteToWideChar(text.c_str(), static_cast<int>(text.size()));
}

bool IsUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerOrDigitAscii(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

// The sequence fields start cleared (the member initialisers).
CSeqNrtMeta::CSeqNrtMeta() = default;
CSeqNrtMeta::~CSeqNrtMeta() = default;

// The test for a space looks at the character as written, after the first has been upper-cased. So
// "imageCounter" becomes "Image Counter", but "xDensity" becomes "XDensity", and a run of capitals
// stays together. An empty name gives an empty text.
std::string CSeqNrtMeta::FormatAttributeName(const std::string& name) {
  std::string out;
  out.reserve(name.size() + 8);
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (i == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.push_back(c);
    if (i + 1 < name.size() && IsLowerOrDigitAscii(c) && IsUpperAscii(name[i + 1])) out.push_back(' ');
  }
  return out;
}

bool CSeqNrtMeta::IsSupportedSize() {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  return m_frameCount != 0 && m_clipInfo[0].videoFormatPresent && m_fileWidth >= MIN_WIDTH &&
         m_fileHeight >= MIN_HEIGHT && m_fileHeight <= MAX_HEIGHT;
}

CNrtMeta::RESULT CSeqNrtMeta::GetVideoFormat(corvel::VIDEO_FORMAT* pFormat) {
  // The base call must come first: the transferKind it fills in is an input to RecordedRangeCode.
  // On failure the format stays as the base call left it.
  const RESULT r = CNrtMeta::GetVideoFormat(pFormat);
  if (r == rc::OK) {
    pFormat->transferKind =
        static_cast<std::uint32_t>(seq::RecordedRangeCode(m_recordedRange, static_cast<std::int32_t>(pFormat->transferKind)));
  }
  return r;
}

CNrtMeta::RESULT CSeqNrtMeta::GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  if (pList == nullptr) return rc::INVALID_ARG;
  // kind indexes m_clipInfo below, so it is checked before the block is touched.
  if (kind != 0 && kind != 1) return rc::FAIL;
  const CLIP_INFO& block = m_clipInfo[kind];
  if (!block.bValid) return rc::FAIL;
  try {
    DisplayMetaList& list = *pList;
    list.Append(L"Creation Date", Wide(m_dateTime));
    list.Append(L"Last Update", dm::DateText(block.lastUpdate));
    list.Append(L"UMID", block.targetMaterialUmidRef);
    list.Append(L"Start", dm::TimecodeText(block.ltcStart));
    list.Append(L"End", dm::TimecodeText(block.ltcEnd));
    list.Append(L"Duration", dm::TimecodeText(block.duration));
    list.Append(L"Poster Frame", block.keyFramePresent ? dm::TimecodeText(block.keyFrame) : std::wstring());
    list.Append(L"Drop Frame", GetDropFrame(block.ltcStart.GetFrameMode()));

    if (block.videoFormatPresent) {
      dm::AppendVideoRows(list, block, false, false);
    } else {
      // Without a video format, as for a luminance-chroma picture, these rows are appended with
      // their captions alone.
      for (const wchar_t* caption : {L"Video Codec", L"Resolution", L"Src Resolution", L"Aspect Ratio", L"Format FPS",
                                     L"Capture FPS", L"Pixel Aspect", L"Flip"}) {
        list.Append(caption);
      }
    }

    // These stay empty without audio, so the four rows appear either way. The channel count comes
    // from the clip block; codec, depth and rate are those of the first format entry.
    std::wstring channels, codec, bits, rate;
    if (m_audio.present != 0) {
      channels = std::to_wstring(block.numOfChannel);
      if (!m_audio.formats.empty()) {
        const corvel::AUDIO_CHANNEL_INFO& first = m_audio.formats.front();
        codec = first.audioCodec;
        bits = std::to_wstring(static_cast<unsigned>(first.bitDepth));
        rate = std::to_wstring(first.samplingRate);
      }
    }
    list.Append(L"Number of Audio Channels", std::move(channels));
    list.Append(L"Audio Codec", std::move(codec));
    list.Append(L"Audio Bit Depth", std::move(bits));
    list.Append(L"Audio Sampling Rate", std::move(rate));

    std::wstring depth;
    // The two floating-point types are named by base type; m_bitsPerSample is shown only for the
    // others.
    if (m_sampleBaseType == BASETYPE_HALF) {
      depth = L"16bit Half Float";
    } else if (m_sampleBaseType == BASETYPE_FLOAT) {
      depth = L"32bit Float";
    } else {
      depth = std::to_wstring(m_bitsPerSample) + L"bit";
    }
    list.Append(L"Depth", std::move(depth));

    // The names were already made readable when the attributes were gathered, so they are only
    // widened here.
    for (const Attribute& attribute : m_attributes) list.Append(Wide(attribute.first), Wide(attribute.second));
  } catch (...) {
    CRV_LOG(1, "<SeqNrtMeta::GetDisplayMeta> <exception>");
    return rc::FAIL;
  }
  return rc::OK;
}
