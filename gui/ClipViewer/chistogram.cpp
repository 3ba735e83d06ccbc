/*
 * Paints the red, green and blue histograms of a frame, and builds a panel that holds two such
 * views, before and after, under one row of mode buttons. Counts are copied into a view under its
 * mutex and a repaint is requested; the next painting works out the vertical scale, caches it and
 * draws while holding the same mutex, so it never sees half of a new histogram. The panel passes
 * data on by view index, keeps both views in one mode and shows either or both.
 */
#include "ClipViewer/chistogram.h"

#include "ClipViewer/scopeui.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/valuecontrols.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdint>
#include <cstring>

// With this attribute Qt does not clear the widget first, so paintEvent() has to fill the whole
// rectangle itself.
CHistogram::CHistogram(QWidget* parent) : CScopeView(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

CHistogram::~CHistogram() = default;

void CHistogram::setData(const ScopeHistogram* histogram, int frameWidth, int frameHeight) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero means the scale is not known yet; the next painting with data computes it.
    m_scaleMax = 0;
    if (histogram != nullptr) {
      m_histogram = *histogram;
    } else {
      // A null histogram still counts as data and draws flat curves on the base line, whereas
      // clear() leaves only the grid.
      std::memset(m_histogram.counts, 0, sizeof(m_histogram.counts));
    }
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    m_hasData = true;
  }
  // Requested after the lock is released, because painting takes the same non-recursive mutex.
  requestRepaint();
}

void CHistogram::clear() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scaleMax = 0;
    m_hasData = false;
  }
  requestRepaint();
}

void CHistogram::setMode(int mode) {
  m_mode = mode;
  // m_mode is not covered by the mutex and update() belongs to the GUI thread, so modes are
  // changed there only.
  update();
}

bool CHistogram::hasData() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasData;
}

int CHistogram::scaleMax() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Stays 0 after new data until a painting has computed the scale.
  return m_scaleMax;
}

void CHistogram::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  const int pw = w - 12;
  const int mode = m_mode;
  painter.fillRect(rect(), QColor(0, 0, 0));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hasData && pw > 0 && h > 25) {
      if (m_scaleMax == 0) {
        // One maximum over the whole array serves all three channels, so their heights can be
        // compared.
        m_scaleMax = *std::max_element(std::begin(m_histogram.counts), std::end(m_histogram.counts));
        // A bin counts for at most 1/64 of the frame's pixels, so one large flat area does not
        // squash the rest: 1920 x 1080 gives a cap of 32400, and taller bins are cut at the top.
        // The cast widens the product before it can overflow.
        const std::int64_t cap = static_cast<std::int64_t>(m_frameWidth) * m_frameHeight / 64;
        if (cap < m_scaleMax) m_scaleMax = static_cast<int>(cap);
        // Keeps the division in yOf valid for all-zero counts or a frame under 64 pixels.
        if (m_scaleMax <= 0) m_scaleMax = 1;
      }
      const std::int64_t scaleMax = m_scaleMax;
      // Maps 0 to the bottom grid line and the full scale to the top one. With h = 125, a count of
      // 0 gives 101 - 0 + 11 = 112, half scale gives 62 and full scale gives 12.
      auto yOf = [h, scaleMax](std::int32_t c) {
        const std::int64_t clipped = std::clamp<std::int64_t>(c, 0, scaleMax);
        return static_cast<int>((h - 24) - (clipped * (h - 25)) / scaleMax + 11);
      };
      const int bottom = h - 13;
      const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
      painter.setRenderHint(QPainter::Antialiasing, false);
      auto curve = [&](int channel, int x0, int f, int closeRight) {
        QPainterPath path(QPointF(x0, bottom));
        QPoint previous(x0, bottom);
        for (int b = 0; b < 256; ++b) {
          // In a plot narrower than 256 pixels several bins share an x, and the path then runs
          // vertically between their heights; only a point identical to the last is skipped.
          const QPoint p(x0 + (b * f) / 256, yOf(m_histogram.counts[channel * 256 + b]));
          if (p == previous) continue;
          path.lineTo(p);
          previous = p;
        }
        // The last bin lies short of the right edge in a wide plot: with f = 628 it is at x0 +
        // 625, and the path slopes from there down to x0 + 627.
        path.lineTo(closeRight, bottom);
        path.lineTo(x0, bottom);
        QColor fill = colours[channel];
        // Half-transparent fills let the channels show through each other in Overlay mode.
        fill.setAlpha(128);
        painter.fillPath(path, fill);
        painter.setPen(colours[channel]);
        painter.drawPath(path);
      };
      if (mode != RGB && mode != Overlay) {
        const int channel = mode == Green ? 1 : mode == Blue ? 2 : 0;
        curve(channel, 6, pw, pw + 5);
      } else {
        for (int i = 0; i < 3; ++i) {
          // In RGB mode the third plot takes the remainder: a width of 640 leaves 628, split into
          // 209, 209 and 210, starting at 6, 215 and 424.
          const int f = mode == Overlay ? pw : (i == 2 ? pw / 3 + pw % 3 : pw / 3);
          const int x0 = mode == Overlay ? 6 : 6 + i * (pw / 3);
          curve(i, x0, f, x0 + f - 1);
        }
      }
    }
  }
  // The grid goes over the curves and is drawn without data too.
  painter.setPen(QColor(255, 255, 255, 51));
  const int xEnd = mode == RGB ? w - ((w - 12) % 3) - 7 : w - 7;
  const float span = static_cast<float>(h - 24);
  for (int y : {12, static_cast<int>(12.0F + 0.2F * span), static_cast<int>(12.0F + 0.4F * span),
                static_cast<int>(12.0F + 0.6F * span), static_cast<int>(12.0F + 0.8F * span), h - 13}) {
    painter.drawLine(6, y, xEnd, y);
  }
  painter.end();
  // Reached by every painting, with or without data, once the painter has ended and the mutex is
  // free.
  completeHandOff();
}

