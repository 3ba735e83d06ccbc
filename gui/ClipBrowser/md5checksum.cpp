#include "ClipBrowser/md5checksum.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace md5checksum {

namespace {

constexpr qint64 kBlock = 1 << 20;
// A checksum file's first line is short; a longer one is not ours.
constexpr qint64 kMaxLine = 4096;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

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
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    digest.error = QObject::tr("Cannot read the clip file: %1").arg(file.errorString());
    return digest;
  }
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
    digest.error = QObject::tr("The MD5 digest is not available.");
    return digest;
  }
  const qint64 size = file.size();
  QByteArray block(static_cast<qsizetype>(kBlock), Qt::Uninitialized);
  qint64 done = 0;
  for (;;) {
    const qint64 got = file.read(block.data(), kBlock);
    if (got < 0) {
      digest.error = QObject::tr("Cannot read the clip file: %1").arg(file.errorString());
      return digest;
    }
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), block.constData(), static_cast<std::size_t>(got)) != 1) {
      digest.error = QObject::tr("The MD5 digest failed.");
      return digest;
    }
    done += got;
    const int percent = size > 0 ? static_cast<int>(std::min<qint64>(done, size) * 100 / size) : 100;
    if (progress && !progress(percent)) {
      digest.stopped = true;
      return digest;
    }
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md.data(), &length) != 1) {
    digest.error = QObject::tr("The MD5 digest failed.");
    return digest;
  }
  digest.hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md.data()), length).toHex());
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
