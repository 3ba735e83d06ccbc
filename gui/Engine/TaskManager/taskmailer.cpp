#include "Engine/TaskManager/taskmailer.h"

#include "Engine/SendMail/mailconfig.h"
#include "Engine/SendMail/smtp.h"
#include "capplog.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace {
const char* const kTaskMailerSource = "Engine\\TaskManager\\taskmailer";
}

// The mails wait in a locked queue; the mail thread is only told to look
// (a queued call that carries nothing).
struct TaskMailer::State {
  std::mutex lock;
  Sender sender = &TaskMailer::sendWithSmtp;
  std::deque<std::pair<Sender, TaskMail>> queue;
};

class TaskMailWorker : public QObject {
  Q_OBJECT

 public:
  explicit TaskMailWorker(std::shared_ptr<TaskMailer::State> state) : m_state(std::move(state)) {}

 public slots:
  void drain() {
    for (;;) {
      std::pair<TaskMailer::Sender, TaskMail> next;
      {
        std::lock_guard lock(m_state->lock);
        if (m_state->queue.empty()) return;
        next = std::move(m_state->queue.front());
        m_state->queue.pop_front();
      }
      if (next.first) next.first(next.second);
    }
  }

 private:
  std::shared_ptr<TaskMailer::State> m_state;
};

// The mail thread: its worker lives on its stack, runs the thread's event
// loop and is reached from other threads only under m_workerLock, which the
// thread also takes before the worker goes.
class TaskMailThread : public QThread {
 public:
  explicit TaskMailThread(std::shared_ptr<TaskMailer::State> state) : m_state(std::move(state)) {
    setObjectName(QStringLiteral("TaskMail"));
  }

  // Waits until the worker is there.
  void startAndWait() {
    start();
    std::unique_lock lock(m_workerLock);
    m_ready.wait(lock, [this] { return m_worker != nullptr || m_ended; });
  }
  // Ends the loop and the thread; the last lock orders the thread's end
  // before the caller's next steps.
  void finish() {
    quit();
    wait();
    std::lock_guard lock(m_workerLock);
  }
  // Asks the worker to send what waits; blocking: until it has.
  void wake(bool blocking) {
    std::lock_guard lock(m_workerLock);
    if (m_worker == nullptr || currentThread() == this) return;
    QMetaObject::invokeMethod(m_worker, "drain", blocking ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
  }

 protected:
  void run() override {
    TaskMailWorker worker(m_state);
    {
      std::lock_guard lock(m_workerLock);
      m_worker = &worker;
      m_ready.notify_all();
    }
    exec();
    worker.drain();  // mails handed over while the loop ended
    std::lock_guard lock(m_workerLock);
    m_worker = nullptr;
    m_ended = true;
  }

 private:
  std::shared_ptr<TaskMailer::State> m_state;
  std::mutex m_workerLock;
  std::condition_variable m_ready;
  QObject* m_worker = nullptr;  // guarded by m_workerLock
  bool m_ended = false;         // guarded by m_workerLock
};

TaskMailer::TaskMailer() : m_state(std::make_shared<State>()) {
  auto thread = std::make_unique<TaskMailThread>(m_state);
  thread->startAndWait();
  m_thread = std::move(thread);
}

TaskMailer::~TaskMailer() {
  flush();
  // The loop's end deletes the senders' deferred objects, then the worker.
  static_cast<TaskMailThread*>(m_thread.get())->finish();
}

void TaskMailer::setSender(Sender sender) {
  std::lock_guard lock(m_state->lock);
  m_state->sender = std::move(sender);
}

void TaskMailer::post(TaskMail mail) {
  {
    std::lock_guard lock(m_state->lock);
    m_state->queue.emplace_back(m_state->sender, std::move(mail));
  }
  static_cast<TaskMailThread*>(m_thread.get())->wake(false);
}

void TaskMailer::flush() { static_cast<TaskMailThread*>(m_thread.get())->wake(true); }

QThread* TaskMailer::thread() const { return m_thread.get(); }

void TaskMailer::sendWithSmtp(const TaskMail& mail) {
  MailConfig* config = MailConfig::instance();
  if (config == nullptr) {
    CAppLog::write(CAppLog::LOG_WARN, kTaskMailerSource, __LINE__, "TaskMailer::sendWithSmtp", "No mail settings.");
    return;
  }
  MailServerInfo server;
  config->loadMailServer(server);
  bool ok = false;
  const int port = server.serverport.toInt(&ok, 10);
  auto* smtp = new Smtp(server.mail_smtp, server.account, server.password, ok ? port : 0, server.use_ssl);
  smtp->Send(server.mail_address, mail.recipients, mail.subject, mail.body);
  smtp->deleteLater();
}

#include "taskmailer.moc"
