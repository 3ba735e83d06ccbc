/*
 * Edits four tone curves by mouse, keyboard, slider and text boxes, and paints them in a square.
 * An input handler changes the current channel's curve, then emitCurves() samples it into the
 * shared table and hands out the table's address. Pixels become curve units through one origin, x
 * = pixel - 10 and y = 290 - pixel, so y grows upwards. m_selected indexes the current curve's
 * knots and is dropped when the channel changes. The tab classes at the end divide the width among
 * tabs and own an extra widget.
 */
#include "ParameterSetting/ccurveadjustment.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

namespace {

std::unique_ptr<CNaturalSpline> identity() { return std::make_unique<CNaturalSpline>(0, 0, 255, 255); }

const QColor kChannelColours[4] = {Qt::black, Qt::red, Qt::green, Qt::blue};
const QColor kLightColours[4] = {Qt::darkGray, QColor(255, 180, 180), QColor(160, 255, 160), QColor(180, 180, 255)};
const QColor kStrongColours[4] = {Qt::black, QColor(255, 0, 0), QColor(0, 230, 0), QColor(0, 0, 255)};

const int kRegistered = qRegisterMetaType<QTabBarEx*>();

}  // namespace

CCurveAdjustment::CCurveAdjustment(QWidget* parent) : QWidget(parent) {
  resize(277, 337);
  setMaximumSize(277, 337);
  setFocusPolicy(Qt::ClickFocus);
  // Without tracking, move events come only while a button is held, and mouseMoveEvent() could not
  // change the cursor near the curve.
  setMouseTracking(true);
  setWindowTitle(QCoreApplication::translate("CCurveAdjustment", "CurveAdjustment"));

  auto* layoutWidget = new QWidget(this);
  layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
  layoutWidget->setGeometry(1, 0, 271, 30);
  auto* bar = new QHBoxLayout(layoutWidget);
  bar->setSpacing(6);
  bar->setContentsMargins(2, 0, 5, 0);
  m_checkLUT = new QCheckBox(layoutWidget);
  m_checkLUT->setObjectName(QStringLiteral("m_checkLUT"));
  m_checkLUT->setFixedSize(18, 18);
  m_checkLUT->setFocusPolicy(Qt::StrongFocus);
  m_checkLUT->setChecked(true);
  bar->addWidget(m_checkLUT);
  label_3 = new QLabel(QCoreApplication::translate("CCurveAdjustment", "Edit"), layoutWidget);
  label_3->setObjectName(QStringLiteral("label_3"));
  label_3->setMaximumWidth(60);
  bar->addWidget(label_3);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(0);
  auto channelButton = [&](const char* name, const char* text) {
    auto* b = new CustomButton(layoutWidget);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QCoreApplication::translate("CCurveAdjustment", text));
    b->setFixedSize(30, 26);
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(b);
    return b;
  };
  m_btnY = channelButton("m_btnY", "Y");
  m_btnR = channelButton("m_btnR", "R");
  m_btnG = channelButton("m_btnG", "G");
  m_btnB = channelButton("m_btnB", "B");
  m_btnY->setChecked(true);
  bar->addLayout(buttons);
  bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnReset = new CustomButton(layoutWidget);
  btnReset->setObjectName(QStringLiteral("btnReset"));
  btnReset->setText(QCoreApplication::translate("CCurveAdjustment", "Reset"));
  btnReset->setFixedSize(40, 26);
  bar->addWidget(btnReset);

  verticalSlider = new QSlider(Qt::Vertical, this);
  verticalSlider->setObjectName(QStringLiteral("verticalSlider"));
  verticalSlider->setGeometry(3, 35, 6, 256);
  verticalSlider->setStyleSheet(QStringLiteral(
      "QSlider::groove:vertical { border: none; background: qlineargradient(x1:0, y1:1, x2:0, y2:0, "
      "stop:0 black, stop:1 white); }"));

  horizontalSlider = new CExtSlider(this);
  horizontalSlider->setObjectName(QStringLiteral("horizontalSlider"));
  horizontalSlider->setGeometry(3, 291, 269, 18);
  horizontalSlider->setOrientation(Qt::Horizontal);
  horizontalSlider->setMaximum(255);
  horizontalSlider->setValue(255);
  horizontalSlider->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal { border: 1px solid #999999; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
      "stop:0 black, stop:1 white); }"));
  horizontalSlider->hide();

  label = new QLabel(QCoreApplication::translate("CCurveAdjustment", "Output:"), this);
  label->setObjectName(QStringLiteral("label"));
  label->setGeometry(140, 312, 50, 20);
  outputBox = new QLineEdit(QStringLiteral("0"), this);
  outputBox->setObjectName(QStringLiteral("outputBox"));
  outputBox->setMaxLength(3);
  outputBox->setGeometry(190, 312, 40, 20);
  label_2 = new QLabel(QCoreApplication::translate("CCurveAdjustment", "Input:"), this);
  label_2->setObjectName(QStringLiteral("label_2"));
  label_2->setGeometry(10, 312, 50, 20);
  inputBox = new QLineEdit(QStringLiteral("0"), this);
  inputBox->setObjectName(QStringLiteral("inputBox"));
  inputBox->setMaxLength(3);
  inputBox->setGeometry(60, 312, 40, 20);
  for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(outputBox), static_cast<QWidget*>(label_2),
                     static_cast<QWidget*>(inputBox)})
    w->hide();

  // The int& arguments work both ways: the slots write -1 into them to refuse a value. That needs
  // a direct call, so both ends must live in one thread.
  connect(horizontalSlider, SIGNAL(sigLeftValueChanged(int&)), this, SLOT(slotSliderLeftValueChanged(int&)));
  connect(horizontalSlider, SIGNAL(sigRightValueChanged(int&)), this, SLOT(slotSliderRightValueChanged(int&)));
  connect(btnReset, SIGNAL(pressed()), this, SLOT(slotReset()));
  connect(m_checkLUT, SIGNAL(clicked(bool)), this, SLOT(slotCheckBoxClicked(bool)));
  // setChecked() does not emit pressed(), so selectChannel() and resetAll() can mark a button
  // without running setChannel() again.
  connect(m_btnY, SIGNAL(pressed()), this, SLOT(slotYBtnClicked()));
  connect(m_btnR, SIGNAL(pressed()), this, SLOT(slotRedBtnClicked()));
  connect(m_btnG, SIGNAL(pressed()), this, SLOT(slotGreenBtnClicked()));
  connect(m_btnB, SIGNAL(pressed()), this, SLOT(slotBlueBtnClicked()));

  // The curves must exist before the first paint or input event, since current() dereferences
  // without a check. The table starts with matching values, so sampleTable() is usable before
  // emitCurves() has run.
  for (auto& c : m_curves) c = identity();
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) m_table[c][i] = static_cast<float>(i);
}

