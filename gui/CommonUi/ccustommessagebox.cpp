/*
 * Provides three application-modal windows: a message box that returns an answer, a frame that
 * shows a given widget as a dialog, and an error list whose table folds out. The message box
 * places its children by hand from their measured sizes and waits in exec. The modal frame only
 * shows itself and returns at once. The error list sits as content inside a frame it creates and
 * deletes, so the two have to be shown and closed together. In all three, an installed modal run
 * hook is called while the window is visible and replaces the nested event loop where there would
 * be one.
 */
#include "CommonUi/ccustommessagebox.h"

#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "CommonUi/modalhook.h"
#include "CommonUi/screenhelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Creates one edge strip owned by parent. Equal minimum and maximum values in one direction fix
// the thickness, as with (1, 20) to (1, QWIDGETSIZE_MAX) for a side one pixel wide. The geometry
// is only a start value; showMessage moves and stretches the strips.
CResizerWidget* makeBorder(QWidget* parent, const char* name, QRect geometry, QSize min, QSize max) {
  auto* border = new CResizerWidget(parent);
  border->setObjectName(QLatin1String(name));
  border->setGeometry(geometry);
  border->setMinimumSize(min);
  border->setMaximumSize(max);
  return border;
}

// The button keeps the size of the given rectangle for good, so showMessage can calculate with it
// and has only to move the button.
CustomButton* makeButton(QWidget* parent, const char* name, QRect geometry) {
  auto* button = new CustomButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(geometry);
  button->setFixedSize(geometry.size());
  return button;
}

// Turns the kind number into the word the modal run hook receives; a number outside 1 to 4 becomes
// "unknown".
const char* kindName(int kind) {
  switch (kind) {
    case 1:
      return "information";
    case 2:
      return "warning";
    case 3:
      return "critical";
    case 4:
      return "question";
    default:
      return "unknown";
  }
}

// Top left corner that centres size in area. For an area 1920 by 1080 at (100, 0) and a size of
// 352 by 152 it is (784 + 100, 464 + 0) = (884, 464). A size larger than the area gives a negative
// offset, so the window sticks out equally on both sides.
QPoint centredOn(const QRect& area, const QSize& size) {
  return QPoint((area.width() - size.width()) / 2 + area.left(), (area.height() - size.height()) / 2 + area.top());
}

}  // namespace

// ---- CCustomMessageBox

CCustomMessageBox::CCustomMessageBox(QWidget* parent, int withCancel) : QDialog(parent), m_withCancel(withCancel) {
  commonui::initResources();
  setObjectName(QStringLiteral("CCustomMessageBox"));
  setWindowTitle(QStringLiteral("CCustomMessageBox"));
  resize(352, 152);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setSizeGripEnabled(false);
  m_wgtBorderLeft = makeBorder(this, "m_wgtBorderLeft", QRect(0, 0, 1, 154), QSize(1, 20), QSize(1, QWIDGETSIZE_MAX));
  m_wgtBorderRight =
      makeBorder(this, "m_wgtBorderRight", QRect(349, 0, 1, 154), QSize(1, 20), QSize(1, QWIDGETSIZE_MAX));
  m_btnAccept = makeButton(this, "m_btnAccept", QRect(120, 110, 50, 26));
  m_btnReject = makeButton(this, "m_btnReject", QRect(190, 110, 50, 26));
  m_lblIcon = new QLabel(this);
  m_lblIcon->setObjectName(QStringLiteral("m_lblIcon"));
  m_lblIcon->setGeometry(10, 30, 31, 31);
  m_lblIcon->setText(QStringLiteral("TextLabel"));
  m_lblMessage = new QLabel(this);
  m_lblMessage->setObjectName(QStringLiteral("m_lblMessage"));
  m_lblMessage->setGeometry(60, 30, 261, 61);
  m_lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Without wrapping, the label becomes as wide as its longest line and the box grows with it;
  // long messages need their own line breaks.
  m_lblMessage->setWordWrap(false);
  // Messages carry clip names and paths: never read them as rich text.
  m_lblMessage->setTextFormat(Qt::PlainText);
  m_lblMessage->setText(QStringLiteral("TextLabel"));
  m_wgtBorderBottom =
      makeBorder(this, "m_wgtBorderBottom", QRect(40, 150, 311, 1), QSize(20, 1), QSize(QWIDGETSIZE_MAX, 1));
  m_wgtBorderTop = makeBorder(this, "m_wgtBorderTop", QRect(10, 0, 341, 1), QSize(20, 1), QSize(QWIDGETSIZE_MAX, 1));
  m_wgtTitleBar = new CHTitleBar(this);
  m_wgtTitleBar->setObjectName(QStringLiteral("m_wgtTitleBar"));
  m_wgtTitleBar->setGeometry(0, 0, 351, 22);
  m_wgtTitleBar->setMinimumSize(20, 22);
  m_wgtTitleBar->setMaximumSize(QWIDGETSIZE_MAX, 22);
  m_btnCancel = makeButton(this, "m_btnCancel", QRect(260, 110, 50, 26));
  m_btnCancel->setText(tr("Cancel"));

  // The window system draws no frame here, so the title bar and the four border strips above take
  // its place.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setModal(true);
  commonui::installCustomStyle(this);
  m_wgtTitleBar->headerLabel()->hide();
  m_wgtTitleBar->showHideButton()->hide();
  m_wgtTitleBar->minButton()->hide();
  m_wgtTitleBar->maxButton()->hide();
  // Stays hidden unless showMessage lays out a question for a box made with withCancel.
  m_btnCancel->hide();
  connect(m_wgtTitleBar->closeButton(), &QToolButton::clicked, this, &CCustomMessageBox::slotClose);
  connect(m_btnAccept, &QPushButton::clicked, this, &CCustomMessageBox::slotAccept);
  connect(m_btnReject, &QPushButton::clicked, this, &CCustomMessageBox::slotReject);
  connect(m_btnCancel, &QPushButton::clicked, this, &CCustomMessageBox::slotCancel);
}

