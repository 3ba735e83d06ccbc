// The zoom window of the curve views: a small floating child of a curve view
// that holds the navigator (a miniature of the whole data area with a red
// frame over the visible window). It owns the visible window: the view asks
// it for a new one (pan, wheel zoom), it keeps the zoom between 1 and 10 and
// the window inside the full area, and announces the accepted window with
// sigViewRect, which the view then takes.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QPainter;
class QPushButton;
class QSlider;
class QVBoxLayout;

class UiNav : public QWidget {
  Q_OBJECT

 public:
  explicit UiNav(QWidget* parent = nullptr);
  ~UiNav() override;

  void initView(double x, double y, double width, double height);
  void setDataRange(double x, double y, double width, double height);
  void anchorViewAt(QPointF pt);
  void moveViewBy(double dx, double dy);

  // Full area, data range and visible window as (x, y, width, height), the
  // lower-left corner first.
  QRectF fullRect() const { return m_full; }
  QRectF rangeRect() const { return m_range; }
  QRectF viewRect() const { return m_view; }
  // The view frame in navigator pixels as last painted.
  QRectF frameRect() const { return m_frame; }
  // The navigator's plot area: the widget rectangle less 2 pixels a side.
  QRectF plotArea() const;
  QPointF dataToPixel(double x, double y) const;
  QPointF pixelToData(double px, double py) const;

 signals:
  void sigViewRect(double x, double y, double width, double height);
  void sigWindowPressed(QPointF pt);
  void sigWindowMove(QPointF pt);
  void sigPaint(QPainter& p);

 public slots:
  void slotDataViewChanged(double x, double y, double width, double height);
  void slotZoomIn();
  void slotZoomOut();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setWindow(double x, double y, double width, double height);
  void updateScales();
  void emitView();

  QRectF m_full;
  QRectF m_range;
  QRectF m_view;
  double m_scaleX = 1;
  double m_scaleY = 1;
  bool m_panning = false;
  bool m_movingWindow = false;
  QPointF m_pressPos;
  QPointF m_anchor;
  QRectF m_frame;
};

class UiZoomManager : public QWidget {
  Q_OBJECT

 public:
  explicit UiZoomManager(QWidget* parent = nullptr);
  ~UiZoomManager() override;

  void initView(double x, double y, double width, double height);
  void anchorViewAt(QPointF pt);
  void moveViewBy(double dx, double dy);

  UiNav* navigator() const { return m_widgetNav; }
  QSlider* slider() const { return m_sldScale; }
  QPushButton* zoomInButton() const { return m_btnZoomIn; }
  QPushButton* zoomOutButton() const { return m_btnZoomOut; }

 signals:
  void sigViewRect(double x, double y, double width, double height);
  void sigPaint(QPainter& p);

 public slots:
  void slotViewRect(double x, double y, double width, double height);
  void slotDataViewChanged(double x, double y, double width, double height);
  void slotSliderMoved(int iValue);
  void slotBtnZoomInClicked();
  void slotBtnZoomOutClicked();
  void slotWindowPressed(QPointF pt);
  void slotWindowMove(QPointF pt);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_title = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QLabel* label = nullptr;
  UiNav* m_widgetNav = nullptr;
  QWidget* m_widgetSlider = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QPushButton* m_btnZoomOut = nullptr;
  QSlider* m_sldScale = nullptr;
  QPushButton* m_btnZoomIn = nullptr;
  QPointF m_pressPoint;
  QPointF m_startPos;
};
