/*
 * Rebuilds one clip on a std::thread and tells its progress and end by signals. The constructor
 * makes the library object and checks the recorder version on the caller's thread; the object
 * reaches m_recovery only when both went well, so a null m_recovery marks a refused job, and
 * start() and cancel() test for it. run() stores the scan result, the code and the message before
 * it emits sigRecoverFinished, so a receiver finds the getters filled.
 */
#include "ClipBrowser/recoverclipthread.h"

#include "capplog.h"

#include <Orvend.h>

#include <cstring>

namespace {

constexpr const char* kRecoverClipThreadSource = "ClipBrowser\\recoverclipthread";

}  // namespace

// Hands the library's progress to the thread's signal.
class RecoverClipThread::Progress : public ProcessCallback {
 public:
  explicit Progress(RecoverClipThread* owner) : m_owner(owner) {}
  void progress(unsigned int percent) override { emit m_owner->sigProgress(static_cast<int>(percent)); }

 private:
  RecoverClipThread* m_owner;
};

RecoverClipThread::RecoverClipThread(const QString& targetPath, const QString& reservePath, QObject* parent)
    : QObject(parent), m_progress(std::make_unique<Progress>(this)) {
  std::unique_ptr<ClipRecovery> recovery;
  try {
    recovery = std::make_unique<ClipRecovery>(targetPath.toStdWString(), reservePath.toStdWString());
  } catch (const ClipRecoveryException& e) {
    m_code = e.code();
    m_message = QString::fromUtf8(e.what());
    CAppLog::write(CAppLog::LOG_ERROR, kRecoverClipThreadSource, __LINE__, "RecoverClipThread::RecoverClipThread",
                   "%s (%d)", e.what(), e.code());
    return;
  }
  // A zeroed buffer stays zeroed when the pair has no readable header: such
  // a pair counts as too old.
  char version[10];
  std::memset(version, 0, sizeof version);
  recovery->getProductVersion(version, sizeof version);
  // The casts keep a byte of 0x80 or more from being sign-extended; bytes 0x00 and 0x03 give 3.
  m_major = (static_cast<unsigned char>(version[0]) << 8) | static_cast<unsigned char>(version[1]);
  if (static_cast<unsigned char>(version[1]) < 2) {
    m_message = QStringLiteral("The clip was recorded by a recorder version that cannot be recovered.");
    CAppLog::write(CAppLog::LOG_ERROR, kRecoverClipThreadSource, __LINE__, "RecoverClipThread::RecoverClipThread",
                   "Recorder version %d refused: %s", m_major, reservePath.toUtf8().constData());
    return;
  }
  // m_progress is declared before m_recovery and so destroyed after it: the callback outlives the
  // library object that points to it.
  recovery->setCallback(m_progress.get());
  m_recovery = std::move(recovery);
}

RecoverClipThread::~RecoverClipThread() {
  cancel();
  wait();
}

void RecoverClipThread::start() {
  if (m_recovery == nullptr || m_thread.joinable()) return;
  m_thread = std::thread([this] { run(); });
}

void RecoverClipThread::wait() {
  if (m_thread.joinable()) m_thread.join();
}

QString RecoverClipThread::message() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_message;
}

void RecoverClipThread::cancel() {
  if (m_recovery != nullptr) m_recovery->cancel();
}

void RecoverClipThread::run() {
  bool rebuilt = false;
  int code = 0;
  QString text;
  try {
    m_scanResult = m_recovery->doClipRecovery();
    // An exception skips both assignments: m_scanResult keeps its -1 and rebuilt stays false.
    rebuilt = m_scanResult.load() != 0;
  } catch (const ClipRecoveryException& e) {
    code = e.code();
    text = QString::fromUtf8(e.what());
    CAppLog::write(CAppLog::LOG_ERROR, kRecoverClipThreadSource, __LINE__, "RecoverClipThread::run", "%s (%d)",
                   e.what(), e.code());
  }
  m_code = code;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_message = text;
  }
  // Emitted after the lock is released, since a directly connected slot that calls message() would
  // otherwise deadlock on m_lock.
  emit sigRecoverFinished(rebuilt, code, text);
}
