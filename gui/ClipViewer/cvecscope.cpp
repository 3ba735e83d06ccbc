/*
 * Draws a 512 by 512 grid of colour counts as a vectorscope or as an xy or u'v' chart, in a Before
 * and an After view. Counts arrive through setData, which copies them under the view's mutex and
 * queues a repaint. The paint turns them into an image, adds the overlays and completes the
 * hand-off to the viewer. The panel keeps both views on the same flags and holds the target colour
 * space and display mode under a mutex of its own, from which callers take a copy.
 */
#include "ClipViewer/cvecscope.h"

#include "ClipViewer/scopeui.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/valuecontrols.h"
#include "quillmarsettings.h"

#include <QAction>
#include <QCursor>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Full-strength blue, green, cyan, red, magenta and yellow as RGB from 0 to 1. paintYuv uses the
// row counts 6 and 18 as plain numbers, so adding a row to either table means changing the count
// there too.
const float kBarTargets[6][3] = {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
const float kCheckerTargets[18][3] = {
    {0.404F, 0.25F, 0.187F},  {0.747F, 0.549F, 0.46F},  {0.313F, 0.433F, 0.574F}, {0.281F, 0.367F, 0.186F},
    {0.475F, 0.464F, 0.663F}, {0.346F, 0.718F, 0.631F}, {0.838F, 0.433F, 0.102F}, {0.23F, 0.301F, 0.61F},
    {0.746F, 0.274F, 0.327F}, {0.304F, 0.171F, 0.364F}, {0.585F, 0.707F, 0.181F}, {0.89F, 0.599F, 0.116F},
    {0.118F, 0.181F, 0.549F}, {0.211F, 0.546F, 0.212F}, {0.665F, 0.122F, 0.165F}, {0.924F, 0.761F, 0.047F},
    {0.71F, 0.271F, 0.538F},  {0.0F, 0.489F, 0.617F}};
// Reference gamut triangle: x, y, u', v'.
const float kReference[3][4] = {{0.73F, 0.28F, 0.596F, 0.514F}, {0.14F, 0.855F, 0.043F, 0.593F},
                                {0.1F, -0.05F, 0.182F, -0.205F}};

// Screen y grows downwards, so the sine is subtracted. Angles then run counter-clockwise from the
// right, the same way QPainter::drawArc counts them, which keeps the lines and arcs of a target
// box together.
QPointF polar(QPointF centre, double radius, double degrees) {
  const double a = degrees * kPi / 180.0;
  return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

}  // namespace

CVecscope::CVecscope(QWidget* parent) : CScopeView(parent), m_plane(std::make_unique<VectorPlane>()) {
  // Qt does not erase the background of an opaque widget, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  std::memset(m_plane->cells, 0, sizeof(m_plane->cells));
  // Gives the target triangle a defined matrix, so a paint before the first setTarget call does
  // not read unset values.
  std::copy(vecscope::kGamutMatrices[1].begin(), vecscope::kGamutMatrices[1].end(), m_targetMatrix);
}

CVecscope::~CVecscope() = default;

// The counts are copied, so the caller may reuse its plane as soon as this returns. A null plane
// stands for an empty grid, which still counts as data and is drawn black.
void CVecscope::setData(const VectorPlane* plane, int frameWidth, int frameHeight) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (plane != nullptr) {
      std::memcpy(m_plane->cells, plane->cells, sizeof(m_plane->cells));
    } else {
      std::memset(m_plane->cells, 0, sizeof(m_plane->cells));
    }
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    // Integer division: 1080 rows give 33, and fewer than 32 rows give 0. Both paint paths skip
    // the trace at 0, which also keeps densityGain from dividing by zero.
    m_rowsBy32 = frameHeight / 32;
    // Drops the picture of the old counts, so densityImage returns a null image until a paint has
    // built the new one.
    m_image = QImage();
    m_hasData = true;
  }
  requestRepaint();
}

// The cells keep their old counts; the paint paths look at m_hasData and m_rowsBy32 first and so
// leave them undrawn.
void CVecscope::clear() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasData = false;
    m_rowsBy32 = 0;
  }
  requestRepaint();
}

bool CVecscope::hasData() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasData;
}

QImage CVecscope::densityImage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A deep copy, because the next paint writes into m_image in place and the caller reads its copy
  // after the lock is gone.
  return m_image.copy();
}

// m_flags has no lock and update() is a plain widget call, so this belongs on the GUI thread.
// hasData() takes and releases m_mutex itself, so the caller must not hold it.
void CVecscope::setFlags(int flags) {
  m_flags = flags;
  if (hasData()) update();
}

void CVecscope::setIntensity(int intensity) {
  m_intensity = intensity;
  update();
}

void CVecscope::setScale(int scale) {
  m_scale = scale;
  update();
}

// A null matrix changes the caption and keeps the present triangle. No repaint is asked for; the
// new values show at the next paint.
void CVecscope::setTarget(const QString& caption, const float* matrix) {
  m_targetCaption = caption;
  if (matrix != nullptr) std::copy(matrix, matrix + 9, m_targetMatrix);
}

// The largest square that leaves 8 pixels at the sides and 12 above and below, centred. A 400 by
// 324 widget gives a side of 300 at x 50, y 12. A tiny widget gives a side of zero or less, which
// paintEvent tests for.
QRect CVecscope::plotRect() const {
  const int w = width();
  const int h = height();
  const int side = std::min(h - 24, w - 16);
  return {(w - 16 - side) / 2 + 8, (h - 24 - side) / 2 + 12, side, side};
}

