// The lower panel of the Save As dialog: the options of the kind of export
// the dialog's file-type list selects (3D-LUT, ASC-CDL, Camera LUT), kept in
// a SaveAsData record, the file patterns the dialog's list is to show, and
// the dialog's Save and Cancel buttons.
#pragma once

#include <QStringList>
#include <QWidget>

#include <cstdint>

class CustomButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

// The choices of one Save As, handed with the folder and the file name to
// the grading panel that performs the export.
struct SaveAsData {
  std::int32_t fileType = 0;  // 0 3D-LUT, 1 ASC-CDL, 2 Camera LUT, 3 XML
  std::int32_t model = 0;     // 0 "K90", 1 "K70/K50", 2 "TOLBRA", 3 "TOLBRA 2", 4 "GVX Series", 5 "Wex Gamma"
  std::int32_t lutType = 0;   // 0 LUT, 1 user gamma
  std::int32_t media = 0;     // 0 "VK", 1 "SD"
  std::int32_t input = 0;     // position in the full input colour space list
  std::int32_t format = 0;    // position in the full 3D LUT format list
  bool xml = false;
  bool xmlAscCdl = false;
  bool xml1dLut = false;
  bool linearGain = false;
  bool ascCdl = false;
  bool viewSetting = false;
};

class SaveAsTypeWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SaveAsTypeWidget(int hiddenInputs, QWidget* parent = nullptr);
  ~SaveAsTypeWidget() override;

  void setType(int fileType);
  SaveAsData getData();
  void setData(const SaveAsData& data, bool withCameraLut);

  // The form's parts, for the dialog's layout and for tests.
  QGroupBox* cameraLutGroup() const { return m_groupboxCamLut; }
  QGroupBox* xmlGroup() const { return m_groupboxXML; }
  QGroupBox* post3DLutGroup() const { return m_groupboxPostLut; }
  QComboBox* modelList() const { return m_cmbMod; }
  QComboBox* typeList() const { return m_cmbType; }
  QComboBox* mediaList() const { return m_cmbMedia; }
  QComboBox* formatList() const { return m_cmbFormat; }
  QComboBox* inputList() const { return m_cmbInputColorSpace; }
  QCheckBox* linearGainBox() const { return m_checkboxInput; }
  QCheckBox* ascCdlBox() const { return m_checkboxASC; }
  QCheckBox* viewSettingBox() const { return m_checkboxViewSetting; }
  CustomButton* saveButton() const { return m_btnSaveAs; }
  CustomButton* cancelButton() const { return m_btnCancel; }

  // The file pattern of a 3D LUT format (its position in the full list).
  static QString formatPattern(int format);

 signals:
  void sigCancel();
  void sigOK();
  void sigUpdateShowView(QStringList list);

 public slots:
  void slotSaveAs();
  void slotCancel();
  void slotCamLutModeChange(int nIndex);
  void slotCamLutTypeChange(int nIndex);
  void slotCamLutMediaChange(int nIndex);
  void slotPost3DInputChange(int nIndex);
  void slotPost3DFormatChange(int nIndex);

 private:
  void buildForm();

  QGroupBox* m_groupboxCamLut = nullptr;
  QLabel* m_labelMode = nullptr;
  QComboBox* m_cmbMod = nullptr;
  QLabel* m_labelType = nullptr;
  QComboBox* m_cmbType = nullptr;
  QLabel* label = nullptr;
  QComboBox* m_cmbMedia = nullptr;
  QGroupBox* m_groupboxXML = nullptr;
  QCheckBox* m_checkboxXML = nullptr;
  QCheckBox* m_checkboxASC_2 = nullptr;
  QCheckBox* m_checkboxLUT = nullptr;
  QGroupBox* m_groupboxPostLut = nullptr;
  QCheckBox* m_checkboxInput = nullptr;
  QCheckBox* m_checkboxASC = nullptr;
  QCheckBox* m_checkboxViewSetting = nullptr;
  QLabel* m_labelFormat = nullptr;
  QComboBox* m_cmbFormat = nullptr;
  QLabel* m_labelInputColorSpace = nullptr;
  QComboBox* m_cmbInputColorSpace = nullptr;
  CustomButton* m_btnSaveAs = nullptr;
  CustomButton* m_btnCancel = nullptr;

  SaveAsData m_data;
  bool m_k70UserGamma = false;
};
