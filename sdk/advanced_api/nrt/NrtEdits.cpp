// Edits of the NRT model: the queued setters that record a pending sidecar
// edit, the direct setters of blocks 0 and 1, and the saved copies of block 1.
#include <fendrel/Log.h>
#include "NrtMeta.h"
#include "nrt/AcquisitionValueText.h"

#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>

using corvel::CLIP_INFO;
using corvel::CTimecode;
using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

using Lock = boost::lock_guard<boost::mutex>;

std::uint32_t Gcd(std::uint32_t a, std::uint32_t b) {
  while (b != 0) {
    const std::uint32_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Both divided by their greatest common divisor when both are non-zero.
void Reduce(std::uint32_t& a, std::uint32_t& b) {
  if (a == 0 || b == 0) return;
  const std::uint32_t g = Gcd(a, b);
  a /= g;
  b /= g;
}

bool FitsRational(std::uint32_t v) { return v <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()); }

}  // namespace

// Log lines of one frame-offset setter.
struct CNrtMeta::FrameOffsetLines {
  const char* nullArgument;
  const char* otherFrameMode;
  const char* outsideClip;
};

// ---- Queue ----

void CNrtMeta::RemoveEdits(std::wstring_view name) {
  std::erase_if(m_edits, [&](const corvel::NRT_EDIT& edit) { return edit.name == name; });
}

void CNrtMeta::QueueEdit(std::wstring_view name, boost::any value) {
  RemoveEdits(name);
  m_edits.push_back(corvel::NRT_EDIT{std::wstring(name), std::move(value)});
}

RESULT CNrtMeta::QueueText(const wchar_t* pText, std::wstring_view name, const char* nullLine) {
  Lock lock(m_mutex);
  if (pText == nullptr) {
    CRV_LOG(1, "%s", nullLine);
    return rc::INVALID_ARG;
  }
  QueueEdit(name, std::wstring(pText));
  return rc::OK;
}

RESULT CNrtMeta::SetDescription(const wchar_t* p) {
  return QueueText(p, L"Description", "<CNrtMeta::SetDescription> <pDescription == NULL>");
}
RESULT CNrtMeta::SetCircle(const wchar_t* p) {
  return QueueText(p, L"Circle", "<CNrtMeta::SetCircle> <pCircle == NULL>");
}
RESULT CNrtMeta::SetProject(const wchar_t* p) {
  return QueueText(p, L"Project", "<CNrtMeta::SetProject> <pProject == NULL>");
}
RESULT CNrtMeta::SetDirectorName(const wchar_t* p) {
  return QueueText(p, L"DirectorName", "<CNrtMeta::SetDirectorName> <pDName == NULL>");
}
RESULT CNrtMeta::SetDirectorOfPhotographyName(const wchar_t* p) {
  return QueueText(p, L"DirectorOfPhotographyName", "<CNrtMeta::SetDirectorOfPhotographyName> <pDPName == NULL>");
}
RESULT CNrtMeta::SetProduction(const wchar_t* p) {
  return QueueText(p, L"Production", "<CNrtMeta::SetProduction> <pProduction == NULL>");
}
RESULT CNrtMeta::SetScene(const wchar_t* p) { return QueueText(p, L"Scene", "<CNrtMeta::SetScene> <pScene == NULL>"); }
RESULT CNrtMeta::SetCut(const wchar_t* p) { return QueueText(p, L"Cut", "<CNrtMeta::SetCut> <pCut == NULL>"); }
RESULT CNrtMeta::SetTake(const wchar_t* p) { return QueueText(p, L"Take", "<CNrtMeta::SetTake> <pTake == NULL>"); }
RESULT CNrtMeta::SetCameraIndex(const wchar_t* p) {
  return QueueText(p, L"CameraIndex", "<CNrtMeta::SetCameraIndex> <pCameraIndex == NULL>");
}
RESULT CNrtMeta::SetReel(const wchar_t* p) { return QueueText(p, L"Reel", "<CNrtMeta::SetReel> <pReel == NULL>"); }
RESULT CNrtMeta::SetShot(const wchar_t* p) { return QueueText(p, L"Shot", "<CNrtMeta::SetShot> <pShot == NULL>"); }

