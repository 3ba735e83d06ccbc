/*
 * Builds the ordered list of display rows for one metadata block of a clip. GetDisplayMeta checks
 * its arguments and the block, then passes the list through a chain of shared append helpers and
 * fills the middle from the tables below, chosen by camera kind. Two blocks are in play: the
 * chosen one supplies the values of the table rows, while block 0 decides whether the RG810 lens
 * rows appear. The tables are constant; the blocks and the camera kind are members read under the
 * model's mutex.
 */
#include "readers/K70RawNrtMeta.h"

#include <fendrel/Log.h>

#include <boost/thread/lock_guard.hpp>

using corvel::CLIP_INFO;
namespace rc = corvel::rc;
namespace dm = corvel::display;
using dm::ItemRow;
using dm::ValueForm;

namespace {

// Aliases for two set names. The columns of each row below are the label, the set and the item
// within that set; a row without a fourth column keeps the default value form.
constexpr const wchar_t* kCums = dm::kCameraUnitSet;
constexpr const wchar_t* kK90 = dm::kK90Set;

// The K90 set rows before the shared look, monitoring and LED wall rows.
constexpr ItemRow kK90SetRows[] = {
    {L"Effective Marker Aspect Ratio", kK90, L"EffectiveMarkerAspectRatio"},
    {L"User Frame Line1", kK90, L"UserFrameLine1"},
    {L"User Frame Line2", kK90, L"UserFrameLine2"},
    {L"Active Area Aspect Ratio", kK90, L"ActiveAreaAspectRatio"},
    {L"Pixel Aspect Ratio", kK90, L"PixelAspectRatio"},
    {L"Image Orientation", kK90, L"ImageOrientation"},
    {L"Raw Black Code", kK90, L"RawBlackCodeValue"},
    {L"Raw Gray Code", kK90, L"RawGrayCodeValue"},
    {L"Raw White Code", kK90, L"RawWhiteCodeValue"},
};

// The RG810 camera's rows.
constexpr ItemRow kRg810Rows[] = {
    {L"Exposure Index", kCums, L"ExposureIndexOfPhotoMeter"},
    {L"ND Filter Wheel", kCums, L"NeutralDensityFilterWheelSetting", ValueForm::NdFilter},
    {L"Image Sensor Dimension Effective Width", kCums, L"ImageSensorDimensionEffectiveWidth", ValueForm::Microns},
    {L"Image Sensor Dimension Effective Height", kCums, L"ImageSensorDimensionEffectiveHeight", ValueForm::Microns},
    {L"Image Sensor Readout Mode", kCums, L"ImageSensorReadoutMode"},
    {L"Shutter Speed Angle", kCums, L"ShutterSpeedAngle", ValueForm::ShutterAngle},
    {L"Camera Master Gain Adjustment", kCums, L"CameraMasterGainAdjustment"},
    {L"ISO Sensitivity", kCums, L"ISOSensitivity"},
    {L"Auto White Balance Mode", kCums, L"AutoWhiteBalanceMode"},
    {L"White Balance", kCums, L"WhiteBalance"},
    {L"Camera Knee Point", kCums, L"CameraKneePoint"},
    {L"Camera Knee Slope", kCums, L"CameraKneeSlope"},
    {L"Capture Gamma Equation", kCums, L"CaptureGammaEquation"},
    {L"Camera Attributes", kCums, L"CameraAttributes"},
    {L"Effective Marker Aspect Ratio", kK90, L"EffectiveMarkerAspectRatio"},
    {L"Raw Black Code", kK90, L"RawBlackCodeValue"},
    {L"Raw Gray Code", kK90, L"RawGrayCodeValue"},
    {L"Raw White Code", kK90, L"RawWhiteCodeValue"},
    {L"Monitoring Base Curve", kK90, L"MonitoringBaseCurve"},
    {L"Monitoring Descriptions", kK90, L"MonitoringDescriptions"},
};

constexpr ItemRow kRg810LensRows[] = {
    {L"Iris F-Number", dm::kLensSet, L"IrisFNumber"},
    {L"Lens Attributes", dm::kLensSet, L"LensAttributes"},
};

}  // namespace

CK70RawNrtMeta::CK70RawNrtMeta() = default;
CK70RawNrtMeta::~CK70RawNrtMeta() = default;

CNrtMeta::RESULT CK70RawNrtMeta::GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  if (pList == nullptr) return rc::INVALID_ARG;
  if (kind != 0 && kind != 1) return rc::FAIL;
  const CLIP_INFO& block0 = m_clipInfo[0];
  const CLIP_INFO& block = m_clipInfo[kind];
  if (!block.bValid) return rc::FAIL;
  try {
    DisplayMetaList& list = *pList;
    dm::AppendOpeningRows(list, block, true);
    dm::AppendVideoRows(list, block, true, false);
    dm::AppendEmbeddedLutRow(list, block);
    dm::AppendAudioRows(list, block);
    // The RG810 table has 20 rows, which makes 56 with the shared groups and 58 with the two lens
    // rows. Nothing from the else branch is added for this camera.
    if (m_cameraKind == CAMERA_PAVO_RG810) {
      dm::AppendItemRows(list, block, kRg810Rows);
      // Presence is tested on block 0 even for kind 1, so the sidecar's list gains these rows
      // exactly when the MXF block has the lens set, whatever the sidecar itself holds.
      if (dm::HasSet(block0, dm::kLensSet)) dm::AppendItemRows(list, block, kRg810LensRows);
    } else {
      // The GVX-7100 camera's capture gamma item is not shown.
      dm::AppendItemRows(list, block, dm::CameraUnitRows(),
                         m_cameraKind == CAMERA_GVX7100 ? L"Capture Gamma Equation" : nullptr);
      dm::AppendItemRows(list, block, kK90SetRows);
    // Still inside the else branch, despite the indentation.
    dm::AppendItemRows(list, block, dm::LookRows());
    dm::AppendItemRows(list, block, dm::MonitoringRows());
    dm::AppendItemRows(list, block, dm::LedWallRows());
      dm::AppendPostureRows(list, kind, block0, block);
      dm::AppendCookeRows(list, block0, block);
      dm::AppendLensRows(list, block0, block);
    }
    dm::AppendClosingRows(list, block);
  } catch (...) {
    CRV_LOG(1, "<CK70RawNrtMeta::GetDisplayMeta> <exception>");
    return rc::FAIL;
  }
  return rc::OK;
}
