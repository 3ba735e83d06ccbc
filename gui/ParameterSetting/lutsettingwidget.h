// The LUT section of the input settings: grading colour space (workspace),
// colour gamut, tone curve, pre-LUT (profile) and the tone-curve editor.
// Its values live in a LutParam; every tone-curve change asks the RAW
// development engine for the display curves the editor draws. GUI thread
// only.
#pragma once

#include "Engine/Grading/cparameterCalc.h"
#include "Engine/Grading/paramsettingdata.h"

#include <QStringList>
#include <QWidget>

class CCurveAdjustment;
class CustomComboBox;
class ExposureWidget;
class QLabel;

class LUTSettingWidget : public QWidget {
  Q_OBJECT

 public:
  explicit LUTSettingWidget(QWidget* parent = nullptr);
  ~LUTSettingWidget() override;

  LutParam getParam();
  void setParam(const LutParam* p);
  void updateForInputColorSpace(LutParam* p, bool load, bool resetEditor);
  void addUserGamma(const QString& name);
  void updateUserGamma(const QString& name);
  void removeUserGamma(const QString& name);
  void renameUserGamma(const QString& oldName, const QString& newName);
  void setGammaEditorShown(bool shown);

  // Copies of the grading panel's twelve LUT name lists.
  void setLutLists(const lutListRecord& lists) { m_lists = lists; }
  // The exposure section whose input colour space drives the input class.
  void setExposureWidget(ExposureWidget* exposure) { m_exposure = exposure; }

  int inputClass() const { return m_inputClass; }
  int primariesCode() const { return m_primaries; }
  QString rememberedColour() const { return m_rememberedColour; }
  QString rememberedToneCurve() const { return m_rememberedToneCurve; }
  QString rememberedProfile() const { return m_rememberedProfile; }
  int userGammaCount() const { return m_userGammaCount; }

  QWidget* m_wiViewerWorkSpace;
  QLabel* m_labWorkSpace;
  CustomComboBox* m_comboWorkSpace;
  QWidget* m_wiViewerColorSpace;
  QLabel* m_labColorSpace;
  CustomComboBox* m_comboColorSpace;
  QWidget* m_wiViewerLUT;
  QLabel* m_labLUT;
  CustomComboBox* m_comboLUT;
  QWidget* m_wiViewerProfile;
  QLabel* m_labProfile;
  CustomComboBox* m_comboProfile;
  QWidget* m_wiLUT;
  CCurveAdjustment* m_wiCurves;

 signals:
  void sigNotifyDataChange();
  void sigWorkspaceChanged(int code);

 public slots:
  void slotIndexChangedComboColor(int index);
  void slotIndexChangedComboLUT(int index);
  void slotIndexChangedComboWorkSpace(int index);
  void slotIndexChangedComboProfile(int index);
  void slotLUTCurveChanged(void* pEditLUTAddr);
  void slotEditCheckBoxClicked(bool bChecked);
  void slotLUTDataChanged();
  void slotLUTChannelChanged(int channel);

 private:
  void announce();
  // Runs GetLutCurve for `name`; identity tables when the call fails or
  // there is no engine. Returns the editable answer (true on failure).
  bool fetchCurves(const QString& name, bool* answered);
  void removeAcesItems();
  void selectText(CustomComboBox* combo, const QString& text);
  void appendSeparatedList(int list);
  void fitPopups();
  // A batch: the caller's notify state is kept, one announcement at the end
  // when a value differs from the snapshot.
  void beginBatch();
  void endBatch();

  LutParam m_param;
  LutParam m_batchSnapshot;
  QString m_rememberedColour;
  QString m_rememberedToneCurve;
  QString m_rememberedProfile;
  QStringList m_workspaceNames;
  QStringList m_colourNames;
  lutListRecord m_lists;
  int m_inputClass = 0;
  int m_primaries = 0;
  bool m_notify = true;
  bool m_pending = false;
  int m_batchDepth = 0;
  bool m_workspaceReaction = true;
  bool m_lastEditable = true;
  bool m_gammaEditorShown = false;
  int m_userGammaCount = 0;
  bool m_extraGamuts = false;
  ExposureWidget* m_exposure = nullptr;
};

// Whether two LUT value sets are the same (texts, flags, knots and tables).
bool sameLutParam(const LutParam& a, const LutParam& b);
