/*
 * Shows a gamma as curves on a plot and lets the user change it with five markers and four
 * checkboxes. Data comes in through the gamma's pointsChanged, on which dataPointsChanged()
 * redraws the curves and rewrites the markers and boxes from the model. Edits go out the other
 * way: a marker's dataChanged becomes one of the editor's own signals, which setGammaData() has
 * connected to the gamma, while the checkboxes call the gamma directly. The gamma therefore holds
 * the state, and the widgets only mirror it. The view mode is kept by the plot widget.
 */
#include "WexCurveEditor.h"

#include "GammaViewResources.h"
#include "WexCurveControlWidget.h"
#include "WexCurveWidget.h"
#include "WexGammaData.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyleOption>
#include <QVBoxLayout>

#include <limits>

WexCurveEditor::WexCurveEditor(QWidget* parent) : QWidget(parent) {
  gammaeditor::initResources();
  registerGammaModelTypes();
  if (objectName().isEmpty()) setObjectName(QStringLiteral("WexCurveEditor"));
  resize(625, 453);
  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setContentsMargins(0, 4, 0, verticalLayout->contentsMargins().bottom());

  auto* w2 = new QWidget(this);
  w2->setObjectName(QStringLiteral("w2"));
  auto* horizontalLayout_2 = new QHBoxLayout(w2);
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  m_linear = new QPushButton(tr("Linear"), w2);
  m_linear->setObjectName(QStringLiteral("linear"));
  m_log = new QPushButton(tr("Log"), w2);
  m_log->setObjectName(QStringLiteral("log"));
  for (QPushButton* b : {m_linear, m_log}) {
    b->setFixedSize(75, 26);
    b->setCheckable(true);
    // Auto-exclusive buttons work as a group because they share a parent, so both have to stay
    // children of the same widget.
    b->setAutoExclusive(true);
    horizontalLayout_2->addWidget(b);
  }
  // setChecked() does not emit clicked, so linearClicked() does not run for this initial state.
  m_linear->setChecked(true);
  horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(w2);

  m_curveWidget = new WexCurveWidget(this);
  m_curveWidget->setObjectName(QStringLiteral("curveWidget"));
  m_curveWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  verticalLayout->addWidget(m_curveWidget);

  auto* w1 = new QWidget(this);
  w1->setObjectName(QStringLiteral("w1"));
  auto* horizontalLayout = new QHBoxLayout(w1);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(20);
  horizontalLayout->setContentsMargins(10, 0, 0, 0);
  m_label = new QLabel(tr("Camera Process"), w1);
  m_label->setObjectName(QStringLiteral("label"));
  horizontalLayout->addWidget(m_label);
  m_blackClipOff = new QCheckBox(tr("Black Clip Off"), w1);
  m_blackClipOff->setObjectName(QStringLiteral("blackClipOff"));
  m_blackClipOff->setMaximumWidth(100);
  m_gammaFix = new QCheckBox(tr("Gamma Fix"), w1);
  m_gammaFix->setObjectName(QStringLiteral("gammaFix"));
  m_kneeOff = new QCheckBox(tr("Knee Off"), w1);
  m_kneeOff->setObjectName(QStringLiteral("kneeOff"));
  m_cameraBlackZero = new QCheckBox(tr("Camera Black 0"), w1);
  m_cameraBlackZero->setObjectName(QStringLiteral("cameraBlackZero"));
  for (QCheckBox* c : {m_blackClipOff, m_gammaFix, m_kneeOff, m_cameraBlackZero}) horizontalLayout->addWidget(c);
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(w1);
  setWindowTitle(tr("Form"));

  m_dRange = new WexCurveControlWidget(QPixmap(QStringLiteral(":/icons/GammaEditor/mark d_range.png")), MoveStepped, this);
  m_whiteLimit =
      new WexCurveControlWidget(QPixmap(QStringLiteral(":/icons/GammaEditor/mark white limit.png")), MoveVertical, this);
  m_gray = new WexCurveControlWidget(QPixmap(QStringLiteral(":/icons/GammaEditor/mark 18gain.png")), MoveVertical, this);
  m_black = new WexCurveControlWidget(QPixmap(QStringLiteral(":/icons/GammaEditor/mark black.png")), MoveVertical, this);
  m_initialGain =
      new WexCurveControlWidget(QPixmap(QStringLiteral(":/icons/GammaEditor/mark intial gain.png")), MoveHorizontal, this);
  // markers() returns the member pointers, so all five markers must exist before this loop and the
  // ones below.
  for (WexCurveControlWidget* m : markers()) m_curveWidget->addControl(m);

  connect(m_linear, &QPushButton::clicked, this, &WexCurveEditor::linearClicked);
  connect(m_log, &QPushButton::clicked, this, &WexCurveEditor::logClicked);
  connect(m_blackClipOff, &QCheckBox::clicked, this, &WexCurveEditor::blackClipOffClicked);
  connect(m_gammaFix, &QCheckBox::clicked, this, &WexCurveEditor::gammaFixClicked);
  connect(m_kneeOff, &QCheckBox::clicked, this, &WexCurveEditor::kneeOffClicked);
  connect(m_cameraBlackZero, &QCheckBox::clicked, this, &WexCurveEditor::cameraBlackZeroClicked);
  for (WexCurveControlWidget* m : markers()) {
    connect(m, &WexCurveControlWidget::selectStateChanged, this, &WexCurveEditor::ctrlWidgetSelectStateChanged);
  }
  connect(m_dRange, &WexCurveControlWidget::dataChanged, this,
          [this](bool commit) { emit dRangeChanged(m_dRange->dataPos.x(), commit); });
  // The other four reach the gamma one event-loop pass later, each with the
  // value the marker held when it reported.
  auto queued = [this](WexCurveControlWidget* marker, void (WexCurveEditor::*signal)(double, bool),
                       double (*value)(const WexCurveControlWidget&)) {
    // The value is read now and carried in the inner lambda, so a rewrite of dataPos by
    // dataPointsChanged() before delivery cannot alter it. With the editor as context object, a
    // pending call is dropped if the editor is destroyed first.
    connect(marker, &WexCurveControlWidget::dataChanged, this, [this, marker, signal, value](bool commit) {
      const double v = value(*marker);
      QMetaObject::invokeMethod(this, [this, signal, v, commit]() { emit(this->*signal)(v, commit); },
                                Qt::QueuedConnection);
    });
  };
  const auto y = [](const WexCurveControlWidget& m) { return m.dataPos.y(); };
  queued(m_whiteLimit, &WexCurveEditor::whiteLimitChanged, y);
  queued(m_gray, &WexCurveEditor::grayChanged, y);
  queued(m_black, &WexCurveEditor::blackChanged, y);
  // The gain is the slope of the line from the origin to the marker, the inverse of the placement
  // in dataPointsChanged(): a marker at (54.5, 109) reports 2.
  queued(m_initialGain, &WexCurveEditor::initialGainChanged,
         [](const WexCurveControlWidget& m) { return m.dataPos.y() / m.dataPos.x(); });
  // Until a parametric gamma is attached the markers stay hidden.
  for (WexCurveControlWidget* m : markers()) {
    m->active = false;
    m->hide();
  }
}

