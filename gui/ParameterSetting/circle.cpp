/*
 * Draws a colour wheel whose knob sets a colour balance, and lays three such wheels side by side
 * in one framed window. setRGB turns a red, green and blue triple into a knob position, and
 * emitValues goes the other way, adds m_master as the level and signals the result. A press puts
 * the mouse cursor on the knob, moves then shift the knob at an eighth of the mouse travel or step
 * it along the rim, and the release ends the drag. Knob positions are widget pixels measured
 * against centre(), so drawing, hit tests and colour conversion must all use that same point.
 */
#include "ParameterSetting/circle.h"

#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/signalcut.h"
#include "CommonUi/titlechrome.h"
#include "CommonUi/valuecontrols.h"

#include <QConicalGradient>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleOption>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kTravel2 = 75 * 75;  // squared radius of the knob's travel
// Middle of the 10 pixel colour ring that paintEvent draws between radius 70 and 80.
constexpr int kRim = 75;
// Offset of the rim's 45 degree points on either axis; it splits the rim into right, top, left and
// bottom sectors.
constexpr int kSector = 53;  // 75 / sqrt 2, truncated

int toInt(double v) { return static_cast<int>(v); }

}  // namespace

Circle::Circle(QWidget* parent) : QWidget(parent) {
  gradingwidgets::initResources();
  setFixedSize(228, 280);
  setMouseTracking(true);
  setWindowTitle(QStringLiteral("Circle"));

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(6);
  layout->setContentsMargins(0, 0, 0, 0);

  m_wiTitle = new QWidget(this);
  m_wiTitle->setObjectName(QStringLiteral("m_wiTitle"));
  m_wiTitle->setFixedSize(228, 36);
  auto* titleLayout = new QHBoxLayout(m_wiTitle);
  titleLayout->setSpacing(0);
  titleLayout->setContentsMargins(5, 0, 4, 0);
  m_labTitle = new QLabel(QStringLiteral("TextLabel"), m_wiTitle);
  m_labTitle->setObjectName(QStringLiteral("m_labTitle"));
  titleLayout->addWidget(m_labTitle);
  titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_btnReset = new CustomButton(m_wiTitle);
  m_btnReset->setObjectName(QStringLiteral("m_btnReset"));
  m_btnReset->setFixedSize(48, 20);
  m_btnReset->setFocusPolicy(Qt::NoFocus);
  m_btnReset->setText(tr("Reset"));
  titleLayout->addWidget(m_btnReset);
  layout->addWidget(m_wiTitle);

  layout->addItem(new QSpacerItem(20, 216, QSizePolicy::Minimum, QSizePolicy::Expanding));

  m_wiCircleSlider = new QWidget(this);
  m_wiCircleSlider->setObjectName(QStringLiteral("m_wiCircleSlider"));
  m_wiCircleSlider->setFixedHeight(50);
  auto* sliderLayout = new QVBoxLayout(m_wiCircleSlider);
  sliderLayout->setSpacing(6);
  sliderLayout->setContentsMargins(10, 0, 10, 10);
  m_labSlider = new QLabel(tr("  Master"), m_wiCircleSlider);
  m_labSlider->setObjectName(QStringLiteral("m_labSlider"));
  m_labSlider->setFixedHeight(20);
  sliderLayout->addWidget(m_labSlider);
  m_global = new SmallWidget(m_wiCircleSlider);
  m_global->setObjectName(QStringLiteral("m_global"));
  m_global->setFixedSize(208, 24);
  sliderLayout->addWidget(m_global);
  layout->addWidget(m_wiCircleSlider);
  m_global->hide();

  m_normal.load(QStringLiteral(":/K90_image/K90_image/png/circle/Parts_Quillmar20_ColorCircle_Knob_Normal.png"));
  m_push.load(QStringLiteral(":/K90_image/K90_image/png/circle/Parts_Quillmar20_ColorCircle_Knob_Push.png"));
  m_hover.load(QStringLiteral(":/K90_image/K90_image/png/circle/Parts_Quillmar20_ColorCircle_Knob_Hover.png"));
  m_current = m_normal;
  // centre() reads the heights of the title and the slider panel, so both must exist with their
  // fixed heights by now.
  m_knob = centre();
  QPalette pal = palette();
  pal.setColor(QPalette::All, QPalette::Window, QColor(59, 59, 59));
  setPalette(pal);
  setAutoFillBackground(true);
  connect(m_btnReset, SIGNAL(clicked()), this, SLOT(slotBtnReset()));
}

