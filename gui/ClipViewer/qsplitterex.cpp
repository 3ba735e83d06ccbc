#include "ClipViewer/qsplitterex.h"

#include <QPainter>
#include <QWidget>

#include <cstdint>

namespace {

// The strip widget: its picture comes from its splitter.
class LineWaveStrip : public QWidget {
 public:
  explicit LineWaveStrip(QSplitterEx* splitter) : QWidget(splitter), m_splitter(splitter) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, m_splitter->paintLineWaveForm(size()));
  }

 private:
  QSplitterEx* m_splitter;
};

// The red, green and blue parts of a pixel, with the bits each lights.
constexpr int kChannelShift[3] = {16, 8, 0};

}  // namespace

QSplitterEx::QSplitterEx(QWidget* parent) : QSplitter(parent) {}

QSplitterEx::QSplitterEx(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

QSplitterEx::~QSplitterEx() = default;

QWidget* QSplitterEx::addLineWaveForm() {
  if (m_strip != nullptr) return m_strip;
  m_strip = new LineWaveStrip(this);
  m_strip->setObjectName(orientation() == Qt::Vertical ? QStringLiteral("rowWaveForm")
                                                       : QStringLiteral("columnWaveForm"));
  m_strip->setMinimumSize(32, 32);
  addWidget(m_strip);
  setStretchFactor(indexOf(m_strip), 0);
  return m_strip;
}

void QSplitterEx::setLineLevels(const QVector<QRgb>& levels) {
  m_levels = levels;
  if (m_strip != nullptr) m_strip->update();
}

QImage QSplitterEx::paintLineWaveForm(const QSize& size) const {
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(QColor(0, 0, 0));
  const std::int64_t pixels = m_levels.size();
  if (pixels == 0) return image;
  const bool alongRow = orientation() == Qt::Vertical;
  const int w = image.width();
  const int h = image.height();
  const std::int64_t length = alongRow ? w : h;
  // One dot per channel of a line pixel at its place along the strip.
  auto plot = [&](std::int64_t at, QRgb level) {
    for (int shift : kChannelShift) {
      const int v = static_cast<int>((level >> shift) & 0xFFU);
      const QRgb bit = 0xFFU << shift;
      const int x = alongRow ? static_cast<int>(at) : v * (w - 1) / 255;
      const int y = alongRow ? (h - 1) - v * (h - 1) / 255 : static_cast<int>(at);
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      line[x] |= bit;
    }
  };
  for (std::int64_t i = 0; i < pixels; ++i) plot(i * length / pixels, m_levels[static_cast<qsizetype>(i)]);
  // A line shorter than the strip: every place of the strip has a pixel.
  if (pixels < length) {
    for (std::int64_t k = 0; k < length; ++k) plot(k, m_levels[static_cast<qsizetype>(k * pixels / length)]);
  }
  return image;
}
