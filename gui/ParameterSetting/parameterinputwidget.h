// The "Input Settings" section of the cinema tab: exposure and material
// colour, linear RGB gains, white balance, the LED-wall compensation,
// sharpness and the LUT settings. Its values travel as one InputParam;
// each value the user sets has a recorded twin that Meta and the resets
// bring back. GUI thread only.
#pragma once

#include "Engine/Grading/cparameterCalc.h"
#include "Engine/Grading/paramsettingdata.h"

#include <QWidget>

class CListButton;
class CListTitle;
class Circle;
class CustomButton;
class ExposureWidget;
class LUTSettingWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class RGBWidget;
class SmallWidget;

class ParameterInputWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ParameterInputWidget(QWidget* parent = nullptr);
  ~ParameterInputWidget() override;

  void getParam(InputParam& out);
  void setParam(const InputParam& in, int mode);
  void loadParam(const InputParam* param, bool full);
  void setLutLists(const lutListRecord& lists);
  void setMaterialColor(const QString& text, bool hasClip);
  void setSectionEnables(bool grading, bool colour, bool reset);
  void setInputEnabled(bool on);
  void resetLinearGain(bool notify);
  void resetToOriginal();
  LUTSettingWidget* lutSettingWidget() const { return m_wiLUT; }
  const InputParam& ownValues() const { return m_param; }

  // The exposure offset step of setParam: the target exposure index on the
  // current clip (recorded at `currentRecorded`) for a set whose exposure
  // is `exposure` over its recorded `recorded`. A non-positive exposure in
  // the set keeps the current clip's recorded step.
  static int exposureTarget(int exposure, int recorded, int currentRecorded);

  CListTitle* m_wiInputTitle;
  CListButton* m_btnInputList;
  QCheckBox* m_checkInput;
  QLabel* m_labelInput;
  QPushButton* m_btnMeta;
  CustomButton* m_btnResetInput;
  QWidget* m_wiInput;
  ExposureWidget* m_wiExposure;
  QWidget* m_wiCircleRGB;
  QWidget* m_wiCircleTitle;
  CListButton* m_btnCircleList;
  QLabel* label_2;
  CustomButton* m_btnResetCircle;
  QWidget* m_wiCircleBox;
  Circle* m_wiCircle;
  QWidget* m_wiRGB_1;
  RGBWidget* m_wiRGB;
  QWidget* m_wiKelvin;
  QLabel* m_labelKelvin;
  SmallWidget* m_wiKelvinSlider;
  QWidget* m_wiTint;
  QLabel* m_wiLabelTint;
  SmallWidget* m_wiTintSlider;
  QWidget* m_wiVPMode;
  QWidget* m_wiCheckVP;
  CListButton* m_btnVPList;
  QCheckBox* m_checkVP;
  QLabel* m_wiLabelCheckVP;
  QCheckBox* m_checkVPMeta;
  QLabel* m_wiLabelCheckVPMeta;
  QWidget* m_wiICVFX;
  QLabel* m_wiLabelWallKelvin;
  SmallWidget* m_wiWallKelvinSlider;
  QLabel* m_wiLabelLightBlend;
  SmallWidget* m_wiLightBlendSlider;
  QWidget* m_wiSharp;
  QLabel* m_wiLabelSharp;
  SmallWidget* m_wiSharpSlider;
  LUTSettingWidget* m_wiLUT;
  QWidget* widget_2;

 signals:
  void sigNotifyDataChange();
  void sigResetMLutUI();

 public slots:
  void onCheckInput(bool bChecked);
  void onBtnResetInput();
  void onBtnMeta();
  void onInputDataChange();
  void onBtnResetCircle();
  void onCheckICVFXMode(bool on);
  void onCheckICVFXMeta(bool on);
  void onMaterialDataRangeChange(bool bIsFull);
  void onInvOOTFChange(const QString& strOotf);

 private:
  void pushExposure();
  void setWallEnables(bool metaCheck, bool vpCheck);

  InputParam m_param;
  bool m_notifyEnabled = true;
  bool m_modified = false;
};
