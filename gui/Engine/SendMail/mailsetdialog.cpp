/*
 * Shows the mail account in a form and stores it again when the user confirms. The constructor
 * builds the widgets and fills them from MailConfig. OK checks the fields from the top and stops
 * at the first one that fails; if none does, it saves and then asks the frame to close through
 * sigClose. Cancel asks for the same close without saving.
 */
#include "Engine/SendMail/mailsetdialog.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "Engine/SendMail/mailconfig.h"
#include "capplog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr const char* kMailSetDialogSource = "Engine\\SendMail\\mailsetdialog";

// The parent owns the label, and the object name lets style sheets and findChild reach it.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setMinimumSize(65, 24);
  return label;
}

QLineEdit* makeEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMinimumSize(180, 24);
  return edit;
}

}  // namespace

MailSetDialog::MailSetDialog(QWidget* parent) : MailDialogBase(parent) {
  setObjectName(QStringLiteral("MailSetDialog"));
  resize(320, 215);
  commonui::installCustomStyle(this);

  m_lbMailAddress = makeLabel(this, "m_lbMailAddress", tr("Mail Address"));
  m_txtMailAddress = makeEdit(this, "m_txtMailAddress");
  m_txtMailAddress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_lbStmpServer = makeLabel(this, "m_lbStmpServer", tr("SMTP Server"));
  m_txtSmtpServer = makeEdit(this, "m_txtSmtpServer");
  m_lbServerPort = makeLabel(this, "m_lbServerPort", tr("Server Port"));
  m_txtServerPort = makeEdit(this, "m_txtServerPort");
  // Typing is limited to at most six digits. The pattern also accepts an empty field, so the OK
  // slot has to test for that itself. setText is not held to the validator, so a port read from
  // the file is shown as it stands.
  m_txtServerPort->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_txtServerPort));
  m_lbAccount = makeLabel(this, "m_lbAccount", tr("Account"));
  m_txtAccount = makeEdit(this, "m_txtAccount");
  m_lbPassword = makeLabel(this, "m_lbPassword", tr("Password"));
  m_txtPassword = makeEdit(this, "m_txtPassword");
  // This hides the characters on screen only; text() still returns the real password, which
  // saveMailServer relies on.
  m_txtPassword->setEchoMode(QLineEdit::Password);
  m_chkSSL = new QCheckBox(tr("SSL"), this);
  m_chkSSL->setObjectName(QStringLiteral("m_chkSSL"));
  m_btnOK = makeDialogButton(this, "m_btnOK", tr("Ok"));
  m_btnCancel = makeDialogButton(this, "m_btnCancel", tr("Cancel"));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(4);
  grid->setContentsMargins(4, 4, 4, 4);
  // The order here is the order on screen, from row 0 for the mail address to row 4 for the
  // password. The default tab order comes from the order in which the widgets were created, so a
  // new field has to be placed in both.
  const std::pair<QLabel*, QLineEdit*> rows[] = {{m_lbMailAddress, m_txtMailAddress},
                                                  {m_lbStmpServer, m_txtSmtpServer},
                                                  {m_lbServerPort, m_txtServerPort},
                                                  {m_lbAccount, m_txtAccount},
                                                  {m_lbPassword, m_txtPassword}};
  int row = 0;
  for (const auto& [label, edit] : rows) {
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_chkSSL);
  buttons->addStretch();
  buttons->addWidget(m_btnOK);
  buttons->addWidget(m_btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(m_btnOK, &QPushButton::clicked, this, &MailSetDialog::soltBtnOKClicked);
  connect(m_btnCancel, &QPushButton::clicked, this, &MailSetDialog::soltBtnCancelClicked);
  // Comes last because it writes into the edits and the check box made above.
  loadMailServer();
}

MailSetDialog::~MailSetDialog() = default;

// Starts from a fresh MailServerInfo, so without a MailConfig, or with no keys in the file, the
// text fields become empty and SSL is ticked. The password arrives already deciphered.
void MailSetDialog::loadMailServer() {
  CAppLog::write(CAppLog::LOG_INFO, kMailSetDialogSource, __LINE__, "MailSetDialog::loadMailServer", "loadMailServer");
  MailServerInfo info;
  if (MailConfig* config = MailConfig::instance()) config->loadMailServer(info);
  m_txtMailAddress->setText(info.mail_address);
  m_txtSmtpServer->setText(info.mail_smtp);
  m_txtServerPort->setText(info.serverport);
  m_txtAccount->setText(info.account);
  m_txtPassword->setText(info.password);
  m_chkSSL->setChecked(info.use_ssl);
}

// Takes the texts exactly as typed, without trimming; MailConfig enciphers the password. Without a
// MailConfig nothing is stored.
void MailSetDialog::saveMailServer() {
  CAppLog::write(CAppLog::LOG_INFO, kMailSetDialogSource, __LINE__, "MailSetDialog::saveMailServer",
                 "saveMailServer Start");
  MailServerInfo info;
  info.mail_address = m_txtMailAddress->text();
  info.mail_smtp = m_txtSmtpServer->text();
  info.serverport = m_txtServerPort->text();
  info.account = m_txtAccount->text();
  info.password = m_txtPassword->text();
  info.use_ssl = m_chkSSL->isChecked();
  if (MailConfig* config = MailConfig::instance()) config->saveMailServer(info);
  CAppLog::write(CAppLog::LOG_INFO, kMailSetDialogSource, __LINE__, "MailSetDialog::saveMailServer",
                 "saveMailServer End");
}

// The focus is set after the message call, so that the user can correct the named field directly.
void MailSetDialog::refuse(QLineEdit* field, const QString& text) {
  CCustomMessageBox box(this, 0);
  box.critical(tr("Error"), text);
  field->setFocus();
}

// Only one message appears per click, for the topmost field that fails. Account and password are
// not checked and may be empty.
void MailSetDialog::soltBtnOKClicked() {
  const QString address = m_txtMailAddress->text();
  // Empty text would fail the format rule too; testing it first gives the user the more fitting
  // message.
  if (address.isEmpty()) {
    refuse(m_txtMailAddress, tr("The Mail Address is not entered yet.\nPlease enter it."));
    return;
  }
  if (!sendmail::isValidMailAddress(address)) {
    refuse(m_txtMailAddress, tr("The format of Mail Address is invalid.\nPlease re-enter it."));
    return;
  }
  if (m_txtSmtpServer->text().isEmpty()) {
    refuse(m_txtSmtpServer, tr("The SMTP Server is not entered yet.\nPlease re-enter it."));
    return;
  }
  if (m_txtServerPort->text().isEmpty()) {
    refuse(m_txtServerPort, tr("The Server Port is not entered yet.\nPlease enter it."));
    return;
  }
  saveMailServer();
  emit sigClose();
}

// Edited text stays in the fields until loadMailServer fills them again.
void MailSetDialog::soltBtnCancelClicked() { emit sigClose(); }
