// The task notices' mail thread: the executors' callbacks run on the
// engine's transcode threads, which must neither wait on the network nor
// make Qt objects without an event loop. They hand each mail to this one
// thread, which has an event loop and sends the mails one after another
// (each through its own Smtp, deleted later by that loop).
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

struct TaskMail {
  QString recipients;
  QString subject;
  QString body;
};

class TaskMailer {
 public:
  // Runs on the mail thread, once per mail.
  using Sender = std::function<void(const TaskMail&)>;

  // Starts the mail thread; the sender is the SMTP one (sendWithSmtp).
  TaskMailer();
  // Sends what was handed over before, then ends the thread.
  ~TaskMailer();
  TaskMailer(const TaskMailer&) = delete;
  TaskMailer& operator=(const TaskMailer&) = delete;

  // Any thread. Mails handed over later go through this sender.
  void setSender(Sender sender);
  // Any thread: queues the mail for the mail thread.
  void post(TaskMail mail);
  // Blocks until every mail handed over so far has been sent.
  void flush();
  QThread* thread() const;

  // The mail server settings of MailConfig (nothing without them), one Smtp
  // made on the calling thread, Send, deleteLater.
  static void sendWithSmtp(const TaskMail& mail);

 // The queue the mail thread drains (shared with its worker).
  struct State;

 private:
  std::shared_ptr<State> m_state;
  std::unique_ptr<QThread> m_thread;
};
