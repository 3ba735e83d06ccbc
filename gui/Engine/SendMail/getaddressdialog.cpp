/*
 * Lets the user tick addresses from the address book and the conditions they are told about, and
 * keeps the choice in memory. The choice is held as the selected addresses, one check state per
 * condition and one recipient list per condition. setMailSetting and the OK slot write all three,
 * loadMailAddress paints the widgets from the first two, and getMailSetting hands out the lists.
 * The book is read again through MailConfig whenever rows are built or the lists are asked for.
 */
#include "Engine/SendMail/getaddressdialog.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "Engine/SendMail/mailconfig.h"
#include "capplog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kGetAddressDialogSource = "Engine\\SendMail\\getaddressdialog";

// Gives an empty list when no MailConfig exists, so the dialog then shows no rows.
QStringList readAddressBook() {
  CAppLog::write(CAppLog::LOG_INFO, kGetAddressDialogSource, __LINE__, "GetAddressDialog::loadMailAddress",
                 "loadMailAddress Start");
  QStringList list;
  if (MailConfig* config = MailConfig::instance()) config->loadMailAddress(list);
  return list;
}

}  // namespace

// The rows start unticked and the stored condition states stay empty; it is loadMailAddress that
// later brings the widgets in line with a choice.
GetAddressDialog::GetAddressDialog(QWidget* parent) : MailDialogBase(parent) {
  setObjectName(QStringLiteral("getAddressDialog"));
  resize(320, 460);

  m_lbAddress = new QLabel(tr("Mail Address"), this);
  m_lbAddress->setMinimumHeight(20);
  m_listView = new CustomColorListView(this);
  m_listView->setObjectName(QStringLiteral("m_listView"));
  commonui::installCustomStyle(m_listView);
  m_listView->setViewMode(QListView::ListMode);
  m_listView->setSpacing(2);
  m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_model = new QStandardItemModel(this);
  m_listView->setModel(m_model);

  m_grpCondition = new QGroupBox(tr("Condition"), this);
  m_grpCondition->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto makeCheck = [this](const char* name, const QString& text) {
    auto* check = new QCheckBox(text, m_grpCondition);
    check->setObjectName(QString::fromLatin1(name));
    return check;
  };
  m_chkStart = makeCheck("m_chkStart", tr("Start"));
  m_chkFinished = makeCheck("m_chkFinished", tr("Succeed"));
  m_chkAborted = makeCheck("m_chkAborted", tr("Aborted"));
  m_chkError = makeCheck("m_chkError", tr("Error"));
  m_chkPause = makeCheck("m_chkPause", tr("Pause"));
  m_chkClose = makeCheck("m_chkClose", tr("Application Exit"));
  m_chkResume = makeCheck("m_chkResume", tr("Resume"));
  // The position here is the MailCondition value, and so also the bit number in a mask and the
  // index into m_recipients. The grid below has its own display order: m_chkFinished comes first
  // there but has index 1 here. Reordering this list would tie ticks to the wrong recipient lists.
  m_checks = {m_chkStart, m_chkFinished, m_chkAborted, m_chkError, m_chkPause, m_chkClose, m_chkResume};
  auto* grid = new QGridLayout(m_grpCondition);
  grid->setSpacing(10);
  grid->addWidget(m_chkFinished, 0, 0);
  grid->addWidget(m_chkAborted, 0, 1);
  grid->addWidget(m_chkError, 0, 2);
  grid->addWidget(m_chkStart, 1, 0);
  grid->addWidget(m_chkPause, 1, 1);
  grid->addWidget(m_chkResume, 1, 2);
  grid->addWidget(m_chkClose, 2, 0, 1, 2);

  m_btnOK = new CustomButton(this);
  m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
  m_btnOK->setText(tr("OK"));
  m_btnOK->setMinimumSize(65, 26);
  m_btnCancel = new CustomButton(this);
  m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
  m_btnCancel->setText(tr("Cancel"));
  m_btnCancel->setMinimumSize(65, 26);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnOK);
  buttons->addWidget(m_btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_lbAddress);
  layout->addWidget(m_listView);
  layout->addWidget(m_grpCondition);
  layout->addLayout(buttons);

  connect(m_btnOK, &QPushButton::clicked, this, &GetAddressDialog::slotBtnOKClicked);
  connect(m_btnCancel, &QPushButton::clicked, this, &GetAddressDialog::slotBtnCancelClicked);

  for (const QString& address : readAddressBook()) {
    auto* item = new QStandardItem(address);
    item->setCheckable(true);
    item->setEditable(false);
    item->setCheckState(Qt::Unchecked);
    m_model->appendRow(item);
  }
}