CCustomMessageBox::~CCustomMessageBox() = default;

// Fills in the texts, lays the box out around them, shows it and returns m_result: 1 for accept, 0
// for reject, -1 for cancel. The order matters: both labels must have adjusted to their content
// before their sizes are read, and the box must have its final size before it is centred.
int CCustomMessageBox::showMessage(int kind, const QString& title, const QString& text) {
  m_wgtTitleBar->titleLabel()->setText(title);
  // Kind 1 keeps this null pixmap and so shows no picture, but the icon label's size still counts
  // in the layout. Warnings and questions share one picture.
  QPixmap icon;
  if (kind == 2 || kind == 4) icon = QPixmap(QStringLiteral(":/K90_image/K90_image/png/dialog/warnning.png"));
  if (kind == 3) icon = QPixmap(QStringLiteral(":/K90_image/K90_image/png/dialog/error.png"));
  m_lblIcon->setPixmap(icon);
  m_lblIcon->adjustSize();
  m_lblMessage->setText(text);
  m_lblMessage->adjustSize();
  // Kinds 1 to 3 need a single button and kind 4 needs two, so the reject button is hidden or
  // shown explicitly each time. Another kind leaves captions and button positions as they were.
  if (kind >= 1 && kind <= 3) {
    m_btnAccept->setText(tr("OK"));
    m_btnReject->setText(tr("Cancel"));
    m_btnReject->hide();
  } else if (kind == 4) {
    m_btnAccept->setText(tr("Yes"));
    m_btnReject->setText(tr("No"));
    m_btnReject->show();
  }

  const QSize ls = m_lblIcon->size();
  const QSize ms = m_lblMessage->size();
  // The taller of icon and message decides how far down the buttons go.
  const int h = qMax(ls.height(), ms.height());
  const QSize l = m_wgtBorderLeft->size();
  const QSize r = m_wgtBorderRight->size();
  const QSize t = m_wgtBorderTop->size();
  const QSize b = m_wgtBorderBottom->size();
  const QSize tb = m_wgtTitleBar->size();
  const QSize a = m_btnAccept->size();
  const QSize j = m_btnReject->size();
  const QSize c = m_btnCancel->size();
  // The 40 is 10 left of the icon, 20 between icon and message and 10 right of the message. With
  // borders of 1 pixel, an icon 32 wide and a message 200 wide, the box is 1 + 1 + 200 + 32 + 40 =
  // 274 wide.
  int width = l.width() + r.width() + ms.width() + ls.width() + 40;
  // A short text must not make the box narrower than accept and reject with 15 between them: 50 +
  // 50 + 15 = 115.
  if (width < a.width() + j.width() + 15) width = a.width() + j.width() + 15;
  // The 40 is 15 above the icon, 15 between content and buttons and 10 below the buttons. With a
  // content height of 32 this gives 22 + 1 + 1 + 26 + 32 + 40 = 122. Change it together with the
  // offsets used for iconPos and y.
  const int height = tb.height() + t.height() + b.height() + a.height() + h + 40;
  resize(width, height);
  m_wgtBorderLeft->move(0, tb.height());
  // The side strips start below the title bar yet get the full height; the part reaching past the
  // bottom is clipped by the dialog.
  m_wgtBorderLeft->resize(l.width(), height);
  m_wgtBorderRight->move(width - r.width(), tb.height());
  m_wgtBorderRight->resize(r.width(), height);
  m_wgtBorderTop->move(0, 0);
  // With side borders of 1 pixel the + 2 cancels them, so the top strip and the title bar span the
  // full width, while the bottom strip fits between the sides.
  m_wgtBorderTop->resize(width - l.width() - r.width() + 2, t.height());
  m_wgtBorderBottom->move(l.width(), height - b.height());
  m_wgtBorderBottom->resize(width - l.width() - r.width(), b.height());
  m_wgtTitleBar->move(0, t.height());
  m_wgtTitleBar->resize(width - l.width() - r.width() + 2, tb.height());
  const QPoint iconPos(l.width() + 10, tb.height() + t.height() + 15);
  m_lblIcon->move(iconPos);
  m_lblMessage->move(iconPos.x() + ls.width() + 20, iconPos.y());
  const int y = m_lblMessage->y() + h + 15;
  if (kind >= 1 && kind <= 3) {
    m_btnAccept->move((width - a.width()) / 2, y);
  } else if (kind == 4 && m_withCancel == 0) {
    // Centres the pair as one block. In a box 274 wide, k is (274 - 50 - 50 - 15) / 2 = 79, so the
    // buttons start at 79 and 144, and 80 pixels remain on the right.
    const int k = (width - a.width() - j.width() - 15) / 2;
    m_btnAccept->move(k, y);
    m_btnReject->move(k + a.width() + 15, y);
  } else if (kind == 4) {
    // Three buttons with two gaps of 15. In a box 274 wide, k is (274 - 150 - 30) / 2 = 47, and
    // the buttons start at 47, 112 and 177. The constructor hid Cancel, so it has to be shown
    // here.
    const int k = (width - a.width() - j.width() - c.width() - 30) / 2;
    m_btnAccept->move(k, y);
    m_btnReject->move(k + a.width() + 15, y);
    m_btnCancel->show();
    m_btnCancel->setText(tr("Cancel"));
    m_btnCancel->move(k + a.width() + j.width() + 30, y);
  }

  move(centredOn(commonui::mainWindowAvailableArea(), size()));
  // A question without Cancel has no neutral answer, so the title bar's close button is switched
  // off and the user has to pick Yes or No.
  if (kind == 4 && m_withCancel == 0) m_wgtTitleBar->closeButton()->setEnabled(false);

  // With a hook, the box is shown without an event loop and the hook gets the box itself to act
  // on. If the hook returns without closing it, it is hidden here, so on both paths the box is
  // gone when the result is returned.
  if (commonui::hasModalRunHook()) {
    show();
    commonui::callModalRunHook({QString::fromLatin1(kindName(kind)), title, text, this});
    if (isVisible()) hide();
  } else {
    exec();
  }
  return m_result;
}