// Call with m_mutex held and m_rowsBy32 above 0. Dividing twice by the row count offsets the
// growth of the pixel count with the frame area. At intensity 50 and 1080 rows the base is about
// 49.9 and the gain 49.9 * 256 / 33 / 33, about 11.7; doubling the rows cuts it to roughly a
// quarter.
float CVecscope::densityGain() const {
  // The intensity over 167 as a real number: an integer division would
  // always give 0 and leave the control without effect.
  const auto base = static_cast<float>(std::pow(static_cast<double>(m_intensity) / 167.0 + 0.7, 4.0) * 50.0);
  return base * 256.0F / static_cast<float>(m_rowsBy32) / static_cast<float>(m_rowsBy32);
}

void CVecscope::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0));
  const QRect plot = plotRect();
  if (plot.width() > 0) {
    if ((m_flags & (XY | UV)) != 0) {
      paintChromaticity(painter, plot);
    } else {
      paintYuv(painter, plot);
    }
  }
  painter.end();
  // Also runs when the plot was too small to draw, so a waiting state of 5 is still answered. The
  // paint helpers have released m_mutex by now; it is not recursive, and completeHandOff locks it
  // again.
  completeHandOff();
}

// Draws from back to front: the trace, the rings and cross, the target boxes, the rim ticks, the
// skin lines, then the text. Only the trace needs the mutex, because the overlays use values that
// belong to the GUI thread.
void CVecscope::paintYuv(QPainter& painter, const QRect& plot) {
  const int left = plot.left();
  const int top = plot.top();
  const int side = plot.width();
  const int cx = left + side / 2;
  const int cy = top + side / 2;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hasData && m_rowsBy32 > 0) {
      // The image is reused between paints and made anew only after setData has dropped it or on
      // the first paint.
      if (m_image.size() != QSize(512, 512) || m_image.format() != QImage::Format_ARGB32) {
        m_image = QImage(512, 512, QImage::Format_ARGB32);
      }
      m_image.fill(QColor(0, 0, 0));
      const bool colour = (m_flags & Colour) != 0;
      float g = densityGain();
      // The two displays need different strengths because the colour one multiplies by a channel
      // level later. With the gain of 11.7 from above, a count becomes 0.0117 in colour and 1.47
      // in grey.
      g = colour ? g / 1000.0F : g * 0.125F;
      for (int i = 0; i < 512; ++i) {
        for (int j = 0; j < 512; ++j) {
          // The first index runs to the right and the second upwards, so cell 0 is the bottom left
          // corner and j lands on image row 511 - j.
          const std::int32_t c = m_plane->cells[i * 512 + j];
          auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(511 - j));
          if (c == 0) {
            line[i] = qRgba(0, 0, 0, 230);
            continue;
          }
          const float e = static_cast<float>(c) * g;
          if (colour) {
            // Cell indexes become signed colour differences from -128 to 127.5, with zero at index
            // 256, the middle of the plot.
            const float v = (static_cast<float>(j) / 512.0F) * 256.0F - 128.0F;
            const float u = (static_cast<float>(i) / 512.0F) * 256.0F - 128.0F;
            // The factors 0.752, 1.14 and 2.03 are the ones the target boxes below divide by, so
            // hue and box position agree. Green is solved so that the weighted luma stays 64; the
            // centre cell, with u and v at 0, gives 64 for all three channels and is therefore
            // grey.
            const float rc = v * 0.752F * 1.14F + 64.0F;
            const float bc = u * 0.752F * 2.03F + 64.0F;
            const float gc = (64.0F - 0.299F * rc - 0.114F * bc) / 0.587F;
            // The square root lifts thin areas. A count of 100 at the centre with g = 0.0117 gives
            // 1.17 * 64 = 75, and 255 * sqrt(75 / 255) is about 138. The clamp keeps the root away
            // from negative channels, which strong hues produce.
            auto level = [e](float k) {
              return static_cast<int>(255.0F * std::sqrt(std::clamp(e * k, 0.0F, 255.0F) / 255.0F));
            };
            line[i] = qRgba(level(rc), level(gc), level(bc), 230);
          } else {
            // The power of 0.8 lifts low counts more gently than the root in the colour display. A
            // count of 100 at g = 1.47 gives e = 147 and a grey of about 163; from e = 256 upwards
            // the result stays at 255.
            const int grey = std::min(255, static_cast<int>(256.0F * std::pow(e / 256.0F, 0.8F)));
            line[i] = qRgba(grey, grey, grey, 230);
          }
        }
      }
      // The zoom takes the middle 384 of 512 cells, which is 75 percent, and stretches it over the
      // whole plot, a magnification of 4/3.
      const QRect source = (m_flags & Zoom75) != 0 ? QRect(64, 64, 384, 384) : QRect(0, 0, 512, 512);
      painter.drawImage(QRect(left, top, side, side), m_image, source);
    }
  }
  // The scale setting becomes pen opacity: 30 gives 60 for the strong pen and 22 for the faint
  // one, and the clamp keeps other settings within what QColor accepts.
  const QPen penA(QColor(255, 255, 255, std::clamp(2 * m_scale, 0, 255)));
  const QPen penB(QColor(255, 255, 255, std::clamp((3 * m_scale) / 4, 0, 255)));
  painter.setPen(penA);
  painter.drawEllipse(QRect(left, top, side, side));
  painter.setPen(penB);
  // Rings at 0, 20, 40, 60 and 80 percent of the diameter, the first having no size. The offset
  // centres each one: with a side of 500 and k = 2 the ring is 200 wide and starts 150 in.
  for (int k = 0; k <= 4; ++k) {
    const int d = (side * 20 * k) / 100;
    const int off = (side * (100 - 20 * k)) / 200;
    painter.drawEllipse(QRect(left + off, top + off, d, d));
  }
  painter.setPen(penA);
  painter.drawLine(left + 5, cy, left + side - 5, cy);
  painter.drawLine(cx, top + 5, cx, top + side - 5);

  const QPointF centre(cx, cy);
  const bool checker = (m_flags & Macbeth) != 0;
  // Only the checker boxes move with the zoom. The six bar boxes stay put, so in the zoomed view a
  // colour with 75 percent of a bar's chroma falls on that bar's box.
  const bool zoomed = checker && (m_flags & Zoom75) != 0;
  const int targets = checker ? 18 : 6;
  for (int t = 0; t < targets; ++t) {
    const float* rgb = checker ? kCheckerTargets[t] : kBarTargets[t];
    // Pure red has luma 0.299, so v is 0.701 / 1.14 / 0.752 = 0.818 and u is -0.299 / 2.03 / 0.752
    // = -0.196. That is an angle of about 103.5 degrees and a radius of 0.84, where 1 is the outer
    // ring.
    const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    double v = (rgb[0] - y) / 1.14 / 0.752;
    double u = (rgb[2] - y) / 2.03 / 0.752;
    if (zoomed) {
      v *= 4.0 / 3.0;
      u *= 4.0 / 3.0;
    }
    const double theta = std::atan2(v, u) * 180.0 / kPi;
    const double r = std::sqrt(u * u + v * v);
    // QPainter counts arc angles in sixteenths of a degree. The arc starts 2.5 degrees before the
    // target and spans 5, so red starts at about 101 * 16.
    const int start = static_cast<int>((theta - 2.5) * 16.0);
    // Three arcs and three short radial lines form a box around the target, 5 degrees wide and 5
    // percent of its radius deep, with a cross at the exact position.
    for (double f : {1.025, 0.975, 1.0}) {
      const int d = static_cast<int>(f * r * side);
      painter.drawArc(QRect(cx - d / 2, cy - d / 2, d, d), start, 5 * 16);
    }
    const double r1 = 1.025 * r * side / 2.0;
    const double r2 = 0.975 * r * side / 2.0;
    for (double a : {theta - 2.5, theta + 2.5, theta}) painter.drawLine(polar(centre, r1, a), polar(centre, r2, a));
  }
  const double radius = side / 2.0;
  // A tick every 2 degrees, one percent of the radius long, and three percent at each multiple of
  // ten.
  for (int a = 0; a < 360; a += 2) {
    painter.drawLine(polar(centre, radius, a), polar(centre, radius * (a % 10 == 0 ? 0.97 : 0.99), a));
  }
  if ((m_flags & Skin) != 0) {
    // Four arms at right angles, running from 10 to 90 percent of the radius. The one at 123
    // degrees is the usual skin tone line and gets the stronger pen.
    for (int a : {33, 123, 213, 303}) {
      painter.setPen(a == 123 ? penA : penB);
      painter.drawLine(polar(centre, radius * 0.9, a), polar(centre, radius * 0.1, a));
    }
  }
  painter.setPen(QColor(255, 255, 255));
  painter.drawText(15, 20, m_caption);
  if (!checker) {
    QFont font = painter.font();
    font.setItalic(true);
    // QFont needs a point size above zero, and a side below 25 would give 0.
    font.setPointSize(std::max(1, side / 25));
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, std::clamp((6 * m_scale) / 4, 0, 255)));
    // Label positions are fractions of the plot side from its top left corner, set beside the six
    // bar boxes. They do not fit the checker targets, which is why those are drawn without labels.
    static const struct {
      const char* text;
      double f, g;
    } labels[] = {{"R", 0.44, 0.10},  {"Mg", 0.74, 0.17}, {"B", 0.83, 0.58},
                  {"Cy", 0.64, 0.90}, {"G", 0.36, 0.88},  {"Yl", 0.20, 0.39}};
    for (const auto& l : labels) {
      painter.drawText(QPointF(left + l.f * side, top + l.g * side), QString::fromLatin1(l.text));
    }
  }
}

