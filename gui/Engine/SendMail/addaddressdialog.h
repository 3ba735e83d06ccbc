// The address book dialog: the addresses that may receive notification
// mail, kept in MailProperty.xml through MailConfig. Every Add and Remove
// writes the file at once.
#pragma once

#include "Engine/SendMail/maildialogbase.h"

class CustomButton;
class CustomColorListView;
class QLineEdit;
class QStandardItemModel;

class AddAddressDialog : public MailDialogBase {
  Q_OBJECT

 public:
  explicit AddAddressDialog(QWidget* parent = nullptr);
  ~AddAddressDialog() override;

  void loadMailAddress();
  void saveMailAddress();

  QLineEdit* addressEdit() const { return m_txtAddress; }
  CustomColorListView* listView() const { return m_listView; }
  QStandardItemModel* model() const { return m_model; }
  CustomButton* addButton() const { return m_btnAdd; }
  CustomButton* deleteButton() const { return m_btnDelete; }
  CustomButton* closeButton() const { return m_btnClose; }
  // The rows' texts, top to bottom.
  QStringList addresses() const;

 public slots:
  void slotBtnAddClicked();
  void slotBtnDeleteClicked();
  void slotBtnCloseClicked();

 private:
  void appendRow(const QString& address);

  QLineEdit* m_txtAddress;
  CustomButton* m_btnAdd;
  CustomColorListView* m_listView;
  CustomButton* m_btnDelete;
  CustomButton* m_btnClose;
  QStandardItemModel* m_model;  // child of the dialog
};
