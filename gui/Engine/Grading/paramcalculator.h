// Colour parameters of a clip that is not on the grading panel (a playlist
// item whose clip was never shown there), computed with the panel's rules.
// Callers make one on the stack, call one operation and drop it.
#pragma once

#include "Engine/Grading/paramsettingdata.h"

#include <fendrel/ColorParam.h>

#include <QObject>

class CClipDataNotifier;

class ParamCalculator : public QObject {
  Q_OBJECT

 public:
  explicit ParamCalculator(QObject* parent = nullptr);
  ~ParamCalculator() override;

  // The ColorParam the panel would compute for the clip with the values;
  // any null argument leaves out untouched. The scopes are left alone.
  void calcColorParam(CClipDataNotifier* clip, const ParamSettingData* values, ColorParam* out);
  // The panel values the clip starts with: the panel's values with the
  // cinema input section taken from the clip's metadata.
  void calcParamSettingData(CClipDataNotifier* clip, ParamSettingData* out);
  // The clip's engine default with the stored colour-space, white-balance,
  // LED-wall, sharpness and LUT choices laid over it (white balance off).
  void applyColorParam(CClipDataNotifier* clip, const ColorParam* stored, ColorParam* out);
};
