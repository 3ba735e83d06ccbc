// The clip browser's recovery job: rebuilds a clip that an interrupted
// recording left as a clip file and a reserve file, through the clip
// recovery library, on a thread of its own. The job is made with the
// thread; a pair written by a recorder older than major version 2 (or
// without a readable header) is refused before anything runs. The user's
// cancel comes from the GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class ClipRecovery;

class RecoverClipThread : public QObject {
  Q_OBJECT

 public:
  // The job on the target path (which must not exist) and the reserve path.
  RecoverClipThread(const QString& targetPath, const QString& reservePath, QObject* parent = nullptr);
  // Cancels a running job and joins the thread.
  ~RecoverClipThread() override;

  // Runs the job on the thread (the first call only).
  void start();
  // Joins the thread after start (at once otherwise).
  void wait();

  // False when the job was refused (recorder too old) or could not be made;
  // message() then says why and start() runs nothing.
  bool accepted() const { return m_recovery != nullptr; }
  // Once finished: the library's failure code (0 without failure), its
  // message (or the refusal's), and how the scan ended (1 to 11; 0 when
  // cancelled first; -1 when nothing ran).
  int errorCode() const { return m_code.load(); }
  QString message() const;
  int scanResult() const { return m_scanResult.load(); }
  // The recorder's major version read from the pair (0 when none).
  int recorderMajorVersion() const { return m_major; }

 public slots:
  // Asks the library to stop; safe at any time.
  void cancel();

 signals:
  // On the job's thread, as the library reports it.
  void sigProgress(int percent);
  // At the end of the job, on its thread: whether the clip was rebuilt.
  void sigRecoverFinished(bool rebuilt, int code, QString message);

 private:
  void run();

  class Progress;

  std::unique_ptr<Progress> m_progress;
  std::unique_ptr<ClipRecovery> m_recovery;
  int m_major = 0;
  std::atomic<int> m_code{0};
  std::atomic<int> m_scanResult{-1};
  mutable std::mutex m_lock;
  QString m_message;  // guarded by m_lock
  std::thread m_thread;
};