bool CCustomMessageBox::information(const QString& title, const QString& text) {
  return showMessage(1, title, text) != 0;
}
bool CCustomMessageBox::warning(const QString& title, const QString& text) { return showMessage(2, title, text) != 0; }
bool CCustomMessageBox::critical(const QString& title, const QString& text) {
  return showMessage(3, title, text) != 0;
}
// Passes the number on unchanged, because a bool could not tell Yes (1) from Cancel (-1).
int CCustomMessageBox::question(const QString& title, const QString& text) { return showMessage(4, title, text); }

// Closing from the title bar counts as Cancel where the box offers it, otherwise as 0, the same as
// the reject button.
void CCustomMessageBox::slotClose() {
  m_result = m_withCancel != 0 ? -1 : 0;
  QDialog::reject();
}

void CCustomMessageBox::slotAccept() {
  m_result = 1;
  QDialog::accept();
}

void CCustomMessageBox::slotReject() {
  m_result = 0;
  QDialog::reject();
}

// Ends in reject just like No. QDialog's own result cannot tell the two apart, which is why
// showMessage returns m_result instead.
void CCustomMessageBox::slotCancel() {
  m_result = -1;
  QDialog::reject();
}

// ---- CCustomModalDialog

CCustomModalDialog::CCustomModalDialog(QWidget* parent)
    : QObject(parent), m_frame(new CCustomTitleWidget(parent)), m_parent(parent) {
  // Blocks input to the program's other windows while the frame is visible, although showDialog
  // does not make its caller wait.
  m_frame->setWindowModality(Qt::ApplicationModal);
  m_frame->hTitleBar()->headerLabel()->hide();
  m_frame->hTitleBar()->showHideButton()->hide();
  // The edge strips take over the frame's own cursor, so the pointer does not change shape over
  // them.
  const QCursor own = m_frame->cursor();
  for (CResizerWidget* edge :
       {m_frame->topResizer(), m_frame->leftResizer(), m_frame->rightResizer(), m_frame->bottomResizer()}) {
    edge->setCursor(own);
  }
}

