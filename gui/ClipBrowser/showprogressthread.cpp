/*
 * Works through a list of clips one after the other on a std::thread, running the one task the
 * mode names on each. The constructors gather what the thread needs into lists that run() reads by
 * the same index: paths, frame counts and the names for a .sum file. A failed clip is recorded by
 * fail() and the job goes on with the next; a cancel is a flag that is polled between clips and
 * from the progress functions. Results leave by signals emitted on the job's thread, and errors()
 * hands out the failures under the lock.
 */
#include "ClipBrowser/showprogressthread.h"

#include "ClipBrowser/md5checksum.h"
#include "Engine/cclipdatanotifier.h"

#include <karsum/Karsum.h>
#include <platform/os/FileReplace.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace {

// Takes the bytes from QFile::encodeName so that std::filesystem names the same file as Qt's own
// file calls.
std::filesystem::path nativePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The files a clip's .sum file lists, relative to the clip's folder: the
// clip file, then its chunk files that lie in that folder or below it.
QStringList sumFilesOf(const QString& path, const CClipDataNotifier* clip) {
  // The closing slash matters to the prefix test below: without it /CARD/CLIPS2/a.MXF would pass
  // as lying in /CARD/CLIPS.
  const QString folder = QFileInfo(path).path() + QLatin1Char('/');
  QStringList names{QFileInfo(path).fileName()};
  if (clip == nullptr) return names;
  std::vector<corvel::CHUNK_INFO> chunks;
  clip->getChunkList(chunks);
  for (const corvel::CHUNK_INFO& chunk : chunks) {
    // Cleaning resolves ".." first, so a path such as /CARD/CLIPS/../X/a.MXF becomes /CARD/X/a.MXF
    // and fails the prefix test.
    const QString chunkPath = QDir::cleanPath(QString::fromStdWString(chunk.path));
    if (chunk.path.empty() || !chunkPath.startsWith(folder)) continue;
    const QString name = chunkPath.mid(folder.size());
    // The chunk list can name the clip file itself, which is already the first entry; a name is
    // listed once.
    if (!names.contains(name)) names.append(name);
  }
  return names;
}

QStringList pathsOf(const QList<CClipDataNotifier*>& clips) {
  QStringList paths;
  // A null clip still gets an entry, an empty path, or the later indexes would no longer fit
  // m_clips.
  for (CClipDataNotifier* clip : clips) paths.append(clip != nullptr ? clip->clipPath() : QString());
  return paths;
}

}  // namespace

ShowProgressThread::ShowProgressThread(Mode mode, const QStringList& clipPaths, QObject* parent)
    : QObject(parent), m_mode(mode), m_paths(clipPaths) {
  // Without clip objects the chunks are unknown, so a .sum file made by this job lists the clip
  // file alone.
  for (const QString& path : clipPaths) m_sumFiles.append(sumFilesOf(path, nullptr));
}

ShowProgressThread::ShowProgressThread(Mode mode, const QList<CClipDataNotifier*>& clips, QObject* parent)
    : QObject(parent), m_mode(mode), m_clips(clips), m_paths(pathsOf(clips)) {
  for (CClipDataNotifier* clip : clips) m_frames.append(clip != nullptr ? clip->getDuration(1) : 0);
  // The chunk lists are fetched just for the two modes that use them; m_sumFiles stays empty for
  // the others.
  if (mode == GENERATE_SUM || mode == CHECK_SUM) {
    for (qsizetype i = 0; i < clips.size(); ++i) m_sumFiles.append(sumFilesOf(m_paths.at(i), clips.at(i)));
  }
}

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

// Called on the job's thread while errors() may be copying the list on another, hence the lock.
void ShowProgressThread::fail(int code, const QString& path, const QString& message) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_errors.append({code, path, message});
}

