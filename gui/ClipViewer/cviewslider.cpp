/*
 * Builds and runs a timeline of three strips: mark labels on top, a slider track below them and a
 * frame marker at the bottom. CViewSlider turns values into label positions from the slider's
 * range and width, so relayout repeats that work on resize and show. It hands chunk, gap, moire
 * and handle data to QSliderView through that class's fields, and the track reads them when it
 * paints over the standard slider. Dragging a mark label only emits a signal; the label moves when
 * setMarkIn or setMarkOut is called.
 */
#include "ClipViewer/cviewslider.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Where the track's images are.
const QString kTrackImages = QStringLiteral(":/K90_image/K90_image/png/slider/horizontal/other/");

int clampToInt(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A value computed in double precision, truncated toward zero and kept in
// the int range.
int truncToInt(double v) {
  // NaN compares false with both limits and would reach the cast, which is undefined for it and
  // for values outside int; hence this test and the limits come before the cast. Between them -2.7
  // becomes -2.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

}  // namespace

// The resource object of a static library is left out by the linker unless
// it is named; outside any namespace, as the macro needs.
static void initTimelineResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(timeline);
    return true;
  }();
  (void)done;
}

// ---------------------------------------------------------------- form

namespace Ui {

// Plain pointers without ownership: each widget and layout belongs to its Qt parent, so destroying
// this struct frees none of them.
struct CViewSlider {
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_wiMark = nullptr;
  QLabel* m_labelMarkIn = nullptr;
  QLabel* m_labelMarkOut = nullptr;
  QLabel* m_lableHandle = nullptr;
  QLabel* m_lableHandleR = nullptr;
  QWidget* m_wiSlider = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QSliderView* m_sliderView = nullptr;
  QWidget* widget = nullptr;
  QLabel* m_labelFrame = nullptr;
};

}  // namespace Ui