Circle::~Circle() = default;

// Middle of the space between title and slider panel. At 228 by 280 with heights 36 and 50 this is
// (114, 36 + 194 / 2) = (114, 133).
QPoint Circle::centre() const {
  const int hT = m_wiTitle->height();
  const int hS = m_wiCircleSlider->height();
  return {width() / 2, hT + (height() - hT - hS) / 2};
}

// Only passes the press on; the knob and m_master stay as they are until setRGB and setMaster are
// called.
void Circle::slotBtnReset() { emit sigResetCircle(); }

// Places the knob for a triple without emitting. u and v are the Rec. 709 blue difference and the
// negated red difference, in pixels through m_scale; v is negated because screen y grows
// downwards. The weights of each sum to zero, so equal values give the centre. Anything beyond the
// travel is pulled back to the rim in the same direction: with m_scale 150, (1, 0, 0) gives u =
// -17.2 and v = -75, length 76.9, and the knob lands at (97, 59) for a centre of (114, 133).
void Circle::setRGB(double r, double g, double b) {
  const QPoint c = centre();
  m_previousOffset = m_knob - c;
  const double u = (-0.1145721061 * r - 0.3854278939 * g + 0.5 * b) * m_scale;
  const double v = -(0.5 * r - 0.4541529083 * g - 0.0458470917 * b) * m_scale;
  if (u * u + v * v < kTravel2) {
    m_knob = QPoint(toInt(c.x() + u), toInt(c.y() + v));
  } else {
    const double d = std::sqrt(u * u + v * v);
    m_knob = QPoint(toInt(u / d * kRim + c.x()), toInt(v / d * kRim + c.y()));
  }
  update();
}

// m_master is the level emitValues works from, so it is stored even when the slider already shows
// x and needs no update.
void Circle::setMaster(double x, bool asDefault) {
  m_master = x;
  if (m_global->value() != x) m_global->setValue(x, asDefault);
}

void Circle::setTitle(const QString& title) { m_labTitle->setText(title); }

// m_enabled is tested when a press arrives, so a disabled wheel starts no drag but still changes
// its knob picture on hover.
void Circle::setWheelEnabled(bool enabled) {
  m_enabled = enabled;
  m_global->setEnabled(enabled);
  m_btnReset->setEnabled(enabled);
}

// The hidden title and slider panel keep their fixed heights, which centre() still subtracts, so
// the wheel does not shift.
void Circle::setBare(bool bare) {
  m_wiTitle->hide();
  m_wiCircleSlider->hide();
  m_bare = bare;
  setAutoFillBackground(!bare);
}

void Circle::disconnectAll() {
  commonui::disconnectSignals(this);
  commonui::disconnectSignals(m_global);
}

// Inverse of setRGB: the Rec. 709 conversion back to red, green and blue, with m_master as luma.
// The factors must stay matched to those in setRGB, or a knob position would not survive the round
// trip.
void Circle::emitValues() {
  const QPoint c = centre();
  const double u = (m_knob.x() - c.x()) / m_scale;
  const double v = (m_knob.y() - c.y()) / m_scale;
  // With the master at either end nothing is sent; masterCheck puts the knob back to the centre
  // when the slider is there.
  if (m_master == m_global->maximum() || m_master == m_global->minimum()) return;
  emit onParaSliderValueChanged(m_master - 1.5748 * v, m_master - 0.1873242729 * u + 0.4681242729 * v,
                                m_master + 1.8556 * u);
}

