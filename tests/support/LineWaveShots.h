// The picture a line-waveform strip must show, for the GUI's tests of the
// viewer's line waveforms (the picture program and the assembled program).
#pragma once

#include <QColor>
#include <QImage>
#include <QRgb>
#include <QString>
#include <QVector>

namespace guitest {

// Empty when the strip shows exactly the line: for each pixel i of the
// line, a dot of each channel at its place i x length / pixels along the
// strip and at its level across (0 at the bottom or left, 255 at the top or
// right edge); where the strip is longer, place k also shows pixel
// k x pixels / length; no other pixel lights.
inline QString stripDiffers(const QImage& strip, const QVector<QRgb>& line, bool alongRow) {
  const int w = strip.width();
  const int h = strip.height();
  const qint64 n = line.size();
  const qint64 length = alongRow ? w : h;
  QImage want(strip.size(), QImage::Format_RGB32);
  want.fill(QColor(0, 0, 0));
  auto dot = [&](qint64 at, QRgb level) {
    for (int shift : {16, 8, 0}) {
      const int v = static_cast<int>((level >> shift) & 0xFF);
      const int x = alongRow ? static_cast<int>(at) : v * (w - 1) / 255;
      const int y = alongRow ? h - 1 - v * (h - 1) / 255 : static_cast<int>(at);
      want.setPixel(x, y, want.pixel(x, y) | (0xFFU << shift));
    }
  };
  for (qint64 i = 0; i < n; ++i) dot(i * length / n, line[static_cast<qsizetype>(i)]);
  for (qint64 k = 0; n > 0 && n < length && k < length; ++k) dot(k, line[static_cast<qsizetype>(k * n / length)]);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((strip.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF))
        return QStringLiteral("pixel (%1, %2) is %3, wanted %4")
            .arg(x)
            .arg(y)
            .arg(strip.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
            .arg(want.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    }
  }
  return {};
}

}  // namespace guitest
