/*
 * Builds the task queue panel's widgets and layouts: a grid with a bar of buttons in row 0 and the
 * task table in row 1. The file-local helpers give the buttons their shared traits, and setupUi
 * places them and keeps the pointers in the members. It ends by calling retranslateUi, which sets
 * only texts and can therefore run again after a language change, but never before setupUi. The
 * panel is the parent of the widgets, so Qt deletes them with it.
 */
#include "TaskQueue/taskqueueform.h"

#include "CommonUi/customcontrols.h"
#include "GammaEditor/GammaViewResources.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Takes no focus, so a click on a button leaves the keyboard focus where it was. The parent owns
// the returned button.
CustomButton* makeButton(QWidget* parent, const char* name) {
  auto* button = new CustomButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// The caption comes later from retranslateUi; 64x26 is only a lower bound, so a longer translation
// can widen the button.
CustomButton* makeTextButton(QWidget* parent, const char* name) {
  CustomButton* button = makeButton(parent, name);
  button->setMinimumSize(QSize(64, 26));
  return button;
}

// An order button: an icon of 22x18 with its disabled image, no text.
CustomButton* makeOrderButton(QWidget* parent, const char* name, const QString& normal, const QString& disabled) {
  CustomButton* button = makeButton(parent, name);
  button->setMinimumSize(QSize(36, 26));
  button->setMaximumSize(QSize(26, 26));
  QIcon icon;
  icon.addFile(normal, QSize(), QIcon::Normal, QIcon::Off);
  // Registered for the Disabled mode, so Qt swaps the picture by itself when the button is
  // disabled instead of greying the normal one.
  icon.addFile(disabled, QSize(), QIcon::Disabled, QIcon::Off);
  button->setIcon(icon);
  button->setIconSize(QSize(22, 18));
  return button;
}

}  // namespace

// Expects a panel that has no layout yet, because the grid installs itself on it and Qt refuses a
// second one.
void Ui_CTaskQueue::setupUi(QWidget* CTaskQueue) {
  // The order buttons' pictures live with the gamma editor's.
  gammaeditor::initResources();
  // A name the caller has already given is kept.
  if (CTaskQueue->objectName().isEmpty()) CTaskQueue->setObjectName(QStringLiteral("CTaskQueue"));
  CTaskQueue->resize(650, 312);
  CTaskQueue->setMinimumSize(QSize(560, 120));
  CTaskQueue->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
  CTaskQueue->setFocusPolicy(Qt::ClickFocus);

  gridLayout = new QGridLayout(CTaskQueue);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(4);
  gridLayout->setContentsMargins(4, 4, 4, 4);

  horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(4);
  horizontalLayout->setContentsMargins(0, 4, 0, 4);
  horizontalLayout->setSizeConstraint(QLayout::SetFixedSize);
  m_btnRun = makeTextButton(CTaskQueue, "m_btnRun");
  horizontalLayout->addWidget(m_btnRun);
  m_btnPause = makeTextButton(CTaskQueue, "m_btnPause");
  horizontalLayout->addWidget(m_btnPause);
  // Abort sits in a layout of its own for the sake of its margins: the bar's spacing of 4 plus the
  // left margin of 4 puts it 8 pixels from Pause.
  horizontalLayout_abort = new QHBoxLayout();
  horizontalLayout_abort->setObjectName(QStringLiteral("horizontalLayout_abort"));
  horizontalLayout_abort->setContentsMargins(4, 0, 8, 0);
  m_btnAbort = makeTextButton(CTaskQueue, "m_btnAbort");
  horizontalLayout_abort->addWidget(m_btnAbort);
  horizontalLayout->addLayout(horizontalLayout_abort);
  label = new QLabel(CTaskQueue);
  label->setObjectName(QStringLiteral("label"));
  horizontalLayout->addWidget(label);
  m_btnUp = makeOrderButton(CTaskQueue, "m_btnUp", QStringLiteral(":/icons/K90_image/icon/Icon_MoveUp.png"),
                            QStringLiteral(":/icons/K90_image/icon/Icon_MoveUp_disable.png"));
  horizontalLayout->addWidget(m_btnUp);
  m_btnDown = makeOrderButton(CTaskQueue, "m_btnDown", QStringLiteral(":/icons/K90_image/icon/Icon_MoveDown.png"),
                              QStringLiteral(":/icons/K90_image/icon/Icon_MoveDown_disable.png"));
  horizontalLayout->addWidget(m_btnDown);
  // Takes up the spare width, which keeps Abort All and Clear List at the right end when the panel
  // grows.
  horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  horizontalLayout->addItem(horizontalSpacer);
  m_btnAbortAll = makeTextButton(CTaskQueue, "m_btnAbortAll");
  horizontalLayout->addWidget(m_btnAbortAll);
  m_btnClear = makeTextButton(CTaskQueue, "m_btnClear");
  horizontalLayout->addWidget(m_btnClear);
  gridLayout->addLayout(horizontalLayout, 0, 0, 1, 1);

  verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  m_wiTable = new CustomColorTableWidget(CTaskQueue);
  m_wiTable->setObjectName(QStringLiteral("m_wiTable"));
  m_wiTable->setFocusPolicy(Qt::StrongFocus);
  m_wiTable->setShowGrid(false);
  // Qt must not reorder rows on a header click; the row order is the order of the tasks.
  m_wiTable->setSortingEnabled(false);
  m_wiTable->setCornerButtonEnabled(false);
  m_wiTable->horizontalHeader()->setHighlightSections(false);
  m_wiTable->horizontalHeader()->setSortIndicatorShown(false);
  m_wiTable->verticalHeader()->setVisible(false);
  // A row cannot be lower than the minimum section size, so the minimum is set along with the
  // default height of 20.
  m_wiTable->verticalHeader()->setMinimumSectionSize(20);
  m_wiTable->verticalHeader()->setDefaultSectionSize(20);
  verticalLayout->addWidget(m_wiTable);
  gridLayout->addLayout(verticalLayout, 1, 0, 1, 1);

  // Must come last, since it dereferences the buttons and the label created above.
  retranslateUi(CTaskQueue);
}

void Ui_CTaskQueue::retranslateUi(QWidget* CTaskQueue) {
  CTaskQueue->setWindowTitle(QCoreApplication::translate("CTaskQueue", "CTaskQueue"));
  m_btnRun->setText(QCoreApplication::translate("CTaskQueue", "Run"));
  m_btnPause->setText(QCoreApplication::translate("CTaskQueue", "Pause"));
  m_btnAbort->setText(QCoreApplication::translate("CTaskQueue", "Abort"));
  // The trailing space belongs to the lookup key, so the translation entry must contain it too.
  label->setText(QCoreApplication::translate("CTaskQueue", "Order of Task "));
  m_btnUp->setText(QString());
  m_btnDown->setText(QString());
  m_btnAbortAll->setText(QCoreApplication::translate("CTaskQueue", "Abort All"));
  m_btnClear->setText(QCoreApplication::translate("CTaskQueue", "Clear List"));
}