CCurveAdjustment::~CCurveAdjustment() = default;

// Leaves the channel buttons alone. An index outside 0..3 is clamped for the editor, so 7 edits
// channel 3. The selection is dropped because the same index would name another knot on the new
// curve.
void CCurveAdjustment::setChannel(int c) {
  m_channel = std::clamp(c, 0, 3);
  inputBox->setText(QString());
  outputBox->setText(QString());
  inputBox->hide();
  outputBox->hide();
  m_selected = -1;
  update();
  emit sigLUTRGBChannel(c);
}

void CCurveAdjustment::slotYBtnClicked() { setChannel(0); }
void CCurveAdjustment::slotRedBtnClicked() { setChannel(1); }
void CCurveAdjustment::slotGreenBtnClicked() { setChannel(2); }
void CCurveAdjustment::slotBlueBtnClicked() { setChannel(3); }

// For a change made by code: no press has checked the button, so it is done here. The range test
// guards the array, as setChannel() clamps only m_channel.
void CCurveAdjustment::selectChannel(int c) {
  setChannel(c);
  CustomButton* buttons[4] = {m_btnY, m_btnR, m_btnG, m_btnB};
  if (c >= 0 && c < 4) buttons[c]->setChecked(true);
}

void CCurveAdjustment::slotCheckBoxClicked(bool b) {
  btnReset->setEnabled(b);
  horizontalSlider->setEnabled(b);
  update();
  emit sigLUTCheckBoxClicked(b);
}

