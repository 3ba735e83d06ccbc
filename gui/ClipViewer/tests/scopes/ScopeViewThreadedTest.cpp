#include "ScopeTests.h"
#include "GuiShots.h"
#include "Tools.h"

#include "ClipViewer/chistogram.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cwaveform.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/valuecontrols.h"
#include "ClipViewer/cclipviewer.h"
#include "cmainwindow.h"
#include "quillmarsettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Columns of n records, each counting `count` at bin `bin` of all four parts.
ScopeColumns flatColumns(int n, int bin, int count) {
  ScopeColumns columns(n);
  for (ScopeColumn& c : columns) {
    std::memset(c.counts, 0, sizeof(c.counts));
    for (int part = 0; part < 4; ++part) c.counts[part * 256 + bin] = count;
  }
  return columns;
}

// Draws the widget at its size without showing it on screen.
QImage render(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

int grey(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)); }

// Lets the queued repaint requests of setData run.
void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

// The frame of ffmpeg's colour bars (75 %), upper two thirds only; null when
// ffmpeg fails.
QImage smpteBars(int width, int height) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("bars.rgb"));
  const auto [status, text] = testsupport::Run("ffmpeg -v error -f lavfi -i smptebars=size=" + std::to_string(width) +
                                               "x" + std::to_string(height) +
                                               " -frames:v 1 -pix_fmt rgb24 -f rawvideo '" + out.toStdString() + "'");
  QFile file(out);
  if (status != 0 || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (bytes.size() != width * height * 3) return {};
  const int rows = height * 2 / 3 - 2;
  QImage frame(width, rows, QImage::Format_RGB32);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + (static_cast<qsizetype>(y) * width + x) * 3;
      frame.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  }
  return frame;
}

}  // namespace

// A frame 31 rows high draws no trace, 32 rows one; intensity 0 is black and
// 100 doubles the brightness of 50 before the clamp.
void ScopeViewThreadedTest::waveformRowsAndIntensity() {
  CWaveform view;
  view.resize(48 + 256, 24 + 256);  // plot 256 x 256
  view.setMode(CWaveform::Luma);
  // Bin 128 is row ph - 1 - 128 of the plot, drawn at (42, 12).
  const int y = 12 + 255 - 128;
  const int x = 42 + 100;
  view.setData(flatColumns(256, 128, 1), 256, 31);
  settle();
  QCOMPARE(view.rowsBy32(), 0);
  QCOMPARE(grey(render(&view), x, y), 0);
  view.setData(flatColumns(256, 128, 1), 256, 32);
  settle();
  QVERIFY(grey(render(&view), x, y) > 200);
  // rows / 32 = 40: gain 8 at intensity 50, 16 at 100; a count of 10 gives
  // 80 and 160 (drawn at alpha 230 over black).
  view.setData(flatColumns(256, 128, 10), 256, 32 * 40);
  settle();
  view.setIntensity(50);
  const int at50 = grey(render(&view), x, y);
  view.setIntensity(100);
  const int at100 = grey(render(&view), x, y);
  view.setIntensity(0);
  const int at0 = grey(render(&view), x, y);
  QVERIFY2(std::abs(at50 - 80 * 230 / 255) <= 2, qPrintable(QString::number(at50)));
  QVERIFY2(std::abs(at100 - 2 * at50) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(at100).arg(at50)));
  QCOMPARE(at0, 0);
  // Above the clamp: 40 counts give 320 at 50 and 640 at 100, both 255.
  view.setData(flatColumns(256, 128, 40), 256, 32 * 40);
  settle();
  view.setIntensity(50);
  const int clamped50 = grey(render(&view), x, y);
  view.setIntensity(100);
  QCOMPARE(grey(render(&view), x, y), clamped50);
  QVERIFY(std::abs(clamped50 - 230) <= 2);
}