WexCurveEditor::~WexCurveEditor() = default;

WexGammaData* WexCurveEditor::gammaData() const { return m_gamma; }

QList<WexCurveControlWidget*> WexCurveEditor::markers() const {
  return {m_dRange, m_whiteLimit, m_gray, m_black, m_initialGain};
}

void WexCurveEditor::setGammaData(WexGammaData* gamma) {
  // A null receiver removes every connection of these signals, not just those to the old gamma, so
  // any other listener has to connect again after this call.
  disconnect(this, &WexCurveEditor::dRangeChanged, nullptr, nullptr);
  disconnect(this, &WexCurveEditor::whiteLimitChanged, nullptr, nullptr);
  disconnect(this, &WexCurveEditor::grayChanged, nullptr, nullptr);
  disconnect(this, &WexCurveEditor::blackChanged, nullptr, nullptr);
  disconnect(this, &WexCurveEditor::initialGainChanged, nullptr, nullptr);
  // Has to run before m_gamma is overwritten. It also lets the same gamma be set twice without
  // dataPointsChanged() running twice per change.
  if (m_gamma != nullptr) disconnect(m_gamma, &WexGammaData::pointsChanged, this, &WexCurveEditor::dataPointsChanged);
  m_gamma = gamma;
  // A gamma that is not parametric still gets its points plotted, but the markers are hidden and
  // the five value signals stay unconnected.
  const bool parametric = gamma != nullptr && gamma->isParametric();
  if (parametric) {
    using Slot = void (WexGammaData::*)(wex::T, bool);
    connect(this, &WexCurveEditor::dRangeChanged, gamma, static_cast<Slot>(&WexGammaData::dRangeChanged));
    connect(this, &WexCurveEditor::whiteLimitChanged, gamma, static_cast<Slot>(&WexGammaData::whiteLimitChanged));
    connect(this, &WexCurveEditor::grayChanged, gamma, static_cast<Slot>(&WexGammaData::grayChanged));
    connect(this, &WexCurveEditor::blackChanged, gamma, static_cast<Slot>(&WexGammaData::blackChanged));
    connect(this, &WexCurveEditor::initialGainChanged, gamma, static_cast<Slot>(&WexGammaData::initialGainChanged));
  }
  for (WexCurveControlWidget* m : markers()) {
    // Set before placeControls() below, since the plot's placing must not bring up an inactive
    // marker.
    m->active = parametric;
    m->setVisible(parametric);
  }
  if (parametric) m_curveWidget->placeControls();
  // Attaching does not redraw by itself: curves, marker values and checkboxes are refreshed at the
  // gamma's next pointsChanged.
  if (gamma != nullptr) connect(gamma, &WexGammaData::pointsChanged, this, &WexCurveEditor::dataPointsChanged);
}

