// The PDF catalogue's configuration dialog "Catalog PDF Configuration":
// title, description, layout, the metadata keys each block lists and the
// PDF file, with a live preview of one clip's block. OK stores all but the
// file in the window property file's "PdfConfig" section.
#pragma once

#include "WindowPropertyConfig/catalogconfig.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class CClipDataNotifier;
class ClipMetaWidget;
class CustomButton;
class QLineEdit;
class QRadioButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QTextEdit;

class GenCatalogConfigDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxDescriptionChars = 3000;
  static constexpr int kMaxDescriptionLines = 60;

  explicit GenCatalogConfigDlg(QWidget* parent = nullptr);
  ~GenCatalogConfigDlg() override;

  void setClip(CClipDataNotifier* clip);
  catalogConfig& config() { return m_settings; }

  // A stored description within both limits: its first 60 lines, then its
  // first 3000 characters.
  static QString limitDescription(const QString& text);
  // The folder the next "..." question starts in (for the program's life).
  static QString lastPdfFolder();

  // How the clip browser runs the dialog: exec, or the installed hook (tests
  // answer through it and return the dialog's result).
  using ExecHook = std::function<int(GenCatalogConfigDlg&)>;
  static void setExecHook(ExecHook hook);
  int run();

  QStandardItemModel* metaModel() const { return m_metaModel; }
  QTableView* keyTable() const { return m_tableKeys; }
  QLineEdit* titleEdit() const { return m_edtTitle; }
  QTextEdit* descriptionEdit() const { return m_edtDescription; }
  QLineEdit* pathEdit() const { return m_edtPath; }
  QRadioButton* oneStillButton() const { return m_rdoLayout1Thn; }
  QRadioButton* threeStillsButton() const { return m_rdoLayout3Thn; }
  ClipMetaWidget* preview() const { return m_wgtClipInfo; }
  CustomButton* okButton() const { return m_btnOk; }

 public slots:
  void slotBtnOkClicked();
  void slotItemChanged(QStandardItem* item);
  void slotLayoutBtnToggled(bool checked);
  void slotBtnPathClick();
  void slotBtnClearTitle();
  void slotBtnClearDescr();
  void slotBtnClearSelMeta();
  void slotBtnDefaultSelMeta();
  void onDescTextChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fillMetaTable();
  void checkMetaKeys(const QStringList& keys);
  void collectCheckedKeys();

  QStandardItemModel* m_metaModel = nullptr;
  CClipDataNotifier* m_previewClip = nullptr;
  catalogConfig m_settings;
  QLineEdit* m_edtTitle = nullptr;
  QTextEdit* m_edtDescription = nullptr;
  ClipMetaWidget* m_wgtClipInfo = nullptr;
  QRadioButton* m_rdoLayout1Thn = nullptr;
  QRadioButton* m_rdoLayout3Thn = nullptr;
  QLineEdit* m_edtPath = nullptr;
  QTableView* m_tableKeys = nullptr;
  CustomButton* m_btnOk = nullptr;
  bool m_filling = false;
};