// A plot of any height shows every level: each row stands for the levels
// from its own up to the next row's (row r of ph from r x 256 / ph) and
// shows the strongest of them; a row between two levels stays dark.
void ScopeViewThreadedTest::waveformLowPlotsKeepEveryLevel() {
  CWaveform view;
  view.setMode(CWaveform::Luma);
  for (const int ph : {1, 60, 69, 100, 172, 255, 256, 300}) {
    view.resize(48 + 100, 24 + ph);
    for (const int level : {0, 1, 31, 128, 191, 223, 254, 255}) {
      view.setData(flatColumns(100, level, 64), 100, 64);
      settle();
      const QImage shot = render(&view);
      int lit = 0;
      for (int row = 0; row < ph; ++row) {
        const int first = row * 256 / ph;
        const int end = std::max(first + 1, std::min(256, (row + 1) * 256 / ph));
        const bool covers = first <= level && level < end;
        const int value = grey(shot, 42 + 50, 12 + ph - 1 - row);
        if (value > 200) ++lit;
        QVERIFY2((value > 200) == covers, qPrintable(QStringLiteral("ph %1 level %2 row %3: %4")
                                                         .arg(ph)
                                                         .arg(level)
                                                         .arg(row)
                                                         .arg(value)));
      }
      QVERIFY2(lit >= 1, qPrintable(QStringLiteral("ph %1 level %2 not shown").arg(ph).arg(level)));
    }
  }
  // Two levels in one row of a 60-row plot: the stronger one shows (rows /
  // 32 = 40: gain 8 at intensity 50, counts 10 and 20 give 80 and 160).
  view.resize(48 + 100, 24 + 60);
  ScopeColumns columns = flatColumns(100, 128, 10);
  for (ScopeColumn& c : columns) c.counts[768 + 129] = 20;
  view.setData(columns, 100, 32 * 40);
  settle();
  const int row = 128 * 60 / 256;  // 30 covers 128 up to 132
  QVERIFY(std::abs(grey(render(&view), 42 + 50, 12 + 59 - row) - 160 * 230 / 255) <= 2);
}

void ScopeViewThreadedTest::waveformScaleKeys() {
  struct Row {
    bool log, notHdr, hdrChecked;
    int curve, key;
  };
  const Row rows[] = {{false, true, false, 0, 0}, {true, true, false, 0, 1}, {false, false, false, 3, 0},
                      {true, false, false, 3, 1}, {false, false, true, 0, 2}, {true, false, true, 1, 3},
                      {false, false, true, 4, 6}, {false, true, true, 2, 0}};
  for (const Row& r : rows) {
    CWaveform view;
    view.setLogScale(r.log);
    view.setHdrInfo(r.notHdr, r.curve);
    view.setHdrScaleEnabled(r.hdrChecked);
    QCOMPARE(view.scaleKey(), r.key);
  }
  // Curves 5 and above (and below 0) keep the previous curve.
  CWaveform view;
  view.setHdrScaleEnabled(true);
  view.setHdrInfo(false, 3);
  view.setHdrInfo(false, 5);
  QCOMPARE(view.scaleKey(), 5);
  view.setHdrInfo(false, -1);
  QCOMPARE(view.scaleKey(), 5);
  // Key 1: p % at (64 + 8.76 p) / 1024.
  for (const auto& [level, text] : view.scales().at(1)) {
    if (!text.endsWith(QLatin1Char('%'))) continue;
    const double p = text.chopped(1).toDouble();
    QVERIFY(std::abs(level - (64 + 8.76 * p) / 1024) < 1e-6);
  }
  QCOMPARE(view.scales().at(4).size(), size_t{8});
  // The lines of key 0 at trunc((H - 13) - level (H - 26)) in white at alpha 51.
  view.setHdrInfo(true, 0);
  view.resize(304, 280);
  const QImage shot = render(&view);
  for (double level : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}) {
    const int y = static_cast<int>((13.0F - 267.0F) * static_cast<float>(level) + 267.0F);
    QVERIFY2(std::abs(grey(shot, 150, y) - 51) <= 2, qPrintable(guitest::describePixel(shot, QPoint(150, y))));
  }
}

// Parade with pw = 100: three panels of 33 pixels; the graticule ends one
// pixel short of the other modes' end; a fully clipped column shows at the
// top row in every panel.
void ScopeViewThreadedTest::waveformParadeThirds() {
  CWaveform view;
  view.resize(148, 224);  // pw 100, ph 200: the last row drawn is bin 254
  view.setMode(CWaveform::Parade);
  view.setData(flatColumns(100, 255, 64), 100, 64);
  settle();
  const QImage shot = render(&view);
  const int top = 12;
  for (int x = 0; x < 33; ++x) {
    QVERIFY2(qRed(shot.pixel(42 + x, top)) > 200, qPrintable(guitest::describePixel(shot, QPoint(42 + x, top))));
    QVERIFY(qGreen(shot.pixel(42 + 33 + x, top)) > 200);
    QVERIFY(qBlue(shot.pixel(42 + 66 + x, top)) > 200);
    QCOMPARE(qGreen(shot.pixel(42 + x, top)), 0);
  }
  QCOMPARE(shot.pixel(42 + 99, top) & 0xFFFFFFU, 0U);
  // The 20 % line: ends at W - 1 - 7 in parade, W - 7 otherwise.
  const int y = static_cast<int>((13.0F - 211.0F) * 0.2F + 211.0F);
  QVERIFY(grey(shot, 140, y) > 30);
  QCOMPARE(grey(shot, 141, y), 0);
  view.setMode(CWaveform::Overlay);
  const QImage overlay = render(&view);
  QVERIFY(grey(overlay, 141, y) > 30);
  // Clipped values at the top in overlay and luma too.
  QVERIFY(qRed(overlay.pixel(60, top)) > 200 && qBlue(overlay.pixel(60, top)) > 200);
  view.setMode(CWaveform::Luma);
  QVERIFY(grey(render(&view), 60, top) > 200);
}

