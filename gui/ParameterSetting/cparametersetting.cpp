#include "ParameterSetting/cparametersetting.h"

#include "Engine/ParameterMng/parametermng.h"

CParameterSetting::CParameterSetting(QWidget* parent) : QWidget(parent) {}

CParameterSetting::~CParameterSetting() = default;

void CParameterSetting::getCurrentParam(ParamSettingData& data) const { data.cinema = m_controls.cinema; }

void CParameterSetting::readMetaParams(clipMetaText& meta, const corvel::CLIP_INFO*, int) const {
  meta.iso = 800;
  meta.exposureIndex = 800;
  meta.kelvin = 5500;
  meta.tint = 0;
  for (int i = 0; i < 3; ++i) {
    meta.cdlSlope[i] = 1.0f;
    meta.cdlOffset[i] = 0.0f;
    meta.cdlPower[i] = 1.0f;
  }
  meta.cdlSaturation = 1.0f;
  meta.ledWallPresent = false;
  meta.ledWallKelvin = 6500;
  meta.ledWallBlend = 100;
  meta.lookGamma.clear();
  meta.lookColor.clear();
  meta.preCdlTransform.clear();
  meta.postCdlTransform.clear();
  meta.embeddedLutKey.clear();
  meta.cameraModel.clear();
}

void CParameterSetting::slotCurrentClipChanged(CClipDataNotifier* pClipData, ParameterDataNotifier* pParaData) {
  m_pItemParam = nullptr;
  m_pClipData = pClipData;
  m_pParaData = pParaData;
  if (m_pClipData != nullptr && m_pParaData != nullptr) m_pParaData->notifyDataReseted();
}
