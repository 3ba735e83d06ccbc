#include "ParameterSetting/cparametersetting.h"

#include "Engine/ParameterMng/parametermng.h"

CParameterSetting::CParameterSetting(QWidget* parent) : QWidget(parent) {
  readMetaParams(m_clipMeta, nullptr, 0);
}

CParameterSetting::~CParameterSetting() = default;

void CParameterSetting::getCurrentParam(ParamSettingData& data) const { data.cinema = m_controls.cinema; }

void CParameterSetting::slotCurrentClipChanged(CClipDataNotifier* pClipData, ParameterDataNotifier* pParaData) {
  m_pItemParam = nullptr;
  m_pClipData = pClipData;
  m_pParaData = pParaData;
  if (m_pClipData != nullptr && m_pParaData != nullptr) m_pParaData->notifyDataReseted();
}