// Screenshots: the luma waveform of a horizontal ramp is a diagonal from the
// plot's bottom left to its top right; parade of a red frame traces red at
// the top of the first third and green and blue at the bottom of the
// others.
void ScopeViewThreadedTest::waveformRampAndRedParadeShots() {
  DisplayWaveForm panel;
  panel.resize(560, 400);  // a plot at least 256 rows high: every bin has a row
  panel.slotModeChanged(1);
  const QImage ramp = scopetest::makeFrame(256, 128, [](int x, int) { return qRgb(x, x, x) & 0xFFFFFFU; });
  const auto data = scopetest::compute(ramp, 1, scopetest::allOutputs());
  panel.onBtnWaveformGrayClicked();
  panel.setData(data.columns, 256, 128, 1);
  settle();
  CWaveform* view = panel.afterView();
  QImage shot = guitest::grabShot(&panel, QStringLiteral("ramp_luma"));
  shot = render(view);
  const int pw = view->width() - 48;
  const int ph = view->height() - 24;
  QVERIFY(ph >= 256);
  // Along the diagonal bright, away from it dark.
  // Plotted columns lie every pw / 256 pixels (at least 1).
  const int cs = std::max(1, pw / 256);
  for (int f : {10, 30, 50, 70, 90}) {
    const int x = 42 + (pw * f / 100) / cs * cs;
    const int y = 12 + ph - 1 - ph * f / 100;
    int lit = 0;
    for (int row = 12; row < 12 + ph; ++row) {
      if (grey(shot, x, row) <= 100) continue;
      ++lit;
      QVERIFY2(std::abs(row - y) <= ph / 40 + 2, qPrintable(guitest::describePixel(shot, QPoint(x, row))));
    }
    QVERIFY2(lit > 0, qPrintable(QStringLiteral("%1 %").arg(f)));
  }
  // The column at pw / 2: bright only near mid height.
  const int mid = 42 + pw / 2;
  int brightRows = 0;
  for (int y = 12; y < 12 + ph; ++y) {
    if (grey(shot, mid, y) > 100) {
      ++brightRows;
      QVERIFY2(std::abs(y - (12 + ph / 2)) <= ph / 20, qPrintable(guitest::describePixel(shot, QPoint(mid, y))));
    }
  }
  QVERIFY(brightRows > 0);

  const QImage red = scopetest::makeFrame(1024, 64, [](int, int) -> QRgb { return 0xFF0000U; });
  panel.onBtnWaveformRGBClicked();
  panel.setData(scopetest::compute(red, 1, scopetest::allOutputs()).columns, 1024, 64, 1);
  settle();
  guitest::grabShot(&panel, QStringLiteral("red_parade"));
  shot = render(view);
  const int third = pw / 3;
  QVERIFY(qRed(shot.pixel(42 + third / 2, 12)) > 200);
  QVERIFY(qGreen(shot.pixel(42 + third + third / 2, 12 + ph - 1)) > 200);
  QVERIFY(qBlue(shot.pixel(42 + 2 * third + third / 2, 12 + ph - 1)) > 200);
  QCOMPARE(qGreen(shot.pixel(42 + third + third / 2, 12)), 0);
}

