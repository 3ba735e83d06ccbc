/*
 * Implements the value controls of the grading panels: a slider paired with a spin box, a folding
 * section button, a two-handle range slider and an ISO slider with markers and a value bubble. In
 * the paired control the slider works in integer positions and the spin box in real values, with
 * positionOf and valueOf converting between them; user input on either side updates the other and
 * ends in one onlValueChanged signal. The folding button passes its height change on to outer
 * widgets. The ISO control watches a slider it is given through an event filter and a timer
 * running on that slider.
 */
#include "CommonUi/valuecontrols.h"

#include "CommonUi/screenhelpers.h"
#include "CommonUi/isotable.h"

#include <QCursor>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Stays at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void registerGradingWidgetResources() { Q_INIT_RESOURCE(gradingwidgets); }

namespace gradingwidgets {
void initResources() {
  commonui::initResources();
  // The static's initialiser runs on the first call only, so every control can call this freely
  // from its constructor.
  static const bool once = (registerGradingWidgetResources(), true);
  (void)once;
}
}  // namespace gradingwidgets

namespace {

// Conversion toward zero into the int range: values beyond it (and
// infinities) stop at its ends, NaN gives 0.
int truncToInt(double v) {
  // NaN has to be caught first: it fails both comparisons below, and casting it to int is
  // undefined.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// trunc((a + 0.0005) * 1000) * 0.001 for a > 0, with - for the others.
double roundTo3(double a) {
  const double shifted = a > 0 ? a + 0.0005 : a - 0.0005;
  return std::trunc(shifted * 1000.0) * 0.001;
}

}  // namespace

// Positions are proportional to -1/kelvin, so equal slider steps are equal steps in reciprocal
// temperature and the position still rises with the temperature. Subtracting 0.5 before truncation
// rounds the negative result to the nearest integer: 6500 K gives -46153.85 - 0.5, hence -46154.
// Zero kelvin maps to the lowest int instead of dividing by zero.
int kelvinSliderPosition(double kelvin) {
  if (kelvin == 0.0) return std::numeric_limits<int>::min();
  return truncToInt(-300000000.0 / kelvin - 0.5);
}

// Inverse of kelvinSliderPosition, rounded to whole kelvins: -46154 gives 0.5 + 6499.98, hence
// 6500. Position 0 would be an infinite temperature and returns the largest int.
int kelvinOfSliderPosition(int position) {
  if (position == 0) return std::numeric_limits<int>::max();
  return truncToInt(0.5 - 300000000.0 / position);
}

// ---- CSettingSlider ----

CSettingSlider::CSettingSlider(QWidget* parent) : QSlider(parent) {}

CSettingSlider::~CSettingSlider() = default;

void CSettingSlider::setDefaultValue(int value) {
  m_default = value;
  m_defaultSet = true;
}

// Until a default has been set, the middle of the current range is worked out on each call, so it
// follows later range changes; 0 to 255 gives 127.
int CSettingSlider::defaultValue() {
  if (!m_defaultSet) m_default = (maximum() - minimum()) / 2 + minimum();
  return m_default;
}

QRect CSettingSlider::subRect(int subControl) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_Slider, &opt, static_cast<QStyle::SubControl>(subControl), this);
}