void ShowProgressThread::run() {
  emit sigTotalRange(static_cast<int>(m_paths.size()));
  int done = 0;
  for (qsizetype i = 0; i < m_paths.size(); ++i) {
    if (m_cancel.load()) break;
    const QString& path = m_paths.at(i);
    emit sigSubProgress(0, QFileInfo(path).fileName());
    if (m_mode == GENERATE_MD5 || m_mode == CHECK_MD5) {
      // runChecksum() and runSum() raise done on each way out except a stop, failures included, so
      // an unchanged count means the clip was broken off.
      const int before = done;
      runChecksum(path, done);
      if (done == before) break;  // stopped inside the clip
    } else if (m_mode == GENERATE_SUM || m_mode == CHECK_SUM) {
      const int before = done;
      runSum(path, m_sumFiles.value(i), done);
      if (done == before) break;  // stopped inside the clip
    } else {
      // A job made from paths has no clip objects or frame counts; value() then answers null and 0
      // instead of reading past the end, and runClip() records the clip as not open.
      runClip(m_clips.value(i), path, m_frames.value(i));
      emit sigTotalProgress(++done);
    }
  }
  emit sigFinished(m_cancel.load());
}

void ShowProgressThread::runClip(CClipDataNotifier* clip, const QString& path, std::uint32_t frames) {
  if (clip == nullptr) {
    fail(READ_FAILED, path, tr("The clip is not open."));
    return;
  }
  const QString name = QFileInfo(path).fileName();
  if (m_mode == GENERATE_M01) {
    const corvel::RESULT result = clip->generateM01();
    // The engine call reports nothing on its way, so the clip's progress goes from 0 straight to
    // 100, after a failure too.
    if (result != 0) fail(static_cast<int>(result), path, tr("Cannot generate the M01 file."));
    emit sigSubProgress(100, name);
    return;
  }
  // The product is formed in 64 bits because 50,000,000 frames times 100 would overflow 32. With
  // 1000 frames, 250 done gives 25; a count above the total is held at 100, and a clip of no
  // frames shows 100 instead of dividing by zero. The function answers false once the job is
  // cancelled.
  clip->updateFrameMetadata([this, frames, &name](int framesDone) {
    emit sigSubProgress(frames > 0 ? static_cast<int>(std::min<std::uint64_t>(framesDone, frames) * 100 / frames) : 100,
                        name);
    return !m_cancel.load();
  });
}

void ShowProgressThread::runChecksum(const QString& path, int& done) {
  const QString name = QFileInfo(path).fileName();
  QString expected;
  if (m_mode == CHECK_MD5) {
    // Without a checksum file there is nothing to verify against.
    const QString checksumPath = checksumFilePath(path, true, false);
    if (!QFileInfo::exists(checksumPath)) {
      fail(NO_CHECKSUM, path, tr("There is no MD5 file for the clip."));
      emit sigTotalProgress(++done);
      return;
    }
    QString error;
    // The expected digest is read before the clip, so a missing or unreadable checksum file costs
    // no pass over a large clip.
    expected = md5checksum::readChecksumFile(checksumPath, &error);
    if (expected.isEmpty()) {
      fail(READ_FAILED, path, error);
      emit sigTotalProgress(++done);
      return;
    }
  }

  // One report a percent, however large the clip.
  int shown = 0;
  const md5checksum::Digest digest = md5checksum::md5OfFile(path, [this, &name, &shown](int percent) {
    if (percent != shown) emit sigSubProgress(percent, name);
    shown = percent;
    return !m_cancel.load();
  });
  // Leaves before anything is written or counted: the former checksum and result files stay, and
  // run() sees the unchanged count.
  if (digest.stopped) return;
  if (digest.hex.isEmpty()) {
    fail(READ_FAILED, path, digest.error);
  } else if (m_mode == GENERATE_MD5) {
    const QString checksumPath = checksumFilePath(path, true, false);
    // The result file goes only after the new checksum is written; when the write fails, the
    // former result is left alone.
    if (!platform::os::WriteFileReplacing(nativePath(checksumPath),
                                          md5checksum::checksumFileText(digest.hex, path).toStdString())) {
      fail(WRITE_FAILED, path, tr("Cannot write the MD5 file %1.").arg(checksumPath));
    } else {
      // A verification of the former checksum no longer holds.
      const QString resultPath = checksumFilePath(path, true, true);
      if (QFileInfo::exists(resultPath) && !QFile::remove(resultPath))
        fail(WRITE_FAILED, path, tr("Cannot remove the former result file %1.").arg(resultPath));
      // Sent even when the former result file could not be removed, as the checksum file itself
      // was written.
      emit sigChecksumGenerated(path, true);
    }
  } else {
    const bool match = digest.hex == expected;
    if (!match) fail(MISMATCH, path, tr("The clip does not match its MD5 file."));
    // A mismatch is reported twice: as a failure in errors() and as a verdict to be saved for the
    // clip.
    emit sigSaveCheckState(path, true, match);
  }
  emit sigTotalProgress(++done);
}

