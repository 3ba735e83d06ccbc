/*
 * Builds a frameless window from nested layouts and reacts to its title bars and edges. A vertical
 * bar stands at the left; beside it are stacked the top edge, the horizontal bar and a row with
 * the left edge, the content above the bottom edge, and the right edge. Signals from these parts
 * lead to slots that fold the window to one bar and unfold it, resize it, maximise it or hide it.
 * Both folding pairs share m_savedSize and m_savedMinimumSize, so an unfold slot needs its fold
 * slot to have run first. While the frame is embedded in another widget, content changes and
 * folding also update the preferred size.
 */
#include "CommonUi/ccustomtitlewidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An edge gets a fixed thickness because its minimum and maximum agree in one direction, while the
// expanding policy stretches it in the other. The top edge, from 20x1 to QWIDGETSIZE_MAX x 1,
// stays 1 pixel high at any width.
CResizerWidget* makeEdge(QWidget* parent, const char* name, ResizerType type, QSize min, QSize max,
                         Qt::CursorShape cursor, const char* sheet) {
  auto* edge = new CResizerWidget(parent);
  edge->setObjectName(QLatin1String(name));
  edge->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  edge->setMinimumSize(min);
  edge->setMaximumSize(max);
  edge->setCursor(cursor);
  // Makes move events arrive even while no mouse button is pressed.
  edge->setMouseTracking(true);
  edge->setStyleSheet(QLatin1String(sheet));
  edge->setResizerType(type);
  return edge;
}

}  // namespace