// Only a double click on the handle resets the slider. Elsewhere QWidget's handler passes the
// event to mousePressEvent, so the second click of a fast pair on the groove still counts as a
// press.
void CSettingSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (subRect(QStyle::SC_SliderHandle).contains(event->position().toPoint())) {
    setValue(defaultValue());
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

// Moves the handle to the pressed point instead of paging towards it. The base class runs last, so
// it sees the handle in its new place and can begin a drag from there.
void CSettingSlider::mousePressEvent(QMouseEvent* event) {
  if (minimum() != maximum()) {
    const QRect handle = subRect(QStyle::SC_SliderHandle);
    const QRect groove = subRect(QStyle::SC_SliderGroove);
    const QPoint at = event->position().toPoint();
    const int span = groove.width() - handle.width();
    if (!handle.contains(at) && span > 0) {
      // 64-bit arithmetic, since the range times a pixel offset can exceed an int. With a range of
      // 0 to 255, a handle of 10 and a groove of 265 pixels, span is 255 and a press at x = 100
      // gives 255 * 96 / 255 = 96.
      const long long range = static_cast<long long>(maximum()) - minimum();
      long long wanted = minimum() + range * (at.x() + 1 - handle.width() / 2) / span;
      // A press at the very ends of the groove would give a position
      // outside the range; it stops at the range's end.
      wanted = std::clamp<long long>(wanted, minimum(), maximum());
      const int position = static_cast<int>(wanted);
      if (position != value()) {
        setValue(position);
        // QAbstractSlider::setValue emits sliderMoved itself while the slider is down; this covers
        // the other case, so listeners hear of the jump exactly once.
        if (!isSliderDown()) emit sliderMoved(position);
      }
    }
  }
  QSlider::mousePressEvent(event);
}

// ---- SmallWidget ----

SmallWidget::SmallWidget(QWidget* parent) : QWidget(parent) {
  m_slider = new CSettingSlider(this);
  m_slider->setOrientation(Qt::Horizontal);
  m_slider->setFocusPolicy(Qt::NoFocus);
  m_slider->setTracking(true);
  m_slider->setStyleSheet(QString());
  m_slider->setRange(0, 255);
  m_slider->setValue(128);
  m_spin = new QDoubleSpinBox(this);
  m_spin->setFixedSize(70, 20);
  m_spin->setFocusPolicy(Qt::StrongFocus);
  m_spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_spin->setDecimals(0);
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_slider);
  layout->addWidget(m_spin);
  resize(388, 24);
  setFixedHeight(24);
  m_slider->installEventFilter(this);
  m_spin->installEventFilter(this);
  // sliderMoved and not valueChanged: positions set by code while the slider is not held down then
  // do not come back through onSliderValueChanged.
  connect(m_slider, SIGNAL(sliderMoved(int)), this, SLOT(onSliderValueChanged(int)));
  connect(m_spin, SIGNAL(valueChanged(double)), this, SLOT(onSpinValueChanged(double)));
}

SmallWidget::~SmallWidget() = default;

// Kelvin mode takes precedence; hundred-minus mode mirrors the value, so with a scale of 10 a
// value of 30.5 sits at 10 * 69.5 = 695.
int SmallWidget::positionOf(double v) const {
  if (m_kelvin) return kelvinSliderPosition(v);
  if (m_hundredMinus) return truncToInt(m_scale * (100.0 - v));
  return truncToInt(m_scale * v);
}

double SmallWidget::valueOf(int p) const {
  if (m_kelvin) return kelvinOfSliderPosition(p);
  if (m_hundredMinus) return 100.0 - static_cast<double>(p) / m_scale;
  return static_cast<double>(p) / m_scale;
}

// Sets mode, range, step and default together and returns the resulting slider position. The modes
// and m_scale must be in place before the spin box is touched, because its valueChanged signal
// runs onSpinValueChanged, which converts with them.
int SmallWidget::setRange(double min, double max, double def, double step, bool kelvinMode, bool hundredMinus) {
  m_kelvin = kelvinMode;
  m_hundredMinus = hundredMinus && !kelvinMode;
  int decimals = 0;
  if (step < 1.0 && step > 0.0) {
    decimals = 1;
    double p = 10.0;
    // Compared with a small allowance: 10 * 0.1 is 1 only approximately.
    while (p * step < 1.0 - 1e-9 && decimals < 9) {
      ++decimals;
      p *= 10.0;
    }
  }
  m_scale = 1;
  for (int i = 0; i < decimals; ++i) m_scale *= 10;
  // Decimals come before the range, since QDoubleSpinBox rounds its limits and value to the
  // decimals in force.
  m_spin->setDecimals(decimals);
  m_spin->setRange(min, max);
  m_spin->setSingleStep(step);
  m_spin->setValue(min);
  if (m_kelvin) {
    m_slider->setRange(kelvinSliderPosition(min), kelvinSliderPosition(max));
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setValue(kelvinSliderPosition(def));
  } else {
    m_slider->setRange(truncToInt(m_scale * min), truncToInt(m_scale * max));
    const int singleStep = truncToInt(m_scale * step);
    m_slider->setSingleStep(singleStep);
    m_slider->setPageStep(singleStep);
    m_slider->setValue(positionOf(def));
  }
  // Read back from the slider rather than taken from def, so the stored default has already been
  // clamped to the range.
  m_slider->setDefaultValue(m_slider->value());
  return m_slider->value();
}

