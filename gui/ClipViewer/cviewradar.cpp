#include "ClipViewer/cviewradar.h"

#include "Engine/paintwakeup.h"

#include <QPaintEvent>
#include <QPainter>

CViewRadar::CViewRadar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(16, 9);
}

CViewRadar::~CViewRadar() = default;

bool CViewRadar::paintable() const {
  return width() > 0 && m_shown.load() && isVisible() && !m_targetRect.isEmpty();
}

void CViewRadar::setFrame(const QImage& image, boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer,
                          bool repaintNow) {
  if (image.isNull()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameImage = image;
    m_holdsEngineFrame = true;
    m_heldBuffer = std::move(buffer);
    m_paintState = m_shown.load() ? 3 : 1;
  }
  applyImageSize(image.width(), image.height(), repaintNow);
}

void CViewRadar::resetView() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameImage = QImage();
    m_holdsEngineFrame = false;
    m_heldBuffer.reset();
  }
  m_imageSize = QSize();
  m_targetRect = QRect();
  repaint();
}

void CViewRadar::detachFrame() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_heldBuffer) {
    m_frameImage = m_frameImage.copy();
    m_heldBuffer.reset();
    m_holdsEngineFrame = false;
  } else if (m_holdsEngineFrame) {
    m_frameImage = QImage();
    m_holdsEngineFrame = false;
  }
}

void CViewRadar::setShown(bool shown) {
  setVisible(shown);
  m_shown = shown;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!shown) {
    m_paintState = 1;
  } else if (m_paintState.load() == 1) {
    m_paintState = 0;
  }
}

void CViewRadar::setPaintState(int state) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_paintState = m_shown.load() ? state : 1;
}

QImage CViewRadar::frameImage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frameImage;
}

boost::shared_ptr<corvel::IVideoDeliverBuffer> CViewRadar::heldBuffer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_heldBuffer;
}

void CViewRadar::applyImageSize(int width, int height, bool repaintNow) {
  m_imageSize = QSize(width, height);
  computeLayout();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_paintState.load() == 3) m_paintState = 5;
  }
  if (!paintable()) {
    completeHandOff();
  } else if (repaintNow) {
    repaint();
  } else {
    update();
  }
}

void CViewRadar::computeLayout() {
  if (m_imageSize.isEmpty() || width() <= 0 || height() <= 0) {
    m_targetRect = QRect();
    return;
  }
  // Fitted keeping the aspect, centred.
  const QSize fitted = m_imageSize.scaled(size(), Qt::KeepAspectRatio);
  m_targetRect = QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void CViewRadar::completeHandOffLocked() {
  if (m_paintState.load() != 5) return;
  m_paintState = 2;
  StatePaint(m_paintWakeup);
}

void CViewRadar::completeHandOff() {
  std::lock_guard<std::mutex> lock(m_mutex);
  completeHandOffLocked();
}

void CViewRadar::paintEvent(QPaintEvent*) {
  // The mutex is held for the whole paint, the hand-off included.
  std::lock_guard<std::mutex> lock(m_mutex);
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!m_frameImage.isNull() && !m_targetRect.isEmpty()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(m_targetRect, m_frameImage);
  }
  completeHandOffLocked();
}

void CViewRadar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  computeLayout();
}