// XY wins when both flags are set. The trace, grid, triangles and locus have to share the same
// axis ranges: 0.8 by 0.9 for xy and 0.7 by 0.6 for u'v'.
void CVecscope::paintChromaticity(QPainter& painter, const QRect& plot) {
  const bool uv = (m_flags & XY) == 0;
  const int left = plot.left();
  const int top = plot.top();
  const int side = plot.width();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hasData && m_rowsBy32 > 0) {
      if (m_image.size() != QSize(512, 512) || m_image.format() != QImage::Format_ARGB32) {
        m_image = QImage(512, 512, QImage::Format_ARGB32);
      }
      m_image.fill(QColor(0, 0, 0));
      const float k = densityGain() / 1000.0F;
      for (int i = 0; i < 512; ++i) {
        for (int j = 0; j < 512; ++j) {
          const std::int32_t c = m_plane->cells[i * 512 + j];
          auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(511 - j));
          // Counts above 255 add no more brightness. The whole chart is computed, with empty cells
          // passed on at strength 0.
          const float t = static_cast<float>(std::min<std::int32_t>(c, 255)) * k;
          float x = 0.0F;
          float y = 0.0F;
          if (!uv) {
            x = 0.8F * static_cast<float>(i) / 512.0F;
            y = 0.9F * static_cast<float>(j) / 512.0F;
          } else {
            const float up = 0.7F * static_cast<float>(i) / 512.0F;
            const float vp = 0.6F * static_cast<float>(j) / 512.0F;
            // Standard conversion from u'v' back to xy, because the colour function takes xy. Cell
            // 256, 256 is u' 0.35, v' 0.3, so d is 9.3 and the result x 0.339, y 0.129. Within the
            // plotted range d stays above 2.4, so no zero test is needed.
            const float d = 6.0F * up - 16.0F * vp + 12.0F;
            x = 9.0F * up / d;
            y = 4.0F * vp / d;
          }
          int r = 0;
          int g = 0;
          int b = 0;
          vecscope::chromaticityColour(x, y, t, r, g, b);
          line[i] = qRgba(r, g, b, 230);
        }
      }
      painter.drawImage(QRect(left, top, side, side), m_image, QRect(0, 0, 512, 512));
    }
  }
  const float sx = uv ? 0.7F : 0.8F;
  const float sy = uv ? 0.6F : 0.9F;
  // Maps chart values to pixels with y turned upwards. With a side of 400 in xy, the point 0.3127,
  // 0.329 lies 156 pixels from the left and 146 above the bottom.
  auto at = [&](float p, float q) {
    return QPoint(left + static_cast<int>(side * p / sx), top + side - static_cast<int>(side * q / sy));
  };
  const QPen penA(QColor(255, 255, 255, std::clamp(2 * m_scale, 0, 255)));
  const QPen penB(QColor(255, 255, 255, std::clamp((3 * m_scale) / 4, 0, 255)));
  painter.setPen(penB);
  // The line counts follow from the axis ranges, so each grid step is 0.1 in either chart: 0.9 / 9
  // and 0.8 / 8 for xy, 0.6 / 6 and 0.7 / 7 for u'v'.
  const int n = uv ? 6 : 9;
  const int m = uv ? 7 : 8;
  for (int k = 0; k <= n; ++k) painter.drawLine(left, top + k * side / n, left + side, top + k * side / n);
  for (int k = 0; k <= m; ++k) painter.drawLine(left + k * side / m, top, left + k * side / m, top + side);
  painter.setPen(penA);
  QPolygon reference;
  // The table holds both coordinate pairs, so nothing is converted here. The third corner has a
  // negative second coordinate in both charts and so falls below the plot's bottom edge.
  for (const auto& p : kReference) reference << (uv ? at(p[2], p[3]) : at(p[0], p[1]));
  painter.drawPolygon(reference);
  QPolygon target;
  for (int channel = 0; channel < 3; ++channel) {
    float x = 0.0F;
    float y = 0.0F;
    vecscope::primaryXy(m_targetMatrix, channel, x, y);
    if (uv) {
      // Conversion from xy to u'v', the reverse of the one used for the trace. x 0.73, y 0.28
      // gives d = 4.9 and u' 0.596, v' 0.514, which matches the first row of kReference. A zero d
      // puts the corner at the origin instead of dividing by it.
      const float d = -2.0F * x + 12.0F * y + 3.0F;
      target << at(d != 0.0F ? 4.0F * x / d : 0.0F, d != 0.0F ? 9.0F * y / d : 0.0F);
    } else {
      target << at(x, y);
    }
  }
  painter.drawPolygon(target);
  drawLocus(painter, plot, uv);
  painter.setPen(QColor(153, 153, 153));
  painter.drawText(QRect(left + side - 200, top + side - 12, 200, 12), Qt::AlignRight | Qt::AlignBottom,
                   m_targetCaption);
}