void CViewSlider::setupUi() {
  // Must run before the first pixmap is loaded, since paths starting with a colon are found only
  // in registered resources.
  initTimelineResources();
  Ui::CViewSlider& ui = *m_ui;
  setObjectName(QStringLiteral("CViewSlider"));
  resize(533, 48);
  setMinimumHeight(48);
  setMaximumHeight(48);
  setMaximumWidth(16777215);
  setAutoFillBackground(true);
  setStyleSheet(QString());
  setWindowTitle(QCoreApplication::translate("CViewSlider", "Form"));

  ui.verticalLayout = new QVBoxLayout(this);
  ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  ui.verticalLayout->setSpacing(0);
  ui.verticalLayout->setContentsMargins(0, 0, 0, 0);

  auto label = [](QWidget* parent, const char* name, const QRect& geometry) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setText(QString());
    return l;
  };
  auto fixed = [](QLabel* l, int w, int h) {
    l->setMinimumSize(w, h);
    l->setMaximumSize(w, h);
  };

  ui.m_wiMark = new QWidget(this);
  ui.m_wiMark->setObjectName(QStringLiteral("m_wiMark"));
  ui.m_wiMark->setFixedHeight(20);
  ui.m_labelMarkIn = label(ui.m_wiMark, "m_labelMarkIn", QRect(50, 0, 10, 20));
  fixed(ui.m_labelMarkIn, 10, 20);
  ui.m_labelMarkIn->setPixmap(QPixmap(QStringLiteral(":/icons/K90_image/icon/Icon_Timeline_InPoint.png")));
  ui.m_labelMarkIn->setScaledContents(true);
  ui.m_labelMarkOut = label(ui.m_wiMark, "m_labelMarkOut", QRect(260, 0, 10, 20));
  fixed(ui.m_labelMarkOut, 10, 20);
  ui.m_labelMarkOut->setPixmap(QPixmap(QStringLiteral(":/icons/K90_image/icon/Icon_Timeline_OutPoint.png")));
  ui.m_labelMarkOut->setScaledContents(true);
  ui.m_lableHandle = label(ui.m_wiMark, "m_lableHandle", QRect(310, 18, 1, 2));
  fixed(ui.m_lableHandle, 1, 2);
  ui.m_lableHandle->setLineWidth(1);
  ui.m_lableHandle->setPixmap(QPixmap(QStringLiteral(":/icons/K90_image/icon/EDL_Handle_Left_Up.png")));
  ui.m_lableHandleR = label(ui.m_wiMark, "m_lableHandleR", QRect(400, 18, 1, 2));
  fixed(ui.m_lableHandleR, 1, 2);
  ui.m_lableHandleR->setLineWidth(1);
  ui.m_lableHandleR->setPixmap(QPixmap(QStringLiteral(":/icons/K90_image/icon/EDL_Handle_Right_Up.png")));
  ui.verticalLayout->addWidget(ui.m_wiMark);

  ui.m_wiSlider = new QWidget(this);
  ui.m_wiSlider->setObjectName(QStringLiteral("m_wiSlider"));
  ui.m_wiSlider->setFixedHeight(14);
  ui.horizontalLayout = new QHBoxLayout(ui.m_wiSlider);
  ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  ui.horizontalLayout->setSpacing(0);
  ui.horizontalLayout->setContentsMargins(0, 0, 0, 0);
  ui.m_sliderView = new QSliderView(ui.m_wiSlider);
  ui.m_sliderView->setObjectName(QStringLiteral("m_sliderView"));
  ui.m_sliderView->setFixedHeight(14);
  ui.m_sliderView->setFocusPolicy(Qt::NoFocus);
  ui.m_sliderView->setStyleSheet(QString());
  // valueChanged then comes throughout a handle drag, not just at its end, and onPlayValueChange
  // with it.
  ui.m_sliderView->setTracking(true);
  ui.m_sliderView->setOrientation(Qt::Horizontal);
  ui.horizontalLayout->addWidget(ui.m_sliderView);
  ui.verticalLayout->addWidget(ui.m_wiSlider);

  ui.widget = new QWidget(this);
  ui.widget->setObjectName(QStringLiteral("widget"));
  ui.m_labelFrame = label(ui.widget, "m_labelFrame", QRect(0, 0, 6, 14));
  ui.m_labelFrame->setFixedHeight(14);
  ui.m_labelFrame->setPixmap(QPixmap(QStringLiteral(":/icons/K90_image/icon/Icon_Timeline_FramePoint.png")));
  ui.verticalLayout->addWidget(ui.widget);

  connect(ui.m_sliderView, &QSlider::valueChanged, this, &CViewSlider::onSliderValueChange);
}

// ---------------------------------------------------------------- timeline

CViewSlider::CViewSlider(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CViewSlider>()) {
  // Everything after this reads the widgets that setupUi creates. The marks start at the ends of
  // the slider's initial range; a later setRange does not change them.
  setupUi();
  m_ui->m_sliderView->setPageStep(1);
  m_markIn = m_ui->m_sliderView->minimum();
  m_markOut = m_ui->m_sliderView->maximum();
  m_ui->m_labelMarkIn->installEventFilter(this);
  m_ui->m_labelMarkOut->installEventFilter(this);
  m_ui->m_wiMark->installEventFilter(this);
  m_ui->m_lableHandle->hide();
  m_ui->m_lableHandleR->hide();
}

CViewSlider::~CViewSlider() = default;

QSliderView* CViewSlider::sliderView() const { return m_ui->m_sliderView; }
QLabel* CViewSlider::markInLabel() const { return m_ui->m_labelMarkIn; }
QLabel* CViewSlider::markOutLabel() const { return m_ui->m_labelMarkOut; }
QLabel* CViewSlider::handleTickLeft() const { return m_ui->m_lableHandle; }
QLabel* CViewSlider::handleTickRight() const { return m_ui->m_lableHandleR; }
QLabel* CViewSlider::posterFrameLabel() const { return m_ui->m_labelFrame; }

// Gives the track's start in the coordinates of the mark strip, because the mark labels and handle
// ticks are moved inside that strip.
int CViewSlider::trackOrigin() const {
  return m_ui->m_sliderView->x() + m_ui->m_wiSlider->x() - m_ui->m_wiMark->x() + 9;
}

