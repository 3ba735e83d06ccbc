// The grading panel: shows the colour settings of the current clip or
// playlist item and turns the user's edits into colour parameters for the
// players.
#pragma once

#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/paramsettingdata.h"

#include <fendrel/ClipInfo.h>

#include <QString>
#include <QWidget>

#include <cstdint>

// The colour metadata of one clip in one flat record.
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
};

class CParameterSetting : public QWidget {
  Q_OBJECT

 public:
  explicit CParameterSetting(QWidget* parent = nullptr);
  ~CParameterSetting() override;

  // The panel's current values.
  void getCurrentParam(ParamSettingData& data) const;
  // Fills the record from the clip information (may be null) and the
  // clip's codec type (0 without clip). This panel sets the numeric
  // defaults; the texts stay empty.
  void readMetaParams(clipMetaText& meta, const corvel::CLIP_INFO* info, int codec) const;

 public slots:
  // Takes up a new current clip and its parameter holder; with both given it
  // announces the reset through the holder.
  void slotCurrentClipChanged(CClipDataNotifier* pClipData, ParameterDataNotifier* pParaData);

 protected:
  // The values of the panel's controls.
  ParamSettingData m_controls;

 private:
  CClipDataNotifier* m_pClipData = nullptr;
  ParameterDataNotifier* m_pParaData = nullptr;
  ParamSettingData* m_pItemParam = nullptr;
};