// The frame was created under the same parent as this object; without this delete it would live on
// until that parent goes. Whatever is still a child of the frame is deleted with it.
CCustomModalDialog::~CCustomModalDialog() { delete m_frame.data(); }

CCustomTitleWidget* CCustomModalDialog::frame() const { return m_frame.data(); }

void CCustomModalDialog::setContentWidget(QWidget* content) { m_frame->setContentWidget(content); }

// A disabled widget gets no mouse input, so a drag can no longer start at any of the four edges.
void CCustomModalDialog::disableResize() {
  for (CResizerWidget* edge :
       {m_frame->topResizer(), m_frame->leftResizer(), m_frame->rightResizer(), m_frame->bottomResizer()}) {
    edge->setEnabled(false);
  }
}

// Centres the frame over the main window when asked to or when there is no parent, otherwise over
// the parent; if there is no main window either, the available screen area is used. It returns
// while the dialog is still open, so the content must outlive the call.
void CCustomModalDialog::showDialog(bool overMainWindow) {
  QWidget* ref = (overMainWindow || m_parent == nullptr) ? commonui::mainWindow() : m_parent;
  if (ref != nullptr) {
    // A frame 400 wide over a window 1000 wide at x 100 goes to (1000 - 400) / 2 + 100 = 400.
    m_frame->move((ref->width() - m_frame->width()) / 2 + ref->x(), (ref->height() - m_frame->height()) / 2 + ref->y());
  } else {
    m_frame->move(centredOn(commonui::mainWindowAvailableArea(), m_frame->size()));
  }
  // Freezes the frame at its present size, so content and frame need their final size before
  // showDialog is called.
  m_frame->setFixedSize(m_frame->width(), m_frame->height());
  m_frame->show();
  // The hook gets the content widget, not the frame. The frame is not hidden afterwards; that is
  // left to slotClose.
  if (commonui::hasModalRunHook()) {
    commonui::callModalRunHook({QStringLiteral("modalDialog"), m_frame->hTitleBar()->titleLabel()->text(), QString(),
                                m_frame->contentWidget()});
  }
}

// Only hides the frame: it and its content stay alive and can be shown again. Does nothing once
// the frame is gone.
void CCustomModalDialog::slotClose() {
  if (m_frame != nullptr) m_frame->hide();
}

// ---- ErrorListmessageBox

