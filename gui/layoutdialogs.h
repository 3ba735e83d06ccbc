// The two layout dialogs of the "Window > Layout" menu, each shown by the
// main window inside a modal frame (CCustomModalDialog):
//   "Add Layout"      a name for the window's present layout, saved under it;
//   "Manage Layouts"  the Default layout and the saved ones, each applied or
//                     (all but Default) deleted.
// Both close with sigClose (Close or Cancel, Escape, or a saved layout).
#pragma once

#include "CommonUi/framedcontent.h"

#include <QString>
#include <QStringList>

class CMainWindow;
class CustomButton;
class CustomColorListView;
class QLabel;
class QLineEdit;
class QStandardItemModel;

class AddLayoutDialog : public FramedContentWidget {
  Q_OBJECT

 public:
  explicit AddLayoutDialog(CMainWindow* window, QWidget* parent = nullptr);
  ~AddLayoutDialog() override;

  // Empty name field, ready for typing; called before each showing.
  void reset();

  // Why a typed name cannot be saved beside the layouts taken (Default is
  // always taken), or an empty text when it can: an empty name, a name
  // taken (whatever its case, spaces simplified), or one holding a
  // character a file name may not hold (\ / : * ? " < > |, control
  // characters) or only dots.
  static QString nameRefusal(const QString& typed, const QStringList& taken);

  QLineEdit* nameEdit() const { return m_txtName; }
  CustomButton* okButton() const { return m_btnOk; }
  CustomButton* cancelButton() const { return m_btnCancel; }

 public slots:
  void slotBtnOKClicked();
  void slotBtnCancelClicked();

 protected:
  void confirm() override { slotBtnOKClicked(); }

 private:
  CMainWindow* m_window;
  QLabel* m_lblName;
  QLineEdit* m_txtName;
  CustomButton* m_btnOk;
  CustomButton* m_btnCancel;
};

class ManageLayoutsDialog : public FramedContentWidget {
  Q_OBJECT

 public:
  explicit ManageLayoutsDialog(CMainWindow* window, QWidget* parent = nullptr);
  ~ManageLayoutsDialog() override;

  // The list again from the layout index: Default first, then the saved
  // layouts in the order they were saved; nothing selected.
  void reload();

  // The rows' texts, top to bottom.
  QStringList layouts() const;
  CustomColorListView* listView() const { return m_listView; }
  CustomButton* applyButton() const { return m_btnApply; }
  CustomButton* deleteButton() const { return m_btnDelete; }
  CustomButton* closeButton() const { return m_btnClose; }
  // Selects the row (-1: none).
  void selectRow(int row);

 public slots:
  void slotBtnApplyClicked();
  void slotBtnDeleteClicked();
  void slotBtnCloseClicked();

 private:
  // The selected row, or -1.
  int selectedRow() const;
  void updateButtons();

  CMainWindow* m_window;
  CustomColorListView* m_listView;
  QStandardItemModel* m_model;  // child of the dialog
  CustomButton* m_btnApply;
  CustomButton* m_btnDelete;
  CustomButton* m_btnClose;
};