// Repeats the steps of slotCheckBoxClicked() because setChecked() does not emit clicked(). It also
// locks the check box itself, so after false the user cannot switch editing back on.
void CCurveAdjustment::setEditable(bool b) {
  m_checkLUT->setChecked(b);
  btnReset->setEnabled(b);
  horizontalSlider->setEnabled(b);
  update();
  emit sigLUTCheckBoxClicked(b);
  m_checkLUT->setEnabled(b);
}

// Resets the current channel alone. Calling setChannel() with the same channel clears the
// selection, whose index may not exist on the new two-knot curve.
void CCurveAdjustment::slotReset() {
  m_curves[static_cast<std::size_t>(m_channel)] = identity();
  setChannel(m_channel);
  emitCurves(false);
}

// Listeners get sigLUTRGBChannel for 0, 1, 2, 3 and 0 again, but the table only once, after the
// four curves are replaced.
void CCurveAdjustment::resetAll(bool editable) {
  for (int c = 0; c < 4; ++c) {
    m_curves[static_cast<std::size_t>(c)] = identity();
    setChannel(c);
  }
  setChannel(0);
  emitCurves(true);
  setEditable(editable);
  m_btnY->setChecked(true);
}

// Lists past the fourth are ignored, channels without a list keep their curve, and an empty
// argument emits nothing. Each curve is brought to two knots, which take the outer pairs, before
// the inner pairs are inserted: (0,0), (90,120), (255,255) moves knots 0 and 1 and inserts only
// (90,120).
void CCurveAdjustment::setKnots(const std::vector<KnotList>& lists) {
  if (lists.empty()) return;
  const std::size_t channels = std::min<std::size_t>(lists.size(), 4);
  for (std::size_t i = 0; i < channels; ++i) {
    const KnotList& list = lists[i];
    auto& curve = m_curves[i];
    if (curve->knotCount() != 2) curve = identity();
    // A stored list without both end knots leaves the channel the identity.
    if (list.size() < 2) {
      curve = identity();
      continue;
    }
    curve->moveKnot(0, list.front().first, list.front().second);
    curve->moveKnot(1, list.back().first, list.back().second);
    for (std::size_t k = 1; k + 1 < list.size(); ++k) curve->insertKnot(list[k].first, list[k].second);
  }
  emitCurves(true);
}

std::vector<CCurveAdjustment::KnotList> CCurveAdjustment::knots() {
  m_knotStore.clear();
  for (const auto& curve : m_curves) m_knotStore.push_back(curve->knots());
  return m_knotStore;
}

// out needs room for 256 values. With a first knot at (40, 20), out[0] to out[39] become 20.
// Between the end knots the clamp is needed because a spline can swing past 0 or 255 even when its
// knots are in range.
bool CCurveAdjustment::heldSamples(int channel, double* out) {
  CNaturalSpline& curve = *m_curves[static_cast<std::size_t>(channel)];
  if (!curve.sample(0, 256, out)) return false;
  const auto& knots = curve.currentKnots();
  const auto& first = knots.front();
  const auto& last = knots.back();
  for (int x = 0; x < 256; ++x) {
    if (x < first.first) {
      out[x] = first.second;
    } else if (x > last.first) {
      out[x] = last.second;
    } else {
      out[x] = std::clamp(out[x], 0.0, 255.0);
    }
  }
  return true;
}

// With all false only the current channel is sampled again. A curve that cannot be solved keeps
// its previous row, and the signal goes out either way. Receivers get a pointer to floats that
// later calls overwrite in place, so it is no snapshot.
void CCurveAdjustment::emitCurves(bool all) {
  double values[256];
  for (int c = 0; c < 4; ++c) {
    if (!all && c != m_channel) continue;
    if (!heldSamples(c, values)) continue;
    for (int x = 0; x < 256; ++x) m_table[c][x] = static_cast<float>(values[x]);
  }
  emit sigLUTCurveChanged(static_cast<void*>(&m_table[0][0]));
}

void CCurveAdjustment::showKnotValues() {
  const auto& knots = current().currentKnots();
  if (m_selected < 0 || m_selected >= static_cast<int>(knots.size())) return;
  const auto& knot = knots[static_cast<std::size_t>(m_selected)];
  inputBox->setText(QString::number(static_cast<int>(knot.first)));
  outputBox->setText(QString::number(static_cast<int>(knot.second)));
}

