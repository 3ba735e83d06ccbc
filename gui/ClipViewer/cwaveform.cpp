/*
 * Draws the waveform scope and runs the panel around it. Frame counters arrive through setData,
 * possibly from another thread, and are stored under m_mutex; paintEvent later builds the trace
 * image from them under the same lock and lays the graticule over it. Mode, scale and intensity
 * are set without the lock and belong to the GUI thread. The panel's slots pass them on to both
 * views, shown or hidden, so that Before and After stay comparable.
 */
#include "ClipViewer/cwaveform.h"

#include "ClipViewer/scopeui.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/valuecontrols.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Keys 0 and 1 serve output without and with the log flag, keys 2 to 6 the HDR curves 0 to 4. The
// inner key is a line's height as a fraction of the plot, 0 at the bottom, and the value is its
// label.
std::map<int, std::map<float, QString>> buildWaveformScales() {
  std::map<int, std::map<float, QString>> s;
  s[0] = {{0.0F, "0%"}, {0.2F, "20%"}, {0.4F, "40%"}, {0.6F, "60%"}, {0.8F, "80%"}, {1.0F, "100%"}};
  s[1] = {{0.0F, ""},           {0.0625F, "0%"},      {0.23359375F, "20%"}, {0.4046875F, "40%"},
          {0.57578125F, "60%"}, {0.746875F, "80%"},   {0.91796875F, "100%"}, {1.0F, ""}};
  s[2] = {{0.0F, ""},       {0.0929F, "0"},    {0.3393F, "10"},   {0.4106F, "20"},   {0.4845F, "40"},   {0.5845F, "100"},
          {0.6608F, "200"}, {0.7374F, "400"}, {0.839F, "1000"}, {0.9159F, "2000"}, {0.9928F, "4000"}};
  s[3] = {{0.0F, "0"},      {0.2997F, "10"},    {0.357F, "20"},     {0.4193F, "40"},    {0.5081F, "100"}, {0.5791F, "200"},
          {0.6526F, "400"}, {0.7518F, "1000"}, {0.8274F, "2000"}, {0.9026F, "4000"}, {1.0F, "10k"}};
  s[4] = {{0.0F, "0"},      {0.2542F, "10"},  {0.3394F, "20"},  {0.453F, "40"},
          {0.6296F, "100"}, {0.7474F, "200"}, {0.8584F, "400"}, {1.0F, "1000"}};
  s[5] = {{0.0F, "0"},      {0.1916F, "10"},  {0.2557F, "20"},  {0.3413F, "40"},   {0.5F, "100"},
          {0.6321F, "200"}, {0.7497F, "400"}, {0.8954F, "1000"}, {1.0021F, "2000"}};
  s[6] = {{0.0F, ""},       {0.0929F, "0"},    {0.3783F, "10"},   {0.439F, "20"},    {0.5011F, "40"},
          {0.5845F, "100"}, {0.648F, "200"},   {0.7119F, "400"},  {0.8024F, "1000"}, {0.8753F, "2000"},
          {0.9502F, "4000"}, {0.9945F, "6000"}};
  // Levels without a label draw their line only.
  for (auto& [key, levels] : s) {
    for (auto& [level, text] : levels) {
      if (text == QLatin1String("")) text = QString();
    }
  }
  return s;
}

}  // namespace

CWaveform::CWaveform(QWidget* parent) : CScopeView(parent), m_scales(buildWaveformScales()) {
  // Qt then leaves the background unerased, so paintEvent has to fill the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CWaveform::~CWaveform() = default;

void CWaveform::setData(const ScopeColumns& columns, int frameWidth, int frameHeight) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_columns = columns;
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    // Measures the frame height for the trace gain: 1080 rows give 33. Below 32 rows it is 0 and
    // paintEvent draws no trace, which keeps drawTrace from dividing by zero.
    m_rowsBy32 = frameHeight / 32;
    m_trace = QImage();
    m_hasData = true;
  }
  requestRepaint();
}

void CWaveform::clear() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasData = false;
    m_rowsBy32 = 0;
  }
  requestRepaint();
}

bool CWaveform::hasData() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasData;
}

int CWaveform::rowsBy32() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rowsBy32;
}

// hasData() takes m_mutex, which is not recursive, so the lock must not be held here. Without data
// a changed setting is only stored and shows at the next paint.
void CWaveform::repaintWithData() {
  if (hasData()) update();
}

