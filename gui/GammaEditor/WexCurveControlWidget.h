// A draggable marker on the Wex curve plot: one parameter of a parametric
// Wex gamma (D-range, white limit, gray, black, initial gain) as a picture
// inside a diamond. It moves only vertically, only horizontally, or not at
// all, in which case two arrows beside the picture step its value by 1.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPainter;

enum MarkerMoveMode { MoveVertical = 1, MoveHorizontal = 2, MoveStepped = 3 };

class WexCurveControlWidget : public QWidget {
  Q_OBJECT

 public:
  WexCurveControlWidget(const QPixmap& picture, MarkerMoveMode mode, QWidget* parent = nullptr);
  ~WexCurveControlWidget() override;

  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  MarkerMoveMode moveMode() const { return m_moveMode; }

  // The value in plot data units (percent) and the guide line, written by
  // the owner and the plot without signals.
  QPointF dataPos;
  QPointF guideEnd;
  bool hasGuide = false;
  // The owner's switch: an inactive marker stays hidden whatever the plot
  // places, and the plot draws neither its guide nor its picture.
  bool active = true;

  // Paints the picture and its diamond outline; painter coordinates are the
  // marker's own.
  void paintMarker(QPainter& painter) const;

  QLabel* iconLabel() const { return m_icon; }
  QLabel* leftLabel() const { return m_left; }
  QLabel* rightLabel() const { return m_right; }

 signals:
  void dataChanged(bool commit);
  void posChanged(QPoint oldPos, QPoint newPos, bool commit);
  void selectStateChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateArrows();

  QHBoxLayout* m_layout = nullptr;
  QLabel* m_left = nullptr;
  QLabel* m_icon = nullptr;
  QLabel* m_right = nullptr;
  QPixmap m_picture;
  MarkerMoveMode m_moveMode;
  bool m_selected = false;
  QPoint m_pressOffset;
};
