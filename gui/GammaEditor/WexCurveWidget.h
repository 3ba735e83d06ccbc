// The plot of the Wex curve editor: transfer curves of a Wex gamma (input
// and output in percent) with tick-marked axes, a grid, zero lines, guide
// lines and the draggable markers placed on their data points. The x axis
// is linear in percent or in f-stops around 18 % input. A zoom window with
// an overview is a child of the plot, shown while the view is zoomed in.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;
class UiZoomManager;
class WexCurveControlWidget;

struct CurvePlotGeometry {
  QRectF outerRect;
  QRectF plotRect;
  QRectF rangeRect;
  QRectF viewRect;
  QRectF dataRect;
  double originX = 0;
  double originY = 0;
  int axisMode = 0;
  double xStep = 1;
  double yStep = 1;
  double xScale = 1;
  double yScale = 1;
  double logReference = 0.2815;
  bool showXAxis = true;
  bool showYAxis = true;
  bool showGrid = true;
  bool showMarkers = true;
  bool drawMarkerPictures = false;

  // Builds the geometry (drawing flags as a fresh geometry has them).
  static CurvePlotGeometry build(const QRectF& outer, int axisMode, const QRectF& data, const QRectF& view,
                                 bool axes, double logReference);
  // Data (percent) to widget pixels and back.
  QPointF toPixel(QPointF data) const;
  QPointF toData(QPointF pixel) const;
};

class WexCurveWidget : public QWidget {
  Q_OBJECT

 public:
  struct CurveItem {
    QString name;
    QList<QPointF> points;
    QPen pen;
  };

  static constexpr double kLogReference = 0.2815;

  explicit WexCurveWidget(QWidget* parent = nullptr);
  ~WexCurveWidget() override;

  int addCurve(const QList<QPointF>& points, const QPen& pen);
  void clearCurves();
  void setDataRect(const QRectF& rect);
  void setAxisMode(int mode);
  void setCutoffX(double x);
  void setAxisLabels(const QString& xCaption, const QString& yCaption);
  void addControl(WexCurveControlWidget* control);
  void placeControls();

  int viewMode() const { return m_viewMode; }
  double cutoffX() const { return m_cutoffX; }
  const CurvePlotGeometry& geometryInfo() const { return m_geometry; }
  const QList<CurveItem>& curves() const { return m_curves; }
  UiZoomManager* zoomManager() const { return m_zoom; }

  // Grid step of a span in percent; the y step of a span (300 is drawn as 200).
  static double niceStep(double span);
  static double niceYStep(double span);
  // The path a curve's points give on a geometry: linear mode skips points
  // left of the cut-off and ends at the range rect's right edge, f-stop mode
  // joins the points inside the range rect.
  static QPainterPath curvePath(const CurvePlotGeometry& g, const QList<QPointF>& points, double cutoff);

 public slots:
  void onViewRectChanged(double x, double y, double w, double h);
  void onPaintOverview(QPainter& p);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild(const QRectF& outer, int axisMode, const QRectF& data, const QRectF& view);
  void placeControl(WexCurveControlWidget* control);
  void controlMoved(WexCurveControlWidget* control, QPoint oldPos, QPoint newPos, bool commit);
  void paintGeometry(QPainter& p, const CurvePlotGeometry& g, double cutoff) const;
  QList<WexCurveControlWidget*> controls() const;

  QWidget* m_topControl = nullptr;
  QWidget* m_bottomControl = nullptr;
  QLabel* m_ylabel = nullptr;
  QLabel* m_xlabel = nullptr;
  QLabel* m_x = nullptr;
  QLabel* m_y = nullptr;
  UiZoomManager* m_zoom = nullptr;
  int m_viewMode = 0;
  double m_cutoffX = 0;
  CurvePlotGeometry m_geometry;
  bool m_dragging = false;
  QPoint m_pressPos;
  QList<CurveItem> m_curves;
  // The marker whose drag reported a live value not yet committed.
  QPointer<WexCurveControlWidget> m_liveControl;
};