void WexCurveEditor::dataPointsChanged() {
  if (m_gamma == nullptr) return;
  const double viewWidth = m_gamma->viewWidth();
  // Mode 1 is the f-stop view. QRectF takes left, top, width and height, so a viewWidth of 108
  // gives a rectangle from 0 to 100 across and 0 to 109 up the value axis, with the initial gain
  // marker's y of 109 on its edge.
  if (m_curveWidget->viewMode() == 1) {
    m_curveWidget->setDataRect(QRectF(0, 0, viewWidth - 8, 109));
  } else {
    m_curveWidget->setDataRect(QRectF(8, 26, viewWidth, 135));
  }
  const QPen red(Qt::red, 1.5);
  const QPen black(Qt::black, 1.5);
  const auto toPoints = [](const WexGammaData::PointList& list) {
    QList<QPointF> out;
    out.reserve(list.size());
    for (const auto& p : list) out.append(QPointF(p.first, p.second));
    return out;
  };
  m_curveWidget->clearCurves();
  m_curveWidget->addCurve(toPoints(m_gamma->points()), red);
  // The cast gives null for an empty curve or one of another family, such as a point list, so both
  // tests below are needed before curve is used.
  auto* curve = dynamic_cast<wex::ParametericCurve<double>*>(m_gamma->curve().get());
  const bool parametric = m_gamma->isParametric() && curve != nullptr;
  if (parametric) {
    m_curveWidget->addCurve(toPoints(m_gamma->curvePoints()), black);
    // The curve holds fractions and the plot wants percent, hence the factor 100: a gray input of
    // 0.2 lands at 20. Writing dataPos emits nothing, so the refresh does not return to the gamma
    // as an edit.
    m_dRange->dataPos = QPointF(curve->dRange * 100, 0);
    m_whiteLimit->dataPos = QPointF(0.2815, curve->whiteLimit * 100);
    m_whiteLimit->guideEnd = QPointF(curve->dRange * 100, curve->whiteLimit * 100);
    m_whiteLimit->hasGuide = true;
    m_gray->dataPos = QPointF(curve->grayPoint.first * 100, curve->grayPoint.second * 100);
    // A disabled marker ignores drags in its event filter.
    m_gray->setEnabled(true);
    m_black->dataPos = QPointF(curve->blackPoint.first * 100, curve->blackPoint.second * 100);
    const double g = m_gamma->initialGain();
    // Puts the marker where the line of slope g through the origin reaches 109; a gain of 2 gives
    // x = 54.5. The guide to (0, 0) draws that line.
    m_initialGain->dataPos = QPointF(109 / g, 109);
    m_initialGain->guideEnd = QPointF(0, 0);
    m_initialGain->hasGuide = true;
    m_curveWidget->placeControls();
  }
  // A gamma without a black point cuts nothing.
  if (m_gamma->blackClipOff() || !parametric) {
    // No finite x lies below the lowest double. Testing parametric in this condition also ensures
    // that curve is not null in the other branch.
    m_curveWidget->setCutoffX(std::numeric_limits<double>::lowest());
  } else {
    m_curveWidget->setCutoffX(curve->blackPoint.first * 100);
  }
  // setChecked() does not emit clicked, the signal the handlers listen to, so loading the boxes
  // from the gamma does not call back into it.
  m_blackClipOff->setChecked(m_gamma->blackClipOff());
  m_kneeOff->setChecked(m_gamma->kneeOff());
  m_gammaFix->setChecked(m_gamma->gammaFix());
  m_cameraBlackZero->setChecked(m_gamma->cameraBlack0());
  m_curveWidget->update();
}

