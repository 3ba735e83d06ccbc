#include "readers/VespNrtMeta.h"

#include <fendrel/Log.h>

#include <boost/thread/lock_guard.hpp>

using corvel::CLIP_INFO;
namespace rc = corvel::rc;
namespace dm = corvel::display;
using dm::ItemRow;

namespace {

constexpr const wchar_t* kK90 = dm::kK90Set;

constexpr ItemRow kK90SetRows[] = {
    {L"Effective Marker Aspect Ratio", kK90, L"EffectiveMarkerAspectRatio"},
    {L"User Frame Line1", kK90, L"UserFrameLine1"},
    {L"User Frame Line2", kK90, L"UserFrameLine2"},
    {L"Active Area Aspect Ratio", kK90, L"ActiveAreaAspectRatio"},
    {L"Pixel Aspect Ratio", kK90, L"PixelAspectRatio"},
    {L"Rotary Shutter Mode", kK90, L"RotaryShutterMode"},
    {L"Image Orientation", kK90, L"ImageOrientation"},
    {L"Gamma For Look", kK90, L"GammaForLook"},
    {L"Color For Look", kK90, L"ColorForLook"},
    {L"Pre-CDL Transform", kK90, L"PreCDLTransform"},
    {L"Post-CDL Transform", kK90, L"PostCDLTransform"},
    {L"Look Process Baked", kK90, L"LookProcessBaked"},
    {L"Monitoring Characteristics", kK90, L"MonitoringCharacteristics"},
    {L"Monitoring Base Curve", kK90, L"MonitoringBaseCurve"},
    {L"Monitoring Color Primaries", kK90, L"MonitoringColorPrimaries"},
    {L"Monitoring Coding Equations", kK90, L"MonitoringCodingEquations"},
    {L"Monitoring Descriptions", kK90, L"MonitoringDescriptions"},
    {L"LED Wall Color Temperature", kK90, L"LEDWallColorTemperature"},
    {L"Light Blend Ratio with LED Wall", kK90, L"LightBlendRatioWithLEDWall"},
    {L"LED Wall Moire Alert Level", kK90, L"LEDWallMoireAlertLevel"},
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
  if (!block.bValid) return rc::FAIL;
  try {
    DisplayMetaList& list = *pList;
    dm::AppendOpeningRows(list, block, true);
    dm::AppendVideoRows(list, block, false, true);
    dm::AppendEmbeddedLutRow(list, block);
    dm::AppendAudioRows(list, block);
    dm::AppendItemRows(list, block, dm::CameraUnitRows());
    dm::AppendItemRows(list, block, kK90SetRows);
    dm::AppendPostureRows(list, kind, block0, block);
    dm::AppendCookeRows(list, block0, block);
    dm::AppendLensRows(list, block0, block);
    dm::AppendClosingRows(list, block);
  } catch (...) {
    CRV_LOG(1, "<CVespNrtMeta::GetDisplayMeta> <exception>");
    return rc::FAIL;
  }
  return rc::OK;
}

std::wstring CVespNrtMeta::GetCookeStartupCommand() {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  return dm::CookeStartupCommand(m_clipInfo[0]);
}

std::wstring CVespNrtMeta::GetZeissExtendedData() {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  return dm::ZeissExtendedData(m_clipInfo[0]);
}

std::wstring CVespNrtMeta::GetCookeInertialData() {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  return dm::CookeInertialData(m_clipInfo[0]);
}
