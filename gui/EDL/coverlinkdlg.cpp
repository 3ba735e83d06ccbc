/*
 * Builds a modal dialog that lists candidate clips in a table, grouped by reel, and reports which
 * candidate is checked for each reel. The constructor lays out the widgets and places the dialog
 * inside a custom title frame, callers then append groups with addReelGroup(), and showAndSelect()
 * runs the dialog and collects the answer. Table rows, m_rowChecks and m_groupSizes grow together,
 * and getSelections() depends on that agreement to turn flat row numbers back into positions
 * within each reel.
 */
#include "EDL/coverlinkdlg.h"

#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customstyle.h"
#include "CommonUi/modalhook.h"
#include "CommonUi/screenhelpers.h"
#include "CommonUi/titlechrome.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Serves as the width in setMaximumSize() calls that cap only the height, leaving those widgets
// free to stretch sideways.
constexpr int kUnlimited = 16777215;

QWidget* mainWindowOrNull() { return commonui::mainWindow(); }

}  // namespace

COverLinkDlg::COverLinkDlg(QWidget* parent) : QDialog(parent) {
  setupUi();

  m_frame = new CCustomTitleWidget(mainWindowOrNull());
  m_frame->setContentWidget(this);
  m_frame->hTitleBar()->titleLabel()->setText(tr("Select Clip"));
  // Modality is set on the frame because it is the window the user sees, with the dialog as its
  // content.
  m_frame->setWindowModality(Qt::ApplicationModal);
  m_frame->topLevelLayout()->setSizeConstraint(QLayout::SetMinimumSize);
  m_frame->adjustSize();

  connect(m_btnYes, &QPushButton::clicked, this, &COverLinkDlg::slotOk);
  connect(m_btnNo, &QPushButton::clicked, this, &COverLinkDlg::slotCancel);
  // The title bar's close button shares the Cancel path, so closing the window counts as a
  // rejection.
  connect(m_frame->hTitleBar()->closeButton(), &QToolButton::clicked, this, &COverLinkDlg::slotCancel);
}

COverLinkDlg::~COverLinkDlg() {
  // Deleting a QObject deletes its children, so the dialog leaves its parent before the frame
  // goes. If it were still a child of the frame, it would be destroyed again from within its own
  // destructor.
  setParent(nullptr);
  // The pointer reads null if the frame has already been destroyed, and deleting null does
  // nothing.
  delete m_frame.data();
  // The table deletes each row's items and check box with the row.
  for (int row = m_tableWidget->rowCount() - 1; row >= 0; --row) m_tableWidget->removeRow(row);
  // These pointers refer to boxes that went with the removed rows, so they must not be used again.
  m_rowChecks.clear();
  m_groups.clear();
}