void CWaveform::setMode(int mode) {
  m_mode = mode;
  repaintWithData();
}

void CWaveform::setLogScale(bool logScale) {
  if (m_logScale == logScale) return;
  m_logScale = logScale;
  repaintWithData();
}

void CWaveform::setHdrScaleEnabled(bool enabled) {
  m_hdrChecked = enabled;
  repaintWithData();
}

void CWaveform::setHdrInfo(bool notHdr, int curve) {
  m_notHdr = notHdr;
  if (curve >= 0 && curve <= 4) m_hdrCurve = curve;
  repaintWithData();
}

void CWaveform::setIntensity(int intensity) {
  m_intensity = intensity;
  update();
}

// The HDR scale needs both HDR output and the checked button; curve 3 then gives key 5. Otherwise
// the log flag alone decides.
int CWaveform::scaleKey() const {
  if (m_notHdr || !m_hdrChecked) return m_logScale ? 1 : 0;
  return m_hdrCurve + 2;
}

// Rebuilds m_trace on each paint, so a new mode, intensity or size needs no invalidation. The
// caller holds m_mutex and has checked that m_rowsBy32 is above 0.
void CWaveform::drawTrace() {
  // The margins are 42 pixels left, 6 right and 12 above and below; paintEvent places the image at
  // (42, 12) to match.
  const int pw = width() - 48;
  const int ph = height() - 24;
  if (pw <= 0 || ph <= 0) return;
  if (m_trace.size() != QSize(pw, ph) || m_trace.format() != QImage::Format_ARGB32) {
    m_trace = QImage(pw, ph, QImage::Format_ARGB32);
  }
  m_trace.fill(QColor(0, 0, 0));
  const auto n = static_cast<std::int64_t>(m_columns.size());
  if (n <= 0) return;
  // With 1000 pixels and 256 data columns cs is 3: pixel columns 0, 3, 6 and so on are written and
  // those between stay black. A plot narrower than the data gives 1 and skips data columns.
  const int cs = std::max<int>(1, static_cast<int>(pw / n));
  const int rs = std::max(1, ph / 256);
  // Taller frames count more pixels per column, which the division evens out. At intensity 50 and
  // 1080 rows the gain is 50 * 256 / 33 / 40, about 9.7: a count of 10 gives 96, one of 27 is
  // capped at 255.
  const float gain = static_cast<float>(m_intensity * 256) / static_cast<float>(m_rowsBy32) / 40.0F;
  auto level = [gain](std::int32_t c) {
    const float v = static_cast<float>(c) * gain;
    if (!(v > 0.0F)) return 0;
    return v >= 255.0F ? 255 : static_cast<int>(v);
  };
  // Each drawn row stands for the levels from its own up to the next drawn
  // row's, and shows the strongest of them: a plot lower than 256 rows then
  // leaves out no level, and the top row always covers 255, so clipped
  // values show there. Every counter is read once per column.
  auto binOf = [ph](int y) { return static_cast<int>((static_cast<std::int64_t>(y) * 256) / ph); };
  // The end is exclusive. In a plot 100 rows high, row 0 takes levels 0 and 1 and row 99 takes 253
  // to 255. At 300 rows, rows 0 and 1 both start at level 0; first + 1 then keeps the range from
  // being empty, which strongest() relies on when it dereferences the maximum.
  auto binsOf = [&](int y) {
    const int first = binOf(y);
    const int next = y + rs >= ph ? 256 : binOf(y + rs);
    return std::pair{first, std::max(first + 1, next)};
  };
  auto strongest = [](const std::int32_t* counts, int first, int end) {
    return *std::max_element(counts + first, counts + end);
  };
  // y counts up from the bottom but scan lines from the top, hence ph - 1 - y. The direct QRgb
  // writes rely on the ARGB32 format ensured above.
  auto put = [this, ph](int x, int y, int r, int g, int b) {
    reinterpret_cast<QRgb*>(m_trace.scanLine(ph - 1 - y))[x] = qRgba(r, g, b, 230);
  };
  const int mode = m_mode;
  if ((mode & Parade) == 0) {
    for (int x = 0; x < pw; x += cs) {
      const std::int64_t k = x / cs;
      // k * cs is x itself, so pixel 999 of 1000 with 256 columns reads column 255. As x stays
      // below pw, the index stays below n.
      const auto column = static_cast<int>((k * cs * n) / pw);
      // A column holds four runs of 256 counters: red from 0, green from 256, blue from 512 and
      // luma from 768.
      const std::int32_t* counts = m_columns.at(column).counts;
      for (int y = 0; y < ph; y += rs) {
        const auto [first, end] = binsOf(y);
        if ((mode & Luma) != 0) {
          const int luma = level(strongest(counts + 768, first, end));
          put(x, y, luma, luma, luma);
          continue;
        }
        const int r = (mode & Red) != 0 ? level(strongest(counts, first, end)) : 0;
        const int g = (mode & Green) != 0 ? level(strongest(counts + 256, first, end)) : 0;
        const int b = (mode & Blue) != 0 ? level(strongest(counts + 512, first, end)) : 0;
        put(x, y, r, g, b);
      }
    }
    return;
  }
  // Up to two pixel columns left over at the right stay black; paintEvent shortens its lines by
  // the same remainder.
  const int third = pw / 3;
  if (third == 0) return;
  for (int x = 0; x < third; x += cs) {
    const std::int64_t k = x / cs;
    const auto column = static_cast<int>(std::min<std::int64_t>((k * cs * n) / third, n - 1));
    const std::int32_t* counts = m_columns.at(column).counts;
    for (int y = 0; y < ph; y += rs) {
      const auto [first, end] = binsOf(y);
      put(x, y, level(strongest(counts, first, end)), 0, 0);
      put(third + x, y, 0, level(strongest(counts + 256, first, end)), 0);
      put(2 * third + x, y, 0, 0, level(strongest(counts + 512, first, end)));
    }
  }
}

