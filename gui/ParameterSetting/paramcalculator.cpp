/*
 * Passes colour calculations for a clip to the parameter setting panel, looked up afresh on each
 * call. Without a notifier or a panel the two calc calls return early and leave *out as it was, so
 * callers should fill it beforehand.
 */
#include "ParameterSetting/paramcalculator.h"

#include "CommonUi/mainparts.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/cparametersetting.h"

namespace {

CParameterSetting* panel() { return commonui::MainPart<CParameterSetting>::get(); }

}  // namespace

ParamCalculator::ParamCalculator(QObject* parent) : QObject(parent) {}

ParamCalculator::~ParamCalculator() = default;

void ParamCalculator::calcColorParam(CClipDataNotifier* clip, const ParamSettingData* values, ColorParam* out) {
  CParameterSetting* p = panel();
  if (clip == nullptr || p == nullptr) return;
  p->calcColorParamForClip(clip->getIClip(), values, out);
}

void ParamCalculator::calcParamSettingData(CClipDataNotifier* clip, ParamSettingData* out) {
  CParameterSetting* p = panel();
  if (clip == nullptr || p == nullptr) return;
  p->calcParamSettingDataForClip(clip->getIClip(), out);
}

// Needs no panel: a null notifier is passed on as a null clip.
void ParamCalculator::applyColorParam(CClipDataNotifier* clip, const ColorParam* stored, ColorParam* out) {
  CParameterCalc::applyColorParam(clip != nullptr ? clip->getIClip() : nullptr, stored, out);
}
