// The look-file program's test classes and the helpers they share.
#pragma once

#include "GuiTest.h"

#include <grenmark/Grenmark.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

std::unique_ptr<QObject> makeCubeFileTest();
std::unique_ptr<QObject> makeDescriptionEditTest();
std::unique_ptr<QObject> makeCreateOrlTest();

namespace lookfile {

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A cube text: an optional size line, then `lines` data lines of the
// identity cube (red fastest), each "r g b" with single spaces.
inline QByteArray cubeText(int size, long lines, bool withSizeLine = true) {
  QByteArray out = "# made up\nTITLE \"test look\"\n";
  if (withSizeLine) out += "LUT_3D_SIZE " + QByteArray::number(size) + "\n";
  const int n = size > 1 ? size : 2;
  for (long k = 0; k < lines; ++k) {
    const long r = k % n, g = (k / n) % n, b = (k / (long{n} * n)) % n;
    out += QByteArray::number(r / double(n - 1), 'f', 6) + ' ' + QByteArray::number(g / double(n - 1), 'f', 6) + ' ' +
           QByteArray::number(b / double(n - 1), 'f', 6) + '\n';
  }
  return out;
}

// Exit status and standard output of a program (-1 when it did not run).
inline std::pair<int, QByteArray> run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForStarted(10000)) return {-1, {}};
  process.closeWriteChannel();
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return {-1, {}};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

// ffmpeg's lut3d filter applied to one colour (0xRRGGBB) with the cube:
// the first pixel as rgb24, empty when ffmpeg failed.
inline QByteArray ffmpegLut(const QString& cube, const QString& colour) {
  const auto [code, out] = run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                QStringLiteral("-i"), QStringLiteral("color=c=%1:s=16x16").arg(colour), QStringLiteral("-vf"),
                                QStringLiteral("format=rgb24,lut3d=file=%1").arg(cube), QStringLiteral("-frames:v"),
                                QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
  return code == 0 ? out.left(3) : QByteArray();
}

}  // namespace lookfile