// The first knot must stay strictly left of the second: with knots at 0, 100 and 255, 99 is taken,
// while 100 comes back as -1 to tell the sender it was refused.
void CCurveAdjustment::slotSliderLeftValueChanged(int& v) {
  const auto& knots = current().currentKnots();
  if (knots.size() >= 2 && v < knots[1].first) {
    current().setKnotX(0, v);
    showKnotValues();
    emitCurves(false);
    update();
  } else {
    v = -1;
  }
}

// The last knot is held against its left neighbour: with knots at 0, 100 and 255, 101 is taken and
// 100 refused.
void CCurveAdjustment::slotSliderRightValueChanged(int& v) {
  const auto& knots = current().currentKnots();
  const std::size_t n = knots.size();
  if (n >= 2 && v > knots[n - 2].first) {
    current().setKnotX(static_cast<int>(n - 1), v);
    showKnotValues();
    emitCurves(false);
    update();
  } else {
    v = -1;
  }
}

void CCurveAdjustment::slotHistogramDataReady(void* buffer, int pixels) {
  if (buffer == nullptr) return;
  m_histogram = buffer;
  m_pixels = pixels;
  m_hasHistogram = true;
  update();
}

// A press counts by its vertical distance to the curve. On the identity curve, pixel (110, 160) is
// x = 100, y = 130, which is 30 from the curve and within m_tolerance. A press farther off clears
// the selection.
void CCurveAdjustment::mousePressEvent(QMouseEvent* event) {
  if (!m_checkLUT->isChecked()) return;
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  double x = std::clamp(at.x() - m_originX, 0, 255);
  double y = std::clamp(m_originY - at.y(), 0, 255);
  const double c = current().value(x);
  if (std::abs(c - y) <= m_tolerance) {
    m_selected = current().findKnot(x, y, m_hitX, m_hitY);
    if (m_selected == -1) {
      current().insertKnot(x, y);
      // Inserting can shift the indices, so the new knot is searched for rather than assumed.
      m_selected = current().findKnot(x, y, m_hitX, m_hitY);
    }
    m_dragging = true;
    showKnotValues();
    emitCurves(false);
  } else {
    m_dragging = false;
    m_selected = -1;
    inputBox->hide();
    outputBox->hide();
  }
  update();
}

// The selection outlives the drag, so Delete and Enter still have a knot to work on.
void CCurveAdjustment::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

void CCurveAdjustment::mouseMoveEvent(QMouseEvent* event) {
  if (!m_checkLUT->isChecked()) return;
  const QPoint at = event->position().toPoint();
  double x = at.x() - m_originX;
  double y = m_originY - at.y();
  if (m_dragging) {
    // A drag may leave the square, and the knot then follows the edge: pixel (300, 20) gives x =
    // 290 and y = 270, both held at 255.
    x = std::clamp(x, 0.0, 255.0);
    y = std::clamp(y, 0.0, 255.0);
  } else if (x < 0 || x > 255 || y < 0 || y > 255) {
    setCursor(Qt::ArrowCursor);
    return;
  }
  const double c = current().value(x);
  if (std::abs(c - y) <= m_tolerance) {
    setCursor(current().hitKnot(x, y, m_hitX, m_hitY) ? Qt::SizeAllCursor : Qt::CrossCursor);
  } else {
    setCursor(Qt::ArrowCursor);
  }
  if (m_dragging && m_selected >= 0) {
    current().moveKnot(m_selected, x, y);
    showKnotValues();
    update();
    emitCurves(false);
  }
}

void CCurveAdjustment::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    if (m_selected >= 0) {
      current().removeKnot(m_selected);
      showKnotValues();
      update();
      emitCurves(false);
    }
  } else if (key == Qt::Key_Enter) {
    bool okOut = false;
    bool okIn = false;
    int output = outputBox->text().toInt(&okOut, 10);
    int input = inputBox->text().toInt(&okIn, 10);
    // Both boxes must parse, or nothing moves; 300 is pulled back to 255. The moved knot may be an
    // end knot, so the slider handles are set again afterwards.
    if (okOut && okIn && m_selected >= 0) {
      output = std::clamp(output, 0, 255);
      input = std::clamp(input, 0, 255);
      current().moveKnot(m_selected, input, output);
      showKnotValues();
      const auto& knots = current().currentKnots();
      horizontalSlider->setLeftValue(static_cast<int>(knots.front().first));
      horizontalSlider->setRightValue(static_cast<int>(knots.back().first));
      update();
      emitCurves(false);
    }
  }
  event->accept();
}

