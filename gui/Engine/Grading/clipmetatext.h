// A clip's colour metadata condensed into one flat value record
// (CParameterSetting::readMetaParams fills every field).
#pragma once

#include <QString>

#include <cstdint>

struct clipMetaText {
  std::int32_t iso = 0;
  std::int32_t exposureIndex = 0;
  std::int32_t kelvin = 0;
  std::int32_t tint = 0;
  bool ledWallPresent = false;
  std::int32_t ledWallKelvin = 0;
  std::int32_t ledWallBlend = 0;
  float cdlSlope[3] = {0.0f, 0.0f, 0.0f};
  float cdlOffset[3] = {0.0f, 0.0f, 0.0f};
  float cdlPower[3] = {0.0f, 0.0f, 0.0f};
  float cdlSaturation = 0.0f;
  QString gamut;
  QString captureGamma;
  QString cdlGamma;
  QString monitoringGamma;
  QString monitoringDescription;
  QString lookGamma;
  QString lookColor;
  QString preCdlTransform;
  QString postCdlTransform;
  QString materialColorSpace;
  QString cameraModel;
  QString embeddedLutKey;
  bool fullRangeRecorded = false;  // the clip's pictures come full range (else video range)
};
