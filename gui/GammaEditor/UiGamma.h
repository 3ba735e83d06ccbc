// The curve view of the gamma editor: the current user gamma as output over
// input on a grey field with axes, tick labels and a grid, up to five
// comparison gammas, the knots, and the knot editing of a free-form gamma
// (insert, move, delete). It never changes its own window: pan and wheel
// requests go out as sigDataViewChanged, the zoom window limits them and the
// accepted window comes back through slotViewRect.
#pragma once

#include "GammaData.h"

#include <fendrel/UserGamma.h>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

class QPainter;

class UiGamma : public QWidget {
  Q_OBJECT

 public:
  explicit UiGamma(QWidget* parent = nullptr);
  ~UiGamma() override;

  void setCurrentGamma(GammaData* gamma);
  void setCompareGammas(const QList<GammaData*>& gammas);
  void setCompareColors(const QList<QColor>& colors);
  void setViewConf(const CUserGamma::UserGammaConf& conf);

  GammaData* currentGamma() const { return m_gamma; }
  QRectF view() const { return m_view; }
  QRectF range() const { return m_range; }
  double scaleX() const { return m_scaleX; }
  double scaleY() const { return m_scaleY; }
  int dragIndex() const { return m_dragIndex; }
  bool isPanning() const { return m_panning; }
  bool isDraggingKnot() const { return m_draggingKnot; }
  const QList<QPointF>& curvePoints() const { return m_curvePoints; }
  const QList<double>& xTicks() const { return m_xTicks; }
  const QList<double>& yTicks() const { return m_yTicks; }

  // The plot area: the widget rectangle less 30 pixels left, 10 top, 20
  // right and 30 at the bottom.
  QRectF plotArea() const;
  // Data to pixel, clamped into the plot area; pixel to data, not clamped.
  QPointF dataToPixel(double x, double y) const;
  QPointF pixelToData(double px, double py) const;
  // Tick density level 1 to 7 for a scale in pixels per data unit.
  static int tickLevel(double scale);

 signals:
  void sigDataViewChanged(double x, double y, double width, double height);
  void sigMousePos(QPointF pos);
  void sigGammaChange();
  void sigGammaUserOperation();

 public slots:
  void slotViewRect(double x, double y, double width, double height);
  void slotSetDataRange(double x, double y, double width, double height);
  void slotDrawOverview(QPainter& p);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Visible {
    double left, right, bottom, top;
  };
  Visible visibleRange() const;
  void updateScales();
  bool freeMode() const;
  CUserGamma::Knots shownKnots() const;
  bool insideView(double x, double y) const;
  int knotHit(QPointF px) const;
  int curveHit(QPointF px) const;
  void endKnotDrag();

  void drawAxes(QPainter& p) const;
  void drawBorder(QPainter& p) const;
  void drawTicks(QPainter& p, bool xAxis);
  void drawGrid(QPainter& p) const;
  void drawCompareCurves(QPainter& p) const;
  void drawCurrentCurve(QPainter& p);
  void drawKnots(QPainter& p) const;
  void drawSelectedKnot(QPainter& p) const;
  // Samples the evaluator once per pixel column and draws the visible
  // segments; with cache set, the drawn points become the hit points.
  void sampleCurve(QPainter& p, const CUserGamma& gamma, QList<QPointF>* cache) const;

  double m_scaleX = 1;
  double m_scaleY = 1;
  QRectF m_view{-0.1, -0.1, 1.2, 1.2};
  QRectF m_range{0, 0, 1, 1};
  QList<double> m_xTicks;
  QList<double> m_yTicks;
  bool m_panning = false;
  bool m_draggingKnot = false;
  QPointF m_pressPos;
  QPointF m_pressViewOrigin;
  QPointF m_mouseDataPos;
  QPointer<GammaData> m_gamma;
  int m_dragIndex = -1;
  QList<QPointF> m_curvePoints;
  QList<QPointer<GammaData>> m_compareGammas;
  QList<QColor> m_compareColors;
  CUserGamma::UserGammaConf m_viewConf;
  QRect m_widgetRect;
};
