// Camera unit acquisition metadata set: the camera's settings for a frame.
#pragma once

#include "grvn/AcquisitionMetadata.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Items in coding order: local tag, value type, member stem.
#define GRVN_CAMERA_UNIT_ITEMS(X)                                       \
  X(0x8100, KLVKey, AutoExposureMode)                                   \
  X(0x8115, std::uint16_t, ExposureIndexOfPhotoMeter)                   \
  X(0x8119, std::uint32_t, ExposureIndexOfPhotoMeterInLongInteger)      \
  X(0x8101, std::uint8_t, AutoFocusSensingAreaSetting)                  \
  X(0x8102, std::uint8_t, ColourCorrectionFilterWheelSetting)           \
  X(0x8103, std::uint16_t, NeutralDensityFilterWheelSetting)            \
  X(0x811C, bool, RotaryShutter)                                        \
  X(0x811D, std::uint8_t, OpticalAntiAliasingFilter)                    \
  X(0x8104, std::uint16_t, ImageSensorEffectiveWidth)                   \
  X(0x8105, std::uint16_t, ImageSensorEffectiveHeight)                  \
  X(0x8106, MXFRational, CaptureFrameRate)                              \
  X(0x8107, std::uint8_t, ImageSensorReadoutMode)                       \
  X(0x811E, std::uint8_t, ImageSensorDecimationRatio)                   \
  X(0x811F, std::uint8_t, ImageScanDirection)                           \
  X(0x8108, std::uint32_t, ShutterSpeedAngle)                           \
  X(0x8109, MXFRational, ShutterSpeedTime)                              \
  X(0x810A, std::int16_t, CameraMasterGainAdjustment)                   \
  X(0x810B, std::uint16_t, ISOSensitivity)                              \
  X(0x811A, std::uint32_t, ISOSensitivityInLongInteger)                 \
  X(0x8118, std::vector<MXFRational>, ColourMatrix)                     \
  X(0x810C, std::uint16_t, ElectricalExtenderMagnification)             \
  X(0x810D, std::uint8_t, AutoWhiteBalanceMode)                         \
  X(0x810E, std::uint16_t, WhiteBalance)                                \
  X(0x811B, std::int16_t, TintCorrection)                               \
  X(0x810F, std::int16_t, CameraMasterBlackLevel)                       \
  X(0x8110, std::uint16_t, CameraKneePoint)                             \
  X(0x8111, MXFRational, CameraKneeSlope)                               \
  X(0x8112, std::uint16_t, CameraLuminanceDynamicRange)                 \
  X(0x3210, KLVKey, CaptureGammaEquation)                               \
  X(0x3219, KLVKey, CaptureColourPrimaries)                             \
  X(0x321A, KLVKey, CodingEquations)                                    \
  X(0x8120, std::uint8_t, LuminanceCodeRange)                           \
  X(0x8116, std::uint8_t, GammaForCDL)                                  \
  X(0x8121, std::uint8_t, ColourForCDL)                                 \
  X(0x8122, std::string, AcquisitionSettingProcedure)                   \
  X(0x8113, std::string, CameraSettingFileURI)                          \
  X(0x8114, std::string, CameraAttributes)                              \
  X(0x8117, std::vector<Binary16>, ASCCDL)

// Holds camera settings as optional values, with storage and accessors generated from the rows of
// GRVN_CAMERA_UNIT_ITEMS. Presence is separate from value: a stored zero or empty string still
// counts as present until it is removed, and reading an absent item throws
// util::assertion_failure. Setters store what they are given without range checks, so a string too
// long for a 16-bit length is accepted here and refused only by the coder. Items are independent:
// setting ISOSensitivity leaves ISOSensitivityInLongInteger as it was.
class CameraUnitMetadata : public AcquisitionMetadataObject {
 public:
  // The base class receives the set key here; it differs from the lens unit key only in its
  // thirteenth byte, 0x02 instead of 0x01.
  CameraUnitMetadata() : AcquisitionMetadataObject(grvn::kCameraUnitMetadataSetKey) {}
  ~CameraUnitMetadata() override;

  static std::shared_ptr<CameraUnitMetadata> create();

  // The row X(0x8106, MXFRational, CaptureFrameRate) becomes hasCaptureFrameRate,
  // getCaptureFrameRate, setCaptureFrameRate, removeCaptureFrameRate and the member
  // CaptureFrameRate_. The expansion drops the tag, so changing a tag in the list does not alter
  // this class. Each row ends in a private section, so a public member added below needs its own
  // access specifier.
  GRVN_CAMERA_UNIT_ITEMS(GRVN_ACQUISITION_ITEM)
};