// Flat grey 128: the bin is clipped at W x H / 64 and reaches y = 12 at
// x = 6 + 128 pw / 256; every other bin lies on the bottom line.
void ScopeViewThreadedTest::histogramClipsAndShot() {
  DisplayHistoGram panel;
  panel.resize(500, 300);
  panel.slotModeChanged(1);
  panel.onBtnHistogramRedClicked();
  const QImage grey128 = scopetest::makeFrame(64, 48, [](int, int) -> QRgb { return 0x808080U; });
  const auto data = scopetest::compute(grey128, 1, scopetest::allOutputs());
  QCOMPARE(data.histogram[128], 64 * 48);
  panel.setData(reinterpret_cast<const ScopeHistogram*>(data.histogram.data()), 64, 48, 1);
  settle();
  guitest::grabShot(&panel, QStringLiteral("grey128"));
  CHistogram* view = panel.afterView();
  const QImage shot = render(view);
  QCOMPARE(view->scaleMax(), 64 * 48 / 64);
  const int pw = view->width() - 12;
  const int h = view->height();
  const int peak = 6 + 128 * pw / 256;
  QVERIFY2(qRed(shot.pixel(peak, 12)) > 200, qPrintable(guitest::describePixel(shot, QPoint(peak, 12))));
  QVERIFY(qRed(shot.pixel(peak, h / 2)) > 100);
  // Away from the peak only the bottom line.
  QCOMPARE(qRed(shot.pixel(6 + 64 * pw / 256, h / 2)), 0);
  QVERIFY(qRed(shot.pixel(6 + 64 * pw / 256, h - 13)) > 200);
  // A null histogram draws a flat line with the scale maximum 1.
  panel.setData(nullptr, 64, 48, 1);
  render(view);
  QCOMPARE(view->scaleMax(), 1);
}

void ScopeViewThreadedTest::histogramModesAndViews() {
  CHistogram view;
  view.resize(112, 200);  // pw 100
  ScopeHistogram h{};
  for (int b = 0; b < 768; ++b) h.counts[b] = 100;
  view.setData(&h, 100, 100);
  settle();
  // Mode 0 and unknown values draw red alone.
  for (int mode : {0, 99}) {
    view.setMode(mode);
    const QImage shot = render(&view);
    QVERIFY(qRed(shot.pixel(50, 100)) > 100);
    QCOMPARE(qGreen(shot.pixel(50, 100)), 0);
    QCOMPARE(qBlue(shot.pixel(50, 100)), 0);
  }
  // RGB: panels 33, 33 and 34 wide from x = 6.
  view.setMode(CHistogram::RGB);
  const QImage shot = render(&view);
  QVERIFY(qRed(shot.pixel(6 + 16, 100)) > 100 && qGreen(shot.pixel(6 + 16, 100)) == 0);
  QVERIFY(qGreen(shot.pixel(6 + 33 + 16, 100)) > 100 && qRed(shot.pixel(6 + 33 + 16, 100)) == 0);
  QVERIFY(qBlue(shot.pixel(6 + 66 + 30, 100)) > 100 && qGreen(shot.pixel(6 + 66 + 30, 100)) == 0);
  // setData with view 2 changes neither view.
  DisplayHistoGram panel;
  panel.setData(&h, 10, 10, 2);
  QVERIFY(!panel.beforeView()->hasData());
  QVERIFY(!panel.afterView()->hasData());
  panel.setData(&h, 10, 10, 0);
  QVERIFY(panel.beforeView()->hasData());
  panel.clearViews();
  QVERIFY(!panel.beforeView()->hasData());
}

// The Vector control works: intensity 0 and 100 give different images (an
// integer intensity / 167 would make them equal).
void ScopeViewThreadedTest::vectorIntensityChangesTheImage() {
  const QImage frame = scopetest::makeFrame(64, 64, [](int x, int y) { return qRgb(4 * x, 128, 4 * y) & 0xFFFFFFU; });
  const auto data = scopetest::compute(frame, 1, scopetest::allOutputs());
  for (int flags : {int{CVecscope::Colour}, 0}) {
    CVecscope view;
    view.resize(300, 300);
    view.setFlags(flags);
    view.setData(reinterpret_cast<const VectorPlane*>(data.plane.data()), 64, 64);
    view.setIntensity(0);
    render(&view);
    const QImage low = view.densityImage();
    view.setIntensity(100);
    render(&view);
    const QImage high = view.densityImage();
    QVERIFY(!low.isNull());
    QVERIFY2(low != high, qPrintable(QStringLiteral("flags %1").arg(flags)));
  }
}

