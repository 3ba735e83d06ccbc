#include "ClipBrowser/showprogressthread.h"

#include "ClipBrowser/md5checksum.h"
#include "Engine/cclipdatanotifier.h"

#include <platform/os/FileReplace.h>

#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace {

std::filesystem::path nativePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

ShowProgressThread::ShowProgressThread(Mode mode, const QStringList& clipPaths, QObject* parent)
    : QObject(parent), m_mode(mode), m_paths(clipPaths) {}

ShowProgressThread::~ShowProgressThread() {
  cancel();
  wait();
}

void ShowProgressThread::start() {
  if (m_thread.joinable()) return;
  m_thread = std::thread([this] { run(); });
}

void ShowProgressThread::wait() {
  if (m_thread.joinable()) m_thread.join();
}

void ShowProgressThread::cancel() { m_cancel.store(true); }

QList<errorInfoList> ShowProgressThread::errors() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_errors;
}

void ShowProgressThread::fail(int code, const QString& path, const QString& message) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_errors.append({code, path, message});
}

void ShowProgressThread::run() {
  emit sigTotalRange(static_cast<int>(m_paths.size()));
  int done = 0;
  for (const QString& path : m_paths) {
    if (m_cancel.load()) break;
    const QString name = QFileInfo(path).fileName();
    emit sigSubProgress(0, name);

    QString expected;
    if (m_mode == CHECK_MD5) {
      // Without a checksum file there is nothing to verify against.
      const QString checksumPath = checksumFilePath(path, true, false);
      if (!QFileInfo::exists(checksumPath)) {
        fail(NO_CHECKSUM, path, tr("There is no MD5 file for the clip."));
        emit sigTotalProgress(++done);
        continue;
      }
      QString error;
      expected = md5checksum::readChecksumFile(checksumPath, &error);
      if (expected.isEmpty()) {
        fail(READ_FAILED, path, error);
        emit sigTotalProgress(++done);
        continue;
      }
    }

    const md5checksum::Digest digest = md5checksum::md5OfFile(path, [this, &name](int percent) {
      emit sigSubProgress(percent, name);
      return !m_cancel.load();
    });
    if (digest.stopped) break;
    if (digest.hex.isEmpty()) {
      fail(READ_FAILED, path, digest.error);
    } else if (m_mode == GENERATE_MD5) {
      const QString checksumPath = checksumFilePath(path, true, false);
      if (!platform::os::WriteFileReplacing(nativePath(checksumPath),
                                            md5checksum::checksumFileText(digest.hex, path).toStdString())) {
        fail(WRITE_FAILED, path, tr("Cannot write the MD5 file %1.").arg(checksumPath));
      } else {
        // A verification of the former checksum no longer holds.
        const QString resultPath = checksumFilePath(path, true, true);
        if (QFileInfo::exists(resultPath) && !QFile::remove(resultPath))
          fail(WRITE_FAILED, path, tr("Cannot remove the former result file %1.").arg(resultPath));
        emit sigChecksumGenerated(path, true);
      }
    } else {
      const bool match = digest.hex == expected;
      if (!match) fail(MISMATCH, path, tr("The clip does not match its MD5 file."));
      emit sigSaveCheckState(path, true, match);
    }
    emit sigTotalProgress(++done);
  }
  emit sigFinished(m_cancel.load());
}
