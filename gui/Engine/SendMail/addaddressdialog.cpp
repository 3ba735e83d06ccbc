/*
 * Lets the user keep a list of mail addresses, with a text line to add one and buttons to delete
 * the selected ones or close. The item model is the working copy: it is filled from MailConfig
 * when the dialog is built, and each successful add or delete changes the model first and then
 * saves all of it. Saving reads the addresses back out of the model, so that order matters.
 * Closing only emits a signal, as there is nothing left to save by then.
 */
#include "Engine/SendMail/addaddressdialog.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "Engine/SendMail/mailconfig.h"
#include "capplog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

constexpr const char* kAddAddressDialogSource = "Engine\\SendMail\\addaddressdialog";

}  // namespace

AddAddressDialog::AddAddressDialog(QWidget* parent) : MailDialogBase(parent) {
  setObjectName(QStringLiteral("AddAddressDialog"));
  resize(320, 215);
  commonui::installCustomStyle(this);

  m_txtAddress = new QLineEdit(this);
  m_txtAddress->setObjectName(QStringLiteral("m_txtAddress"));
  m_txtAddress->setMinimumHeight(26);
  m_btnAdd = makeDialogButton(this, "m_btnAdd", tr("Add"));
  auto* area = new QWidget(this);
  area->setMinimumSize(275, 150);
  m_listView = new CustomColorListView(area);
  m_listView->setObjectName(QStringLiteral("m_listView"));
  commonui::installCustomStyle(m_listView);
  m_listView->setViewMode(QListView::ListMode);
  m_listView->setAlternatingRowColors(true);
  m_listView->setDragEnabled(false);
  // Several rows can be selected at once, which the delete slot handles.
  m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_model = new QStandardItemModel(this);
  m_listView->setModel(m_model);
  m_btnDelete = makeDialogButton(area, "m_btnDelete", tr("Delete"));
  m_btnClose = makeDialogButton(area, "m_btnClose", tr("Close"));

  auto* top = new QHBoxLayout;
  top->addWidget(m_txtAddress);
  top->addWidget(m_btnAdd);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnDelete);
  buttons->addWidget(m_btnClose);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  areaLayout->addWidget(m_listView);
  areaLayout->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(area);

  connect(m_btnAdd, &QPushButton::clicked, this, &AddAddressDialog::slotBtnAddClicked);
  connect(m_btnDelete, &QPushButton::clicked, this, &AddAddressDialog::slotBtnDeleteClicked);
  connect(m_btnClose, &QPushButton::clicked, this, &AddAddressDialog::slotBtnCloseClicked);
  // Has to come after the widgets and the model are made, since it clears the text line and fills
  // the model.
  loadMailAddress();
}

AddAddressDialog::~AddAddressDialog() = default;

// The model takes ownership of the item. Rows are not editable, so an address can enter the list
// only through loading or the checks in slotBtnAddClicked.
void AddAddressDialog::appendRow(const QString& address) {
  auto* item = new QStandardItem(address);
  item->setEditable(false);
  m_model->appendRow(item);
}

// In row order. item(row) is not null here because each row was made by appendRow.
QStringList AddAddressDialog::addresses() const {
  QStringList list;
  for (int row = 0; row < m_model->rowCount(); ++row) list.append(m_model->item(row)->text());
  return list;
}

void AddAddressDialog::loadMailAddress() {
  CAppLog::write(CAppLog::LOG_INFO, kAddAddressDialogSource, __LINE__, "AddAddressDialog::loadMailAddress",
                 "loadMailAddress Start");
  // Cleared first, so that loading again does not double the rows.
  m_model->clear();
  m_txtAddress->clear();
  QStringList list;
  // Without a MailConfig the list simply stays empty.
  if (MailConfig* config = MailConfig::instance()) config->loadMailAddress(list);
  for (const QString& address : list) appendRow(address);
}

void AddAddressDialog::saveMailAddress() {
  CAppLog::write(CAppLog::LOG_INFO, kAddAddressDialogSource, __LINE__, "AddAddressDialog::saveMailAddress",
                 "saveMailAddress Start");
  // Hands over the complete list and not just the change, so the model must be up to date before
  // the call.
  if (MailConfig* config = MailConfig::instance()) config->saveMailAddress(addresses());
  CAppLog::write(CAppLog::LOG_INFO, kAddAddressDialogSource, __LINE__, "AddAddressDialog::saveMailAddress",
                 "saveMailAddress End");
}

void AddAddressDialog::slotBtnAddClicked() {
  const QString address = m_txtAddress->text();
  // The first test that fails sets the message, and an empty text means the address is accepted.
  // Addresses that differ only in letter case count as duplicates.
  QString refusal;
  if (address.isEmpty()) {
    refusal = tr("The Mail Address is not entered yet.\nPlease enter it.");
  } else if (!sendmail::isValidMailAddress(address)) {
    refusal = tr("The format of Mail Address is invalid.\nPlease re-enter it.");
  } else if (addresses().contains(address, Qt::CaseInsensitive)) {
    refusal = tr("The Mail Address already exists.");
  }
  if (!refusal.isEmpty()) {
    CCustomMessageBox box(this, 0);
    box.critical(tr("Error"), refusal);
    // The rejected text stays in the line so that the user can correct it.
    m_txtAddress->setFocus();
    return;
  }
  appendRow(address);
  saveMailAddress();
  m_txtAddress->clear();
  m_txtAddress->setFocus();
}

void AddAddressDialog::slotBtnDeleteClicked() {
  const QModelIndexList selected = m_listView->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return;
  CCustomMessageBox box(this, 0);
  // Only the answer 1 goes ahead; any other result leaves the list unchanged.
  if (box.question(tr("Confirmation"), tr("Are you sure to remove this Mail Address?")) != 1) return;
  // The rows to keep are collected before the model is cleared, because clearing drops both the
  // items and the selection. Rebuilding also avoids removing rows one by one, where each removal
  // would shift the rows after it. With rows 0 to 3 and 1 and 2 selected, 0 and 3 are kept in
  // their order.
  QStringList kept;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    if (!m_listView->selectionModel()->isRowSelected(row, QModelIndex())) kept.append(m_model->item(row)->text());
  }
  m_model->clear();
  for (const QString& address : kept) appendRow(address);
  saveMailAddress();
}

// Does not close the window itself; that is left to whatever is connected to the signal.
void AddAddressDialog::slotBtnCloseClicked() { emit sigClose(); }