void ShowProgressThread::runSum(const QString& path, const QStringList& names, int& done) {
  const QString name = QFileInfo(path).fileName();
  const std::filesystem::path folder = nativePath(QFileInfo(path).path());
  const std::filesystem::path sumPath = nativePath(checksumFilePath(path, false, false));
  int shown = 0;
  const karsum::Progress progress = [this, &name, &shown](int percent) {
    if (percent != shown) emit sigSubProgress(percent, name);
    shown = percent;
    return !m_cancel.load();
  };
  if (m_mode == CHECK_SUM && !QFileInfo::exists(checksumFilePath(path, false, false))) {
    fail(NO_CHECKSUM, path, tr("There is no SUM file for the clip."));
    emit sigTotalProgress(++done);
    return;
  }
  karsum::Outcome outcome;
  if (m_mode == GENERATE_SUM) {
    std::vector<std::string> files;
    // The names go in as UTF-8 and relative to folder, which is passed beside them.
    for (const QString& file : names) files.push_back(file.toUtf8().toStdString());
    outcome = karsum::writeSumFile(sumPath, folder, files, progress);
  } else {
    outcome = karsum::checkSumFile(sumPath, folder, progress);
  }
  const QString file = QString::fromStdString(outcome.file);
  switch (outcome.status) {
    // The one case that returns; the others break out to the count at the end, so that a failed
    // clip is counted as finished.
    case karsum::Status::Stopped:
      return;
    case karsum::Status::Ok:
      if (m_mode == CHECK_SUM) {
        emit sigSaveCheckState(path, false, true);
        break;
      }
      {
        // A verification of the former checksum no longer holds.
        const QString resultPath = checksumFilePath(path, false, true);
        if (QFileInfo::exists(resultPath) && !QFile::remove(resultPath))
          fail(WRITE_FAILED, path, tr("Cannot remove the former result file %1.").arg(resultPath));
        emit sigChecksumGenerated(path, false);
      }
      break;
    case karsum::Status::Mismatch: {
      QStringList differing;
      for (const std::string& n : outcome.mismatched) differing.append(QString::fromStdString(n));
      QStringList missing;
      for (const std::string& n : outcome.missing) missing.append(QString::fromStdString(n));
      QString message = tr("The clip does not match its SUM file.");
      if (!differing.isEmpty()) message += QLatin1Char(' ') + tr("Changed: %1.").arg(differing.join(QStringLiteral(", ")));
      if (!missing.isEmpty()) message += QLatin1Char(' ') + tr("Missing: %1.").arg(missing.join(QStringLiteral(", ")));
      fail(MISMATCH, path, message);
      // A mismatch is a verdict and is signalled as one; the failures in the cases below reached
      // none and go to errors() alone.
      emit sigSaveCheckState(path, false, false);
      break;
    }
    case karsum::Status::Unreadable:
      fail(READ_FAILED, path, tr("Cannot read %1: %2").arg(file, QString::fromStdString(outcome.detail)));
      break;
    case karsum::Status::BadSumFile:
      fail(READ_FAILED, path, tr("The SUM file is not in the expected form (line %1).").arg(outcome.line));
      break;
    case karsum::Status::NoSumFile:
      fail(READ_FAILED, path, tr("Cannot read the SUM file."));
      break;
    case karsum::Status::BadName:
      fail(WRITE_FAILED, path, tr("The file name %1 cannot be listed in a SUM file.").arg(file));
      break;
    case karsum::Status::WriteFailed:
      fail(WRITE_FAILED, path, tr("Cannot write the SUM file %1.").arg(checksumFilePath(path, false, false)));
      break;
    case karsum::Status::NoDigest:
      fail(READ_FAILED, path, tr("The MD5 digest failed."));
      break;
  }
  emit sigTotalProgress(++done);
}
