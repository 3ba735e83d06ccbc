// The "Viewer Settings" section of the grading tabs: post LUT, the HDR
// transfer functions of an HDR workspace and the ACES look and output
// transforms of an ACES workspace. In cinema mode every row is live; in
// look mode only the on/off switch carries a value. GUI thread only.
#pragma once

#include "Engine/Grading/cparameterCalc.h"
#include "Engine/Grading/paramsettingdata.h"

#include <QWidget>

class CListButton;
class CListTitle;
class CustomComboBox;
class QCheckBox;
class QLabel;

class ViewerSettingWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ViewerSettingWidget(QWidget* parent = nullptr);
  ~ViewerSettingWidget() override;

  void setCinemaMode(bool on);
  void getParam(ViewerParam& out) const;
  void setParam(const ViewerParam& in);
  void loadParam(const ViewerParam* param, bool apply);
  void setLutLists(const lutListRecord& lists);
  void updateEnables(bool aces, bool hdr);

  bool cinemaMode() const { return m_cinemaMode; }
  int workspace() const { return m_workspace; }
  const ViewerParam& defaults() const { return m_default; }

  CListTitle* m_wiViewerTitle;
  CListButton* m_btnViewerList;
  QCheckBox* m_checkViewer;
  QLabel* m_labTitleName;
  QLabel* m_labColorSpace;
  CustomComboBox* m_comboColorSpace;
  QLabel* m_labColorSpace_HDR_title;
  QLabel* m_labHDR1;
  CustomComboBox* m_comboHdrEotf;
  QLabel* m_labHDR2;
  CustomComboBox* m_comboHdrOotf;
  QLabel* m_labColorSpace_aces_title;
  QLabel* m_labACES0;
  CustomComboBox* m_comboAcesVer;
  QLabel* m_labACES1;
  CustomComboBox* m_comboAcesLmt;
  QLabel* m_lab_odt;
  CustomComboBox* m_comboAcesOut;

 signals:
  void sigNotifyDataChange();

 public slots:
  void slotViewerCheckBoxClicked(bool bChicked);
  void slotComboChanged(int index);
  void slotComboAcesLmtChanged(int index);
  void slotComboAcesOutChanged(int index);
  void slotComboHdrEotfChanged(int index);
  void slotComboHdrOotfChanged(int index);
  void slotResetUI();
  void slotWorkspaceChaned(int code);

 private:
  void showStrings(const ViewerParam& in, bool quiet);

  ViewerParam m_default;
  bool m_cinemaMode = false;
  int m_workspace = 0;
  bool m_isAces = false;
  bool m_isHdr = false;
  QString m_postLutText;
  int m_lmtIndex = 0;
  int m_odtIndex = 0;
  int m_eotfIndex = 0;
  int m_ootfIndex = 0;
  bool m_rebuildingPostLut = false;
  bool m_rebuildingOotf = false;
  lutListRecord m_lists;
};
