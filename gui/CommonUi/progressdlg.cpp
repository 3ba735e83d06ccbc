/*
 * Builds a panel with two thin progress bars and keeps the labels above them in step. The range
 * slots reset a bar to 0 and the update slots move it; a label then copies the text its bar makes
 * from value, range and format, so these must be set before the label is refreshed. In
 * slotUpdateProgress the sub bar reaching its maximum also advances the total bar by one. Height
 * changes go to the parent widget, so the panel has to be placed in its frame before they can take
 * effect.
 */
#include "CommonUi/progressdlg.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>

// The layouts nest: gridLayout holds verticalLayout_4, that holds verticalLayout_3, and inside it
// verticalLayout_2 stacks the item labels, sub bar, spacer and total label, with verticalLayout
// below for the total bar and the Cancel row. Widgets are children of the panel and inner layouts
// belong to the outer ones, so Qt deletes them all with the panel.
ProgressDlg::ProgressDlg(QWidget* parent) : QWidget(parent) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("ProgressDlg"));
  resize(260, 165);
  gridLayout = new QGridLayout(this);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  verticalLayout_4 = new QVBoxLayout();
  verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
  verticalLayout_4->setSpacing(0);
  verticalLayout_4->setContentsMargins(4, 8, 4, 4);
  verticalLayout_3 = new QVBoxLayout();
  verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
  verticalLayout_3->setSpacing(0);
  verticalLayout_2 = new QVBoxLayout();
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(0);
  verticalLayout_5 = new QVBoxLayout();
  verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
  verticalLayout_5->setSpacing(8);
  {
    // Clears only the top margin and keeps the other three as the style gives them.
    const QMargins m = verticalLayout_5->contentsMargins();
    verticalLayout_5->setContentsMargins(m.left(), 0, m.right(), m.bottom());
  }
  m_CurrentTask = new QLabel(this);
  m_CurrentTask->setObjectName(QStringLiteral("m_CurrentTask"));
  // Item names are clip names and paths: plain text only.
  m_CurrentTask->setTextFormat(Qt::PlainText);
  verticalLayout_5->addWidget(m_CurrentTask);
  m_Currentpercent = new QLabel(this);
  m_Currentpercent->setObjectName(QStringLiteral("m_Currentpercent"));
  m_Currentpercent->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  verticalLayout_5->addWidget(m_Currentpercent);
  verticalLayout_2->addLayout(verticalLayout_5);
  m_Currentprogress = new QProgressBar(this);
  m_Currentprogress->setObjectName(QStringLiteral("m_Currentprogress"));
  m_Currentprogress->setMinimumSize(0, 4);
  m_Currentprogress->setMaximumSize(QWIDGETSIZE_MAX, 4);
  m_Currentprogress->setRange(0, 100);
  m_Currentprogress->setValue(24);
  m_Currentprogress->setTextVisible(false);
  // %p is the percentage and the second % is literal, so 42 in 0..100 reads "42%". The bar does
  // not draw this text, but text() still builds it for m_Currentpercent.
  m_Currentprogress->setFormat(QStringLiteral("%p%"));
  verticalLayout_2->addWidget(m_Currentprogress);
  m_spacer = new QSpacerItem(20, 14, QSizePolicy::Minimum, QSizePolicy::Fixed);
  verticalLayout_2->addItem(m_spacer);
  m_TotalPrecent = new QLabel(this);
  m_TotalPrecent->setObjectName(QStringLiteral("m_TotalPrecent"));
  m_TotalPrecent->setFixedHeight(18);
  m_TotalPrecent->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  verticalLayout_2->addWidget(m_TotalPrecent);
  verticalLayout_3->addLayout(verticalLayout_2);
  verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(16);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("m_progress"));
  m_progress->setMinimumSize(0, 4);
  m_progress->setMaximumSize(QWIDGETSIZE_MAX, 4);
  m_progress->setValue(24);
  m_progress->setTextVisible(false);
  m_progress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // %v is the value and %m the number of steps: 3 in 0..10 reads "3/10" in m_TotalPrecent.
  m_progress->setFormat(QStringLiteral("%v/%m"));
  verticalLayout->addWidget(m_progress);
  horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  m_buttonSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  horizontalLayout->addItem(m_buttonSpacer);
  m_btnCancel = new CustomButton(this);
  m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
  m_btnCancel->setFixedSize(65, 26);
  // A click on Cancel leaves the keyboard focus where it was, and Tab skips the button.
  m_btnCancel->setFocusPolicy(Qt::NoFocus);
  horizontalLayout->addWidget(m_btnCancel);
  verticalLayout->addLayout(horizontalLayout);
  verticalLayout_3->addLayout(verticalLayout);
  verticalLayout_4->addLayout(verticalLayout_3);
  gridLayout->addLayout(verticalLayout_4, 0, 0);

  setWindowTitle(tr("ProgressDlg"));
  m_CurrentTask->setText(tr("TaskName:"));
  m_Currentpercent->setText(tr("%1"));
  m_TotalPrecent->setText(tr("0/1"));
  m_btnCancel->setText(tr("Cancel"));
  commonui::installCustomStyle(this);
  connect(m_btnCancel, &QPushButton::clicked, this, &ProgressDlg::slotBtnCancel);
}

