// The guide lines of the viewer's line waveforms over a picture area: a
// vertical line on one frame column and a horizontal one on one frame row,
// drawn where the picture area shows them (zoom, pan, anamorphic stretch
// and split as it lays the frame out). A left press within kGrab pixels of a
// line drags it (both at their crossing); the picture area leaves its moves
// to the line while isLineDragging() is true. Every other press and move
// goes on to the picture area. GUI thread only.
#pragma once

#include <QPoint>
#include <QWidget>

class CViewRadar;

class CDrawLineWidget : public QWidget {
  Q_OBJECT

 public:
  // A press closer than this (in pixels) to a line grabs it.
  static constexpr int kGrab = 4;

  // Covers the picture area (a child of it, following its size).
  explicit CDrawLineWidget(CViewRadar* picture);

  // The frame column of the vertical line and the frame row of the
  // horizontal one; -1 is the frame's middle.
  void setGuides(int column, int row);
  int guideColumn() const { return m_column; }
  int guideRow() const { return m_row; }
  // True while one of the two lines is being dragged.
  bool isLineDragging() const { return m_dragColumn || m_dragRow; }
  // Where the lines lie in the widget: -1 when the picture area has no
  // frame or does not show that column (row).
  int lineX() const;
  int lineY() const;

 signals:
  // A line was dragged to another column or row.
  void sigGuidesMoved(int column, int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The frame's size as the picture area lays it out (empty without one).
  QSize frameSize() const;
  // The frame column (row) under a widget position, held within the frame.
  int columnAt(int x) const;
  int rowAt(int y) const;
  void followCursor(const QPoint& pos);

  CViewRadar* m_picture;
  int m_column = -1;
  int m_row = -1;
  bool m_dragColumn = false;
  bool m_dragRow = false;
  bool m_ownCursor = false;
};