// Angle of a centre offset in degrees, anticlockwise from the right, from 0 up to but not
// including 360. atan2 sees y growing downwards, so its sign is turned: (0, -75), straight up,
// gives -90 and returns 90, while (0, 75) gives 90 and returns 270.
double Circle::angleOf(int x, int y) {
  const double t = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 180.0 / 3.141592653589793;
  if (x <= 0 && y < 0) return -t;
  if (x < 0 && y >= 0) return 360.0 - t;
  if (x >= 0 && y > 0) return 360.0 - t;
  if (x > 0 && y <= 0) return -t;
  return t;
}

void Circle::mousePressEvent(QMouseEvent* event) {
  const QPoint d = event->position().toPoint() - centre();
  // 6400 is 80 squared, the outer radius of the ring, so a press anywhere on the disc takes hold
  // of the knob.
  if (d.x() * d.x() + d.y() * d.y() < 6400 && m_enabled) {
    m_last = m_knob;
    // The cursor jumps to the knob, matching m_last, so the first move is measured from the knob
    // and not from where the press landed.
    QCursor::setPos(mapToGlobal(m_knob));
    m_pressed = true;
    m_current = m_push;
    update();
  } else {
    m_pressed = false;
  }
}

void Circle::mouseReleaseEvent(QMouseEvent*) {
  m_pressed = false;
  m_current = m_normal;
  update();
}

// Holds the knob at the centre while the master slider is at either end. Each way out of
// mouseMoveEvent runs it, which also gives the repaint.
void Circle::masterCheck() {
  if (m_global->value() == m_global->maximum() || m_global->value() == m_global->minimum()) m_knob = centre();
  update();
}