// ffmpeg's 75 % colour bars in colour YUV mode: with "75%" on each bar lies
// in its target box, with it off at three quarters of the box's radius.
void ScopeViewThreadedTest::colourBarsFallInTheTargets() {
  QM_QT_REQUIRE_TOOL("ffmpeg");
  const QImage bars = smpteBars(448, 240);
  QVERIFY(!bars.isNull());
  const auto data = scopetest::compute(bars, 1, scopetest::allOutputs());
  DisplayVecscope panel;
  panel.resize(600, 520);
  panel.slotModeChanged(1);
  panel.setData(reinterpret_cast<const VectorPlane*>(data.plane.data()), bars.width(), bars.height(), 1);
  settle();
  CVecscope* view = panel.afterView();
  const float targets[6][3] = {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
  for (bool zoom : {true, false}) {
    panel.onCheckVecscope75per(zoom);
    const QImage shot = guitest::grabShot(&panel, zoom ? QStringLiteral("bars_75_on") : QStringLiteral("bars_75_off"));
    const QImage plot = render(view);
    const QRect square = view->plotRect();
    const QPointF centre(square.left() + square.width() / 2, square.top() + square.width() / 2);
    for (const auto& t : targets) {
      const double y = 0.299 * t[0] + 0.587 * t[1] + 0.114 * t[2];
      const double v = (t[0] - y) / 1.14 / 0.752;
      const double u = (t[2] - y) / 2.03 / 0.752;
      const double scale = zoom ? 1.0 : 0.75;
      const QPoint at(static_cast<int>(centre.x() + u * scale * square.width() / 2),
                      static_cast<int>(centre.y() - v * scale * square.width() / 2));
      // The brightest pixel within 2.5 % of the radius.
      const int reach = std::max(2, square.width() / 80);
      int best = 0;
      for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          const QRgb p = plot.pixel(at.x() + dx, at.y() + dy);
          best = std::max({best, qRed(p), qGreen(p), qBlue(p)});
        }
      }
      QVERIFY2(best > 90, qPrintable(QStringLiteral("zoom %1 target (%2,%3,%4): %5 at (%6, %7)")
                                         .arg(zoom)
                                         .arg(t[0])
                                         .arg(t[1])
                                         .arg(t[2])
                                         .arg(best)
                                         .arg(at.x())
                                         .arg(at.y())));
    }
    Q_UNUSED(shot);
  }
}

// "Macbeth": 18 boxes without labels; with "75%" too the boxes move out by
// 4/3.
void ScopeViewThreadedTest::checkerTargetsMoveOutWithZoom() {
  const float checker[18][3] = {
      {0.404F, 0.25F, 0.187F},  {0.747F, 0.549F, 0.46F},  {0.313F, 0.433F, 0.574F}, {0.281F, 0.367F, 0.186F},
      {0.475F, 0.464F, 0.663F}, {0.346F, 0.718F, 0.631F}, {0.838F, 0.433F, 0.102F}, {0.23F, 0.301F, 0.61F},
      {0.746F, 0.274F, 0.327F}, {0.304F, 0.171F, 0.364F}, {0.585F, 0.707F, 0.181F}, {0.89F, 0.599F, 0.116F},
      {0.118F, 0.181F, 0.549F}, {0.211F, 0.546F, 0.212F}, {0.665F, 0.122F, 0.165F}, {0.924F, 0.761F, 0.047F},
      {0.71F, 0.271F, 0.538F},  {0.0F, 0.489F, 0.617F}};
  CVecscope view;
  view.resize(520, 520);
  const QRect square = view.plotRect();
  const double half = square.width() / 2.0;
  const QPointF centre(square.left() + square.width() / 2, square.top() + square.width() / 2);
  auto boxPoint = [&](const float* t, double scale) {
    const double y = 0.299 * t[0] + 0.587 * t[1] + 0.114 * t[2];
    const double v = (t[0] - y) / 1.14 / 0.752 * scale;
    const double u = (t[2] - y) / 2.03 / 0.752 * scale;
    return QPoint(static_cast<int>(centre.x() + u * half), static_cast<int>(centre.y() - v * half));
  };
  auto brightest = [](const QImage& image, QPoint at) {
    int best = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) best = std::max(best, qGreen(image.pixel(at + QPoint(dx, dy))));
    }
    return best;
  };
  for (bool zoom : {false, true}) {
    view.setFlags(CVecscope::Colour | CVecscope::Macbeth | (zoom ? CVecscope::Zoom75 : 0));
    const QImage shot = render(&view);
    for (const auto& t : checker) {
      QVERIFY2(brightest(shot, boxPoint(t, zoom ? 4.0 / 3.0 : 1.0)) >= 40,
               qPrintable(QStringLiteral("zoom %1 box (%2, %3, %4)").arg(zoom).arg(t[0]).arg(t[1]).arg(t[2])));
    }
    // The box of (0.665, 0.122, 0.165) lies only where the zoom puts it.
    QVERIFY(brightest(shot, boxPoint(checker[14], zoom ? 1.0 : 4.0 / 3.0)) < 40);
    // No labels: the "R" position stays dark.
    QCOMPARE(brightest(shot, QPoint(square.left() + static_cast<int>(0.46 * square.width()),
                                    square.top() + static_cast<int>(0.08 * square.width()))),
             0);
  }
  // Without "Macbeth" the labels are drawn.
  view.setFlags(CVecscope::Colour);
  const QImage labelled = render(&view);
  int lit = 0;
  for (int y = square.top() + static_cast<int>(0.05 * square.width()); y < square.top() + 0.11 * square.width(); ++y) {
    for (int x = square.left() + static_cast<int>(0.44 * square.width()); x < square.left() + 0.49 * square.width(); ++x) {
      if (qGreen(labelled.pixel(x, y)) > 20) ++lit;
    }
  }
  QVERIFY(lit > 5);
}

