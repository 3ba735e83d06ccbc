/*
 * Builds the about panel in code and reports the wish to close it instead of closing itself. The
 * OK button and the Escape, Return and Enter keys all lead to sigClose, so whoever hosts the panel
 * has to connect that signal and take the panel down. All set-up happens once in the constructor,
 * and painting is handed to the style.
 */
#include "CommonUi/caboutdialog.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "CommonUi/screenhelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QStyleOption>
#include <QVBoxLayout>

CAboutDialog::CAboutDialog(QWidget* parent) : QWidget(parent) {
  commonui::initResources();
  setObjectName(QStringLiteral("CAboutDialog"));
  resize(420, 159);
  setMinimumSize(0, 0);
  setWindowTitle(QStringLiteral("CAboutDialog"));

  auto* gridLayout = new QGridLayout(this);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);

  auto* verticalLayout4 = new QVBoxLayout();
  verticalLayout4->setObjectName(QStringLiteral("verticalLayout_4"));
  verticalLayout4->setSpacing(0);
  {
    // Only the left and top margins are replaced; right and bottom keep what the style gave the
    // layout.
    const QMargins m = verticalLayout4->contentsMargins();
    verticalLayout4->setContentsMargins(11, 15, m.right(), m.bottom());
  }
  m_lblPicture = new QLabel(this);
  m_lblPicture->setObjectName(QStringLiteral("m_lblPicture"));
  m_lblPicture->setFixedSize(50, 50);
  m_lblPicture->setAlignment(Qt::AlignCenter);
  verticalLayout4->addWidget(m_lblPicture);
  // The expanding spacer takes the spare height below the logo, which keeps the logo at the top
  // when the panel grows.
  verticalLayout4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  gridLayout->addLayout(verticalLayout4, 0, 0);

  auto* verticalLayout6 = new QVBoxLayout();
  verticalLayout6->setObjectName(QStringLiteral("verticalLayout_6"));
  verticalLayout6->setSpacing(0);
  verticalLayout6->setContentsMargins(7, 12, 4, 4);
  auto* verticalLayout5 = new QVBoxLayout();
  verticalLayout5->setObjectName(QStringLiteral("verticalLayout_5"));
  verticalLayout5->setSpacing(0);
  {
    const QMargins m = verticalLayout5->contentsMargins();
    verticalLayout5->setContentsMargins(m.left(), m.top(), m.right(), 0);
  }
  m_lblText = new QLabel(this);
  m_lblText->setObjectName(QStringLiteral("m_lblText"));
  m_lblText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_lblText->setMinimumSize(0, 113);
  // With the minimum above, the text area can be 113 to 173 pixels high while its width is free.
  m_lblText->setMaximumSize(QWIDGETSIZE_MAX, 173);
  m_lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_lblText->setText(QStringLiteral("TextLabel"));
  verticalLayout5->addWidget(m_lblText);
  verticalLayout6->addLayout(verticalLayout5);
  auto* horizontalLayout3 = new QHBoxLayout();
  horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout3->setSpacing(0);
  // Takes up the free width, so the OK button stays at the right edge.
  horizontalLayout3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_btnOk = new CustomButton(this);
  m_btnOk->setObjectName(QStringLiteral("m_btnOk"));
  m_btnOk->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  m_btnOk->setFixedSize(75, 26);
  m_btnOk->setText(tr("OK"));
  horizontalLayout3->addWidget(m_btnOk);
  verticalLayout6->addLayout(horizontalLayout3);
  gridLayout->addLayout(verticalLayout6, 0, 1);
  connect(m_btnOk, &QPushButton::clicked, this, &CAboutDialog::slotClickButtonOk);

  const QString blank = tr("\n\n");
  m_lblText->setText(QStringLiteral("Quillmar") + blank + tr("Version 5.2.0.06040") + blank +
                     tr("Copyright (C) Tavrin Corporation. All rights reserved."));
  m_lblPicture->resize(50, 50);
  m_lblPicture->setPixmap(QPixmap(QStringLiteral(":/ombrelStyle/logo.png")));
  // The panel filters its own events, so eventFilter sees key presses sent to it, including those
  // a focused child leaves unhandled and Qt passes up.
  installEventFilter(this);
  commonui::installCustomStyle(this);
}

CAboutDialog::~CAboutDialog() = default;

// Returns false in every case, so a closing key is reported and still goes through normal
// handling. A key held down repeats its press and emits sigClose again, which the receiver must
// tolerate.
bool CAboutDialog::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) emit sigClose();
  }
  return false;
}

void CAboutDialog::slotClickButtonOk() { emit sigClose(); }

// A direct QWidget subclass does not draw a style sheet background by itself; drawing PE_Widget
// with an option filled from this widget makes the style paint it.
void CAboutDialog::paintEvent(QPaintEvent* /*event*/) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
