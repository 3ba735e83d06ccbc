/*
 * Clears and refills the two clip records, reports on them and on the edit queue, and hands back
 * saved copies. A read wipes its target block first, then runs the MXF importer or the sidecar
 * loader under the lock it already holds. The high-frame-rate query depends on block 0, so it
 * fails until that block is valid. The audio codec and drop-frame parsers are static and touch no
 * object state.
 */
#include "NrtMeta.h"

#include <fendrel/Log.h>
#include "nrt/NrtReader.h"

#include <boost/thread/lock_guard.hpp>

#include <cfloat>
#include <stdexcept>

using corvel::CLIP_INFO;
using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// FLT_MIN is the smallest positive normal float, not the most negative one, so a genuine 0 or a
// negative offset stays distinct from "unset".
void MarkCdlUnset(corvel::ColorCorrection& cdl) {
  for (float& v : cdl.slope) v = FLT_MIN;
  for (float& v : cdl.offset) v = FLT_MIN;
  for (float& v : cdl.power) v = FLT_MIN;
  cdl.saturation = FLT_MIN;
}

}  // namespace

CNrtMeta::CNrtMeta() {
  ResetClipInfo(0);
  ResetClipInfo(1);
  m_pLoading = nullptr;
}

CNrtMeta::~CNrtMeta() = default;

void CNrtMeta::ResetClipInfo(int i) {
  // Any other index is ignored silently, which keeps the array access below in bounds.
  if (i != 0 && i != 1) return;
  // Everything goes, numbers and texts included: a record read again must
  // not keep values of an earlier source that the new one does not give.
  m_clipInfo[i] = CLIP_INFO{};
  MarkCdlUnset(m_clipInfo[i].ascCdl);
  if (i == 0) m_cameraKind = CAMERA_NONE;
}

bool CNrtMeta::Read(corvel::METADATATYPE type, const std::wstring& path, CMxfMeta* pMxfMeta) {
  if (path.empty()) {
    CRV_LOG(1, "<CNrtMeta::Read> <pPath == NULL>");
    return false;
  }
  boost::lock_guard<boost::mutex> lock(m_mutex);
  if (type != corvel::METADATATYPE_MXF && type != corvel::METADATATYPE_NRT_XML) {
    CRV_LOG(1, "<CNrtMeta::Read> <METADATATYPE is unknown>");
    return false;
  }
  // The enum value doubles as the block index (MXF 0, sidecar 1), so unknown types must be
  // rejected before this. The old contents are gone even if the read then fails.
  ResetClipInfo(type);
  if (type == corvel::METADATATYPE_MXF) return ReadFromMXF(pMxfMeta);

  m_pLoading = &m_clipInfo[1];
  const bool ok = ReadFromXML(path);
  m_pLoading = nullptr;
  return ok;
}

RESULT CNrtMeta::IsModified(bool* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  boost::lock_guard<boost::mutex> lock(m_mutex);
  *pValue = !m_edits.empty();
  // An empty queue gives FAIL with *pValue already set to false, so FAIL here does not by itself
  // mean an error.
  return m_edits.empty() ? rc::FAIL : rc::OK;
}

void CNrtMeta::ClearModified() {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  m_edits.clear();
}

RESULT CNrtMeta::IsHighFrameRate(bool* pValue) {
  if (pValue == nullptr) return rc::INVALID_ARG;
  boost::lock_guard<boost::mutex> lock(m_mutex);
  try {
    *pValue = false;
    const CLIP_INFO& info = m_clipInfo[0];
    if (!info.bValid || !info.videoFormatPresent) {
      CRV_LOG(1, "<CNrtMeta::IsHighFrameRate> <MXF Meta is invalid>");
      return rc::FAIL;
    }
    *pValue = info.videoCodecName.ends_with(L"HFR");
    return rc::OK;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::IsHighFrameRate> <exception>");
    return rc::FAIL;
  }
}

RESULT CNrtMeta::LoadNrtData(std::int32_t id, CLIP_INFO* pInfo) {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  if (pInfo == nullptr) return rc::INVALID_ARG;
  auto it = m_storedClipInfo.find(id);
  if (it == m_storedClipInfo.end()) return rc::FAIL;
  *pInfo = it->second;
  // Erased only after the copy, since the iterator refers to the stored record. A second call with
  // the same id therefore fails.
  m_storedClipInfo.erase(it);
  return rc::OK;
}

RESULT CNrtMeta::GetDisplayMeta(std::int32_t /*kind*/, DisplayMetaList* /*pList*/) { return rc::FAIL; }

std::wstring CNrtMeta::GetCookeStartupCommand() { return {}; }
std::wstring CNrtMeta::GetZeissExtendedData() { return {}; }
std::wstring CNrtMeta::GetCookeInertialData() { return {}; }

void CNrtMeta::ParseAudioCodecType(const std::wstring& codec, std::wstring* pType, std::uint8_t* pBitDepth) {
  if (codec == L"NonLPCM24") {
    if (pType) *pType = L"Non LPCM";
  } else {
    if (codec != L"LPCM24") CRV_LOG(1, "<CNrtMeta::ParseAudioCodecType> <irregular audio codec type>");
    if (pType) *pType = L"LPCM";
  }
  if (pBitDepth) *pBitDepth = 24;
}

bool CNrtMeta::SetDropFrame(const std::wstring& value, bool* pDropFrame) {
  try {
    // Caught by the handler below, so a null output is logged and returns false rather than
    // reaching the caller.
    if (pDropFrame == nullptr) throw std::invalid_argument("null output");
    // Stays 0 for empty text or a non-hex first character, which counts as success with no drop
    // frame. For example, "C0" gives 12 (binary 1100), so the flag is set; "80" gives 8 (1000), so
    // it is not.
    unsigned digit = 0;
    if (!value.empty()) {
      const wchar_t c = value.front();
      if (c >= L'0' && c <= L'9') digit = static_cast<unsigned>(c - L'0');
      else if (c >= L'a' && c <= L'f') digit = static_cast<unsigned>(c - L'a' + 10);
      else if (c >= L'A' && c <= L'F') digit = static_cast<unsigned>(c - L'A' + 10);
    }
    *pDropFrame = (digit & 0x4u) != 0;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::SetDropFrame> <exception>");
    return false;
  }
}