void Circle::mouseMoveEvent(QMouseEvent* event) {
  const QPoint m = event->position().toPoint();
  const QPoint c = centre();
  // Without a left button drag only the picture changes: hover within 6 pixels of the knob,
  // otherwise normal. Mouse tracking, set in the constructor, is what delivers these moves.
  if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
    const QPoint d = m - m_knob;
    m_current = d.x() * d.x() + d.y() * d.y() < 36 ? m_hover : m_normal;
    masterCheck();
    return;
  }
  m_current = m_push;
  const int dX = m.x() - m_last.x();
  const int dY = m.y() - m_last.y();
  m_previousOffset = m_knob - c;
  const int mx = m.x() - c.x();
  const int my = m.y() - c.y();
  // Moves of up to 8 pixels are ignored and m_last stays, so slow movement adds up until it passes
  // the threshold.
  if (dX * dX + dY * dY <= 64) {
    masterCheck();
    return;
  }
  // An eighth of the mouse travel, truncated: (12, -5) shifts the knob by (1, 0). While m_inside
  // is false the candidate is the widget's corner, which lies far outside the travel and so forces
  // the rim branch below.
  const QPoint candidate = m_inside ? m_knob + QPoint(dX / 8, dY / 8) : QPoint(0, 0);
  const QPoint cd = candidate - c;
  if (cd.x() * cd.x() + cd.y() * cd.y() <= kTravel2) {
    m_knob = candidate;
    m_last = m;
    emitValues();
    masterCheck();
    return;
  }
  // Along the rim.
  m_previousAngle = angleOf(m_previousOffset.x(), m_previousOffset.y());
  // The pointer's angle against the knob's: a larger one means the pointer is ahead anticlockwise,
  // which the sector steps below compare with the mouse direction.
  m_currentAngle = angleOf(mx, my);
  emitValues();
  const double cur = m_currentAngle;
  const double prev = m_previousAngle;
  // The other coordinate of a rim point, as a distance from the centre. Steps keep the offset at
  // about 53 or less, so the root stays well above zero.
  auto rimX = [&](int y) { return toInt(std::sqrt(static_cast<double>(kTravel2 - (y - c.y()) * (y - c.y())))); };
  auto rimY = [&](int x) { return toInt(std::sqrt(static_cast<double>(kTravel2 - (x - c.x()) * (x - c.x())))); };
  auto inRange = [](int v, int lo, int hi) { return lo <= v && v <= hi; };
  bool moved = false;
  const int cx = c.x();
  const int cy = c.y();
  int x = m_knob.x();
  int y = m_knob.y();
  // All four sectors are taken from the knob's position before any step. They share their 45
  // degree corners, where two of the blocks below can each apply. A knob in none of them stays
  // where it is.
  const bool right = inRange(x, cx + kSector, cx + kRim) && inRange(y, cy - kSector, cy + kSector);
  const bool top = inRange(x, cx - kSector, cx + kSector) && inRange(y, cy - kRim, cy - kSector);
  const bool left = inRange(x, cx - kRim, cx - kSector) && inRange(y, cy - kSector, cy + kSector);
  const bool bottom = inRange(x, cx - kSector, cx + kSector) && inRange(y, cy + kSector, cy + kRim);
  if (right) {
    int ny = y;
    // The angle wraps between 360 and 0 in this sector, so moves towards the horizontal axis go by
    // mouse direction alone, and only moves away from it compare angles. Each event steps one
    // pixel in y and derives x: from offset (75, 0), an upward step gives (74, -1).
    if (y <= cy && cur > prev && dY <= -9) ny = y - 1;
    else if (y > cy && cur < prev && dY >= 9) ny = y + 1;
    else if (y <= cy && dY >= 9) ny = y + 1;
    else if (y > cy && dY <= -9) ny = y - 1;
    if (ny != y) {
      y = ny;
      x = cx + rimX(y);
      moved = true;
    }
  }
  // Here x is stepped and y derived, since near the top and bottom the rim runs mostly sideways.
  // No wrap occurs, so angle and mouse direction must simply agree.
  if (top) {
    int nx = x;
    if (cur > prev && dX <= -9) nx = x - 1;
    else if (cur < prev && dX >= 9) nx = x + 1;
    if (nx != x) {
      x = nx;
      y = cy - rimY(x);
      moved = true;
    }
  }
  if (left) {
    int ny = y;
    if (cur > prev && dY >= 9) ny = y + 1;
    else if (cur < prev && dY <= -9) ny = y - 1;
    if (ny != y) {
      y = ny;
      x = cx - rimX(y);
      moved = true;
    }
  }
  if (bottom) {
    int nx = x;
    if (cur > prev && dX >= 9) nx = x + 1;
    else if (cur < prev && dX <= -9) nx = x - 1;
    if (nx != x) {
      x = nx;
      y = cy + rimY(x);
      moved = true;
    }
  }
  m_knob = QPoint(x, y);
  // Without a step m_last is kept, so the travel goes on adding up towards the 9 pixels a step
  // needs.
  if (moved) m_last = m;
  // Once the pointer is back within the travel, the next move shifts the knob freely again; until
  // then moves stay on the rim.
  if (mx * mx + my * my <= kTravel2) {
    m_inside = true;
    m_last = m;
  } else {
    m_inside = false;
  }
  masterCheck();
}