// Joins neighbouring table points, each segment in the colour of its first point. The last point
// is not joined back to the first, so the loop itself adds no closing line.
void CVecscope::drawLocus(QPainter& painter, const QRect& plot, bool uv) {
  const int left = plot.left();
  const int top = plot.top();
  const int side = plot.width();
  const float sx = uv ? 0.7F : 0.8F;
  const float sy = uv ? 0.6F : 0.9F;
  auto at = [&](const vecscope::LocusPoint& p) {
    const float a = uv ? p.u : p.x;
    const float b = uv ? p.v : p.y;
    return QPoint(left + static_cast<int>(side * a / sx), top + side - static_cast<int>(side * b / sy));
  };
  for (size_t k = 0; k + 1 < vecscope::kLocus.size(); ++k) {
    const auto& p = vecscope::kLocus[k];
    // The three chromaticity values add up to 1, so z follows from x and y. The rows below are the
    // XYZ to linear sRGB matrix; spectral colours lie outside that gamut, so channels below 0 or
    // above 1 are clamped.
    const float z = 1.0F - p.x - p.y;
    auto channel = [](float v) { return std::clamp(static_cast<int>(v * 255.0F), 0, 255); };
    const QColor colour(channel(3.241F * p.x - 1.5373F * p.y - 0.4986F * z),
                        channel(-0.9692F * p.x + 1.876F * p.y + 0.0416F * z),
                        channel(0.0556F * p.x - 0.204F * p.y + 1.056F * z));
    painter.setPen(QPen(colour, 3));
    painter.drawLine(at(p), at(vecscope::kLocus[k + 1]));
  }
}

