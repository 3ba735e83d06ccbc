/*
 * Lists the display rows of a K90 clip block in a fixed order: shared opening, video and audio
 * groups, one camera table, up to two lens tables and the shared closing rows. Unlike the K70 list
 * it does not branch on the camera kind. The chosen block supplies the values, and block 0 decides
 * which lens tables are used.
 */
#include "readers/K90RawNrtMeta.h"

#include <fendrel/Log.h>

#include <boost/thread/lock_guard.hpp>

using corvel::CLIP_INFO;
namespace rc = corvel::rc;
namespace dm = corvel::display;
using dm::ItemRow;
using dm::ValueForm;

namespace {

// Items of the camera unit set come first, then those of the K90 set. These 17 rows are appended
// without a presence test and belong to the 51 rows of a list without lens groups.
constexpr ItemRow kCameraRows[] = {
    {L"Exposure Index", dm::kCameraUnitSet, L"ExposureIndexOfPhotoMeter"},
    {L"ND Filter Wheel", dm::kCameraUnitSet, L"NeutralDensityFilterWheelSetting", ValueForm::NdFilter},
    {L"Image Sensor Readout Mode", dm::kCameraUnitSet, L"ImageSensorReadoutMode"},
    {L"Shutter Speed Angle", dm::kCameraUnitSet, L"ShutterSpeedAngle", ValueForm::ShutterAngle},
    {L"ISO Sensitivity", dm::kCameraUnitSet, L"ISOSensitivity"},
    {L"White Balance", dm::kCameraUnitSet, L"WhiteBalance"},
    {L"Capture Gamma Equation", dm::kCameraUnitSet, L"CaptureGammaEquation"},
    {L"Gamma for CDL", dm::kCameraUnitSet, L"GammaForCDL"},
    {L"Camera Attributes", dm::kCameraUnitSet, L"CameraAttributes"},
    {L"Effective Marker Aspect Ratio", dm::kK90Set, L"EffectiveMarkerAspectRatio"},
    {L"Rotary Shutter Mode", dm::kK90Set, L"RotaryShutterMode"},
    {L"Raw Black Code", dm::kK90Set, L"RawBlackCodeValue"},
    {L"Raw Gray Code", dm::kK90Set, L"RawGrayCodeValue"},
    {L"Raw White Code", dm::kK90Set, L"RawWhiteCodeValue"},
    {L"Monitoring Characteristics", dm::kK90Set, L"MonitoringCharacteristics"},
    {L"Monitoring Base Curve", dm::kK90Set, L"MonitoringBaseCurve"},
    {L"Monitoring Descriptions", dm::kK90Set, L"MonitoringDescriptions"},
};

// The K90 list's own lens-protocol group: "Cooke Protocol User Metadata" and
// a serial number row that shows the lens attributes item.
constexpr ItemRow kCookeRows[] = {
    {L"Focus Distance", dm::kCookeSet, L"FocusDistance"},
    {L"Aperture Value", dm::kCookeSet, L"ApertureValue"},
    {L"Aperture Ring T Stop Position", dm::kCookeSet, L"ApertureScaleSetting"},
    {L"Current Focal Length", dm::kCookeSet, L"EffectiveFocalLength"},
    {L"Hyperfocal Distance", dm::kCookeSet, L"HyperfocalDistance"},
    {L"Near Focus Distance", dm::kCookeSet, L"NearFocusDistance"},
    {L"Far Focus Distance", dm::kCookeSet, L"FarFocusDistance"},
    {L"Horizontal Field of View", dm::kCookeSet, L"HorizontalFieldOfView"},
    {L"Entrance Pupil Position", dm::kCookeSet, L"EntrancePupilPosition"},
    {L"Normalised Zoom Value", dm::kCookeSet, L"NormalisedZoomValue"},
    {L"Cooke Protocol User Metadata", dm::kCookeSet, L"CookeProtocolUserMetadata"},
    {L"Lens Serial Number", dm::kCookeSet, L"LensAttributes"},
};

// Same item name as in the last row above, but from the lens set, so a clip with both sets gets a
// row from each. It has its own table because the two sets are tested separately.
constexpr ItemRow kLensRows[] = {
    {L"Lens Attributes", dm::kLensSet, L"LensAttributes"},
};

}  // namespace

CK90RawNrtMeta::CK90RawNrtMeta() = default;
CK90RawNrtMeta::~CK90RawNrtMeta() = default;

CNrtMeta::RESULT CK90RawNrtMeta::GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) {
  // Held until the return, because block0 and block are references into m_clipInfo, not copies,
  // and are used until the last row is appended.
  boost::lock_guard<boost::mutex> lock(m_mutex);
  if (pList == nullptr) return rc::INVALID_ARG;
  if (kind != 0 && kind != 1) return rc::FAIL;
  const CLIP_INFO& block0 = m_clipInfo[0];
  const CLIP_INFO& block = m_clipInfo[kind];
  if (!block.bValid) return rc::FAIL;
  try {
    DisplayMetaList& list = *pList;
    dm::AppendOpeningRows(list, block, false);
    dm::AppendVideoRows(list, block, true, false);
    dm::AppendAudioRows(list, block);
    dm::AppendItemRows(list, block, kCameraRows);
    // Each lens table depends on its own set in block 0: 51 rows become 63 with the lens-protocol
    // set alone, 52 with the lens set alone and 64 with both.
    if (dm::HasSet(block0, dm::kCookeSet)) dm::AppendItemRows(list, block, kCookeRows);
    if (dm::HasSet(block0, dm::kLensSet)) dm::AppendItemRows(list, block, kLensRows);
    dm::AppendClosingRows(list, block);
  } catch (...) {
    CRV_LOG(1, "<CK90RawNrtMeta::GetDisplayMeta> <exception>");
    return rc::FAIL;
  }
  return rc::OK;
}