int CViewSlider::trackWidth() const { return m_ui->m_sliderView->width() - 17; }

// Taken in 64 bits because the difference of two ints can overflow int. It is the distance between
// the ends, not the number of values: 0 to 99 gives 99.
std::int64_t CViewSlider::range() const {
  return static_cast<std::int64_t>(m_ui->m_sliderView->maximum()) - m_ui->m_sliderView->minimum();
}

void CViewSlider::setRange(std::int32_t minimum, std::int32_t maximum) {
  m_ui->m_sliderView->setRange(minimum, maximum);
}

// Takes the same path as the mouse: the slider holds the value within its range and, if it
// changed, emits valueChanged, so onPlayValueChange goes out for values set by code too.
void CViewSlider::setValue(std::int32_t value) { m_ui->m_sliderView->setValue(value); }

std::int32_t CViewSlider::value() const { return m_ui->m_sliderView->value(); }

bool CViewSlider::isSliderPressed() const { return m_ui->m_sliderView->isPressed(); }

void CViewSlider::setMarkIn(std::int32_t value) { placeMarks(value, m_markOut, 1); }

void CViewSlider::setMarkOut(std::int32_t value) { placeMarks(m_markIn, value, 2); }

void CViewSlider::placeMarks(std::int32_t in, std::int32_t out, int which) {
  if (which < 0) return;
  const std::int64_t r = range();
  const int x0 = trackOrigin();
  const std::int64_t tw = trackWidth();
  const std::int64_t minimum = m_ui->m_sliderView->minimum();
  // A label stands at the track origin when its mark is at the minimum or
  // the range is empty.
  auto at = [&](std::int32_t mark) -> std::int64_t {
    const std::int64_t offset = mark - minimum;
    return offset >= 1 && r >= 1 ? x0 + offset * tw / r : x0;
  };
  m_markIn = in;
  QLabel* inLabel = m_ui->m_labelMarkIn;
  // The in label ends at its mark and the out label begins at its own. With a range of 0 to 1000,
  // a 516-pixel track and an origin of 9, a mark at 500 lies at column 267: the 10-pixel in label
  // goes to 257, an out label to 267.
  inLabel->move(clampToInt(at(m_markIn) - inLabel->width()), 0);
  m_markOut = out;
  m_ui->m_labelMarkOut->move(clampToInt(at(m_markOut)), 0);
  setEdlHandles(m_handleLength, m_markIn, m_markOut);
  update();
}

void CViewSlider::setEdlHandles(std::int32_t length, std::int32_t in, std::int32_t out) {
  m_handleLength = length;
  QSliderView* view = m_ui->m_sliderView;
  // The track gets the values before the early return below because its paintEvent reads them: a
  // length of 0 must reach it to stop the handles being drawn.
  view->handleLength = length;
  view->handleIn = in;
  view->handleOut = out;
  const std::int64_t r = range();
  // An empty range has no place for the handles (their positions divide by
  // it).
  if (length == 0 || r <= 0) {
    m_ui->m_lableHandle->hide();
    m_ui->m_lableHandleR->hide();
    return;
  }
  const int x0 = trackOrigin();
  const int tw = trackWidth();
  const double rd = static_cast<double>(r);
  // Kept at 5 pixels or more so that a short handle can still be seen: on a 516-pixel track with a
  // range of 1000, a length of 10 gives 5 and one of 100 gives 51.
  const int lenPx = std::max(5, truncToInt(static_cast<double>(tw) * length / rd));
  const int inPx = truncToInt(static_cast<double>(tw) * in / rd);
  const int outPx = truncToInt(static_cast<double>(tw) * out / rd);
  const std::int64_t rest = static_cast<std::int64_t>(tw) - outPx;
  if (in >= 1) {
    std::int64_t xl = static_cast<std::int64_t>(inPx) - lenPx + x0;
    // On that track, with the origin at 9, in = 300 and length = 100 give 154 - 51 + 9 = 112. A
    // tick that would fall left of column 8 is held there or, when the mark is less than 5 pixels
    // in, set 5 pixels before the mark.
    if (xl < 8) xl = inPx >= 5 ? 8 : static_cast<std::int64_t>(inPx) - 5 + x0;
    m_ui->m_lableHandle->move(clampToInt(xl), 18);
    m_ui->m_lableHandle->show();
  } else {
    m_ui->m_lableHandle->hide();
  }
  if (rest > 0) {
    std::int64_t xr = static_cast<std::int64_t>(lenPx) + outPx - 1 + x0;
    // out = 800 with a length of 100 gives 51 + 412 - 1 + 9 = 471. out = 950 leaves 26 pixels, too
    // few for 51, so the tick stands on the track's last column, 524; with 5 or fewer left it
    // stands 4 columns past the mark.
    if (xr >= static_cast<std::int64_t>(x0) + tw) {
      xr = rest > 5 ? static_cast<std::int64_t>(x0) + tw - 1 : static_cast<std::int64_t>(outPx) + 4 + x0;
    }
    m_ui->m_lableHandleR->move(clampToInt(xr), 18);
    m_ui->m_lableHandleR->show();
  } else {
    m_ui->m_lableHandleR->hide();
  }
}