// The spin box rounds and clamps x, and its signal stores that result in m_value; the assignment
// after it puts the exact x back. displayedValue() may therefore differ from the value
// sliderValue() works from.
void SmallWidget::setValue(double x, bool asDefault) {
  m_spin->setValue(x);
  m_value = x;
  m_slider->setValue(m_kelvin ? kelvinSliderPosition(x) : positionOf(m_spin->value()));
  if (asDefault) m_slider->setDefaultValue(m_slider->value());
}

double SmallWidget::displayedValue() const { return m_spin->value(); }
double SmallWidget::minimum() const { return m_spin->minimum(); }
double SmallWidget::maximum() const { return m_spin->maximum(); }

// Computed from m_value, not read from the slider: rounding to three places first and then
// truncating turns 1.234 at a scale of 10 into 12.
int SmallWidget::sliderValue() const { return truncToInt(roundTo3(m_value) * m_scale); }

double SmallWidget::defaultValue() const { return static_cast<double>(m_slider->defaultValue()) / m_scale; }

// Expects slider units, as returned by setRange and takeCurrentAsDefault, not a displayed value.
void SmallWidget::setDefaultPosition(int position) { m_slider->setDefaultValue(position); }

void SmallWidget::setDefaultValue(double x) { m_slider->setDefaultValue(truncToInt(m_scale * x)); }

int SmallWidget::takeCurrentAsDefault() {
  m_slider->setDefaultValue(m_slider->value());
  return m_slider->value();
}

void SmallWidget::setSpinBoxWidth(int width) { m_spin->setFixedWidth(width); }

void SmallWidget::setTickInterval(int interval) {
  m_slider->setTickInterval(interval);
  // The style sheet picks the groove colour by this property: apply anew.
  m_slider->style()->unpolish(m_slider);
  m_slider->style()->polish(m_slider);
  m_slider->update();
}

void SmallWidget::onSliderValueChanged(int nValue) {
  if (m_kelvin) {
    const int k = kelvinOfSliderPosition(nValue);
    // Many positions share one whole kelvin: near 2000 K, -150000 and -149999 both give 2000. The
    // spin box and m_value change only when the kelvin does, while the signal below goes out for
    // every move.
    if (k != truncToInt(m_spin->value())) {
      // Without the block, onSpinValueChanged would pull the slider to the exact position of the
      // rounded value during the drag and emit onlValueChanged a second time.
      const QSignalBlocker block(m_spin);
      m_spin->setValue(k);
      m_value = k;
    }
  } else if (nValue != positionOf(m_spin->value())) {
    const double v = valueOf(nValue);
    const QSignalBlocker block(m_spin);
    m_spin->setValue(v);
    m_value = v;
  }
  emit onlValueChanged(m_value);
}

void SmallWidget::onSpinValueChanged(double fValue) {
  m_slider->setValue(positionOf(fValue));
  // Stored before the signal, so a receiver that calls sliderValue() gets the new value.
  m_value = fValue;
  emit onlValueChanged(fValue);
}

// Keeps the wheel from changing a value by accident while a panel scrolls. Returning true
// withholds the event from the child, and ignoring it lets Qt offer it to the parent widgets, such
// as a scroll area.
bool SmallWidget::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == m_slider || watched == m_spin) && event->type() == QEvent::Wheel) {
    event->ignore();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- CListButton ----

CListButton::CListButton(QWidget* parent) : CustomButton(parent) {
  // The resources must be registered before the icon paths below can be found.
  gradingwidgets::initResources();
  m_down.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_down.png"), QSize(), QIcon::Normal, QIcon::On);
  m_down.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_down_pressed.png"), QSize(), QIcon::Normal,
                 QIcon::Off);
  m_right.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_right.png"), QSize(), QIcon::Normal, QIcon::On);
  m_right.addFile(QStringLiteral(":/icons/K90_image/icon/Icon_Arrow_right_pressed.png"), QSize(), QIcon::Normal,
                  QIcon::Off);
  setIcon(m_down);
  connect(this, SIGNAL(clicked()), this, SLOT(onBtnClicked()));
}

