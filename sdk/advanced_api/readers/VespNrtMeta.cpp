/*
 * Lists the metadata of one block of a clip model, MXF block 0 or sidecar block 1, as rows of
 * caption and value. GetDisplayMeta picks the block by kind and calls the shared row builders in
 * display order, adding only the K90 set table of its own. The whole list is built under the
 * model's mutex.
 */
#include "readers/VespNrtMeta.h"

#include <fendrel/Log.h>

#include <boost/thread/lock_guard.hpp>

using corvel::CLIP_INFO;
namespace rc = corvel::rc;
namespace dm = corvel::display;
using dm::ItemRow;

namespace {

constexpr const wchar_t* kK90 = dm::kK90Set;

// The K90 set rows before the shared look, monitoring and LED wall rows.
constexpr ItemRow kK90SetRows[] = {
    {L"Effective Marker Aspect Ratio", kK90, L"EffectiveMarkerAspectRatio"},
    {L"User Frame Line1", kK90, L"UserFrameLine1"},
    {L"User Frame Line2", kK90, L"UserFrameLine2"},
    {L"Active Area Aspect Ratio", kK90, L"ActiveAreaAspectRatio"},
    {L"Pixel Aspect Ratio", kK90, L"PixelAspectRatio"},
    {L"Rotary Shutter Mode", kK90, L"RotaryShutterMode"},
    {L"Image Orientation", kK90, L"ImageOrientation"},
};

}  // namespace

CVespNrtMeta::CVespNrtMeta() = default;
CVespNrtMeta::~CVespNrtMeta() = default;

CNrtMeta::RESULT CVespNrtMeta::GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  if (pList == nullptr) return rc::INVALID_ARG;
  if (kind != 0 && kind != 1) return rc::FAIL;
  const CLIP_INFO& block0 = m_clipInfo[0];
  const CLIP_INFO& block = m_clipInfo[kind];
  // Checked under the lock because validity is part of the state that the mutex guards.
  if (!block.bValid) return rc::FAIL;
  try {
    DisplayMetaList& list = *pList;
    dm::AppendOpeningRows(list, block, true);
    dm::AppendVideoRows(list, block, false, true);
    dm::AppendEmbeddedLutRow(list, block);
    dm::AppendAudioRows(list, block);
    dm::AppendItemRows(list, block, dm::CameraUnitRows());
    dm::AppendItemRows(list, block, kK90SetRows);
    dm::AppendItemRows(list, block, dm::LookRows());
    dm::AppendItemRows(list, block, dm::MonitoringRows());
    dm::AppendItemRows(list, block, dm::LedWallRows());
    dm::AppendPostureRows(list, kind, block0, block);
    // Block 0 goes along with the listed block because the lens groups are shown only when block 0
    // has them, while the values come from the listed one.
    dm::AppendCookeRows(list, block0, block);
    dm::AppendLensRows(list, block0, block);
    dm::AppendClosingRows(list, block);
  } catch (...) {
    CRV_LOG(1, "<CVespNrtMeta::GetDisplayMeta> <exception>");
    return rc::FAIL;
  }
  return rc::OK;
}