// setupUi has to come first because it creates the views and controls used below. The sliders get
// their start values before they are connected, so the slots do not run during construction.
DisplayVecscope::DisplayVecscope(QWidget* parent) : CScopePanel(parent) {
  setupUi();
  setFlagsOnBoth((m_wiVecscopeView->flags() & ~(CVecscope::XY | CVecscope::UV)) | CVecscope::Colour);
  emit sigVecscopeShow(true);
  m_wiVecscopeIntensity->setRange(0, 100, 50, 1);
  m_wiVecscopeIntensity->setSpinBoxWidth(50);
  m_wiVecscopeView->setIntensity(50);
  m_wiVecscopeIntensity->setValue(50, false);
  m_wiScaleIntensity->setRange(0, 100, 30, 1);
  m_wiScaleIntensity->setSpinBoxWidth(50);
  m_wiVecscopeView->setScale(30);
  m_wiScaleIntensity->setValue(30, false);
  connect(m_btnVecscopeColor, &QPushButton::clicked, this, &DisplayVecscope::onBtnVecscopeColorClicked);
  connect(m_btnVecscopeNormal, &QPushButton::clicked, this, &DisplayVecscope::onBtnVecscopeNormalClicked);
  connect(m_checkSkinTone, &QPushButton::clicked, this, &DisplayVecscope::onCheckVecscopeSkin);
  connect(m_check75per, &QPushButton::clicked, this, &DisplayVecscope::onCheckVecscope75per);
  connect(m_checkMacbeth, &QPushButton::clicked, this, &DisplayVecscope::onCheckVecscopeMacbeth);
  connect(m_btnVecscopeXY, &QPushButton::clicked, this, &DisplayVecscope::onBtnVecscopeXYClicked);
  connect(m_btnVecscopeUV, &QPushButton::clicked, this, &DisplayVecscope::onBtnVecscopeUVClicked);
  connect(m_wiVecscopeIntensity, &SmallWidget::onlValueChanged, this, &DisplayVecscope::onVecscopeIndentityChanged);
  connect(m_wiScaleIntensity, &SmallWidget::onlValueChanged, this, &DisplayVecscope::onScaleIndentityChanged);
  connect(m_wiVecscopeView, &QWidget::customContextMenuRequested, this,
          &DisplayVecscope::on_m_wiVecscopeView_customContextMenuRequested);
  connect(m_wiVecscopeViewAfter, &QWidget::customContextMenuRequested, this,
          &DisplayVecscope::on_m_wiVecscopeViewAfter_customContextMenuRequested);
  // Only the After view shows at the start; slotModeChanged brings the other back.
  m_wiVecscopeView->hide();
  m_wiVecscopeView->setCaption(QStringLiteral("Before"));
  m_wiVecscopeViewAfter->setCaption(QStringLiteral("After"));
  // The settings are read once, here, so a change takes effect only in a newly built panel.
  m_checkMacbeth->setVisible(QuillmarSettings::boolValue(QStringLiteral("/Debug/MacbethVector"), false));
  const bool xy = QuillmarSettings::boolValue(QStringLiteral("/Debug/XYVector"), true);
  m_btnVecscopeXY->setVisible(xy);
  m_btnVecscopeUV->setVisible(xy);
  // A defined target until the first colour space arrives: Rec2020 with
  // Gamma2.4.
  {
    std::lock_guard<std::mutex> lock(m_targetMutex);
    m_target.matrix = vecscope::kGamutMatrices[1];
    vecscope::fillGammaTable(1, m_target.lut.data());
  }
  m_targetCaption = QString::fromLatin1(vecscope::kGamutCaptions[1]) + QString::fromLatin1(vecscope::kGammaCaptions[1]);
  for (CVecscope* v : {m_wiVecscopeView, m_wiVecscopeViewAfter}) v->setTarget(m_targetCaption, m_target.matrix.data());
  buildTargetMenu();
}

// The detach has to happen here and not in the base destructor: by then view() is pure virtual
// again and this class's members are gone, while the calculation could still ask for a view.
DisplayVecscope::~DisplayVecscope() { detachFromScopeThread(); }