CCustomTitleWidget::CCustomTitleWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CCustomTitleWidget"));
  resize(771, 454);
  setWindowTitle(QStringLiteral("CCustomTitleWidget"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  horizontalLayout_2 = new QHBoxLayout(this);
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

  m_vTitleBar = new CVTitleBar(this);
  m_vTitleBar->setObjectName(QStringLiteral("m_vTitleBar"));
  m_vTitleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_vTitleBar->setMinimumSize(20, 20);
  m_vTitleBar->setMaximumSize(20, QWIDGETSIZE_MAX);
  m_vTitleBar->setStyleSheet(QStringLiteral("border-width:0"));
  horizontalLayout_2->addWidget(m_vTitleBar);

  verticalLayout_2 = new QVBoxLayout();
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(0);
  {
    const QMargins m = verticalLayout_2->contentsMargins();
    verticalLayout_2->setContentsMargins(m.left(), 0, m.right(), m.bottom());
  }
  horizontalLayout_2->addLayout(verticalLayout_2);

  m_TopResizer = makeEdge(this, "m_TopResizer", ResizerType::Top, QSize(20, 1), QSize(QWIDGETSIZE_MAX, 1),
                          Qt::SizeVerCursor, "background:rgb(0,0,0)");
  verticalLayout_2->addWidget(m_TopResizer);

  m_hTitleBar = new CHTitleBar(this);
  m_hTitleBar->setObjectName(QStringLiteral("m_hTitleBar"));
  m_hTitleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_hTitleBar->setMinimumSize(20, 27);
  m_hTitleBar->setMaximumSize(QWIDGETSIZE_MAX, 27);
  m_hTitleBar->setStyleSheet(QString());
  verticalLayout_2->addWidget(m_hTitleBar);

  horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  verticalLayout_2->addLayout(horizontalLayout);

  m_LeftResizer = makeEdge(this, "m_LeftResizer", ResizerType::Left, QSize(5, 20), QSize(5, QWIDGETSIZE_MAX),
                           Qt::SizeHorCursor, "border-left:1px solid rgb(0,0,0);\nborder-bottom:1px solid rgb(0,0,0);");
  horizontalLayout->addWidget(m_LeftResizer);

  verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  horizontalLayout->addLayout(verticalLayout);

  // An empty placeholder that holds the place between the side edges until setContentWidget()
  // swaps it out.
  m_userWidget = new QWidget(this);
  m_userWidget->setObjectName(QStringLiteral("m_userWidget"));
  m_userWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  verticalLayout->addWidget(m_userWidget);

  m_BottomResizer = makeEdge(this, "m_BottomResizer", ResizerType::Bottom, QSize(20, 5), QSize(QWIDGETSIZE_MAX, 5),
                             Qt::SizeVerCursor, "border-bottom:1px solid rgb(0,0,0)");
  verticalLayout->addWidget(m_BottomResizer);

  m_RightResizer = makeEdge(this, "m_RightResizer", ResizerType::Right, QSize(5, 20), QSize(5, QWIDGETSIZE_MAX),
                            Qt::SizeHorCursor, "border-right:1px solid rgb(0,0,0);\nborder-bottom:1px solid rgb(0,0,0);");
  horizontalLayout->addWidget(m_RightResizer);

  // Qt::Window makes this a window of its own even when it has a parent, so isWindow() holds until
  // the flags change or the frame is reparented as an embedded widget.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  m_sizeHint = horizontalLayout_2->sizeHint();

  connect(m_hTitleBar, &CHTitleBar::sigHHide, this, &CCustomTitleWidget::slotHHide);
  connect(m_hTitleBar, &CHTitleBar::sigHShow, this, &CCustomTitleWidget::slotHShow);
  connect(m_vTitleBar, &CVTitleBar::sigVHide, this, &CCustomTitleWidget::slotVHide);
  connect(m_vTitleBar, &CVTitleBar::sigVShow, this, &CCustomTitleWidget::slotVShow);
  // All four edges feed one slot; the ResizerType sent along tells it which side moves.
  for (CResizerWidget* edge : {m_TopResizer, m_LeftResizer, m_BottomResizer, m_RightResizer}) {
    connect(edge, &CResizerWidget::sigResize, this, &CCustomTitleWidget::slotResize);
  }
  connect(m_hTitleBar->closeButton(), &QToolButton::clicked, this, &CCustomTitleWidget::slotClose);
  // Connected although the button is hidden below, so an owner that shows it through hTitleBar()
  // gets a working maximise button.
  connect(m_hTitleBar->maxButton(), &QToolButton::clicked, this, &CCustomTitleWidget::slotShowMaxMin);
  // Matches m_hasVTitleBar, which starts as false. An explicit hide() also keeps a child hidden
  // when its parent is shown.
  m_vTitleBar->hide();
  m_hTitleBar->minButton()->hide();
  m_hTitleBar->maxButton()->hide();
}

CCustomTitleWidget::~CCustomTitleWidget() = default;

// Replaces the content and sizes the frame around the new widget's current size. For 400x300
// content in a visible frame with the horizontal bar and all edges, it asks for 400+5+5 = 410 by
// 300+27+1+5 = 333. isVisible() also depends on the ancestors, so in a frame that is not yet shown
// nothing is added. A null content is ignored and the old one stays.
void CCustomTitleWidget::setContentWidget(QWidget* content) {
  if (content == nullptr) return;
  // Taken before the removal, so that the new content lands in the same place, above the bottom
  // edge.
  const int index = verticalLayout->indexOf(m_userWidget);
  verticalLayout->removeWidget(m_userWidget);
  if (content->layout() != nullptr) {
    // The frame's edges already surround the content, so its own outer margins are dropped.
    content->layout()->setContentsMargins(0, 0, 0, 0);
    content->layout()->setSpacing(0);
  }
  int width = content->width();
  int height = content->height();
  if (m_vTitleBar->isVisible()) width += m_vTitleBar->width();
  if (m_LeftResizer->isVisible()) width += m_LeftResizer->width();
  if (m_RightResizer->isVisible()) width += m_RightResizer->width();
  if (m_hTitleBar->isVisible()) height += m_hTitleBar->height();
  if (m_TopResizer->isVisible()) height += m_TopResizer->height();
  if (m_BottomResizer->isVisible()) height += m_BottomResizer->height();
  // close() hides the previous widget; unless it has WA_DeleteOnClose it lives on as a child of
  // the frame.
  m_userWidget->close();
  m_userWidget = content;
  // The frame becomes the owner. setParent() also hides the widget and clears its window flags,
  // which is why show() follows below.
  content->setParent(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The new policy would otherwise lose the height-for-width flag of content whose height depends
  // on its width.
  policy.setHeightForWidth(content->sizePolicy().hasHeightForWidth());
  content->setSizePolicy(policy);
  if (!isWindow()) m_sizeHint = content->size();
  verticalLayout->insertWidget(index < 0 ? 0 : index, content);
  content->show();
  resize(width, height);
  // The title is copied once; a later change of the content's window title is not followed here.
  m_hTitleBar->titleLabel()->setText(content->windowTitle());
  updateGeometry();
}

// Takes the dragged point in global coordinates and maps it into the frame, where q is the
// distance from the top left corner. It is thus the new width or height for the right and bottom
// edges, and the shift for the left and top ones. With a frame at y 100 and 300 high, dragging the
// top edge to global y 120 gives q.y() = 20, so top 120 and height 280: the bottom stays put.
void CCustomTitleWidget::slotResize(const QPoint& pt, ResizerType type) {
  const QRect old = geometry();
  QRect g = old;
  const QPoint q = mapFromGlobal(pt);
  auto top = [&] {
    g.setTop(old.top() + q.y());
    g.setHeight(old.height() - q.y());
  };
  auto left = [&] {
    g.setLeft(old.left() + q.x());
    g.setWidth(old.width() - q.x());
  };
  switch (type) {
    case ResizerType::Top:
      top();
      break;
    case ResizerType::Bottom:
      g.setHeight(q.y());
      break;
    case ResizerType::Left:
      left();
      break;
    case ResizerType::Right:
      g.setWidth(q.x());
      break;
    case ResizerType::TopLeft:
      top();
      left();
      break;
    case ResizerType::TopRight:
      top();
      g.setWidth(q.x());
      break;
    case ResizerType::BottomLeft:
      g.setHeight(q.y());
      left();
      break;
    case ResizerType::BottomRight:
      g.setHeight(q.y());
      g.setWidth(q.x());
      break;
  }
  // Both limits are exclusive: with a minimum width of 200, a width of 200 is refused and 201
  // passes. Since the minimum is 0 or more, negative sizes are refused too.
  const bool widthOk = minimumWidth() < g.width() && g.width() < maximumWidth();
  const bool heightOk = minimumHeight() < g.height() && g.height() < maximumHeight();
  if (!widthOk && !heightOk) return;
  // If one direction is out of range, just that one goes back to its old values, so a corner drag,
  // or a frame of fixed width, can still change in the other. The position is restored before the
  // size because setLeft() and setTop() change the size as well.
  if (!widthOk) {
    g.setLeft(old.left());
    g.setWidth(old.width());
  } else if (!heightOk) {
    g.setTop(old.top());
    g.setHeight(old.height());
  }
  setGeometry(g);
  updateGeometry();
}

void CCustomTitleWidget::slotShowMaxMin() {
  // Read before the state changes: true means the window is about to be restored, so the edges
  // return; false means it will be maximised and they are hidden.
  const bool edges = isMaximized();
  if (isMaximized()) {
    showNormal();
    m_hTitleBar->maxButton()->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
  } else {
    showMaximized();
    m_hTitleBar->maxButton()->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
  }
  for (CResizerWidget* edge : {m_TopResizer, m_LeftResizer, m_BottomResizer, m_RightResizer}) edge->setVisible(edges);
}

// Folds the frame down to its horizontal bar plus the edges, which stay visible but stop resizing.
// A bar 400 wide gives 400+5+5 = 410 by 27+1+5 = 33. Fold and unfold have to alternate, because a
// second fold would save the folded size over the full one.
void CCustomTitleWidget::slotHHide() {
  m_savedSize = size();
  m_savedMinimumSize = minimumSize();
  int w = m_hTitleBar->width();
  int h = m_hTitleBar->height();
  if (m_hasLeft) w += m_LeftResizer->maximumWidth();
  if (m_hasRight) w += m_RightResizer->maximumWidth();
  if (m_hasTop) h += m_TopResizer->maximumHeight();
  if (m_hasBottom) h += m_BottomResizer->maximumHeight();
  // Replaces the old minimum first, since resize() does not go below the minimum size.
  setMinimumSize(w, h);
  resize(w, h);
  for (CResizerWidget* edge : {m_TopResizer, m_LeftResizer, m_BottomResizer, m_RightResizer}) {
    edge->setResizeEnabled(false);
  }
  m_vTitleBar->hide();
  m_userWidget->hide();
  if (!isWindow()) m_sizeHint = QSize(w, h);
}

void CCustomTitleWidget::slotHShow() {
  for (CResizerWidget* edge : {m_TopResizer, m_LeftResizer, m_BottomResizer, m_RightResizer}) {
    edge->setResizeEnabled(true);
  }
  // The flag, not the state before folding, decides whether the vertical bar returns.
  if (m_hasVTitleBar) m_vTitleBar->show();
  m_userWidget->show();
  setMinimumSize(m_savedMinimumSize);
  resize(m_savedSize);
  if (!isWindow()) m_sizeHint = m_savedSize;
}

// Folds down to the vertical bar alone. Unlike slotHHide() it hides the edges as well, so they
// need no disabling.
void CCustomTitleWidget::slotVHide() {
  m_savedSize = size();
  m_savedMinimumSize = minimumSize();
  setMinimumSize(m_vTitleBar->size());
  resize(m_vTitleBar->size());
  // The casts give every element the type QWidget*, without which the braced list has no single
  // type to loop over.
  for (QWidget* part : {static_cast<QWidget*>(m_TopResizer), m_userWidget, static_cast<QWidget*>(m_BottomResizer),
                        static_cast<QWidget*>(m_hTitleBar), static_cast<QWidget*>(m_LeftResizer),
                        static_cast<QWidget*>(m_RightResizer)}) {
    part->hide();
  }
  if (!isWindow()) m_sizeHint = m_vTitleBar->size();
}

void CCustomTitleWidget::slotVShow() {
  // Only parts whose flag is set come back, so a part marked as absent stays hidden after
  // unfolding.
  if (m_hasTop) m_TopResizer->show();
  if (m_hasBottom) m_BottomResizer->show();
  if (m_hasHTitleBar) m_hTitleBar->show();
  if (m_hasLeft) m_LeftResizer->show();
  if (m_hasRight) m_RightResizer->show();
  m_userWidget->show();
  setMinimumSize(m_savedMinimumSize);
  if (!isWindow()) m_sizeHint = m_savedSize;
  resize(m_savedSize);
}

// Hides the window instead of calling close(), so closeEvent() does not run. What happens next is
// up to whoever listens to customClose, and by then the window is already hidden.
void CCustomTitleWidget::slotClose() {
  hide();
  emit customClose();
}

// Does not emit customClose; within this class that signal comes from slotClose() alone.
void CCustomTitleWidget::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }
