/*
 * Two dialog contents that save the main window's layout under a typed name, and list, apply or
 * delete the saved ones. Neither keeps layouts itself: names are read from CMainWindow through
 * layoutNames, and saving, applying and deleting are calls back into it. The add dialog passes the
 * typed text through nameRefusal before it asks the window to save, and emits sigClose only after
 * a successful save or a cancel. The manage dialog copies the names into an item model whose row 0
 * is the built-in layout, so its slots and button states depend on row numbers. The list must be
 * reloaded after a deletion to match the window again.
 */
#include "layoutdialogs.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "capplog.h"
#include "cmainwindow.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kLayoutDialogsSource = "layoutdialogs";
// The built-in layout, always first in the list; it cannot be deleted.
const QString kDefaultLayout = QStringLiteral("Default");
// The characters a file name may not hold on either system.
const QString kReservedCharacters = QStringLiteral("\\/:*?\"<>|");

// Tabs, line feeds and carriage returns fall under Other_Control. The Unicode line and paragraph
// separators have categories of their own, so they need the two further tests.
bool unsafeCharacter(QChar c) {
  return kReservedCharacters.contains(c) || c.category() == QChar::Other_Control ||
         c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

}  // namespace

// ---- AddLayoutDialog

AddLayoutDialog::AddLayoutDialog(CMainWindow* window, QWidget* parent)
    : FramedContentWidget(parent), m_window(window) {
  setObjectName(QStringLiteral("AddLayoutDialog"));
  resize(340, 96);
  commonui::installCustomStyle(this);
  m_lblName = new QLabel(tr("Layout Name:"), this);
  m_lblName->setObjectName(QStringLiteral("m_lblName"));
  m_txtName = new QLineEdit(this);
  m_txtName->setObjectName(QStringLiteral("m_txtName"));
  m_txtName->setMinimumHeight(26);
  m_btnOk = makeDialogButton(this, "m_btnOk", tr("OK"));
  m_btnCancel = makeDialogButton(this, "m_btnCancel", tr("Cancel"));

  auto* top = new QHBoxLayout;
  top->addWidget(m_lblName);
  top->addWidget(m_txtName, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnOk);
  buttons->addWidget(m_btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addStretch();
  layout->addLayout(buttons);

  connect(m_btnOk, &QPushButton::clicked, this, &AddLayoutDialog::slotBtnOKClicked);
  connect(m_btnCancel, &QPushButton::clicked, this, &AddLayoutDialog::slotBtnCancelClicked);
}

AddLayoutDialog::~AddLayoutDialog() = default;

void AddLayoutDialog::reset() {
  m_txtName->clear();
  m_txtName->setFocus();
}

// The tests run in order and the first that fails gives the text. With "Edit" taken, "  edit "
// simplifies to "edit" and is refused as existing, "a:b" is refused for the colon, ".." for its
// dots, and "v1.2" passes because only one of its four characters is a dot. The empty test has to
// come before the dots test: an empty name holds 0 dots in 0 characters and would otherwise get
// the wrong message.
QString AddLayoutDialog::nameRefusal(const QString& typed, const QStringList& taken) {
  const QString name = typed.simplified();
  if (name.isEmpty()) return tr("The Layout Name is not entered yet.\nPlease enter it.");
  // Before simplifying: a tab or a line break is refused, not turned into a
  // space.
  if (std::any_of(typed.cbegin(), typed.cend(), unsafeCharacter) ||
      name.count(QLatin1Char('.')) == name.size()) {
    return tr("The Layout Name must not contain \\ / : * ? \" < > | or control characters,\n"
              "nor be dots alone. Please re-enter it.");
  }
  // Checked apart from the list, so a caller need not put the built-in name into taken.
  if (name.compare(kDefaultLayout, Qt::CaseInsensitive) == 0) {
    return tr("The Layout Name already exists.\nPlease enter another name.");
  }
  for (const QString& other : taken) {
    // Both sides are simplified, so a stored name with doubled or outer spaces still collides with
    // its tidy form.
    if (other.simplified().compare(name, Qt::CaseInsensitive) == 0)
      return tr("The Layout Name already exists.\nPlease enter another name.");
  }
  return {};
}

// On a refusal or a failed save the slot returns without sigClose, which leaves the dialog open
// with the typed text still in the field for correction. The Enter path through confirm() lands
// here too, so both ways get the same checks.
void AddLayoutDialog::slotBtnOKClicked() {
  const QString typed = m_txtName->text();
  const QString refusal = nameRefusal(typed, m_window->layoutNames());
  if (!refusal.isEmpty()) {
    CCustomMessageBox box(this, 0);
    box.critical(tr("Error"), refusal);
    m_txtName->setFocus();
    return;
  }
  // The text is handed over as typed; simplified() is used only in the check and in the message.
  if (!m_window->saveLayout(typed)) {
    CCustomMessageBox box(this, 0);
    box.critical(tr("Error"), tr("The layout \"%1\" cannot be saved in %2.")
                                  .arg(typed.simplified(), CMainWindow::layoutFolder()));
    return;
  }
  emit sigClose();
}

void AddLayoutDialog::slotBtnCancelClicked() { emit sigClose(); }

// ---- ManageLayoutsDialog

ManageLayoutsDialog::ManageLayoutsDialog(CMainWindow* window, QWidget* parent)
    : FramedContentWidget(parent), m_window(window) {
  setObjectName(QStringLiteral("ManageLayoutsDialog"));
  resize(340, 260);
  commonui::installCustomStyle(this);
  m_listView = new CustomColorListView(this);
  m_listView->setObjectName(QStringLiteral("m_listView"));
  commonui::installCustomStyle(m_listView);
  m_listView->setMinimumSize(200, 150);
  m_listView->setViewMode(QListView::ListMode);
  m_listView->setAlternatingRowColors(true);
  m_listView->setDragEnabled(false);
  m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_model = new QStandardItemModel(this);
  m_listView->setModel(m_model);
  m_btnApply = makeDialogButton(this, "m_btnApply", tr("Apply"));
  m_btnDelete = makeDialogButton(this, "m_btnDelete", tr("Delete"));
  m_btnClose = makeDialogButton(this, "m_btnClose", tr("Close"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_btnApply);
  buttons->addWidget(m_btnDelete);
  buttons->addStretch();
  buttons->addWidget(m_btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_listView, 1);
  layout->addLayout(buttons);

  // This must follow setModel, because a view gets a new selection model with each model it is
  // given and a connection to the earlier one would hear nothing.
  connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ManageLayoutsDialog::updateButtons);
  connect(m_btnApply, &QPushButton::clicked, this, &ManageLayoutsDialog::slotBtnApplyClicked);
  connect(m_btnDelete, &QPushButton::clicked, this, &ManageLayoutsDialog::slotBtnDeleteClicked);
  connect(m_btnClose, &QPushButton::clicked, this, &ManageLayoutsDialog::slotBtnCloseClicked);
  // Comes last because it ends in updateButtons, which uses the list, the model and both the Apply
  // and Delete buttons.
  reload();
}

ManageLayoutsDialog::~ManageLayoutsDialog() = default;

void ManageLayoutsDialog::reload() {
  m_model->clear();
  QStringList names{kDefaultLayout};
  names += m_window->layoutNames();
  for (const QString& name : names) {
    auto* item = new QStandardItem(name);
    item->setEditable(false);
    m_model->appendRow(item);
  }
  // Clearing the model resets the selection without a selectionChanged signal, so the buttons must
  // be brought up to date by hand.
  updateButtons();
}

QStringList ManageLayoutsDialog::layouts() const {
  QStringList list;
  for (int row = 0; row < m_model->rowCount(); ++row) list.append(m_model->item(row)->text());
  return list;
}

// A row outside the list, such as -1 or the row count itself, clears the selection instead of
// failing.
void ManageLayoutsDialog::selectRow(int row) {
  if (row < 0 || row >= m_model->rowCount()) {
    m_listView->selectionModel()->clearSelection();
  } else {
    m_listView->selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
    m_listView->setCurrentIndex(m_model->index(row, 0));
  }
  updateButtons();
}

// The list allows a single selection, so the first index is the whole answer.
int ManageLayoutsDialog::selectedRow() const {
  const QModelIndexList selected = m_listView->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

// With no selection (-1) both buttons are off, on row 0 only Apply is on, and from row 1 on both
// are on.
void ManageLayoutsDialog::updateButtons() {
  const int row = selectedRow();
  m_btnApply->setEnabled(row >= 0);
  // Row 0 is the Default layout.
  m_btnDelete->setEnabled(row > 0);
}

void ManageLayoutsDialog::slotBtnApplyClicked() {
  const int row = selectedRow();
  if (row < 0) return;
  // The built-in layout is restored through the window's own action and is never looked up by
  // name.
  if (row == 0) {
    m_window->on_actionDefault_triggered();
    return;
  }
  m_window->applyLayout(m_model->item(row)->text());
}

void ManageLayoutsDialog::slotBtnDeleteClicked() {
  const int row = selectedRow();
  // The slot is public and can be called while the button is disabled, so it guards row 0 and the
  // empty selection itself.
  if (row <= 0) return;
  const QString name = m_model->item(row)->text();
  CCustomMessageBox question(this, 0);
  // Only the answer 1 goes on to delete; any other result leaves the layout alone.
  if (question.question(tr("Confirmation"), tr("Are you sure to delete the layout \"%1\"?").arg(name)) != 1) return;
  if (!m_window->deleteLayout(name)) {
    CAppLog::write(CAppLog::LOG_WARN, kLayoutDialogsSource, __LINE__, "ManageLayoutsDialog::slotBtnDeleteClicked",
                   "Layout %s not deleted", name.toUtf8().constData());
    CCustomMessageBox box(this, 0);
    box.critical(tr("Error"), tr("The layout \"%1\" cannot be deleted from %2.").arg(name, CMainWindow::layoutFolder()));
  }
  // Runs after a failure as well, so the list shows what the window still holds. It also drops the
  // selection, which turns Delete off until a row is chosen again.
  reload();
}

void ManageLayoutsDialog::slotBtnCloseClicked() { emit sigClose(); }