CListButton::~CListButton() = default;

void CListButton::setResizeTarget(QWidget* target, bool alsoParent) {
  m_target = target;
  m_alsoParent = alsoParent;
}

void CListButton::setFollowers(QWidget* a, QWidget* b, QWidget* c) {
  m_followers[0] = a;
  m_followers[1] = b;
  m_followers[2] = c;
}

// Takes the same path as a click, but only on a real change of state, so repeated calls do not
// shift the heights again.
void CListButton::setExpanded(bool expanded) {
  if (expanded != m_expanded) onBtnClicked();
}

// Expects the button inside a title widget that is itself inside the section. With a title of 24
// and visible parts of 50 and 30 in a section of 104, folding gives h = 24 and delta = -80;
// unfolding gives h = 104 and delta = 80. Outer widgets are changed by delta, so their other
// contents keep their height.
void CListButton::onBtnClicked() {
  m_expanded = !m_expanded;
  setIcon(m_expanded ? m_down : m_right);
  QWidget* title = parentWidget();
  if (title == nullptr) return;
  QWidget* section = title->parentWidget();
  if (section == nullptr) return;
  int h = title->height();
  if (!m_expanded) {
    // Folding hides the parts that are shown; a part its section keeps
    // hidden (a row the section does not use) stays hidden when unfolding.
    m_foldedParts.clear();
    for (QObject* child : section->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget == nullptr || widget == title || widget->isHidden()) continue;
      m_foldedParts.emplace_back(widget);
    }
  } else {
    // Heights are read while the parts are still hidden: showing a part
    // lays the section out at once, and a part without a fixed height would
    // be squeezed into the folded section's title height.
    for (const QPointer<QWidget>& part : m_foldedParts)
      if (part != nullptr) h += part->height();
  }
  const int delta = h - section->height();
  if (!m_expanded)
    for (const QPointer<QWidget>& part : m_foldedParts) part->setVisible(false);
  // When unfolding, the section grows before its parts are shown, so that they are laid out in the
  // full height. Parts destroyed while folded have become null pointers and are skipped.
  section->setFixedHeight(h);
  if (m_expanded) {
    for (const QPointer<QWidget>& part : m_foldedParts)
      if (part != nullptr) part->setVisible(true);
    m_foldedParts.clear();
  }
  if (m_target == nullptr) return;
  // A block that is its own target (the input section's gain and LED-wall
  // blocks) already has its new height; adding delta again would fold it to
  // nothing and leave it twice its height after unfolding.
  if (m_target != section) m_target->setFixedHeight(m_target->height() + delta);
  // The target's parent changes only on request, and the followers only if all three are set.
  if (!m_alsoParent) return;
  if (QWidget* parent = m_target->parentWidget()) parent->setFixedHeight(parent->height() + delta);
  if (m_followers[0] != nullptr && m_followers[1] != nullptr && m_followers[2] != nullptr)
    for (QWidget* follower : m_followers) follower->setFixedHeight(follower->height() + delta);
}

// ---- CListTitle ----

CListTitle::CListTitle(QWidget* parent) : QWidget(parent) {}

CListTitle::~CListTitle() = default;

// A QWidget subclass does not paint style sheet backgrounds and borders by itself; drawing
// PE_Widget makes them appear.
void CListTitle::paintEvent(QPaintEvent*) {
  QStyleOption opt;
  opt.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}

// ---- CExtSlider ----

CExtSlider::CExtSlider(QWidget* parent) : QSlider(parent) {}

CExtSlider::~CExtSlider() = default;

void CExtSlider::resizeEvent(QResizeEvent* event) {
  ensureTrack();
  QSlider::resizeEvent(event);
}

