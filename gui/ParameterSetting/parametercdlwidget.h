// The "ASC-CDL" section of a grading tab: on/off, Contrast, Brightness, the
// Lift, Gamma and Gain groups and Saturation; loads an ASC CDL file through
// the engine, restores the clip's recorded values (Meta) or the defaults
// (Reset), and opens the colour wheels that follow the three groups. Every
// change is announced once with sigNotifyDataChange.
#pragma once

#include "Engine/Grading/paramsettingdata.h"

#include <QString>
#include <QWidget>

class CListButton;
class CListTitle;
class Circles;
class CustomButton;
class QCheckBox;
class QLabel;
class QPushButton;
class RGBWidget;
class SmallWidget;

class ParameterCDLWidget : public QWidget {
  Q_OBJECT

 public:
  // The filter of the Load dialog: Qt reads the patterns between the
  // brackets, separated by spaces.
  static const char* const kLoadFilter;
  static const char* const kLoadError;

  explicit ParameterCDLWidget(QWidget* parent = nullptr);
  ~ParameterCDLWidget() override;

  void getParam(CdlParam* out) const;
  void setParam(const CdlParam& p);
  void setMetaParam(const CdlParam* meta, bool apply);
  void setCdlEnabled(bool on);

  // The parts, for the owning tab and for tests.
  QCheckBox* enableBox() const { return m_checkASC; }
  CListButton* listButton() const { return m_btnASCList; }
  QPushButton* circleButton() const { return m_btnCircle; }
  QPushButton* loadButton() const { return m_btnLoadASC; }
  QPushButton* metaButton() const { return m_btnMeta; }
  CustomButton* resetButton() const { return m_btnResetASC; }
  SmallWidget* contrastControl() const { return m_wiContrastSlider; }
  SmallWidget* brightnessControl() const { return m_wiBrightnessSlider; }
  SmallWidget* saturationControl() const { return m_wiASCSaturationSlider; }
  RGBWidget* liftGroup() const { return m_wiASCOffset; }
  RGBWidget* gammaGroup() const { return m_wiASCPower; }
  RGBWidget* gainGroup() const { return m_wiASCSlope; }
  Circles* wheels() const { return m_circles; }
  QString lastFile() const { return m_lastFile; }

 signals:
  void sigNotifyDataChange();

 public slots:
  void slotBtnCircles(bool bChange = true);
  void Reset();
  void onBtnMeta();
  void slotBtnReset();
  void slotCheckCDL(bool bCheck);
  void slotCdlDataChange();
  void slotLoadASC();

 private:
  void buildControls();
  void resetGroups(bool toDefaults, bool basic, bool gain, bool lift, bool gamma, bool asDefault);
  void resetBySender(bool toDefaults);
  void showValues(double contrast, double brightness, double saturation, const double gain[3],
                  const double lift[3], const double gamma[3]);

  CListTitle* m_wiASCTitle = nullptr;
  CListButton* m_btnASCList = nullptr;
  QCheckBox* m_checkASC = nullptr;
  QLabel* m_labelASC = nullptr;
  QPushButton* m_btnCircle = nullptr;
  QPushButton* m_btnLoadASC = nullptr;
  QPushButton* m_btnMeta = nullptr;
  CustomButton* m_btnResetASC = nullptr;
  QWidget* m_wiImageContrast = nullptr;
  SmallWidget* m_wiContrastSlider = nullptr;
  QWidget* m_wiImageBrightness = nullptr;
  SmallWidget* m_wiBrightnessSlider = nullptr;
  RGBWidget* m_wiASCOffset = nullptr;
  RGBWidget* m_wiASCPower = nullptr;
  RGBWidget* m_wiASCSlope = nullptr;
  QWidget* m_wiASCSaturation = nullptr;
  SmallWidget* m_wiASCSaturationSlider = nullptr;
  QWidget* m_rowLift = nullptr;
  QWidget* m_rowGamma = nullptr;
  QWidget* m_rowGain = nullptr;

  CdlParam m_meta;
  bool m_notify = true;
  bool m_pending = false;
  Circles* m_circles = nullptr;  // belongs to the main window
  QString m_lastFile;
};