ErrorListmessageBox::ErrorListmessageBox(QWidget* parent) : QDialog(parent) {
  commonui::initResources();
  setObjectName(QStringLiteral("ErrorListmessageBox"));
  setWindowModality(Qt::ApplicationModal);
  resize(616, 493);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Smallest folded size: the 82 pixel head plus the 4 pixel spacer at the bottom gives 86.
  setMinimumSize(370, 86);
  setWindowTitle(QStringLiteral("ErrorListmessageBox"));

  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);

  auto* widget4 = new QWidget(this);
  widget4->setObjectName(QStringLiteral("widget_4"));
  widget4->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The fixed height is the sum of its contents: 16 top margin, 32 message row, 8 spacing and 26
  // button row make 82. A change to one of them has to be carried over here.
  widget4->setMinimumSize(370, 82);
  widget4->setMaximumSize(QWIDGETSIZE_MAX, 82);
  auto* verticalLayout3 = new QVBoxLayout(widget4);
  verticalLayout3->setObjectName(QStringLiteral("verticalLayout_3"));
  verticalLayout3->setSpacing(8);
  verticalLayout3->setContentsMargins(4, 16, 4, 0);
  verticalLayout3->setSizeConstraint(QLayout::SetMinAndMaxSize);

  auto* widget = new QWidget(widget4);
  widget->setObjectName(QStringLiteral("widget"));
  widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  widget->setMinimumSize(362, 32);
  widget->setMaximumSize(QWIDGETSIZE_MAX, 32);
  auto* horizontalLayout = new QHBoxLayout(widget);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(8);
  horizontalLayout->setContentsMargins(8, 0, 0, 0);
  horizontalLayout->setSizeConstraint(QLayout::SetMinimumSize);
  m_alertIcon = new QLabel(widget);
  m_alertIcon->setObjectName(QStringLiteral("alerticon"));
  m_alertIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_alertIcon->setFixedSize(32, 32);
  m_alertIcon->setAlignment(Qt::AlignJustify | Qt::AlignTop);
  m_alertIcon->setText(QStringLiteral("TextLabel"));
  horizontalLayout->addWidget(m_alertIcon);
  m_alertMessage = new QLabel(widget);
  m_alertMessage->setObjectName(QStringLiteral("alertMessage"));
  m_alertMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // What the row leaves over at its minimum width: 362 less 8 margin, 32 icon and 8 spacing is
  // 314.
  m_alertMessage->setMinimumSize(314, 32);
  m_alertMessage->setMaximumSize(QWIDGETSIZE_MAX, 32);
  m_alertMessage->setTextFormat(Qt::PlainText);
  m_alertMessage->setText(QStringLiteral("TextLabel"));
  horizontalLayout->addWidget(m_alertMessage);
  verticalLayout3->addWidget(widget);

  auto* widget2 = new QWidget(widget4);
  widget2->setObjectName(QStringLiteral("widget_2"));
  widget2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  widget2->setMinimumSize(362, 26);
  widget2->setMaximumSize(QWIDGETSIZE_MAX, 26);
  auto* horizontalLayout2 = new QHBoxLayout(widget2);
  horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout2->setSpacing(0);
  horizontalLayout2->setContentsMargins(0, 0, 0, 0);
  horizontalLayout2->setSizeConstraint(QLayout::SetMinimumSize);
  m_moreFewerButton = new CustomButton(widget2);
  m_moreFewerButton->setObjectName(QStringLiteral("moreFewerButton"));
  m_moreFewerButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_moreFewerButton->setFixedSize(16, 16);
  // None of the three buttons takes the keyboard focus, so a click on one does not move it.
  m_moreFewerButton->setFocusPolicy(Qt::NoFocus);
  m_moreFewerButton->setFlat(true);
  horizontalLayout2->addWidget(m_moreFewerButton);
  auto* label = new QLabel(widget2);
  label->setObjectName(QStringLiteral("label"));
  label->setMinimumSize(0, 26);
  label->setMaximumSize(QWIDGETSIZE_MAX, 26);
  label->setText(tr("Error List"));
  horizontalLayout2->addWidget(label);
  horizontalLayout2->addItem(new QSpacerItem(279, 26, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_ok = new CustomButton(widget2);
  m_ok->setObjectName(QStringLiteral("OK"));
  m_ok->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_ok->setFixedSize(64, 26);
  m_ok->setFocusPolicy(Qt::NoFocus);
  m_ok->setText(tr("OK"));
  horizontalLayout2->addWidget(m_ok);
  verticalLayout3->addWidget(widget2);
  verticalLayout->addWidget(widget4);

  m_tableWidget = new QWidget(this);
  m_tableWidget->setObjectName(QStringLiteral("m_tableWidget"));
  m_tableWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The foldable part needs 148 for the table, 8 spacing and 26 for its own button row, which
  // makes 182.
  m_tableWidget->setMinimumSize(370, 182);
  auto* verticalLayout2 = new QVBoxLayout(m_tableWidget);
  verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout2->setSpacing(8);
  verticalLayout2->setContentsMargins(4, 0, 4, 0);
  verticalLayout2->setSizeConstraint(QLayout::SetMinAndMaxSize);
  m_tableView = new QTableView(m_tableWidget);
  m_tableView->setObjectName(QStringLiteral("tableView"));
  m_tableView->setMinimumSize(362, 148);
  m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A path or reason longer than its column shows whole as a tool tip.
  showCutCellTextAsToolTip(m_tableView);
  m_tableView->horizontalHeader()->setCascadingSectionResizes(false);
  m_tableView->horizontalHeader()->setHighlightSections(false);
  m_tableView->horizontalHeader()->setStretchLastSection(true);
  m_tableView->verticalHeader()->setVisible(false);
  m_tableView->verticalHeader()->setDefaultSectionSize(20);
  m_tableView->verticalHeader()->setHighlightSections(false);
  verticalLayout2->addWidget(m_tableView);
  auto* widget3 = new QWidget(m_tableWidget);
  widget3->setObjectName(QStringLiteral("widget_3"));
  widget3->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  widget3->setMinimumSize(362, 26);
  widget3->setMaximumSize(QWIDGETSIZE_MAX, 26);
  auto* horizontalLayout4 = new QHBoxLayout(widget3);
  horizontalLayout4->setObjectName(QStringLiteral("horizontalLayout_4"));
  horizontalLayout4->setSpacing(0);
  horizontalLayout4->setContentsMargins(0, 0, 0, 0);
  horizontalLayout4->setSizeConstraint(QLayout::SetMinimumSize);
  horizontalLayout4->addItem(new QSpacerItem(315, 23, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_ok1 = new CustomButton(widget3);
  m_ok1->setObjectName(QStringLiteral("OK1"));
  m_ok1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_ok1->setFixedSize(64, 26);
  m_ok1->setFocusPolicy(Qt::NoFocus);
  m_ok1->setFlat(false);
  m_ok1->setText(tr("OK"));
  horizontalLayout4->addWidget(m_ok1);
  verticalLayout2->addWidget(widget3);
  verticalLayout->addWidget(m_tableWidget);
  verticalLayout->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));

  m_collapsedIcon = QIcon(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_right.png"));
  m_expandedIcon = QIcon(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_down.png"));
  m_expanded = false;
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  commonui::installCustomStyle(this);
  // The hidden table, the right arrow and m_expanded being false have to agree, because
  // slotmoreFewerButtonClicked goes by the flag alone. Hiding comes before adjustSize, so the
  // table is left out of the first size.
  m_tableWidget->hide();
  m_moreFewerButton->setIcon(m_collapsedIcon);
  // Starts without rows; setErrorList relies on these two columns, path first and reason second.
  m_model = new QStandardItemModel(0, 2, this);
  m_model->setHorizontalHeaderLabels({tr("Name"), tr("Reason")});
  m_tableView->setModel(m_model);
  m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_tableView->setColumnWidth(0, 140);
  m_tableView->setColumnWidth(1, 220);
  adjustSize();
  m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableView->setAlternatingRowColors(true);

  // The visible window is this frame, with the box as its content. It has to exist before
  // setResizable and setTitle are called, as both work on it.
  m_frame = new CCustomTitleWidget(commonui::mainWindow());
  m_frame->setContentWidget(this);
  m_frame->setWindowModality(Qt::ApplicationModal);
  connect(m_frame->hTitleBar()->closeButton(), &QToolButton::clicked, this, &ErrorListmessageBox::slotClose);
  m_frame->hTitleBar()->titleLabel()->setText(tr("Error"));
  m_frame->topLevelLayout()->setSizeConstraint(QLayout::SetMinimumSize);
  setResizable(false);

  // Defaults for a caller who sets neither picture nor text; setIconPixmap and setText replace
  // them.
  if (m_alertIcon->text() == QLatin1String("TextLabel")) {
    m_alertIcon->setPixmap(QPixmap(QStringLiteral(":/K90_image/K90_image/png/dialog/error.png")));
  }
  if (m_alertMessage->text() == QLatin1String("TextLabel")) m_alertMessage->setText(tr("This is an alert message box!"));

  m_tableView->horizontalHeader()->setMinimumHeight(17);
  m_tableView->horizontalHeader()->setSectionsClickable(false);
  m_tableView->horizontalHeader()->setStretchLastSection(true);
  m_tableView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);

  connect(m_moreFewerButton, &QPushButton::clicked, this, &ErrorListmessageBox::slotmoreFewerButtonClicked);
  connect(m_ok, &QPushButton::clicked, this, &ErrorListmessageBox::slotClose);
  connect(m_ok1, &QPushButton::clicked, this, &ErrorListmessageBox::slotClose);

  m_frame->move(centredOn(commonui::mainWindowAvailableArea(), size()));
  m_frame->adjustSize();
  // The same fitting as when the table is folded in, so the folded window has the same height at
  // first and after a fold.
  m_frame->resize(m_frame->width(), m_frame->height() - 1);
}

ErrorListmessageBox::~ErrorListmessageBox() {
  // Takes the box out of the frame first. Otherwise deleting the frame would also delete this
  // object as its child while its destructor is already running.
  setParent(nullptr);
  delete m_frame;
}

void ErrorListmessageBox::setTitle(const QString& title) { m_frame->hTitleBar()->titleLabel()->setText(title); }
void ErrorListmessageBox::setIconPixmap(const QPixmap& pixmap) { m_alertIcon->setPixmap(pixmap); }
void ErrorListmessageBox::setText(const QString& text) { m_alertMessage->setText(text); }

void ErrorListmessageBox::setErrorList(const QList<errorInfoList>& list) {
  // Sets the exact number of rows before filling them, so every index below is valid and surplus
  // rows of an earlier, longer list vanish. An empty list leaves just the headings.
  m_model->setRowCount(static_cast<int>(list.size()));
  for (int row = 0; row < list.size(); ++row) {
    m_model->setData(m_model->index(row, 0), list.at(row).path, Qt::EditRole);
    m_model->setData(m_model->index(row, 1), list.at(row).message, Qt::EditRole);
  }
}

// The frame is shown first because the box is only its content and could not be seen without it.
// QDialog::exec then waits until slotClose ends it.
int ErrorListmessageBox::exec() {
  m_frame->show();
  if (commonui::hasModalRunHook()) {
    show();
    // Presets the result, so a hook that returns without closing the box yields Rejected.
    setResult(QDialog::Rejected);
    commonui::callModalRunHook(
        {QStringLiteral("errorList"), m_frame->hTitleBar()->titleLabel()->text(), m_alertMessage->text(), this});
    if (m_frame->isVisible()) m_frame->hide();
    return result();
  }
  return QDialog::exec();
}

// Used by both OK buttons and the title bar. Frame and box have to close together: the first takes
// the window away, the second ends the loop in exec. OK therefore also gives Rejected, and the
// caller learns nothing from the result.
void ErrorListmessageBox::slotClose() {
  m_frame->slotClose();
  QDialog::reject();
}

// Folds the table in or out. Each state shows one OK button: m_ok in the head when folded, m_ok1
// under the table when open.
void ErrorListmessageBox::slotmoreFewerButtonClicked() {
  if (m_expanded) {
    m_tableWidget->hide();
    m_ok->show();
    // Must be read before adjustSize shrinks the frame, or the size the user gave the open window
    // would be lost.
    m_savedSize = m_frame->size();
    m_frame->adjustSize();
    m_frame->resize(m_frame->width(), m_frame->height() - 1);
    m_moreFewerButton->setIcon(m_collapsedIcon);
    m_expanded = false;
  } else {
    m_ok->hide();
    m_tableWidget->show();
    // Only a fold fills m_savedSize, so the first opening leaves the size to the layout. A window
    // folded at 616 by 520 opens at 616 by 520 again.
    if (m_savedSize.width() > 0) m_frame->resize(m_savedSize);
    m_moreFewerButton->setIcon(m_expandedIcon);
    m_expanded = true;
  }
  setResizable(m_expanded);
}

// Switches resizing for the title bar and all four edges together. It is on only while the table
// is open, since the folded head has a fixed height.
void ErrorListmessageBox::setResizable(bool resizable) {
  m_frame->hTitleBar()->setResizable(resizable);
  if (!resizable) m_frame->hTitleBar()->setCursor(Qt::ArrowCursor);
  for (CResizerWidget* edge :
       {m_frame->topResizer(), m_frame->leftResizer(), m_frame->rightResizer(), m_frame->bottomResizer()}) {
    edge->setResizeEnabled(resizable);
    // An edge may still carry a resize cursor from earlier, so switching off puts the arrow back.
    if (!resizable) edge->setCursor(Qt::ArrowCursor);
    // With tracking on, an edge gets mouse moves without a pressed button, so it can react to mere
    // hovering.
    edge->setMouseTracking(resizable);
  }
}