void COverLinkDlg::setupUi() {
  setObjectName(QStringLiteral("COverLinkDlg"));
  resize(370, 255);
  setMinimumSize(370, 255);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(tr("COverLinkDlg"));

  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(8);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);

  widget = new QWidget(this);
  widget->setObjectName(QStringLiteral("widget"));
  widget->setMinimumSize(370, 48);
  widget->setMaximumSize(kUnlimited, 48);
  horizontalLayout = new QHBoxLayout(widget);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(8);
  horizontalLayout->setContentsMargins(12, 16, 12, 0);
  m_alerticon = new QLabel(widget);
  m_alerticon->setObjectName(QStringLiteral("m_alerticon"));
  m_alerticon->setFixedSize(32, 32);
  m_alerticon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_alerticon->setText(QStringLiteral("TextLabel"));
  m_alerticon->setAlignment(Qt::AlignJustify | Qt::AlignTop);
  horizontalLayout->addWidget(m_alerticon);
  m_alertMessage = new QLabel(widget);
  m_alertMessage->setObjectName(QStringLiteral("m_alertMessage"));
  m_alertMessage->setMinimumSize(314, 32);
  m_alertMessage->setMaximumSize(kUnlimited, 32);
  m_alertMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_alertMessage->setWordWrap(true);
  horizontalLayout->addWidget(m_alertMessage);
  verticalLayout->addWidget(widget);

  widget_2 = new QWidget(this);
  widget_2->setObjectName(QStringLiteral("widget_2"));
  widget_2->setMinimumSize(370, 199);
  widget_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  verticalLayout_2 = new QVBoxLayout(widget_2);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(8);
  verticalLayout_2->setContentsMargins(0, 10, 0, 4);
  verticalLayout_2->setSizeConstraint(QLayout::SetMinimumSize);
  m_label = new QLabel(widget_2);
  m_label->setObjectName(QStringLiteral("m_label"));
  m_label->setFixedHeight(13);
  verticalLayout_2->addWidget(m_label);
  m_tableWidget = new QTableWidget(widget_2);
  m_tableWidget->setObjectName(QStringLiteral("m_tableWidget"));
  m_tableWidget->setMinimumSize(370, 130);
  m_tableWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  verticalLayout_2->addWidget(m_tableWidget);

  widget_3 = new QWidget(widget_2);
  widget_3->setObjectName(QStringLiteral("widget_3"));
  widget_3->setMinimumSize(362, 26);
  widget_3->setMaximumSize(kUnlimited, 26);
  horizontalLayout_2 = new QHBoxLayout(widget_3);
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(10);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  // This spacer and the one after Cancel both expand, which keeps the two buttons centred as the
  // dialog widens.
  horizontalLayout_2->addItem(new QSpacerItem(238, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_btnYes = new QPushButton(widget_3);
  m_btnYes->setObjectName(QStringLiteral("m_btnYes"));
  m_btnYes->setFixedSize(64, 26);
  m_btnYes->setFocusPolicy(Qt::NoFocus);
  m_btnYes->setText(tr("OK"));
  horizontalLayout_2->addWidget(m_btnYes);
  m_btnNo = new QPushButton(widget_3);
  m_btnNo->setObjectName(QStringLiteral("m_btnNo"));
  m_btnNo->setFixedSize(64, 26);
  m_btnNo->setFocusPolicy(Qt::NoFocus);
  m_btnNo->setText(tr("Cancel"));
  horizontalLayout_2->addWidget(m_btnNo);
  horizontalLayout_2->addItem(new QSpacerItem(237, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout_2->addWidget(widget_3);
  verticalLayout->addWidget(widget_2);

  // A hidden widget takes no room in the layout, so in a 370 wide row the message gets 370 - 12 -
  // 12 = 346. With the icon visible the row would need 12 + 32 + 8 + 314 + 12 = 378.
  m_alerticon->hide();
  m_alertMessage->setText(
      tr("The following Reel(s) is linked to another clip. Please reselect clip(s) if you want to change the linked "
         "clip."));

  // addReelGroup() relies on this order: 0 holds the check box, 1 the reel name and 2 the
  // candidate text. It also reads the column count, so the columns must exist before any group is
  // added.
  m_tableWidget->setColumnCount(3);
  m_tableWidget->setHorizontalHeaderLabels({QString(), tr("Reel"), tr("Path")});
  m_tableWidget->setColumnWidth(0, 30);
  QHeaderView* header = m_tableWidget->horizontalHeader();
  header->setStretchLastSection(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  // Selecting a row only highlights it; the result comes from the check boxes alone.
  m_tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QHeaderView* rows = m_tableWidget->verticalHeader();
  rows->setVisible(false);
  rows->setDefaultSectionSize(20);
  rows->setHighlightSections(false);
  m_tableWidget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableWidget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableWidget->setAlternatingRowColors(true);
  m_tableWidget->setFocusPolicy(Qt::WheelFocus);
  commonui::installCustomStyle(m_tableWidget);
  m_tableWidget->setStyleSheet(QStringLiteral("QTableWidget:item{padding-left:4px;}"));
}

// Rows go at the end of the table and their boxes at the end of m_rowChecks, so a row number is
// also an index into that list. An empty candidate list adds no rows but still records a group of
// size 0, which keeps later results aligned with the order of the calls.
void COverLinkDlg::addReelGroup(QStringList candidates, const QString& reelName, bool checkFirst) {
  auto group = std::make_unique<QButtonGroup>();
  // Exclusivity holds within one reel: checking a box clears the others of its group and leaves
  // other reels alone. Once a box is checked, clicking it again does not clear it, so a reel
  // without a choice is one where nothing was ever checked.
  group->setExclusive(true);
  m_groupSizes.append(static_cast<int>(candidates.size()));
  const int columns = m_tableWidget->columnCount();
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    const int row = m_tableWidget->rowCount();
    m_tableWidget->insertRow(row);
    for (int column = 0; column < columns; ++column) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      if (column == 1) item->setText(reelName);
      if (column == 2) item->setText(candidates.at(i));
      m_tableWidget->setItem(row, column, item);
    }
    auto* box = new QCheckBox(m_tableWidget);
    box->setFocusPolicy(Qt::NoFocus);
    m_tableWidget->setCellWidget(row, 0, box);
    box->setEnabled(true);
    if (i == 0) box->setChecked(checkFirst);
    group->addButton(box);
    m_rowChecks.append(box);
  }
  // The group has no parent and would die on return, ending the exclusivity, so m_groups keeps it
  // alive with the dialog.
  m_groups.push_back(std::move(group));
}

bool COverLinkDlg::showAndSelect(QList<int>* selections) {
  m_frame->show();
  bool accepted = false;
  if (commonui::hasModalRunHook()) {
    // The harness answers by clicking, without a nested event loop.
    show();
    // Clears the result of an earlier run, so a hook that returns without clicking anything counts
    // as a cancel.
    setResult(QDialog::Rejected);
    commonui::callModalRunHook(
        {QStringLiteral("modalDialog"), m_frame->hTitleBar()->titleLabel()->text(), m_alertMessage->text(), this});
    // slotOk() accepts the dialog without touching the frame, so the frame may still be showing
    // here. The null check covers a frame destroyed while the hook ran.
    if (m_frame != nullptr && m_frame->isVisible()) m_frame->hide();
    accepted = result() == QDialog::Accepted;
  } else {
    accepted = exec() == QDialog::Accepted;
  }
  // Filled in after a cancel too, so callers should check the return value before acting on the
  // selections.
  if (selections != nullptr) *selections = getSelections();
  return accepted;
}

// Walks m_rowChecks group by group, with first as the row where the current group starts. For
// sizes 2, 0, 3 with rows 1 and 4 checked, the groups start at 0, 2 and 2, and the result is 1,
// -1, 2.
QList<int> COverLinkDlg::getSelections() const {
  QList<int> chosen;
  int first = 0;
  for (const int size : m_groupSizes) {
    int index = -1;
    for (int k = 0; k < size; ++k) {
      if (m_rowChecks.at(first + k)->isChecked()) {
        index = k;
        break;
      }
    }
    chosen.append(index);
    first += size;
  }
  return chosen;
}

CCustomTitleWidget* COverLinkDlg::frame() const { return m_frame.data(); }

// The row counts through the whole table, not within a reel: after a group of 2, the next group's
// first box is row 2.
QCheckBox* COverLinkDlg::rowCheckBox(int row) const {
  return row >= 0 && row < m_rowChecks.size() ? m_rowChecks.at(row) : nullptr;
}

void COverLinkDlg::slotOk() { accept(); }

void COverLinkDlg::slotCancel() {
  // The frame may already be gone; reject() runs regardless, so a running exec() still ends with
  // Rejected.
  if (m_frame != nullptr) m_frame->slotClose();
  reject();
}
