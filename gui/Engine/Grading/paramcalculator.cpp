/*
 * Unwraps a clip notifier to its IClip and hands the work to CParameterCalc, keeping no state
 * between calls.
 */
#include "Engine/Grading/paramcalculator.h"

#include "CommonUi/mainparts.h"
#include "Engine/Grading/cparameterCalc.h"
#include "Engine/cclipdatanotifier.h"

namespace {

// The grading panel's computations (the start-up sets the source).
CParameterCalc* panel() { return commonui::MainPart<CParameterCalc>::get(); }

}  // namespace

ParamCalculator::ParamCalculator(QObject* parent) : QObject(parent) {}

ParamCalculator::~ParamCalculator() = default;

void ParamCalculator::calcColorParam(CClipDataNotifier* clip, const ParamSettingData* values, ColorParam* out) {
  CParameterCalc* p = panel();
  // Without a clip or a registered panel, out keeps its contents, so callers must initialise it
  // beforehand.
  if (clip == nullptr || p == nullptr) return;
  p->calcColorParamForClip(clip->getIClip(), values, out);
}

void ParamCalculator::calcParamSettingData(CClipDataNotifier* clip, ParamSettingData* out) {
  CParameterCalc* p = panel();
  if (clip == nullptr || p == nullptr) return;
  p->calcParamSettingDataForClip(clip->getIClip(), out);
}

void ParamCalculator::applyColorParam(CClipDataNotifier* clip, const ColorParam* stored, ColorParam* out) {
  // Being static, this call works before a panel exists; a null notifier is passed on as a null
  // IClip instead of returning early.
  CParameterCalc::applyColorParam(clip != nullptr ? clip->getIClip() : nullptr, stored, out);
}
