// The "Input Settings" section of the video tab: on/off, the exposure block,
// the look selection ("Look Profile" or "ACES") and the look profile. It
// loads from and saves to the panel's look values and reports user changes
// with one signal, gated so a load announces itself at most once.
#pragma once

#include "Engine/Grading/paramsettingdata.h"

#include <QWidget>

class CListButton;
class CListTitle;
class CustomButton;
class CustomComboBox;
class ExposureWidget;
class QCheckBox;
class QLabel;
class QPushButton;

class LookControlInput : public QWidget {
  Q_OBJECT

 public:
  explicit LookControlInput(QWidget* parent = nullptr);
  ~LookControlInput() override;

  void getParam(LookParam* out) const;
  void setParam(const LookParam& in);
  int currentLookIndex() const;

  // The parts, for the video tab and for tests.
  QCheckBox* enableBox() const { return m_checkInput; }
  CListButton* listButton() const { return m_btnInputList; }
  ExposureWidget* exposureWidget() const { return m_wiExposure; }
  CustomComboBox* lookCombo() const { return m_comboLookSel; }
  CustomComboBox* profileCombo() const { return m_comboProfile; }
  QPushButton* metaButton() const { return m_btnMeta; }
  CustomButton* resetButton() const { return m_btnResetInput; }

 signals:
  void sigNotifyDataChange();
  void sigCombolLookSelecdChanged(int index);

 public slots:
  void slotComboxChange(int i);
  void slotProfileComboChange(int i);
  void slotInputDataChange();
  void slotCheckInput(bool bCheck);
  void onBtnMeta();
  void slotBtnResetInput();

 private:
  void reportChange();
  void flush();

  CListTitle* m_wiInputTitle = nullptr;
  CListButton* m_btnInputList = nullptr;
  QCheckBox* m_checkInput = nullptr;
  QLabel* m_labelInput = nullptr;
  QPushButton* m_btnMeta = nullptr;
  CustomButton* m_btnResetInput = nullptr;
  QWidget* m_wiInput = nullptr;
  ExposureWidget* m_wiExposure = nullptr;
  QWidget* m_wiLookSel = nullptr;
  QLabel* m_labelLookSel = nullptr;
  CustomComboBox* m_comboLookSel = nullptr;
  QWidget* m_wiProfile = nullptr;
  QLabel* m_labelProf = nullptr;
  CustomComboBox* m_comboProfile = nullptr;

  bool m_notify = true;
  bool m_pending = false;
  LookParam m_meta;
};
