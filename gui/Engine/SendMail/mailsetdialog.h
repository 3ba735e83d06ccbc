// The mail account dialog: sender address, SMTP server, port, login,
// password and TLS, read from and written to MailProperty.xml through
// MailConfig.
#pragma once

#include "Engine/SendMail/maildialogbase.h"

class CustomButton;
class QCheckBox;
class QLabel;
class QLineEdit;

class MailSetDialog : public MailDialogBase {
  Q_OBJECT

 public:
  explicit MailSetDialog(QWidget* parent = nullptr);
  ~MailSetDialog() override;

  // Overwrites all fields and the SSL box, so edits not yet saved are lost.
  void loadMailServer();
  // Stores the fields without checking them; the checks are made in soltBtnOKClicked, so a direct
  // call skips them.
  void saveMailServer();

  // The widgets handed out here belong to the dialog: callers must not delete them or use them
  // after it is gone.
  QLineEdit* mailAddressEdit() const { return m_txtMailAddress; }
  QLineEdit* smtpServerEdit() const { return m_txtSmtpServer; }
  QLineEdit* serverPortEdit() const { return m_txtServerPort; }
  QLineEdit* accountEdit() const { return m_txtAccount; }
  QLineEdit* passwordEdit() const { return m_txtPassword; }
  QCheckBox* sslCheckBox() const { return m_chkSSL; }
  CustomButton* okButton() const { return m_btnOK; }
  CustomButton* cancelButton() const { return m_btnCancel; }

 public slots:
  void soltBtnOKClicked();
  void soltBtnCancelClicked();

 protected:
  // Sends a keyboard confirm through the same checks as the OK button.
  void confirm() override { soltBtnOKClicked(); }

 private:
  // The field must not be null, as it receives the focus.
  void refuse(QLineEdit* field, const QString& text);

  QLabel* m_lbMailAddress;
  QLineEdit* m_txtMailAddress;
  QLabel* m_lbStmpServer;
  QLineEdit* m_txtSmtpServer;
  QLabel* m_lbServerPort;
  QLineEdit* m_txtServerPort;
  QLabel* m_lbAccount;
  QLineEdit* m_txtAccount;
  QLabel* m_lbPassword;
  QLineEdit* m_txtPassword;
  QCheckBox* m_chkSSL;
  CustomButton* m_btnOK;
  CustomButton* m_btnCancel;
};