void DisplayVecscope::setupUi() {
  setObjectName(QStringLiteral("Cvecscope"));
  resize(559, 325);
  setMinimumHeight(150);
  auto* verticalLayout = scopeui::vbox(this);
  auto* frame = new QWidget(this);
  frame->setObjectName(QStringLiteral("m_wiVecscopeFrame"));
  verticalLayout->addWidget(frame);
  auto* verticalLayout_2 = scopeui::vbox(frame);
  auto* control = new QWidget(frame);
  control->setObjectName(QStringLiteral("m_wiVecscopeControl"));
  control->setFixedHeight(34);
  auto* horizontalLayout = new QHBoxLayout(control);
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 4, 0, 4);
  // Color, B/W, xy and uv are one choice between displays and pass exclusive as true. Skin, 75%
  // and Macbeth are flags that combine freely and pass false.
  auto add = [&](const char* name, int w, bool checked, bool exclusive) {
    CustomButton* b = scopeui::button(control, name, QSize(w, 26), true, checked, exclusive);
    horizontalLayout->addWidget(b);
    return b;
  };
  auto space = [&](int w, QSizePolicy::Policy policy) {
    horizontalLayout->addSpacerItem(new QSpacerItem(w, 20, policy, QSizePolicy::Minimum));
  };
  m_btnVecscopeColor = add("m_btnVecscopeColor", 40, true, true);
  m_btnVecscopeNormal = add("m_btnVecscopeNormal", 35, false, true);
  space(10, QSizePolicy::Fixed);
  // Setup does not pass these checked states on to the views, so they have to match the flags a
  // new CVecscope starts with.
  m_checkSkinTone = add("m_checkSkinTone", 36, true, false);
  m_check75per = add("m_check75per", 36, true, false);
  m_checkMacbeth = add("m_checkMacbeth", 60, false, false);
  space(10, QSizePolicy::Fixed);
  space(10, QSizePolicy::Fixed);
  m_btnVecscopeXY = add("m_btnVecscopeXY", 28, false, true);
  m_btnVecscopeUV = add("m_btnVecscopeUV", 28, false, true);
  space(40, QSizePolicy::Expanding);
  m_labelVecscopeIntensity = new QLabel(control);
  m_labelVecscopeIntensity->setObjectName(QStringLiteral("m_labelVecscopeIntensity"));
  horizontalLayout->addWidget(m_labelVecscopeIntensity);
  m_wiVecscopeIntensity = scopeui::intensity(control, "m_wiVecscopeIntensity");
  horizontalLayout->addWidget(m_wiVecscopeIntensity);
  m_labelScaleIntensity = new QLabel(control);
  m_labelScaleIntensity->setObjectName(QStringLiteral("m_labelScaleIntensity"));
  horizontalLayout->addWidget(m_labelScaleIntensity);
  m_wiScaleIntensity = scopeui::intensity(control, "m_wiScaleIntensity");
  horizontalLayout->addWidget(m_wiScaleIntensity);
  verticalLayout_2->addWidget(control);

  auto* views = new QWidget(frame);
  views->setObjectName(QStringLiteral("m_wiVecscopeViewControl"));
  auto* horizontalLayout_6 = scopeui::hbox(views, 2);
  m_wiVecscopeView = new CVecscope(views);
  m_wiVecscopeView->setObjectName(QStringLiteral("m_wiVecscopeView"));
  m_wiVecscopeViewAfter = new CVecscope(views);
  m_wiVecscopeViewAfter->setObjectName(QStringLiteral("m_wiVecscopeViewAfter"));
  // Without this policy Qt does not emit customContextMenuRequested, and the target menu would not
  // open.
  for (CVecscope* v : {m_wiVecscopeView, m_wiVecscopeViewAfter}) {
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalLayout_6->addWidget(v);
  }
  verticalLayout_2->addWidget(views, 1);
  retranslateUi();
}

void DisplayVecscope::retranslateUi() {
  // The lookup uses the context "Cvecscope" and not the class name, so translations must be filed
  // under that context.
  auto tr = [](const char* text) { return QCoreApplication::translate("Cvecscope", text); };
  setWindowTitle(tr("Cvecscope"));
  m_btnVecscopeColor->setText(tr("Color"));
  m_btnVecscopeNormal->setText(tr("B/W"));
  m_checkSkinTone->setText(tr("Skin"));
  m_check75per->setText(tr("75%"));
  m_checkMacbeth->setText(tr("Macbeth"));
  m_btnVecscopeXY->setText(tr("xy"));
  m_btnVecscopeUV->setText(tr("uv"));
  m_labelVecscopeIntensity->setText(tr("Vector"));
  m_labelScaleIntensity->setText(tr("Scale"));
}

void DisplayVecscope::buildTargetMenu() {
  m_targetMenu = new QMenu(this);
  m_autoAction = m_targetMenu->addAction(QStringLiteral("Auto"));
  m_autoAction->setCheckable(true);
  m_autoAction->setChecked(true);
  connect(m_autoAction, &QAction::triggered, this, &DisplayVecscope::slotVAuto);
  m_colorMenu = m_targetMenu->addMenu(QStringLiteral("Color"));
  using Slot = void (DisplayVecscope::*)();
  // The order is the contract: position i in this list, in kGamutMenuNames and in m_colorActions
  // stands for gamut code i, which is also the index into the matrices and captions.
  const Slot colorSlots[] = {&DisplayVecscope::slotVColor709,   &DisplayVecscope::slotVColor2020,
                             &DisplayVecscope::slotVColorQG3,   &DisplayVecscope::slotVColorQG3C,
                             &DisplayVecscope::slotVColorP3DCI, &DisplayVecscope::slotVColorP3D60,
                             &DisplayVecscope::slotVColorP3D65, &DisplayVecscope::slotVColorDCDM,
                             &DisplayVecscope::slotVColorACES1};
  for (size_t i = 0; i < vecscope::kGamutMenuNames.size(); ++i) {
    m_colorNames << QString::fromLatin1(vecscope::kGamutMenuNames[i]);
    QAction* action = m_colorMenu->addAction(m_colorNames.back());
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, colorSlots[i]);
    m_colorActions << action;
  }
  m_gammaMenu = m_targetMenu->addMenu(QStringLiteral("Gamma"));
  // Positions 0 to 6 equal the gamma code, but code 7 has no entry. HLG1000 at position 7 is
  // therefore code 8 and Q-Log3(Live) at position 8 is code 9; setColorSpace undoes this shift
  // when it ticks an entry.
  const char* gammaNames[] = {"Gamma2.2", "Gamma2.4", "Gamma2.6",     "Q-Log2",      "Q-Log3",
                              "ACESProxy", "PQ",      "HLG1000", "Q-Log3(Live)"};
  const Slot gammaSlots[] = {&DisplayVecscope::slotVGammaG22,  &DisplayVecscope::slotVGammaG24,
                             &DisplayVecscope::slotVGammaG26,  &DisplayVecscope::slotVGammaQL2,
                             &DisplayVecscope::slotVGammaQL3,  &DisplayVecscope::slotVGammaAPXY,
                             &DisplayVecscope::slotVGammaPQ,   &DisplayVecscope::slotVGammaHLG,
                             &DisplayVecscope::slotVGammaQL3Live};
  for (size_t i = 0; i < 9; ++i) {
    m_gammaNames << QString::fromLatin1(gammaNames[i]);
    QAction* action = m_gammaMenu->addAction(m_gammaNames.back());
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, gammaSlots[i]);
    m_gammaActions << action;
  }
  m_auto = true;
}