// The xy view with data keeps the bottom row (y = 0) black and draws the
// locus; a cell with y <= 0 gives black, never a number from infinity.
void ScopeViewThreadedTest::chromaticityBottomRowStaysBlack() {
  int r = -1;
  int g = -1;
  int b = -1;
  for (float x : {0.0F, 0.3F, 0.79F}) {
    for (float y : {0.0F, -0.01F}) {
      vecscope::chromaticityColour(x, y, 1.0F, r, g, b);
      QVERIFY(r == 0 && g == 0 && b == 0);
    }
  }
  vecscope::chromaticityColour(0.3127F, 0.329F, 1.0F, r, g, b);
  QVERIFY(r > 200 && g > 200 && b > 200);
  // Every cell full: the plane of a count of 255 everywhere.
  auto plane = std::make_unique<VectorPlane>();
  for (std::int32_t& c : plane->cells) c = 255;
  for (int flags : {CVecscope::XY, CVecscope::UV}) {
    DisplayVecscope panel;
    panel.resize(600, 520);
    panel.slotModeChanged(1);
    CVecscope* view = panel.afterView();
    view->setFlags(flags);
    view->setData(plane.get(), 1920, 1080);
    settle();
    guitest::grabShot(&panel, flags == CVecscope::XY ? QStringLiteral("xy") : QStringLiteral("uv"));
    const QImage shot = render(view);
    const QImage density = view->densityImage();
    QVERIFY(!density.isNull());
    for (int i = 0; i < 512; ++i) QCOMPARE(density.pixel(i, 511) & 0xFFFFFFU, 0U);
    // Inside the locus the cells are lit.
    QVERIFY(density.pixel(static_cast<int>(0.31 / (flags == CVecscope::XY ? 0.8 : 0.7) * 512), 511 - 200) & 0xFFFFFFU);
    // The locus' green top is drawn in colour: near (0.074, 0.834) in xy.
    if (flags == CVecscope::XY) {
      const QRect sq = view->plotRect();
      const QPoint at(sq.left() + static_cast<int>(sq.width() * 0.0743 / 0.8),
                      sq.top() + sq.width() - static_cast<int>(sq.width() * 0.8338 / 0.9));
      int green = 0;
      for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) green = std::max(green, qGreen(shot.pixel(at + QPoint(dx, dy))));
      }
      QVERIFY2(green > 200, qPrintable(guitest::describePixel(shot, at)));
    }
  }
}