void CViewSlider::setPosterFrame(std::int32_t value, bool visible) {
  QLabel* label = m_ui->m_labelFrame;
  if (visible) {
    m_posterFramePos = value;
    const std::int64_t r = range();
    const int x0 = trackOrigin();
    const int half = label->width() / 2;
    // Centred on its frame: value 500 of 1000 on a 516-pixel track from column 9, with a label 6
    // wide, gives 258 - 3 + 9 = 264.
    const std::int64_t x = value > 0 && r > 0 ? value * static_cast<std::int64_t>(trackWidth()) / r - half + x0
                                              : static_cast<std::int64_t>(x0) - half;
    label->move(clampToInt(x), 0);
  }
  label->setVisible(visible);
}

void CViewSlider::setPlaylistMode(bool playlist) {
  m_ui->m_sliderView->playlistMode = playlist;
  for (QLabel* label : {m_ui->m_labelMarkIn, m_ui->m_labelMarkOut}) {
    label->setVisible(!playlist);
    label->setEnabled(!playlist);
  }
}

void CViewSlider::clearChunks() {
  m_ui->m_sliderView->chunkStarts.clear();
  m_ui->m_sliderView->gapStarts.clear();
}

void CViewSlider::appendChunkStart(std::int32_t start) { m_ui->m_sliderView->chunkStarts.append(start); }

// What paintChunks expects depends on the mode. In playlist mode a gap start must equal a chunk
// start. In clip mode there is one entry, in order, for each run of -1 chunks, except a run at the
// very beginning, which uses none.
void CViewSlider::appendGapStart(std::int32_t start) { m_ui->m_sliderView->gapStarts.append(start); }

void CViewSlider::setMoireRanges(const QList<MoireRange>& ranges) {
  m_ui->m_sliderView->moireRanges = ranges;
  m_ui->m_sliderView->update();
}

void CViewSlider::onSliderValueChange(int nValue) { emit onPlayValueChange(nValue); }

void CViewSlider::relayout() {
  placeMarks(m_markIn, m_markOut, 3);
  setEdlHandles(m_handleLength, m_markIn, m_markOut);
  setPosterFrame(m_posterFramePos, !m_ui->m_labelFrame->isHidden());
}

void CViewSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void CViewSlider::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  relayout();
}