void CWaveform::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.fillRect(rect(), QColor(0, 0, 0));
  {
    // Held while drawing too, since setData may replace the columns and the image from another
    // thread. drawTrace therefore must not call hasData() or rowsBy32(), which would lock again.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hasData && m_rowsBy32 > 0) {
      drawTrace();
      if (!m_trace.isNull()) painter.drawImage(42, 12, m_trace);
    }
  }
  const auto found = m_scales.find(scaleKey());
  const int pw = w - 48;
  // This is the last plotted pixel, 42 + pw - 1. In Parade mode w = 151 gives pw = 103, a
  // remainder of 1 and an end at 143.
  const int xEnd = m_mode == Parade ? w - (pw % 3) - 7 : w - 7;
  painter.setPen(QColor(255, 255, 255, 51));
  std::vector<std::pair<int, QString>> labels;
  if (found != m_scales.end()) {
    for (const auto& [lv, text] : found->second) {
      const float bottom = static_cast<float>(h - 13);
      // Level 0 falls on the plot's lowest row, level 1 on row 13. At h = 213 the level 0.2 gives
      // -187 * 0.2 + 200 = 162.6, so row 162.
      const auto y = static_cast<int>((13.0F - bottom) * lv + bottom);
      painter.drawLine(42, y, xEnd, y);
      if (!text.isEmpty()) labels.emplace_back(y, text);
    }
  }
  painter.setPen(QColor(153, 153, 153));
  for (const auto& [y, text] : labels) painter.drawText(QRect(8, y - 6, 32, 12), Qt::AlignRight | Qt::AlignBottom, text);
  painter.end();
  completeHandOff();
}

DisplayWaveForm::DisplayWaveForm(QWidget* parent) : CScopePanel(parent) {
  setupUi();
  if (m_wiWaveformView->mode() != CWaveform::Overlay) setModeOnBoth(CWaveform::Overlay);
  m_wiWaveformIntensity->setRange(0, 100, 50, 1);
  m_wiWaveformIntensity->setSpinBoxWidth(50);
  m_wiWaveformIntensity->setValue(50, false);
  m_wiWaveformView->setIntensity(50);
  connect(m_btnWaveformOverlay, &QPushButton::clicked, this, &DisplayWaveForm::onBtnWaveformOverlayClicked);
  connect(m_btnWaveformRGB, &QPushButton::clicked, this, &DisplayWaveForm::onBtnWaveformRGBClicked);
  connect(m_btnWaveformRed, &QPushButton::clicked, this, &DisplayWaveForm::onBtnWaveformRedClicked);
  connect(m_btnWaveformGreen, &QPushButton::clicked, this, &DisplayWaveForm::onBtnWaveformGreenClicked);
  connect(m_btnWaveformBlue, &QPushButton::clicked, this, &DisplayWaveForm::onBtnWaveformBlueClicked);
  connect(m_btnWaveformGray, &QPushButton::clicked, this, &DisplayWaveForm::onBtnWaveformGrayClicked);
  connect(m_btnWaveformHDR, &QPushButton::clicked, this, &DisplayWaveForm::onBtnWaveformHDRChecked);
  connect(m_wiWaveformIntensity, &SmallWidget::onlValueChanged, this, &DisplayWaveForm::onWaveformIndentityChanged);
  // Starts with the After view alone, the state slotModeChanged(1) also gives.
  m_labelWaveformBefore->hide();
  m_wiWaveformView->hide();
}