// Also called by the setters and the press handler, because a widget that has not been shown yet
// may have received no resize event for its current width.
void CExtSlider::ensureTrack() {
  if (m_placedWidth != width()) placeTrack();
}

// Puts both handles back at their ends, which happens on a change of width but not of height
// alone. The track gives one value per pixel: a width of 269 puts it at 7 to 262, for values 0 to
// 255.
void CExtSlider::placeTrack() {
  const QRect r = rect();
  m_placedWidth = r.width();
  m_leftX = r.left() + 7;
  m_rightX = r.right() - 5;
  m_leftTop = r.top() + kBarHeight + 1;
  m_rightTop = r.top() + kBarHeight + 1;
  m_trackLeft = r.left() + 7;
  m_trackRight = r.right() - 6;
}

// The hit area reaches from the gradient bar down over the handle. Where the handles overlap the
// right one wins, matching paintEvent, which draws it on top.
void CExtSlider::mousePressEvent(QMouseEvent* event) {
  m_leftDragging = false;
  m_rightDragging = false;
  if (event->button() != Qt::LeftButton) return;
  ensureTrack();
  const QPoint at = event->position().toPoint();
  if (at.y() - m_leftTop <= kHandleHeight && std::abs(at.x() - m_leftX) <= kHandleWidth / 2) m_leftDragging = true;
  if (at.y() - m_rightTop <= kHandleHeight && std::abs(at.x() - m_rightX) <= kHandleWidth / 2) {
    m_rightDragging = true;
    m_leftDragging = false;
  }
}

// Left empty to keep QSlider's own release handling out. The drag flags stay set until the next
// press clears them; without mouse tracking, no move events arrive in between.
void CExtSlider::mouseReleaseEvent(QMouseEvent*) {}

// Positions off the track are ignored, so v starts at 0 or more. The test for -1 can therefore
// succeed only if a receiver of the signal wrote that value, and the handle then stays where it
// was.
void CExtSlider::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  if (x < m_trackLeft || x > m_trackRight) return;
  int v = x - m_trackLeft;
  if (m_leftDragging) {
    emit sigLeftValueChanged(v);
    if (v == -1) return;
    m_leftX = x;
    update();
  } else if (m_rightDragging) {
    emit sigRightValueChanged(v);
    if (v == -1) return;
    m_rightX = x;
    update();
  }
}

// A value outside the track is ignored, not clamped, and the handle keeps its place.
void CExtSlider::setLeftValue(int v) {
  ensureTrack();
  if (v >= 0 && v <= m_trackRight - m_trackLeft) m_leftX = m_trackLeft + v;
}

void CExtSlider::setRightValue(int v) {
  ensureTrack();
  if (v >= 0 && v <= m_trackRight - m_trackLeft) m_rightX = m_trackLeft + v;
}

void CExtSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  const QRect bar(r.left() + 6, r.top(), r.width() - 12, kBarHeight);
  QLinearGradient gradient(r.topLeft(), r.bottomRight());
  gradient.setColorAt(0.0, Qt::black);
  gradient.setColorAt(1.0, Qt::white);
  painter.fillRect(bar, gradient);
  // Draws a small house shape whose tip is at (x, top), directly under the bar, so the tip marks
  // the exact value; the bottom corners are cut by one pixel.
  auto handle = [&](int x, int top, const QColor& fill) {
    const int w = kHandleWidth;
    const int h = kHandleHeight;
    QPainterPath path(QPointF(x, top));
    path.lineTo(x - w / 2, top + h / 2);
    path.lineTo(x - w / 2, top + h - 1);
    path.lineTo(x - w / 2 + 1, top + h);
    path.lineTo(x + w / 2 - 1, top + h);
    path.lineTo(x + w / 2, top + h - 1);
    path.lineTo(x + w / 2, top + h / 2);
    path.closeSubpath();
    painter.setPen(QColor(105, 105, 105));
    painter.setBrush(fill);
    painter.drawPath(path);
  };
  handle(m_leftX, m_leftTop, Qt::black);
  handle(m_rightX, m_rightTop, Qt::white);
}

// ---- CInputControl ----