// Any index but 0 gives the After view, so callers check the range first, as the base class does.
CScopeView* DisplayVecscope::view(int index) const {
  return index == 0 ? m_wiVecscopeView : m_wiVecscopeViewAfter;
}

void DisplayVecscope::onPanelVisibilityChanged(bool visible) { emit sigVecscopeShow(visible); }

void DisplayVecscope::setData(const VectorPlane* plane, int frameWidth, int frameHeight, int view) {
  if (view == 0) m_wiVecscopeView->setData(plane, frameWidth, frameHeight);
  if (view == 1) m_wiVecscopeViewAfter->setData(plane, frameWidth, frameHeight);
}

void DisplayVecscope::clearViews() {
  m_wiVecscopeView->clear();
  m_wiVecscopeViewAfter->clear();
}

// Reading the Before view is enough, because setFlagsOnBoth gives both views the same flags. The
// test order matches paintChromaticity: XY before UV.
int DisplayVecscope::vectorMode() const {
  const int flags = m_wiVecscopeView->flags();
  if ((flags & CVecscope::XY) != 0) return 1;
  if ((flags & CVecscope::UV) != 0) return 2;
  return 0;
}

// Copies the whole target in one lock, so its matrix, gamma table and mode belong to the same
// moment.
ScopeTarget DisplayVecscope::targetSnapshot() const {
  std::lock_guard<std::mutex> lock(m_targetMutex);
  return m_target;
}

// Change flags through here and not on a single view, or the mode in m_target no longer matches
// what is drawn. The mode is worked out after the views have the new flags.
void DisplayVecscope::setFlagsOnBoth(int flags) {
  m_wiVecscopeView->setFlags(flags);
  m_wiVecscopeViewAfter->setFlags(flags);
  const int mode = vectorMode();
  std::lock_guard<std::mutex> lock(m_targetMutex);
  m_target.vectorMode = mode;
}

// Menu picks switch Auto off. Automatic calls are remembered even while Auto is off, so choosing
// Auto later goes straight to the latest pair. They untick the colour and gamma entries and tick
// none, since those ticks mark a manual choice.
void DisplayVecscope::setColorSpace(int gamut, int gamma, bool fromMenu) {
  if (fromMenu) {
    m_auto = false;
    m_autoAction->setChecked(false);
    emit sigVecscopeShow(true);
  } else {
    m_autoGamut = gamut;
    m_autoGamma = gamma;
    if (!m_auto) return;
    // Clicking a ticked checkable action unticks it, so the tick is set again each time Auto is
    // applied.
    m_autoAction->setChecked(true);
  }
  QString caption;
  for (QAction* a : m_colorActions) a->setChecked(false);
  for (QAction* a : m_gammaActions) a->setChecked(false);
  m_gamut = gamut;
  m_gamma = gamma;
  std::array<float, 9> matrix;
  std::array<float, 256> lut;
  bool hdr = false;
  {
    // Starts from the current values, so a gamut outside 0 to 8 keeps the present matrix and adds
    // nothing to the caption.
    std::lock_guard<std::mutex> lock(m_targetMutex);
    matrix = m_target.matrix;
    lut = m_target.lut;
  }
  if (gamut >= 0 && gamut <= 8) {
    matrix = vecscope::kGamutMatrices[static_cast<size_t>(gamut)];
    caption += QString::fromLatin1(vecscope::kGamutCaptions[static_cast<size_t>(gamut)]);
    if (fromMenu) m_colorActions[gamut]->setChecked(true);
  }
  if (vecscope::fillGammaTable(gamma, lut.data())) {
    caption += QString::fromLatin1(vecscope::kGammaCaptions[static_cast<size_t>(gamma)]);
    // Turns the gamma code into a menu position: 6 stays 6, 8 becomes 7 and 9 becomes 8. Code 7
    // has no entry to tick.
    if (fromMenu && gamma != 7) m_gammaActions[gamma < 7 ? gamma : gamma - 1]->setChecked(true);
    hdr = gamma == 8;
  }
  {
    // The table was filled outside the lock to keep it short. Fields are assigned one by one so
    // that vectorMode, which setFlagsOnBoth looks after, is left alone.
    std::lock_guard<std::mutex> lock(m_targetMutex);
    m_target.matrix = matrix;
    m_target.lut = lut;
    m_target.hdrScale = hdr;
  }
  m_targetCaption = caption;
  m_wiVecscopeView->setTarget(caption, matrix.data());
  m_wiVecscopeViewAfter->setTarget(caption, matrix.data());
}

// Leaves the xy or uv chart for the vectorscope; the skin, zoom and checker flags survive the
// change.
void DisplayVecscope::onBtnVecscopeColorClicked() {
  setFlagsOnBoth((m_wiVecscopeView->flags() & ~(CVecscope::XY | CVecscope::UV)) | CVecscope::Colour);
  emit sigVecscopeShow(true);
}

void DisplayVecscope::onBtnVecscopeNormalClicked() {
  setFlagsOnBoth(m_wiVecscopeView->flags() & ~(CVecscope::Colour | CVecscope::XY | CVecscope::UV));
  emit sigVecscopeShow(true);
}