// Drag kind 0 is no drag, 1 the in mark and 2 the out mark. A press on the bare strip is taken but
// leaves kind 0, so the moves after it do nothing.
bool CViewSlider::eventFilter(QObject* watched, QEvent* event) {
  QLabel* inLabel = m_ui->m_labelMarkIn;
  QLabel* outLabel = m_ui->m_labelMarkOut;
  if (watched != inLabel && watched != outLabel && watched != m_ui->m_wiMark) {
    return QWidget::eventFilter(watched, event);
  }
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      if (!isEnabled()) return false;
      m_dragKind = 0;
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      if (watched == inLabel || watched == outLabel) {
        m_dragKind = watched == inLabel ? 1 : 2;
        m_grabX = at.x();
        // Kept in this widget's coordinates because the label moves during the drag, and its own
        // coordinates move with it.
        m_dragRef = widget->mapTo(this, at);
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
      m_dragKind = 0;
      return true;
    case QEvent::MouseMove: {
      if (m_dragKind == 0) return true;
      const QPoint p = widget->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
      const std::int64_t r = range();
      // Track width of the drags: a track narrower than 18 px has none.
      const std::int64_t twd = static_cast<std::int64_t>(m_ui->m_sliderView->width()) - 18;
      if (std::abs(p.x() - m_dragRef.x()) < 3 || r == 0 || twd <= 0) return true;
      const std::int64_t x0 = trackOrigin();
      const std::int64_t minimum = m_ui->m_sliderView->minimum();
      const std::int64_t maximum = m_ui->m_sliderView->maximum();
      if (m_dragKind == 1) {
        const std::int64_t lw = inLabel->width();
        // Maps the label's right edge, with the grab point taken out so that the mark does not
        // jump on the first move. With 515 drag pixels, a range of 1030, an origin of 9, a label
        // 10 wide grabbed at 4 and the pointer at 260, 257 pixels give d = 514.
        const std::int64_t d = (p.x() + lw - x0 - m_grabX) * r / twd;
        const auto v = static_cast<std::int32_t>(std::clamp(minimum + d, minimum, maximum));
        if (v != m_markIn) {
          // The reference becomes the pointer column that d stands for: 514 gives 257 + 9 + 4 - 10
          // = 260. m_markIn is not changed here, only through setMarkIn.
          m_dragRef.setX(clampToInt(d * twd / r + x0 + m_grabX - lw));
          emit onMarkInDraged(v);
        }
      } else {
        const std::int64_t d = (p.x() - x0 - m_grabX) * r / twd;
        const auto v = static_cast<std::int32_t>(std::clamp(minimum + d, minimum, maximum));
        if (v != m_markOut) {
          m_dragRef.setX(clampToInt(d * twd / r + x0 + m_grabX));
          emit onMarkOutDraged(v);
        }
      }
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

// ---------------------------------------------------------------- track

QSliderView::QSliderView(QWidget* parent) : QSlider(parent) {}

QSliderView::~QSliderView() = default;

void QSliderView::mousePressEvent(QMouseEvent* event) {
  if (minimum() == maximum()) {
    event->ignore();
    return;
  }
  const std::int64_t width = static_cast<std::int64_t>(this->width()) - 18;
  // A track narrower than 18 px maps no value: the press is only the
  // slider's own.
  if (width > 0) {
    const std::int64_t range = static_cast<std::int64_t>(maximum()) - minimum();
    const std::int64_t x = std::max(0, event->position().toPoint().x() - 9);
    // Spreads range + 1 values evenly over the track: a slider 533 wide has 515 pixels, so with 0
    // to 514 each value gets one, and a press at 109 gives 100. Past the right end setValue holds
    // the result at the maximum.
    const int v = clampToInt(x * (range + 1) / width);
    if (v != value()) setValue(v);
  }
  // Set after the jump above, so the field is still false while that setValue emits valueChanged,
  // but before the base handler emits its own signals.
  pressed = true;
  QSlider::mousePressEvent(event);
}

void QSliderView::mouseReleaseEvent(QMouseEvent* event) {
  pressed = false;
  QSlider::mouseReleaseEvent(event);
}

// Draws the image stretched over columns a to b, both included, leaving out the slider handle's
// columns c to d. With 50 to 90 and a handle from 60 to 70 it fills 50 to 59 and 71 to 90; a span
// wholly under the handle draws nothing.
void QSliderView::drawAroundHandle(QPainter& painter, int a, int b, int c, int d, int y, const QPixmap& image) {
  if (b < a || image.isNull()) return;
  auto span = [&](int from, int to) {
    if (to >= from) painter.drawPixmap(QRect(from, y, to - from + 1, image.height()), image);
  };
  if (b < c || a > d) {
    span(a, b);
  } else if (a < c && b > d) {
    span(a, c - 1);
    span(d + 1, b);
  } else if (a < c) {
    span(a, c - 1);
  } else if (b > d) {
    span(d + 1, b);
  }
}

void QSliderView::paintEvent(QPaintEvent* event) {
  // The base draws the groove and the handle first, so whatever is added later would cover the
  // handle; that is why the painting below leaves its columns out.
  QSlider::paintEvent(event);
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  const int c = handle.left();
  const int d = handle.right();
  const int s = width();
  const int h = s - 16;
  const std::int64_t range = static_cast<std::int64_t>(maximum()) - minimum();
  QPainter painter(this);
  // With an empty range the chunks and handles have no place (their
  // positions divide by it).
  if (range > 0) {
    paintChunks(painter, c, d, static_cast<double>(range), h, s);
  }
  // Moire bars along the bottom; over the whole track when the range is
  // empty.
  const int row = height() - 3;
  for (const MoireRange& bar : moireRanges) {
    int x = 8;
    int w = h;
    if (range > 0) {
      // In a widget 516 wide h is 500, so with a range of 1000 a bar starting at 200 and 100 long
      // begins at column 108 and is 50 wide. One that truncates to no width is skipped below.
      x = std::max(8, truncToInt(static_cast<double>(bar.start) * h / static_cast<double>(range) + 8));
      w = truncToInt(static_cast<double>(bar.length) * h / static_cast<double>(range));
      if (w > h) w = h;
    }
    if (w <= 0) continue;
    const QRect rect(x, row, w, 2);
    if (!rect.intersects(handle)) {
      painter.fillRect(rect, bar.colour);
      continue;
    }
    const int left = c - x;
    if (left > 0) painter.fillRect(QRect(x, row, left, 2), bar.colour);
    const int right = x + w - 1 - d;
    if (right > 0) painter.fillRect(QRect(d + 1, row, right, 2), bar.colour);
  }
  if (handleLength != 0 && range > 0) paintHandles(painter, c, d, static_cast<double>(range), s);
}

void QSliderView::paintChunks(QPainter& painter, int c, int d, double range, int h, int s) const {
  if (chunkStarts.isEmpty()) return;
  const QPixmap gap(kTrackImages + QStringLiteral("Chunk_SeekBar_gap.png"));
  const QPixmap separator(kTrackImages + QStringLiteral("Chunk_SeekBar_Separator.png"));
  auto xs = [&](std::int32_t v) { return truncToInt(static_cast<double>(h) * v / range + 7.5); };
  // Three columns further than xs, so a gap begins right after its separator. With h = 500 and a
  // range of 1000, value 200 puts the separator on columns 107 to 109 and the gap from 110.
  auto xg = [&](std::int32_t v) { return truncToInt(static_cast<double>(h) * v / range + 10.5); };
  const int end = s - 9;
  constexpr int kRow = 4;
  auto separatorAt = [&](std::int32_t v) { drawAroundHandle(painter, xs(v), xs(v) + 2, c, d, kRow, separator); };
  auto gapOver = [&](int from, int to) { drawAroundHandle(painter, from, to, c, d, kRow, gap); };
  const qsizetype n = chunkStarts.size();
  if (playlistMode) {
    for (std::int32_t start : chunkStarts) separatorAt(start);
    for (std::int32_t g : gapStarts) {
      // The gap runs from its own separator to the one of the following chunk, or to the track's
      // end after the last. A gap start that is no chunk start has no such neighbour and is
      // skipped.
      const qsizetype i = chunkStarts.indexOf(g);
      if (i < 0) continue;
      gapOver(xg(g), i + 1 < n ? xs(chunkStarts[i + 1]) - 1 : end);
    }
    return;
  }
  // Clip mode: -1 marks a missing chunk.
  auto nextPresent = [&](qsizetype from) {
    while (from < n && chunkStarts[from] == -1) ++from;
    return from;
  };
  qsizetype i = 1;  // the first chunk has no separator
  if (chunkStarts[0] == -1) {
    const qsizetype first = nextPresent(0);
    if (first == n) return;
    gapOver(8, xs(chunkStarts[first]) - 1);
    i = first;  // its separator comes next
  }
  qsizetype gapIndex = 0;
  // With chunk starts 0, 200, -1, -1, 600, one gap start of 400, h = 500 and a range of 1000, this
  // draws a separator at 200, one at 400 with the gap over columns 210 to 306, and then the
  // separator at 600.
  while (i < n) {
    if (chunkStarts[i] != -1) {
      separatorAt(chunkStarts[i]);
      ++i;
      continue;
    }
    const qsizetype next = nextPresent(i);
    // A run without its gap entry has nothing to place.
    if (gapIndex < gapStarts.size()) {
      const std::int32_t g = gapStarts[gapIndex];
      separatorAt(g);
      gapOver(xg(g), next < n ? xs(chunkStarts[next]) - 1 : end);
    }
    ++gapIndex;
    i = next;
  }
}

// Each handle is a horizontal line beside its mark with a vertical piece at the far end. The width
// s - 17 equals trackWidth(), so the ends line up with the ticks that setEdlHandles places above;
// change both together.
void QSliderView::paintHandles(QPainter& painter, int c, int d, double range, int s) const {
  const QPixmap leftH(kTrackImages + QStringLiteral("EDL_Handle_Left_Horizontal.png"));
  const QPixmap leftV(kTrackImages + QStringLiteral("EDL_Handle_Left_Vertical.png"));
  const QPixmap rightH(kTrackImages + QStringLiteral("EDL_Handle_Right_Horizontal.png"));
  const QPixmap rightV(kTrackImages + QStringLiteral("EDL_Handle_Right_Vertical.png"));
  const double o = s - 17;
  const int u = std::max(5, truncToInt(o * handleLength / range));
  const int t = truncToInt(o * handleIn / range);
  const int v = truncToInt(o * handleOut / range);
  const std::int64_t w = static_cast<std::int64_t>(v) + 9;
  const std::int64_t rest = static_cast<std::int64_t>(o) - v;
  // Left handle.
  std::int64_t from = -1;
  // With o = 500, a range of 1000 and a length of 40, u is 20; in = 200 gives t = 100 and the line
  // covers columns 89 to 108. With less room it starts at column 8, and below 4 pixels it is still
  // five columns long. Nothing is drawn when handleIn is 0.
  if (t >= u) {
    from = static_cast<std::int64_t>(t) - u + 9;
  } else if (t >= 0) {
    if (t >= 4) {
      from = 8;
    } else if (handleIn != 0) {
      from = static_cast<std::int64_t>(t) + 4;
    }
  }
  if (from >= 0) {
    const int dl = clampToInt(from);
    drawAroundHandle(painter, dl, clampToInt(static_cast<std::int64_t>(t) + 8), c, d, 1, leftH);
    drawAroundHandle(painter, dl, dl, c, d, 0, leftV);
  }
  // Right handle.
  std::int64_t to = -1;
  // The same on the right: out = 900 gives w = 459 and a line to 478. With out = 980 only 10
  // pixels are left, so it stops at s - 9 = 508; with fewer than 5 left it runs 4 columns past w,
  // and with none it is not drawn.
  if (u < rest) {
    to = w + u - 1;
  } else if (w <= s - 9) {
    if (rest >= 5) {
      to = s - 9;
    } else if (rest >= 1) {
      to = w + 4;
    }
  }
  if (to >= 0) {
    const int fr = clampToInt(to);
    drawAroundHandle(painter, clampToInt(w), fr, c, d, 1, rightH);
    drawAroundHandle(painter, fr, fr, c, d, 0, rightV);
  }
}