CInputControl::CInputControl(QWidget* parent) : QWidget(parent), m_tip(std::make_unique<QLabel>()) {
  gradingwidgets::initResources();
  const QPixmap bubble(QStringLiteral(":/ombrelStyle/toolTip.png"));
  m_tip->setWindowFlags(Qt::ToolTip);
  m_tip->setEnabled(false);
  m_tip->setStyleSheet(QStringLiteral("image: url(:/ombrelStyle/toolTip.png);color:rgb(21,21,21);"));
  // The mask gives the window the outline of the bubble image. If the image did not load, the
  // label keeps its normal shape and size.
  if (!bubble.isNull()) {
    m_tip->setMask(bubble.mask());
    m_tip->setFixedSize(bubble.size());
  }
  m_tip->setAlignment(Qt::AlignCenter);
}

CInputControl::~CInputControl() {
  // The timer was started on the slider, so it must be stopped there, and only if the slider still
  // exists.
  if (m_timerId != 0 && m_slider != nullptr) m_slider->killTimer(m_timerId);
}

// All three pointers must be valid. The line edits are hidden and serve only as sources of text:
// their textChanged signals move the markers that paintEvent draws.
void CInputControl::setControls(QSlider* slider, QLineEdit* isoEdit, QLineEdit* eiEdit) {
  m_slider = slider;
  m_isoEdit = isoEdit;
  m_eiEdit = eiEdit;
  isoEdit->hide();
  eiEdit->hide();
  connect(isoEdit, SIGNAL(textChanged(QString)), this, SLOT(textISOChanged(QString)));
  connect(eiEdit, SIGNAL(textChanged(QString)), this, SLOT(textExposureChanged(QString)));
  connect(slider, SIGNAL(valueChanged(int)), this, SLOT(valueColorSpaceChanged(int)));
  slider->installEventFilter(this);
  slider->setTracking(true);
}

// Gives the slider's position in this widget's coordinates, for a slider that is a direct child or
// sits one container deeper.
QPoint CInputControl::sliderOrigin() const {
  QPoint at = m_slider->pos();
  if (QWidget* parent = m_slider->parentWidget(); parent != nullptr && parent != this) at += parent->pos();
  return at;
}

// Returns the x of the marker for a number, or -1 for none: text that is not a positive integer, a
// negative table index or an empty slider range. The 10 pixels left free at each end give, for a
// range of 0 to 10, a width of 220, index 5 and origin 0, 5 * 200 / 10 + 10 = 110.
int CInputControl::markerOf(const QString& text) const {
  if (m_slider == nullptr) return -1;
  bool ok = false;
  int n = text.toInt(&ok, 10);
  if (!ok) n = 0;
  if (n <= 0) return -1;
  const int i = isoIndexOf(n);
  const int span = m_slider->maximum() - m_slider->minimum();
  if (i < 0 || span == 0) return -1;
  return (m_slider->minimum() + i) * (m_slider->width() - 20) / span + sliderOrigin().x() + 10;
}

void CInputControl::textISOChanged(const QString& strtext) {
  const int x = markerOf(strtext);
  if (x != m_isoX) {
    m_isoX = x;
    update();
  }
}

void CInputControl::textExposureChanged(const QString& strtext) {
  const int x = markerOf(strtext);
  if (x != m_eiX) {
    m_eiX = x;
    update();
  }
}

void CInputControl::valueColorSpaceChanged(int) {
  // A running timer means the bubble is in use; value changes made by code at other times do not
  // bring it up.
  if (m_timerId != 0) updateToolTip(QCursor::pos());
}