// Virtual calls such as view() still reach this class here, which they no longer do in a base
// destructor.
DisplayWaveForm::~DisplayWaveForm() { detachFromScopeThread(); }

// The Qt parent given to each widget owns it, so the member pointers are never deleted here.
void DisplayWaveForm::setupUi() {
  setObjectName(QStringLiteral("Cwaveform"));
  resize(517, 325);
  setMinimumHeight(150);
  auto* verticalLayout = scopeui::vbox(this);
  m_wiWaveformFrame = new QWidget(this);
  m_wiWaveformFrame->setObjectName(QStringLiteral("m_wiWaveformFrame"));
  verticalLayout->addWidget(m_wiWaveformFrame);
  auto* verticalLayout_2 = scopeui::vbox(m_wiWaveformFrame);

  m_wiWaveformControl = new QWidget(m_wiWaveformFrame);
  m_wiWaveformControl->setObjectName(QStringLiteral("m_wiWaveformControl"));
  m_wiWaveformControl->setFixedHeight(34);
  auto* horizontalLayout = new QHBoxLayout(m_wiWaveformControl);
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 4, 0, 4);
  auto mode = [&](const char* name, bool checked) {
    CustomButton* b = scopeui::button(m_wiWaveformControl, name, QSize(50, 26), true, checked, true);
    horizontalLayout->addWidget(b);
    return b;
  };
  m_btnWaveformOverlay = mode("m_btnWaveformOverlay", true);
  m_btnWaveformRGB = mode("m_btnWaveformRGB", false);
  m_btnWaveformRed = mode("m_btnWaveformRed", false);
  m_btnWaveformGreen = mode("m_btnWaveformGreen", false);
  m_btnWaveformBlue = mode("m_btnWaveformBlue", false);
  m_btnWaveformGray = mode("m_btnWaveformGray", false);
  horizontalLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  m_btnWaveformHDR = scopeui::button(m_wiWaveformControl, "m_btnWaveformHDR", QSize(50, 26), true, false, false);
  horizontalLayout->addWidget(m_btnWaveformHDR);
  horizontalLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_labelWaveformIntensity = new QLabel(m_wiWaveformControl);
  m_labelWaveformIntensity->setObjectName(QStringLiteral("m_labelWaveformIntensity"));
  horizontalLayout->addWidget(m_labelWaveformIntensity);
  m_wiWaveformIntensity = scopeui::intensity(m_wiWaveformControl, "m_wiWaveformIntensity");
  horizontalLayout->addWidget(m_wiWaveformIntensity);
  verticalLayout_2->addWidget(m_wiWaveformControl);

  m_wiWaveformTitle = new CListTitle(m_wiWaveformFrame);
  m_wiWaveformTitle->setObjectName(QStringLiteral("m_wiWaveformTitle"));
  m_wiWaveformTitle->setFixedHeight(23);
  auto* horizontalLayout_2 = scopeui::hbox(m_wiWaveformTitle, 2);
  m_labelWaveformBefore = scopeui::caption(m_wiWaveformTitle, "m_labelWaveformBefore");
  m_labelWaveformAfter = scopeui::caption(m_wiWaveformTitle, "m_labelWaveformAfter");
  horizontalLayout_2->addWidget(m_labelWaveformBefore);
  horizontalLayout_2->addWidget(m_labelWaveformAfter);
  verticalLayout_2->addWidget(m_wiWaveformTitle);

  m_wiWaveformViewControl = new QWidget(m_wiWaveformFrame);
  m_wiWaveformViewControl->setObjectName(QStringLiteral("m_wiWaveformViewControl"));
  auto* horizontalLayout_6 = scopeui::hbox(m_wiWaveformViewControl, 2);
  m_wiWaveformView = new CWaveform(m_wiWaveformViewControl);
  m_wiWaveformView->setObjectName(QStringLiteral("m_wiWaveformView"));
  m_wiWaveformViewAfter = new CWaveform(m_wiWaveformViewControl);
  m_wiWaveformViewAfter->setObjectName(QStringLiteral("m_wiWaveformViewAfter"));
  horizontalLayout_6->addWidget(m_wiWaveformView);
  horizontalLayout_6->addWidget(m_wiWaveformViewAfter);
  verticalLayout_2->addWidget(m_wiWaveformViewControl, 1);
  retranslateUi();
}