// A point of the clip is stored as its frame offset from block 0's start
// time code. The offset wraps within one day, so a clip that crosses
// midnight keeps its points; a point whose wrapped offset is not below the
// clip's duration lies outside the clip (before its start, or after its
// end) and is refused rather than stored as a wrapped offset the clip
// cannot reach.
RESULT CNrtMeta::QueueFrameOffset(const CTimecode* pTimecode, std::wstring_view name, const FrameOffsetLines& lines) {
  Lock lock(m_mutex);
  if (pTimecode == nullptr) {
    CRV_LOG(1, "%s", lines.nullArgument);
    return rc::INVALID_ARG;
  }
  RemoveEdits(name);
  if (!pTimecode->IsValid()) {
    QueueEdit(name, std::wstring());
    return rc::OK;
  }
  const CTimecode& start = m_clipInfo[0].ltcStart;
  if (pTimecode->GetFrameMode() != start.GetFrameMode()) {
    CRV_LOG(1, "%s", lines.otherFrameMode);
    return rc::FAIL;
  }
  CTimecode offset = *pTimecode;
  offset -= start;
  // The clip's length in frames; a duration that is unknown (not valid, or
  // no frames) cannot bound the point.
  const CTimecode& duration = m_clipInfo[0].duration;
  if (duration.IsValid() && duration.GetFrame() != 0 && offset.GetFrame() >= duration.GetFrame()) {
    CRV_LOG(1, "%s", lines.outsideClip);
    return rc::FAIL;
  }
  QueueEdit(name, std::to_wstring(offset.GetFrame()));
  return rc::OK;
}

RESULT CNrtMeta::SetMarkIn(const CTimecode* p) {
  static const FrameOffsetLines lines{"<CNrtMeta::SetMarkIn> <pMarkIn == NULL>",
                                      "<CNrtMeta::SetMarkIn> <differ from the FrameMode of NRT XML>",
                                      "<CNrtMeta::SetMarkIn> <outside the Duration of the clip>"};
  return QueueFrameOffset(p, L"MarkIn", lines);
}

RESULT CNrtMeta::SetMarkOut(const CTimecode* p) {
  static const FrameOffsetLines lines{"<CNrtMeta::SetMarkOut> <pMarkOut == NULL>",
                                      "<CNrtMeta::SetMarkOut> <differ from the FrameMode of NRT XML>",
                                      "<CNrtMeta::SetMarkOut> <outside the Duration of the clip>"};
  return QueueFrameOffset(p, L"MarkOut", lines);
}

RESULT CNrtMeta::SetIndexPicture(const CTimecode* p) {
  static const FrameOffsetLines lines{"<CNrtMeta::SetIndexPicture> <pIndexPicture == NULL>",
                                      "<CNrtMeta::SetIndexPicture> <differ from the FrameMode of NRT XML>",
                                      "<CNrtMeta::SetIndexPicture> <outside the Duration of the clip>"};
  return QueueFrameOffset(p, L"KeyFrame", lines);
}

RESULT CNrtMeta::SetAspectRatio(const corvel::NRT_PICTURE_SIZE* pSize, const corvel::NRT_PIXEL_RATIO* pRatio) {
  Lock lock(m_mutex);
  if (pSize == nullptr || pRatio == nullptr) {
    CRV_LOG(1, "<CNrtMeta::SetAspectRatio> <pSize or pRatio == NULL>");
    return rc::INVALID_ARG;
  }
  // 16-bit factors: the products fit 32 bits.
  std::uint32_t a = std::uint32_t{pSize->width} * pRatio->numerator;
  std::uint32_t b = std::uint32_t{pSize->height} * pRatio->denominator;
  Reduce(a, b);
  std::uint32_t c = pRatio->numerator;
  std::uint32_t d = pRatio->denominator;
  Reduce(c, d);
  std::wstring text;
  // A ratio beyond what a signed rational holds names no known aspect.
  if (FitsRational(a) && FitsRational(b)) {
    text = corvel::nrt::FormatPictureAspect(MXFRational{static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)},
                                            MXFRational{static_cast<std::int32_t>(c), static_cast<std::int32_t>(d)});
  }
  QueueEdit(L"aspectRatio", std::move(text));
  return rc::OK;
}

