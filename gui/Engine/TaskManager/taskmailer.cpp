#include "Engine/TaskManager/taskmailer.h"

#include "Engine/SendMail/mailconfig.h"
#include "Engine/SendMail/smtp.h"
#include "capplog.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <mutex>

namespace {
const char* const kSource = "Engine\\TaskManager\\taskmailer";
}

struct TaskMailer::State {
  std::mutex lock;
  Sender sender = &TaskMailer::sendWithSmtp;
};

TaskMailer::TaskMailer() : m_state(std::make_shared<State>()), m_thread(std::make_unique<QThread>()) {
  m_thread->setObjectName(QStringLiteral("TaskMail"));
  m_worker = std::make_unique<QObject>();
  m_worker->moveToThread(m_thread.get());
  m_thread->start();
}

TaskMailer::~TaskMailer() {
  flush();
  // The thread's end deletes the senders' deferred objects; the worker goes
  // once its thread has ended.
  m_thread->quit();
  m_thread->wait();
  m_worker.reset();
}

void TaskMailer::setSender(Sender sender) {
  std::lock_guard lock(m_state->lock);
  m_state->sender = std::move(sender);
}

void TaskMailer::post(TaskMail mail) {
  Sender sender;
  {
    std::lock_guard lock(m_state->lock);
    sender = m_state->sender;
  }
  QMetaObject::invokeMethod(
      m_worker.get(), [sender = std::move(sender), mail = std::move(mail)] { if (sender) sender(mail); },
      Qt::QueuedConnection);
}

void TaskMailer::flush() {
  if (QThread::currentThread() == m_thread.get()) return;
  QMetaObject::invokeMethod(m_worker.get(), [] {}, Qt::BlockingQueuedConnection);
}

QThread* TaskMailer::thread() const { return m_thread.get(); }

void TaskMailer::sendWithSmtp(const TaskMail& mail) {
  MailConfig* config = MailConfig::instance();
  if (config == nullptr) {
    CAppLog::write(CAppLog::LOG_WARN, kSource, __LINE__, "TaskMailer::sendWithSmtp", "No mail settings.");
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
