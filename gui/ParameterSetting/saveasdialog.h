// The Save As dialog of a look export: Qt's own (non-native) file dialog in
// save mode without its buttons, with the type panel below the file list,
// shown inside the program's frameless frame. On Save it completes and
// checks the file name, hands folder, name and choices to the grading
// panel, and remembers the choices in SaveAsConfigure.ini.
#pragma once

#include "ParameterSetting/saveastypewidget.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QStringList>

class CCustomTitleWidget;

// Folder and file name of one export.
struct SaveAsFile {
  QString path;
  QString name;
};

enum STORE_FILENAME_STATE {
  STORE_FILENAME_OK = 0,
  STORE_FILENAME_EMPTY = 1,
  STORE_FILENAME_NO_DIR = 3,
  STORE_FILENAME_TOO_LONG = 4,
};

class SaveAsDialog : public QFileDialog {
  Q_OBJECT

 public:
  // The longest folder + "/" + name accepted is one character shorter.
  static constexpr int kMaxPathLength = 260;

  SaveAsDialog(int hiddenKinds, int hiddenInputs, QWidget* parent = nullptr);
  ~SaveAsDialog() override;

  void setFileName(const QString& name);

  // Documents + "/Tavrin/Quillmar/SaveAs/SaveAsConfigure.ini".
  static QString configFilePath();

  SaveAsTypeWidget* typeWidget() const { return m_typeWidget; }
  CCustomTitleWidget* frame() const { return m_frame; }
  QLineEdit* nameEdit() const { return m_nameEdit; }
  QComboBox* fileTypeList() const { return m_fileTypeList; }
  QListView* listView() const { return m_listView; }
  QString folderText() const { return m_path; }
  int kind() const { return m_kind; }

 public slots:
  void slotTypeShow(int nIndex);
  void slotOK();
  void slotCancel();
  void slotEditNameChanged(const QString& text);
  void slotClose();
  STORE_FILENAME_STATE slotCheck();
  void slotUpdateShowView(QStringList list);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void accept() override;

 private:
  void readConfig();
  void writeConfig();
  void adoptFileDialogParts();
  bool cameraLutShown() const { return (m_hiddenKinds & 4) == 0; }
  bool isCameraLutType() const;
  bool gammaExportMode() const;
  void showError(const QString& text);

  SaveAsTypeWidget* m_typeWidget = nullptr;
  SaveAsData m_data;
  int m_kind = 0;
  QString m_path;
  QString m_name;
  QPointer<QComboBox> m_lookInList;
  QPointer<QComboBox> m_fileTypeList;
  QPointer<QLineEdit> m_nameEdit;
  QPointer<QListView> m_listView;
  CCustomTitleWidget* m_frame = nullptr;
  int m_hiddenKinds = 0;
  QStringList m_kinds;
};