// Updates the bubble's text and place but does not show it: that is left to the timer's next tick,
// about 100 ms later. The slider's value serves as an index into kIsoTable and is clamped to the
// table's bounds.
void CInputControl::updateToolTip(const QPoint& globalCursor) {
  if (m_slider == nullptr) return;
  const QRect area(m_slider->mapToGlobal(QPoint(0, 0)), m_slider->size());
  if (!area.contains(globalCursor) && !m_slider->hasFocus()) return;
  const int position = std::clamp(m_slider->value(), 0, static_cast<int>(kIsoTable.size()) - 1);
  m_tip->setText(QStringLiteral("%1").arg(kIsoTable[static_cast<std::size_t>(position)], 0, 10, QLatin1Char(' ')));
  m_tip->update();
  const int span = m_slider->maximum() - m_slider->minimum();
  const int offset = span == 0 ? 0 : (m_slider->width() - 20) * m_slider->value() / span;
  const QPoint anchor = m_slider->mapToGlobal(QPoint(offset + 10, 0));
  // The window is moved only when its anchor has changed, which includes the whole panel being
  // moved on screen.
  if (anchor.x() != m_anchorX || anchor.y() != m_anchorY) {
    m_anchorX = anchor.x();
    m_anchorY = anchor.y();
    m_tip->move(anchor.x() - 20, anchor.y() - m_tip->height() - 1);
  }
  if (m_timerId == 0) m_timerId = m_slider->startTimer(100, Qt::CoarseTimer);
}

// Observes the slider and returns false for its events, so the slider still handles every one of
// them itself.
bool CInputControl::eventFilter(QObject* watched, QEvent* event) {
  if (m_slider == nullptr || watched != m_slider.data()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Enter:
      updateToolTip(QCursor::pos());
      m_pointerOver = true;
      break;
    case QEvent::Leave:
      m_pointerOver = false;
      break;
    case QEvent::MouseButtonPress:
      m_buttonDown = true;
      break;
    case QEvent::MouseButtonRelease:
      m_buttonDown = false;
      break;
    case QEvent::Wheel:
      updateToolTip(QCursor::pos());
      break;
    case QEvent::MouseMove:
      // A hidden bubble may mean that the timer has stopped, so a move over the slider starts the
      // cycle again.
      if (m_tip->isHidden()) updateToolTip(QCursor::pos());
      break;
    case QEvent::Timer: {
      auto* timer = static_cast<QTimerEvent*>(event);
      // The slider can have timers of its own, such as the one for auto-repeat; those pass through
      // untouched.
      if (timer->timerId() != m_timerId) break;
      const QRect area(m_slider->mapToGlobal(QPoint(0, 0)), m_slider->size());
      if (m_pointerOver && area.contains(QCursor::pos())) {
        m_tip->show();
      } else if (!m_buttonDown) {
        m_tip->hide();
        m_slider->killTimer(m_timerId);
        m_timerId = 0;
      }
      break;
    }
    case QEvent::Resize:
      // Marker positions depend on the slider's width. Both are worked out before comparing, so a
      // resize asks for at most one repaint.
      if (m_slider->width() >= 1) {
        const int iso = m_isoEdit != nullptr ? markerOf(m_isoEdit->text()) : -1;
        const int ei = m_eiEdit != nullptr ? markerOf(m_eiEdit->text()) : -1;
        if (iso != m_isoX || ei != m_eiX) {
          m_isoX = iso;
          m_eiX = ei;
          update();
        }
      }
      break;
    default:
      break;
  }
  return false;
}

void CInputControl::paintEvent(QPaintEvent*) {
  // Markers at -1, meaning no match, are not drawn. The ISO text goes above the slider and the EI
  // text below, each centred on its line in a box 100 pixels wide.
  if (m_slider == nullptr || (m_isoX <= 0 && m_eiX <= 0)) return;
  QPainter painter(this);
  painter.setPen(QPen(QColor(220, 220, 220), 1, Qt::SolidLine));
  const QPoint origin = sliderOrigin();
  const int y = origin.y();
  if (m_isoX > 0) {
    painter.drawText(QRect(m_isoX - 49, y - 27, 100, 18), Qt::AlignCenter, m_isoEdit->text());
    painter.drawLine(m_isoX, y - 9, m_isoX, y + 5);
  }
  if (m_eiX > 0) {
    const int y2 = y + m_slider->height();
    painter.drawText(QRect(m_eiX - 49, y2 + 9, 100, 18), Qt::AlignCenter, m_eiEdit->text());
    painter.drawLine(m_eiX, y2 - 5, m_eiX, y2 + 9);
  }
}
