/*
 * Computes the MD5 digest of a clip file through karsum and formats and reads the small text files
 * that record digests and verification results. The outcome of a digest is mapped to a hex text, a
 * stop flag or a translated error.
 */
#include "ClipBrowser/md5checksum.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <karsum/Karsum.h>

#include <filesystem>

namespace md5checksum {

namespace {

// A checksum file's first line is short; a longer one is not ours.
constexpr qint64 kMaxLine = 4096;

bool isHexDigest(const QByteArray& word) {
  if (word.size() != 32) return false;
  for (const char c : word) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

Digest md5OfFile(const QString& path, const std::function<bool(int)>& progress) {
  Digest digest;
  const karsum::Digest md5 = karsum::md5OfFile(std::filesystem::path(QFile::encodeName(path).toStdString()), progress);
  // Each case fills a single field, so a caller can tell a stop by the user from a failure without
  // looking at the text.
  switch (md5.status) {
    case karsum::Status::Ok:
      digest.hex = QString::fromStdString(md5.hex);
      break;
    case karsum::Status::Stopped:
      digest.stopped = true;
      break;
    case karsum::Status::Unreadable:
      digest.error = QObject::tr("Cannot read the clip file: %1").arg(QString::fromStdString(md5.detail));
      break;
    default:
      digest.error = QObject::tr("The MD5 digest failed.");
      break;
  }
  return digest;
}

QByteArray checksumFileText(const QString& hex, const QString& clipPath) {
  return hex.toLatin1() + "  " + QFileInfo(clipPath).fileName().toUtf8() + "\n";
}

QString readChecksumFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error != nullptr) *error = QObject::tr("Cannot read the checksum file: %1").arg(file.errorString());
    return {};
  }
  const QByteArray line = file.readLine(kMaxLine).trimmed();
  // The word ends at the first space, so in "<32 digits>  a.mxf" it is cut at index 32. A line
  // without a space counts whole, so a file with the bare digest is accepted too; an empty file
  // gives an empty word and fails the check below.
  const QByteArray word = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' '));
  if (!isHexDigest(word)) {
    if (error != nullptr) *error = QObject::tr("The checksum file holds no MD5 digest.");
    return {};
  }
  return QString::fromLatin1(word).toLower();
}

QByteArray resultFileText(const QString& clipPath, bool md5, bool match) {
  return clipPath.toUtf8() + (md5 ? "  MD5#" : "  SUM#") + (match ? "1" : "-1") + "\r\n";
}

}  // namespace md5checksum