void Circle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QColor(26, 26, 26));
  const QPoint c = centre();
  // Qt runs the stops anticlockwise from the right, so the extra 90 puts red at the top when
  // m_ringStart is 0. Red at both 0 and 1 closes the ring without a seam.
  QConicalGradient ring(c, m_ringStart + 90);
  ring.setColorAt(0.0, Qt::red);
  ring.setColorAt(1.0 / 6, Qt::yellow);
  ring.setColorAt(2.0 / 6, Qt::green);
  ring.setColorAt(3.0 / 6, Qt::cyan);
  ring.setColorAt(4.0 / 6, Qt::blue);
  ring.setColorAt(5.0 / 6, Qt::magenta);
  ring.setColorAt(1.0, Qt::red);
  painter.setBrush(ring);
  painter.drawEllipse(c, 80, 80);
  painter.setBrush(QColor(26, 26, 26));
  // Covers the inside of the gradient disc and leaves the ring from 70 to 80.
  painter.drawEllipse(c, 70, 70);
  painter.setBrush(QColor(128, 128, 128));
  painter.setPen(QColor(128, 128, 128));
  painter.drawEllipse(c, 3, 3);
  if (!m_current.isNull())
    painter.drawPixmap(m_knob.x() - m_current.width() / 2, m_knob.y() - m_current.height() / 2, m_current);
  if (!m_bare) {
    painter.setPen(QColor(1, 1, 1));
    const int top = m_labTitle->height();
    const int bottom = height() - m_wiCircleSlider->height();
    painter.drawLine(0, top, 0, bottom);
    painter.drawLine(width(), top, width(), bottom);
  }
}

// ---- Circles ----

Circles::Circles(QWidget* parent) : QWidget(parent) {
  // Three wheels of 228, two gaps of 2 and the left margin of 2 take 690 of the 692 pixels.
  setFixedSize(692, 288);
  setWindowTitle(QStringLiteral("Circles"));
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(0);
  grid->setContentsMargins(2, 2, 0, 0);
  m_offset = new Circle(this);
  m_offset->setObjectName(QStringLiteral("m_offset"));
  m_power = new Circle(this);
  m_power->setObjectName(QStringLiteral("m_power"));
  m_slope = new Circle(this);
  m_slope->setObjectName(QStringLiteral("m_slope"));
  grid->addWidget(m_offset, 0, 0);
  grid->addWidget(m_power, 0, 1);
  grid->addWidget(m_slope, 0, 2);

  // The frame is the window that gets moved, shown and hidden; this widget is its content. Its
  // four resizers are switched off because the content has a fixed size.
  m_frame = new CCustomTitleWidget(parent);
  m_frame->setContentWidget(this);
  m_frame->topResizer()->setResizeEnabled(false);
  m_frame->leftResizer()->setResizeEnabled(false);
  m_frame->rightResizer()->setResizeEnabled(false);
  m_frame->bottomResizer()->setResizeEnabled(false);
  m_frame->hTitleBar()->titleLabel()->setText(tr("ASC-CDL"));
  connect(m_frame->hTitleBar()->closeButton(), SIGNAL(clicked()), this, SLOT(slotClose()));

  // The Circle constructor hides its master slider, so it has to be shown here for each wheel.
  for (Circle* wheel : {m_offset, m_power, m_slope}) wheel->masterWidget()->show();
  m_slope->setTitle(tr("Gain"));
  m_offset->setTitle(tr("Lift"));
  m_power->setTitle(tr("Gamma"));
  m_offset->setScale(150);

  // Centres by the content's size on the parent's screen, or the primary one without a parent: an
  // available area of 1920 by 1040 at (0, 0) gives (614, 376). With no screen the frame is not
  // moved.
  QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect avail = screen->availableGeometry();
    m_frame->move((avail.width() - width()) / 2 + avail.left(), (avail.height() - height()) / 2 + avail.top());
  }
}

Circles::~Circles() = default;

// Flips the frame's visibility on request and, separately, records the owner. The result is true
// only when the owner changed, whether or not the window is now visible. A flip ignores the owner:
// if the window is open for one owner, a flip for another hides it and returns true.
bool Circles::toggleForOwner(QObject* owner, bool flip) {
  if (flip) {
    m_visible = !m_visible;
    m_frame->setVisible(m_visible);
  }
  if (owner == m_owner) return false;
  m_owner = owner;
  return true;
}

// Keeps the flag in step with the close button, so the next flip in toggleForOwner shows the frame
// instead of hiding it.
void Circles::slotClose() { m_visible = false; }

// A plain QWidget subclass draws a style sheet background only if its paintEvent asks the style
// for PE_Widget.
void Circles::paintEvent(QPaintEvent*) {
  QStyleOption opt;
  opt.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}