void WexCurveEditor::ctrlWidgetSelectStateChanged() {
  auto* sender = qobject_cast<WexCurveControlWidget*>(QObject::sender());
  // Deselecting the other markers below makes each one that changes emit the same signal and
  // re-enter this slot; the isSelected() test stops those nested calls. The sender is already
  // selected, so its own setSelected() emits nothing.
  if (sender == nullptr || !sender->isSelected()) return;
  for (WexCurveControlWidget* m : markers()) m->setSelected(m == sender);
}

void WexCurveEditor::linearClicked(bool checked) {
  if (!checked) return;
  setViewMode(0);
  emit curveViewModeChanged(wex::ViewLinear);
}

void WexCurveEditor::logClicked(bool checked) {
  if (!checked) return;
  setViewMode(1);
  emit curveViewModeChanged(wex::ViewFStops);
}

// Switches the axis and its labels only. The data rectangle is chosen in dataPointsChanged() from
// the plot's viewMode(). The modes 0 and 1 match wex::ViewLinear and wex::ViewFStops, which the
// click handlers emit.
void WexCurveEditor::setViewMode(int mode) {
  m_curveWidget->setAxisMode(mode);
  if (mode == 1) {
    m_curveWidget->setAxisLabels(QStringLiteral("[FStop]"), QStringLiteral("%"));
  } else {
    m_curveWidget->setAxisLabels(QStringLiteral("%"), QStringLiteral("%"));
  }
  m_curveWidget->update();
}

// Like the three handlers below, does nothing without a gamma; the box then keeps the clicked
// state until a gamma's refresh overwrites it.
void WexCurveEditor::blackClipOffClicked(bool checked) {
  if (m_gamma != nullptr) m_gamma->blackClipOffChanged(checked);
}

void WexCurveEditor::gammaFixClicked(bool checked) {
  if (m_gamma != nullptr) m_gamma->gammaFixChanged(checked);
}

void WexCurveEditor::kneeOffClicked(bool checked) {
  if (m_gamma != nullptr) m_gamma->kneeOffChanged(checked);
}

void WexCurveEditor::cameraBlackZeroClicked(bool checked) {
  if (m_gamma != nullptr) m_gamma->cameraBlackZeroChanged(checked);
}

// A QWidget subclass has to draw PE_Widget itself for a style sheet's background and border to
// show.
void WexCurveEditor::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
