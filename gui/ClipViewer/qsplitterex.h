// The viewer's splitter. Besides splitting, it paints a strip of line
// waveform: the levels of one line of the picture as red, green and blue
// dots, one per pixel of the line. Under a vertical splitter the strip
// lies below and traces a row (the row's pixels left to right, levels
// upwards); beside a horizontal one it lies at the right and traces a
// column (the column's pixels top to bottom, levels to the right). Level 0
// is at the strip's bottom (left) edge, 255 at its top (right) edge. The
// viewer dock's splitter has no strip.
#pragma once

#include <QImage>
#include <QRgb>
#include <QSplitter>
#include <QVector>

class QSplitterEx : public QSplitter {
  Q_OBJECT

 public:
  explicit QSplitterEx(QWidget* parent = nullptr);
  QSplitterEx(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~QSplitterEx() override;

  // Adds the line-waveform strip as the splitter's last widget (once) and
  // returns it.
  QWidget* addLineWaveForm();
  QWidget* lineWaveForm() const { return m_strip; }
  // The levels the strip traces (empty: a black strip).
  void setLineLevels(const QVector<QRgb>& levels);
  const QVector<QRgb>& lineLevels() const { return m_levels; }
  // The strip's picture at a size: black, with the dot of pixel i of the
  // line in the strip's column (row) i x length / pixels and, where the
  // strip is longer than the line, the dot of pixel k x pixels / length in
  // its column (row) k.
  QImage paintLineWaveForm(const QSize& size) const;

 private:
  QWidget* m_strip = nullptr;
  QVector<QRgb> m_levels;
};