RESULT CNrtMeta::SetPixelAspect(corvel::PIXEL_ASPECT value) {
  Lock lock(m_mutex);
  QueueEdit(L"pixelAspect", value);
  return rc::OK;
}

RESULT CNrtMeta::SetFlipType(corvel::FLIP_TYPE value) {
  Lock lock(m_mutex);
  QueueEdit(L"flip", value);
  return rc::OK;
}

RESULT CNrtMeta::SetAscCdl(const corvel::ColorCorrection* pCC) {
  Lock lock(m_mutex);
  if (pCC == nullptr) {
    CRV_LOG(1, "<CNrtMeta::SetAscCdl> <pCC == NULL>");
    return rc::INVALID_ARG;
  }
  QueueEdit(L"cdl:ColorCorrection", *pCC);
  return rc::OK;
}

// ---- Direct setters ----

namespace {

// Each valid block whose stored time code is valid takes the value.
void SetTimecodeOfBlocks(CLIP_INFO (&blocks)[2], CTimecode CLIP_INFO::*field, const CTimecode& value) {
  for (CLIP_INFO& block : blocks) {
    if (block.bValid && (block.*field).IsValid()) block.*field = value;
  }
}

}  // namespace

void CNrtMeta::SetStartTimecode(const CTimecode& value) {
  Lock lock(m_mutex);
  SetTimecodeOfBlocks(m_clipInfo, &CLIP_INFO::ltcStart, value);
}

void CNrtMeta::SetEndTimecode(const CTimecode& value) {
  Lock lock(m_mutex);
  SetTimecodeOfBlocks(m_clipInfo, &CLIP_INFO::ltcEnd, value);
}

void CNrtMeta::SetDuration(const CTimecode& value) {
  Lock lock(m_mutex);
  SetTimecodeOfBlocks(m_clipInfo, &CLIP_INFO::duration, value);
}

void CNrtMeta::SetLastUpdate(const corvel::CTime& value) {
  Lock lock(m_mutex);
  CLIP_INFO& block = m_clipInfo[1];
  if (block.bValid && block.lastUpdate.IsValid()) block.lastUpdate = value;
}

void CNrtMeta::SetTargetMaterial(const std::wstring& value) {
  Lock lock(m_mutex);
  CLIP_INFO& block = m_clipInfo[1];
  if (block.bValid && &value != &block.targetMaterialUmidRef) block.targetMaterialUmidRef = value;
}

void CNrtMeta::SetOriginalTargetMaterial(const std::wstring& value) {
  Lock lock(m_mutex);
  CLIP_INFO& block = m_clipInfo[0];
  if (block.bValid && &value != &block.targetMaterialUmidRef) block.targetMaterialUmidRef = value;
}

// ---- Saved copies of block 1 ----

RESULT CNrtMeta::StoreNrtData(std::int32_t* pId) {
  if (pId == nullptr) return rc::INVALID_ARG;
  Lock lock(m_mutex);
  if (!m_clipInfo[1].bValid) {
    *pId = -1;
    return rc::FAIL;
  }
  const std::int32_t key = m_nextStoreId;
  // An entry still held under this key (the counter went round) is kept.
  m_storedClipInfo.try_emplace(key, m_clipInfo[1]);
  *pId = key;
  m_nextStoreId = key == std::numeric_limits<std::int32_t>::max() ? 0 : key + 1;
  return rc::OK;
}