void DisplayWaveForm::retranslateUi() {
  // Hides QObject::tr so that texts are looked up in the context Cwaveform and not under the class
  // name.
  auto tr = [](const char* text) { return QCoreApplication::translate("Cwaveform", text); };
  setWindowTitle(tr("Cwaveform"));
  m_btnWaveformOverlay->setText(tr("Overlay"));
  m_btnWaveformRGB->setText(tr("RGB"));
  m_btnWaveformRed->setText(tr("Red"));
  m_btnWaveformGreen->setText(tr("Green"));
  m_btnWaveformBlue->setText(tr("Blue"));
  m_btnWaveformGray->setText(tr("Luma"));
  m_btnWaveformHDR->setText(tr("HDR"));
  m_labelWaveformIntensity->setText(tr("Intensity"));
  m_labelWaveformBefore->setText(tr("Before"));
  m_labelWaveformAfter->setText(tr("After"));
}

CScopeView* DisplayWaveForm::view(int index) const {
  return index == 0 ? m_wiWaveformView : m_wiWaveformViewAfter;
}

void DisplayWaveForm::onPanelVisibilityChanged(bool visible) { emit sigWavefromShow(visible); }

void DisplayWaveForm::setData(const ScopeColumns& columns, int frameWidth, int frameHeight, int view) {
  (view == 0 ? m_wiWaveformView : m_wiWaveformViewAfter)->setData(columns, frameWidth, frameHeight);
}

void DisplayWaveForm::clearViews() {
  m_wiWaveformView->clear();
  m_wiWaveformViewAfter->clear();
}

void DisplayWaveForm::setOutputGammaInfo(bool logOutput, bool hdrOutput, int hdrCurve) {
  for (CWaveform* v : {m_wiWaveformView, m_wiWaveformViewAfter}) {
    v->setLogScale(logOutput);
    v->setHdrInfo(!hdrOutput, hdrCurve);
  }
  // Hiding the button leaves its checked state and the views' flag alone, so a chosen HDR scale
  // returns with the next HDR output.
  m_btnWaveformHDR->setVisible(hdrOutput);
}

void DisplayWaveForm::setModeOnBoth(int mode) {
  // Asking the Before view alone is enough only as long as both views change mode together.
  if (m_wiWaveformView->mode() == mode) return;
  m_wiWaveformView->setMode(mode);
  m_wiWaveformViewAfter->setMode(mode);
}

void DisplayWaveForm::onBtnWaveformOverlayClicked() { setModeOnBoth(CWaveform::Overlay); }
void DisplayWaveForm::onBtnWaveformRGBClicked() { setModeOnBoth(CWaveform::Parade); }
void DisplayWaveForm::onBtnWaveformRedClicked() { setModeOnBoth(CWaveform::Red); }
void DisplayWaveForm::onBtnWaveformGreenClicked() { setModeOnBoth(CWaveform::Green); }
void DisplayWaveForm::onBtnWaveformBlueClicked() { setModeOnBoth(CWaveform::Blue); }
void DisplayWaveForm::onBtnWaveformGrayClicked() { setModeOnBoth(CWaveform::Luma); }

void DisplayWaveForm::onWaveformIndentityChanged(double value) {
  m_wiWaveformView->setIntensity(static_cast<int>(value));
  m_wiWaveformViewAfter->setIntensity(static_cast<int>(value));
}

// 0 shows Before alone, 1 After alone and any other value both side by side.
void DisplayWaveForm::slotModeChanged(int mode) {
  m_labelWaveformBefore->setVisible(mode != 1);
  m_wiWaveformView->setVisible(mode != 1);
  m_labelWaveformAfter->setVisible(mode != 0);
  m_wiWaveformViewAfter->setVisible(mode != 0);
}

// Connected to clicked, which Qt does not emit for setChecked(), so checking the button from code
// leaves the scale unchanged.
void DisplayWaveForm::onBtnWaveformHDRChecked(bool checked) {
  m_wiWaveformView->setHdrScaleEnabled(checked);
  m_wiWaveformViewAfter->setHdrScaleEnabled(checked);
}