// The Colour flag is kept although this chart does not use it, and only the opposite chart's flag
// is cleared.
void DisplayVecscope::onBtnVecscopeXYClicked() {
  if ((m_wiVecscopeView->flags() & CVecscope::XY) == 0) {
    setFlagsOnBoth((m_wiVecscopeView->flags() & ~CVecscope::UV) | CVecscope::XY);
  }
  emit sigVecscopeShow(true);
}

void DisplayVecscope::onBtnVecscopeUVClicked() {
  if ((m_wiVecscopeView->flags() & CVecscope::UV) == 0) {
    setFlagsOnBoth((m_wiVecscopeView->flags() & ~CVecscope::XY) | CVecscope::UV);
  }
  emit sigVecscopeShow(true);
}

namespace {

int withBit(int flags, int bit, bool on) { return on ? flags | bit : flags & ~bit; }

}  // namespace

// Skin, 75% and Macbeth change only how the stored counts are drawn, so the repaint inside
// setFlags is enough and no signal is sent.
void DisplayVecscope::onCheckVecscopeSkin(bool checked) {
  setFlagsOnBoth(withBit(m_wiVecscopeView->flags(), CVecscope::Skin, checked));
}

void DisplayVecscope::onCheckVecscope75per(bool checked) {
  setFlagsOnBoth(withBit(m_wiVecscopeView->flags(), CVecscope::Zoom75, checked));
}

void DisplayVecscope::onCheckVecscopeMacbeth(bool checked) {
  setFlagsOnBoth(withBit(m_wiVecscopeView->flags(), CVecscope::Macbeth, checked));
}

// The fraction is cut off, so 49.9 becomes 49. Each setter asks its view for a repaint.
void DisplayVecscope::onVecscopeIndentityChanged(double value) {
  m_wiVecscopeView->setIntensity(static_cast<int>(value));
  m_wiVecscopeViewAfter->setIntensity(static_cast<int>(value));
}

void DisplayVecscope::onScaleIndentityChanged(double value) {
  m_wiVecscopeView->setScale(static_cast<int>(value));
  m_wiVecscopeViewAfter->setScale(static_cast<int>(value));
}

// Mode 0 shows only Before, mode 1 only After, and any other value both side by side.
void DisplayVecscope::slotModeChanged(int mode) {
  m_wiVecscopeView->setVisible(mode != 1);
  m_wiVecscopeViewAfter->setVisible(mode != 0);
}

// The target triangle and its caption exist only in the xy and uv charts, so the menu opens only
// there. popup() returns at once; the choice arrives later through the action slots.
void DisplayVecscope::popUpMenu() {
  m_menuRequested = (m_wiVecscopeView->flags() & (CVecscope::XY | CVecscope::UV)) != 0;
  if (m_menuRequested) m_targetMenu->popup(QCursor::pos());
}

void DisplayVecscope::on_m_wiVecscopeViewAfter_customContextMenuRequested(QPoint) { popUpMenu(); }
void DisplayVecscope::on_m_wiVecscopeView_customContextMenuRequested(QPoint) { popUpMenu(); }

void DisplayVecscope::slotVAuto() {
  // Has to be set first, because setColorSpace returns early for automatic calls while m_auto is
  // false.
  m_auto = true;
  setColorSpace(m_autoGamut, m_autoGamma, false);
  emit sigVecscopeShow(true);
}

// A colour entry keeps the current gamma and a gamma entry keeps the current gamut, so picking one
// after the other builds up a pair. After an automatic change the half not picked comes from that
// change.
void DisplayVecscope::slotVColor709() { setColorSpace(0, m_gamma, true); }
void DisplayVecscope::slotVColor2020() { setColorSpace(1, m_gamma, true); }
void DisplayVecscope::slotVColorQG3() { setColorSpace(2, m_gamma, true); }
void DisplayVecscope::slotVColorQG3C() { setColorSpace(3, m_gamma, true); }
void DisplayVecscope::slotVColorP3DCI() { setColorSpace(4, m_gamma, true); }
void DisplayVecscope::slotVColorP3D60() { setColorSpace(5, m_gamma, true); }
void DisplayVecscope::slotVColorP3D65() { setColorSpace(6, m_gamma, true); }
void DisplayVecscope::slotVColorDCDM() { setColorSpace(7, m_gamma, true); }
void DisplayVecscope::slotVColorACES1() { setColorSpace(8, m_gamma, true); }
void DisplayVecscope::slotVGammaG22() { setColorSpace(m_gamut, 0, true); }
void DisplayVecscope::slotVGammaG24() { setColorSpace(m_gamut, 1, true); }
void DisplayVecscope::slotVGammaG26() { setColorSpace(m_gamut, 2, true); }
void DisplayVecscope::slotVGammaQL2() { setColorSpace(m_gamut, 3, true); }
void DisplayVecscope::slotVGammaQL3() { setColorSpace(m_gamut, 4, true); }
void DisplayVecscope::slotVGammaAPXY() { setColorSpace(m_gamut, 5, true); }
void DisplayVecscope::slotVGammaPQ() { setColorSpace(m_gamut, 6, true); }
// Code 7 is skipped here, in step with the shift in setColorSpace.
void DisplayVecscope::slotVGammaHLG() { setColorSpace(m_gamut, 8, true); }
void DisplayVecscope::slotVGammaQL3Live() { setColorSpace(m_gamut, 9, true); }