void CCurveAdjustment::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(8, 34, 258, 258);
  painter.setBrush(Qt::NoBrush);
  const QColor grey(220, 220, 220);
  painter.setPen(grey);
  painter.drawLine(8, 292, 266, 34);
  for (int d : {64, 128, 192}) {
    painter.drawLine(8 + d, 292, 8 + d, 36);
    painter.drawLine(8, 292 - d, 264, 292 - d);
  }
  std::vector<int> drawn;
  if (m_channel == 0) {
    // In this order the Y curve is painted last and lies on top of the three colours.
    drawn = {3, 2, 1, 0};
  } else {
    drawn = {m_channel};
  }
  const bool editing = m_checkLUT->isChecked();
  double values[256];
  for (int c : drawn) {
    if (editing) {
      if (c == 0) {
        painter.setPen(grey);
        painter.drawLine(10, 290, 268, 32);
      }
      painter.setPen(QPen(kChannelColours[c], 1));
      if (!heldSamples(c, values)) continue;
      for (int j = 1; j < 256; ++j)
        painter.drawLine(QPointF(m_originX + j - 1, m_originY - values[j - 1]),
                         QPointF(m_originX + j, m_originY - values[j]));
    } else {
      auto drawTable = [&](const std::int32_t* table, const QPen& pen) {
        if (table == nullptr) return;
        painter.setPen(pen);
        // Rows follow the channel order, 256 entries each, so channel 2 starts at element 512.
        const std::int32_t* row = table + 256 * c;
        for (int j = 1; j < 256; ++j)
          painter.drawLine(QPoint(m_originX + j - 1, m_originY - row[j - 1]), QPoint(m_originX + j, m_originY - row[j]));
      };
      drawTable(m_baseCurves, QPen(kLightColours[c], 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
      drawTable(m_resultCurves, QPen(kStrongColours[c], 1, Qt::SolidLine));
    }
  }
  if (editing) {
    const QColor colour = kChannelColours[m_channel];
    painter.setPen(colour);
    const auto& knots = current().currentKnots();
    for (std::size_t i = 0; i < knots.size(); ++i) {
      // The box is centred on the knot: (100, 50) lies at pixel (110, 240), and the box spans
      // 108..112 by 238..242.
      const QRect box(static_cast<int>(m_originX + knots[i].first - 2), static_cast<int>(m_originY - knots[i].second - 2),
                      5, 5);
      if (static_cast<int>(i) == m_selected) {
        painter.fillRect(box, colour);
      } else {
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
      }
    }
  }
}

// ---- tab classes ----

QTabBarEx::QTabBarEx() : QTabBar(nullptr) { (void)kRegistered; }

QTabBarEx::~QTabBarEx() = default;

QSize QTabBarEx::tabSizeHint(int index) const {
  // Equal shares, rounded down: 500 pixels and three tabs give 166 each. The count() test also
  // prevents a division by zero.
  if (m_tabWidget != nullptr && count() > 0) return {m_tabWidget->width() / count(), 31};
  return QTabBar::tabSizeHint(index);
}

QTabWidgetEx::QTabWidgetEx(QWidget* parent) : QTabWidget(parent) {}

// Runs before the base class deletes its children, so an extra widget that is a child leaves that
// list first and is not deleted twice.
QTabWidgetEx::~QTabWidgetEx() { delete m_extra; }

void QTabWidgetEx::setExtraWidget(QWidget* widget) {
  // Without this test, setting the same widget again would delete the one about to be kept.
  if (widget == m_extra) return;
  delete m_extra;
  m_extra = widget;
}

void QTabWidgetEx::resizeEvent(QResizeEvent* event) {
  if (m_extra != nullptr) {
    // The width is fixed first, so adjustSize() finds the height the content needs at that width.
    m_extra->setFixedWidth(width());
    m_extra->adjustSize();
  }
  QTabWidget::resizeEvent(event);
}