// Automatic against menu targets, the captions, the right-click menu and the
// debug keys of the settings file.
void ScopeViewThreadedTest::targetMenuAutoAndCaptions() {
  DisplayVecscope panel;
  QVERIFY(panel.isAuto());
  QCOMPARE(panel.targetCaption(), QStringLiteral("Rec2020/Gamma2.4"));
  ScopeTarget snapshot = panel.targetSnapshot();
  QCOMPARE(snapshot.matrix, vecscope::kGamutMatrices[1]);
  QVERIFY(std::abs(snapshot.lut[128] - std::pow(128.0F / 255.0F, 2.4F)) < 1e-6F);
  QCOMPARE(snapshot.vectorMode, 0);
  panel.setColorSpace(8, 5, false);
  QCOMPARE(panel.targetCaption(), QStringLiteral("ACEScc"));
  panel.setColorSpace(7, 1, false);
  QCOMPARE(panel.targetCaption(), QStringLiteral("XYZ/Gamma2.4"));
  QCOMPARE(panel.afterView()->targetCaption(), QStringLiteral("XYZ/Gamma2.4"));
  QCOMPARE(panel.targetSnapshot().matrix, vecscope::kGamutMatrices[7]);
  // Automatic targets check no menu action.
  for (QAction* a : panel.colorActions()) QVERIFY(!a->isChecked());
  // A gamma from the menu unchecks Auto; later automatic targets wait.
  QSignalSpy shown(&panel, &DisplayVecscope::sigVecscopeShow);
  panel.slotVGammaG22();
  QVERIFY(!panel.isAuto());
  QVERIFY(!panel.autoAction()->isChecked());
  QCOMPARE(shown.count(), 1);
  QVERIFY(panel.gammaActions()[0]->isChecked());
  QCOMPARE(panel.targetCaption(), QStringLiteral("XYZ/Gamma2.2"));
  panel.setColorSpace(0, 8, false);
  QCOMPARE(panel.targetCaption(), QStringLiteral("XYZ/Gamma2.2"));
  QVERIFY(!panel.targetSnapshot().hdrScale);
  panel.slotVColor709();
  QVERIFY(panel.colorActions()[0]->isChecked());
  QCOMPARE(panel.targetCaption(), QStringLiteral("Rec709/Gamma2.2"));
  // Auto applies the last automatic pair (HLG 1000 sets the HDR scaling).
  panel.slotVAuto();
  QVERIFY(panel.isAuto() && panel.autoAction()->isChecked());
  QCOMPARE(panel.targetCaption(), QStringLiteral("Rec709/HLG 1000nit"));
  QVERIFY(panel.targetSnapshot().hdrScale);
  for (QAction* a : panel.gammaActions()) QVERIFY(!a->isChecked());
  // Out-of-range indices keep matrix and table and add nothing.
  panel.setColorSpace(9, 10, false);
  QCOMPARE(panel.targetCaption(), QString());
  QCOMPARE(panel.targetSnapshot().matrix, vecscope::kGamutMatrices[0]);
  // The menu only in the chromaticity modes.
  panel.on_m_wiVecscopeViewAfter_customContextMenuRequested(QPoint(5, 5));
  QVERIFY(!panel.menuRequested());
  panel.onBtnVecscopeXYClicked();
  QCOMPARE(panel.vectorMode(), 1);
  QCOMPARE(panel.targetSnapshot().vectorMode, 1);
  panel.on_m_wiVecscopeViewAfter_customContextMenuRequested(QPoint(5, 5));
  QVERIFY(panel.menuRequested());
  panel.targetMenu()->close();
  panel.onBtnVecscopeUVClicked();
  QCOMPARE(panel.vectorMode(), 2);
  QCOMPARE(panel.afterView()->flags(), CVecscope::Colour | CVecscope::Skin | CVecscope::Zoom75 | CVecscope::UV);
  panel.onBtnVecscopeNormalClicked();
  QCOMPARE(panel.vectorMode(), 0);
  QCOMPARE(panel.afterView()->flags(), CVecscope::Skin | CVecscope::Zoom75);

  // The settings file's debug keys hide the xy and uv buttons and show
  // Macbeth.
  QVERIFY(panel.xyButton()->isVisibleTo(&panel));
  QVERIFY(!panel.macbethButton()->isVisibleTo(&panel));
  const QString ini = QuillmarSettings::filePath();
  QDir().mkpath(QFileInfo(ini).path());
  QFile file(ini);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("[Debug]\nXYVector=false\nMacbethVector=true\n");
  file.close();
  DisplayVecscope configured;
  QVERIFY(!configured.xyButton()->isVisibleTo(&configured));
  QVERIFY(!configured.uvButton()->isVisibleTo(&configured));
  QVERIFY(configured.macbethButton()->isVisibleTo(&configured));
}

