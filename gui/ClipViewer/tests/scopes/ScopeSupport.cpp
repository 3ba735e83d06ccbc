/*
 * Builds synthetic frames, runs the scope calculation on them and obtains a second result for the
 * same frame from an external Python script. compute works in the process and runOracle goes
 * through raw temporary files, but both fill a Data with the same layout, so difference can
 * compare them counter by counter. Calls share no state: each makes its own calculation or
 * temporary directory. Check that runOracle returned true before using its data.
 */
#include "ScopeTests.h"
#include "Tools.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace scopetest {

QImage makeFrame(int width, int height, const std::function<QRgb(int x, int y)>& pixel) {
  QImage frame(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
    // Forcing the alpha byte lets callbacks return plain 0xRRGGBB: 0x808080 is stored as
    // 0xFF808080.
    for (int x = 0; x < width; ++x) line[x] = 0xFF000000U | pixel(x, y);
  }
  return frame;
}

CalculateRGBThread::Outputs allOutputs() {
  CalculateRGBThread::Outputs outputs;
  outputs.waveform = outputs.histogram = outputs.vector = true;
  return outputs;
}

Data compute(const QImage& frame, int step, CalculateRGBThread::Outputs outputs, const ScopeTarget& target) {
  // A new calculation per call keeps counts of an earlier frame out; the results are taken out
  // because it ends with the call.
  CalculateRGBThread calc;
  calc.computeFrame(frame, step, outputs, target);
  Data data;
  data.columns = calc.columns();
  data.histogram.assign(std::begin(calc.histogram().counts), std::end(calc.histogram().counts));
  data.plane.assign(std::begin(calc.plane().cells), std::end(calc.plane().cells));
  return data;
}

// Leaves expected untouched on failure, since it is filled only after the size check. The
// temporary directory removes its files on every return.
bool runOracle(const QImage& frame, int step, Data& expected, const ScopeTarget* target) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("frame.raw"));
  const QString out = dir.filePath(QStringLiteral("expected.raw"));
  QFile file(in);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    file.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), static_cast<qint64>(rgb.width()) * 4);
  }
  // Closing flushes the buffered pixels, which the script needs complete on disk.
  file.close();
  std::string command = std::string("/usr/bin/python3 '") + SCOPE_ORACLE + "' '" + in.toStdString() + "' " +
                        std::to_string(frame.width()) + " " + std::to_string(frame.height()) + " " +
                        std::to_string(step) + " '" + out.toStdString() + "'";
  // Mode 0 runs the same command as no target; otherwise the file holds 9 matrix floats, then 256
  // table floats, 1060 bytes in all.
  if (target != nullptr && target->vectorMode != 0) {
    const QString targetPath = dir.filePath(QStringLiteral("target.raw"));
    QFile targetFile(targetPath);
    if (!targetFile.open(QIODevice::WriteOnly)) return false;
    targetFile.write(reinterpret_cast<const char*>(target->matrix.data()), sizeof(float) * 9);
    targetFile.write(reinterpret_cast<const char*>(target->lut.data()), sizeof(float) * 256);
    targetFile.close();
    command += " '" + targetPath.toStdString() + "' " + std::to_string(target->vectorMode);
  }
  const auto [status, text] = testsupport::Run(command);
  if (status != 0) {
    qWarning("oracle failed: %s", text.c_str());
    return false;
  }
  QFile result(out);
  if (!result.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = result.readAll();
  const qsizetype columns = static_cast<qsizetype>(frame.width()) * 1024;
  // The exact size guards the unchecked reads below: 1024 counters per frame column, then 768
  // histogram counters, then the plane, each 4 bytes.
  if (bytes.size() != (columns + 768 + VectorPlane::kCells) * 4) return false;
  const auto* words = reinterpret_cast<const std::int32_t*>(bytes.constData());
  expected.columns.resize(frame.width());
  for (int x = 0; x < frame.width(); ++x) std::memcpy(expected.columns[x].counts, words + x * 1024, 4096);
  expected.histogram.assign(words + columns, words + columns + 768);
  expected.plane.assign(words + columns + 768, words + columns + 768 + VectorPlane::kCells);
  return true;
}

// Only the column numbers are checked for equal size. Both histograms must hold 768 entries, and
// got.plane at least as many cells as expected.plane.
QString difference(const Data& got, const Data& expected) {
  if (got.columns.size() != expected.columns.size()) {
    return QStringLiteral("%1 columns, expected %2").arg(got.columns.size()).arg(expected.columns.size());
  }
  for (qsizetype x = 0; x < got.columns.size(); ++x) {
    // Four parts of 256 bins lie end to end, so counter 896 is bin 128 of the last part (3 * 256 +
    // 128).
    for (int i = 0; i < 1024; ++i) {
      if (got.columns[x].counts[i] != expected.columns[x].counts[i]) {
        return QStringLiteral("column %1 counter %2: %3, expected %4")
            .arg(x)
            .arg(i)
            .arg(got.columns[x].counts[i])
            .arg(expected.columns[x].counts[i]);
      }
    }
  }
  for (size_t i = 0; i < 768; ++i) {
    if (got.histogram[i] != expected.histogram[i]) {
      return QStringLiteral("histogram %1: %2, expected %3").arg(i).arg(got.histogram[i]).arg(expected.histogram[i]);
    }
  }
  for (size_t i = 0; i < expected.plane.size(); ++i) {
    if (got.plane[i] != expected.plane[i]) {
      // Cells lie in runs of 512, so index 1030 is reported as (2, 6).
      return QStringLiteral("plane cell (%1, %2): %3, expected %4")
          .arg(i / 512)
          .arg(i % 512)
          .arg(got.plane[i])
          .arg(expected.plane[i]);
    }
  }
  return {};
}

}  // namespace scopetest
