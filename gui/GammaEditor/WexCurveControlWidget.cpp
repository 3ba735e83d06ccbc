/*
 * Draws one draggable plot marker and turns mouse input on it into signals. Three child labels
 * receive the mouse through eventFilter(), while the widget itself paints the picture and its
 * outline. A press on the icon selects the marker and records the grab point, later moves and the
 * release shift the widget and emit posChanged, and a press on an arrow changes dataPos and emits
 * dataChanged. A drag leaves dataPos alone, so a listener has to turn the new position into a
 * value.
 */
#include "WexCurveControlWidget.h"

#include "GammaViewResources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

WexCurveControlWidget::WexCurveControlWidget(const QPixmap& picture, MarkerMoveMode mode, QWidget* parent)
    : QWidget(parent), m_picture(picture), m_moveMode(mode) {
  gammaeditor::initResources();
  if (objectName().isEmpty()) setObjectName(QStringLiteral("WexCurveControlWidget"));
  m_layout = new QHBoxLayout(this);
  m_layout->setObjectName(QStringLiteral("horizontalLayout"));
  m_layout->setSpacing(4);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_left = new QLabel(this);
  m_left->setObjectName(QStringLiteral("left"));
  m_icon = new QLabel(this);
  m_icon->setObjectName(QStringLiteral("icon"));
  m_icon->setFixedSize(11, 11);
  m_right = new QLabel(this);
  m_right->setObjectName(QStringLiteral("right"));
  m_layout->addWidget(m_left);
  m_layout->addWidget(m_icon);
  m_layout->addWidget(m_right);
  setWindowTitle(QStringLiteral("Form"));

  m_icon->setCursor(Qt::CrossCursor);
  m_left->setPixmap(QPixmap(QStringLiteral(":/icons/GammaEditor/left.png")));
  m_right->setPixmap(QPixmap(QStringLiteral(":/icons/GammaEditor/right.png")));
  m_icon->installEventFilter(this);
  m_left->installEventFilter(this);
  m_right->installEventFilter(this);
  m_left->setCursor(Qt::PointingHandCursor);
  m_right->setCursor(Qt::PointingHandCursor);
  m_left->hide();
  m_right->hide();
  // The 11 pixel icon and two gaps of 4 leave 12 pixels across for both arrows, so the marker
  // keeps its size when they appear.
  setFixedSize(31, 15);
}

WexCurveControlWidget::~WexCurveControlWidget() = default;

void WexCurveControlWidget::updateArrows() {
  const bool show = m_selected && m_moveMode == MoveStepped;
  m_left->setVisible(show);
  m_right->setVisible(show);
}

void WexCurveControlWidget::setSelected(bool selected) {
  const bool changed = selected != m_selected;
  // Stored before the signal goes out because listeners read isSelected(). A call that changes
  // nothing emits nothing, which ends the chain when a listener calls setSelected() again.
  m_selected = selected;
  if (changed) emit selectStateChanged();
  updateArrows();
  update();
}

bool WexCurveControlWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_icon && watched != m_left && watched != m_right) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == m_icon) {
      const QPoint inParent = mapToParent(m_icon->mapTo(this, mouse->position().toPoint()));
      // Parent coordinates stay valid while the widget moves under the cursor. Pressed at (115,
      // 57) with the marker at (100, 50), the offset is (15, 7); a move to (118, 70) gives the
      // target (103, 63), and MoveVertical puts x back to 100.
      m_pressOffset = inParent - pos();
      if (!m_selected) {
        m_selected = true;
        emit selectStateChanged();
      }
      m_left->setVisible(m_moveMode == MoveStepped);
      m_right->setVisible(m_moveMode == MoveStepped);
      update();
    } else {
      const QPointF candidate(dataPos.x() + (watched == m_left ? -1.0 : 1.0), dataPos.y());
      if (candidate != dataPos) {
        dataPos = candidate;
        emit dataChanged(true);
      }
    }
    event->accept();
    return true;
  }
  if (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) {
    if (!isEnabled() || !m_selected || watched != m_icon || m_moveMode == MoveStepped) {
      return QWidget::eventFilter(watched, event);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool release = type == QEvent::MouseButtonRelease;
    // On a release buttons() no longer holds the released button, so the release is tested
    // separately; it reports commit = true even when the marker has not moved.
    if (mouse->buttons() == Qt::LeftButton || release) {
      const QPoint inParent = mapToParent(m_icon->mapTo(this, mouse->position().toPoint()));
      QPoint target = inParent - m_pressOffset;
      if (m_moveMode == MoveHorizontal) target.setY(y());
      if (m_moveMode == MoveVertical) target.setX(x());
      const QPoint previous = pos();
      move(target);
      emit posChanged(previous, target, release);
    }
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void WexCurveControlWidget::paintMarker(QPainter& painter) const {
  const QRectF r = m_icon->geometry();
  painter.drawPixmap(r, m_picture, QRectF(m_picture.rect()));
  // Without save() and restore() the shift and rotation would stay on the caller's painter.
  painter.save();
  painter.setPen(QPen(m_selected ? QColor(Qt::black) : QColor(Qt::gray), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.translate(r.center());
  painter.rotate(-45);
  const double w = r.width();
  const double h = r.height();
  painter.drawRect(QRectF(-(w - 2) / 2, -(h - 2) / 2, w - 2, h - 2));
  painter.restore();
}

void WexCurveControlWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  paintMarker(painter);
}
