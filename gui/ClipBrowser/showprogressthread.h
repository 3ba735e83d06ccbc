// The clip browser's progress job: makes or verifies the MD5 checksum file
// or the card checksum (.sum) file of each clip of a selection, generates their M01 sidecar files or reads
// their moire alerts, on a thread of its own while the browser shows its
// progress (the clips must outlive the job). The job only reads clips and writes checksum files;
// a verification's result reaches the browser queued (sigSaveCheckState),
// which writes the result file and the clip's state on the GUI thread. The
// user's cancel comes from the GUI thread and stops the job within one
// block of the clip in hand; that clip is left as it was.
#pragma once

#include "CommonUi/errorinfolist.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class CClipDataNotifier;

class ShowProgressThread : public QObject {
  Q_OBJECT

 public:
  enum Mode {
    GENERATE_MD5 = 0,
    CHECK_MD5 = 1,
    GENERATE_M01 = 2,
    CHECK_MOIRE = 3,
    // The card checksum (.sum) file of each clip: every file of the clip.
    GENERATE_SUM = 4,
    CHECK_SUM = 5,
  };
  // Codes of the failed clips (errorInfoList::code).
  // (M01 generation failures carry the engine's result code instead.)
  enum Failure { READ_FAILED = 1, NO_CHECKSUM = 2, MISMATCH = 3, WRITE_FAILED = 4 };

  // A checksum job on clip files.
  ShowProgressThread(Mode mode, const QStringList& clipPaths, QObject* parent = nullptr);
  // Any job on clip objects (their paths read here, on the caller's thread).
  ShowProgressThread(Mode mode, const QList<CClipDataNotifier*>& clips, QObject* parent = nullptr);
  // Cancels a running job and joins the thread.
  ~ShowProgressThread() override;

  Mode mode() const { return m_mode; }
  // Runs the job on the thread (the first call only).
  void start();
  // Joins the thread after start (at once otherwise).
  void wait();
  // Once finished: the clips that failed, in order.
  QList<errorInfoList> errors() const;
  bool cancelled() const { return m_cancel.load(); }

 public slots:
  // Asks the job to stop; safe at any time.
  void cancel();

 signals:
  // On the job's thread: the number of clips, then each finished clip.
  void sigTotalRange(int count);
  void sigTotalProgress(int done);
  // The share of the clip in hand read so far, and the clip's file name.
  void sigSubProgress(int percent, QString name);
  // A verification's outcome for one clip (not sent when it could not run).
  void sigSaveCheckState(QString clipPath, bool md5, bool match);
  // A checksum file was written for the clip.
  void sigChecksumGenerated(QString clipPath, bool md5);
  // The job ended (after the clip it stopped in when cancelled).
  void sigFinished(bool cancelled);

 private:
  void run();
  void fail(int code, const QString& path, const QString& message);
  void runChecksum(const QString& path, int& done);
  void runSum(const QString& path, const QStringList& names, int& done);
  void runClip(CClipDataNotifier* clip, const QString& path, std::uint32_t frames);

  const Mode m_mode;
  const QList<CClipDataNotifier*> m_clips;  // empty for a job on files
  const QStringList m_paths;
  QList<std::uint32_t> m_frames;  // each clip's length, read with the paths
  // Each clip's files for its .sum file, relative to the clip's folder.
  QList<QStringList> m_sumFiles;
  std::atomic<bool> m_cancel{false};
  mutable std::mutex m_lock;
  QList<errorInfoList> m_errors;  // guarded by m_lock
  std::thread m_thread;
};