DisplayHistoGram::DisplayHistoGram(QWidget* parent) : CScopePanel(parent) {
  setupUi();
  // setupUi() creates the Overlay button as the checked one, so the views have to start in that
  // mode.
  if (m_wiHistogramView->mode() != CHistogram::Overlay) setModeOnBoth(CHistogram::Overlay);
  connect(m_btnHistogramOverlay, &QPushButton::clicked, this, &DisplayHistoGram::onBtnHistogramOverlayClicked);
  connect(m_btnHistogramRGB, &QPushButton::clicked, this, &DisplayHistoGram::onBtnHistogramRGBClicked);
  connect(m_btnHistogramRed, &QPushButton::clicked, this, &DisplayHistoGram::onBtnHistogramRedClicked);
  connect(m_btnHistogramGreen, &QPushButton::clicked, this, &DisplayHistoGram::onBtnHistogramGreenClicked);
  connect(m_btnHistogramBlue, &QPushButton::clicked, this, &DisplayHistoGram::onBtnHistogramBlueClicked);
  // Starts with the after side alone, the state slotModeChanged(1) gives.
  m_labelHistogrmamBefore->hide();
  m_wiHistogramView->hide();
}

// The detaching happens while both child views still exist; QWidget's destructor deletes them
// later.
DisplayHistoGram::~DisplayHistoGram() { detachFromScopeThread(); }

void DisplayHistoGram::setupUi() {
  setObjectName(QStringLiteral("Histogram"));
  resize(640, 280);
  setMinimumHeight(150);
  auto* verticalLayout = scopeui::vbox(this);
  m_wiHistogramFrame = new QWidget(this);
  m_wiHistogramFrame->setObjectName(QStringLiteral("m_wiHistogramFrame"));
  verticalLayout->addWidget(m_wiHistogramFrame);
  auto* verticalLayout_3 = scopeui::vbox(m_wiHistogramFrame);

  m_wiHistogramControl = new QWidget(m_wiHistogramFrame);
  m_wiHistogramControl->setObjectName(QStringLiteral("m_wiHistogramControl"));
  m_wiHistogramControl->setFixedHeight(34);
  auto* horizontalLayout_3 = new QHBoxLayout(m_wiHistogramControl);
  horizontalLayout_3->setSpacing(0);
  horizontalLayout_3->setContentsMargins(0, 4, 0, 4);
  auto mode = [&](const char* name, bool checked) {
    CustomButton* b = scopeui::button(m_wiHistogramControl, name, QSize(50, 26), true, checked, true);
    horizontalLayout_3->addWidget(b);
    return b;
  };
  m_btnHistogramOverlay = mode("m_btnHistogramOverlay", true);
  m_btnHistogramRGB = mode("m_btnHistogramRGB", false);
  m_btnHistogramRed = mode("m_btnHistogramRed", false);
  m_btnHistogramGreen = mode("m_btnHistogramGreen", false);
  m_btnHistogramBlue = mode("m_btnHistogramBlue", false);
  // The expanding spacer takes the spare width and keeps the buttons together at the left.
  horizontalLayout_3->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout_3->addWidget(m_wiHistogramControl);

  m_wiHistogrmamTitle = new CListTitle(m_wiHistogramFrame);
  m_wiHistogrmamTitle->setObjectName(QStringLiteral("m_wiHistogrmamTitle"));
  m_wiHistogrmamTitle->setFixedHeight(23);
  auto* horizontalLayout = scopeui::hbox(m_wiHistogrmamTitle, 2);
  m_labelHistogrmamBefore = scopeui::caption(m_wiHistogrmamTitle, "m_labelHistogrmamBefore");
  m_labelHistogrmamAfter = scopeui::caption(m_wiHistogrmamTitle, "m_labelHistogrmamAfter");
  horizontalLayout->addWidget(m_labelHistogrmamBefore);
  horizontalLayout->addWidget(m_labelHistogrmamAfter);
  verticalLayout_3->addWidget(m_wiHistogrmamTitle);

  m_wiHistogramViewControl = new QWidget(m_wiHistogramFrame);
  m_wiHistogramViewControl->setObjectName(QStringLiteral("m_wiHistogramViewControl"));
  auto* horizontalLayout_5 = scopeui::hbox(m_wiHistogramViewControl, 2);
  m_wiHistogramView = new CHistogram(m_wiHistogramViewControl);
  m_wiHistogramView->setObjectName(QStringLiteral("m_wiHistogramView"));
  m_wiHistogramViewAfter = new CHistogram(m_wiHistogramViewControl);
  m_wiHistogramViewAfter->setObjectName(QStringLiteral("m_wiHistogramViewAfter"));
  horizontalLayout_5->addWidget(m_wiHistogramView);
  horizontalLayout_5->addWidget(m_wiHistogramViewAfter);
  verticalLayout_3->addWidget(m_wiHistogramViewControl, 1);
  // Comes last because it sets texts on buttons and labels that must exist by now.
  retranslateUi();
}

