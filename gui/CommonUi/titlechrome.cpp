/*
 * Implements the draggable parts of a custom window frame: edge strips that resize and two title
 * bars, horizontal and vertical, that move the window. Hovering chooses a cursor and a direction,
 * and a later drag acts on that choice, so the cursor shape is working state and not just
 * decoration. The strips do not resize anything themselves but emit sigResize with a pointer
 * position held inside the desktop area. The horizontal bar moves its parent window, or passes the
 * drag to the strips of a CCustomTitleWidget parent when the cursor shows a resize shape. Both
 * bars turn their checkable button into hide and show signals.
 */
#include "CommonUi/titlechrome.h"

#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/screenhelpers.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A QWidget subclass that overrides paintEvent must draw its style sheet background itself, which
// this does. The painter ends on return, so the caller can then open its own on the same widget.
void paintStyledBackground(QWidget* widget) {
  QStyleOption option;
  option.initFrom(widget);
  QPainter painter(widget);
  widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

// The desktop's available area, its top moved below the main window's menu
// bar when the point's screen is the main window's and lies at the top.
QRect areaBelowMenuBar(const QPoint& pt, bool* onMainScreen) {
  QRect area = desktopAvailableRect(pt);
  QScreen* screen = commonui::screenAtPoint(pt);
  const bool mainScreen = isMainWindowScreen(screen);
  // The flag tells whether the screen is the main window's, even if that screen is not at the top
  // and the area stays unchanged.
  if (onMainScreen != nullptr) *onMainScreen = mainScreen;
  // setTop moves just the upper edge: with a top of 0 and a menu bar 30 high the area starts at 30
  // and its bottom stays where it was.
  if (mainScreen && isScreenAtTop(screen)) area.setTop(area.top() + commonui::mainWindowMenuBarHeight());
  return area;
}

}  // namespace

// ---- CResizerWidget

CResizerWidget::CResizerWidget(QWidget* parent) : QWidget(parent) {}
CResizerWidget::~CResizerWidget() = default;

void CResizerWidget::setResizeEnabled(bool enabled) {
  m_enabled = enabled;
  // Once disabled, mouse moves return early and could no longer replace a resize cursor left from
  // hovering.
  if (!enabled) setCursor(Qt::ArrowCursor);
}

void CResizerWidget::setResizerType(ResizerType type) {
  // The base type is the edge that hovering starts from, the current type is the direction a drag
  // reports. Setting both lets a caller start a drag without a hover before it.
  m_baseType = type;
  m_currentType = type;
}

void CResizerWidget::mouseMoveEvent(QMouseEvent* event) { handleMouseMove(event); }

// Kept apart from the event handler so that CHTitleBar can pass in its own mouse events. With the
// left button up it picks the direction, with it down it reports the drag.
void CResizerWidget::handleMouseMove(QMouseEvent* event) {
  if (!m_enabled) return;
  if (!event->buttons().testFlag(Qt::LeftButton)) {
    const QPoint pos = event->position().toPoint();
    const int x = pos.x();
    const int y = pos.y();
    const int w = width();
    const int h = height();
    // With a height of 100 this covers y from 95 to 100. The test for y > 5 keeps the upper rows
    // out when the strip is very short.
    const bool bottomZone = y > 5 && h - 6 < y && y <= h;
    switch (m_baseType) {
      case ResizerType::Left:
        setCursor(bottomZone ? Qt::SizeBDiagCursor : Qt::SizeHorCursor);
        // Stored for the drag, which never looks at the zones again, so the direction holds even
        // when the pointer leaves this part of the strip.
        m_currentType = bottomZone ? ResizerType::BottomLeft : ResizerType::Left;
        break;
      case ResizerType::Right:
        setCursor(bottomZone ? Qt::SizeFDiagCursor : Qt::SizeHorCursor);
        m_currentType = bottomZone ? ResizerType::BottomRight : ResizerType::Right;
        break;
      case ResizerType::Top:
        if (x <= 5) {
          setCursor(Qt::SizeFDiagCursor);
          m_currentType = ResizerType::TopLeft;
        } else if (w - 6 < x && x <= w) {
          setCursor(Qt::SizeBDiagCursor);
          m_currentType = ResizerType::TopRight;
        } else {
          setCursor(Qt::SizeVerCursor);
          m_currentType = ResizerType::Top;
        }
        break;
      case ResizerType::Bottom:
        if (x <= 5) {
          setCursor(Qt::SizeBDiagCursor);
          m_currentType = ResizerType::BottomLeft;
        } else if (w - 6 < x && x <= w) {
          setCursor(Qt::SizeFDiagCursor);
          m_currentType = ResizerType::BottomRight;
        } else {
          setCursor(Qt::SizeVerCursor);
          m_currentType = ResizerType::Bottom;
        }
        break;
      default:
        break;  // a corner type keeps its cursor and direction
    }
    return;
  }
  // Taken from the screen and not from the event, whose position may be relative to the title bar
  // that passed it on.
  QPoint p = QCursor::pos();
  QRect area = desktopAvailableRect(p);
  // A straight drag of the top edge must also stop below the main window's menu bar.
  if (m_currentType == ResizerType::Top) area = areaBelowMenuBar(p, nullptr);
  // The position is kept 2 pixels inside the area. For an area from 0 with width 1280, x = 0
  // becomes 2 and x = 1280 becomes 1278.
  if (p.x() <= area.left()) p.setX(area.left() + 2);
  if (p.x() >= area.left() + area.width()) p.setX(area.left() + area.width() - 2);
  if (p.y() <= area.top()) p.setY(area.top() + 2);
  switch (m_currentType) {
    case ResizerType::Top:
    case ResizerType::TopLeft:
    case ResizerType::TopRight:
      // A top edge stops further from the bottom, which leaves room for the 20 pixel title bar:
      // with a top of 0 and a height of 800, y = 778 becomes 776.
      if (p.y() >= area.top() + area.height() - 22) p.setY(area.top() + area.height() - 24);
      break;
    case ResizerType::Bottom:
    case ResizerType::BottomLeft:
    case ResizerType::BottomRight:
      if (p.y() >= area.top() + area.height()) p.setY(area.top() + area.height() - 2);
      break;
    default:
      break;
  }
  emit sigResize(p, m_currentType);
}