void ScopeViewThreadedTest::panelsStartAsTabled() {
  DisplayWaveForm wave;
  QCOMPARE(wave.objectName(), QStringLiteral("Cwaveform"));
  QCOMPARE(wave.minimumHeight(), 150);
  QCOMPARE(wave.beforeView()->mode(), int{CWaveform::Overlay});
  QCOMPARE(wave.afterView()->mode(), int{CWaveform::Overlay});
  QCOMPARE(wave.beforeView()->intensity(), 50);
  QCOMPARE(wave.intensityControl()->value(), 50.0);
  QVERIFY(!wave.beforeView()->isVisibleTo(&wave));
  QVERIFY(wave.afterView()->isVisibleTo(&wave));
  QVERIFY(wave.hdrButton()->isVisibleTo(&wave) && !wave.hdrButton()->isChecked());
  wave.slotModeChanged(2);
  QVERIFY(wave.beforeView()->isVisibleTo(&wave) && wave.afterView()->isVisibleTo(&wave));
  wave.slotModeChanged(0);
  QVERIFY(wave.beforeView()->isVisibleTo(&wave) && !wave.afterView()->isVisibleTo(&wave));
  wave.setOutputGammaInfo(false, false, 0);
  QVERIFY(!wave.hdrButton()->isVisibleTo(&wave));
  wave.setOutputGammaInfo(true, true, 2);
  QVERIFY(wave.hdrButton()->isVisibleTo(&wave));
  wave.onBtnWaveformHDRChecked(true);
  QCOMPARE(wave.beforeView()->scaleKey(), 4);
  // The panel signals its visibility; a mode button does nothing when the
  // mode is already set.
  QSignalSpy shown(&wave, &DisplayWaveForm::sigWavefromShow);
  wave.slotVisibilityChanged(true);
  QCOMPARE(shown.count(), 1);
  QVERIFY(wave.isPanelVisible());
  wave.onBtnWaveformRGBClicked();
  QCOMPARE(wave.afterView()->mode(), int{CWaveform::Parade});
  wave.onWaveformIndentityChanged(73.9);
  QCOMPARE(wave.afterView()->intensity(), 73);

  DisplayHistoGram histogram;
  QCOMPARE(histogram.objectName(), QStringLiteral("Histogram"));
  QCOMPARE(histogram.beforeView()->mode(), int{CHistogram::Overlay});
  QVERIFY(!histogram.beforeView()->isVisibleTo(&histogram));

  DisplayVecscope vector;
  QCOMPARE(vector.objectName(), QStringLiteral("Cvecscope"));
  QCOMPARE(vector.afterView()->flags(), CVecscope::Colour | CVecscope::Skin | CVecscope::Zoom75);
  QCOMPARE(vector.afterView()->intensity(), 50);
  QCOMPARE(vector.beforeView()->scale(), 30);
  QVERIFY(!vector.beforeView()->isVisibleTo(&vector));
}

// The main window docks the three panels (ids 5, 6 and 8, hidden at start),
// registers them with the viewer's scope calculation and passes the colour
// calculation's waveform scale and vectorscope target on.
void ScopeViewThreadedTest::mainWindowDocksTheScopes() {
  CMainWindow window;
  struct Dock {
    CDockContainer* dock;
    CScopePanel* panel;
    const char* title;
    int id;
    const char* shortcut;
  };
  const Dock docks[] = {{window.waveformDock(), window.waveformDisplay(), "Waveform", 5, "Ctrl+W"},
                        {window.histogramDock(), window.histogramDisplay(), "Histogram", 6, "Ctrl+I"},
                        {window.vecscopeDock(), window.vecscopeDisplay(), "Vector", 8, "Ctrl+R"}};
  for (const Dock& d : docks) {
    QVERIFY(d.dock != nullptr && d.panel != nullptr);
    QCOMPARE(d.dock->windowTitle(), QString::fromLatin1(d.title));
    QCOMPARE(d.dock->widget(), d.panel);
    QCOMPARE(d.panel->panelId(), d.id);
    QCOMPARE(d.dock->toggleViewAction()->shortcut(), QKeySequence(QString::fromLatin1(d.shortcut)));
    QVERIFY(d.dock->isHidden());
    QCOMPARE(d.panel->scopeThread(), window.clipViewer()->scopeThread());
  }
  // The panels show the views of the viewer's show mode (the stored
  // layout's default is 1, After) and follow its changes.
  CScopePanel* wavePanel = window.waveformDisplay();
  QCOMPARE(window.clipViewer()->showMode(), 1);
  QVERIFY(!window.waveformDisplay()->beforeView()->isVisibleTo(wavePanel));
  QVERIFY(window.waveformDisplay()->afterView()->isVisibleTo(wavePanel));
  window.clipViewer()->slotChangeMode(0);
  QVERIFY(window.waveformDisplay()->beforeView()->isVisibleTo(wavePanel));
  QVERIFY(!window.waveformDisplay()->afterView()->isVisibleTo(wavePanel));
  window.setWaveformScale(true, true, 1);
  QVERIFY(window.waveformDisplay()->hdrButton()->isVisibleTo(window.waveformDisplay()));
  QCOMPARE(window.waveformDisplay()->beforeView()->scaleKey(), 1);
  window.waveformDisplay()->onBtnWaveformHDRChecked(true);
  QCOMPARE(window.waveformDisplay()->beforeView()->scaleKey(), 3);
  window.setVecscopeTarget(0, 1);
  QCOMPARE(window.vecscopeDisplay()->targetCaption(), QStringLiteral("Rec709/Gamma2.4"));
  // A panel going first detaches itself; the viewer keeps working.
  window.waveformDock()->setWidget(nullptr);
  delete window.waveformDisplay();
  QVERIFY(window.clipViewer()->scopeThread()->displaysReady());
  QCOMPARE(window.waveformDisplay(), nullptr);
  window.setWaveformScale(false, false, 0);
}