ProgressDlg::~ProgressDlg() = default;

void ProgressDlg::showItemName(const QString& name) {
  // Only '/' separates here. Without one lastIndexOf gives -1, so mid(0) keeps the whole name.
  const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  // Cut to the label's width at this moment; the text is not elided anew when the label is resized
  // later.
  m_CurrentTask->setText(QFontMetrics(m_CurrentTask->font()).elidedText(last, Qt::ElideRight, m_CurrentTask->width()));
}

void ProgressDlg::fixParentHeight(int height) {
  if (parentWidget() != nullptr) parentWidget()->setFixedHeight(height);
}

void ProgressDlg::slotBtnCancel() { emit sigCancel(); }

void ProgressDlg::slotInitProgress() {
  m_Currentprogress->setValue(0);
  m_progress->setValue(0);
}

// A range of 0 means no progress within an item: the sub bar and its percentage are hidden and the
// parent is made lower. Any other range brings them back.
void ProgressDlg::slotSetProgressRange(int maxRange) {
  if (maxRange == 0) {
    m_Currentprogress->hide();
    m_Currentpercent->hide();
    // The spacer goes from 14 to 16 and the total label from 18 to 16, so the two still take 32
    // pixels together; the parent drops from 165 to 137.
    m_spacer->changeSize(20, 16, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_TotalPrecent->setFixedHeight(16);
    fixParentHeight(137);
  } else {
    m_Currentprogress->show();
    m_Currentpercent->show();
    m_spacer->changeSize(20, 14, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_TotalPrecent->setFixedHeight(18);
    fixParentHeight(165);
  }
  // changeSize does not notify the layout, which could go on using the spacer's old height without
  // this.
  verticalLayout_2->invalidate();
  m_Currentprogress->setRange(0, maxRange);
  m_Currentprogress->setValue(0);
  // Sent last, so a directly connected receiver finds the new range in place and the bar at 0.
  emit sigWakeThread();
}

// Leaves m_TotalPrecent as it was; its text follows with the next slot that copies the total bar's
// text.
void ProgressDlg::slotSetTotalRange(int max) {
  m_progress->setRange(0, max);
  m_progress->setValue(0);
}

void ProgressDlg::slotSetSubRange(int max) {
  m_Currentprogress->setRange(0, max);
  m_Currentprogress->setValue(0);
}

// Reaching the maximum counts as one finished item, so that value should arrive once per item.
// With the total at 2 of 10, an item's 100 of 100 gives "3/10", and a repeated 100 gives "4/10".
void ProgressDlg::slotUpdateProgress(int i) {
  m_Currentprogress->setValue(i);
  m_Currentpercent->setText(m_Currentprogress->text());
  if (i == m_Currentprogress->maximum()) {
    m_progress->setValue(m_progress->value() + 1);
    m_TotalPrecent->setText(m_progress->text());
  }
}

// Moves only the sub bar; unlike slotUpdateProgress, reaching the maximum does not advance the
// total.
void ProgressDlg::slotRecoveryClipProgress(unsigned int i) {
  m_Currentprogress->setValue(static_cast<int>(i));
  m_Currentpercent->setText(m_Currentprogress->text());
}

void ProgressDlg::slotTotalProgress(int cur) {
  m_progress->setValue(cur);
  m_TotalPrecent->setText(m_progress->text());
}

// Does not advance the total at the maximum either; with this slot the total has to come through
// slotTotalProgress.
void ProgressDlg::slotSubProgress(int cur, QString name) {
  m_Currentprogress->setValue(cur);
  m_Currentpercent->setText(m_Currentprogress->text());
  showItemName(name);
}

// Copies both bars' texts again, which also brings the labels up to date after a range or format
// change.
void ProgressDlg::slotUpdateLabel(QString name) {
  showItemName(name);
  m_Currentpercent->setText(m_Currentprogress->text());
  m_TotalPrecent->setText(m_progress->text());
}

// Reaches the label only at its next refresh.
void ProgressDlg::setProgressFormat(const QString& format) { m_Currentprogress->setFormat(format); }

// Turns the panel into a display for one file: the total bar and its label are hidden, with no
// slot here that shows them again, and the sub bar runs 0..100.
void ProgressDlg::setFileName(const QString& path) {
  // Set before showItemName, which elides to the label's current width.
  m_CurrentTask->setFixedWidth(246);
  m_TotalPrecent->hide();
  m_progress->hide();
  QString name = path;
  // showItemName splits only at '/', so a path with backslashes would otherwise be shown whole.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  showItemName(name);
  m_Currentprogress->setRange(0, 100);
  m_Currentprogress->setValue(0);
  m_spacer->changeSize(20, 16, QSizePolicy::Minimum, QSizePolicy::Minimum);
  verticalLayout_2->invalidate();
  fixParentHeight(137);
}