void CResizerWidget::paintEvent(QPaintEvent* /*event*/) { paintStyledBackground(this); }

// ---- CHTitleBar

CHTitleBar::CHTitleBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CHTitleBar"));
  resize(614, 20);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumSize(0, 20);
  setMaximumSize(QWIDGETSIZE_MAX, 20);
  // Without tracking, moves arrive only while a button is held, and hovering could not set the
  // resize cursors.
  setMouseTracking(true);

  horizontalLayout_2 = new QHBoxLayout(this);
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

  m_labelHeader = new QLabel(this);
  m_labelHeader->setObjectName(QStringLiteral("m_labelHeader"));
  m_labelHeader->setFixedSize(20, 20);
  m_labelHeader->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  horizontalLayout_2->addWidget(m_labelHeader);

  m_toolButtonShowHide = new QToolButton(this);
  m_toolButtonShowHide->setObjectName(QStringLiteral("m_toolButtonShowHide"));
  m_toolButtonShowHide->setMinimumSize(20, 20);
  m_toolButtonShowHide->setCheckable(true);
  m_toolButtonShowHide->setFocusPolicy(Qt::NoFocus);
  horizontalLayout_2->addWidget(m_toolButtonShowHide);

  m_labelTitle = new QLabel(this);
  m_labelTitle->setObjectName(QStringLiteral("m_labelTitle"));
  m_labelTitle->setMinimumSize(0, 20);
  m_labelTitle->setMaximumSize(QWIDGETSIZE_MAX, 20);
  m_labelTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_labelTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_labelTitle->setIndent(-1);
  m_labelTitle->setStyleSheet(QString());
  m_labelTitle->setTextFormat(Qt::PlainText);
  horizontalLayout_2->addWidget(m_labelTitle);

  horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

  m_toolButtonMin = new QToolButton(this);
  m_toolButtonMin->setObjectName(QStringLiteral("m_toolButtonMin"));
  m_toolButtonMin->setFixedSize(20, 20);
  m_toolButtonMin->setFocusPolicy(Qt::NoFocus);
  m_toolButtonMin->setCheckable(false);
  m_toolButtonMin->setText(QStringLiteral("..."));
  horizontalLayout_2->addWidget(m_toolButtonMin);

  m_toolButtonMax = new QToolButton(this);
  m_toolButtonMax->setObjectName(QStringLiteral("m_toolButtonMax"));
  m_toolButtonMax->setFixedSize(20, 20);
  m_toolButtonMax->setFocusPolicy(Qt::NoFocus);
  m_toolButtonMax->setText(QStringLiteral("..."));
  horizontalLayout_2->addWidget(m_toolButtonMax);

  m_toolButtonClose = new CustomToolButton();
  m_toolButtonClose->setParent(this);
  m_toolButtonClose->setObjectName(QStringLiteral("m_toolButtonClose"));
  m_toolButtonClose->setFixedSize(16, 16);
  m_toolButtonClose->setFocusPolicy(Qt::NoFocus);
  m_toolButtonClose->setMouseTracking(true);
  horizontalLayout_2->addWidget(m_toolButtonClose);

  horizontalLayout_2->addItem(new QSpacerItem(6, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

  connect(m_toolButtonShowHide, &QToolButton::toggled, this, &CHTitleBar::slotSetShowHide);
  // Hidden widgets take no room in the layout. The title label still serves as the store for the
  // text that paintEvent draws.
  m_labelHeader->hide();
  m_toolButtonShowHide->hide();
  m_labelTitle->hide();
  for (QWidget* button : {static_cast<QWidget*>(m_toolButtonShowHide), static_cast<QWidget*>(m_toolButtonMin),
                          static_cast<QWidget*>(m_toolButtonMax), static_cast<QWidget*>(m_toolButtonClose)}) {
    button->installEventFilter(this);
  }
}

CHTitleBar::~CHTitleBar() = default;

QToolButton* CHTitleBar::closeButton() const { return m_toolButtonClose; }

// When false, hovering no longer changes the cursor, so with an arrow cursor a drag at the border
// moves the window.
void CHTitleBar::setResizable(bool resizable) { m_resizable = resizable; }

// Changes nothing: the base version returns false, so the buttons get their events as usual.
bool CHTitleBar::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void CHTitleBar::slotSetShowHide(bool on) {
  if (on) {
    emit sigHHide();
  } else {
    emit sigHShow();
  }
}

void CHTitleBar::mousePressEvent(QMouseEvent* event) {
  // Two anchors are kept for the drag: the point within the bar measures the movement, and the
  // offset from the window's corner serves to hold the grabbed point on the screen.
  m_pressPoint = event->position().toPoint();
  QWidget* window = parentWidget();
  if (window != nullptr && window->isWindow()) m_grabOffset = event->globalPosition().toPoint() - window->pos();
  QWidget::mousePressEvent(event);
}

void CHTitleBar::mouseMoveEvent(QMouseEvent* event) {
  m_pressed = event->buttons().testFlag(Qt::LeftButton);
  if (!m_pressed) {
    if (m_resizable) {
      const QPoint pos = event->position().toPoint();
      const int w = width();
      // With a width of 300 the top rows give a diagonal cursor for x below 6 or above 294 and a
      // vertical one between. Further down the same side ranges give the horizontal cursor.
      if (pos.y() <= 6) {
        setCursor(pos.x() < 6 ? Qt::SizeFDiagCursor : (pos.x() > w - 6 ? Qt::SizeBDiagCursor : Qt::SizeVerCursor));
      } else {
        setCursor(pos.x() < 6 || pos.x() > w - 6 ? Qt::SizeHorCursor : Qt::ArrowCursor);
      }
    }
  } else {
    // Null for any other kind of parent. Drags with a resize cursor then do nothing, while moving
    // the window still works.
    auto* frame = qobject_cast<CCustomTitleWidget*>(parent());
    const Qt::CursorShape shape = cursor().shape();
    auto handOn = [&](CResizerWidget* edge, ResizerType type) {
      if (edge == nullptr) return;
      // The type must be set first, because the drag branch of handleMouseMove reads it and the
      // strip itself was not hovered.
      edge->setResizerType(type);
      edge->handleMouseMove(event);
    };
    switch (shape) {
      case Qt::SizeVerCursor:
        if (frame != nullptr) handOn(frame->topResizer(), ResizerType::Top);
        break;
      case Qt::SizeFDiagCursor:
        if (frame != nullptr) handOn(frame->topResizer(), ResizerType::TopLeft);
        break;
      case Qt::SizeBDiagCursor:
        if (frame != nullptr) handOn(frame->topResizer(), ResizerType::TopRight);
        break;
      case Qt::SizeHorCursor:
        if (frame != nullptr) {
          // Both sides share this cursor, so the press point tells them apart, with the same limit
          // of 6 that hovering uses for the left side.
          if (m_pressPoint.x() >= 6) {
            handOn(frame->rightResizer(), ResizerType::Right);
          } else {
            handOn(frame->leftResizer(), ResizerType::Left);
          }
        }
        break;
      case Qt::ArrowCursor:
        moveWindow(event);
        break;
      default:
        break;
    }
  }
  QWidget::mouseMoveEvent(event);
}

void CHTitleBar::moveWindow(QMouseEvent* event) {
  QWidget* window = parentWidget();
  if (window == nullptr || !window->isWindow()) return;
  const QPoint pos = event->position().toPoint();
  // The window follows the pointer, so the difference is what is left to move since the last step.
  // A window at x = 100, pressed at 40 with the pointer now at 55, goes to 115.
  int nx = window->x() + (pos.x() - m_pressPoint.x());
  int ny = window->y() + (pos.y() - m_pressPoint.y());
  const int gx = m_grabOffset.x();
  const int gy = m_grabOffset.y();
  bool mainScreen = false;
  // The area belongs to the screen under the pointer, which lets a window be dragged from one
  // screen to another.
  const QRect area = areaBelowMenuBar(event->globalPosition().toPoint(), &mainScreen);
  // It is the grabbed point that must stay inside, not the window. With the area starting at 0 and
  // a grab at 40, nx = -50 becomes -40 and part of the window may hang over the edge.
  if (nx + gx <= area.left()) nx = area.left() - gx;
  if (nx + gx >= area.right()) nx = area.right() - gx;
  // On the main window's screen the upper border itself must stay below the limit, so that it
  // cannot slide under the menu bar. Elsewhere holding the grabbed point is enough.
  if (mainScreen) {
    if (ny <= area.top()) ny = area.top();
  } else if (ny + gy <= area.top()) {
    ny = area.top() - gy;
  }
  if (ny + gy >= area.bottom()) ny = area.bottom() - gy;
  window->move(nx, ny);
}

void CHTitleBar::paintEvent(QPaintEvent* /*event*/) {
  paintStyledBackground(this);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  // Draws the hidden label's text over the background, so a new title shows with the next repaint
  // of the bar. The text starts 7 pixels in and leaves 50 free at the right.
  painter.drawText(rect().adjusted(7, 0, -50, 0), Qt::AlignLeft | Qt::AlignVCenter, m_labelTitle->text());
}

// ---- CVTitleBar

CVTitleBar::CVTitleBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CVTitleBar"));
  resize(94, 300);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(20, 20);
  setMaximumSize(94, QWIDGETSIZE_MAX);
  verticalLayout_2 = new QVBoxLayout(this);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  // Adds the button to the layout at once, so the order of the calls below is the order on screen
  // from the top.
  auto makeButton = [this](const char* name, QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(20, 20);
    button->setIcon(style()->standardIcon(icon));
    button->setText(QStringLiteral("..."));
    verticalLayout_2->addWidget(button);
    return button;
  };
  m_toolButtonClose = makeButton("m_toolButtonClose", QStyle::SP_TitleBarCloseButton);
  m_toolButtonMax = makeButton("m_toolButtonMax", QStyle::SP_TitleBarMaxButton);
  m_toolButtonMin = makeButton("m_toolButtonMin", QStyle::SP_TitleBarMinButton);
  m_labelTitle = new QLabel(this);
  m_labelTitle->setObjectName(QStringLiteral("m_labelTitle"));
  m_labelTitle->setMinimumSize(20, 20);
  m_labelTitle->setMaximumSize(20, QWIDGETSIZE_MAX);
  // The label takes the spare height and so pushes the show/hide button and the last label to the
  // lower end.
  m_labelTitle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  m_labelTitle->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
  m_labelTitle->setStyleSheet(QString());
  verticalLayout_2->addWidget(m_labelTitle);
  m_toolButtonShowHide = new QToolButton(this);
  m_toolButtonShowHide->setObjectName(QStringLiteral("m_toolButtonShowHide"));
  m_toolButtonShowHide->setFixedSize(20, 20);
  m_toolButtonShowHide->setCheckable(true);
  verticalLayout_2->addWidget(m_toolButtonShowHide);
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("m_label"));
  m_label->setFixedSize(20, 20);
  verticalLayout_2->addWidget(m_label);
  connect(m_toolButtonShowHide, &QToolButton::toggled, this, &CVTitleBar::slotSetShowHide);
  for (QToolButton* button : {m_toolButtonClose, m_toolButtonMax, m_toolButtonMin, m_toolButtonShowHide}) {
    button->installEventFilter(this);
  }
}