void DisplayHistoGram::retranslateUi() {
  // Translations are looked up under this fixed context, not the class name, so renaming it would
  // lose them.
  auto tr = [](const char* text) { return QCoreApplication::translate("Histogram", text); };
  setWindowTitle(tr("Histogram"));
  m_btnHistogramOverlay->setText(tr("Overlay"));
  m_btnHistogramRGB->setText(tr("RGB"));
  m_btnHistogramRed->setText(tr("Red"));
  m_btnHistogramGreen->setText(tr("Green"));
  m_btnHistogramBlue->setText(tr("Blue"));
  m_labelHistogrmamBefore->setText(tr("Before"));
  m_labelHistogrmamAfter->setText(tr("After"));
}

CScopeView* DisplayHistoGram::view(int index) const {
  return index == 0 ? m_wiHistogramView : m_wiHistogramViewAfter;
}

void DisplayHistoGram::onPanelVisibilityChanged(bool visible) { emit sigHistogramShow(visible); }

void DisplayHistoGram::setData(const ScopeHistogram* histogram, int frameWidth, int frameHeight, int view) {
  // An index other than 0 or 1 is dropped here, while view() answers any non-zero index with the
  // after view.
  if (view == 0) m_wiHistogramView->setData(histogram, frameWidth, frameHeight);
  if (view == 1) m_wiHistogramViewAfter->setData(histogram, frameWidth, frameHeight);
}

void DisplayHistoGram::clearViews() {
  m_wiHistogramView->clear();
  m_wiHistogramViewAfter->clear();
}

void DisplayHistoGram::setModeOnBoth(int mode) {
  // Only the first view is asked, which holds as long as the two modes are changed together
  // through this method.
  if (m_wiHistogramView->mode() == mode) return;
  m_wiHistogramView->setMode(mode);
  m_wiHistogramViewAfter->setMode(mode);
}

void DisplayHistoGram::onBtnHistogramOverlayClicked() { setModeOnBoth(CHistogram::Overlay); }
void DisplayHistoGram::onBtnHistogramRGBClicked() { setModeOnBoth(CHistogram::RGB); }
void DisplayHistoGram::onBtnHistogramRedClicked() { setModeOnBoth(CHistogram::Red); }
void DisplayHistoGram::onBtnHistogramGreenClicked() { setModeOnBoth(CHistogram::Green); }
void DisplayHistoGram::onBtnHistogramBlueClicked() { setModeOnBoth(CHistogram::Blue); }

void DisplayHistoGram::slotModeChanged(int mode) {
  // Mode 0 shows the before side alone, 1 the after side alone, and any other value, such as 2,
  // shows both. Each caption is switched together with its view.
  m_labelHistogrmamBefore->setVisible(mode != 1);
  m_wiHistogramView->setVisible(mode != 1);
  m_labelHistogrmamAfter->setVisible(mode != 0);
  m_wiHistogramViewAfter->setVisible(mode != 0);
}