GetAddressDialog::~GetAddressDialog() = default;

void GetAddressDialog::loadMailAddress() {
  // The model owns its items and clear() deletes them, so no item pointer may be kept across this
  // call.
  m_model->clear();
  bool anyChecked = false;
  for (const QString& address : readAddressBook()) {
    auto* item = new QStandardItem(address);
    item->setCheckable(true);
    item->setEditable(false);
    const bool checked = m_selected.contains(address, Qt::CaseSensitive);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    anyChecked = anyChecked || checked;
    m_model->appendRow(item);
  }
  // If one of two selected addresses has left the book, the other is still ticked and the
  // conditions stay. If both have left, the conditions are reset too.
  if (!anyChecked) {
    m_conditionStates = QList<int>(MailConditionCount, Qt::Unchecked);
  }
  if (m_conditionStates.size() == MailConditionCount) {
    for (std::size_t k = 0; k < m_checks.size(); ++k)
      m_checks[k]->setCheckState(static_cast<Qt::CheckState>(m_conditionStates[static_cast<qsizetype>(k)]));
  }
}

// Mask 10 is binary 1010: bits 1 and 3 are set, so the MailFinished and MailError lists each get
// all the valid addresses and the other five stay empty. Bits from 7 up are ignored, and an
// invalid address is dropped without a message.
void GetAddressDialog::setMailSetting(const QStringList& addresses, int conditionMask) {
  m_selected.clear();
  for (const QString& address : addresses) {
    if (sendmail::isValidMailAddress(address)) m_selected.append(address);
  }
  m_conditionStates = QList<int>(MailConditionCount, Qt::Unchecked);
  for (QStringList& list : m_recipients) list.clear();
  for (int k = 0; k < MailConditionCount; ++k) {
    if ((conditionMask & (1 << k)) == 0) continue;
    m_conditionStates[k] = Qt::Checked;
    m_recipients[static_cast<std::size_t>(k)] = m_selected;
  }
}

// Prunes m_recipients itself, not just the returned copy: an address that has left the book is
// forgotten here, and adding it to the book again does not bring it back until the choice is set
// or confirmed anew.
QList<QStringList> GetAddressDialog::getMailSetting() {
  const QStringList book = readAddressBook();
  QList<QStringList> lists;
  for (QStringList& list : m_recipients) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&book](const QString& address) { return !book.contains(address, Qt::CaseSensitive); }),
               list.end());
    lists.append(list);
  }
  return lists;
}

// Every ticked address goes to every ticked condition: two addresses and three conditions fill
// three lists with two entries each. The dialog closes only when at least one of each is ticked;
// otherwise it shows a message and stays open.
void GetAddressDialog::slotBtnOKClicked() {
  m_conditionStates.clear();
  m_selected.clear();
  for (QStringList& list : m_recipients) list.clear();
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const QStandardItem* item = m_model->item(row);
    if (item->checkState() != Qt::Checked) continue;
    m_selected.append(item->text());
    for (std::size_t k = 0; k < m_checks.size(); ++k) {
      if (m_checks[k]->isChecked()) m_recipients[k].append(item->text());
    }
  }
  bool anyCondition = false;
  // Appending in m_checks order makes each index in m_conditionStates a MailCondition value, as
  // loadMailAddress expects.
  for (QCheckBox* check : m_checks) {
    m_conditionStates.append(check->checkState());
    anyCondition = anyCondition || check->isChecked();
  }
  if (anyCondition && !m_selected.isEmpty()) {
    emit sigClose();
    return;
  }
  CCustomMessageBox box(this, 0);
  box.warning(tr("Confirmation"), tr("Mail Address or Condition is not checked yet.\nPlease check it."));
}

// Leaves the stored choice alone; ticks changed in the view stay there until loadMailAddress
// rebuilds it.
void GetAddressDialog::slotBtnCancelClicked() { emit sigClose(); }