CVTitleBar::~CVTitleBar() = default;

bool CVTitleBar::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the event here, so moves over the four buttons reach neither the button
  // nor, passed up from it, the code that moves the window.
  if (event->type() == QEvent::MouseMove) return true;
  return QWidget::eventFilter(watched, event);
}

// A checked button means hidden, so switching it on emits the hide signal.
void CVTitleBar::slotSetShowHide(bool on) {
  if (on) {
    emit sigVHide();
  } else {
    emit sigVShow();
  }
}

void CVTitleBar::mousePressEvent(QMouseEvent* event) {
  m_pressPoint = event->position().toPoint();
  QWidget::mousePressEvent(event);
}

void CVTitleBar::mouseMoveEvent(QMouseEvent* event) {
  QWidget* window = parentWidget();
  // Unlike the horizontal bar this applies no screen limits. A window at (100, 100), pressed at
  // (5, 50) with the pointer at (8, 60), goes to (103, 110). No button is tested either: it relies
  // on mouse tracking, which the constructor leaves off, so that hovering sends no moves.
  if (window != nullptr && window->isWindow()) window->move(window->pos() + event->position().toPoint() - m_pressPoint);
  QWidget::mouseMoveEvent(event);
}

void CVTitleBar::paintEvent(QPaintEvent* /*event*/) { paintStyledBackground(this); }
